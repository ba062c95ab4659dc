/*
 * Checks how models advance and reach the render list frame by frame, using small model files
 * written by each test that needs one. A typical test creates a model, or a parent with a child
 * linked at its action point, calls ModelUpdate with an elapsed time, and then reads the list
 * together with the model record's own flags. Sequences move by the elapsed time passed in, while
 * the fade-in follows the global clock moved by ModelTick or ModelTickTicks. That clock, the sweep
 * count and the disable counts outlive a single test, so they are compared with values read at the
 * start or set by difference.
 */
#include "engine/model/testsupport/mdlupdtest.h"

#include "engine/gr/grmatint.h"

namespace {

// Key of the one action point that Parent() writes. ModelLink gets the same value, so the child
// and the point stay matched.
constexpr uint32_t KEY = 0x1234;

class MdlUpdateTest : public MdlUpdTest {
protected:
    // A parent with one action point whose sequence ends at 20000 ticks,
    // and a child whose sequence ends at `end` ticks.
    HModel Parent(uint32_t id = 0x5001) {
        MdlExpSkeleton s;
        s.actionPoints = {{KEY, {}}};
        // At 100000 ticks per second this is 0.2 seconds, so two frames of 0.1 bring a sequence
        // played once to its end.
        s.sequences[0].end = 20000;
        return Create(Write(id, MdlUpdQuad(), s));
    }
    HModel Child(uint32_t id, uint32_t end) {
        MdlExpSkeleton s;
        s.sequences[0].end = end;
        return Create(Write(id, MdlUpdQuad(), s));
    }
};

TEST(MdlUpdate, SecondsBecomeTruncatedTicks) {
    struct Case {
        float seconds;
        int32_t ticks;
    };
    // The small values give 1.9 and -1.9 ticks and must become 1 and -1, which is truncation
    // towards zero and not rounding down. 1e9 seconds would be 1e14 ticks, far past 32 bits, and
    // is expected to give 0.
    const Case cases[] = {{0.1f, 10000}, {0.2f, 20000}, {0.000019f, 1}, {-0.000019f, -1}, {1e9f, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(ModelSecondsToTicks(c.seconds), c.ticks) << c.seconds;
}

TEST_F(MdlUpdateTest, SweepOnTheHundredthTenthOfASecond) {
    // The sweep must also start the accumulation afresh, or time left over could bring the next
    // one before the hundredth step below.
    ModelTick(10.0f);  // whatever was accumulated, a sweep now
    const uint32_t sweeps = ModelGetSweepCount();
    for (int i = 0; i < 99; ++i)
        ModelTick(0.1f);
    EXPECT_EQ(ModelGetSweepCount(), sweeps);
    // A hundred steps of 10000 ticks make 1000000, ten seconds; after 99 only 990000 had gathered.
    // The tick that follows shows that counting starts over.
    ModelTick(0.1f);
    EXPECT_EQ(ModelGetSweepCount(), sweeps + 1);
    ModelTick(0.1f);
    EXPECT_EQ(ModelGetSweepCount(), sweeps + 1);
}

TEST_F(MdlUpdateTest, ClockWrapsAndTimesCompareBySignedDifference) {
    // Bring the clock just below the sign change, then across it.
    ModelTickTicks(0x7FFFFFF0u - ModelGetClock());
    // The unsigned subtraction above gives the forward distance modulo 2^32, so the clock's value
    // on entry does not matter. It now stands at 0x7FFFFFF0, and the next tick takes it to
    // 0x80000010.
    const uint32_t before = ModelGetClock();
    ModelTickTicks(0x20);
    const uint32_t after = ModelGetClock();
    EXPECT_EQ(ModelClockDiff(after, before), 0x20);
    EXPECT_EQ(ModelClockDiff(before, after), -0x20);
    EXPECT_GE(ModelFreeRunningTime(1000), 0);
    // 0x80000010 is 2147483664, so the remainder is 664. Taken as a signed number the clock would
    // be negative here, and so would the remainder.
    EXPECT_EQ(ModelFreeRunningTime(1000), int32_t(0x80000010u % 1000));
    // And across the unsigned wrap.
    ModelTickTicks(0xFFFFFFF0u - ModelGetClock());
    const uint32_t top = ModelGetClock();
    ModelTickTicks(0x20);
    EXPECT_EQ(ModelClockDiff(ModelGetClock(), top), 0x20);
    // The clock went from 0xFFFFFFF0 past zero to 0x10, which is 16, below the period of 1000.
    EXPECT_EQ(ModelFreeRunningTime(1000), 0x10);
    // A period of zero must answer 0 and not divide by it.
    EXPECT_EQ(ModelFreeRunningTime(0), 0);
}

TEST_F(MdlUpdateTest, DisableSwitchesCount) {
    // Each true below is paired with a false, so both counts end where they began and later tests
    // are not affected.
    const int32_t impostors = ModelGetImpostorDisableCount(), lod = ModelGetLodDisableCount();
    ModelDisableImpostors(true);
    ModelDisableImpostors(true);
    // Two disables and one enable leave one disable outstanding; a plain on/off switch would
    // already be on again here.
    ModelDisableImpostors(false);
    EXPECT_EQ(ModelGetImpostorDisableCount(), impostors + 1) << "still disabled";
    ModelDisableImpostors(false);
    EXPECT_EQ(ModelGetImpostorDisableCount(), impostors);
    ModelDisableLod(true);
    EXPECT_EQ(ModelGetLodDisableCount(), lod + 1);
    ModelDisableLod(false);
    EXPECT_EQ(ModelGetLodDisableCount(), lod);
}

TEST_F(MdlUpdateTest, FadeInOverFortyThousandTicks) {
    // A still model: its sequence, played once, ends in the first frame.
    MdlExpSkeleton s;
    s.sequences[0].end = 1;
    HModel h = Create(Write(0x5002, MdlUpdQuad(), s), MODEL_CREATE_NO_SOUNDS);
    ModelSetSequence(h, 1, 0x2 | 0x4);
    CModel *m = Of(h);
    TArray<HGrModel> list(8);
    // Materials not ready in the first frames (as while a texture loads).
    CIGrMaterial *material = IGrMaterialFromHandle(m->m_iOpaqueMtls->mtls[0]);
    // Written straight into the material record to imitate an unfinished load. The dirty flag has
    // to survive these frames, because the model is otherwise still and nothing else would bring
    // it back for evaluation once the material is ready.
    material->m_valid = 0;
    for (int frame = 0; frame < 3; ++frame) {
        ModelUpdate(h, 0.1f, &list, 0);
        EXPECT_EQ(list.Count(), 0u) << "nothing drawn before the materials are ready";
        EXPECT_TRUE(m->m_stateFlags & MODEL_STATE_FADING_IN);
        EXPECT_TRUE(m->m_flags & MODEL_FLAG_DIRTY) << "asked again next frame";
        EXPECT_FALSE(ModelIsShownFully(h));
    }
    material->m_valid = 1;
    // The fade must count from the first frame that finds the materials ready, not from creation,
    // so the clock is noted just before that frame.
    const uint32_t c = ModelGetClock();
    ModelUpdate(h, 0, &list, 0);
    EXPECT_EQ(m->m_fadeInClock, c);
    EXPECT_EQ(m->m_appliedOpacity, 0u);
    EXPECT_EQ(list.Count(), 0u) << "applied opacity 0: not drawn";
    EXPECT_FALSE(ModelIsShownFully(h)) << "the fade-in has begun";
    EXPECT_TRUE(m->m_flags & MODEL_CREATE_NO_FADE_IN) << "readiness asked";

    struct Step {
        uint32_t ticks, opacity;
    };
    // Opacity is 255 * elapsed / 40000, truncated: 20000 ticks give 127.5 and so 127, 30000 give
    // 191.25 and so 191, and 40000 give 255. The last step, at 50000, shows that it stays at 255.
    const Step steps[] = {{20000, 127}, {10000, 191}, {10000, 255}, {10000, 255}};
    for (const Step &s : steps) {
        ModelTickTicks(s.ticks);
        list.Clear();
        // Elapsed time is 0, so the change in opacity can only come from the clock ticked above.
        ModelUpdate(h, 0, &list, 0);
        EXPECT_EQ(m->m_appliedOpacity, s.opacity) << ModelClockDiff(ModelGetClock(), c);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list[0], m->m_grModel);
    }
    EXPECT_FALSE(m->m_stateFlags & MODEL_STATE_FADING_IN);
    EXPECT_TRUE(ModelIsShownFully(h));
}

TEST_F(MdlUpdateTest, NullListAdvancesWithoutPosingOrDrawing) {
    HModel h = Child(0x5003, 100000);
    CModel *m = Of(h);
    ModelUpdate(h, 0.25f, nullptr, 0);
    // 0.25 seconds are 25000 ticks, well short of the end at 100000, so no wrap can disguise the
    // result.
    EXPECT_EQ(m->m_play.time, 25000u);
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_POSED);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_DIRTY) << "kept for the next drawn frame";

