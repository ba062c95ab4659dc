/*
 * Tests the track functions by themselves and then whole floater frames. The frame tests create a
 * floater through its procedure, drive it with broadcast ticks, let the fixture update, and read
 * the model back from the content layer to compare its placement, its alpha and the notifications
 * the parent received. The expected numbers follow from the fixture's three tracks, so a change to
 * those tracks changes the step table too.
 */
#include "ui/game/hud/gmeffectfloater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

using Scalars = std::vector<GmEffectScalarKey>;

// A content model's rectangle as its world transform places it.
FrameRect Placed(HGrModel model) {
    const FrameRect b = FrameTestModelBounds(model);
    const GrMatrix *m = IGrModelGetWorldTransform(IGrModelFromHandle(model), 0);
    // Rows 0 and 1 with column 3 as the translation are enough for x and y; two opposite corners
    // suffice because the floater scales and moves but does not rotate.
    auto x = [m](float px, float py) { return m->m[0][0] * px + m->m[0][1] * py + m->m[0][3]; };
    auto y = [m](float px, float py) { return m->m[1][0] * px + m->m[1][1] * py + m->m[1][3]; };
    return {x(b.x0, b.y0), y(b.x0, b.y0), x(b.x1, b.y1), y(b.x1, b.y1)};
}

void Tick(float seconds) {
    // Both tick fields get the same seconds, so the smoothed value the floater reads is the step
    // given.
    const FrameMsgTick tick{seconds, seconds};
    FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
}

TEST(GmEffectTrack, KeysOfEachKindMoveTheirShareOfTheWay) {
    // At time 1 of 2 the fraction is 0.5: cubed it is 0.125 and its cube root is about 0.7937, so
    // the ease-in value is 10 + 8 * 0.125 = 11.
    struct Case {
        uint32_t kind;
        float halfway;
    } const cases[] = {
        {GM_EFFECT_KEY_HOLD, 0},          {GM_EFFECT_KEY_LINEAR, 0.5f},
        {GM_EFFECT_KEY_EASE_IN, 0.125f},  {GM_EFFECT_KEY_FAST_START, 0.7937f},
        {7, 0},  // an unknown kind holds as well
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const GmEffectScalarKey keys[] = {{0, 0, 10}, {2, c.kind, 18}};
        Scalars track;
        EXPECT_EQ(GmEffectTrackLoad(keys, 2, &track), 2.0f);
        EXPECT_NEAR(GmEffectTrackValue(track, 1), 10 + 8 * c.halfway, 1e-3f);
        EXPECT_FLOAT_EQ(GmEffectTrackValue(track, 0), 10);
        EXPECT_FLOAT_EQ(GmEffectTrackValue(track, 2), 18);  // the end is the key's own value
        const GmEffectPointKey points[] = {{0, 0, 0, 4}, {2, c.kind, 8, 0}};
        std::vector<GmEffectPointKey> pointTrack;
        GmEffectTrackLoad(points, 2, &pointTrack);
        const FramePoint at = GmEffectTrackValue(pointTrack, 1);
        EXPECT_NEAR(at.x, 8 * c.halfway, 1e-3f);
        EXPECT_NEAR(at.y, 4 - 4 * c.halfway, 1e-3f);
    }
}

