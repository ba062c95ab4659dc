/*
 * Tests the character stage model: its sequence lists, clock, fading, appearance, equipment,
 * measuring and linked models. The fixture loads a composite test world, holds one stage model by
 * reference and turns capture mode on until teardown. The sequence tests put a plain model
 * straight into the stage, while the others build a composite through CharStageModelSetAppearance
 * and, where they draw or measure, let it settle with Run before calling CharStageModelUpdate.
 * Update fills the render list and advances the clock, so checks on either depend on that order.
 */
#include "ui/char/uicharstage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "agentview/testsupport/avtestchar.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlrand.h"
#include "char/chardata.h"
#include "composite/cpsint.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestclass.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/model/mdlint.h"
#include "ui/char/testsupport/uicharstagetest.h"

namespace {

constexpr uint32_t SEQ_DEFAULT = 0x8985FC38;  // list 1's id
constexpr uint32_t SEQ_OTHER = 0x7F6FAA22;    // list 3's id

uint32_t Appearance(uint32_t sex, int32_t size = 0) {
    return CharStageTestAppearance(sex, size);
}

// Returns the id of the sequence the model is playing, or 0 when none is set. The handle is used
// without a check, so pass a live model.
uint32_t PlayingId(HModel model) {
    const ModelPlayState &play = MODEL_FROM_HANDLE(model)->m_play;
    return play.sequence ? play.sequence->id : 0;
}

class CharStageTest : public CpsClassTest {
protected:
    // If the data file does not load, the assertion leaves SetUp early, with m_stage null and
    // m_held empty. TearDown still runs then, and its loop has nothing to release.
    void SetUp() override {
        CpsClassTest::SetUp();
        m_world = CpsTestPutWorld();
        ASSERT_TRUE(CompositeDataLoad(m_world.dataFileId));
        m_stage = Hold(CharStageModelCreate());
        // The composites' blended textures are never finished on the
        // recording device; capture mode takes materials as ready.
        ModelSetCaptureMode(true);
    }
    // The stage models are released first, so their destructors run before the controlled player
    // is reset and the base class tears its own state down.
    void TearDown() override {
        for (CharStageModel *m : m_held)
            m->DecRef();
        CompositeSetControlledPlayer(nullptr);
        ModelSetCaptureMode(false);
        CpsClassTest::TearDown();
    }
    // A new stage model starts with a reference count of zero. The reference taken here is the one
    // TearDown gives back, so a held model needs no DecRef in the test body.
    CharStageModel *Hold(CharStageModel *m) {
        m->IncRef();
        m_held.push_back(m);
        return m;
    }
    // A plain model with sequences of the ids given (seconds each) in
    // place of a composite's.
    void GiveModel(CharStageModel *stage, std::vector<std::pair<uint32_t, float>> sequences) {
        // Pairs compare by id first, so the sequences end up in ascending id order and index 0 is
        // the smallest id. SequenceListsAndTheDefaultList counts on that when it expects id 1 at
        // index 0.
        std::sort(sequences.begin(), sequences.end());
        AvTestChar c;
        for (const auto &s : sequences)
            c.sequences.push_back(AvTestCharSeq{s.first, s.second, {}});
        // The counter gives each call its own file number, 90100, then 90101 and so on, so a
        // second model in one test does not reuse the first one's file.
        const std::u16string path = AvTestPutChar(90100 + m_files++, c);
        const float at[3] = {};
        // Only m_model is set. m_composite stays null, so the sequence tests run without any
        // composite.
        stage->m_model = ModelCreate(path.c_str(), at);
    }
    static void Run() { CharStageTestSettle(); }
    CpsTestWorld m_world;
    CharStageModel *m_stage = nullptr;
    std::vector<CharStageModel *> m_held;
    uint32_t m_files = 0;
};

}  // namespace

