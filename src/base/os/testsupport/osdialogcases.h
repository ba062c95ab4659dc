// The plain windows' test cases both platforms run; each platform's test
// file describes what its system shows and adds the checks only it can make.
#pragma once
#include "base/os/osdialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace osdialogcases {

class CDialogTestOwner : public COsDialogOwner {
public:
    void OnIdle() override { ++idles; }
    void OnInput(const OsInputEvent &event) override { inputs.push_back(event.type); }
    void OnPaint(uint8_t *pixels, unsigned width) override {
        ++paints;
        firstPixel = {pixels[0], pixels[1], pixels[2]};
        paintWidth = width;
        const char16_t *next = nullptr;
        int32_t rect[4] = {0, 0, 100, 20};
        OsDialogDrawText(this, 0, 0, rect, 0, u"one\n  two", &next);
        nextWhilePainting = next;
        if (wrapText) {
            // White paper, so that only the text counts as ink.
            for (unsigned i = 0; i < width * 40 * 3; ++i)
                pixels[i] = 0xFF;
            int32_t narrow[4] = {0, 20, wrapWidth, 40};
            OsDialogDrawText(this, 0, 0x000000, narrow, OS_DRAW_WRAP, wrapText, &next);
            wrapNext = next;
            textWidth = OsDialogGetTextWidth(this, 0, u"Hello");
            inked = 0;
            for (unsigned i = 0; i < width * 40 * 3; ++i)
                inked += pixels[i] < 0x80;
        }
    }
    int idles = 0, paints = 0;
    unsigned paintWidth = 0;
    std::vector<uint8_t> firstPixel;
    std::vector<uint32_t> inputs;
    const char16_t *nextWhilePainting = nullptr;
    const char16_t *wrapText = nullptr;
    int32_t wrapWidth = 0;
    const char16_t *wrapNext = nullptr;
    unsigned textWidth = 0;
    unsigned inked = 0;
};

// What a platform's windows show of themselves.
struct DialogSystem {
    std::vector<uint8_t> faceBgr;  // the colour a paint starts from
    bool paintsOnCreate;           // the first picture comes with the window
    bool drawsText;                // a font face is there to measure and ink
    // Reads back a window's client size and kind; null: nothing to read.
    void (*checkWindow)(HOsWindow window, unsigned width, unsigned height, bool withSystemMenu);
    bool (*windowExists)(HOsWindow window);  // null: not asked
    void (*postChar)(HOsWindow window);      // one typed character; null: not sent
};

