/*
 * Checks the stacking pass of AtAvoidUpdate in two ways: against placements worked out by hand,
 * and against a plain, slower model of the same rule. Each floater is a real frame whose procedure
 * creates the AtAvoid object, and that object's constructor enters it in the registry, so a test
 * has just to create frames, place their agents and run the pass. Results are read both from the
 * object's rectangle and from the frame's own position. Floaters left registered would join the
 * next pass, so tests that run several rounds destroy theirs after each.
 */
#include "ui/game/agenttext/atavoid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "ui/game/testsupport/gmtestfloaters.h"

namespace {

// The stacking as first written, kept as the reference for the sweep: each
// floater joins a list sorted by centre by a walk from its head, then each in
// list order is lifted onto the nearest earlier one it overlaps and the scan
// starts again from its neighbour. Input and output in registration order.
struct RefFloater {
    float rect[4];
    float position[2];
    bool hidden;
};

void RefStack(std::vector<RefFloater> &floaters) {
    auto centre = [&](size_t i) { return (floaters[i].rect[1] + floaters[i].rect[3]) / 2; };
    auto overlap = [&](size_t i, size_t j) {
        const float *f = floaters[i].rect, *g = floaters[j].rect;
        return std::max(f[0], g[0]) < std::min(f[2], g[2]) && std::max(f[1], g[1]) < std::min(f[3], g[3]);
    };
    std::vector<size_t> list;
    for (size_t i = 0; i < floaters.size(); ++i) {
        if (floaters[i].hidden)
            continue;
        size_t at = 0;
        // Passing over equal centres puts a later registration behind an earlier one, the same tie
        // rule as the order field in the pass's sort.
        while (at < list.size() && centre(list[at]) <= centre(i))
            ++at;
        list.insert(list.begin() + ptrdiff_t(at), i);
    }
    for (size_t k = 0; k < list.size(); ++k) {
        RefFloater &f = floaters[list[k]];
        // The nearest placed neighbour, k - 1, is tried first. Setting g to k after a lift makes
        // the loop's decrement start again there, since the higher rectangle may now meet items it
        // missed before.
        for (size_t g = k; g-- > 0;) {
            if (!overlap(list[k], list[g]))
                continue;
            // The step is added to each edge and to the position, not assigned from the other's
            // top, because the pass rounds in this way and the results are compared bit for bit.
            const float d = floaters[list[g]].rect[3] - f.rect[1];
            f.rect[1] += d;
            f.rect[3] += d;
            f.position[1] += d;
            g = k;
        }
    }
}

// A registered floater: the create parameter is its agent.
int32_t StackProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The constructor registers the object under the frame id, which is how Make can find it
        // as soon as FrameCreate returns.
        auto *a = new AtAvoid(hdr->frameId);
        AtBaseAttach(hdr, a);
        a->m_agent = uint32_t(*static_cast<const uintptr_t *>(msg));
    } else if (hdr->msgId == FRAME_MSG_DESTROY) {
        // This clears the instance word, so the AtBaseProc call below finds no object and goes
        // straight to the default procedure.
        AtBaseDestroy(hdr);
    }
    return AtBaseProc(hdr, msg, out);
}

class AtAvoidTest : public GmTestFloaters {
protected:
    // A floater over agent whose content wants w x h (plus 3 each way).
    AtAvoid *Make(uint32_t agent, float w, float h, float offsetY = 0) {
        const FrameId f = FrameCreate(view, 0, AtChildCode(AT_CODE_NAME, agent), StackProc, agent, nullptr);
        const FrameId content = FrameCreate(f, 0, 0, FrameTestBoxProc, 0, nullptr);
        // Layout adds 3 to the measured width and height, so the content asks for 3 less and the
        // rectangle comes out as exactly w x h.
        FrameTestGetBox(content).preferred = {w - 3, h - 3};
        AtAvoid *a = AtAvoidFind(f);
        a->m_offset[1] = offsetY;
        return a;
    }
    static float PositionY(const AtAvoid *a) {
        FramePosition p;
        FrameGetPosition(a->m_frame, &p);
        return p.y0;
    }
};

