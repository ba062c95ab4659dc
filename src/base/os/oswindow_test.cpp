/*
 * Exercises the window layer through its public calls alone and reads back what each call left
 * behind. Exact placements, notices and child positions are asked only of headless windows, so
 * those tests skip when a display is present, while the title and cursor tests run either way.
 * Each test destroys the windows it creates, and the ANSI switch, which belongs to no single
 * window, is turned off again before its test ends.
 */
#include "base/os/oswindow.h"
#include "base/os/osansi.h"

#include "base/os/osfile.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(OsWindowTest, HeadlessWindowKeepsItsPlacement) {
    OsWindow *window = OsWindowCreate("Title", OsWindowRect{10, 20, 110, 70});
    ASSERT_NE(window, nullptr);
    // GTEST_SKIP returns from the test at once, so the window has to be destroyed before it.
    if (!OsWindowIsHeadless(window)) {
        OsWindowDestroy(window);
        GTEST_SKIP() << "a display is present: the window is a real one";
    }
    EXPECT_FALSE(OsWindowIsVisible(window));
    OsWindowRect rect;
    OsWindowGetClientRect(window, &rect);
    EXPECT_EQ((std::vector<int>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<int>{10, 20, 110, 70}));
    // Position and size become edges: -5 + 640 = 635 and 7 + 480 = 487. A negative left edge is
    // kept, not clamped to the desktop.
    OsWindowMove(window, -5, 7, 640, 480);
    OsWindowShow(window, true);
    OsWindowSetTitle(window, "Other");
    OsWindowGetClientRect(window, &rect);
    EXPECT_EQ((std::vector<int>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<int>{-5, 7, 635, 487}));
    EXPECT_TRUE(OsWindowIsVisible(window));
    EXPECT_STREQ(OsWindowGetTitle(window), "Other");
    // One 4-byte pixel with a pitch of 4 is a well-formed picture, so the refusal comes from the
    // headless window and not from the arguments.
    uint32_t pixel = 0;
    EXPECT_FALSE(OsWindowShowPixels(window, &pixel, 1, 1, 4));
    OsWindowDestroy(window);

    OsDesktopMode mode;
    OsDesktopGetMode(&mode);
    EXPECT_EQ((std::vector<uint32_t>{mode.width, mode.height, mode.bitsPerPixel}),
              (std::vector<uint32_t>{1024, 768, 32}));
}

// The title as 16-bit text, cut to the buffer; in ANSI mode through the
// code page (U+4E00 has no form there).
TEST(OsWindowTest, WindowTextIsSixteenBitAndCutToTheBuffer) {
    OsWindow *window = OsWindowCreate("Title", OsWindowRect{0, 0, 100, 50});
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(OsSetWindowText(window, u"Kestrune \u20AC\u4E00"));
    EXPECT_STREQ(OsWindowGetTitle(window), "Kestrune \xE2\x82\xAC\xE4\xB8\x80");
    char16_t text[32];
    EXPECT_EQ(OsGetWindowText(window, text, 32), 11u);
    EXPECT_EQ(std::u16string(text), u"Kestrune \u20AC\u4E00");
    // The terminator takes one of the 4 units, leaving 3 for text; the count returned leaves it
    // out.
    EXPECT_EQ(OsGetWindowText(window, text, 4), 3u);
    EXPECT_EQ(std::u16string(text), u"Kes");
    EXPECT_EQ(OsGetWindowText(window, text, 0), 0u);

    OsSetAnsiMode(true);
    // The stored title still holds U+4E00; only this read turns it into a question mark, one for
    // one, so the count stays 11.
    EXPECT_EQ(OsGetWindowText(window, text, 32), 11u);
    EXPECT_EQ(std::u16string(text), u"Kestrune \u20AC?");
    // Setting in ANSI mode converts before storing, so the question mark remains in the title
    // after the mode is off.
    EXPECT_TRUE(OsSetWindowText(window, u"\u00E9\u4E00"));
    OsSetAnsiMode(false);
    EXPECT_STREQ(OsWindowGetTitle(window), "\xC3\xA9?");
    OsWindowDestroy(window);
}

