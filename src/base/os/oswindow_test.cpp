#include "base/os/oswindow.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(OsWindowTest, HeadlessWindowKeepsItsPlacement) {
    OsWindow *window = OsWindowCreate("Title", OsWindowRect{10, 20, 110, 70});
    ASSERT_NE(window, nullptr);
    if (!OsWindowIsHeadless(window)) {
        OsWindowDestroy(window);
        GTEST_SKIP() << "a display is present: the window is a real one";
    }
    EXPECT_FALSE(OsWindowIsVisible(window));
    OsWindowRect rect;
    OsWindowGetClientRect(window, &rect);
    EXPECT_EQ((std::vector<int>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<int>{10, 20, 110, 70}));
    OsWindowMove(window, -5, 7, 640, 480);
    OsWindowShow(window, true);
    OsWindowSetTitle(window, "Other");
    OsWindowGetClientRect(window, &rect);
    EXPECT_EQ((std::vector<int>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<int>{-5, 7, 635, 487}));
    EXPECT_TRUE(OsWindowIsVisible(window));
    EXPECT_STREQ(OsWindowGetTitle(window), "Other");
    uint32_t pixel = 0;
    EXPECT_FALSE(OsWindowShowPixels(window, &pixel, 1, 1, 4));
    OsWindowDestroy(window);

    OsDesktopMode mode;
    OsDesktopGetMode(&mode);
    EXPECT_EQ((std::vector<uint32_t>{mode.width, mode.height, mode.bitsPerPixel}),
              (std::vector<uint32_t>{1024, 768, 32}));
}

TEST(OsWindowTest, CursorBecomesCurrentUntilDestroyed) {
    std::vector<uint32_t> pixels(32 * 32, 0xFF000000);
    OsCursor *cursor = OsCursorCreate(pixels.data(), 1, 2);
    OsCursorSet(cursor);
    EXPECT_EQ(OsCursorGetCurrent(), cursor);
    OsCursorDestroy(cursor);
    EXPECT_EQ(OsCursorGetCurrent(), nullptr);
}

}  // namespace