    TArray<HGrModel> list(8);
    ModelUpdate(h, 0.25f, &list, 0);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_POSED);
    ASSERT_EQ(list.Count(), 1u);
    list.Clear();
    // With a real list, this flag alone keeps the model out of it.
    ModelUpdate(h, 0, &list, MODEL_UPDATE_NO_RENDER);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(MdlUpdateTest, PlaceholderIsDrawnWhereItIsPlaced) {
    char16_t missing[3];
    BuildArchiveFilePath(0x5777, missing);
    const float at[3] = {4, 5, 6};
    // This test writes no file under the id, so the model is created from a path with nothing
    // behind it, and its position is given only here.
    HModel h = Create(missing, MODEL_CREATE_NO_SOUNDS, at);
    TArray<HGrModel> list(8);
    for (int frame = 0; frame < 2; ++frame) {
        list.Clear();
        ModelUpdate(h, 0.1f, &list, 0);
        ASSERT_EQ(list.Count(), 1u) << frame;
        EXPECT_EQ(list[0], Of(h)->m_grModel);
        // The translation sits in column 3 of the matrix. The second frame shows that the position
        // is kept and not only set once.
        const GrMatrix *w = IGrModelGetWorldTransform(Gr(h), 0);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(w->m[r][3], at[r]) << frame;
    }
}

