/*
 * Checks the mission message tables, what the client does with messages from the server, and what
 * its own sends look like. Each test works through a CharTestWire built from the two mission
 * tables: Send passes in an encoded record, after which the test looks at the mission context,
 * s_handled or the log, and Received gives back what the client sent. A message with a value out
 * of range is dropped and the connection lives on, while one that breaks its field layout ends the
 * connection.
 */
#include "mission/cli/msclimsg.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "mission/cli/mscliapi.h"

namespace {

// Ids in the order their handlers ran, at file scope because the handlers are lambdas without
// captures.
std::vector<uint32_t> s_handled;

CharTestRecord Msg(uint32_t id, std::initializer_list<CharTestValue> values) {
    return CharTestEncodeRecv(g_missionRecvDefs, id, values);
}

// Splits a 64-bit time into eight words of one byte each, lowest byte first: 0x0102 gives 2, 1 and
// then six zeros.
std::vector<uint32_t> Bytes64(uint64_t v) {
    std::vector<uint32_t> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(uint32_t(v >> (8 * i)) & 0xFF);
    return bytes;
}

// Gives each test a new property context, the default map and a wire over the mission tables.
// Handlers are cleared before and after, so a lambda set by one test is not called in the next.
class MissionMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_handled.clear();
        MissionCliMsgClearHandlers();
        MissionCliMsgRegister();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        MapTestLoadDefault();  // message 372 asks the map's path data
        // Other tests leave the clock reading the context's time.
        TimeSetContext(0x01DC000000000000ull, 0);
        m_wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_missionRecvDefs, MISSION_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_missionSendDefs, MISSION_MSG_SEND_COUNT}});
    }
    // The wire goes first, while the map and the context it was used with still exist. The
    // previous context is set again before m_prop is destroyed, so a destroyed context is not left
    // current.
    void TearDown() override {
        m_wire.reset();
        MapTestUnload();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        MissionCliMsgClearHandlers();
    }
    CharTestWire &Wire() { return *m_wire; }

    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    std::unique_ptr<CharTestWire> m_wire;
};

// The first command of a definition holds its message id, so the sets gather the ids the tables
// define. Expected are 372 to 439 without 388, 67 ids to receive, and 143 to 158 without 150, 15
// ids to send. Adding or removing a message means changing these ranges too.
TEST_F(MissionMsgTest, TablesHoldEveryMissionIdWithinTheChannelLimits) {
    std::set<uint32_t> recv, send, wantRecv, wantSend;
    for (const MsgRecvDef &d : g_missionRecvDefs) {
        EXPECT_LE(MsgDefValidate(d.cmds, d.count, MsgChannelGetRecvLimit(0, 0)), MSG_MAX_BUFFER_SIZE);
        recv.insert(d.cmds[0]);
    }
    for (const MsgSendDef &d : g_missionSendDefs) {
        EXPECT_LE(MsgDefValidate(d.cmds, d.count, MsgChannelGetSendLimit(0, 0)), MSG_MAX_BUFFER_SIZE);
        send.insert(d.cmds[0]);
    }
    for (uint32_t id = 372; id <= 439; ++id) {
        if (id != 388)
            wantRecv.insert(id);
    }
    for (uint32_t id = 143; id <= 158; ++id) {
        if (id != 150)
            wantSend.insert(id);
    }
    EXPECT_EQ(recv, wantRecv);
    EXPECT_EQ(send, wantSend);
}

