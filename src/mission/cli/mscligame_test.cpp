/*
 * Drives travel between maps as the game would, feeding login-client results and server messages
 * in and checking what comes out. The stub login client writes its calls into s_login as text, the
 * teardown observer fills s_teardown, and the frame and screen helpers hold the interface messages
 * and map loads. A test usually requests a travel, answers it with Travel through Event, answers
 * the resulting connect with Enter, and then sends wire messages. Because the recorders are
 * globals, SetUp empties them, and tests clear or drain them midway so that later comparisons
 * cover only the newest step.
 */
#include "mission/cli/mscligame.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "const/constmission.h"
#include "engine/agent/agctx.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/map/testsupport/mappathtest.h"
#include "engine/map/terrain/terrain.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/testsupport/mscliwire.h"
#include "mission/cli/testsupport/msclitestscreen.h"
#include "net/cli/gcstore.h"
#include "net/cli/gctrans.h"

namespace {

std::vector<std::string> s_login;
std::vector<std::string> s_teardown;
// Non-null while the refresh of the reconnect record is registered. The tests only look at whether
// it is set and never run the callback, so no time has to pass.
void (*s_timer)();

// The initializers are positional, so they must follow the member order of MissionCliLoginProcs.
// Plain function pointers cannot carry captures, which is why the lambdas record into file-level
// variables.
const MissionCliLoginProcs s_procs = {
    [](uint32_t gameType, uint32_t mission, uint32_t district, int32_t territory, const char16_t *, const uint8_t *,
       const uint8_t *, uint32_t extra) {
        // The last argument is printed as signed, so 0xFFFFFFFF appears as -1. The name, character
        // id and value are left out of the text and are not checked through it.
        s_login.push_back(MissionTestFormat("travel %u %u %u %d %d", gameType, mission, district, territory, int(extra)));
    },
    [](uint32_t gameType, uint32_t mission, const uint32_t server[6], uint32_t extra, uint32_t, uint32_t flag) {
        // Of the six server words only server[1] is logged, the one Travel fills in: 0x2222 shows
        // up as 8738.
        s_login.push_back(MissionTestFormat("connect %u %u %u %u %u", gameType, mission, server[1], extra, flag));
    },
    [](uint32_t type) { s_login.push_back(MissionTestFormat("cancel %u", type)); },
    [] { s_login.push_back("disconnect"); },
    [](uint8_t out[16]) { memset(out, 0xAB, 16); },
    [](int32_t territory) { s_login.push_back(MissionTestFormat("territory %d", territory)); },
    [](uint32_t pref) { return pref == 10 ? 2u : 99u; },
    [](float, void (*proc)()) { s_timer = proc; },
    [](void (*)()) { s_timer = nullptr; },
};

// A game map and an outpost of the mission table.
uint32_t FindMission(bool game) {
    // Starts at 1 so that 0 is free to mean that nothing was found. Types 2, 14 and 18 count as
    // game maps and every other type as an outpost.
    for (uint32_t m = 1; m < MISSIONS; ++m) {
        uint32_t type = ConstMissionGetClientData(m).type;
        if ((type == 2 || type == 14 || type == 18) == game)
            return m;
    }
    return 0;
}

// Builds the login client's answer to a travel. With error 0 the client goes on to connect with
// game type 4, this mission and an extra of 5. With a refusal, the 77 comes back as the last word
// of the connect result.
GcPlayResult Travel(uint32_t error, uint32_t mission, uint32_t serverWord) {
    GcPlayResult r{};
    r.error = error;
    r.values[0] = 4;
    r.values[1] = mission;
    r.values[2] = 77;
    // Skips the first four bytes of the address so that the word arrives as server[1]. Copying
    // bytes avoids writing to the address through a pointer of another type.
    memcpy(reinterpret_cast<uint8_t *>(&r.address) + 4, &serverWord, 4);
    r.value = 5;
    return r;
}

GcEnterResult Enter(uint32_t error) {
    GcEnterResult r{};
    r.error = error;
    return r;
}

class MissionTravelTest : public MissionWireTest {
protected:
    // The counts given to Listen are the message sizes in 32-bit words and must follow the
    // structs: three for a transfer begin, eight for a connect result (result, six server words,
    // value) and one for a disconnect.
    void SetUp() override {
        MissionWireTest::SetUp();
        GcStoreClear();
        s_login.clear();
        s_teardown.clear();
        s_timer = nullptr;
        MissionCliSetLoginProcs(&s_procs);
        MissionCliSetTeardownObserver([](const char *step) { s_teardown.push_back(step); });
        screen = std::make_unique<MissionTestScreen>();
        Listen({{UI_MSG_MISSION_TRANSFER_BEGIN, 3},
                {UI_MSG_MISSION_CONNECT_RESULT, 8},
                {UI_MSG_MISSION_DISCONNECTED, 1}});
    }
    // Puts the real login client back and drops the observer first, then releases the frame and
    // the screen before the base fixture is torn down.
    void TearDown() override {
        MissionCliSetLoginProcs(nullptr);
        MissionCliSetTeardownObserver(nullptr);
        GcStoreClear();
        frame.reset();
        screen.reset();
        MissionWireTest::TearDown();
    }
    // Hands over the raw bytes of the payload with their size, so the caller must pass the type
    // that belongs to the code: GcPlayResult for a travel, GcEnterResult for a connect, a uint32_t
    // for a disconnect.
    template <class T>
    void Event(uint32_t code, const T &payload) {
        MissionCliOnLoginEvent(code, &payload, sizeof(payload));
    }
    // Travels to the mission and connects: the client is then connected.
    void Connect(uint32_t mission) {
        // Three steps in a fixed order: the request, its answer, which starts the connect, and the
        // connect's own answer. It leaves entries in s_login and notices in the frame, which
        // callers clear when they compare later ones.
        const uint8_t value[16] = {};
        MissionCliTravelByType(4, value);
        Event(MISSION_EVENT_TRAVEL, Travel(0, mission, 0x2222));
        Event(MISSION_EVENT_CONNECT, Enter(0));
    }
    std::unique_ptr<MissionTestScreen> screen;
};

TEST(MissionReconnectRecord, ValidOnlyForThisBuildWithinTenMinutesAndUndamaged) {
    // Without the fixture, the test has to set up a property context of its own before it asks for
    // the mission context.
    PropContext *previous = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    MissionCliContext *c = MissionCliContextGet();
    // Distinct values make swapped fields visible. The 0 between 16 and 17 is not part of the
    // record, so the expected bytes go straight from 16 to 17.
    c->transfer = {3, 120, 1, {10, 11, 12, 13, 14, 15}, 16, 0, 17};
    for (int i = 0; i < 16; ++i)
        c->characterId[i] = uint8_t(i + 1);
    uint8_t r[MISSION_RECONNECT_BYTES];
    MissionCliReconnectBuild(5000, r);
    uint32_t build = ProgramGetBuildId();
    std::vector<uint8_t> want = {1};
    // Expected layout: version in byte 0, build in 1 to 4, then eleven transfer words up to byte
    // 48, the character id in 49 to 64, the minutes in 65 to 68 and the checksum in 69 to 72.
    // Words are little-endian.
    for (uint32_t v : {build, 3u, 120u, 1u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u})
        want.insert(want.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    for (int i = 0; i < 16; ++i)
        want.push_back(uint8_t(i + 1));
    // 5000 minutes is 0x1388, low byte first.
    want.insert(want.end(), {0x88, 0x13, 0, 0});
    // The checksum covers the 69 bytes before it and starts from 0.
    uint32_t crc = CrcCompute(0, want.data(), 69);
    want.insert(want.end(), {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)});
    EXPECT_EQ(std::vector<uint8_t>(r, r + sizeof(r)), want);

    struct Case {
        const char *what;
        uint32_t now;
        int damagedByte;
        bool valid;
    };
    // An age of exactly ten minutes still passes, and a record one minute ahead of the clock does
    // not. Byte 30 lies in the fourth server word. The checksum is not recomputed, so changing
    // byte 0 or 1 breaks it as well as the version or build.
    const Case cases[] = {
        {"fresh", 5000, -1, true},          {"ten minutes old", 5010, -1, true},
        {"eleven minutes old", 5011, -1, false}, {"from the future", 4999, -1, false},
        {"another build", 5000, 1, false},  {"a changed byte", 5000, 30, false},
        {"a changed CRC", 5000, 72, false}, {"another version", 5000, 0, false},
    };
    for (const Case &k : cases) {
        uint8_t copy[MISSION_RECONNECT_BYTES];
        memcpy(copy, r, sizeof(copy));
        // Flipping one bit guarantees a changed byte whatever value it held; -1 leaves the copy
        // intact.
        if (k.damagedByte >= 0)
            copy[k.damagedByte] ^= 0x40;
        EXPECT_EQ(MissionCliReconnectValid(copy, sizeof(copy), k.now), k.valid) << k.what;
    }
    // One byte short is refused even though the bytes themselves are good.
    EXPECT_FALSE(MissionCliReconnectValid(r, 72, 5000));
    // The previous context becomes current again before this one is destroyed, so the current
    // context never points at freed memory.
    PropContextSet(previous);
    PropContextDestroy(prop);
}

TEST_F(MissionTravelTest, TravelConnectsAndTheReadyMessageWaitsForTheMapInformation) {
    uint32_t game = FindMission(true);
    const uint8_t value[16] = {};
    MissionCliTravelByType(4, value);
    EXPECT_TRUE(MissionCliIsTravelling());
    Event(MISSION_EVENT_TRAVEL, Travel(0, game, 0x2222));
    EXPECT_TRUE(MissionCliIsTravelling());  // now connecting
    // The -3 is MISSION_TERRITORY_CURRENT. In the connect, 8738 is 0x2222 and 5 is the value from
    // the travel result.
    EXPECT_EQ(s_login, (std::vector<std::string>{"travel 4 0 0 -3 -1", MissionTestFormat("connect 4 %u 8738 5 0", game)}));
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_MISSION_TRANSFER_BEGIN, {game, 0, 1}}}));
    uint32_t server[6];
    MissionCliGetTransferServer(server);
    EXPECT_EQ(server[1], 0x2222u);

    // The map information with its map load alone sends no ready message.
    Event(MISSION_EVENT_CONNECT, Enter(0));
    EXPECT_TRUE(MissionCliIsConnected());
    EXPECT_FALSE(MissionCliIsTravelling());
    ASSERT_TRUE(Send({Msg(426, {7, game, MISSION_MAP_GAME, 1, 0, 0, 900, CharTestBits(1), CharTestBits(2), 0, 0, 0,
                               u"Ilsa", std::vector<uint32_t>(8, 0)})}));
    EXPECT_EQ(MissionTestScreen::Loads(), (std::vector<std::string>{MissionTestFormat("MapLoad 900 %u 1", game)}));
    EXPECT_TRUE(SentIds().empty());
    // The second half of what the ready message waits for: only after 415 does 153 go out.
    ASSERT_TRUE(Send({Msg(415, {7, game, MISSION_MAP_GAME, 1, 0, 0})}));
    std::vector<CharTestWire::Message> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Three little-endian words: the message id 153, then 2, then 0. The 2 equals what the stub
    // returns for preference 10; any other preference would give 99.
    EXPECT_EQ(sent[0].record, (std::vector<uint8_t>{153, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));

    // A map of 411 answers with the session id; one that cannot be loaded
    // is reported with 147.
    ASSERT_TRUE(Send({Msg(411, {901, 0, 0, 0, 0, 0, std::vector<uint32_t>(8, 0)})}));
    MissionTestScreen::SetMapLoads(false);
    ASSERT_TRUE(Send({Msg(411, {902, 0, 0, 0, 0, 0, std::vector<uint32_t>(8, 0)})}));
    // One answer per 411, in order: 152 for the map that loaded, 147 for the one the screen
    // failed.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{152, 147}));
}

