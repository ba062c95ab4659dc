/*
 * Drives the window logic with made-up clock values, file client states and statuses, then reads
 * the resulting structs, so no window is ever created. Each test starts from a zeroed struct and
 * passes it through successive calls, because the functions keep their progress in it and an
 * earlier step decides what a later one may do. The cases cover the connecting bar, its animation,
 * the status texts with their redraw limit, and the state sequences of the progress and install
 * windows.
 */
#include "download/dlsplash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DownloadSplash, ConnectingBarKnownValues) {
    const struct {
        uint32_t ms;
        uint32_t value;
    } cases[] = {
        {0, 0}, {1, 33}, {1000, 920}, {44000, 4070}, {46000, 4096}, {600000, 4096},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DownloadConnectBarValue(c.ms), c.value) << c.ms;
    // The table pins single values; this sweep checks that the bar never moves backwards. Equal
    // neighbours are allowed because it advances in steps, and 50000 ms takes the sweep past
    // 46000, where the table already expects the full 4096.
    uint32_t last = 0;
    for (uint32_t ms = 0; ms < 50000; ms += 7) {
        uint32_t value = DownloadConnectBarValue(ms);
        ASSERT_GE(value, last) << ms;
        last = value;
    }
}

TEST(DownloadSplash, ConnectingAnimationHoldsThenShinesUntilDone) {
    DownloadConnectAnim anim{};
    bool redraw = false;
    // Begun at time 0, which must not count as unset.
    EXPECT_FALSE(DownloadConnectAnimStep(&anim, false, 0, &redraw));
    // The 920 expected at 1001 is the table's value for 1000 ms, which fits a start at time 0
    // being kept as a non-zero time.
    EXPECT_FALSE(DownloadConnectAnimStep(&anim, false, 1001, &redraw));
    EXPECT_TRUE(redraw);
    EXPECT_EQ(anim.shown, 920u);
    EXPECT_FALSE(DownloadConnectAnimStep(&anim, false, 1001, &redraw));
    EXPECT_FALSE(redraw);  // unchanged bar, no shine
    // Connected before 750 ms have passed: the bar keeps counting.
    DownloadConnectAnim early{};
    // Begun at 100, so the call at 700 comes only 600 ms in, short of the 750.
    DownloadConnectAnimStep(&early, true, 100, &redraw);
    EXPECT_FALSE(DownloadConnectAnimStep(&early, true, 700, &redraw));
    EXPECT_LT(early.shown, 4096u);
    // Connected and held long enough: full bar, shine, done 500 ms later.
    EXPECT_FALSE(DownloadConnectAnimStep(&anim, true, 2000, &redraw));
    EXPECT_EQ(anim.shown, 4096u);
    // The shine began with the call at 2000. At 2300 it is 300 ms old and stands at 150, and at
    // 2500 the 500 ms are reached exactly, which already counts as done.
    EXPECT_FALSE(DownloadConnectAnimStep(&anim, true, 2300, &redraw));
    EXPECT_TRUE(redraw);
    EXPECT_EQ(anim.shinePos, 150u);
    EXPECT_TRUE(DownloadConnectAnimStep(&anim, true, 2500, &redraw));
}

