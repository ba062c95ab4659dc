/*
 * Exercises the player composite end to end: a packed appearance word picks base parts, scale and
 * fallback assets, and worn items, costumes and emblems then change what gets combined. The
 * fixture builds a small data world and loads it before each test, and tests that need special
 * part lists write the data file again and reload it. Setters and creation record their choices at
 * once but leave combining to CompositeUpdateAll, so most tests check ids or masks first, then
 * drain the queue and check the combined result. A second fixture starts with textures incomplete
 * to follow the composite while it waits. Each test deletes the composites it creates.
 */
#include "composite/cpsbase.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "char/chardata.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestclass.h"
#include "composite/testsupport/cpstestdata.h"
#include "composite/testsupport/cpstestparts.h"
#include "const/constitempvp.h"
#include "const/programmer/constchar.h"

namespace {

constexpr uint32_t P = CPS_TEST_PROFESSION;

// Packs the fields into one appearance word. Height is signed, so only its low four bits are kept:
// -8 becomes 8 and 7 stays 7. Without the mask, the high bits of a negative height would be passed
// to the encoder.
uint32_t Appearance(uint32_t profession, uint32_t sex, uint32_t race = 0, int32_t height = 0, uint32_t face = 0) {
    return CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, profession) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SEX, sex) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_RACE, race) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, uint32_t(height) & 0xF) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_FACE, face);
}

using ListsFn = std::function<std::vector<uint16_t>(uint32_t race, uint32_t profession, uint32_t type,
                                                    std::vector<uint16_t> ids)>;

// Shared fixture for player composites. m_options is read while SetUp builds the world, so a
// derived fixture has to change it before calling this SetUp.
class CompositePlayerTest : public CpsClassTest {
protected:
    void SetUp() override {
        CpsClassTest::SetUp();
        m_world = CpsTestPutWorld(m_options);
        ASSERT_TRUE(CompositeDataLoad(m_world.dataFileId));
    }
    // The world's data file again with lists of the test's choosing.
    void Rewrite(const ListsFn &lists) {
        // The callback gets the current list for each race, profession and type and returns the
        // one to write, so a test changes only the lists it cares about. An absent list arrives as
        // an empty vector.
        CCpsDataWriter w(CPS_TEST_ROWS);
        uint32_t count = 0;
        // This pointer refers to the data loaded now, so all reading from it has to finish before
        // the reload at the end.
        const CompositeDataEntry *entries = CompositeDataGetEntries(&count);
        std::vector<std::vector<uint16_t>> old;
        for (uint32_t r = 0; r < CPS_TEST_ROWS; ++r)
            for (uint32_t p = 0; p < COMPOSITE_PROFESSIONS; ++p)
                for (uint32_t t = 0; t < COMPOSITE_PART_TYPES; ++t) {
                    uint32_t n = 0;
                    // The argument order differs between the two calls: type, row, profession when
                    // reading, and row, profession, type when writing.
                    const uint16_t *ids = CompositeDataGetList(t, r, p, &n);
                    w.SetList(r, p, t, lists(r, p, t, ids ? std::vector<uint16_t>(ids, ids + n) : std::vector<uint16_t>{}));
                }
        // Entry 0 is skipped because id 0 stands for no part. The others are added in ascending
        // order, as the lists refer to entries by id.
        for (uint32_t id = 1; id < count; ++id) {
            std::vector<uint32_t> files;
            // Bit s of the word tells whether file slot s is filled. Only filled slots are passed
            // on, packed in slot order: a word with low bits 101 gives file[0] and then file[2].
            for (uint32_t s = 0; s < COMPOSITE_FILE_SLOTS; ++s)
                if (entries[id].word & (1u << s))
                    files.push_back(entries[id].file[s]);
            w.AddRawEntry(entries[id].word, files);
        }
        // The new bytes go under the same file id, so m_world.dataFileId remains valid for the
        // reload and for later rewrites.
        CpsTestPutFile(m_world.dataFileId, w.Bytes());
        ASSERT_TRUE(CompositeDataLoad(m_world.dataFileId));
    }
    // The caller owns the result and has to delete it. It is null when no usable assets exist, and
    // when scale is given it receives the height scale.
    CICompositePlayer *Make(uint32_t appearance, float *scale = nullptr, uint32_t flags = 0) {
        const float at[3] = {0, 0, 0};
        return CICompositePlayer::Create(flags, 0, appearance, at, scale);
    }
    // The item has to be registered before it is worn, because SetSlotItem is given only the item
    // id and not the composite id.
    void Wear(CICompositePlayer *c, uint32_t slot, uint32_t itemId, uint32_t compositeId) {
        PutItem(itemId, 0, compositeId, ITEM_FLAG_COMPOSITE);
        c->SetSlotItem(slot, itemId, 0);
    }
    // Updates until nothing is queued, with a limit of four passes so that a composite that never
    // settles fails the test instead of hanging it.
    static void Run() {
        for (uint32_t pass = 0; pass < 4 && !CompositeIsIdle(); ++pass)
            CompositeUpdateAll();
        EXPECT_TRUE(CompositeIsIdle());
    }
    CpsTestWorldOptions m_options;
    CpsTestWorld m_world;
};

