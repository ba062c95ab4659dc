/*
 * Drives the mission client's manifest module by sending it raw wire messages and checking what it
 * asks for, sends back and logs. The download engine is replaced by recording stubs that finish
 * nothing by themselves, so a test ends a download by calling MissionCliManifestDone. File-scope
 * vectors collect the stub calls; the fixture empties them before a test and unhooks the stubs
 * afterwards. The first test needs no fixture, since it exercises the manifest byte code alone.
 */
#include "mission/cli/mscliman.h"

#include <algorithm>
#include <cstring>

#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestdata.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/testsupport/mscliwire.h"
#include "net/cli/gcstore.h"

namespace {

struct DownloadCall {
    std::vector<uint32_t> files;
    uint32_t flags;
};
std::vector<DownloadCall> s_requests;
std::vector<std::string> s_calls;
bool s_loadingScreen;

// The procs are plain function pointers, so these lambdas capture nothing and record into the
// file-scope state above.
const MissionCliDownloadProcs s_procs = {
    [](uint32_t count, const uint32_t *ids, uint32_t flags) {
        // The ids are copied here, so a test can compare them after the call has returned.
        s_requests.push_back({std::vector<uint32_t>(ids, ids + count), flags});
    },
    [](void (*)(), bool completed) { s_calls.push_back(completed ? "callback completed" : "callback"); },
    [](void (*)()) { s_calls.push_back("cancel callback"); },
    [] { s_calls.push_back("cancel all"); },
    [] { return s_loadingScreen; },
};

class MissionManifestTest : public MissionWireTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the rest works on the context and stores it
        // prepares. The map is set to a non-game kind; the game map takes another path, tested at
        // the end.
        MissionWireTest::SetUp();
        GcStoreClear();
        s_requests.clear();
        s_calls.clear();
        s_loadingScreen = false;
        MissionCliManifestSetDownloadProcs(&s_procs);
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    }
    void TearDown() override {
        // Undone in reverse: the stubs are unhooked and the stored versions and composite data
        // dropped before the base fixture goes, so nothing leaks into the next test.
        MissionCliManifestSetDownloadProcs(nullptr);
        GcStoreClear();
        CompositeDataFree();
        MissionWireTest::TearDown();
    }
    // Phase 1 carries the file list, phase 0 the composite items.
    bool Manifest(const std::vector<uint8_t> &files, const std::vector<uint8_t> &composites, uint32_t type,
                  uint32_t mission, uint32_t value) {
        // Test messages take a block as one uint32 per byte, so the bytes are widened here.
        auto blob = [](const std::vector<uint8_t> &b) { return std::vector<uint32_t>(b.begin(), b.end()); };
        return Send({Msg(414, {1}), Msg(412, {blob(files)}), Msg(414, {0}), Msg(412, {blob(composites)}),
                     Msg(413, {type, mission, value})});
    }
    std::vector<uint8_t> LastMask() {
        // Takes the first 154 among the sent messages. Its record is the id (4 bytes), the block's
        // count (4 bytes) and then the block, hence the 8 bytes skipped. Without a 154 the result
        // is empty.
        for (const CharTestWire::Message &m : Sent()) {
            if (m.id == 154)
                return std::vector<uint8_t>(m.record.begin() + 8, m.record.end());
        }
        return {};
    }
};

