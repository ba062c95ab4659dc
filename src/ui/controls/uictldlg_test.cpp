/*
 * Checks the window frame skin in two ways. Its plain functions for insets, hit testing and body
 * art are run over tables of flags with no window at all, and the skin is then pushed onto live
 * windows of a test frame system. The fixture sets up a property context, the time and the
 * preferences before a test makes its windows, and takes them down after those windows are gone.
 * Placement notices reach the tests through a listener window that appends to a shared vector,
 * which the fixture empties before each of its tests.
 */
#include "ui/controls/uictldlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/uidefs.h"

namespace {

constexpr uint32_t TITLED = UI_CTL_DLG_FLAG_TITLE, CLOSE = UI_CTL_DLG_FLAG_CLOSE, THIN = UI_CTL_DLG_FLAG_THIN;
constexpr uint32_t RH = UI_CTL_DLG_FLAG_RESIZE_H, RV = UI_CTL_DLG_FLAG_RESIZE_V;

// Window ids in order of arrival, so a test can check who sent a notice and how many came.
std::vector<uint32_t> s_placed;

// Hears the placement notices.
int32_t ListenerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Registering at creation means the listener must be made before the moves it is to hear.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr->frameId, UI_MSG_DIALOG_PLACED);
    if (hdr->msgId == UI_MSG_DIALOG_PLACED)
        s_placed.push_back(*static_cast<const uint32_t *>(msg));
    return FrameDefProc(hdr, msg, out);
}

int32_t PlainProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

TEST(UiCtlDlgSkin, InsetsFollowTitleCloseButtonAndThinBorder) {
    // Insets are left, bottom, right, top. A thin border takes 5 off the sides, 6 off the bottom
    // and 7 off the top, so 14, 16, 14, 30 becomes 9, 10, 9, 23. An untitled close button needs 16
    // at the top with either border, and RH alone gets the titled insets because resizing implies
    // a title.
    struct Case {
        uint32_t flags;
        FrameRect insets;
    } cases[] = {
        {TITLED, {14, 16, 14, 30}},       {TITLED | THIN, {9, 10, 9, 23}},
        {RH, {14, 16, 14, 30}},           {TITLED | CLOSE, {14, 16, 14, 30}},
        {CLOSE, {14, 16, 14, 16}},        {CLOSE | THIN, {9, 10, 9, 16}},
        {0, {14, 16, 14, 10}},            {THIN, {9, 10, 9, 3}},
    };
    for (const Case &c : cases) {
        const FrameRect got = UiCtlDlgInsets(c.flags);
        // Comparing vectors lets one failure print all four sides.
        EXPECT_EQ((std::vector<float>{got.x0, got.y0, got.x1, got.y1}),
                  (std::vector<float>{c.insets.x0, c.insets.y0, c.insets.x1, c.insets.y1}))
            << "flags " << c.flags;
    }
}