// Only the half-resolution texture files are in the archive at first.
class CompositePlayerPendingTest : public CompositePlayerTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, which builds the world from these options.
        m_options.fullTextures = false;
        CompositePlayerTest::SetUp();
    }
};

}  // namespace

TEST_F(CompositePlayerTest, ScaleRangeByProfessionSexAndHeight) {
    struct Case {
        uint32_t profession, sex;
        int32_t height;
        float scale;
    };
    // Heights -8 to 7 cover the range in 15 equal steps. For profession 3, sex 1 that is 0.81 to
    // 0.97, a span of 0.16. Height 0 is step 8, so the last case expects 0.91 + 8 * 0.16 / 15,
    // about 0.9953.
    const Case cases[] = {{3, 1, -8, 0.81f}, {3, 1, 7, 0.97f}, {3, 0, -8, 0.87f}, {1, 0, 7, 1.13f},
                          {1, 1, 0, 1.05f - 0.14f + 8 * 0.16f / 15}};
    for (const Case &k : cases) {
        float scale = 0;
        CICompositePlayer *c = Make(Appearance(k.profession, k.sex, 0, k.height), &scale);
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(scale, k.scale, 1e-5f) << k.profession << " " << k.sex << " " << k.height;
        // The scale handed back to the caller must also be the one applied to the model.
        EXPECT_FLOAT_EQ(ModelGetScale(c->m_model), scale);
        // Deleted without an update, so destruction has to cope with a composite that is still
        // queued.
        delete c;
    }
}

TEST_F(CompositePlayerTest, BaseBodyFromTheAppearanceWord) {
    CICompositePlayer *c = Make(Appearance(P, 1, 2, 0, 1));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_race, 2u);
    EXPECT_EQ(c->m_sex, 1u);
    EXPECT_EQ(c->m_profession, P);
    EXPECT_EQ(c->m_componentBase[0].m_id, m_world.face[1][1].id);
    EXPECT_NE(c->m_componentBase[0].firstColor, nullptr);
    EXPECT_NE(c->m_componentBase[0].secondColor, nullptr);
    EXPECT_EQ(c->m_componentBase[1].m_id, 0u);
    // Appearance() sets no hair field, so either hair part of sex 1 is accepted.
    EXPECT_TRUE(c->m_componentBase[2].m_id == m_world.hair[1][0].id || c->m_componentBase[2].m_id == m_world.hair[1][1].id);
    // Components 3-6 take the first ids of types 3, 5, 6 and 4.
    EXPECT_EQ(c->m_componentBase[3].m_id, m_world.body[0].id);
    EXPECT_EQ(c->m_componentBase[4].m_id, m_world.body[2].id);
    EXPECT_EQ(c->m_componentBase[5].m_id, m_world.body[3].id);
    EXPECT_EQ(c->m_componentBase[6].m_id, m_world.body[1].id);
    EXPECT_EQ(c->m_componentBase[7].m_id, 0u);
    // Creation only chooses the parts and queues the composite; the model gets its geometry from
    // the updates in Run, which also clear the change mask.
    EXPECT_FALSE(CompositeIsIdle());
    Run();
    EXPECT_TRUE(ModelHasGeometry(c->m_model));
    EXPECT_EQ(c->m_geometryChanged, 0u);
    delete c;
}

