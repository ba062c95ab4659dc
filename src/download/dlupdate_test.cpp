// An update over the real file client that breaks off halfway: what the
// archive holds afterwards, what the progress window shows, and that running
// it again finishes it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/exe/exefile.h"
#include "base/rtl/exe/exefilemgr.h"
#include "download/dlapi.h"
#include "download/dlsplash.h"
#include "download/testsupport/dltestrecord.h"
#include "download/testsupport/dltestwnd.h"
#include "download/testsupport/dltestrig.h"
#include "net/filecli/fcapi.h"

namespace {

// Files already in the archive before the update.
const DownloadTestRig::File OLD_FILES[] = {{0x42000, 0x3000, 30000}, {0x42001, 0x3001, 45000}};
// The update; the large one is where the server drops.
const DownloadTestRig::File NEW_FILES[] = {
    {0x42010, 0x3010, 25000}, {0x42011, 0x3011, 400000}, {0x42012, 0x3012, 35000}};
constexpr uint32_t DROPPED_FILE = 0x42011;

class DownloadUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadNbReset();
        DownloadTestWindowsRecord();
        DownloadTestSetFileClient(nullptr);
    }
    void TearDown() override {
        ExeIoFileSetWriteFault(0, 0);
        DownloadTrackEnd();
        rig.Close();
        DownloadTestSetFileClient(nullptr);
        DownloadNbReset();
        DownloadTestWindowsOff();
    }
    void Request(const DownloadTestRig::File *files, size_t count) {
        std::vector<uint32_t> bases;
        for (size_t i = 0; i < count; ++i)
            bases.push_back(files[i].baseId);
        DownloadRequestFiles(uint32_t(bases.size()), bases.data(), 0);
        DownloadFlushBatch();
    }
    // One tick of the progress window on what the file client reports.
    void Tick() {
        FcProgress progress;
        uint32_t fcState = FcGetProgress(&progress);
        DownloadStatus status;
        DownloadGetStatus(&status);
        now += 250;  // past the window's redraw interval
        DownloadProgressTick(&wnd, fcState, status, now);
        phase = status.phase;
    }
    bool PumpUntilDone() {
        return rig.Pump([&] {
            Tick();
            return phase == DOWNLOAD_PHASE_DONE && !DownloadIsBusy();
        });
    }
    // Each file is whole or absent: a half-received file never shows.
    void ExpectWholeOrAbsent(const DownloadTestRig::File &f) {
        FcBytes stored = rig.Stored(f.fileId);
        EXPECT_TRUE(stored.empty() || rig.Matches(f.fileId)) << std::hex << f.fileId << " holds " << stored.size();
    }

    DownloadTestRig rig;
    DownloadProgressWnd wnd{};
    uint32_t now = 1000;
    uint32_t phase = DOWNLOAD_PHASE_CONNECTING;
};

TEST_F(DownloadUpdateTest, ServerDropHalfwayKeepsTheArchiveWholeShowsItAndARerunFinishes) {
    ASSERT_TRUE(rig.Open(1));
    std::vector<DownloadTestRig::File> all(std::begin(OLD_FILES), std::end(OLD_FILES));
    all.insert(all.end(), std::begin(NEW_FILES), std::end(NEW_FILES));
    rig.Publish(all);
    ASSERT_TRUE(rig.StartFileClient());
    DownloadTrackBegin(false, false);

    Request(OLD_FILES, std::size(OLD_FILES));
    ASSERT_TRUE(PumpUntilDone());
    FcBytes before[std::size(OLD_FILES)];
    for (size_t i = 0; i < std::size(OLD_FILES); ++i) {
        before[i] = rig.Stored(OLD_FILES[i].fileId);
        ASSERT_TRUE(rig.Matches(OLD_FILES[i].fileId));
    }

    // The server sends half of the large file and drops the connection, and
    // answers no more once the client is back.
    FcTestServer &server = *rig.servers[0];
    server.SetChunkBytes(1000);
    server.SetNoDeltas(true);
    server.SetFaultFile(DROPPED_FILE);
    server.AddFault(FC_FAULT_DISCONNECT);
    uint32_t drops = server.Disconnects();
    // The update's window tracks from its own start.
    DownloadTrackEnd();
    DownloadTrackBegin(false, false);
    wnd = DownloadProgressWnd{};
    Request(NEW_FILES, std::size(NEW_FILES));
    ASSERT_TRUE(rig.Pump([&] {
        Tick();
        if (server.Disconnects() == drops)
            return false;
        server.SetSilent(true);
        return true;
    }));
    uint32_t reconnects = server.Connections();
    // Past the client's wait before it tries again.
    ASSERT_TRUE(rig.Pump([&] {
        Tick();
        if (server.Connections() > reconnects)
            return true;
        rig.Skip(500);
        return false;
    }));
    rig.Pump([&] {
        Tick();
        return false;
    }, 300);

    EXPECT_NE(phase, DOWNLOAD_PHASE_DONE);
    EXPECT_TRUE(DownloadIsBusy());
    EXPECT_EQ(std::string(wnd.view.line), "Connecting to Morvayne");
    EXPECT_LT(wnd.view.percent, 100u);
    EXPECT_EQ(wnd.state, 1u);  // still waiting; not closed as if it had finished
    EXPECT_TRUE(rig.Stored(DROPPED_FILE).empty());
    for (size_t i = 0; i < std::size(OLD_FILES); ++i)
        EXPECT_EQ(rig.Stored(OLD_FILES[i].fileId), before[i]) << i;
    for (const auto &f : NEW_FILES)
        ExpectWholeOrAbsent(f);

    // The program ends here; what the archive holds when it next opens is
    // the same: the old files as they were, nothing half-written.
    DownloadTrackEnd();
    DownloadRequestsShutdown();
    ASSERT_TRUE(rig.Reopen());
    EXPECT_TRUE(rig.Stored(DROPPED_FILE).empty());
    for (size_t i = 0; i < std::size(OLD_FILES); ++i)
        EXPECT_EQ(rig.Stored(OLD_FILES[i].fileId), before[i]) << i;
    for (const auto &f : NEW_FILES)
        ExpectWholeOrAbsent(f);

    // Run again: the server answers, and the rest arrives whole.
    server.SetSilent(false);
    ASSERT_TRUE(rig.StartFileClient());
    DownloadTrackBegin(false, false);
    wnd = DownloadProgressWnd{};
    Request(NEW_FILES, std::size(NEW_FILES));
    ASSERT_TRUE(PumpUntilDone());
    EXPECT_EQ(std::string(wnd.view.line), "Loading");
    EXPECT_GE(server.CountRequests(DROPPED_FILE), 2u);
    for (const auto &f : all)
        EXPECT_TRUE(rig.Matches(f.fileId)) << std::hex << f.fileId;
}