TEST_F(CharStageTest, ConstructionAndReferences) {
    // The single reference is the one Hold took in SetUp.
    EXPECT_EQ(m_stage->m_refCount, 1u);
    EXPECT_EQ(m_stage->m_composite, nullptr);
    EXPECT_EQ(m_stage->m_facing[1], 1.0f);
    EXPECT_EQ(m_stage->m_opacity, 1.0f);
    EXPECT_EQ(m_stage->m_targetOpacity, 1.0f);
    // Lists 0 and 2 start empty and the other five hold one id each. The empty ones are what the
    // fallback to list 1 is tested with.
    const uint32_t counts[CHAR_STAGE_SEQUENCE_LISTS] = {0, 1, 0, 1, 1, 1, 1};
    for (uint32_t k = 0; k < CHAR_STAGE_SEQUENCE_LISTS; ++k)
        EXPECT_EQ(m_stage->m_sequence[k].Count(), counts[k]) << k;
    EXPECT_EQ(m_stage->m_sequence[1][0], SEQ_DEFAULT);
    EXPECT_EQ(CharStageModelGetScale(m_stage), 1.0f);
    // The outputs start at 1, so a Measure that left them alone would sum to 3 and fail the check.
    float heights[2] = {1, 1}, height = 1;
    CharStageModelMeasure(m_stage, heights, &height);
    EXPECT_EQ(heights[0] + heights[1] + height, 0.0f);
    // A second holder keeps it alive past the first release.
    CharStageModel *other = CharStageModelCreate();
    // From a count of zero, two IncRefs and one DecRef leave exactly one reference.
    other->IncRef();
    other->IncRef();
    other->DecRef();
    EXPECT_EQ(other->m_refCount, 1u);
    other->DecRef();  // deleted here (the sanitizer sees a leak otherwise)
}

TEST_F(CharStageTest, SequenceListsAndTheDefaultList) {
    GiveModel(m_stage, {{1, 1.0f}, {SEQ_DEFAULT, 2.0f}, {SEQ_OTHER, 3.0f}});
    CharStageModelPlaySequence(m_stage, 0, 0);  // empty: list 1
    EXPECT_EQ(PlayingId(m_stage->m_model), SEQ_DEFAULT);
    // The length is taken from the sequence that was picked, here the 2 seconds given for
    // SEQ_DEFAULT.
    EXPECT_FLOAT_EQ(m_stage->m_sequenceLength, 2.0f);
    CharStageModelPlaySequence(m_stage, 3, 0);
    EXPECT_EQ(PlayingId(m_stage->m_model), SEQ_OTHER);
    EXPECT_FLOAT_EQ(m_stage->m_sequenceLength, 3.0f);
    EXPECT_EQ(m_stage->m_sequenceTime, 0.0f);
    // A list naming only ids the model lacks plays index 0.
    const uint32_t missing[] = {0x1234};
    // 0x1234 is none of the three ids the model was given, so the list is not empty but nothing in
    // it can be found.
    CharStageModelSetSequences(m_stage, 2, 1, missing);
    CharStageModelPlaySequence(m_stage, 2, 0);
    EXPECT_EQ(m_stage->m_sequenceIndex, 0u);
    EXPECT_EQ(PlayingId(m_stage->m_model), 1u);
    // A count of zero empties the list again. An empty list falls back to list 1, unlike a list of
    // unknown ids, which plays index 0.
    CharStageModelSetSequences(m_stage, 2, 0, nullptr);
    CharStageModelPlaySequence(m_stage, 2, 0);
    EXPECT_EQ(PlayingId(m_stage->m_model), SEQ_DEFAULT);
}