TEST_F(MissionMsgTest, MapInformationFlagsAndValuesReachTheContext) {
    MissionCliMsgSetHandler(426, [](const void *) { s_handled.push_back(426); });
    // File time counts in units of 100 nanoseconds, so an hour is 3600 * 10,000,000 =
    // 36,000,000,000. The bounds on the offset below leave 100 seconds either way.
    const uint64_t serverTime = TimeGetFileTime() + 36000000000ull;  // an hour ahead
    ASSERT_TRUE(Wire().Send(Msg(426, {7, 120, MISSION_MAP_GAME, 4, 2, 0, 0x1234, CharTestBits(1.f),
                                     CharTestBits(2.f), 0, 10, 1, u"Aldo", Bytes64(serverTime)})));
    EXPECT_EQ(MissionCliGetPlayerId(), 7u);
    EXPECT_EQ(MissionCliGetMissionId(), 120u);
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAP_GAME);
    EXPECT_EQ(MissionCliGetDistrictInstance(), 4);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 2u);
    EXPECT_EQ(MissionCliGetPlayedMissionId(), 120u);
    EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"Aldo");
    EXPECT_FALSE(MissionCliContextGet()->gameFlags & MISSION_GAME_FLAG_MAP_INFO);
    int64_t offset = MissionCliContextGet()->serverTimeOffset;
    EXPECT_GT(offset, 35000000000ll);
    EXPECT_LT(offset, 37000000000ll);
    EXPECT_EQ(s_handled, std::vector<uint32_t>{426});

    // Entering another map as an observer keeps the map last played.
    ASSERT_TRUE(Wire().Send(Msg(415, {7, 55, MISSION_MAP_OUTPOST, 1, 18, 1})));
    // The last field of 415 marks an observer. With 1 the current mission becomes 55 while the
    // played one stays 120; with 0 in the next message the played one moves on to 56.
    EXPECT_EQ(MissionCliGetMissionId(), 55u);
    EXPECT_EQ(MissionCliGetPlayedMissionId(), 120u);
    EXPECT_EQ(MissionCliGetPlayedMap(), MISSION_MAP_GAME);
    EXPECT_TRUE(MissionCliIsObserver());
    EXPECT_TRUE(MissionCliContextGet()->gameFlags & MISSION_GAME_FLAG_MAP_INFO);
    ASSERT_TRUE(Wire().Send(Msg(415, {7, 56, MISSION_MAP_OUTPOST, 1, 18, 0})));
    EXPECT_FALSE(MissionCliIsObserver());
    EXPECT_EQ(MissionCliGetPlayedMissionId(), 56u);

    struct Flags {
        uint32_t bits;
        bool one, four, gm;
    };
    // The values run in this order on one context, so each must also clear what the one before it
    // set. 7 sets all three flags, 2 sets only flag 4, and 0xF8 shows that bits 3 to 7 set none of
    // them.
    for (const Flags &f : {Flags{7, true, true, true}, Flags{2, false, true, false}, Flags{0xF8, false, false, false}}) {
        ASSERT_TRUE(Wire().Send(Msg(372, {f.bits})));
        uint32_t pf = MissionCliContextGet()->playerFlags;
        EXPECT_EQ(bool(pf & PLAYER_FLAG_SERVER_1), f.one) << f.bits;
        EXPECT_EQ(MissionCliHasPlayerFlag4(), f.four) << f.bits;
        EXPECT_EQ(MissionCliIsGameMaster(), f.gm) << f.bits;
    }

    ASSERT_TRUE(Wire().Send(Msg(399, {})));
    EXPECT_TRUE(MissionCliHasGameFlag1());
    ASSERT_TRUE(Wire().Send(Msg(387, {u"Renamed"})));
    EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"Renamed");
    ASSERT_TRUE(Wire().Send(Msg(433, {99})));
    EXPECT_EQ(MissionCliGetItemServiceValue(), 99u);
    ASSERT_TRUE(Wire().Send(Msg(438, {12})));
    EXPECT_EQ(MissionCliGetDistrictInstance(), 12);
    // The present time takes the offset from about an hour back to under one second, 10,000,000
    // units.
    ASSERT_TRUE(Wire().Send(Msg(411, {5, 0, 0, 0, 0, 0, Bytes64(TimeGetFileTime())})));
    EXPECT_LT(std::llabs(MissionCliContextGet()->serverTimeOffset), 10000000ll);
}

// Messages whose effect belongs to other parts of the mission client reach
// the handlers those parts add, with the record in slot layout; messages
// without a handler are accepted.
TEST_F(MissionMsgTest, OtherMessagesReachTheHandlersAddedForThem) {
    static std::u16string s_text;
    static uint32_t s_count;
    MissionCliMsgSetHandler(419, [](const void *record) {
        const uint8_t *r = static_cast<const uint8_t *>(record);
        // The record starts with the id word, then the key and five header words, so the count
        // sits at 4 + 6 * 4 = 28 and the first group at 32.
        memcpy(&s_count, r + 28, 4);
        // The first game's name follows its seven bytes and two values.
        s_text = reinterpret_cast<const char16_t *>(r + 32 + 9 * 4);
        s_handled.push_back(419);
    });
    ASSERT_TRUE(Wire().Send(Msg(419, {1, 2, 3, 4, 5, 6, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, u"Blue", 1, 2, 3, 4, 5, 6, 7,
                                     8, 9, u"Red"})));
    ASSERT_TRUE(Wire().Send(Msg(373, {})));
    ASSERT_TRUE(Wire().Send(Msg(386, {1, 2, 3, 4})));
    EXPECT_EQ(s_handled, std::vector<uint32_t>{419});
    EXPECT_EQ(s_count, 2u);
    EXPECT_EQ(s_text, u"Blue");
}