TEST_F(DownloadUpdateTest, NoServerShowsTheFailurePanelAndLeavesTheArchiveAlone) {
    ASSERT_TRUE(rig.Open(1));
    rig.Publish({OLD_FILES[0], NEW_FILES[0]});
    ASSERT_TRUE(rig.StartFileClient());
    DownloadTrackBegin(false, false);
    Request(OLD_FILES, 1);
    ASSERT_TRUE(PumpUntilDone());
    FcBytes before = rig.Stored(OLD_FILES[0].fileId);
    ASSERT_FALSE(before.empty());

    // The client starts again with no file server to be found.
    FcStop();
    setenv("KS_HOSTS", "", 1);
    FcStart(rig.archive, 0);
    DownloadTrackEnd();
    DownloadTrackBegin(false, false);
    wnd = DownloadProgressWnd{};
    Request(NEW_FILES, 1);
    ASSERT_TRUE(rig.Pump([&] {
        Tick();
        return wnd.state == 2;
    }));
    EXPECT_TRUE(wnd.failurePanel);
    EXPECT_EQ(wnd.failureText, 8u);
    EXPECT_EQ(std::string(wnd.view.line), "Download failed!");
    DownloadProgressCommand(&wnd, 6);
    EXPECT_EQ(wnd.state, 3u);
    EXPECT_EQ(rig.Stored(OLD_FILES[0].fileId), before);
    EXPECT_TRUE(rig.Stored(NEW_FILES[0].fileId).empty());
}

TEST_F(DownloadUpdateTest, FullDiskKeepsTheLastCommittedArchiveAndARerunFinishes) {
    ASSERT_TRUE(rig.Open(1));
    std::vector<DownloadTestRig::File> all(std::begin(OLD_FILES), std::end(OLD_FILES));
    all.insert(all.end(), std::begin(NEW_FILES), std::end(NEW_FILES));
    rig.Publish(all);
    ASSERT_TRUE(rig.StartFileClient());
    DownloadTrackBegin(false, false);
    Request(OLD_FILES, std::size(OLD_FILES));
    ASSERT_TRUE(PumpUntilDone());
    DownloadTrackEnd();  // commits
    ExeFileWaitForCommit(FileGetArchiveObject(rig.archive));
    FcBytes before[std::size(OLD_FILES)];
    for (size_t i = 0; i < std::size(OLD_FILES); ++i)
        before[i] = rig.Stored(OLD_FILES[i].fileId);

    // Every archive write from here on finds the disk full.
    ExeIoFileSetWriteFault(1, ENOSPC);
    DownloadTrackBegin(false, false);
    wnd = DownloadProgressWnd{};
    Request(NEW_FILES, std::size(NEW_FILES));
    // The window turns to its failure panel and never claims success.
    bool claimed = false;
    EXPECT_TRUE(rig.Pump([&] {
        Tick();
        claimed |= phase == DOWNLOAD_PHASE_DONE;
        return wnd.state == 2;
    }));
    EXPECT_FALSE(claimed);
    EXPECT_TRUE(wnd.failurePanel);
    EXPECT_EQ(wnd.failureText, 9u);
    EXPECT_EQ(std::string(wnd.view.line), "Download failed!");
    uint32_t programFileId = 0;
    EXPECT_EQ(FcGetProgramState(&programFileId), FILECLI_STATE_WRITE_FAILURE);
    DownloadTrackEnd();
    DownloadRequestsShutdown();
    ExeIoFileSetWriteFault(0, 0);
    ASSERT_TRUE(rig.Reopen());
    for (size_t i = 0; i < std::size(OLD_FILES); ++i)
        EXPECT_EQ(rig.Stored(OLD_FILES[i].fileId), before[i]) << i;
    for (const auto &f : NEW_FILES)
        ExpectWholeOrAbsent(f);

    ASSERT_TRUE(rig.StartFileClient());
    DownloadTrackBegin(false, false);
    Request(NEW_FILES, std::size(NEW_FILES));
    ASSERT_TRUE(PumpUntilDone());
    for (const auto &f : all)
        EXPECT_TRUE(rig.Matches(f.fileId)) << std::hex << f.fileId;
}

}  // namespace