TEST_F(CharStageTest, RandomizedTimeStartsWithinTheFirstHalf) {
    GiveModel(m_stage, {{SEQ_DEFAULT, 2.0f}});
    CharStageModelPlaySequence(m_stage, 1, 0);
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // The generator is seeded twice with the same values: once to work out the expected start
        // time, and again so that the stage model draws the same number.
        RandomSeed(seed * 7919, seed);
        // The remainder runs from 0 to 49 and counts hundredths of the 2 second length. A draw of
        // 30 gives 0.6 s and the largest, 49, gives 0.98 s.
        const float expected = float(RandomUnsigned() % 50) * 0.01f * 2.0f;
        RandomSeed(seed * 7919, seed);
        CharStageModelRandomizeTime(m_stage);
        // With the time at zero, the update has to land exactly on the drawn start time. The 0.25
        // s passed to that update must not be added on top.
        m_stage->m_sequenceTime = 0;
        CharStageModelUpdate(m_stage, 0.25f, nullptr);
        EXPECT_EQ(m_stage->m_flags & CHAR_STAGE_FLAG_RANDOM_TIME, 0u);
        EXPECT_FLOAT_EQ(m_stage->m_sequenceTime, expected);
        EXPECT_GE(m_stage->m_sequenceTime, 0.0f);
        EXPECT_LE(m_stage->m_sequenceTime, 0.49f * 2.0f + 1e-6f);
        // One hundredth of the length is 0.02 s, so the time divided by it must come out as a
        // whole number.
        const float steps = m_stage->m_sequenceTime / (0.01f * 2.0f);
        EXPECT_NEAR(steps, std::round(steps), 1e-3f);
    }
    // Later updates count the elapsed time again.
    const float before = m_stage->m_sequenceTime;
    CharStageModelUpdate(m_stage, 0.25f, nullptr);
    EXPECT_FLOAT_EQ(m_stage->m_sequenceTime, before + 0.25f);
}

TEST_F(CharStageTest, FadedOutModelsKeepTimeButAreNotDrawn) {
    // A return of 0 means that a new composite was built; 1 means that the existing one took the
    // change.
    ASSERT_EQ(CharStageModelSetAppearance(m_stage, Appearance(0)), 0u);
    Run();
    TArray<HGrModel> drawn;
    CharStageModelUpdate(m_stage, 0.1f, &drawn);
    EXPECT_GT(drawn.Count(), 0u);
    EXPECT_EQ(drawn.Count(), m_stage->m_renderList.Count());
    m_stage->m_targetOpacity = 0;
    const float times[] = {0.1f, 0.1f, 0.1f};
    // Opacity falls by 4 a second, so each 0.1 s takes off 0.4: 1.0, 0.6, 0.2. The third step
    // would reach -0.2 and is held at 0.
    const float opacity[] = {0.6f, 0.2f, 0.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        drawn.Clear();
        const float t = m_stage->m_sequenceTime;
        CharStageModelUpdate(m_stage, times[i], &drawn);
        EXPECT_NEAR(m_stage->m_opacity, opacity[i], 1e-5f);
        EXPECT_FLOAT_EQ(m_stage->m_sequenceTime, t + times[i]);
    }
    // The array is cleared at the start of each pass, so this looks at the third update alone, the
    // one in which the opacity reaches 0.
    EXPECT_EQ(drawn.Count(), 0u);
    EXPECT_EQ(m_stage->m_renderList.Count(), 0u);
}

TEST_F(CharStageTest, AppearanceChangesInPlaceOrRebuildInPhase) {
    ASSERT_EQ(CharStageModelSetAppearance(m_stage, Appearance(0)), 0u);
    ASSERT_NE(m_stage->m_composite, nullptr);
    ASSERT_NE(m_stage->m_model, nullptr);
    // Kept to show that the in-place change below leaves the same model handle on the stage.
    HModel first = m_stage->m_model;
    Run();
    CharStageModelUpdate(m_stage, 0.5f, nullptr);
    // A body size change is taken in place.
    EXPECT_EQ(CharStageModelSetAppearance(m_stage, Appearance(0, 3)), 1u);
    EXPECT_EQ(m_stage->m_model, first);
    // A change of sex needs a new composite; the animation keeps its phase.
    const float phase = m_stage->m_sequenceTime;
    EXPECT_EQ(CharStageModelSetAppearance(m_stage, Appearance(1, 3)), 0u);
    EXPECT_NE(m_stage->m_model, nullptr);
    EXPECT_FLOAT_EQ(m_stage->m_sequenceTime, phase);
    EXPECT_EQ(m_stage->m_appearance, Appearance(1, 3));
    // The new composite has not been through an update yet, so its render list is still empty.
    EXPECT_EQ(m_stage->m_renderList.Count(), 0u);
}

