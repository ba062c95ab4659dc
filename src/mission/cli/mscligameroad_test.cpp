// Travel end to end on loopback: the login test server answers the travel
// with the first game server; the mission client connects, is told its map
// and sends its ready message; the first server sends the client on to a
// second one, and the first connection is torn down in order before the
// second is entered. A refused travel and a server that drops the client
// leave it with the code on a defined state.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/os/exe/exelookup.h"
#include "base/rtl/rtlprop.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "comm/testsupport/socialtest.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscligame.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/testsupport/mscligameserver.h"
#include "mission/cli/testsupport/msclitestscreen.h"
#include "net/cli/clportal.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcauthtables.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcint.h"
#include "net/cli/gcstore.h"
#include "net/cli/gctrans.h"
#include "net/cli/testsupport/gctestservers.h"
#include "net/msg/testsupport/msgtestpeer.h"

namespace {

PropContext *s_clientProp;
std::vector<std::string> s_teardown;

void OnClientCreate(const EventInfo *, const void *) {
    s_clientProp = PropContextGet();
    MissionCliRegisterEvents();
}

int Resolve(const char *, uint32_t *ips, unsigned max, unsigned *count) {
    *count = 0;
    if (max)
        ips[(*count)++] = GcLoopbackIp(1);
    return 0;
}

CharTestRecord Mission(uint32_t id, std::initializer_list<CharTestValue> values) {
    return CharTestEncodeRecv(g_missionRecvDefs, id, values);
}

class MissionTravelRoadTest : public testing::Test {
protected:
    void SetUp() override {
        s_teardown.clear();
        EvtFakeInstall();
        EventSchedulerReset();
        ASSERT_NE(EventContextCreateBackground(OnClientCreate, 0, nullptr), nullptr);
        EvtFakeIdle();
        ASSERT_NE(s_clientProp, nullptr);
        PropContextSet(s_clientProp);
        ClPortalResetBehaviour();
        GcAcctClearCharacters();
        GcStoreClear();
        GcConnReloadLastAddressForTest();
        GcApiSetServerAddress(nullptr);
        GcApiClearAccount();
        GcAcctClearCharacters();
        MissionCliSetTeardownObserver([](const char *step) { s_teardown.push_back(step); });
        // The login client's own procedures; the languages of the ready
        // message without the preferences.
        static MissionCliLoginProcs procs;
        MissionCliSetLoginProcs(nullptr);
        procs = *MissionCliGetLoginProcs();
        procs.preference = [](uint32_t) { return 0u; };
        MissionCliSetLoginProcs(&procs);
        login = std::make_unique<GcLoginTestServer>();
        GcTestAccount alice;
        alice.name = u"alice";
        alice.password = u"secret";
        alice.characters = {{u"Ysolde", {4, 5, 6}}};
        login->AddAccount(alice);
        ExeAddrSetResolver(Resolve);
        for (uint8_t i = 0; i < 2; ++i) {
            games[i] = std::make_unique<MissionGameTestServer>();
            relays[i] = std::make_unique<GcLoopbackRelay>(GcLoopbackIp(uint8_t(2 + i)), login->Port(),
                                                          games[i]->Peer().Port());
            ASSERT_TRUE(relays[i]->Ok());
        }
        login->SetGameAddress(GcLoopbackAddr(2, 1));
        screen = std::make_unique<MissionTestScreen>();
        ASSERT_TRUE(GcApiStartup(login->Port()));
        GcApiPortalLogin(u"alice", u"secret", nullptr, u"hi");
        ASSERT_TRUE(Pump([] { return GcApiIsLoggedIn(); }));
        MissionCliSetCharacterName(u"Ysolde");
    }
    void TearDown() override {
        screen.reset();
        GcApiShutdown();
        ExeAddrSetResolver(nullptr);
        MissionCliSetTeardownObserver(nullptr);
        MissionCliSetLoginProcs(nullptr);
        EventQuit();
        for (int i = 0; i < 10 && g_evtFake.idle; ++i) {
            EvtFakeAdvanceMs(20);
            EvtFakeIdle();
        }
        PropContextSet(nullptr);
        s_clientProp = nullptr;
        EventSchedulerReset();
        EvtFakeRemove();
        login.reset();
        for (auto &r : relays)
            r.reset();
        for (auto &g : games)
            g.reset();
        GcStoreClear();
    }
    bool Pump(const std::function<bool()> &pred, int ms = 5000) { return GcTestPumpClient(s_clientProp, pred, ms); }
    bool Got(MissionGameTestServer &g, uint32_t id, MsgTestPeer::Message *out = nullptr) {
        return Pump([&] { return g.Peer().WaitForMessage(id, out, 0); });
    }
    // Enters the map the server names and waits for the ready message.
    void EnterMap(MissionGameTestServer &g, uint32_t mission) {
        ASSERT_TRUE(Pump([] { return MissionCliIsConnected(); }));
        g.Peer().Send(Mission(415, {3, mission, MISSION_MAP_OUTPOST, 1, 0, 0}));
        MsgTestPeer::Message ready;
        ASSERT_TRUE(Got(g, 153, &ready));
    }