// The first (race, sex, profession) with every asset: race rows first, then
// the sex, then the profession; a race row the file does not have is tried
// once, and no assets at all give no composite.
TEST_F(CompositePlayerTest, AssetSearchSubstitutes) {
    // Profession 3 loses every list, while profession 4 loses just type 5 in race row 0. One
    // missing list is enough to make a combination unusable.
    Rewrite([](uint32_t race, uint32_t profession, uint32_t type, std::vector<uint16_t> ids) {
        if (profession == 3 || (profession == 4 && race == 0 && type == 5))
            return std::vector<uint16_t>{};
        return ids;
    });
    struct Case {
        uint32_t appearance, race, sex, profession;
    };
    // The first case keeps sex and profession and moves to race 1. The second finds nothing for
    // profession 3 in any race or sex, so it goes on to 4 with its own race 2. The last tries 15
    // as it stands and then 16 % 11 = 5; reducing 15 to 4 first would have stopped at race 1,
    // profession 4.
    const Case cases[] = {
        {Appearance(4, 1, 0), 1, 1, 4},
        {Appearance(3, 0, 2), 2, 0, 4},
        {Appearance(P, 0, 3), 1, 0, P},
        {Appearance(15, 0, 0), 0, 0, 5},  // professions follow on modulo 11
    };
    for (const Case &k : cases) {
        CICompositePlayer *c = Make(k.appearance);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_race, k.race);
        EXPECT_EQ(c->m_sex, k.sex);
        EXPECT_EQ(c->m_profession, k.profession);
        EXPECT_TRUE(LoggedLine("Composite: Substituting [race " + std::to_string(k.race)));
        delete c;
    }
    Rewrite([](uint32_t, uint32_t, uint32_t, std::vector<uint16_t>) { return std::vector<uint16_t>{}; });
    EXPECT_EQ(Make(Appearance(P, 0, 0)), nullptr);
    // The count of two holds only if no lines from the four cases above are left in the log.
    const std::vector<std::string> lines = Logged();
    ASSERT_EQ(lines.size(), 2u);  // only the first attempt logs what is missing
    EXPECT_NE(lines[0].find("Composite: Missing skeleton [race 0, sex 0, profession 1]"), std::string::npos);
    EXPECT_NE(lines[1].find("Failed to find any composite assets"), std::string::npos);
}

// Face indexes count through the three chapters' choices; beyond them the
// composite's own race row is used.
TEST_F(CompositePlayerTest, FaceIndexPicksTheChapterRow) {
    const uint16_t a = uint16_t(m_world.face[0][0].id), b = uint16_t(m_world.face[0][1].id);
    // Only the sex 0 face lists change, so all other assets stay complete and no substitution
    // disturbs the race. Row 2 holds b before a, which lets index 0 there be told apart from row
    // 0.
    Rewrite([&](uint32_t race, uint32_t, uint32_t type, std::vector<uint16_t> ids) {
        if (type != COMPOSITE_TYPE_FACE_SEX0)
            return ids;
        return race == 0 ? std::vector<uint16_t>{a} : race == 1 ? std::vector<uint16_t>{b} : std::vector<uint16_t>{b, a};
    });
    const uint32_t c0 = ConstCharGetAppearanceChoiceCount(0, 0, P, 0);
    const uint32_t c1 = ConstCharGetAppearanceChoiceCount(0, 1, P, 0);
    const uint32_t c2 = ConstCharGetAppearanceChoiceCount(0, 2, P, 0);
    // Every chapter needs at least one choice, or its first index would fall into the next
    // chapter. The largest index used, beyond + 1, has to stay below 32.
    ASSERT_TRUE(c0 && c1 && c2 && c0 + c1 + c2 + 1 < 32);
    struct Case {
        uint32_t face, race;
        uint16_t id;
    };
    const uint32_t beyond = c0 + c1 + c2;
    // An index inside a chapter ignores the composite's own race: face 0 with race 2 gives a from
    // row 0, though row 2 starts with b. Past all chapters the index wraps by list length, so in
    // row 2 an even index gives b and an odd one a, and the single entry of row 1 always gives b.
    const Case cases[] = {
        {0, 2, a},                                       // chapter 0's row
        {c0, 2, b},                                      // chapter 1's row
        {c0 + c1, 0, b},                                 // chapter 2's row, index 0
        {c0 + c1 + 1, 0, a},                             // index 1
        {beyond, 2, beyond % 2 ? a : b},                 // the own row, index unchanged
        {beyond + 1, 2, (beyond + 1) % 2 ? a : b},
        {beyond, 1, b},
    };
    for (const Case &k : cases) {
        CICompositePlayer *c = Make(Appearance(P, 0, k.race, 0, k.face));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_componentBase[0].m_id, k.id) << k.face << " " << k.race;
        delete c;
    }
}