inline void SizesRecordsAndPainting(const DialogSystem &system) {
    CDialogTestOwner a, b;
    ASSERT_TRUE(OsDialogCreate(&a, u"Splash", 301, 199, true));
    unsigned w, h;
    OsDialogGetSize(&a, &w, &h);
    EXPECT_EQ(w, 304u);
    EXPECT_EQ(h, 200u);
    const HOsWindow window = OsDialogGetWindow(&a);
    if (system.checkWindow)
        system.checkWindow(window, 304, 200, true);
    EXPECT_EQ(a.m_windowIndex, 0u);
    EXPECT_EQ(OsDialogGetMostRecent(), window);
    if (system.paintsOnCreate) {
        EXPECT_GE(a.paints, 1);
    }
    OsDialogRepaint(&a);
    EXPECT_GE(a.paints, 1);
    EXPECT_EQ(a.paintWidth, 304u);
    EXPECT_EQ(a.firstPixel, system.faceBgr);

    ASSERT_EQ(OsDialogAddFont(&a, -12, true, false), 0);
    EXPECT_EQ(OsDialogGetFontHeight(&a, 0), 12);
    OsDialogRepaint(&a);
    EXPECT_EQ(std::u16string(a.nextWhilePainting), u"  two");
    // Outside a paint nothing is drawn and the text comes back as it was.
    const char16_t *next = nullptr;
    int32_t rect[4] = {0, 0, 10, 10};
    const char16_t *text = u"abc\ndef";
    EXPECT_EQ(OsDialogDrawText(&a, 0, 0, rect, OS_DRAW_WRAP, text, &next), text);
    EXPECT_EQ(next, text);
    EXPECT_EQ(OsDialogGetTextWidth(&a, 0, text), 0u);

    // Wrapping cuts at the last space that fits and draws ink.
    const char16_t *words = u"Hello wide world";
    a.wrapText = words;
    a.wrapWidth = 300;
    OsDialogRepaint(&a);
    if (system.drawsText) {
        EXPECT_GT(a.textWidth, 0u);
        EXPECT_EQ(a.wrapNext, words + 16);
        EXPECT_GT(a.inked, 0u);
        a.wrapWidth = int32_t(a.textWidth) + 4;
        OsDialogRepaint(&a);
        EXPECT_EQ(std::u16string(a.wrapNext), u"wide world");
        a.wrapWidth = 1;  // even nothing fitting moves on by one character
        OsDialogRepaint(&a);
        EXPECT_EQ(a.wrapNext, words + 1);
    }
    a.wrapText = nullptr;

    ASSERT_TRUE(OsDialogCreate(&b, u"Alert", 200, 100, false));
    EXPECT_EQ(b.m_windowIndex, 1u);
    if (system.checkWindow)
        system.checkWindow(OsDialogGetWindow(&b), 200, 100, false);
    EXPECT_EQ(OsDialogGetMostRecent(), OsDialogGetWindow(&b));
    OsDialogDestroy(&a);
    if (system.windowExists) {
        EXPECT_FALSE(system.windowExists(window));
    }
    EXPECT_EQ(OsDialogRecordCount(), 1u);
    CDialogTestOwner c;
    ASSERT_TRUE(OsDialogCreate(&c, u"Reuse", 8, 8, false));
    EXPECT_EQ(c.m_windowIndex, 0u);  // the freed index
    OsDialogDestroy(&b);
    EXPECT_TRUE(OsDialogDestroyWindowOnly(&c));
    EXPECT_FALSE(OsDialogDestroyWindowOnly(&c));
    EXPECT_EQ(OsDialogGetMostRecent(), nullptr);
    OsDialogDestroy(&c);
    EXPECT_EQ(OsDialogRecordCount(), 0u);
    ASSERT_TRUE(OsDialogCreate(&a, u"Again", 8, 8, false));
    EXPECT_EQ(a.m_windowIndex, 0u);
    OsDialogDestroy(&a);
}

inline void PumpPaintsIdlesAndDeliversTimersAndInput(const DialogSystem &system) {
    EXPECT_FALSE(OsPumpMessages(false));
    CDialogTestOwner a;
    ASSERT_TRUE(OsDialogCreate(&a, u"Pump", 16, 16, true));
    // The window's first paint and what else creating it queued, then idling.
    for (int i = 0; i < 50 && a.idles == 0; ++i)
        EXPECT_TRUE(OsPumpMessages(false));
    EXPECT_GE(a.idles, 1);
    EXPECT_GE(a.paints, 1);
    OsDialogSetTimer(&a, 5);
    for (int i = 0; i < 200 && a.inputs.empty(); ++i)
        OsPumpMessages(true);
    ASSERT_FALSE(a.inputs.empty());
    EXPECT_EQ(a.inputs.back(), uint32_t(OS_INPUT_TIMER));
    OsDialogKillTimer(&a);
    if (system.postChar) {
        a.inputs.clear();
        system.postChar(OsDialogGetWindow(&a));
        EXPECT_TRUE(OsPumpMessages(true));
        EXPECT_EQ(a.inputs, std::vector<uint32_t>{uint32_t(OS_INPUT_CHAR)});
    }
    OsDialogDestroy(&a);
    EXPECT_FALSE(OsPumpMessages(true));
}