TEST(GmEffectTrack, LoadingSumsDurationsAndIgnoresTheFirstKeysTimeAndKind) {
    // The first key's 5 seconds and linear kind must vanish, leaving 0.5 + 0.25 + 1 = 1.75 as the
    // length.
    const GmEffectScalarKey keys[] = {{5, GM_EFFECT_KEY_LINEAR, 1}, {0.5f, 1, 2}, {0.25f, 1, 4}, {1, 0, 9}};
    Scalars track;
    EXPECT_FLOAT_EQ(GmEffectTrackLoad(keys, 4, &track), 1.75f);
    ASSERT_EQ(track.size(), 4u);
    EXPECT_EQ(track[0].time, 0);
    EXPECT_EQ(track[0].kind, GM_EFFECT_KEY_HOLD);
    EXPECT_FLOAT_EQ(track[1].time, 0.5f);
    EXPECT_FLOAT_EQ(track[2].time, 0.75f);
    EXPECT_FLOAT_EQ(track[3].time, 1.75f);
    // Each key runs from the one before it; a hold key jumps at its time.
    EXPECT_FLOAT_EQ(GmEffectTrackValue(track, 0.25f), 1.5f);
    // Halfway from 2 at 0.5 to 4 at 0.75, whereas at 1.5 the hold key ahead still leaves 4 in
    // place.
    EXPECT_FLOAT_EQ(GmEffectTrackValue(track, 0.625f), 3);
    EXPECT_FLOAT_EQ(GmEffectTrackValue(track, 1.5f), 4);
    EXPECT_FLOAT_EQ(GmEffectTrackValue(track, 1.75f), 9);
    EXPECT_FLOAT_EQ(GmEffectTrackValue(track, 100), 9);  // beyond the end: the last value
    // One key: a track of length 0 that holds its value.
    const GmEffectScalarKey one[] = {{3, GM_EFFECT_KEY_LINEAR, 0.6f}};
    EXPECT_EQ(GmEffectTrackLoad(one, 1, &track), 0.0f);
    for (float t : {0.0f, 0.5f, 10.0f})
        EXPECT_FLOAT_EQ(GmEffectTrackValue(track, t), 0.6f) << t;
}

// Gives each test a unit-square model and a standard create record built on the member tracks.
class GmEffectFloaterTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        model = FrameModelOutline({0, 0, 1, 1}, 0xFFFFFFFF, ~0u);
    }
    void TearDown() override {
        // The fixture closes its own handle; floaters made in a test hold duplicates.
        HandleClose(HandleToRec(model));
        CtlTest::TearDown();
    }
    // The record's address is the create parameter, so the record has to live just until creation
    // ends, as the floater copies what it needs.
    FrameId Floater(const GmEffectFloaterCreate &create, uint32_t styles = 0) {
        return Make(GmEffectFloaterProc, styles, {0, 0, 100, 50}, reinterpret_cast<uintptr_t>(&create));
    }
    GmEffectFloaterCreate Create(FrameRect rect = {0, 0, 1, 1}) const {
        return {model,        rect.x0, rect.y0, rect.x1,   rect.y1, 2, 2, opacity, uint32_t(std::size(opacity)),
                position,     uint32_t(std::size(position)), scale, uint32_t(std::size(scale))};
    }
    // Null unless the layer holds exactly one model, which makes an undrawn floater testable.
    static HGrModel Drawn(FrameId f) {
        const HGrModel *models = nullptr;
        return FrameContentGetModels(f, GM_EFFECT_FLOATER_LAYER, &models) == 1 ? models[0] : nullptr;
    }

    HGrModel model = nullptr;
    // Opacity fades out over 1 s; the centre runs (10, 10) -> (30, 20) in
    // 2 s; the scale doubles in 0.5 s. The longest track lasts 2 s.
    const GmEffectScalarKey opacity[2] = {{0, 0, 1}, {1, GM_EFFECT_KEY_LINEAR, 0}};
    const GmEffectPointKey position[2] = {{0, 0, 10, 10}, {2, GM_EFFECT_KEY_LINEAR, 30, 20}};
    const GmEffectScalarKey scale[2] = {{0, 0, 1}, {0.5f, GM_EFFECT_KEY_LINEAR, 2}};
};