TEST(MissionManifestCode, StepsOfEveryWidthDecodeToTheirIds) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> ids;
    };
    // The layout is a 16-bit count, the first id in 32 bits, then steps. A byte up to 253 means a
    // step of one more than itself: 0 takes 16 to 17, and 253 takes 17 to 271. 254 introduces a
    // 16-bit step with 255 added, and 255 a plain 32-bit step. Numbers are little-endian.
    const Case cases[] = {
        {{}, {}},
        {{0, 0}, {}},
        {{1, 0, 0x10, 0, 0, 0}, {16}},
        {{5, 0, 0x10, 0, 0, 0, 0, 253, 254, 0x34, 0x12, 255, 0x78, 0x56, 0x34, 0x12},
         {16, 17, 271, 271 + 0x1234 + 255, 271 + 0x1234 + 255 + 0x12345678}},
    };
    for (const Case &c : cases) {
        std::vector<uint32_t> ids;
        EXPECT_TRUE(MissionCliManifestDecode(c.bytes.data(), uint32_t(c.bytes.size()), &ids));
        EXPECT_EQ(ids, c.ids);
        // No bytes and a zero count both decode to an empty list, so these two can't be told apart
        // when encoding back and are left out of the round trip.
        if (c.bytes.size() > 2) {
            std::vector<uint8_t> again;
            MissionCliManifestEncode(ids, &again);
            EXPECT_EQ(again, c.bytes);
        }
    }
    // A count the bytes do not hold, a step cut short, a lone byte.
    for (const std::vector<uint8_t> &bad : {std::vector<uint8_t>{3, 0, 1, 0, 0, 0, 4},
                                            std::vector<uint8_t>{2, 0, 1, 0, 0, 0, 254, 1}, std::vector<uint8_t>{1}}) {
        std::vector<uint32_t> ids;
        EXPECT_FALSE(MissionCliManifestDecode(bad.data(), uint32_t(bad.size()), &ids));
    }
}

TEST_F(MissionManifestTest, VersionsAskForChangedMissionsOneAtATimeThenSendTheSeenMask) {
    // Nothing stored: every announced mission is fetched, in order.
    ASSERT_TRUE(Send({Msg(421, {2, 10, 5, 700, 9})}));
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{155});
    // The composite item of the manifest adds its part files.
    CCpsDataWriter data(1);
    const uint32_t item = data.AddEntry(20u << COMPOSITE_WORD_CLASS_SHIFT, {{0, 0x5000}, {1, 0x5010}});
    const CpsBytes bytes = data.Bytes();
    ASSERT_TRUE(CompositeDataParseBytes(bytes.data(), uint32_t(bytes.size())));
    std::vector<uint8_t> files, none;
    MissionCliManifestEncode({100, 101, 400}, &files);
    MissionCliManifestEncode({item}, &none);
    ASSERT_TRUE(Manifest(files, none, 3, 10, 5));
    ASSERT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(s_requests[0].files, (std::vector<uint32_t>{100, 101, 400, 0x5000, 0x5010}));
    EXPECT_EQ(s_requests[0].flags, 0x9u);
    EXPECT_EQ(s_calls, std::vector<std::string>{"callback"});
    // Ending mission 10's download is what releases the request for mission 700.
    MissionCliManifestDone();
    std::vector<CharTestWire::Message> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 155u);
    // The mission id follows the 4-byte message id, low byte first.
    EXPECT_EQ(sent[0].record[4] | sent[0].record[5] << 8, 700);
    ASSERT_TRUE(Manifest(files, none, 3, 700, 9));
    MissionCliManifestDone();
    std::vector<uint8_t> mask = LastMask();
    ASSERT_EQ(mask.size(), MISSION_MASK_BYTES);
    // Mission 10 is bit 2 of byte 1 and mission 700 is bit 4 of byte 87. Whole bytes are compared,
    // so a neighbouring mission marked by mistake fails too.
    EXPECT_EQ(mask[10 / 8], 1 << (10 % 8));
    EXPECT_EQ(mask[700 / 8], 1 << (700 % 8));

    // The versions were saved: a new connection's announcement of the same
    // versions asks for nothing.
    MissionCliManifestStop();
    ASSERT_TRUE(Send({Msg(421, {2, 10, 5, 700, 9})}));
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{154});
    bool seen = false;
    EXPECT_EQ(MissionCliVersionGet(700, &seen), 9u);
    EXPECT_TRUE(seen);

    // A day later the mask is cleared on load, the versions stay: the same
    // announcement marks them seen again without a download.
    MissionCliManifestStop();
    // The reset limit is in 100 ns units, so dividing by 10000 gives milliseconds; the added one
    // carries the clock past the limit.
    Advance(uint32_t(MISSION_MASK_RESET_UNITS / 10000) + 1);
    EXPECT_EQ(MissionCliVersionGet(700, &seen), 9u);
    EXPECT_FALSE(seen);
    ASSERT_TRUE(Send({Msg(421, {1, 700, 9})}));
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{154});
    MissionCliVersionGet(700, &seen);
    EXPECT_TRUE(seen);

    // A language change clears the mask (and says so while connected).
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_CONNECTED;
    MissionCliSetTextLanguage(11);  // ignored
    MissionCliSetTextLanguage(3);
    // A single 156 shows that the ignored language sent nothing.
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{156});
    MissionCliVersionGet(700, &seen);
    EXPECT_FALSE(seen);
}