TEST(UiCtlDlgSkin, HitTestFindsResizeZonesCloseButtonAndCaption) {
    const float w = 200, h = 100;
    // With y up, the top edge is y = 100. The resize corner takes x from 172 up to but not
    // including 200, and y below 24. The titled close button covers x 176 to 192 and y 82 to 98,
    // the untitled one x 174 to 190 and y 86 to 102. The caption begins at y = 80 and ends before
    // 100.
    struct Case {
        uint32_t flags;
        float x, y;
        int32_t element;
    } cases[] = {
        {RH | RV, w - 28, 0, FRAME_HIT_BOTTOM_RIGHT},
        {RH | RV, w - 0.5f, 23.5f, FRAME_HIT_BOTTOM_RIGHT},
        {RH | RV, w, 10, FRAME_HIT_CLIENT},  // the right edge itself is outside
        {RH | RV, w - 10, 24, FRAME_HIT_CLIENT},
        {RH | RV, w - 29, 10, FRAME_HIT_CLIENT},
        {RH, w - 10, 10, FRAME_HIT_RIGHT},
        {RV, w - 10, 10, FRAME_HIT_BOTTOM},
        {0, w - 10, 10, FRAME_HIT_CLIENT},
        // Titled: the button's square ends 8 in from the right, 2 below the top.
        {TITLED | CLOSE, w - 8 - 16, h - 2 - 16, FRAME_HIT_CLOSE},
        {TITLED | CLOSE, w - 8.5f, h - 2.5f, FRAME_HIT_CLOSE},
        {TITLED | CLOSE, w - 8, h - 10, FRAME_HIT_CAPTION},
        // Untitled: 10 in from the right, its top 2 above the frame.
        {CLOSE, w - 10 - 16, h + 2 - 16, FRAME_HIT_CLOSE},
        {CLOSE, w - 11, h + 1.5f, FRAME_HIT_CLOSE},
        {CLOSE, w - 9, h - 5, FRAME_HIT_CLIENT},
        {TITLED, 0, h - 20, FRAME_HIT_CAPTION},
        {TITLED, 5, h - 20.5f, FRAME_HIT_CLIENT},
        {TITLED, 5, h, FRAME_HIT_CLIENT},
    };
    // The client code goes in as the current element, so getting it back means that no zone
    // matched.
    for (const Case &c : cases)
        EXPECT_EQ(UiCtlDlgHitTest(c.flags, c.x, c.y, w, h, FRAME_HIT_CLIENT), c.element)
            << "flags " << c.flags << " at " << c.x << ", " << c.y;
}

TEST(UiCtlDlgSkin, BodyArtFollowsResizeDirectionsAndBodyColour) {
    // A colour picks the coloured art only if its alpha is not 0 and the window can be resized: RH
    // with 0x80102030 gets it, while TITLED with 0xff102030 keeps the plain body.
    struct Case {
        uint32_t flags, color, art;
    } cases[] = {
        {TITLED, 0, UI_CTL_DLG_ART_BODY},
        {TITLED, 0xff102030, UI_CTL_DLG_ART_BODY},
        {RH, 0, UI_CTL_DLG_ART_BODY_RESIZE_H},
        {RV, 0, UI_CTL_DLG_ART_BODY_RESIZE_V},
        {RH | RV, 0, UI_CTL_DLG_ART_BODY_RESIZE},
        {RH | RV, 0x00ffffff, UI_CTL_DLG_ART_BODY_RESIZE},  // alpha 0: no colour
        {RH, 0x80102030, UI_CTL_DLG_ART_BODY_COLORED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UiCtlDlgBodyArt(c.flags, c.color), c.art) << "flags " << c.flags << " colour " << c.color;
}

class UiCtlDlgTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // Kept so that TearDown can put it back before destroying the context made here.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
        s_placed.clear();
    }
    void TearDown() override {
        // Windows go first, while preferences and context still exist. The validity check passes
        // over those a test has already closed, for example with the close key.
        for (FrameId f : m_windows)
            if (FrameIsValid(f))
                FrameDestroy(f);
        ParamReset();
        PrefDestroy();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        CtlTest::TearDown();
    }
    FrameId Window(uint32_t flags) {
        const FrameId f = Make(PlainProc, 0, {10, 10, 210, 110});
        FramePushClass(f, UiCtlDlgProc, flags);
        m_windows.push_back(f);
        return f;
    }
    void SetNoCloseKey(uint32_t value) {
        PrefSetFlag(UI_CTL_DLG_PREF_NO_CLOSE_KEY, value);
        // The preference and its new value travel as a pair, which is how windows that are already
        // open learn of the change.
        const uint32_t changed[2] = {UI_CTL_DLG_PREF_NO_CLOSE_KEY, value};
        FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, changed, nullptr);
    }
    std::vector<FrameId> m_windows;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(UiCtlDlgTest, TheCloseKeyFollowsThePreferenceOnEveryOpenWindow) {
    const FrameId closable = Window(CLOSE | TITLED);
    const FrameId other = Window(CLOSE);
    const FrameId keyless = Window(CLOSE | UI_CTL_DLG_FLAG_NO_CLOSE_KEY);
    const FrameId plain = Window(TITLED);
    auto keys = [&] {
        std::vector<std::string> all;
        for (FrameId f : {closable, other, keyless, plain})
            for (const std::string &k : Keys(f))
                all.push_back(k);
        return all;
    };
    // An entry starts with the window's id and the key code 9. Only the two windows with a close
    // button and without the opt-out flag should hold one.
    const std::string c = std::to_string(closable) + ":9:0", o = std::to_string(other) + ":9:0";
    EXPECT_EQ(keys(), (std::vector<std::string>{c, o}));
    SetNoCloseKey(1);
    EXPECT_TRUE(keys().empty());
    // Clearing the preference must give the key back to windows that lost it, not just to new
    // ones.
    SetNoCloseKey(0);
    EXPECT_EQ(keys(), (std::vector<std::string>{c, o}));

    // The key closes the window (asking it first).
    Key(closable, FRAME_MSG_KEY_DOWN, UI_CTL_DLG_CLOSE_KEY);
    EXPECT_FALSE(FrameIsValid(closable));
    Key(plain, FRAME_MSG_KEY_DOWN, UI_CTL_DLG_CLOSE_KEY);
    EXPECT_TRUE(FrameIsValid(plain));
}