TEST_F(MdlUpdateTest, StaticModelTakesTheQuickPath) {
    // Three frames of 0.1 seconds make 30000 ticks, past both ends (20000 and 10000), which leaves
    // a frame in which neither sequence moves and the update flags can clear.
    HModel p = Parent(), c = Child(0x5004, 10000);
    // Both played once: they come to rest at their ends.
    ModelSetSequence(p, 1, 0x2 | 0x4);
    ModelSetSequence(c, 1, 0x2 | 0x4);
    ModelLink(p, KEY, c, 0x10);
    TArray<HGrModel> list(8);
    // Settle: both drawn, nothing left to evaluate.
    for (int i = 0; i < 3; ++i) {
        list.Clear();
        ModelUpdate(p, 0.1f, &list, 0);
    }
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_FALSE(Of(p)->m_flags & MODEL_FLAGS_NEED_UPDATE);
    EXPECT_FALSE(Of(c)->m_flags & MODEL_FLAGS_NEED_UPDATE);

    // The quick path: the models as they are, a linked one at an inactive
    // point left out, a fully transparent one too.
    Of(p)->m_actionPoints[0].active = 0;
    // The field was written directly, which raises no update flag, so the checks just made still
    // hold when the next call begins.
    list.Clear();
    ModelUpdate(p, 0.1f, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], Of(p)->m_grModel);
    // The child is already left out by its inactive point, so making the parent transparent must
    // empty the list.
    Of(p)->m_appliedOpacity = 0;
    list.Clear();
    ModelUpdate(p, 0.1f, &list, 0);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(MdlUpdateTest, OneShotLinkedModelIsRemovedAfterItsSequenceEnds) {
    HModel p = Parent(), c = Child(0x5005, 20000);
    // Follows the parent's sequence, played once.
    ModelLink(p, KEY, c, 0x1);
    // Both are read while c is still open. After Close(c) the link keeps the child alive, as the
    // live count of 2 shows; once the child is released, childGr serves only for comparison.
    CModel *child = Of(c);
    HGrModel childGr = child->m_grModel;
    Close(c);
    ASSERT_EQ(ModelGetLiveCount(), 2u);
    TArray<HGrModel> list(8);
    // Looks through the whole list, so the test does not depend on whether parent or child is
    // added first.
    auto drawn = [&](HGrModel g) {
        for (uint32_t i = 0; i < list.Count(); ++i)
            if (list[i] == g)
                return true;
        return false;
    };
    // Two frames move the sequence to its end; the third finds it still.
    for (int frame = 0; frame < 2; ++frame) {
        list.Clear();
        ModelUpdate(p, 0.1f, &list, 0);
        EXPECT_TRUE(drawn(childGr)) << frame;
        EXPECT_EQ(ModelGetLiveCount(), 2u) << frame;
    }
    // The child was still drawn in the frame that reached 20000 ticks; it may go only in the frame
    // after that, and must not be drawn in it.
    list.Clear();
    ModelUpdate(p, 0.1f, &list, 0);
    EXPECT_EQ(ModelGetLiveCount(), 1u) << "unlinked and released";
    EXPECT_EQ(Of(p)->m_linkCount, 0u);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], Of(p)->m_grModel);
}