TEST_F(CharStageTest, MeasureGivesBothBodySizes) {
    float heights[2], height;
    ASSERT_EQ(CharStageModelSetAppearance(m_stage, Appearance(0)), 0u);
    Run();
    // Before the first update the render list is empty.
    CharStageModelMeasure(m_stage, heights, &height);
    EXPECT_EQ(heights[0] + heights[1] + height, 0.0f);

    // A step of zero seconds fills the render list without moving the animation on.
    CharStageModelUpdate(m_stage, 0.0f, nullptr);
    CharStageModelMeasure(m_stage, heights, &height);
    ASSERT_GT(height, 0.0f);
    float small = 0, large = 0;
    const float at[3] = {};
    HModel tmp = nullptr;
    // Sizes -8 and 7 are the two that Measure reports on. These players exist only to yield their
    // scales, so each model handle is closed at once and tmp can be reused.
    HCompositePlayer a = CompositeCreatePlayer(0, 0, Appearance(0, -8), at, &tmp, &small);
    HandleCloseSafe(HandleToRec(tmp));
    HCompositePlayer b = CompositeCreatePlayer(0, 0, Appearance(0, 7), at, &tmp, &large);
    HandleCloseSafe(HandleToRec(tmp));
    HandleClose(HandleToRec(a));
    HandleClose(HandleToRec(b));
    const float m = CharStageModelGetScale(m_stage);
    // The height was measured at scale m, so height / m is the height at scale 1, and multiplying
    // by a size's scale gives that size's height. With height 80, m 1 and small 0.9 the result is
    // 72.
    EXPECT_NEAR(heights[0], small * height / m, 1e-3f);
    EXPECT_NEAR(heights[1], large * height / m, 1e-3f);
    EXPECT_LT(heights[0], heights[1]);
    // The real appearance is back on the composite.
    float scale = 0;
    EXPECT_TRUE(CompositeSetAppearance(m_stage->m_composite, Appearance(0), &scale));
    EXPECT_FLOAT_EQ(scale, m);
}

TEST_F(CharStageTest, EquipKeepsTheWeaponHandRule) {
    ASSERT_EQ(CharStageModelSetAppearance(m_stage, Appearance(0)), 0u);
    PutModel(90200);
    // Both items use model file 90200; only 701 carries the two-handed flag.
    PutItem(701, 32, 90200, UI_CHAR_ITEM_FLAG_TWO_HANDED);
    PutItem(702, 15, 90200);
    CharStageModelSetEquip(m_stage, 702, 1);
    EXPECT_EQ(CompositeGetSlotItem(m_stage->m_composite, 1), 702u);
    // Putting the two-handed item into slot 0 has to empty slot 1 on the composite, although slot
    // 1 was filled first.
    CharStageModelSetEquip(m_stage, 701, 0);
    EXPECT_EQ(CompositeGetSlotItem(m_stage->m_composite, 0), 701u);
    EXPECT_EQ(CompositeGetSlotItem(m_stage->m_composite, 1), 0u);
    EXPECT_EQ(m_stage->m_equip[1], 702u);  // remembered for a later one-handed weapon
}