// The cases sit on the limits of the formatting. 1023999 bytes still show as 999KB, cut and not
// rounded, while 1024000 switches to 1.0MB and 1536000 gives 1.5MB, so a shown MB is 1024000
// bytes. Speed is rounded instead: 511 gives 0KB and 512 gives 1KB. A file count of -1 means
// unknown and leaves the text empty.
TEST(DownloadSplash, StatusTextsByPhaseBytesAndFiles) {
    const struct {
        uint32_t phase;
        uint32_t bytes;
        uint32_t speed;
        int32_t files;
        const char *line;
        const char *filesText;
    } cases[] = {
        {DOWNLOAD_PHASE_CONNECTING, 0, 0, -1, "Connecting to Morvayne", ""},
        {DOWNLOAD_PHASE_DOWNLOADING, 1023999, 2048, 1, "Downloading 999KB (2KB/sec)", "1 file remaining"},
        {DOWNLOAD_PHASE_DOWNLOADING, 1536000, 511, 0, "Downloading 1.5MB (0KB/sec)", "0 files remaining"},
        {DOWNLOAD_PHASE_DOWNLOADING, 1024000, 512, 2, "Downloading 1.0MB (1KB/sec)", "2 files remaining"},
        {DOWNLOAD_PHASE_DECOMPRESSING, 0, 0, 5, "Decompressing", "5 files remaining"},
        {DOWNLOAD_PHASE_DONE, 0, 0, -1, "Loading", ""},
        {DOWNLOAD_PHASE_FAILED, 0, 0, -1, "Download failed!", ""},
    };
    uint32_t code = 1;
    for (const auto &c : cases) {
        DownloadStatusView view{};
        DownloadStatus status{code++, 40, c.phase, c.bytes, c.speed, c.files};
        ASSERT_TRUE(DownloadStatusViewUpdate(&view, status, 5000));
        EXPECT_EQ(std::string(view.line), c.line);
        EXPECT_EQ(std::string(view.files), c.filesText);
        EXPECT_EQ(view.percent, 40u);
    }
}

TEST(DownloadSplash, StatusRedrawsOnlyOnAChangeAndAtMostEvery200Ms) {
    DownloadStatusView view{};
    DownloadStatus status{7, 10, DOWNLOAD_PHASE_DOWNLOADING, 2048, 0, 3};
    ASSERT_TRUE(DownloadStatusViewUpdate(&view, status, 1000));
    status.changeCode = 8;
    EXPECT_FALSE(DownloadStatusViewUpdate(&view, status, 1100));  // too soon
    // Code 8 was turned down at 1100 and must not have been remembered as shown, or this call
    // would be refused as a repeat.
    status.percent = 100;
    EXPECT_TRUE(DownloadStatusViewUpdate(&view, status, 1150));    // 100% is never held back
    EXPECT_FALSE(DownloadStatusViewUpdate(&view, status, 2000));  // same change code
    status.changeCode = 9;
    status.percent = 50;
    // The last accepted change was at 1150, so 1350 is exactly 200 ms later and passes. The
    // refused call at 2000 must not have moved that time.
    EXPECT_TRUE(DownloadStatusViewUpdate(&view, status, 1350));
}

}  // namespace