// A replacing item hides its component's base geometry, an overlay keeps it
// drawn underneath, and an item without geometry only adds textures.
TEST_F(CompositePlayerTest, ItemsReplaceOrOverlayTheBaseGeometry) {
    CICompositePlayer *c = Make(Appearance(P, 0));
    Run();
    Wear(c, COMPOSITE_SLOT_CHEST, 100, m_world.itemDyed.id);         // component 3
    Wear(c, COMPOSITE_SLOT_LEGS, 101, m_world.itemOverlay.id);       // component 4
    Wear(c, COMPOSITE_SLOT_HANDS, 102, m_world.itemNoGeometry.id);   // component 6
    EXPECT_EQ(c->m_componentItem[3].m_id, m_world.itemDyed.id);
    EXPECT_EQ(c->m_componentItem[4].m_id, m_world.itemOverlay.id);
    EXPECT_EQ(c->m_componentItem[6].m_id, m_world.itemNoGeometry.id);
    Run();
    // Combined: face 0, hair 1, item 3 (base 3 left out), base 4 then the
    // overlay item, base 5, base 6.
    EXPECT_EQ(c->m_componentClassIndex[3], 2u);
    // Base and overlay of component 4 take two places, 3 and 4, and the index names the item's
    // place.
    EXPECT_EQ(c->m_componentClassIndex[4], 4u);
    // An item without geometry has no place in the combined list, so its class flags read as 0
    // below.
    EXPECT_EQ(c->m_componentClassIndex[6], COMPOSITE_CLASS_INDEX_NONE);
    EXPECT_EQ(c->GetItemClassFlags(COMPOSITE_SLOT_CHEST), c->m_combineResults[2]);
    EXPECT_EQ(c->GetItemClassFlags(COMPOSITE_SLOT_HANDS), 0u);

    // Item 0 empties the slot. The item id is cleared immediately, while the combined order is
    // checked after the next update.
    c->SetSlotItem(COMPOSITE_SLOT_CHEST, 0, 0);
    EXPECT_EQ(c->m_componentItem[3].m_id, 0u);
    Run();
    EXPECT_EQ(c->m_componentClassIndex[3], COMPOSITE_CLASS_INDEX_NONE);
    // Base 3 returns to the place the chest item had, so the overlay is still fifth.
    EXPECT_EQ(c->m_componentClassIndex[4], 4u);
    delete c;
}

TEST_F(CompositePlayerTest, ItemsThatDoNotFitAreRefusedWithALogLine) {
    CICompositePlayer *c = Make(Appearance(P, 0));
    Run();
    struct Case {
        uint32_t compositeId;
        const char *line;
    };
    // The third case is a body part rather than an item and is refused by the profession check.
    // The last id lies outside the data, which must be logged and not looked up.
    const Case cases[] = {
        {m_world.itemOtherProfession.id, "is not compatible with character profession 1"},
        {m_world.itemDev.id, "marked with DEV flag used in LIVE build"},
        {m_world.body[0].id, "is not compatible with character profession 1"},
        {60000, "is not in the composite data"},
    };
    uint32_t item = 100;
    for (const Case &k : cases) {
        // A new item id each time keeps one case's item data from being reused by the next. After
        // a refusal every item component must still be empty, not just the chest.
        Wear(c, COMPOSITE_SLOT_CHEST, ++item, k.compositeId);
        EXPECT_TRUE(LoggedLine(k.line)) << k.compositeId;
        for (const CompositeComponent &component : c->m_componentItem)
            EXPECT_EQ(component.m_id, 0u);
    }
    Run();
    delete c;
}