TEST_F(MissionMsgTest, OutOfRangeIndexesDropTheMessageWithALogLine) {
    MissionCliMsgSetHandler(415, [](const void *) { s_handled.push_back(415); });
    MissionCliMsgSetHandler(422, [](const void *) { s_handled.push_back(422); });
    MissionCliMsgSetHandler(407, [](const void *) { s_handled.push_back(407); });
    MissionCliMsgSetHandler(421, [](const void *) { s_handled.push_back(421); });
    struct Case {
        CharTestRecord record;
        const char *line;
    };
    const std::vector<Case> cases = {
        {Msg(415, {7, 877, 1, 0, 0, 0}), "Mission message 415 dropped: mission 877 out of range"},
        {Msg(415, {7, 3, 2, 0, 0, 0}), "Mission message 415 dropped: map kind 2"},
        {Msg(415, {7, 3, 1, 0, 19, 0}), "Mission message 415 dropped: district language 19"},
        {Msg(415, {0x10000, 3, 1, 0, 0, 0}), "Mission message 415 dropped: player 65536"},
        {Msg(426, {0x30000007, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"x", Bytes64(0)}),
         "Mission message 426 dropped: player 805306375"},
        {Msg(407, {900}), "Mission message 407 dropped: mission 900"},
        {Msg(421, {2, 5, 1, 877, 2}), "Mission message 421 dropped: mission 877"},
        {Msg(422, {32, u"a", u"b", 0, 0, 0, 0, 0}), "Mission message 422 dropped: progress bar 32"},
    };
    // Send returns true for each case because a dropped message leaves the connection open.
    // Exactly one log line is expected, and the handler set for the id must not run.
    for (const Case &c : cases) {
        ASSERT_TRUE(Wire().Send(c.record));
        std::vector<std::string> log = Wire().TakeLog();
        ASSERT_EQ(log.size(), 1u) << c.line;
        EXPECT_NE(log[0].find(c.line), std::string::npos) << log[0];
    }
    EXPECT_TRUE(s_handled.empty());
    // The context keeps its starting values: MISSIONS, one past the last valid mission 876, and
    // player 0.
    EXPECT_EQ(MissionCliGetMissionId(), MISSIONS);
    EXPECT_EQ(MissionCliGetPlayerId(), 0u);
    // The last values in range pass.
    ASSERT_TRUE(Wire().Send(Msg(415, {0xFFFF, 876, 1, 0, 18, 0})));
    ASSERT_TRUE(Wire().Send(Msg(421, {2, 5, 1, 876, 2})));
    ASSERT_TRUE(Wire().Send(Msg(422, {31, u"a", u"b", 0, 0, 0, 0, 0})));
    EXPECT_EQ(s_handled, (std::vector<uint32_t>{415, 421, 422}));
    EXPECT_EQ(MissionCliGetMissionId(), 876u);
}

TEST_F(MissionMsgTest, AStringLongerThanItsFieldEndsTheConnection) {
    // Raw bytes go in without the encoder: 0x83, 0x01 is 0x0183 = 387 with the low byte first,
    // then the length 20 in two bytes, then 40 bytes of text.
    std::vector<uint8_t> b = {0x83, 0x01, 20, 0};  // 387 with a 20-character name
    for (int i = 0; i < 20; ++i)
        b.insert(b.end(), {'n', 0});
    EXPECT_FALSE(Wire().SendRaw(b));
    EXPECT_EQ(MissionCliGetCharacterName()[0], 0);
}

TEST_F(MissionMsgTest, SendersPutTheirFieldsOnTheGameConnection) {
    const uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(MissionCliSendCreateCharacter(u"Newbie", value));
    uint8_t mask[112] = {};
    mask[0] = 0x81;
    mask[111] = 0x40;
    // A send is an array of words with the id first; a block goes in as its length and a pointer
    // to its bytes.
    uintptr_t seen[] = {154, 112, reinterpret_cast<uintptr_t>(mask)};
    ASSERT_TRUE(MissionCliMsgSend(seen, 3));
    uintptr_t ready[] = {153, 2, 3};
    ASSERT_TRUE(MissionCliMsgSend(ready, 3));
    std::vector<CharTestWire::Message> got = Wire().Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 146u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(got[0].record.data() + 4)), u"Newbie");
    // The name slot takes 20 characters, 40 bytes, even for a shorter name, so the value follows
    // at 4 + 40.
    EXPECT_EQ(memcmp(got[0].record.data() + 4 + 40, value, 8), 0);
    EXPECT_EQ(got[1].id, 154u);
    EXPECT_EQ(got[1].record[4], 112);
    EXPECT_EQ(memcmp(got[1].record.data() + 8, mask, 112), 0);
    EXPECT_EQ(got[2].record, (std::vector<uint8_t>{153, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
}

}  // namespace