TEST_F(MdlUpdateTest, LinkedModelFollowsItsSkeletonByte) {
    // Class byte 0x40: a bare translation to the parent's position; 0x02:
    // hidden with the parent's clouds.
    MdlExpSkeleton s;
    s.classFlags = 0x40 | 0x02;
    HModel p = Parent(), c = Create(Write(0x5006, MdlUpdQuad(), s));
    const float at[3] = {5, 6, 7}, forward[3] = {1, 0, 0};
    ModelSetPosition(p, at, forward);
    ModelLink(p, KEY, c, 0x10);
    TArray<HGrModel> list(8);
    ModelUpdate(p, 0.1f, &list, 0);
    ASSERT_EQ(list.Count(), 2u);
    const GrMatrix *w = IGrModelGetWorldTransform(Gr(c), 0);
    // The rotation part must be the identity: the child takes over the parent's position but not
    // its orientation. The three coordinates differ, so swapped axes would show.
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(w->m[r][k], r == k ? 1.0f : 0.0f);
        EXPECT_EQ(w->m[r][3], at[r]);
        EXPECT_EQ(Of(c)->m_position[r], at[r]);
    }
    list.Clear();
    // Set by hand so that this frame evaluates the parent in full with the new update flag,
    // whatever state the last frame left.
    Of(p)->m_flags |= MODEL_FLAG_DIRTY;
    ModelUpdate(p, 0.1f, &list, MODEL_UPDATE_HIDE_CLOUDS);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], Of(p)->m_grModel);
}

TEST_F(MdlUpdateTest, WhichLinkedModelsTheParentUpdates) {
    struct Case {
        uint32_t linkFlags, classFlags, active;
        bool updated;
    };
    const Case cases[] = {
        {0x10, 0, 1, true},
        {0x10, 0, 0, false},         // inactive point
        {0x10 | 0x4, 0, 0, true},    // updated while inactive
        {0x10, 0x04, 0, true},       // its skeleton asks for it
        {0x10 | 0x8, 0, 1, false},   // only placed; its owner updates it
    };
    // Each case takes two fresh ids, parent then child, so the five cases use 0x5101 to 0x510A and
    // no file is written over.
    uint32_t id = 0x5100;
    for (const Case &c : cases) {
        HModel p = Parent(++id);
        MdlExpSkeleton s;
        s.classFlags = c.classFlags;
        HModel child = Create(Write(++id, MdlUpdQuad(), s));
        ModelLink(p, KEY, child, c.linkFlags);
        Of(p)->m_actionPoints[0].active = c.active;
        // A change in the child's play time is the only sign used; whether the child was drawn is
        // not looked at.
        const uint32_t before = Of(child)->m_play.time;
        TArray<HGrModel> list(8);
        ModelUpdate(p, 0.01f, &list, 0);
        EXPECT_EQ(Of(child)->m_play.time != before, c.updated) << c.linkFlags << " " << c.classFlags;
        Close(p);
    }
}

// Time comes only through the tick and the elapsed times given: the same
// frames give the same lists and states.
TEST_F(MdlUpdateTest, SameFramesGiveTheSameRenderLists) {
    // Uses id and id + 1, so the ids of two runs must lie at least two apart.
    auto run = [&](uint32_t id) {
        HModel p = Parent(id), c = Child(id + 1, 30000);
        ModelLink(p, KEY, c, 0x1);
        const HGrModel pg = Of(p)->m_grModel, cg = Of(c)->m_grModel;
        Close(c);
        std::vector<std::vector<int>> frames;
        TArray<HGrModel> list(8);
        // The running sums are 10000, 10000, 15000 and 35000 ticks, so the parent's end at 20000
        // falls in the fourth frame. The run thus covers a frame without time, the end of the
        // sequence and the frames after it.
        const float steps[] = {0.1f, 0, 0.05f, 0.2f, 0.1f, 0.1f};
        for (float step : steps) {
            ModelTick(step);
            list.Clear();
            ModelUpdate(p, step, &list, 0);
            std::vector<int> frame;
            // Handle values can differ between runs, so each entry is recorded by role: 0 for the
            // parent, 1 for the child, 2 for anything else.
            for (uint32_t i = 0; i < list.Count(); ++i)
                frame.push_back(list[i] == pg ? 0 : list[i] == cg ? 1 : 2);
            frame.push_back(int(Of(p)->m_flags));
            frame.push_back(int(Of(p)->m_appliedOpacity));
            frames.push_back(frame);
        }
        Close(p);
        return frames;
    };
    const std::vector<std::vector<int>> first = run(0x5010);
    EXPECT_EQ(run(0x5020), first);
}

}  // namespace