// A server naming a map file that no archive path can name (0, or past the
// last id) gets the failed-load answer; nothing is loaded or deleted.
TEST_F(MissionTravelTest, MapFileIdsWithoutAnArchivePathAreFailedLoads) {
    uint32_t game = FindMission(true);
    Connect(game);
    // Called only to drain what connecting sent and logged, so the counts below start from
    // nothing.
    SentIds();
    Log();
    const std::vector<uint32_t> time(8, 0);
    // FILE_ID_MAX is itself out of range, since the last id that loads is FILE_ID_MAX - 1.
    for (uint32_t fileId : {0u, FILE_ID_MAX, 0xFFFFFFFFu}) {
        // Both messages that can name a map file are tried, hence two answers of 147 and two log
        // lines for each id.
        ASSERT_TRUE(Send({Msg(411, {fileId, 0, 0, 0, 0, 0, time})})) << fileId;
        ASSERT_TRUE(Send({Msg(426, {7, game, MISSION_MAP_GAME, 1, 0, 0, fileId, 0, 0, 0, 0, 0, u"Ilsa", time})}))
            << fileId;
        EXPECT_EQ(SentIds(), (std::vector<uint32_t>{147, 147})) << fileId;
        const std::vector<std::string> log = Log();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string &line) { return line.find("refused") != std::string::npos; }),
                  2)
            << fileId;
    }
    EXPECT_TRUE(MissionTestScreen::Loads().empty());
    // The last id that has a path still loads.
    ASSERT_TRUE(Send({Msg(411, {FILE_ID_MAX - 1, 0, 0, 0, 0, 0, time})}));
    EXPECT_EQ(MissionTestScreen::Loads().size(), 1u);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{152}));
}

