/*
 * Drives the animation monitor through the messages a real view would send and checks when it
 * shows, hides and lays out its columns. The fixture makes one monitor per test; Report stands in
 * for an agent's animation report, and the tests then look up the agent's row by its id in the
 * scrolled list. Preferences must be up before the monitor is made and stay up until it is
 * destroyed.
 */
#include "ui/game/view/gmanimmonitor.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "base/rtl/rtltime.h"
#include "pref/prapi.h"
#include "pref/print.h"

namespace {

class GmAnimMonitorTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        TimeSetContext(0x01DC000000000000ull, 1);
        PrefInitialize();  // the dialog skin keeps its placement there
        monitor = FrameCreate(parent, 0, 7, GmAnimMonitorProc, 0, u"AnimMonitor");
        ASSERT_TRUE(monitor);
        FrameSetRect(monitor, {0, 0}, {500, 300});
    }
    void TearDown() override {
        // The monitor goes before the preferences, since its skin keeps the window's placement in
        // them.
        FrameDestroy(monitor);
        PrefDestroy();
        CtlTest::TearDown();
    }
    void Report(uint32_t agent) {
        const GmAnimReport r{agent, u"Ann", u"Walk", u"walk_01"};
        FrameSendMsg(monitor, GM_ANIM_MSG_CHANGED, &r, nullptr);
    }
    // Looks the list up afresh through the scroll view's page, so no row or list id is held across
    // messages that add or remove rows.
    FrameId Rows() const { return CtlViewGetPage(FrameGetChild(monitor, GM_ANIM_CHILD_VIEW)); }

    FrameId monitor = 0;
};

// Closing only hides the monitor; a new agent's report shows it again, and
// the last agent going hides it.
TEST_F(GmAnimMonitorTest, ClosingHidesItAndTheNextNewAgentShowsIt) {
    Report(5);
    EXPECT_TRUE(FrameIsShown(monitor));
    FrameClose(monitor);
    ASSERT_TRUE(FrameIsValid(monitor));
    EXPECT_FALSE(FrameIsShown(monitor));
    Report(5);  // known agent: its row changes, the monitor stays hidden
    EXPECT_FALSE(FrameIsShown(monitor));
    Report(6);
    EXPECT_TRUE(FrameIsShown(monitor));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(Rows(), 5));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(Rows(), 6));
    // The message carries a pointer to one agent id, so each broadcast points at a single element.
    const uint32_t gone[2] = {5, 6};
    FrameBroadcastMsg(GM_ANIM_MSG_GONE, &gone[0], nullptr);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(Rows(), 5));
    EXPECT_TRUE(FrameIsShown(monitor));
    // An id without a row must change nothing: row 6 is still there, so the monitor stays shown.
    const uint32_t unknown = 99;
    FrameBroadcastMsg(GM_ANIM_MSG_GONE, &unknown, nullptr);
    EXPECT_TRUE(FrameIsShown(monitor));
    FrameBroadcastMsg(GM_ANIM_MSG_GONE, &gone[1], nullptr);
    EXPECT_FALSE(FrameIsShown(monitor));
}

TEST_F(GmAnimMonitorTest, HeadersAndRowColumnsShareTheirFractionsOfTheWidth) {
    Report(5);
    Update();
    const FrameRect client = FrameGetClientRect(monitor);
    const float w = client.x1 - client.x0;
    const FrameId row = CtlFrameListGetItemFrameId(Rows(), 5);
    const FrameRect rowRect = FrameGetFrameRect(row);
    for (int32_t c = 0; c < GM_ANIM_HEADERS; ++c) {
        SCOPED_TRACE(c);
        const FrameRect header = FrameGetFrameRect(FrameGetChild(monitor, GM_ANIM_CHILD_HEADER_FIRST + c));
        EXPECT_NEAR(header.x0 - client.x0, GM_ANIM_COLUMN_X[c] * w, 0.01f);
        const FrameRect cell = FrameGetFrameRect(FrameGetChild(row, c));
        // A row is measured against its own width, which need not equal the monitor's client
        // width.
        const float rowW = rowRect.x1 - rowRect.x0;
        EXPECT_NEAR(cell.x0 - rowRect.x0, GM_ANIM_COLUMN_X[c] * rowW, 0.01f);
        EXPECT_NEAR(cell.x1 - cell.x0, GM_ANIM_COLUMN_W[c] * rowW, 0.01f);
        // y grows upwards: y0 is a frame's lower edge and y1 its upper one.
        EXPECT_GT(header.y0, rowRect.y1 - 0.01f);  // the headers above the rows
    }
}

}  // namespace