TEST_F(CharStageTest, ControlledStageModelFollowsRebuildsAndIsForgotten) {
    // Not passed through Hold, because the test must drop the last reference itself to see what
    // happens to the controlled player.
    CharStageModel *other = CharStageModelCreate();
    other->IncRef();
    ASSERT_EQ(CharStageModelSetAppearance(other, Appearance(0)), 0u);
    CharStageModelMakeControlled(other);
    // A null player stands for the controlled composite, so this succeeds only because
    // MakeControlled was called just before.
    EXPECT_TRUE(CompositeSetAppearance(nullptr, Appearance(0, 2), nullptr));
    ASSERT_EQ(CharStageModelSetAppearance(other, Appearance(1)), 0u);
    // The rebuilt composite is the controlled one.
    EXPECT_EQ(CompositeGetControlledPlayer(), CompositeResolve(other->m_composite));
    EXPECT_EQ(other->m_appearance, Appearance(1));
    other->DecRef();
    EXPECT_EQ(CompositeGetControlledPlayer(), nullptr);
}

TEST_F(CharStageTest, StarterColorKeptWhenListedElseDrawnFromTheTable) {
    // The 0 ends the list, so 77 behind it does not count as listed.
    const uint32_t table[CHAR_STAGE_STARTER_COLORS] = {5, 9, 12, 0, 77};
    EXPECT_EQ(CharStageChooseStarterColor(table, 9), 9u);
    // The replacement is drawn at random, so the call is repeated and each result must be one of
    // the three entries before the end marker.
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t c = CharStageChooseStarterColor(table, 77);  // past the end marker
        EXPECT_TRUE(c == 5 || c == 9 || c == 12) << c;
    }
    // With no entry to draw from, the colour passed in comes back unchanged.
    const uint32_t empty[CHAR_STAGE_STARTER_COLORS] = {};
    EXPECT_EQ(CharStageChooseStarterColor(empty, 3), 3u);
}

TEST_F(CharStageTest, LinkedModelsNeedGeometry) {
    ASSERT_EQ(CharStageModelSetAppearance(m_stage, Appearance(0)), 0u);
    Run();
    CharStageModelLinkFile(m_stage, 90300);  // not in the archive
    EXPECT_EQ(m_stage->m_linked, nullptr);
    PutModel(90301);
    CharStageModelLinkFile(m_stage, 90301);
    ASSERT_NE(m_stage->m_linked, nullptr);
    // The handle is remembered to show that a rebuild keeps this very model and does not load the
    // file again.
    HModel linked = m_stage->m_linked;
    // A rebuild keeps the linked model; the destructor unlinks and closes it.
    ASSERT_EQ(CharStageModelSetAppearance(m_stage, Appearance(1)), 0u);
    EXPECT_EQ(m_stage->m_linked, linked);
}

TEST_F(CharStageTest, StarterItemsAndItemsWithoutABody) {
    // No composite yet: summary items are dropped quietly.
    CharStageModelSetItem(m_stage, m_world.itemDyed.id, 1, 2);
    CharStageModelClearItems(m_stage);
    ASSERT_EQ(CharStageModelSetAppearance(m_stage, Appearance(0)), 0u);
    CharStageModelSetItem(m_stage, m_world.itemDyed.id, 5, 7);
    // The cast yields null for any other player class, hence the assertion before the component
    // items are read.
    auto *player = dynamic_cast<CICompositePlayer *>(CompositeResolve(m_stage->m_composite));
    ASSERT_NE(player, nullptr);
    // The dyed item is expected in component 3, and clearing the items must set that id back to 0.
    EXPECT_EQ(player->m_componentItem[3].m_id, m_world.itemDyed.id);
    CharStageModelClearItems(m_stage);
    EXPECT_EQ(player->m_componentItem[3].m_id, 0u);
    // There are no expectations in this loop; it only runs the call for campaigns 1 and 2 with a
    // composite in place.
    for (uint32_t campaign = 1; campaign <= 2; ++campaign)
        CharStageModelSetStarterItems(m_stage, campaign, 3);
}
