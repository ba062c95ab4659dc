/*
 * Drives the real alert boxes with scripted steps and checks the answer, the opened help address,
 * the minimise callback and some drawn pixels. The alert calls block, so each script is handed
 * over first and runs while the box is up; the results are compared after the call returns. Both
 * tests skip when the dialogs cannot begin.
 */
#include "alert/alertbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/osdialog.h"
#include "base/os/osinput.h"
#include "base/services/url.h"
#include "download/dldlg.h"
#include "download/testsupport/dltestdlg.h"

namespace {

std::vector<std::string> s_opened;
int s_minimized;

class AlertBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_opened.clear();
        s_minimized = 0;
        UrlSetLanguage(0);  // addresses are built in the player's language
        // Both hooks are plain function pointers, so the lambdas cannot capture and record into
        // the file's static variables instead.
        UrlSetOpenProc([](const char *address) { s_opened.push_back(address); });
        AlertSetMinimizeProc([] { ++s_minimized; });
    }
    void TearDown() override {
        UrlSetOpenProc(nullptr);
        AlertSetMinimizeProc(nullptr);
    }
};

DownloadTestStep Key(uint32_t osKey) {
    return [osKey](CDownloadDlg *dlg) {
        DownloadTestPress(dlg, osKey);
        return true;
    };
}

TEST_F(AlertBoxTest, AskAnswersYesOnlyForYes) {
    struct Case {
        const char *what;
        std::vector<DownloadTestStep> steps;
        bool yes;
    };
    // The ids repeat the command values private to alertbox.cpp: 1 is the link, 2 is Yes and 3 is
    // No.
    const Case cases[] = {
        {"click yes", {DownloadTestClickId(2)}, true},
        {"click no", {DownloadTestClickId(3)}, false},
        {"close box", {DownloadTestCloseStep()}, false},
        {"enter on the default", {Key(OS_KEY_ENTER)}, true},
        {"tab to no, space", {Key(OS_KEY_TAB), Key(OS_KEY_SPACE)}, false},
        // The link opens the page and leaves the box up.
        {"link, then yes", {DownloadTestClickId(1), DownloadTestClickId(2)}, true},
    };
    for (const Case &c : cases) {
        // Cleared for each case, while s_minimized adds up over all of them. The checks after the
        // loop therefore need the link case to stay last and to be the only one that clicks the
        // link.
        s_opened.clear();
        DownloadTestDialogs dialogs;
        if (!dialogs.Begin(c.steps))
            GTEST_SKIP() << "no video driver";
        EXPECT_EQ(AlertAsk(u"The video card could not be started.", u"Try again in a window?", 7), c.yes) << c.what;
        EXPECT_EQ(dialogs.Left(), 0u) << c.what;
        EXPECT_EQ(OsDialogRecordCount(), 0u);
    }
    char url[1024];
    UrlGet(7, sizeof(url), url);
    EXPECT_EQ(s_opened, std::vector<std::string>{url});
    EXPECT_EQ(s_minimized, 1);
}

TEST_F(AlertBoxTest, ShowDrawsItsBoxAndEndsOnOkOnly) {
    std::vector<uint32_t> px;
    std::string linkText;
    uint32_t messageInk = 0;
    DownloadTestDialogs dialogs;
    if (!dialogs.Begin({[&](CDownloadDlg *dlg) {
                            // (262, 167) is the top left corner of the OK button, (263, 168) lies
                            // one pixel inside it, and (5, 5) is bare face outside the message
                            // rectangle.
                            px = {DownloadTestPixel(dlg, 5, 5), DownloadTestPixel(dlg, 262, 167),
                                  DownloadTestPixel(dlg, 263, 168), DownloadTestPixel(dlg, 300, 175)};
                            messageInk = DownloadTestCountOther(dlg, 16, 16, 584, 128, 0xECE9D8);
                            // Relies on the link being the last control that Run adds.
                            linkText = dlg->Ctl(dlg->Count() - 1).text;
                            return true;
                        },
                        // No is not offered here: command 3 does nothing.
                        [](CDownloadDlg *dlg) {
                            // Had this closed the box, the Enter step after it would remain unused
                            // and the Left() check would fail.
                            dlg->OnCommand(3);
                            return true;
                        },
                        Key(OS_KEY_ENTER)}))
        GTEST_SKIP() << "no video driver";
    AlertShow(u"The graphics device failed.", 3);
    EXPECT_EQ(dialogs.Left(), 0u);
    // The face, the default button's black frame, its light band and its face.
    EXPECT_EQ(px, (std::vector<uint32_t>{0xECE9D8, 0x000000, 0xFFFFFF, 0xECE9D8}));
    char url[1024];
    UrlGet(3, sizeof(url), url);
    EXPECT_EQ(linkText, url);
    // No ink at all is taken as missing fonts, so only the text check is skipped; the pixel and
    // link checks have already run.
    if (messageInk == 0)
        GTEST_SKIP() << "no font faces";
    EXPECT_GT(messageInk, 20u);
}

}  // namespace