TEST_F(CompositePlayerTest, CostumesHideTheHead) {
    CICompositePlayer *c = Make(Appearance(P, 0));
    Run();
    PutItem(200, 0, 2801);
    PutItem(201, 0, 2784);
    c->SetSlotItem(COMPOSITE_SLOT_COSTUME_BODY, 200, 0);
    // Bit n of a mask stands for component n being shown, so & 7 looks at components 0-2. Base and
    // item masks are both checked, since hiding one alone would let the other show through.
    EXPECT_EQ(c->m_baseMask & 7, 0);
    EXPECT_EQ(c->m_itemMask & 7, 0);
    c->SetSlotItem(COMPOSITE_SLOT_COSTUME_HEAD, 201, 0);
    // Taking the hat off must not bring back what the body costume hides: the masks depend on
    // everything still worn, not on the last change.
    c->SetSlotItem(COMPOSITE_SLOT_COSTUME_HEAD, 0, 0);
    EXPECT_EQ(c->m_baseMask & 7, 0);  // the full-body costume still hides components 0-2
    c->SetSlotItem(COMPOSITE_SLOT_COSTUME_HEAD, 201, 0);
    c->SetSlotItem(COMPOSITE_SLOT_COSTUME_BODY, 0, 0);
    // 6 is binary 110: components 1 and 2 are back and component 0 stays hidden.
    EXPECT_EQ(c->m_baseMask & 7, 6);  // the hat still hides the face
    EXPECT_EQ(c->m_itemMask & 7, 6);
    c->SetSlotItem(COMPOSITE_SLOT_COSTUME_HEAD, 0, 0);
    EXPECT_EQ(c->m_baseMask & 7, 7);
    Run();
    // The face is shown again from its base part, but the class index follows item geometry, and
    // no item occupies component 0.
    EXPECT_EQ(c->m_componentClassIndex[0], COMPOSITE_CLASS_INDEX_NONE);
    delete c;
}

TEST_F(CompositePlayerTest, AppearanceChangesKeepProfessionRaceAndSex) {
    float scale = 0;
    const uint32_t word = Appearance(P, 0, 0, 0, 0);
    CICompositePlayer *c = Make(word, &scale);
    Run();
    // An unchanged word is accepted without queuing any work.
    EXPECT_TRUE(c->SetAppearance(word, &scale));
    EXPECT_TRUE(CompositeIsIdle());
    // A different profession, sex or race is refused, and a refusal must leave both the stored
    // word and the queue untouched.
    EXPECT_FALSE(c->SetAppearance(Appearance(P + 1, 0, 0, 0, 0), &scale));
    EXPECT_FALSE(c->SetAppearance(Appearance(P, 1, 0, 0, 0), &scale));
    EXPECT_FALSE(c->SetAppearance(Appearance(P, 0, 1, 0, 0), &scale));
    EXPECT_EQ(c->m_appearance, word);
    EXPECT_TRUE(CompositeIsIdle());
    EXPECT_TRUE(c->SetAppearance(Appearance(P, 0, 0, 7, 1), &scale));
    EXPECT_NEAR(scale, 1.13f, 1e-5f);
    EXPECT_FLOAT_EQ(ModelGetScale(c->m_model), scale);
    EXPECT_EQ(c->m_componentBase[0].m_id, m_world.face[0][1].id);
    // Bit 0 marks the new face as the only geometry to rebuild; the height change acts through the
    // model scale and sets no bit.
    EXPECT_EQ(c->m_geometryChanged, 1u);
    Run();
    delete c;
}