// A start point that is not a number would place the camera and the sight
// grid nowhere: the load is refused as a failed one.
TEST_F(MissionTravelTest, MapLoadsWhoseStartPointIsNotANumberAreFailedLoads) {
    uint32_t game = FindMission(true);
    Connect(game);
    SentIds();
    Log();
    const std::vector<uint32_t> time(8, 0);
    const uint32_t one = CharTestBits(1);
    const struct {
        // Bit patterns of floats: the first two points hold a NaN in x and in y, the last two an
        // infinity in x and in y. The other coordinate is always 1, so each axis is checked by
        // itself. Infinities are refused with the same log text.
        uint32_t x, y;
    } points[] = {{0xFFFFFFF0u, one}, {one, 0x7FC00000u}, {0x7F800000u, one}, {one, 0xFF800000u}};
    for (const auto &p : points) {
        ASSERT_TRUE(Send({Msg(411, {900, p.x, p.y, 0, 0, 0, time})})) << p.x << " " << p.y;
        ASSERT_TRUE(Send({Msg(426, {7, game, MISSION_MAP_GAME, 1, 0, 0, 900, p.x, p.y, 0, 0, 0, u"Ilsa", time})}));
        EXPECT_EQ(SentIds(), (std::vector<uint32_t>{147, 147})) << p.x << " " << p.y;
        const std::vector<std::string> log = Log();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string &line) { return line.find("not a number") != std::string::npos; }),
                  2)
            << p.x << " " << p.y;
    }
    EXPECT_TRUE(MissionTestScreen::Loads().empty());
    // The same file with a finite point loads, so the refusals came from the coordinates.
    ASSERT_TRUE(Send({Msg(411, {900, one, one, 0, 0, 0, time})}));
    EXPECT_EQ(MissionTestScreen::Loads().size(), 1u);
}

