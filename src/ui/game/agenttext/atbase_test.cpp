/*
 * Checks the floater base against a simulated world: where it puts its rectangle, when it hides,
 * what it hits, which messages it sends and when it paints its plate. A test gets its floater from
 * Bare, which creates a frame running BareProc and returns the object that BareProc left in
 * s_made. Place then puts the agent at a screen point, and Layout or a sent message drives the
 * object, whose fields and frame are read back. The last test needs no floater; it covers the
 * order of set-up and release.
 */
#include "ui/game/agenttext/atbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "ui/game/testsupport/gmtestfloaters.h"

namespace {

constexpr uint32_t AGENT = 21;

// A bare floater: the create parameter is its agent; the flags are set by
// the test through the object.
AtBase *s_made;
// On create the object is attached before AtBaseProc sees the message, and msg points to the
// create parameter itself, so one dereference yields the agent. Destroy also goes on to
// AtBaseProc, after AtBaseDestroy has run.
int32_t BareProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        s_made = new AtBase(hdr->frameId);
        AtBaseAttach(hdr, s_made);
        s_made->m_agent = uint32_t(*static_cast<const uintptr_t *>(msg));
    } else if (hdr->msgId == FRAME_MSG_DESTROY) {
        AtBaseDestroy(hdr);
    }
    return AtBaseProc(hdr, msg, out);
}

class AtBaseTest : public GmTestFloaters {
protected:
    // A bare floater over AGENT whose child 0 wants w x h.
    AtBase *Bare(float w, float h, uint32_t flags = 0) {
        // Cleared first, so that a create that never reached BareProc leaves null here and not the
        // object of an earlier floater.
        s_made = nullptr;
        frame = FrameCreate(view, 0, AtChildCode(AT_CODE_FLOAT, AGENT), BareProc, AGENT, nullptr);
        AtBase *b = s_made;
        b->m_flags |= flags;
        // With 0 x 0 no child is made, which is enough for tests that look at the anchor alone.
        if (w || h) {
            const FrameId content = FrameCreate(frame, 0, 0, FrameTestBoxProc, 0, nullptr);
            FrameTestGetBox(content).preferred = {w, h};
        }
        return b;
    }
    FrameId frame = 0;
};

TEST_F(AtBaseTest, PlacementCentresOverTheAnchorAndKeepsInsideTheViewsWidth) {
    struct Case {
        const char *what;
        float px, py;
        float x0, x1, y0;
    } const cases[] = {
        // 50 x 20 measured, plus 3 each way.
        {"middle", 400, 300, 373.5f, 426.5f, 288.5f},
        {"left edge: pushed right to start at 1", 0, 300, 1, 54, 288.5f},
        {"right edge: pushed left to end at W - 1", 800, 300, 746, 799, 288.5f},
        {"top border counts as on screen, no vertical clamp", 400, 600, 373.5f, 426.5f, 588.5f},
    };
    AtBase *b = Bare(50, 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Place(AGENT, c.px, c.py);
        b->Layout();
        EXPECT_FALSE(b->m_flags & AT_FLAG_HIDDEN);
        EXPECT_FLOAT_EQ(b->m_rect[0], c.x0);
        EXPECT_FLOAT_EQ(b->m_rect[2], c.x1);
        EXPECT_FLOAT_EQ(b->m_rect[1], c.y0);
        EXPECT_FLOAT_EQ(b->m_rect[3], c.y0 + 23);
        EXPECT_FLOAT_EQ(b->m_position[0], c.x0);
    }
}

TEST_F(AtBaseTest, AnchorFlagsLiftThePointAboveTheHeadOrToTheChest) {
    // Place gets the same flag as the floater, so the projected anchor is expected at the same
    // screen point in each round.
    for (uint32_t flags : {0u, AT_FLAG_ABOVE_HEAD, AT_FLAG_CHEST}) {
        SCOPED_TRACE(flags);
        AtBase *b = Bare(0, 0, flags);
        Place(AGENT, 200, 150, flags, 80);
        ASSERT_TRUE(b->ProjectAnchor());
        EXPECT_NEAR(b->m_anchor[0], 200, 1e-3f);
        EXPECT_NEAR(b->m_anchor[1], 150, 1e-3f);
        // The next round makes its floater under the same child code, so this one goes first.
        FrameDestroy(frame);
    }
}

