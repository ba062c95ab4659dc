#include "download/dlstartup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "const/consttext.h"
#include "download/dlapi.h"
#include "download/neighbours/dlnbside.h"

namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> s_fc;
int s_patchAnswer = 1;

const DownloadFileClient s_client = {
    [](const uint32_t *, uint32_t count, uint32_t) -> uint32_t {
        s_fc.push_back("request " + std::to_string(count));
        return 1u;
    },
    [](uint32_t) {},
    [](uint32_t) { return uint32_t(FILECLI_STATE_CONNECTED); },
    [](FcProgress *p) {
        *p = FcProgress{};
        return uint32_t(FILECLI_STATE_CONNECTED);
    },
    [](uint32_t mode) { s_fc.push_back("mode " + std::to_string(mode)); },
    []() { return true; },
    []() { s_fc.push_back("stop"); },
    [](bool) {},
    []() { return 0u; },
    [](HArchive, uint32_t nameFlags) { s_fc.push_back("start " + std::to_string(nameFlags)); },
};

class DownloadStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_fc.clear();
        s_patchAnswer = 1;
        DownloadNbReset();
        DownloadTestSetFileClient(&s_client);
        DownloadTestSetPatchStep([] { return s_patchAnswer; });
    }
    void TearDown() override {
        DownloadTestSetPatchStep(nullptr);
        DownloadTestSetFileClient(nullptr);
        DownloadNbReset();
    }
};

TEST_F(DownloadStartupTest, StartupOpensTheArchiveOnlyForTheOnlyCopy) {
    const std::string error = std::string("DownloadShowError ") + ConstTextEmbGet(11);
    const struct {
        int patch;
        uint32_t otherCopy;
        bool noWindow;
        bool archiveOpens;
        bool result;
        Lines records;
    } cases[] = {
        {1, 0, false, true, true, {"OsCheckSingleInstance", "DownloadArchiveOpen 1"}},
        {1, 0, false, false, false, {"OsCheckSingleInstance", "DownloadArchiveOpen 1"}},
        {0, 0, false, true, false, {"DownloadArchiveOpen 0"}},  // a patched copy starts instead
        {1, 1, false, true, false, {"OsCheckSingleInstance", "DownloadArchiveOpen 0"}},
        {1, 1, true, true, false, {"OsCheckSingleInstance", error, "DownloadArchiveOpen 0"}},
    };
    for (const auto &c : cases) {
        DownloadNbReset();
        s_patchAnswer = c.patch;
        DownloadNbGetAnswers().otherCopy = c.otherCopy;
        DownloadNbGetAnswers().otherCopyNoWindow = c.noWindow;
        DownloadNbGetAnswers().archiveOpen = c.archiveOpens;
        EXPECT_EQ(DownloadStartup(), c.result);
        EXPECT_EQ(DownloadNbRecords(), c.records);
    }
}

TEST_F(DownloadStartupTest, RunStartsTheFileClientAndTheUpdateThenShutdownUndoesIt) {
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    DownloadSetMode(1);
    uint32_t id = 77;
    DownloadRequestFiles(1, &id, 0);  // batched until the run flushes it
    DownloadNbGetAnswers().splashRun = false;
    EXPECT_FALSE(DownloadRun(true, false, true, 0, true));
    EXPECT_EQ(s_fc, Lines({"mode 1073741826", "start 1", "request 1", "mode 1"}));
    EXPECT_EQ(DownloadNbRecords(), Lines({"DownloadSplashRun 1 0 1 0"}));
    EXPECT_TRUE(DownloadNbProgressIsOpen());
    DownloadCloseProgress();
    DownloadCloseProgress();
    EXPECT_FALSE(DownloadNbProgressIsOpen());
    // Disabled, the run does nothing and lets the client go on.
    s_fc.clear();
    DownloadSetEnabled(false);
    EXPECT_TRUE(DownloadRun(false, false, false, 0, false));
    EXPECT_TRUE(s_fc.empty());
    PropContextSet(nullptr);
    PropContextDestroy(prop);
    DownloadShutdown();
    EXPECT_EQ(s_fc, Lines({"stop"}));
    EXPECT_EQ(DownloadNbRecords().back(), "DownloadArchiveRelease");
}

}  // namespace
