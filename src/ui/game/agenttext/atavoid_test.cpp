#include "ui/game/agenttext/atavoid.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/game/testsupport/gmtestfloaters.h"

namespace {

// A registered floater: the create parameter is its agent.
int32_t StackProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        auto *a = new AtAvoid(hdr->frameId);
        AtBaseAttach(hdr, a);
        a->m_agent = uint32_t(*static_cast<const uintptr_t *>(msg));
    } else if (hdr->msgId == FRAME_MSG_DESTROY) {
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

TEST_F(AtAvoidTest, TheRegistryCountsLiveFloatersAndDestroyAllEndsThem) {
    EXPECT_EQ(AtAvoidCount(), 0u);
    std::vector<FrameId> frames;
    for (uint32_t agent = 1; agent <= 3; ++agent)
        frames.push_back(Make(agent, 10, 10)->m_frame);
    EXPECT_EQ(AtAvoidCount(), 3u);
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
    EXPECT_DEATH(AtAvoidInitialize(), "!s_avoidCount");
}

}  // namespace