TEST_F(UiCtlDlgTest, MovingOrSizingAWindowAnnouncesItUnlessItsFlagSaysNot) {
    Make(ListenerProc, 0, {0, 0, 1, 1});
    const FrameId told = Window(TITLED);
    const FrameId quiet = Window(TITLED | UI_CTL_DLG_FLAG_NO_PLACED_NOTICE);
    // Four messages go out, but only the two sent to the first window may produce notices, one for
    // the move and one for the resize.
    for (FrameId f : {told, quiet})
        for (uint32_t msg : {FRAME_MSG_MOVE_END, FRAME_MSG_RESIZE_END})
            Send(f, msg, nullptr);
    EXPECT_EQ(s_placed, (std::vector<uint32_t>{told, told}));
}

TEST_F(UiCtlDlgTest, TheBodyColourRepaintsOnlyWhenItChanges) {
    const FrameId f = Window(TITLED | RH | RV);
    Update();
    EXPECT_TRUE(Quads(f, 0).empty());
    const uint32_t color = 0xff204060;
    FrameSendMsg(f, UI_CTL_DLG_MSG_SET_BODY_COLOR, &color, nullptr);
    Update();
    // The colour covers the body below the title strip, inset 10 / 14 / 10.
    const FrameRect frame = FrameGetFrameRect(f);
    const std::vector<FrameRect> quads = Quads(f, 0);
    ASSERT_EQ(quads.size(), 1u);
    const FrameRect r = quads[0];
    const FrameRect client = FrameGetClientRect(f);
    // The quads are in client coordinates, so the frame's lower-left corner is carried over to
    // them first.
    const float ox = frame.x0 - client.x0, oy = frame.y0 - client.y0;
    // The art reaches 3 past the sides, 5 below and 12 above the frame. After the insets and the
    // 32 unit title strip, the colour starts 7 in from the sides and 9 above the bottom, and ends
    // 20 below the top.
    EXPECT_FLOAT_EQ(r.x0, ox - 3 + 10);
    EXPECT_FLOAT_EQ(r.y0, oy - 5 + 14);
    EXPECT_FLOAT_EQ(r.x1, ox + (frame.x1 - frame.x0) + 3 - 10);
    EXPECT_FLOAT_EQ(r.y1, oy + (frame.y1 - frame.y0) + 12 - 32);
    // The same colour again must leave nothing to redraw. This works because the Update above has
    // already used up the first change.
    FrameSendMsg(f, UI_CTL_DLG_MSG_SET_BODY_COLOR, &color, nullptr);
    EXPECT_EQ(FrameLookup(f)->content.invalid, 0u);
}

}  // namespace