// Notices reach the window's procedure; minimise and restore keep the
// window's own state, and a child is placed inside its parent's client area.
TEST(OsWindowTest, NoticesReachTheProcedureAndChildrenFollowTheParent) {
    OsWindow *parent = OsWindowCreate("Parent", OsWindowRect{100, 50, 500, 350});
    OsWindow *child = OsWindowCreate("Child", OsWindowRect{0, 0, 10, 10});
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    if (!OsWindowIsHeadless(parent)) {
        OsWindowDestroy(child);
        OsWindowDestroy(parent);
        GTEST_SKIP() << "a display is present: the windows are real ones";
    }
    // Static, because the procedure is a plain function pointer and its lambda can capture
    // nothing. Clearing it keeps a repeated run from seeing old entries.
    static std::vector<uint32_t> s_seen;
    s_seen.clear();
    EXPECT_FALSE(OsWindowDispatch(parent, {OS_WINDOW_EVENT_CLOSE, 0, 0}));  // no procedure yet
    OsWindowSetProc(parent, [](OsWindow *, const OsWindowEvent &e, void *user) {
        s_seen.push_back(e.type);
        return e.type == OS_WINDOW_EVENT_CLOSE && user == nullptr;
    }, nullptr);
    EXPECT_TRUE(OsWindowDispatch(parent, {OS_WINDOW_EVENT_CLOSE, 0, 0}));
    // The procedure answers false here, yet the minimised state must still change.
    OsWindowDispatch(parent, {OS_WINDOW_EVENT_MINIMIZED, 0, 0});
    EXPECT_TRUE(OsWindowIsMinimized(parent));
    OsWindowDispatch(parent, {OS_WINDOW_EVENT_RESTORED, 0, 0});
    EXPECT_FALSE(OsWindowIsMinimized(parent));
    EXPECT_EQ(s_seen, (std::vector<uint32_t>{OS_WINDOW_EVENT_CLOSE, OS_WINDOW_EVENT_MINIMIZED,
                                            OS_WINDOW_EVENT_RESTORED}));
    EXPECT_FALSE(OsWindowDispatch(nullptr, {OS_WINDOW_EVENT_CLOSE, 0, 0}));

    // Full screen is set while the child is still top-level, so that gaining a parent has
    // something to undo.
    OsWindowSetFullscreen(child, true);
    OsWindowSetParent(child, parent);
    EXPECT_EQ(OsWindowGetParent(child), parent);
    EXPECT_FALSE(OsWindowIsFullscreen(child));
    OsWindowSetFullscreen(child, true);
    EXPECT_FALSE(OsWindowIsFullscreen(child));
    // Relative to the parent's client origin (100, 50), this gives 110, 70 on screen, and 174, 102
    // after adding 64 x 32.
    OsWindowMove(child, 10, 20, 64, 32);
    OsWindowRect rect;
    OsWindowGetClientRect(child, &rect);
    EXPECT_EQ((std::vector<int>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<int>{110, 70, 174, 102}));
    // The parent going leaves a top-level window.
    OsWindowDestroy(parent);
    EXPECT_EQ(OsWindowGetParent(child), nullptr);
    OsWindowDestroy(child);
    // SDL_Event is only declared in the header, so its size is unknown here and aligned raw bytes
    // take its place.
    alignas(8) uint8_t event[128] = {};  // room for any window-system event
    EXPECT_EQ(OsWindowPollEvent(reinterpret_cast<SDL_Event *>(event)), 0);  // headless: none
}

TEST(OsWindowTest, CursorBecomesCurrentUntilDestroyed) {
    // The create call takes no size, so the buffer must hold all 1024 words; the pixels are opaque
    // black.
    std::vector<uint32_t> pixels(32 * 32, 0xFF000000);
    OsCursor *cursor = OsCursorCreate(pixels.data(), 1, 2);
    OsCursorSet(cursor);
    EXPECT_EQ(OsCursorGetCurrent(), cursor);
    OsCursorDestroy(cursor);
    EXPECT_EQ(OsCursorGetCurrent(), nullptr);
}

}  // namespace