TEST_F(AtAvoidTest, ThreeFloatersOverOneSpotStackInTheOrderOfTheirCentres) {
    Place(1, 400, 300);
    Place(2, 400, 300);
    Place(3, 400, 300);
    // Registered top, bottom, middle by their centres.
    AtAvoid *top = Make(1, 60, 20, 6);
    AtAvoid *bottom = Make(2, 40, 30, -6);
    AtAvoid *middle = Make(3, 50, 10, 0);
    AtAvoidUpdate();
    // The unraised spans are 279 to 309 for bottom, 295 to 305 for middle and 296 to 316 for top.
    // Middle is lifted by 14 to 309..319, then top by 23 to 319..339.
    EXPECT_FLOAT_EQ(bottom->m_rect[1], 300 - 6 - 15);
    EXPECT_FLOAT_EQ(middle->m_rect[1], bottom->m_rect[3]);
    EXPECT_FLOAT_EQ(top->m_rect[1], middle->m_rect[3]);
    for (const AtAvoid *a : {top, bottom, middle})
        EXPECT_FLOAT_EQ(PositionY(a), a->m_position[1]);
    // The next pass starts again from the unraised placement.
    AtAvoidUpdate();
    EXPECT_FLOAT_EQ(top->m_rect[1], middle->m_rect[3]);
    EXPECT_FLOAT_EQ(middle->m_rect[3] - middle->m_rect[1], 10);
}

TEST_F(AtAvoidTest, RectanglesThatOnlyTouchAreNotMoved) {
    // Overlap is tested with strict comparisons. In the first case the spans are 290..310 and
    // 310..330, in the second 380..420 and 420..460 across, so a shared edge must not count as a
    // meeting.
    struct Case {
        const char *what;
        float ax, ay, bx, by;
    } const cases[] = {
        {"one on the other", 400, 300, 400, 320},
        {"side by side", 400, 300, 440, 305},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Place(1, c.ax, c.ay);
        Place(2, c.bx, c.by);
        AtAvoid *a = Make(1, 40, 20);
        AtAvoid *b = Make(2, 40, 20);
        AtAvoidUpdate();
        EXPECT_FLOAT_EQ(a->m_rect[1], c.ay - 10);
        EXPECT_FLOAT_EQ(b->m_rect[1], c.by - 10);
        FrameDestroy(a->m_frame);
        FrameDestroy(b->m_frame);
    }
}

TEST_F(AtAvoidTest, AHiddenFloaterLeavesTheOrderAndIsNotMoved) {
    Place(1, 400, 300);
    Place(2, 400, 300);
    AtAvoid *below = Make(1, 40, 20, -1);
    AtAvoid *above = Make(2, 40, 20, 1);
    AtAvoidUpdate();
    EXPECT_FLOAT_EQ(above->m_rect[1], below->m_rect[3]);
    // A hidden floater is skipped before ApplyPosition, so its frame must stay at the place of the
    // last pass in which it was visible.
    const float hiddenAt = PositionY(below);
    Place(1, -50, 300);
    AtAvoidUpdate();
    EXPECT_TRUE(below->m_flags & AT_FLAG_HIDDEN);
    EXPECT_FLOAT_EQ(PositionY(below), hiddenAt);
    EXPECT_FLOAT_EQ(above->m_rect[1], 300 + 1 - 10);
    EXPECT_FLOAT_EQ(PositionY(above), above->m_position[1]);
    Place(1, 400, 300);
    AtAvoidUpdate();
    EXPECT_FLOAT_EQ(above->m_rect[1], below->m_rect[3]);
}

TEST_F(AtAvoidTest, AFloaterWithoutAFiniteRectangleNeitherRisesNorLiftsOthers) {
    // The value goes into the vertical offset and from there into both horizontal edges. A NaN
    // centre compares neither less than nor equal to any other, which would break the ordering
    // that the sort relies on.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        Place(1, 400, 300);
        Place(2, 400, 300);
        Place(3, 400, 300);
        AtAvoid *below = Make(1, 40, 20, -1);
        AtAvoid *stray = Make(2, 40, 20, bad);
        AtAvoid *above = Make(3, 40, 20, 1);
        AtAvoidUpdate();
        EXPECT_FLOAT_EQ(below->m_rect[1], 300 - 1 - 10);
        EXPECT_FLOAT_EQ(above->m_rect[1], below->m_rect[3]);
        EXPECT_FALSE(std::isfinite(stray->m_rect[1]));
        for (const AtAvoid *a : {below, stray, above})
            FrameDestroy(a->m_frame);
    }
}