TEST_F(MissionTravelTest, ATransferDuringAConnectWaitsForItsReply) {
    uint32_t game = FindMission(true), outpost = FindMission(false);
    const uint8_t value[16] = {};
    MissionCliTravelByType(4, value);
    Event(MISSION_EVENT_TRAVEL, Travel(0, outpost, 1));
    s_login.clear();
    std::vector<uint32_t> words(24, 0);
    // Word 4 of the server block comes out as server[1], which is the word the stub logs.
    words[4] = 9;
    // 0xFD read as a signed byte is -3, the current territory, so no territory call is expected in
    // the log later on.
    ASSERT_TRUE(Send({Msg(427, {words, 6, 0xFD, game, MISSION_MAP_GAME, 3})}));
    EXPECT_TRUE(s_login.empty());  // no second connect yet
    // The answer to the first connect releases the held transfer, which then connects with its own
    // game type 6 and extra 3.
    Event(MISSION_EVENT_CONNECT, Enter(0));
    EXPECT_EQ(s_login, (std::vector<std::string>{MissionTestFormat("connect 6 %u 9 3 0", game)}));
    // A transfer naming a territory changes the current one.
    s_login.clear();
    // Completes the second connect first; otherwise the next transfer would be held as well.
    Event(MISSION_EVENT_CONNECT, Enter(0));
    ASSERT_TRUE(Send({Msg(427, {words, 6, 2, game, MISSION_MAP_GAME, 3})}));
    // The territory has to be set before the connect is sent, so it must be the first call logged.
    EXPECT_EQ(s_login.front(), "territory 2");
}

