/*
 * Checks the chooser's layout, the result of its links under mouse and keys, and some of its drawn
 * pixels. The layout test needs no window. The others hand a list of steps to DownloadTestDialogs
 * and then call DownloadChooseInstall, whose modal loop carries them out on the live dialog; if
 * they choose nothing, the result is closed. Without a video driver or fonts the tests are skipped
 * instead of failing.
 */
#include "download/dlchoose.h"

#include <gtest/gtest.h>

#include "base/os/osdialog.h"
#include "base/os/osinput.h"
#include "download/testsupport/dltestdlg.h"
#include "const/consttext.h"

namespace {

class DownloadChooseTest : public ::testing::Test {};

// Keeps the layout's order, so comparing the result also checks the order of the links.
std::vector<uint32_t> LinkIds(const std::vector<DownloadCtlDef> &layout) {
    std::vector<uint32_t> ids;
    for (const auto &c : layout)
        if (c.kind == DOWNLOAD_CTL_LINK)
            ids.push_back(c.id);
    return ids;
}

TEST_F(DownloadChooseTest, LayoutOffersRunOnlyWhenNotUninstalling) {
    auto normal = DownloadChooserLayout(false);
    auto uninstall = DownloadChooserLayout(true);
    EXPECT_EQ(LinkIds(normal), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(LinkIds(uninstall), (std::vector<uint32_t>{2, 3}));
    // Uninstalling, the question sits in the run link's row.
    auto question = [](const std::vector<DownloadCtlDef> &l) {
        // Finds the question by its text number, 1, because its place in the list says nothing
        // about its row. The -1 after the loop would match neither expected row.
        for (const auto &c : l)
            if (c.kind == DOWNLOAD_CTL_TEXT && c.text == 1)
                return c.rect.top;
        return -1;
    };
    EXPECT_EQ(question(normal), 240);
    EXPECT_EQ(question(uninstall), 264);
    EXPECT_STREQ(ConstTextEmbGet(normal.back().text), "> Uninstall Kestrune");
    // Index 3 is the text inside the path box, which shows the installed path and not one of the
    // constant texts.
    EXPECT_EQ(normal[3].text, DOWNLOAD_CTL_PATH);
}

TEST_F(DownloadChooseTest, LinksChooseByMouseOrKeysAndClosingTheWindowGivesClosed) {
    using Steps = std::vector<DownloadTestStep>;
    // Calls the handler directly, past mouse and focus, so it can send ids that no control on
    // screen has. The id is captured by value because the step runs after this lambda has
    // returned.
    auto command = [](uint32_t id) -> DownloadTestStep {
        return [id](CDownloadDlg *dlg) {
            dlg->OnCommand(id);
            return true;
        };
    };
    auto key = [](uint32_t osKey) -> DownloadTestStep {
        return [osKey](CDownloadDlg *dlg) {
            DownloadTestPress(dlg, osKey);
            return true;
        };
    };
    // Pressed on one link and released over another: nothing is chosen.
    DownloadTestStep dragOff = [](CDownloadDlg *dlg) {
        // Height 300 lies in the row of link 2 (288 to 312) and height 320 in that of link 3 (312
        // to 336).
        DownloadTestMouse(dlg, OS_INPUT_BUTTON_DOWN, 100, 300);
        DownloadTestMouse(dlg, OS_INPUT_BUTTON_UP, 100, 320);
        return true;
    };
    struct Case {
        bool uninstall;
        Steps steps;
        uint32_t result;
    };
    const Case cases[] = {
        {false, {DownloadTestClickId(1)}, DOWNLOAD_CHOOSE_RUN},
        {false, {dragOff, DownloadTestClickId(2)}, DOWNLOAD_CHOOSE_REINSTALL},
        {false, {DownloadTestClickId(3)}, DOWNLOAD_CHOOSE_UNINSTALL},
        {false, {dragOff}, DOWNLOAD_CHOOSE_CLOSED},
        // The first link has the focus; arrows move it, Up wraps to the last.
        {false, {key(OS_KEY_DOWN), key(OS_KEY_ENTER)}, DOWNLOAD_CHOOSE_REINSTALL},
        {false, {key(OS_KEY_UP), key(OS_KEY_SPACE)}, DOWNLOAD_CHOOSE_UNINSTALL},
        {false, {key(OS_KEY_ENTER)}, DOWNLOAD_CHOOSE_RUN},
        // Commands of no link are passed over; a run link the layout lacks
        // cannot be chosen.
        {false, {command(0), command(9), command(2)}, DOWNLOAD_CHOOSE_REINSTALL},
        {true, {command(1), command(3)}, DOWNLOAD_CHOOSE_UNINSTALL},
        {true, {command(1)}, DOWNLOAD_CHOOSE_CLOSED},
        {true, {key(OS_KEY_ENTER)}, DOWNLOAD_CHOOSE_REINSTALL},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so steps left over from one case cannot run in the next.
        DownloadTestDialogs dialogs;
        if (!dialogs.Begin(c.steps))
            GTEST_SKIP() << "no video driver";
        EXPECT_EQ(DownloadChooseInstall(u"/opt/ks", c.uninstall), c.result) << c.uninstall << " " << c.steps.size();
        // No system message box may have been put up along the way.
        EXPECT_EQ(OsDialogRecordCount(), 0u);
    }
}

TEST_F(DownloadChooseTest, DrawsThePathBoxIconAndFocusedLink) {
    std::vector<uint32_t> seen;
    DownloadTestDialogs dialogs;
    // The pixels are read inside the step, while the dialog exists; after DownloadChooseInstall
    // returns it is destroyed. That is why seen is captured by reference and checked only
    // afterwards.
    if (!dialogs.Begin({[&](CDownloadDlg *dlg) {
            // The path box fill, the stripes beside it, the folder icon's body.
            seen = {DownloadTestPixel(dlg, 300, 221), DownloadTestPixel(dlg, 1, 1), DownloadTestPixel(dlg, 3, 1),
                    DownloadTestPixel(dlg, 69, 220),
                    DownloadTestCountOther(dlg, 81, 208, 464, 226, 0x949088),
                    DownloadTestCountOther(dlg, 54, 264, 502, 288, DownloadTestPixel(dlg, 500, 286))};
            return true;
        }}))
        GTEST_SKIP() << "no video driver";
    EXPECT_EQ(DownloadChooseInstall(u"/opt/ks", false), DOWNLOAD_CHOOSE_CLOSED);
    // Shows that the step did run, and guards the indexing below.
    ASSERT_EQ(seen.size(), 6u);
    // The fill colour of the layout, 0xFF949088, without its alpha byte.
    EXPECT_EQ(seen[0], 0x949088u);
    EXPECT_EQ(seen[1], 0x737373u);
    EXPECT_EQ(seen[2], 0x7D7D7Du);
    EXPECT_NE(seen[3], 0x949088u);
    // Counts the pixels in the path's rectangle that differ from the fill. None means that no text
    // was drawn, so the link text could not be checked either.
    if (!seen[4])
        GTEST_SKIP() << "no font faces";
    EXPECT_GT(seen[5], 0u);  // the focused link's text
}

}  // namespace