    std::unique_ptr<GcLoginTestServer> login;
    std::unique_ptr<MissionGameTestServer> games[2];
    std::unique_ptr<GcLoopbackRelay> relays[2];
    std::unique_ptr<MissionTestScreen> screen;
};

TEST_F(MissionTravelRoadTest, TravelEntersOneServerAndTheServerSendsTheClientToAnother) {
    const uint8_t value[16] = {};
    MissionCliTravelByType(4, value);
    EXPECT_TRUE(MissionCliIsTravelling());
    EnterMap(*games[0], 12);
    EXPECT_EQ(MissionCliGetMissionId(), 12u);
    EXPECT_TRUE(s_teardown.empty());

    // The first server sends the client on to the second.
    ExeAddr next = GcLoopbackAddr(3, 1);
    std::vector<uint32_t> words(24);
    for (int i = 0; i < 24; ++i)
        words[i] = reinterpret_cast<const uint8_t *>(&next)[i];
    games[0]->Peer().Send(Mission(427, {words, 4, 0xFD, 30, MISSION_MAP_OUTPOST, 0}));
    ASSERT_TRUE(Got(*games[0], 9));  // the first connection says goodbye
    EvtFakeAdvanceMs(4000);
    ASSERT_TRUE(Pump([] { return !s_teardown.empty(); }));
    EXPECT_EQ(s_teardown, (std::vector<std::string>{"manifests", "mission", "account", "cinematic", "comm", "party",
                                                    "character", "item", "guild map", "trade"}));
    EnterMap(*games[1], 30);
    EXPECT_EQ(MissionCliGetMissionId(), 30u);
    EXPECT_EQ(games[1]->Peer().Hello().size(), 64u);
}

TEST_F(MissionTravelRoadTest, ARefusedTravelAndADroppedConnectionLeaveTheClientIdle) {
    SocialTestFrame frame({{UI_MSG_MISSION_CONNECT_RESULT, 1}, {UI_MSG_MISSION_DISCONNECTED, 1}});
    // Travels of game type 2 go as login message 37: the server refuses it.
    login->FailMessage(37, 7);
    const uint8_t value[16] = {};
    MissionCliTravelByType(2, value);
    ASSERT_TRUE(Pump([] { return !MissionCliIsTravelling(); }));
    EXPECT_FALSE(MissionCliIsConnected());
    EXPECT_EQ(frame.Take(), (std::vector<SocialNotice>{{UI_MSG_MISSION_CONNECT_RESULT, {7}}}));

    // A server that drops the client in its map: the teardown runs, the
    // client is told and is back where it was before travelling.
    MissionCliTravelByType(4, value);
    EnterMap(*games[0], 12);
    frame.Take();
    games[0]->Peer().Close();
    ASSERT_TRUE(Pump([] { return !MissionCliIsConnected(); }));
    EXPECT_EQ(s_teardown.size(), 10u);
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAPS);
    EXPECT_FALSE(MissionCliIsTravelling());
    std::vector<SocialNotice> heard = frame.Take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].id, UI_MSG_MISSION_DISCONNECTED);
    EXPECT_FALSE(MissionCliReconnectMatches(MissionCliContextGet()->characterId));
}

TEST_F(MissionTravelRoadTest, EndingTheSessionSaysGoodbyeClosesAndTellsTheScreensTheGameWasLeft) {
    // A server that closes on the goodbye, and one that does not: the client
    // then closes by itself after its grace period.
    for (bool serverCloses : {true, false}) {
        SCOPED_TRACE(serverCloses);
        MissionGameTestServer &g = *games[serverCloses ? 0 : 1];
        login->SetGameAddress(GcLoopbackAddr(serverCloses ? 2 : 3, 1));
        SocialTestFrame frame({{UI_MSG_MISSION_DISCONNECTED, 1}});
        s_teardown.clear();
        const uint8_t value[16] = {};
        MissionCliTravelByType(4, value);
        EnterMap(g, 12);
        MissionCliEndSession();
        ASSERT_TRUE(Got(g, 9));
        if (serverCloses)
            g.Peer().Close();
        else
            EvtFakeAdvanceMs(4000);
        ASSERT_TRUE(Pump([] { return !MissionCliIsConnected(); }));
        if (!serverCloses) {
            EXPECT_TRUE(Pump([&] { return g.Peer().WaitClientClosed(0); }));
        }
        EXPECT_EQ(s_teardown.size(), 10u);
        EXPECT_EQ(MissionCliGetMap(), MISSION_MAPS);
        // Left on purpose: code 1, which opens no error box, and nothing kept
        // to reconnect to.
        EXPECT_EQ(frame.Take(), (std::vector<SocialNotice>{{UI_MSG_MISSION_DISCONNECTED, {1}}}));
        EXPECT_FALSE(MissionCliReconnectMatches(MissionCliContextGet()->characterId));
    }
}

}  // namespace
