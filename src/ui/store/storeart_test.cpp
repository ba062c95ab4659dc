/*
 * Tests the store's file cache against a test archive and a fake download client. The client only
 * notes the ids asked for, PutFile puts a file into the archive, and a listening frame collects
 * the ready broadcasts. The tests drain the archive's file tasks between polls, then compare the
 * downloads asked for, the broadcasts heard and the number of cache records.
 */
#include "ui/store/storeart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "download/dlapi.h"
#include "engine/frame/testsupport/frfixture.h"
#include "net/cli/gcapi.h"
#include "ui/store/storeconst.h"
#include "ui/store/storemsg.h"

namespace {

// Request is a plain function without access to the fixture, so the ids land here and SetUp
// empties the list.
std::vector<uint32_t> s_requested;

uint32_t Request(const uint32_t *ids, uint32_t count, uint32_t) {
    s_requested.insert(s_requested.end(), ids, ids + count);
    return 1;
}
uint32_t State(uint32_t) {
    return 0;
}

constexpr uint32_t FILE_A = 0x6B001;

std::vector<uint32_t> s_ready;

int32_t HearProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId != STORE_MSG_FILE_READY)
        return FrameDefProc(hdr, msg, out);
    s_ready.push_back(uint32_t(FrameMsgValue(msg)));
    return 0;
}

class StoreArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        files.Open("ksstoreart");
        s_requested.clear();
        client.request = Request;
        client.state = State;
        DownloadTestSetFileClient(&client);
        GcApiTestSetAccountTerritory(0);
        recorder = std::make_unique<FrameTestRecorder>(std::initializer_list<uint32_t>{});
        // The recorder above provides the root frame, so it is made before the listener, and
        // TearDown destroys the listener first.
        hear = FrameCreate(0, 0, 0, HearProc, 0, nullptr);
        FrameRegisterMsg(hear, STORE_MSG_FILE_READY);
        s_ready.clear();
    }
    void TearDown() override {
        // The cache is process-wide: its records and open files have to go before the archive
        // closes and the next test starts.
        StoreFileFreeAll();
        FrameDestroy(hear);
        recorder.reset();
        DownloadTestSetFileClient(nullptr);
        files.Close();
    }
    static void PutFile(uint32_t fileId) {
        const uint8_t bytes[16] = {1, 2, 3};
        ExeFileRec *opened = nullptr;
        ASSERT_TRUE(ExeFileWrite(FileGetArchiveObject(nullptr), fileId, 0, bytes, sizeof(bytes),
                                 EXE_FILE_WRITE_UNCOMPRESSED, &opened));
        ExeFileClose(&opened);
    }
    // The archive loads a file's data on its file tasks: they run to the
    // end between questions.
    static bool RequestUntilReady(uint32_t fileId) {
        // The limit of 100 polls makes a file that never loads fail the test instead of hanging
        // it.
        for (int i = 0; i < 100; ++i) {
            if (StoreFileRequest(fileId, true))
                return true;
            ExeFileTaskDrain();
        }
        return false;
    }
    // Swapping empties the list, so each call gives only the broadcasts heard since the one
    // before.
    static std::vector<uint32_t> ReadyIds() {
        std::vector<uint32_t> ids;
        ids.swap(s_ready);
        return ids;
    }

    CRtlTestArchive files;
    DownloadFileClient client{};
    std::unique_ptr<FrameTestRecorder> recorder;  // the root frame
    FrameId hear = 0;
};

TEST_F(StoreArtTest, AnArchiveFileBecomesReadyWithOneBroadcast) {
    PutFile(FILE_A);
    ASSERT_TRUE(RequestUntilReady(FILE_A));
    EXPECT_EQ(ReadyIds(), (std::vector<uint32_t>{FILE_A}));
    // The file was in the archive already, yet a download is asked for: a new record does so
    // without looking there first.
    EXPECT_EQ(s_requested, (std::vector<uint32_t>{FILE_A}));
    // Asked again: ready without a broadcast or a download.
    EXPECT_TRUE(StoreFileIsReady(FILE_A));
    EXPECT_TRUE(StoreFileRequest(FILE_A, false));
    EXPECT_TRUE(ReadyIds().empty());
    EXPECT_EQ(StoreFileGetCount(), 1u);

    // A new store window starts over: download request and broadcast again.
    StoreFileFreeAll();
    EXPECT_EQ(StoreFileGetCount(), 0u);
    ASSERT_TRUE(RequestUntilReady(FILE_A));
    EXPECT_EQ(ReadyIds(), (std::vector<uint32_t>{FILE_A}));
    // The list was not cleared between the two rounds, so it holds the id once for each.
    EXPECT_EQ(s_requested, (std::vector<uint32_t>{FILE_A, FILE_A}));
}

TEST_F(StoreArtTest, MissingFilesStayNotReadyAndAreAskedForOnce) {
    EXPECT_FALSE(StoreFileRequest(0, true));
    // Id 0 returns before a record is made, so it leaves no trace in the cache or the request
    // list.
    EXPECT_EQ(StoreFileGetCount(), 0u);
    EXPECT_TRUE(s_requested.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(StoreFileIsReady(FILE_A + 1));
        ExeFileTaskDrain();
    }
    EXPECT_EQ(s_requested, (std::vector<uint32_t>{FILE_A + 1}));
    EXPECT_TRUE(ReadyIds().empty());
    // The download arrives: the next question finds it.
    PutFile(FILE_A + 1);
    // The record of the failed polls is still there, and polling it again opens the file that has
    // now arrived.
    ASSERT_TRUE(RequestUntilReady(FILE_A + 1));
    EXPECT_EQ(ReadyIds(), (std::vector<uint32_t>{FILE_A + 1}));
}

// The store frame prefetches on every render.
TEST_F(StoreArtTest, PrefetchingEveryFrameAsksOncePerMissingFile) {
    const ConstStoreCategory range = ConstStoreGetCategory(0);
    std::vector<uint32_t> wanted;
    // This list takes all rows without the prefetch's region filter, so the comparison below also
    // needs that filter to drop no picture.
    for (const StoreRecord *const *row = range.first; row <= range.last; ++row)
        for (uint32_t i = 0; i < STORE_ART_FILES; ++i)
            if (uint32_t f = StoreRecordArt(**row, i); f && std::find(wanted.begin(), wanted.end(), f) == wanted.end())
                wanted.push_back(f);
    ASSERT_FALSE(wanted.empty());
    const uint32_t present = wanted[0];
    PutFile(present);
    for (int frame = 0; frame < 20; ++frame) {
        StoreFilePrefetch(range);
        ExeFileTaskDrain();
    }
    std::vector<uint32_t> asked = s_requested;
    std::sort(asked.begin(), asked.end());
    std::sort(wanted.begin(), wanted.end());
    // wanted holds each id once, so a file asked for twice during the 20 rounds would make the
    // lists differ.
    EXPECT_EQ(asked, wanted);
    // The file in the archive became ready once, the others not at all.
    EXPECT_EQ(ReadyIds(), (std::vector<uint32_t>{present}));
    EXPECT_EQ(StoreFileGetCount(), uint32_t(wanted.size()));
}

}  // namespace