TEST_F(AtBaseTest, OffScreenBehindTheCameraOrWithoutAViewTheFloaterHidesUntilItIsBack) {
    AtBase *b = Bare(10, 10);
    Place(AGENT, 400, 300);
    b->Layout();
    EXPECT_TRUE(FrameIsShown(frame));
    struct Case {
        const char *what;
        float px, depth;
    } const cases[] = {{"just past the left border", -0.5f, DEPTH}, {"behind the camera", 400, -DEPTH}};
    // Each case returns to the middle of the view before the next, so hiding is always tested from
    // a shown floater and the way back is tested too.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Place(AGENT, c.px, 300, 0, 0, c.depth);
        b->Layout();
        EXPECT_TRUE(b->m_flags & AT_FLAG_HIDDEN);
        EXPECT_FALSE(FrameIsShown(frame));
        Place(AGENT, 400, 300);
        b->Layout();
        EXPECT_FALSE(b->m_flags & AT_FLAG_HIDDEN);
        EXPECT_TRUE(FrameIsShown(frame));
    }
    world->Leave(AGENT);
    b->Layout();
    EXPECT_TRUE(b->m_flags & AT_FLAG_HIDDEN);
    EXPECT_FALSE(FrameIsShown(frame));
    // A second layout without the agent must leave the floater hidden and not toggle it.
    b->Layout();
    EXPECT_FALSE(FrameIsShown(frame));
    Place(AGENT, 400, 300);
    b->Layout();
    EXPECT_TRUE(FrameIsShown(frame));
}

TEST_F(AtBaseTest, AChildZeroSitsInTheRectangleAndTheRestHangsBelow) {
    AtBase *b = Bare(40, 10);
    const FrameId second = FrameCreate(frame, 0, 1, FrameTestBoxProc, 0, nullptr);
    FrameTestGetBox(second).preferred = {40, 16};
    Place(AGENT, 400, 300);
    b->Layout();
    const float whole = FrameGetPreferredSize(frame, 0, 0).h;
    // The frame's position drops below the rectangle by all the height beyond child 0's own 10
    // units, so child 0 stays at the anchor however much hangs beneath it.
    EXPECT_FLOAT_EQ(b->m_position[1], b->m_rect[1] - (whole - 10));
    // SetRect takes the size as given, with no border and no room for a second child: 400 - 30 / 2
    // = 385 and 300 - 8 / 2 = 296, and the position equals the corner.
    b->SetRect(30, 8);
    EXPECT_FLOAT_EQ(b->m_rect[0], 385);
    EXPECT_FLOAT_EQ(b->m_rect[1], 296);
    EXPECT_FLOAT_EQ(b->m_position[1], 296);
}

