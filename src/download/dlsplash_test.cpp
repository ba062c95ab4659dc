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
    EXPECT_FALSE(DownloadConnectAnimStep(&anim, false, 1001, &redraw));
    EXPECT_TRUE(redraw);
    EXPECT_EQ(anim.shown, 920u);
    EXPECT_FALSE(DownloadConnectAnimStep(&anim, false, 1001, &redraw));
    EXPECT_FALSE(redraw);  // unchanged bar, no shine
    // Connected before 750 ms have passed: the bar keeps counting.
    DownloadConnectAnim early{};
    DownloadConnectAnimStep(&early, true, 100, &redraw);
    EXPECT_FALSE(DownloadConnectAnimStep(&early, true, 700, &redraw));
    EXPECT_LT(early.shown, 4096u);
    // Connected and held long enough: full bar, shine, done 500 ms later.
    EXPECT_FALSE(DownloadConnectAnimStep(&anim, true, 2000, &redraw));
    EXPECT_EQ(anim.shown, 4096u);
    EXPECT_FALSE(DownloadConnectAnimStep(&anim, true, 2300, &redraw));
    EXPECT_TRUE(redraw);
    EXPECT_EQ(anim.shinePos, 150u);
    EXPECT_TRUE(DownloadConnectAnimStep(&anim, true, 2500, &redraw));
}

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
    status.percent = 100;
    EXPECT_TRUE(DownloadStatusViewUpdate(&view, status, 1150));    // 100% is never held back
    EXPECT_FALSE(DownloadStatusViewUpdate(&view, status, 2000));  // same change code
    status.changeCode = 9;
    status.percent = 50;
    EXPECT_TRUE(DownloadStatusViewUpdate(&view, status, 1350));
}

}  // namespace