TEST_F(MissionTravelTest, RefusedTravelReachesTheInterfaceWithItsCode) {
    uint32_t outpost = FindMission(false);
    MissionCliTravelDefault(0);
    Event(MISSION_EVENT_TRAVEL, Travel(7, outpost, 0x33));
    EXPECT_FALSE(MissionCliIsTravelling());
    std::vector<SocialNotice> heard = frame->Take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].id, UI_MSG_MISSION_CONNECT_RESULT);
    // The eight words are the result, server[0] to server[5] and the value, so word 2 is server[1]
    // and word 7 is the 77 from Travel.
    EXPECT_EQ(heard[0].words[0], 7u);
    EXPECT_EQ(heard[0].words[2], 0x33u);
    EXPECT_EQ(heard[0].words[7], 77u);
    // Result 20 of a travel by type is redirected to the default map.
    const uint8_t value[16] = {};
    MissionCliTravelByType(4, value);
    // Cleared after the request, so the one entry expected below is the redirected travel.
    s_login.clear();
    Event(MISSION_EVENT_TRAVEL, Travel(20, outpost, 0));
    EXPECT_EQ(s_login, (std::vector<std::string>{"travel 1 0 0 -3 -1"}));
    // Cancelling: one cancel per request.
    MissionCliCancelTravel();
    // The second call finds no travel left to cancel. The log then holds two entries, the
    // redirected travel and one cancel of type 15, MISSION_REQUEST_TRAVEL.
    MissionCliCancelTravel();
    EXPECT_EQ(s_login.back(), "cancel 15");
    EXPECT_EQ(s_login.size(), 2u);
    // Results the client cannot read are logged.
    Log();
    // A single byte is too short for a travel result.
    MissionCliOnLoginEvent(MISSION_EVENT_TRAVEL, "x", 1);
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(MissionTravelTest, DisconnectTearsTheLibrariesDownInOrderAndKeepsTheRecordOnlyForAResume) {
    uint32_t game = FindMission(true);
    Connect(game);
    // Once 415 and 404 have arrived on a game map, the record is stored and its refresh timer is
    // running.
    ASSERT_TRUE(Send({Msg(415, {7, game, MISSION_MAP_GAME, 1, 0, 0}), Msg(404, {})}));
    ASSERT_NE(s_timer, nullptr);
    EXPECT_TRUE(MissionCliReconnectMatches(MissionCliContextGet()->characterId));
    frame->Take();
    // Code 7 is the disconnect that keeps the record for a resume; the 3 used further down drops
    // it.
    Event(MISSION_EVENT_DISCONNECT, uint32_t(7));
    EXPECT_EQ(s_teardown, (std::vector<std::string>{"manifests", "mission", "account", "cinematic", "comm", "party",
                                                    "character", "item", "guild map", "trade"}));
    EXPECT_FALSE(MissionCliIsConnected());
    // MISSION_MAPS, the count of map kinds, is what the getter returns when there is no map. The
    // played mission id, in contrast, outlives the teardown.
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAPS);
    EXPECT_EQ(MissionCliGetPlayedMissionId(), game);
    EXPECT_EQ(s_timer, nullptr);
    EXPECT_EQ(frame->Take(), (std::vector<SocialNotice>{{UI_MSG_MISSION_DISCONNECTED, {7}}}));

    // The kept record resumes the connection to the same server.
    uint32_t server[6];
    MissionCliReconnectGetServer(server);
    EXPECT_EQ(server[1], 0x2222u);
    s_login.clear();
    EXPECT_TRUE(MissionCliReconnect());
    // Resuming skips the travel request and connects at once, with the game type, mission, server
    // and extra of the first connect.
    EXPECT_EQ(s_login, (std::vector<std::string>{MissionTestFormat("connect 4 %u 8738 5 0", game)}));
    // Connects again so that the next disconnect has something to tear down.
    Event(MISSION_EVENT_CONNECT, Enter(0));
    // Any other disconnect forgets it; a second one tears nothing down.
    s_teardown.clear();
    Event(MISSION_EVENT_DISCONNECT, uint32_t(3));
    EXPECT_FALSE(MissionCliReconnect());
    Event(MISSION_EVENT_DISCONNECT, uint32_t(3));
    // Ten steps from the first disconnect and none from the second, which arrives with no
    // connection open.
    EXPECT_EQ(s_teardown.size(), 10u);
}