TEST_F(AtBaseTest, ALeftPressSelectsTheAgentWithTheDoubleClickBitAndOtherPressesDoNothing) {
    AtBase *b = Bare(10, 10, AT_FLAG_INTERACTIVE);
    Place(AGENT, 400, 300);
    // The second argument is the number of payload bytes kept: two 32-bit words for a selection,
    // one for a hover.
    FrameTestRecorder rec({AT_MSG_SELECT}, 8);
    FrameTestRecorder hover({AT_MSG_HOVER}, 4);
    struct Case {
        const char *what;
        uint32_t button, flag, over, flags;
        int expected;  // select flags, -1 none
    } const cases[] = {
        {"single left click", 0, 0, 1, AT_FLAG_INTERACTIVE, 2},
        {"double left click", 0, 1, 1, AT_FLAG_INTERACTIVE, 3},
        {"right press", 1, 0, 1, AT_FLAG_INTERACTIVE, -1},
        {"press not on this frame", 0, 0, 0, AT_FLAG_INTERACTIVE, -1},
        {"not interactive", 0, 0, 1, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned, not or-ed, so that the last case really loses the interactive flag.
        b->m_flags = c.flags;
        rec.notices.clear();
        Mouse(frame, FRAME_MSG_MOUSE_DOWN, c.button, {2, 2}, c.over, 0, c.flag);
        if (c.expected < 0) {
            EXPECT_TRUE(rec.notices.empty());
            continue;
        }
        ASSERT_EQ(rec.notices.size(), 1u);
        uint32_t words[2];
        std::memcpy(words, rec.notices[0].bytes.data(), sizeof words);
        // The first word is 2 for a single click and gains bit 0 for a double click, making 3; the
        // second word is the agent.
        EXPECT_EQ(words[0], uint32_t(c.expected));
        EXPECT_EQ(words[1], AGENT);
    }
    b->m_flags = AT_FLAG_INTERACTIVE;
    Send(frame, FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(1));
    // Leaving is reported as a hover over agent 0, so a listener needs no separate message.
    Send(frame, FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(0));
    ASSERT_EQ(hover.notices.size(), 2u);
    uint32_t entered, left;
    std::memcpy(&entered, hover.notices[0].bytes.data(), 4);
    std::memcpy(&left, hover.notices[1].bytes.data(), 4);
    EXPECT_EQ(entered, AGENT);
    EXPECT_EQ(left, 0u);
    // Once the agent has left the world, a left press that would otherwise select it must send
    // nothing.
    world->Leave(AGENT);
    rec.notices.clear();
    Mouse(frame, FRAME_MSG_MOUSE_DOWN, 0, {2, 2}, 1);
    EXPECT_TRUE(rec.notices.empty());
}

TEST_F(AtBaseTest, OnlyInteractiveFloatersAreHitAndWithASecondLineOnlyBesideTheFirst) {
    AtBase *b = Bare(40, 10);
    auto hit = [&](float x, float y) {
        // Starts at -1, which neither expectation accepts, so a hit test that goes unanswered
        // fails.
        int32_t result = -1;
        FrameMsgHitTest m{x, y, 100, 50, &result};
        Send(frame, FRAME_MSG_CLIENT_HIT_TEST, &m);
        return result;
    };
    EXPECT_EQ(hit(90, 5), 0);
    b->m_flags |= AT_FLAG_INTERACTIVE;
    EXPECT_EQ(hit(90, 5), 1);
    const FrameId second = FrameCreate(frame, 0, 1, FrameTestBoxProc, 0, nullptr);
    FrameTestGetBox(second).preferred = {40, 16};
    // Child 0 measures 40 x 10: the hit area is x < 50, y > 50 - 20.
    EXPECT_EQ(hit(49, 31), 1);
    EXPECT_EQ(hit(50, 31), 0);
    EXPECT_EQ(hit(49, 30), 0);
    // A hidden second line no longer counts, so the whole client is hit again.
    FrameShow(second, 0);
    EXPECT_EQ(hit(90, 5), 1);
}

TEST_F(AtBaseTest, ThePlateIsOneQuadOverTheClientOnLayerZeroOnlyWithItsFlag) {
    AtBase *b = Bare(40, 10);
    FrameSetRect(frame, {0, 0}, {60, 20});  // the bare frame measures nothing itself
    Place(AGENT, 400, 300);
    b->Layout();
    b->ApplyPosition();
    Update();
    EXPECT_TRUE(Quads(frame, 0).empty());
    b->m_flags |= AT_FLAG_PLATE;
    // Setting the flag directly does not ask for a repaint, so the test does.
    FrameInvalidate(frame);
    Update();
    const std::vector<FrameRect> quads = Quads(frame, 0);
    ASSERT_EQ(quads.size(), 1u);
    const FrameRect client = FrameGetClientRect(frame);
    EXPECT_FLOAT_EQ(quads[0].x1 - quads[0].x0, client.x1 - client.x0);
    EXPECT_FLOAT_EQ(quads[0].y1 - quads[0].y0, client.y1 - client.y0);
}

// Death tests run their statement in a child process, so the failing calls leave this process as
// it was. The real shutdown lies between them, and the final call sets the module up again for
// whatever runs next.
TEST_F(AtBaseTest, SetUpTwiceOrReleaseWithoutSetUpIsAFault) {
    EXPECT_DEATH(AtBaseInitialize(), "!s_backgroundMaterial\\[0\\]");
    AtBaseShutdown();
    EXPECT_DEATH(AtBaseShutdown(), "s_backgroundMaterial\\[0\\]");
    AtBaseInitialize();
}

}  // namespace