TEST_F(GmEffectFloaterTest, TicksMoveTheModelUntilTheLongestTrackEndsThenTheParentHears6Once) {
    const FrameId f = Floater(Create());
    EXPECT_EQ(FrameSetMouseFlags(f, 0, 0), 0u);  // never takes the mouse
    // After 0.25 s the centre is at (12.5, 11.25) and the scale at 1.5, so the 3 x 3 square spans
    // 11 to 14 and 9.75 to 12.75, and the opacity 0.75 gives alpha 191.
    struct Step {
        float seconds;
        FrameRect placed;
        uint32_t alpha;
        std::vector<int32_t> heard;
    } const steps[] = {
        {0, {9, 9, 11, 11}, 255, {}},
        {0.25f, {11, 9.75f, 14, 12.75f}, 191, {}},
        {0.75f, {18, 13, 22, 17}, 0, {}},
        {1.5f, {28, 18, 32, 22}, 0, {GM_EFFECT_FLOATER_NOTIFY_FINISHED}},  // clamped to 2 s
        {1, {28, 18, 32, 22}, 0, {}},  // finished: no more ticks
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.seconds);
        // The zero step sends no tick and so checks the values sampled at creation.
        if (s.seconds > 0)
            Tick(s.seconds);
        Update();
        const HGrModel drawn = Drawn(f);
        ASSERT_TRUE(drawn);
        const FrameRect r = Placed(drawn);
        EXPECT_NEAR(r.x0, s.placed.x0, 1e-3f);
        EXPECT_NEAR(r.y0, s.placed.y0, 1e-3f);
        EXPECT_NEAR(r.x1, s.placed.x1, 1e-3f);
        EXPECT_NEAR(r.y1, s.placed.y1, 1e-3f);
        EXPECT_EQ(FrameTestModelAlpha(drawn), s.alpha);
        EXPECT_EQ(TakeCodes(), s.heard);
    }
}

TEST_F(GmEffectFloaterTest, NormalisedFloatersScaleByTheFrameAndTheModelsOwnRectangleIsCentred) {
    // Size (2, 2) and centre (10, 10) in units of the 100 x 50 frame.
    const FrameId normalised = Floater(Create(), GM_EFFECT_FLOATER_STYLE_NORMALIZED);
    Update();
    // A size of 2 x 100 = 200 around 10 x 100 = 1000 gives 900 to 1100; the height works likewise
    // with 50.
    FrameRect r = Placed(Drawn(normalised));
    EXPECT_NEAR(r.x0, 1000 - 100, 1e-2f);
    EXPECT_NEAR(r.x1, 1000 + 100, 1e-2f);
    EXPECT_NEAR(r.y0, 500 - 50, 1e-2f);
    EXPECT_NEAR(r.y1, 500 + 50, 1e-2f);
    FrameDestroy(normalised);
    // A model whose rectangle is (0, 0)-(1, 1) inside a 4 x 4 extent: the
    // rectangle, not the model, takes the size and the centre.
    HGrModel wide = FrameModelOutline({0, 0, 4, 4}, 0xFFFFFFFF, ~0u);
    GmEffectFloaterCreate create = Create();
    create.model = wide;
    const FrameId f = Floater(create);
    HandleClose(HandleToRec(wide));  // the floater keeps its own handle
    Update();
    r = Placed(Drawn(f));
    // The unit rectangle maps to size 2 around its centre 0.5, so model x 4 lands at 10 + (4 -
    // 0.5) * 2 = 17.
    EXPECT_NEAR(r.x0, 9, 1e-3f);
    EXPECT_NEAR(r.y0, 9, 1e-3f);
    EXPECT_NEAR(r.x1, 17, 1e-3f);
    EXPECT_NEAR(r.y1, 17, 1e-3f);
}

TEST_F(GmEffectFloaterTest, AReversedRectangleDrawsNothingAndMisuseIsAsserted) {
    const FrameId f = Floater(Create({1, 1, 0, 0}));
    Update();
    EXPECT_EQ(Drawn(f), nullptr);
    EXPECT_TRUE(text->LogHas("Effect floater"));
    // A track with count 0 fails the loader's assertion; the second case passes no record at all,
    // so the create parameter is null.
    GmEffectFloaterCreate empty = Create();
    empty.scaleCount = 0;
    EXPECT_DEATH(Floater(empty), "track && keys");
    EXPECT_DEATH(Make(GmEffectFloaterProc, 0, {0, 0, 1, 1}), "msg.createParam");
}

}  // namespace