namespace {

TEST(DownloadSplash, ProgressWindowFailsOnALostServerAndClosesOnOk) {
    DownloadProgressWnd wnd{};
    DownloadStatus status{1, 30, DOWNLOAD_PHASE_DOWNLOADING, 4096, 0, 2};
    EXPECT_TRUE(DownloadProgressTick(&wnd, FILECLI_STATE_CONNECTED, status, 100));
    EXPECT_EQ(wnd.state, 1u);
    EXPECT_EQ(std::string(wnd.view.line), "Downloading 4KB (0KB/sec)");
    DownloadProgressCommand(&wnd, 4);  // not its button
    status.changeCode = 2;
    status.phase = DOWNLOAD_PHASE_FAILED;
    EXPECT_TRUE(DownloadProgressTick(&wnd, FILECLI_STATE_NO_SERVER, status, 400));
    EXPECT_TRUE(wnd.failurePanel);
    EXPECT_EQ(std::string(wnd.view.line), "Download failed!");
    // A failed window keeps its loop running until the button is pressed. The command only changes
    // the state; the next tick is what reports the end.
    EXPECT_TRUE(DownloadProgressTick(&wnd, FILECLI_STATE_NO_SERVER, status, 800));
    DownloadProgressCommand(&wnd, 6);
    EXPECT_FALSE(DownloadProgressTick(&wnd, FILECLI_STATE_NO_SERVER, status, 900));
}

// Kept at file scope because the prepare callback is a plain function pointer, so the lambda
// passed for it cannot capture the current case.
bool s_prepared;

TEST(DownloadSplash, InstallWindowConnectsChoosesAFolderAndDownloads) {
    const struct {
        bool pathKnown;
        bool prepares;
        uint32_t screenAfterConnect;
        uint32_t finalState;
    } cases[] = {
        {true, true, DOWNLOAD_SCREEN_DOWNLOADING, 4},
        {false, true, DOWNLOAD_SCREEN_FOLDER, 4},
        {false, false, DOWNLOAD_SCREEN_FOLDER, 2},  // preparing failed: back to the choice
    };
    for (const auto &c : cases) {
        s_prepared = c.prepares;
        auto prepare = [] { return s_prepared; };
        DownloadInstallWnd wnd{};
        EXPECT_TRUE(DownloadInstallTick(&wnd, FILECLI_STATE_CONNECTING, 0, 10, c.pathKnown, prepare));
        EXPECT_EQ(wnd.screen, uint32_t(DOWNLOAD_SCREEN_CONNECTING));
        DownloadInstallTick(&wnd, FILECLI_STATE_CONNECTING, 0, 1010, c.pathKnown, prepare);
        EXPECT_EQ(wnd.bar, 920u);
        // The animation began at 10, so 1010 was 1000 ms in and 1100 is 1090 ms in, past the 750
        // ms hold. The bar therefore fills at once, and the tick at 1600 ends the 500 ms of shine
        // and leaves the connecting screen.
        DownloadInstallTick(&wnd, FILECLI_STATE_CONNECTED, 0, 1100, c.pathKnown, prepare);  // shine begins
        EXPECT_EQ(wnd.bar, 4096u);
        DownloadInstallTick(&wnd, FILECLI_STATE_CONNECTED, 0, 1600, c.pathKnown, prepare);
        EXPECT_EQ(wnd.screen, c.screenAfterConnect);
        if (!c.pathKnown) {
            DownloadInstallTick(&wnd, FILECLI_STATE_CONNECTED, 0, 1700, false, prepare);
            EXPECT_EQ(wnd.state, 2u);  // waits for the player
            DownloadInstallCommand(&wnd, 3);
        }
        // With an unknown path this tick acts on the confirmed folder and runs the prepare
        // callback, whose answer decides between state 4 and a return to state 2.
        DownloadInstallTick(&wnd, FILECLI_STATE_CONNECTED, 0, 1800, c.pathKnown, prepare);
        EXPECT_EQ(wnd.state, c.finalState);
        if (c.finalState == 4) {
            DownloadInstallTick(&wnd, FILECLI_STATE_CONNECTED, 2048, 1900, c.pathKnown, prepare);
            EXPECT_EQ(wnd.bar, 2048u);
            DownloadInstallTick(&wnd, FILECLI_STATE_NO_SERVER, 2048, 2000, c.pathKnown, prepare);
            EXPECT_EQ(wnd.screen, uint32_t(DOWNLOAD_SCREEN_CANNOT_CONNECT));
            DownloadInstallCommand(&wnd, 4);
            EXPECT_FALSE(DownloadInstallTick(&wnd, FILECLI_STATE_NO_SERVER, 2048, 2100, c.pathKnown, prepare));
        }
    }
}

TEST(DownloadSplash, InstallWindowShowsCannotConnectWhileConnecting) {
    DownloadInstallWnd wnd{};
    // The very first tick already reports the lost server, so a new window must reach the failure
    // without passing through the connecting screen.
    DownloadInstallTick(&wnd, FILECLI_STATE_NO_SERVER, 0, 5, true, [] { return true; });
    EXPECT_EQ(wnd.screen, uint32_t(DOWNLOAD_SCREEN_CANNOT_CONNECT));
    EXPECT_EQ(wnd.state, 5u);
}

}  // namespace