TEST_F(MissionTravelTest, AnOutpostKeepsNoReconnectRecord) {
    uint32_t outpost = FindMission(false);
    Connect(outpost);
    ASSERT_TRUE(Send({Msg(415, {7, outpost, MISSION_MAP_OUTPOST, 1, 0, 0}), Msg(404, {})}));
    // The same two messages that store a record on a game map store none here.
    EXPECT_FALSE(MissionCliReconnectMatches(MissionCliContextGet()->characterId));
    // 404 on an outpost also asks for manifests: the seen mask goes out.
    std::vector<uint32_t> ids = SentIds();
    EXPECT_EQ(ids, (std::vector<uint32_t>{153, 154}));
}

TEST_F(MissionTravelTest, PathDataOutOfSyncWithTheServerIsLoggedAndEndsTheAgentsPositionCheck) {
    Log();
    // With the default test path the check agrees, so nothing is logged and the agents' check
    // stays on.
    ASSERT_TRUE(Send({Msg(372, {0})}));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(AgentContextGet()->syncCheckOff, 0u);
    MapTestPath differs;
    differs.differs = true;
    ASSERT_TRUE(MapTestSetPath(differs));
    ASSERT_TRUE(Send({Msg(372, {0})}));
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Client pathing data out of sync with server.  You may observe your character 'warping' "
                          "during movement."),
              std::string::npos);
    // A mismatch is more than a log line: it also sets the flag that turns the agents' check off.
    EXPECT_NE(AgentContextGet()->syncCheckOff, 0u);
}

TEST_F(MissionTravelTest, APathDataCheckBeforeAnyMapIsLoggedAndIgnored) {
    // With the map unloaded there is no path data to compare, so the message must neither crash
    // nor count as a mismatch: syncCheckOff stays 0.
    MapTestUnload();
    Log();
    ASSERT_TRUE(Send({Msg(372, {0})}));
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("without a map"), std::string::npos);
    EXPECT_EQ(AgentContextGet()->syncCheckOff, 0u);
}

}  // namespace