TEST_F(AtAvoidTest, TheRegistryCountsLiveFloatersAndDestroyAllEndsThem) {
    EXPECT_EQ(AtAvoidCount(), 0u);
    std::vector<FrameId> frames;
    for (uint32_t agent = 1; agent <= 3; ++agent)
        frames.push_back(Make(agent, 10, 10)->m_frame);
    EXPECT_EQ(AtAvoidCount(), 3u);
    // Destroying the frame deletes its object through StackProc, and the destructor unlinks it and
    // lowers the count.
    FrameDestroy(frames[1]);
    EXPECT_EQ(AtAvoidCount(), 2u);
    EXPECT_EQ(AtAvoidFind(frames[1]), nullptr);
    EXPECT_NE(AtAvoidFind(frames[2]), nullptr);
    AtAvoidUpdate();
    AtAvoidDestroyAll();
    EXPECT_EQ(AtAvoidCount(), 0u);
    EXPECT_FALSE(FrameIsValid(frames[0]));
    EXPECT_FALSE(FrameIsValid(frames[2]));
    AtAvoidUpdate();  // both sorted lists were left empty
    Make(1, 10, 10);
    // The floater made just above is still alive, which is what the assertion refuses. The death
    // test runs the call in a child process, so this one carries on.
    EXPECT_DEATH(AtAvoidInitialize(), "!s_avoidCount");
}

// Random crowds, some dense, some on whole units so that centres tie, some
// partly off screen: the pass must leave every rectangle and position bit for
// bit where the reference does, pass after pass.
TEST_F(AtAvoidTest, RandomCrowdsStackBitForBitAsTheReferenceDoes) {
    std::mt19937 rng(20261216);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    constexpr uint32_t MOST = 200;
    for (uint32_t agent = 1; agent <= MOST; ++agent)
        world->Enter(agent, CHAR_CLASS_PLAYER_BASE + 2);
    uint32_t raised = 0, hidden = 0;
    for (uint32_t crowd = 0; crowd < 8; ++crowd) {
        SCOPED_TRACE(crowd);
        // The counts are 1, 8, 200, 175, 150, 125, 100 and 75. Crowds 1, 4 and 7 use whole units,
        // and the odd ones are packed into the narrower spread.
        const uint32_t count = crowd < 2 ? 1 + crowd * 7 : MOST - (crowd - 2) * 25;
        const bool whole = crowd % 3 == 1;
        const float spread = crowd % 2 ? 60 : 300;
        auto value = [&](float lo, float hi) { return whole ? std::floor(uniform(lo, hi)) : uniform(lo, hi); };
        std::vector<AtAvoid *> floaters;
        for (uint32_t agent = 1; agent <= count; ++agent)
            floaters.push_back(Make(agent, value(10, 140), value(6, 40), value(-12, 12)));
        for (int pass = 0; pass < 2; ++pass) {
            // Every seventeenth agent has its x multiplied by 2.5, in a dense crowd from 340..460
            // to 850..1150, so that hidden floaters take part as well.
            for (uint32_t agent = 1; agent <= count; ++agent)
                Place(agent, value(400 - spread, 400 + spread) * (agent % 17 ? 1.0f : 2.5f),
                      value(300 - spread / 2, 300 + spread / 2));
            std::vector<RefFloater> ref;
            for (AtAvoid *a : floaters) {
                // Gives the model the unraised start that the pass will compute again for itself.
                // A hidden floater keeps its old rectangle and position here.
                a->Layout();
                ref.push_back({{a->m_rect[0], a->m_rect[1], a->m_rect[2], a->m_rect[3]},
                               {a->m_position[0], a->m_position[1]},
                               (a->m_flags & AT_FLAG_HIDDEN) != 0});
            }
            std::vector<RefFloater> laid = ref;
            RefStack(ref);
            AtAvoidUpdate();
            for (size_t i = 0; i < floaters.size(); ++i) {
                SCOPED_TRACE(i);
                const AtAvoid *a = floaters[i];
                // Comparing bit patterns also catches a difference in the last rounding step or in
                // the sign of a zero, which a float comparison could let through.
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(std::bit_cast<uint32_t>(a->m_rect[k]), std::bit_cast<uint32_t>(ref[i].rect[k]));
                for (int k = 0; k < 2; ++k)
                    ASSERT_EQ(std::bit_cast<uint32_t>(a->m_position[k]), std::bit_cast<uint32_t>(ref[i].position[k]));
                // The stored values of a hidden floater were compared above, but its frame was not
                // moved in this pass, so the frame's position is not checked.
                if (ref[i].hidden) {
                    ++hidden;
                    continue;
                }
                EXPECT_EQ(PositionY(a), a->m_position[1]);
                raised += ref[i].rect[1] != laid[i].rect[1];
            }
        }
        for (AtAvoid *a : floaters)
            FrameDestroy(a->m_frame);
    }
    // The crowds did stack, and some floaters were off screen.
    EXPECT_GT(raised, 500u);
    EXPECT_GT(hidden, 10u);
}

}  // namespace