TEST_F(MissionManifestTest, APriorManifestDownloadGivesWayOnlyToAHigherPriority) {
    // Manifest data out of phase and a bad phase are logged and dropped.
    Log();
    ASSERT_TRUE(Send({Msg(412, {std::vector<uint32_t>{1, 2}}), Msg(414, {2})}));
    EXPECT_EQ(Log().size(), 2u);
    std::vector<uint8_t> files;
    MissionCliManifestEncode({5}, &files);
    ASSERT_TRUE(Manifest(files, {}, 3, 10, 1));  // priority 1
    ASSERT_TRUE(Manifest(files, {}, 1, 11, 1));  // priority 2: cancels it
    ASSERT_TRUE(Manifest(files, {}, 3, 12, 1));  // lower: dropped
    EXPECT_EQ(s_requests.size(), 2u);
    // The old callback and downloads are cancelled before the new callback is set. The dropped
    // third manifest leaves no trace here.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"callback", "cancel callback", "cancel all", "callback completed"}));
    // Type 3 waits while the loading screen is up.
    MissionCliManifestStop();
    s_requests.clear();
    s_loadingScreen = true;
    ASSERT_TRUE(Manifest(files, {}, 3, 12, 1));
    EXPECT_TRUE(s_requests.empty());
}

TEST_F(MissionManifestTest, PiecesPastTheLongestManifestAreDropped) {
    // 65535 ids one step of the widest kind apart fill the buffer exactly.
    std::vector<uint32_t> ids(0xFFFF);
    for (uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = i * 0x20000u;
    std::vector<uint8_t> files;
    MissionCliManifestEncode(ids, &files);
    ASSERT_EQ(files.size(), MANIFEST_MAX_BYTES);
    std::vector<CharTestRecord> msgs = {Msg(414, {1})};
    // A 412 block holds at most 1024 bytes, so this makes 320 pieces, the last of 1020.
    for (size_t at = 0; at < files.size(); at += 1024) {
        const size_t end = std::min(files.size(), at + 1024);
        msgs.push_back(Msg(412, {std::vector<uint32_t>(files.begin() + long(at), files.begin() + long(end))}));
    }
    // Five bytes more, in themselves a well-formed step, no longer fit. The piece is dropped with
    // one log line, and the download still starts with the ids gathered before it.
    msgs.push_back(Msg(412, {std::vector<uint32_t>{255, 1, 0, 0, 0}}));
    msgs.push_back(Msg(413, {3, 30, 1}));
    Log();
    for (const CharTestRecord &m : msgs)
        ASSERT_TRUE(Wire().Send(m));
    const std::vector<std::string> lines = Log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("manifest past"), std::string::npos) << lines[0];
    ASSERT_EQ(s_requests.size(), 1u);
    EXPECT_EQ(s_requests[0].files, ids);
}

TEST_F(MissionManifestTest, AGameMapManifestMarksItsMissionSeenAndTellsTheServer) {
    MissionCliContextGet()->map = MISSION_MAP_GAME;
    std::vector<uint8_t> files;
    MissionCliManifestEncode({1}, &files);
    ASSERT_TRUE(Manifest(files, {}, 0, 20, 3));
    EXPECT_EQ(s_requests.back().flags, 0x3u);
    MissionCliManifestDone();
    // On the game map the end of the download is reported with 143, where the outpost tests see
    // 155 or 154.
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{143});
    bool seen = false;
    EXPECT_EQ(MissionCliVersionGet(20, &seen), 3u);
    EXPECT_TRUE(seen);
}

}  // namespace
