// The road of an item's files: the test game server announces items whose
// model files the archive lacks; the item client asks the download module,
// which asks the file client, which fetches them from loopback file servers
// into the archive while the loading screen's progress runs from 0 to done.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "char/cli/testsupport/charclitestwire.h"
#include "download/dlapi.h"
#include "download/testsupport/dltestrecord.h"
#include "download/testsupport/dltestrig.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "item/cli/testsupport/itclitestserver.h"

namespace {

constexpr uint32_t FILES = 6;
bool s_allArrived;

class ItemRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_allArrived = false;
        DownloadNbReset();
        DownloadTestSetFileClient(nullptr);
    }
    void TearDown() override {
        server.reset();
        DownloadTrackEnd();
        rig.Close();
        DownloadTestSetFileClient(nullptr);
        DownloadNbReset();
    }
    DownloadTestRig rig;
    std::unique_ptr<ItemCliTestServer> server;
};

TEST_F(ItemRoadTest, AnnouncedItemsFetchTheirMissingFilesWhileProgressRunsToDone) {
    ASSERT_TRUE(rig.Open(2));
    std::vector<DownloadTestRig::File> files;
    for (uint32_t i = 0; i < FILES; ++i)
        files.push_back({0x42000 + i, 0x3000 + i, 20000 + i * 7000});
    rig.Publish(files);
    ASSERT_TRUE(rig.StartFileClient());
    // The loading screen holds its progress until the files it waits for
    // have been asked for.
    DownloadTrackBegin(true, true);
    DownloadStatus status;
    uint32_t progress = 99;
    DownloadGetStatus(&status, &progress);
    EXPECT_EQ(progress, 0u);

    server = std::make_unique<ItemCliTestServer>();
    ASSERT_TRUE(server->Connect());
    ItemCliEnableFileNotify();
    for (uint32_t i = 0; i < FILES; ++i) {
        // Bit 31 of the file word: the archive may lack the model file.
        server->Send(CharTestEncodeRecv(g_itemRecvDefs, 354, {100 + i, 0x80000000u | (0x3000 + i), 2, 0, 0, 0, 0, 0, 1}));
    }
    ASSERT_TRUE(server->PumpUntil([] { return ItemCliValidate(100 + FILES - 1); }));
    EXPECT_TRUE(DownloadIsBusy());
    DownloadGetStatus(&status, &progress);
    EXPECT_EQ(progress, 0u);
    EXPECT_EQ(status.filesLeft, -1);
    DownloadRequestFiles(0, nullptr, DOWNLOAD_FLAG_TRACK_START);
    DownloadCallWhenDone([] { s_allArrived = true; }, true);

    std::vector<uint32_t> seen;
    bool ok = rig.Pump([&] {
        DownloadGetStatus(&status, &progress);
        seen.push_back(progress);
        return status.phase == DOWNLOAD_PHASE_DONE;
    });
    ASSERT_TRUE(ok);
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_LE(seen[i - 1], seen[i]) << "progress went back at sample " << i;
    EXPECT_EQ(progress, DOWNLOAD_PROGRESS_DONE);
    EXPECT_EQ(status.percent, 100u);
    EXPECT_EQ(status.filesLeft, 0);
    EXPECT_TRUE(s_allArrived);
    EXPECT_FALSE(DownloadIsBusy());
    for (const auto &f : files)
        EXPECT_TRUE(rig.Matches(f.fileId)) << std::hex << f.fileId;
}

}  // namespace
