#include "download/dlstartup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/osshell.h"
#include "base/rtl/rtlprop.h"
#include "const/consttext.h"
#include "download/dlapi.h"
#include "download/dlarchive.h"
#include "download/testsupport/dltestrecord.h"
#include "download/testsupport/dltestwnd.h"

namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> s_fc;
// Answer of the patch step: 0 ends the start-up before the instance check is reached, and SetUp
// puts it back to 1.
int s_patchAnswer = 1;
// The other copy the single-instance check finds, if any.
uint32_t s_otherCopy;
bool s_otherCopyNoWindow;

std::u16string TempArchivePath(const char *name) {
    std::string dir = ::testing::TempDir();
    return OsShellFromUtf8((dir + "/" + name).c_str());
}

// The entries are matched to the struct's members by position, so their order must follow its
// declaration. This client reports itself connected from the start, and only the calls the tests
// compare are recorded.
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
        DownloadTestWindowsRecord();
        DownloadTestSetFileClient(&s_client);
        DownloadTestSetPatchStep([] { return s_patchAnswer; });
        DownloadTestSetInstanceCheck([](const char16_t *product, bool *noWindow) {
            // Copies the 8 characters of "Kestrune" one by one into a narrow string, which works
            // because they are all ASCII. A product name of another length would need another
            // count.
            DownloadNbRecord("OsCheckSingleInstance " + std::string(product, product + 8));
            *noWindow = s_otherCopy && s_otherCopyNoWindow;
            return s_otherCopy;
        });
        // Replaces the wait between attempts to open the archive, so the unreachable path fails
        // without delay.
        DownloadTestSetRetrySleep([](uint32_t) {});
        DownloadTestSetArchivePath(TempArchivePath("dlstartup_Ks.dat").c_str());
    }
    // Passing null to a hook's setter brings back the real implementation.
    void TearDown() override {
        DownloadTestSetInstanceCheck(nullptr);
        s_otherCopy = 0;
        DownloadTestResetArchive();
        DownloadTestSetArchivePath(nullptr);
        DownloadTestSetRetrySleep(nullptr);
        FcSetConversion(nullptr, nullptr);
        DownloadTestSetPatchStep(nullptr);
        DownloadTestSetFileClient(nullptr);
        DownloadNbReset();
        DownloadTestWindowsOff();
    }
};

TEST_F(DownloadStartupTest, StartupOpensTheArchiveOnlyForTheOnlyCopy) {
    const std::string error = std::string("DownloadShowError ") + ConstTextEmbGet(11);
    const std::u16string unreachable = TempArchivePath("no such folder/Ks.dat");
    const struct {
        int patch;
        uint32_t otherCopy;
        bool noWindow;
        bool archiveOpens;
        bool result;
        Lines records;
    } cases[] = {
        {1, 0, false, true, true, {"OsCheckSingleInstance Kestrune"}},
        {1, 0, false, false, false, {"OsCheckSingleInstance Kestrune"}},
        {0, 0, false, true, false, {}},  // a patched copy starts instead
        {1, 1, false, true, false, {"OsCheckSingleInstance Kestrune"}},
        {1, 1, true, true, false, {"OsCheckSingleInstance Kestrune", error}},
    };
    // The archive is reset for each case, so the reference count checked below belongs to this
    // case's start-up alone.
    for (const auto &c : cases) {
        DownloadNbReset();
        DownloadTestResetArchive();
        DownloadTestSetArchivePath(c.archiveOpens ? TempArchivePath("dlstartup_Ks.dat").c_str()
                                                  : unreachable.c_str());
        s_patchAnswer = c.patch;
        s_otherCopy = c.otherCopy;
        s_otherCopyNoWindow = c.noWindow;
        EXPECT_EQ(DownloadStartup(), c.result);
        Lines records = DownloadNbRecords();
        if (!c.archiveOpens) {
            // Every attempt failed: the error names the archive's path.
            ASSERT_EQ(records.size(), 2u);
            EXPECT_NE(records[1].find("no such folder/Ks.dat"), std::string::npos) << records[1];
            // The error record is checked by its path only, as its full text is not fixed here.
            // Once it is removed, the rest can be compared exactly.
            records.pop_back();
        }
        EXPECT_EQ(records, c.records);
        // Every path takes one reference; only the only copy opens the archive.
        EXPECT_EQ(DownloadTestGetArchiveRefs(), 1u);
        // A reference alone does not mean an open archive: the refused cases hold one as well, but
        // only a successful start-up yields an archive object.
        EXPECT_EQ(FileGetArchiveObject(nullptr) != nullptr, c.result);
    }
}

TEST_F(DownloadStartupTest, RunStartsTheFileClientAndTheUpdateThenShutdownUndoesIt) {
    ASSERT_TRUE(DownloadStartup());
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    DownloadSetMode(1);
    uint32_t id = 77;
    // Nothing may reach the file client yet. The list expected after the run shows the request
    // following the client's start.
    DownloadRequestFiles(1, &id, 0);  // batched until the run flushes it
    DownloadTestWindowsRecord().splashRun = false;
    EXPECT_FALSE(DownloadRun(true, false, true, 0, true));
    EXPECT_EQ(s_fc, Lines({"mode 1073741826", "start 1", "request 1", "mode 1"}));
    EXPECT_EQ(DownloadNbRecords(), Lines({"OsCheckSingleInstance Kestrune", "DownloadSplashRun 1 0 1 0"}));
    EXPECT_TRUE(DownloadTestProgressOpen());
    DownloadCloseProgress();
    // The second close checks that closing with no progress window open is accepted.
    DownloadCloseProgress();
    EXPECT_FALSE(DownloadTestProgressOpen());
    // Disabled, the run does nothing and lets the client go on.
    s_fc.clear();
    DownloadSetEnabled(false);
    EXPECT_TRUE(DownloadRun(false, false, false, 0, false));
    EXPECT_TRUE(s_fc.empty());
    // The context must be gone first, since DownloadShutdown asserts that none is current.
    PropContextSet(nullptr);
    PropContextDestroy(prop);
    DownloadShutdown();
    EXPECT_EQ(s_fc, Lines({"stop"}));
    EXPECT_EQ(DownloadTestGetArchiveRefs(), 0u);
    EXPECT_EQ(FileGetArchiveObject(nullptr), nullptr);
}

}  // namespace
