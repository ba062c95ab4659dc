#include "download/dlchoose.h"

#include <gtest/gtest.h>

#include "download/neighbours/dlnbside.h"
#include "const/consttext.h"

namespace {

class DownloadChooseTest : public ::testing::Test {
protected:
    void SetUp() override { DownloadNbReset(); }
    void TearDown() override { DownloadNbReset(); }
};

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
        for (const auto &c : l)
            if (c.kind == DOWNLOAD_CTL_TEXT && c.text == 1)
                return c.rect.top;
        return -1;
    };
    EXPECT_EQ(question(normal), 240);
    EXPECT_EQ(question(uninstall), 264);
    EXPECT_STREQ(ConstTextEmbGet(normal.back().text), "> Uninstall Kestrune");
    EXPECT_EQ(normal[3].text, DOWNLOAD_CTL_PATH);
}

TEST_F(DownloadChooseTest, LinksChooseAndClosingTheWindowGivesClosed) {
    struct Case {
        bool uninstall;
        std::vector<uint32_t> commands;
        uint32_t result;
    };
    const Case cases[] = {
        {false, {1}, DOWNLOAD_CHOOSE_RUN},
        {false, {2}, DOWNLOAD_CHOOSE_REINSTALL},
        {false, {3}, DOWNLOAD_CHOOSE_UNINSTALL},
        {false, {}, DOWNLOAD_CHOOSE_CLOSED},
        // Commands of no link are passed over; a run link the layout lacks
        // cannot be chosen.
        {false, {0, 9, 2}, DOWNLOAD_CHOOSE_REINSTALL},
        {true, {1, 3}, DOWNLOAD_CHOOSE_UNINSTALL},
        {true, {1}, DOWNLOAD_CHOOSE_CLOSED},
    };
    for (const Case &c : cases) {
        DownloadNbReset();
        DownloadNbGetAnswers().dialogCommands = c.commands;
        EXPECT_EQ(DownloadChooseInstall(u"/opt/ks", c.uninstall), c.result) << c.uninstall << " " << c.commands.size();
        auto records = DownloadNbRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0], std::string("dialog ") + (c.uninstall ? "8" : "9") + " /opt/ks");
        EXPECT_EQ(records[1], "dialog closed");
    }
}

}  // namespace
