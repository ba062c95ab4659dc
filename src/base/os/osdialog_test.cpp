/*
 * Runs the shared dialog cases against SDL's headless driver and checks the title, folder, FPU,
 * GUID and file services on the real file system. The fixture switches headless windows on before
 * each of its tests and off again afterwards, so a test outside it still meets a system without a
 * display. SdlSystem tells the shared cases what to expect here.
 */
#include "base/os/osdialog.h"

#include "base/os/install/testsupport/intestroot.h"
#include "base/os/osshell.h"
#include "base/os/osshellsdl.h"
#include "base/os/testsupport/osdialogcases.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace osdialogcases;

// SDL's windows on the headless driver: nothing to read back of the window
// itself; text is drawn where the DejaVu faces are installed.
DialogSystem SdlSystem() {
    DialogSystem system{};
    system.faceBgr = {0xF0, 0xF0, 0xF0};
    system.paintsOnCreate = true;
    system.drawsText = InTestFileExists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return system;
}

class OsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OsSdlVideo())
            GTEST_SKIP() << "no SDL video";
        OsDialogAllowHeadless(true);
    }
    void TearDown() override { OsDialogAllowHeadless(false); }
};

TEST_F(OsDialogTest, SizesRecordsAndPainting) {
    SizesRecordsAndPainting(SdlSystem());
}

TEST_F(OsDialogTest, PumpIdlesAndDeliversTimers) {
    PumpPaintsIdlesAndDeliversTimersAndInput(SdlSystem());
}

TEST_F(OsDialogTest, CancelEndsABlockedPumpFromAnotherThread) {
    CancelEndsABlockedPumpFromAnotherThread();
}

// Stays outside the fixture so that headless windows are off. A failed creation has to give its
// record back, hence the count of 0.
TEST(OsDialog, HeadlessCreationFails) {
    CDialogTestOwner a;
    EXPECT_FALSE(OsDialogCreate(&a, u"No display", 10, 10, true));
    EXPECT_EQ(OsDialogRecordCount(), 0u);
}

TEST(OsServices, TitleFolderFpuGuidNamesAndTimes) {
    TitleFpuGuidNamesAndTimes();

    InTestRoot env;
    std::string first = env.root + "/data/one", second = env.root + "/data/two";
    // The strings are widened byte by byte, which holds for ASCII paths.
    UserDataFolderIsSetOnce(std::u16string(first.begin(), first.end()), std::u16string(second.begin(), second.end()),
                            [](const std::u16string &path) { return InTestFileExists(OsShellToUtf8(path.c_str())); });

    std::string file = env.root + "/f";
    InTestWriteFile(file, "x");
    chmod(file.c_str(), 0700);
    std::u16string file16(file.begin(), file.end());
    EXPECT_TRUE(OsFileOpenToEveryone(file16.c_str()));
    struct stat st {};
    stat(file.c_str(), &st);
    // Group and others gain read and execute while the owner's bits stay: 0700 becomes 0755.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(OsSetFileAttributes(file16.c_str(), 1));
    stat(file.c_str(), &st);
    // Read-only clears the write bit of owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_TRUE(OsSetFileAttributes(file16.c_str(), 0));
    stat(file.c_str(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

}  // namespace