TEST_F(CompositePlayerTest, ItemGeometryAndItemModels) {
    // An item with its own model file yields that file; otherwise the first geometry file is used.
    // A part that is not an item and an item without geometry both give 0, and only the log line
    // tells them apart.
    EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(m_world.itemModel.id, nullptr), m_world.itemModelFile);
    EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(m_world.itemDyed.id, nullptr), m_world.itemDyed.geometry[0]);
    EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(m_world.body[0].id, nullptr), 0u);
    EXPECT_TRUE(LoggedLine("is not an item"));
    EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(m_world.itemNoGeometry.id, nullptr), 0u);
    EXPECT_TRUE(LoggedLine("does not have a geometry file"));

    const float at[3] = {0, 0, 0};
    PutItem(300, 0, m_world.itemModel.id, ITEM_FLAG_COMPOSITE);
    PutItem(301, 0, m_world.itemDyed.id, ITEM_FLAG_COMPOSITE, 12);
    PutItem(302, 0, m_world.itemNoGeometry.id, ITEM_FLAG_COMPOSITE);
    for (uint32_t item : {300u, 301u}) {
        HModel model = CICompositePlayer::CreateItemModel(nullptr, item, at);
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(ModelHasGeometry(model)) << item;
        // The caller owns the returned model and has to close its handle.
        HandleClose(HandleToRec(model));
    }
    // Without geometry the result is still a model handle, only an empty one, so it needs closing
    // like the others.
    HModel placeholder = CICompositePlayer::CreateItemModel(nullptr, 302, at);
    EXPECT_FALSE(ModelHasGeometry(placeholder));
    EXPECT_TRUE(LoggedLine("No geometry defined for composite id"));
    HandleClose(HandleToRec(placeholder));
}

TEST_F(CompositePlayerTest, EmblemComponentFollowsTeamColourAndTabard) {
    CICompositePlayer *c = Make(Appearance(P, 0));
    Run();
    // A null emblem still fills component 7, which a new player composite leaves at 0, and queues
    // a rebuild.
    c->SetEmblem(nullptr, 2);
    EXPECT_EQ(c->m_componentBase[7].m_id, m_world.emblem.id);
    EXPECT_FALSE(CompositeIsIdle());
    Run();
    c->ClearEmblem();
    EXPECT_EQ(c->m_componentBase[7].m_id, 0u);
    Run();
    delete c;
}

// Substitute textures keep the composite queued until every full file has
// arrived; then the waiting components are rebuilt once.
TEST_F(CompositePlayerPendingTest, SubstitutesKeepTheCompositeQueuedUntilTheFullFilesArrive) {
    CICompositePlayer *c = Make(Appearance(P, 0));
    ASSERT_NE(c, nullptr);
    // Bit n means component n waits for full textures. 0x7D is binary 1111101; bit 1 is clear
    // because component 1 has no base part.
    const uint32_t waiting = c->m_pending;
    EXPECT_EQ(waiting, 0x7Du);  // components 0 and 2-6
    // Updates without new files must neither drop the composite from the queue nor clear a waiting
    // bit. Run is not used here, as it expects the queue to empty.
    for (uint32_t pass = 0; pass < 3; ++pass) {
        CompositeUpdateAll();
        EXPECT_FALSE(CompositeIsIdle());
        EXPECT_EQ(c->m_pending, waiting);
    }
    // The body parts arrive first: the face and hair still wait.
    for (const CpsTestPart &part : m_world.body)
        CpsTestPutPartTextures(part, 0, true, false);
    CompositeUpdateAll();
    // Binary 101: components 3-6 are done, and 0 and 2 are left.
    EXPECT_EQ(c->m_pending, 0x5u);
    EXPECT_FALSE(CompositeIsIdle());
    // Both sex 0 faces and both hairs are supplied, so the test does not depend on which of them
    // the composite picked.
    for (const auto *set : {&m_world.face[0][0], &m_world.face[0][1], &m_world.hair[0][0], &m_world.hair[0][1]})
        CpsTestPutPartTextures(*set, 0, true, false);
    CompositeUpdateAll();
    EXPECT_EQ(c->m_pending, 0u);
    // Clear change masks show that the rebuild has been carried out and not merely requested when
    // the composite leaves the queue.
    EXPECT_EQ(c->m_geometryChanged, 0u);
    EXPECT_EQ(c->m_textureChanged, 0u);
    EXPECT_TRUE(CompositeIsIdle());
    for (const CompositeComponent &component : c->m_componentBase)
        EXPECT_LT(component.flags, COMPONENT_SUBSTITUTE_0);
    delete c;
}