// A modal loop blocked in the pump ends when another thread cancels the
// dialogs (the stop signal's thread), and no new dialog opens afterwards.
// (A lost wake makes this hang, never pass.)
inline void CancelEndsABlockedPumpFromAnotherThread() {
    CDialogTestOwner a;
    ASSERT_TRUE(OsDialogCreate(&a, u"Modal", 16, 16, false));
    // A timer keeps the pump turning until the stopper is under way; then
    // only the cancel's wake can end the pump's wait.
    OsDialogSetTimer(&a, 5);
    std::atomic<int> loops{0};
    std::thread stopper([&] {
        while (loops.load() < 3)
            std::this_thread::yield();
        OsDialogCancelAll();
    });
    while (OsPumpMessages(true))  // a modal loop: runs until the pump says no
        if (++loops == 3)
            OsDialogKillTimer(&a);
    stopper.join();
    EXPECT_TRUE(OsDialogIsCancelled());
    CDialogTestOwner b;
    EXPECT_FALSE(OsDialogCreate(&b, u"Later", 16, 16, false));
    OsDialogDestroy(&a);
    OsDialogCancelResetForTest();
    EXPECT_TRUE(OsDialogCreate(&b, u"Again", 16, 16, false));
    OsDialogDestroy(&b);
    EXPECT_EQ(OsDialogRecordCount(), 0u);
}

// Title, x87 precision, GUIDs, names and file times; the user-data folder and
// the file rights are read back by each platform's own calls.
inline void TitleFpuGuidNamesAndTimes() {
    OsSetAppTitle(u"Kestrune", 7);
    EXPECT_EQ(std::u16string(OsGetAppTitle()), u"Kestrune");
    EXPECT_EQ(OsGetAppWord(), 7u);
    std::u16string longTitle(300, u'x');
    OsSetAppTitle(longTitle.c_str(), 0);
    EXPECT_EQ(std::u16string(OsGetAppTitle()).size(), 255u);

    unsigned old = OsFpuGetPrecision();
    EXPECT_EQ(OsFpuSetPrecision(0x000), old);
    EXPECT_EQ(OsFpuGetPrecision(), 0x000u);
    EXPECT_EQ(OsFpuSetPrecision(0x000), 0x000u);  // unchanged: the given bits come back
    OsFpuSetPrecision(old);

    uint8_t g1[16], g2[16];
    ASSERT_TRUE(OsCreateGuid(g1));
    ASSERT_TRUE(OsCreateGuid(g2));
    EXPECT_NE(std::vector<uint8_t>(g1, g1 + 16), std::vector<uint8_t>(g2, g2 + 16));
    EXPECT_EQ(g1[7] >> 4, 4);  // a random GUID

    char16_t name[257];
    OsGetUserName(257, name);
    EXPECT_NE(name[0], 0);
    OsGetComputerName(16, name);
    EXPECT_LT(std::u16string(name).size(), 16u);

    EXPECT_EQ(OsFileTimeFromDate({2001, 1, 1, 0, 0, 0, 0}), 126227808000000000ull);
    EXPECT_EQ(OsFileTimeFromDate({2001, 2, 29, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(OsFileTimeFromDate({2000, 13, 1, 0, 0, 0, 0}), 0u);
}

// The folder for the player's files is set once and made on disk.
inline void UserDataFolderIsSetOnce(const std::u16string &first, const std::u16string &second,
                                    bool (*exists)(const std::u16string &path)) {
    OsResetUserDataFolderForTest();
    OsSetUserDataFolder(first.c_str());
    OsSetUserDataFolder(second.c_str());
    char16_t buf[260];
    OsGetUserDataFolder(buf, 260);
    EXPECT_EQ(std::u16string(buf), first);
    EXPECT_TRUE(exists(first));
    EXPECT_FALSE(exists(second));
    OsResetUserDataFolderForTest();
}

}  // namespace osdialogcases
