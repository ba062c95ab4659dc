#include "net/cli/gcapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/rtlstr.h"
#include "base/compress/cmpapi.h"
#include "base/os/exe/exelookup.h"
#include "base/os/exe/testsupport/exefakeclock.h"
#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "base/os/osmem.h"
#include "engine/agent/agapi.h"
#include "engine/event/evtint.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/gr/grperf.h"
#include "net/cli/clportal.h"
#include "net/cli/gcconn.h"
#include "base/rtl/rtlrand.h"
#include "net/cli/gcauthtables.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcint.h"
#include "net/cli/gcstore.h"
#include "net/cli/testsupport/gctestservers.h"
#include "net/gamelib/gmrules.h"

namespace {

// ---- What the user interface receives ----

struct UiMessage {
    uint32_t code;
    std::vector<uint8_t> data;
};
std::vector<UiMessage> s_ui;

void UiHandler(const EventInfo *, const void *eventData) {
    EventMessageHeader head;
    const uint8_t *p = static_cast<const uint8_t *>(GcEventMessage(eventData, &head));
    s_ui.push_back({head.code, std::vector<uint8_t>(p, p + head.bytes)});
}

// The client's context: a background context run by the test thread through
// the fake executive, whose clock moves only when the test says so.
PropContext *s_clientProp;

// One pass of the scheduler; the pass leaves no context current, so the
// client's is made current again for the test's calls.
void Idle() {
    EvtFakeIdle();
    PropContextSet(s_clientProp);
}

void OnClientCreate(const EventInfo *, const void *) {
    s_clientProp = PropContextGet();
    EventRegister(EVENT_MESSAGE, UiHandler, 0);
}

const UiMessage *UiFind(uint32_t code) {
    for (const UiMessage &m : s_ui) {
        if (m.code == code)
            return &m;
    }
    return nullptr;
}

template <class T>
T UiRecord(uint32_t code) {
    T rec{};
    const UiMessage *m = UiFind(code);
    if (m && m->data.size() == sizeof(T))
        memcpy(&rec, m->data.data(), sizeof(T));
    return rec;
}

// ---- Host lookup ----

std::mutex s_hostsMutex;
std::vector<uint32_t> s_hosts;  // network-order addresses the login name resolves to
std::atomic<uint32_t> s_lookups;

int Resolve(const char *, uint32_t *ips, unsigned max, unsigned *count) {
    std::lock_guard<std::mutex> lock(s_hostsMutex);
    ++s_lookups;
    *count = 0;
    for (uint32_t ip : s_hosts) {
        if (*count < max)
            ips[(*count)++] = ip;
    }
    return 0;
}

std::vector<std::u16string> LogLines(HLogQueue queue) {
    std::vector<std::u16string> lines;
    int severity;
    while (const char16_t *line = LogQueueRead(queue, &severity)) {
        if (severity == 4)
            break;
        lines.emplace_back(line);
    }
    return lines;
}

size_t CountLines(const std::vector<std::u16string> &lines, const std::u16string &part) {
    size_t n = 0;
    for (const auto &l : lines)
        n += l.find(part) != std::u16string::npos;
    return n;
}

const uint8_t kZero16[16] = {};

class GcClient : public testing::Test {
public:
    void SetUp() override {
        s_ui.clear();
        EvtFakeInstall();  // starts near the 32-bit wrap
        EventSchedulerReset();
        ASSERT_NE(EventContextCreateBackground(OnClientCreate, 0, nullptr), nullptr);
        EvtFakeIdle();
        ASSERT_NE(s_clientProp, nullptr);
        // The test thread is the context's worker: API calls run on the context.
        PropContextSet(s_clientProp);
        ClPortalResetBehaviour();
        GcAcctClearCharacters();  // only a logout empties the list
        GcStoreClear();
        GcConnReloadLastAddressForTest();
        GcApiSetServerAddress(nullptr);
        // The account outlives a shutdown: an earlier test's character,
        // language and portal option must not reach this one.
        GcApiClearAccount();
        GcAcctClearCharacters();
        GcAcct().language = 0;
        GcApiSetPortalOption(nullptr);
        server = std::make_unique<GcLoginTestServer>();
        GcTestAccount alice;
        alice.name = u"alice";
        alice.password = u"secret";
        alice.characters = {{u"Brannoch", {1, 2, 3}}, {u"Ysolde", {4, 5, 6}}};
        server->AddAccount(alice);
        SetHosts({GcLoopbackIp(1)});
        s_lookups = 0;
        ExeAddrSetResolver(Resolve);
        log = LogQueueCreate(0);
    }

    void TearDown() override {
        if (started)
            GcApiShutdown();
        ExeAddrSetResolver(nullptr);
        EvtFakeQuitAndDrain();
        PropContextSet(nullptr);
        s_clientProp = nullptr;
        EventSchedulerReset();
        EvtFakeRemove();
        server.reset();
        relay.reset();
        game.reset();
        LogQueueDestroy(log);
        GcApiSetServerAddress(nullptr);
        EXPECT_EQ(GcConnGetLiveCount(), 0u);
    }

    static void SetHosts(std::vector<uint32_t> hosts) {
        std::lock_guard<std::mutex> lock(s_hostsMutex);
        s_hosts = std::move(hosts);
    }

    void Start() {
        ASSERT_TRUE(GcApiStartup(server->Port()));
        started = true;
    }

    // Runs the client's context until `pred` holds (real time bounds it only
    // when something is broken).
    bool Pump(const std::function<bool()> &pred, int ms = 5000) { return GcTestPumpClient(s_clientProp, pred, ms); }

    // Waits for the peer to receive a message while the client runs.
    bool PeerGot(MsgTestPeer &peer, uint32_t id, MsgTestPeer::Message *out = nullptr) {
        return Pump([&] { return peer.WaitForMessage(id, out, 0); });
    }

    bool PumpFor(uint32_t code) {
        return Pump([code] { return UiFind(code) != nullptr; });
    }

    GcLoginResult Login(const char16_t *password = u"secret") {
        GcApiPortalLogin(u"alice", password, nullptr, u"hi");
        EXPECT_TRUE(PumpFor(GC_MSG_LOGIN));
        return UiRecord<GcLoginResult>(GC_MSG_LOGIN);
    }

    // The waiting request's result arrives exactly at the reply deadline, as a
    // lost connection, and the connection is closed.
    void ExpectLostAtDeadline(uint32_t result) {
        Idle();
        EvtFakeAdvanceMs(GC_LOGIN_REPLY_SECONDS * 1000 - 1);
        Idle();
        Pump([] { return false; }, 50);
        EXPECT_EQ(UiFind(result), nullptr);
        EvtFakeAdvanceMs(1);
        ASSERT_TRUE(PumpFor(result));
        uint32_t error = 0;
        const UiMessage *m = UiFind(result);
        ASSERT_GE(m->data.size(), sizeof(error));
        memcpy(&error, m->data.data(), sizeof(error));  // every result begins with its error
        EXPECT_EQ(error, uint32_t(GC_ERROR_CONNECTION_LOST));
        EXPECT_TRUE(Pump([&] { return server->Peer().WaitClientClosed(0); }));
    }

    // Logs in, asks what `ask` asks (message `message` to the server, which
    // leaves it unanswered) and checks that the request ends as a lost
    // connection exactly at its deadline, with one log line naming it.
    void ExpectDeadline(uint32_t message, uint32_t result, uint32_t code, void (*ask)()) {
        Start();
        ASSERT_EQ(Login().error, 0u);
        server->OnMessage(message, [](const MsgTestPeer::Message &) { return std::vector<GcRecord>{}; });
        s_ui.clear();
        ask();
        ASSERT_TRUE(PeerGot(server->Peer(), message));
        ExpectLostAtDeadline(result);
        char16_t line[128];
        StrPrintf(line, 128, u"Login server did not answer request %#x within 30 seconds; connection dropped", code);
        EXPECT_EQ(CountLines(LogLines(log), line), 1u);
    }

    // Logs in, plays and enters the game server behind the relay.
    void EnterGame() {
        game = std::make_unique<GcGameTestServer>();
        relay = std::make_unique<GcLoopbackRelay>(GcLoopbackIp(2), server->Port(), game->Port());
        ASSERT_TRUE(relay->Ok());
        server->SetGameAddress(GcLoopbackAddr(2, 1));
        Start();
        ASSERT_EQ(Login().error, 0u);
        GcApiPlay(1, 2, 3, 0xFFFFFFFDu, u"Ysolde", kZero16, kZero16, 5);
        ASSERT_TRUE(PumpFor(GC_MSG_PLAY));
        GcPlayResult play = UiRecord<GcPlayResult>(GC_MSG_PLAY);
        ASSERT_EQ(play.error, 0u);
        GcApiEnterGameServer(7, 8, play.address, 9, 10, 11);
        ASSERT_TRUE(PumpFor(GC_MSG_ENTER_GAME));
    }

    std::unique_ptr<GcLoginTestServer> server;
    std::unique_ptr<GcGameTestServer> game;
    std::unique_ptr<GcLoopbackRelay> relay;
    HLogQueue log = nullptr;
    bool started = false;
};

TEST_F(GcClient, LoginListsTheCharactersAndOpensTheConversation) {
    Start();
    GcLoginResult res = Login();
    EXPECT_EQ(res.error, 0u);
    EXPECT_EQ(std::u16string(res.accountName), u"alice");
    // No character was asked for: the first listed one becomes current.
    EXPECT_EQ(std::u16string(res.characterName), u"Brannoch");
    EXPECT_EQ(res.territory, 3u);
    EXPECT_EQ(res.stateValue, 77u);
    EXPECT_EQ(res.renameCount, 3u);

    GcCharacter c;
    ASSERT_TRUE(GcApiGetCharacter(1, &c));
    EXPECT_EQ(std::u16string(c.name), u"Ysolde");
    EXPECT_EQ(c.summaryBytes, 4u);
    EXPECT_FALSE(GcApiGetCharacter(2, &c));
    EXPECT_EQ(c.name[0], 0);
    EXPECT_EQ(GcApiGetAccountItemCount(9), 5u);
    EXPECT_EQ(GcApiGetAccountItemCount(1), 2u);
    EXPECT_EQ(GcApiGetAccountItemCount(4), 0u);
    EXPECT_EQ(GcApiGetAccountFlags(1), 0x11u);
    EXPECT_TRUE(GcApiIsLoggedIn());

    ASSERT_NE(UiFind(GC_MSG_SERVER_VALUE), nullptr);
    EXPECT_EQ(UiRecord<uint32_t>(GC_MSG_SERVER_VALUE), 1234u);
    EXPECT_EQ(UiRecord<uint32_t>(GC_MSG_ACCOUNT_STATE_VALUE), 77u);
    EXPECT_EQ(UiRecord<uint32_t>(GC_MSG_LOGIN_STATE), 1u);

    // Raw hello, then the opening messages, the CRC, the system information
    // once, and the player status of a login without a character name.
    std::vector<uint8_t> hello = server->Peer().Hello();
    ASSERT_EQ(hello.size(), 16u);
    EXPECT_EQ(hello, MsgRecordBuilder(0x000C0400).U32(37043).U32(1).U32(4).Get());
    MsgTestPeer::Message m;
    ASSERT_TRUE(PeerGot(server->Peer(), 2, &m));
    GcRecordCursor c2(m.record);
    c2.U32();
    EXPECT_EQ(c2.U32(), 37043u);
    ASSERT_TRUE(PeerGot(server->Peer(), 35));
    ASSERT_TRUE(PeerGot(server->Peer(), 15, &m));
    GcRecordCursor c15(m.record);
    c15.U32();
    EXPECT_EQ(c15.U32(), 92u);
    ASSERT_TRUE(PeerGot(server->Peer(), 14, &m));
    EXPECT_EQ(m.record, MsgRecordBuilder(14).U32(1).Get());
    EXPECT_EQ(server->CountReceived(15), 1u);
    EXPECT_EQ(server->CountReceived(56), 1u);
}

TEST_F(GcClient, KeepAliveEvery120SecondsOfTheContextClock) {
    Start();
    ASSERT_TRUE(PumpFor(GC_MSG_SERVER_VALUE));
    MsgTestPeer::Message m;
    ASSERT_TRUE(PeerGot(server->Peer(), 0, &m));
    GcRecordCursor c(m.record);
    c.U32();
    EXPECT_EQ(c.U32() & 1, 1u);
    EXPECT_EQ(server->CountReceived(0), 1u);

    EvtFakeAdvanceMs(119999);
    Idle();
    // A message sent after the pass arrives behind any keep-alive it sent.
    GcApiSetPlayerStatus(7);
    ASSERT_TRUE(Pump([&] { return server->CountReceived(14) == 1; }));
    EXPECT_EQ(server->CountReceived(0), 1u);
    EvtFakeAdvanceMs(1);
    Idle();
    ASSERT_TRUE(Pump([&] { return server->CountReceived(0) == 2; }));
    EvtFakeAdvanceMs(120000);
    Idle();
    ASSERT_TRUE(Pump([&] { return server->CountReceived(0) == 3; }));
}

TEST_F(GcClient, PlayEntersTheGameServerAndTheAgentsGetTheConnection) {
    EnterGame();
    GcEnterResult enter = UiRecord<GcEnterResult>(GC_MSG_ENTER_GAME);
    EXPECT_EQ(enter.error, 0u);
    ASSERT_NE(GcGetGameConn(), nullptr);
    EXPECT_EQ(AgentGetConnection(), GcGetGameConn());

    // The play message carried the values and the current territory; the
    // game hello names the build, the values and the ids.
    MsgTestPeer::Message m;
    ASSERT_TRUE(PeerGot(server->Peer(), 41, &m));
    GcRecordCursor c(m.record);
    c.U32();
    c.U32();
    EXPECT_EQ(c.U32(), 1u);
    c.U32();
    c.U32();
    EXPECT_EQ(c.U32(), 3u);  // territory -3 took the current one
    std::vector<uint8_t> hello = game->Peer().Hello();
    ASSERT_EQ(hello.size(), 64u);
    GcRecordCursor h(hello);
    EXPECT_EQ(h.U32(), 0x000C0500u);
    EXPECT_EQ(h.U32(), 37043u);
    EXPECT_EQ(h.U32(), 1u);
    EXPECT_EQ(h.U32(), 7u);
    EXPECT_EQ(h.U32(), 8u);
    EXPECT_EQ(h.U32(), 9u);
    EXPECT_EQ(GcApiGetCurrentTerritory(), 3u);

    // The game server asks for the frame time and reports server values.
    GrPerfReset();  // no frames drawn: a frame rate of 0
    game->Peer().Send(MsgRecordBuilder(12).Get());
    ASSERT_TRUE(PeerGot(game->Peer(), 11, &m));
    EXPECT_EQ(m.record, MsgRecordBuilder(11).U32(40).Get());
    s_ui.clear();
    game->Peer().Send(MsgRecordBuilder(13).U32(40).Get());
    game->Peer().Send(MsgRecordBuilder(13).U32(60).Get());
    game->Peer().Send(MsgRecordBuilder(13).U32(5001).Get());
    ASSERT_TRUE(Pump([] {
        size_t n = 0;
        for (auto &u : s_ui)
            n += u.code == GC_MSG_SERVER_HISTORY;
        return n == 3;
    }));
    uint32_t latest, average;
    GcApiGetServerStats(&latest, &average);
    EXPECT_EQ(latest, 60u);
    EXPECT_EQ(average, 50u);

    // Leaving: message 9 once, the connection closes 4 seconds later.
    GcApiLogout();
    GcApiLogout();
    ASSERT_TRUE(PeerGot(game->Peer(), 9));
    EvtFakeAdvanceMs(3999);
    Idle();
    EXPECT_NE(GcGetGameConn(), nullptr);
    // The connection still answers: a close made in that pass would have
    // ended it before the reply.
    auto replies = [&] {
        size_t n = 0;
        for (auto &msg : game->Peer().Received())
            n += msg.id == 11;
        return n;
    };
    game->Peer().Send(MsgRecordBuilder(12).Get());
    ASSERT_TRUE(Pump([&] { return replies() == 2; }));
    EXPECT_NE(GcGetGameConn(), nullptr);
    EvtFakeAdvanceMs(1);
    ASSERT_TRUE(Pump([] { return GcGetGameConn() == nullptr; }));
    EXPECT_EQ(AgentGetConnection(), nullptr);
    size_t leaves = 0;
    for (auto &msg : game->Peer().Received())
        leaves += msg.id == 9;
    EXPECT_EQ(leaves, 1u);
}

// A new game server is entered only once the old connection is gone; until
// then the enter request blocks every request behind it.
TEST_F(GcClient, BothServersNoticesReachTheInterfaceAlike) {
    EnterGame();
    struct Case {
        MsgTestPeer *peer;
        uint32_t id, first, second;
        std::u16string title, text;
    };
    const Case cases[] = {
        {&server->Peer(), 13, 1, 2, u"Login", u"going down"},
        {&game->Peer(), 14, 3, 4, u"Game", u"restarting"},
    };
    for (const Case &c : cases) {
        s_ui.clear();
        c.peer->Send(MsgRecordBuilder(c.id).U32(c.first).U32(c.second).String(c.title.c_str(), 256)
                         .String(c.text.c_str(), 256).Get());
        ASSERT_TRUE(PumpFor(GC_MSG_NOTICE)) << c.id;
        const std::vector<uint8_t> &data = UiFind(GC_MSG_NOTICE)->data;
        ASSERT_EQ(data.size(), 2056u) << c.id;
        uint32_t words[2];
        char16_t title[256], text[256];
        memcpy(words, data.data(), sizeof(words));
        memcpy(title, data.data() + 8, sizeof(title));
        memcpy(text, data.data() + 8 + 1024, sizeof(text));
        EXPECT_EQ(words[0], c.first) << c.id;
        EXPECT_EQ(words[1], c.second) << c.id;
        EXPECT_EQ(std::u16string(title), c.title) << c.id;
        EXPECT_EQ(std::u16string(text), c.text) << c.id;
    }
}

TEST_F(GcClient, EnteringAgainWaitsForTheOldGameConnection) {
    EnterGame();
    auto second = std::make_unique<GcGameTestServer>();
    GcLoopbackRelay secondRelay(GcLoopbackIp(3), server->Port(), second->Port());
    ASSERT_TRUE(secondRelay.Ok());
    s_ui.clear();
    GcApiEnterGameServer(1, 2, GcLoopbackAddr(3, 1), 3, 4, 5);
    GcApiRequestValidation();
    ASSERT_TRUE(PeerGot(game->Peer(), 9));
    Pump([] { return false; }, 50);
    EXPECT_EQ(server->CountReceived(23), 0u);
    EXPECT_TRUE(second->Peer().Hello().empty());
    EvtFakeAdvanceMs(4000);
    ASSERT_TRUE(PumpFor(GC_MSG_VALIDATION));
    EXPECT_EQ(UiRecord<GcEnterResult>(GC_MSG_ENTER_GAME).error, 0u);
    EXPECT_EQ(UiRecord<uint32_t>(GC_MSG_GAME_CLOSED), 1u);  // the old one ended by the cancel
    EXPECT_EQ(second->Peer().Hello().size(), 64u);
    EXPECT_NE(GcGetGameConn(), nullptr);
    GcApiLogout();
    EvtFakeAdvanceMs(4000);
    ASSERT_TRUE(Pump([] { return GcGetGameConn() == nullptr; }));
}

TEST_F(GcClient, GameServerRefusingTheHandshakeEndsTheRequestWithItsCode) {
    game = std::make_unique<GcGameTestServer>();
    game->Peer().RefuseHandshake(61);
    relay = std::make_unique<GcLoopbackRelay>(GcLoopbackIp(2), server->Port(), game->Port());
    ASSERT_TRUE(relay->Ok());
    Start();
    ASSERT_EQ(Login().error, 0u);
    GcApiEnterGameServer(1, 2, GcLoopbackAddr(2, 1), 3, 4, 5);
    ASSERT_TRUE(PumpFor(GC_MSG_ENTER_GAME));
    EXPECT_EQ(UiRecord<GcEnterResult>(GC_MSG_ENTER_GAME).error, 61u);
    EXPECT_EQ(GcGetGameConn(), nullptr);
}

TEST_F(GcClient, UnreachableGameServerEndsWithConnectFailedAfterRetries) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    GcApiEnterGameServer(1, 2, GcLoopbackAddr(9, 1), 3, 4, 5);
    ASSERT_TRUE(PumpFor(GC_MSG_ENTER_GAME));
    EXPECT_EQ(UiRecord<GcEnterResult>(GC_MSG_ENTER_GAME).error, 5u);
    EXPECT_EQ(CountLines(LogLines(log), u"Retrying game server connection"), 2u);
}

// Each failure reaches the user interface as the login result's error.
TEST_F(GcClient, LoginFailuresReachTheInterfaceWithTheirCodes) {
    struct Case {
        const char *name;
        std::function<void(GcClient *)> setup;
        const char16_t *password;
        uint32_t error;
    };
    const Case cases[] = {
        {"server error", [](GcClient *t) { t->server->FailMessage(56, 35); }, u"secret", 35},
        {"wrong password", [](GcClient *) {}, u"wrong", 30},
        {"dropped mid-request", [](GcClient *t) { t->server->DropOn(56); }, u"secret", 7},
        {"malformed reply", [](GcClient *t) { t->server->MalformedOn(56); }, u"secret", 7},
        {"oversized reply", [](GcClient *t) { t->server->OversizedOn(56, 4); }, u"secret", 7},
        {"no address", [](GcClient *) { SetHosts({}); }, u"secret", 26},
        {"library status 42", [](GcClient *) { ClPortalGetBehaviour()->loginStatus = 42; }, u"secret", 242},
        {"library status 9", [](GcClient *) { ClPortalGetBehaviour()->loginStatus = 9; }, u"secret", 9},
        {"unhandled notification", [](GcClient *) { ClPortalGetBehaviour()->strayNotifyCode = 5; }, u"secret", 243},
        {"unknown notification", [](GcClient *) { ClPortalGetBehaviour()->strayNotifyCode = 3; }, u"secret", 243},
        {"no game account", [](GcClient *) { ClPortalGetBehaviour()->gameAccountCount = 0; }, u"secret", 244},
        {"two game accounts", [](GcClient *) { ClPortalGetBehaviour()->gameAccountCount = 2; }, u"secret", 245},
        {"no game account, failed",
         [](GcClient *) {
             ClPortalGetBehaviour()->gameAccountCount = 0;
             ClPortalGetBehaviour()->listStatus = 3;
         },
         u"secret", 249},
        {"token refused", [](GcClient *) { ClPortalGetBehaviour()->tokenStatus = 12; }, u"secret", 12},
        {"library missing", [](GcClient *) { ClPortalGetBehaviour()->unavailable = true; }, u"secret", 248},
        {"entry point missing", [](GcClient *) { ClPortalGetBehaviour()->missingEntry = 7; }, u"secret", 248},
    };
    std::vector<std::u16string> lines;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto &l : LogLines(log))
            lines.push_back(l);
        TearDown();
        started = false;
        SetUp();
        c.setup(this);
        Start();
        GcLoginResult res = Login(c.password);
        EXPECT_EQ(res.error, c.error);
        // The account name is known once the library accepted the login.
        if (c.error != 248 && c.error != 26) {
            EXPECT_EQ(std::u16string(res.accountName), u"alice");
        }
    }
    for (auto &l : LogLines(log))
        lines.push_back(l);
    EXPECT_EQ(CountLines(lines, u"Too many Ks1 accounts associated with this portal account (n=2)"), 1u);
    EXPECT_EQ(CountLines(lines, u"Portal function PortalGetUserId not found in DLL"), 1u);
}

TEST_F(GcClient, SeveralGameAccountsAreListedByNameAndTheChosenOneLogsIn) {
    ClPortalGetBehaviour()->gameAccountCount = 2;
    Start();
    EXPECT_EQ(Login().error, 245u);
    GcGameAccountList list{};
    GcApiPortalGetAccountList(&list);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(std::u16string(list.items[0]), u"alice-1");
    EXPECT_EQ(std::u16string(list.items[1]), u"alice-2");
    s_ui.clear();
    GcApiPortalSelectAccount(list.items[1]);
    EXPECT_TRUE(PumpFor(GC_MSG_LOGIN));
    EXPECT_EQ(UiRecord<GcLoginResult>(GC_MSG_LOGIN).error, 0u);

    // The second proof goes to the library as text with the remember flag.
    ClPortalGetBehaviour()->secondaryValue = 4;
    GcApiPortalSecondaryAuth(u"K7-0042", 1);
    EXPECT_EQ(std::u16string(ClPortalGetCalls()->secondaryCode), u"K7-0042");
    EXPECT_EQ(ClPortalGetCalls()->secondaryRemember, 1u);
    GcApiSetPasswordLength(6);
    EXPECT_EQ(GcApiGetPasswordLength(), 6u);
}

TEST_F(GcClient, BadBytesDropTheConnectionWithALogLine) {
    Start();
    server->MalformedOn(56);
    EXPECT_EQ(Login().error, 7u);
    EXPECT_TRUE(server->Peer().WaitClientClosed());
    EXPECT_EQ(CountLines(LogLines(log), u"Login server connection dropped"), 1u);
    // The server was reached: the start-up's report must not say otherwise.
    EXPECT_TRUE(GcConnAuthWasReached());
}

// The account screens read the account data as soon as the login is done:
// a login finished without it is refused, never handed on.
TEST_F(GcClient, LoginWithoutItsAccountDataIsRefused) {
    GcTestAccount bare;
    bare.name = u"bare";
    bare.password = u"secret";
    bare.omitAuthData = true;
    server->AddAccount(bare);
    Start();
    GcApiPortalLogin(u"bare", u"secret", nullptr, u"hi");
    ASSERT_TRUE(PumpFor(GC_MSG_LOGIN));
    EXPECT_EQ(UiRecord<GcLoginResult>(GC_MSG_LOGIN).error, uint32_t(GC_ERROR_REPLY_REFUSED));
    EXPECT_TRUE(server->Peer().WaitClientClosed());
    EXPECT_FALSE(GcApiIsLoggedIn());
    EXPECT_EQ(CountLines(LogLines(log), u"Login server finished the login without its account data; login refused"),
              1u);
}

// A login server that takes the login and never answers: at the deadline of
// the context clock the login ends as a lost connection (the box the player
// gets for one) and the connection is dropped. A login answered in time is
// left alone.
TEST_F(GcClient, UnansweredLoginEndsAsALostConnectionAtItsDeadline) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    EvtFakeAdvanceMs(GC_LOGIN_REPLY_SECONDS * 1000);
    Idle();
    Pump([] { return false; }, 50);
    EXPECT_TRUE(GcApiIsLoggedIn());

    server->OnMessage(56, [](const MsgTestPeer::Message &) { return std::vector<GcRecord>{}; });
    s_ui.clear();
    GcApiPortalLogin(u"alice", u"secret", nullptr, u"hi");
    ASSERT_TRUE(Pump([&] { return server->CountReceived(56) == 2; }));
    ExpectLostAtDeadline(GC_MSG_LOGIN);
    EXPECT_FALSE(GcApiIsLoggedIn());
    EXPECT_EQ(CountLines(LogLines(log), u"Login server did not answer the login within 30 seconds; connection dropped"),
              1u);
}

// Every request the login server leaves unanswered ends at the same
// deadline as the login: the player gets the lost-connection path back.
TEST_F(GcClient, UnansweredSelectEndsAsALostConnectionAtItsDeadline) {
    ExpectDeadline(10, GC_MSG_SELECT_CHARACTER, GC_TRANS_SELECT_CHARACTER, [] { GcApiSelectCharacter(u"Ysolde"); });
}

TEST_F(GcClient, UnansweredPlayEndsAsALostConnectionAtItsDeadline) {
    ExpectDeadline(41, GC_MSG_PLAY, GC_TRANS_PLAY,
                   [] { GcApiPlay(1, 2, 3, 0xFFFFFFFDu, u"Ysolde", kZero16, kZero16, 5); });
}

TEST_F(GcClient, UnreachableServerIsRetriedOnceThenReported) {
    SetHosts({GcLoopbackIp(9)});
    Start();
    // The start-up connection is retried once too; a login that arrives after
    // it gave up opens its own, so the login waits for it to settle first.
    ASSERT_TRUE(Pump([] { return GcConnGetStatus() == GC_ERROR_UNREACHABLE && !GcConnGetLiveCount(); }));
    std::vector<std::u16string> lines = LogLines(log);
    EXPECT_EQ(CountLines(lines, u"Retrying auth server connection"), 1u);
    EXPECT_EQ(Login().error, 58u);
    lines = LogLines(log);
    EXPECT_EQ(CountLines(lines, u"Retrying auth server connection"), 1u);
    // A later request starts a new attempt, retried once as well.
    s_ui.clear();
    EXPECT_EQ(Login().error, 58u);
    lines = LogLines(log);
    EXPECT_EQ(CountLines(lines, u"Retrying auth server connection"), 1u);
    EXPECT_FALSE(GcConnAuthWasReached());
}

TEST_F(GcClient, RememberedAddressIsUsedOnlyWhenTheLookupStillHasIt) {
    // Dead addresses beside the live one: only the remembered address can
    // reach the server deterministically.
    SetHosts({GcLoopbackIp(3), GcLoopbackIp(1), GcLoopbackIp(4), GcLoopbackIp(5)});
    GcConnStoreLastAddress(GcLoopbackAddr(1, server->Port()));
    GcConnReloadLastAddressForTest();
    Start();
    EXPECT_EQ(Login().error, 0u);
}

TEST_F(GcClient, RememberedAddressMissingFromTheLookupIsNotUsed) {
    SetHosts({GcLoopbackIp(3), GcLoopbackIp(4)});
    GcConnStoreLastAddress(GcLoopbackAddr(1, server->Port()));
    GcConnReloadLastAddressForTest();
    Start();
    EXPECT_EQ(Login().error, 58u);
}

TEST_F(GcClient, FixedServerAddressNeedsNoLookup) {
    std::string port = std::to_string(server->Port());
    std::u16string text = u"127.0.0.1:" + std::u16string(port.begin(), port.end());
    ASSERT_TRUE(GcApiSetServerAddress(text.c_str()));
    Start();
    EXPECT_EQ(Login().error, 0u);
    EXPECT_EQ(s_lookups.load(), 0u);
    EXPECT_EQ(CountLines(LogLines(log), u"AuthSrv (127.0.0.1:"), 1u);
}

TEST_F(GcClient, RequestsRunOneAfterAnother) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    // The select is held unanswered: the delete behind it is not sent.
    server->OnMessage(10, [](const MsgTestPeer::Message &) { return std::vector<GcRecord>{}; });
    GcApiSelectCharacter(u"Ysolde");
    GcApiDeleteCharacter(u"Brannoch");
    ASSERT_TRUE(PeerGot(server->Peer(), 10));
    Pump([] { return false; }, 50);
    EXPECT_EQ(server->CountReceived(7), 0u);
    GcApiCancelRequest(GC_TRANS_SELECT_CHARACTER);
    ASSERT_TRUE(PumpFor(GC_MSG_DELETE_CHARACTER));
    EXPECT_EQ(UiRecord<GcSelectResult>(GC_MSG_SELECT_CHARACTER).error, 1u);
    EXPECT_EQ(UiRecord<GcNameResult>(GC_MSG_DELETE_CHARACTER).error, 0u);
    GcCharacter c;
    GcApiGetCharacterByName(u"Brannoch", &c);
    EXPECT_EQ(c.state, 3600u);
}

TEST_F(GcClient, LostConnectionEndsTheWaitingRequestAndTheLoginState) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    server->DropOn(9);
    s_ui.clear();
    const uint8_t summary[3] = {1, 2, 3};
    GcApiCreateCharacter(u"Neve", kZero16, 3, summary);
    ASSERT_TRUE(PumpFor(GC_MSG_CREATE_CHARACTER));
    EXPECT_EQ(UiRecord<GcCreateCharacterResult>(GC_MSG_CREATE_CHARACTER).error, 7u);
    ASSERT_TRUE(PumpFor(GC_MSG_LOGIN_STATE));
    EXPECT_EQ(UiRecord<uint32_t>(GC_MSG_LOGIN_STATE), 0u);
    EXPECT_EQ(CountLines(LogLines(log), u"Login server connection lost"), 1u);
}

TEST_F(GcClient, AccountDataUploadsInChunksOnlyWhenItChanged) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    TArray<uint8_t> data;
    GcApiGetAuthData(&data);
    EXPECT_EQ(std::vector<uint8_t>(data.Ptr(), data.Term()), std::vector<uint8_t>({'a', 'b', 'c'}));
    EXPECT_TRUE(GcApiSetAuthData(3, "abc"));  // unchanged: no request
    EXPECT_TRUE(GcApiSetAuthData(0, nullptr));
    // While the upload is under way the data counts as pending.
    ASSERT_TRUE(PumpFor(GC_MSG_AUTH_DATA));
    EXPECT_EQ(UiRecord<uint32_t>(GC_MSG_AUTH_DATA), 0u);
    MsgTestPeer::Message m;
    ASSERT_TRUE(PeerGot(server->Peer(), 33, &m));
    GcRecordCursor total(m.record);
    total.U32();
    total.U32();
    EXPECT_EQ(total.U32(), 0u);
    ASSERT_TRUE(PeerGot(server->Peer(), 32, &m));
    GcRecordCursor chunk(m.record);
    chunk.U32();
    chunk.U32();
    EXPECT_EQ(chunk.U32(), 0u);  // one empty chunk
    EXPECT_EQ(server->CountReceived(32), 1u);

    std::vector<uint8_t> big(1100);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i);
    EXPECT_TRUE(GcApiSetAuthData(uint32_t(big.size()), big.data()));
    ASSERT_TRUE(Pump([&] { return server->CountReceived(32) == 4; }));
    EXPECT_EQ(server->CountReceived(33), 2u);
}

// The server's error word for an upload is stored as the data's state: the
// all-ones word must not leave the data pending (and unreadable) for good.
TEST_F(GcClient, AccountDataErrorOfAllOnesIsTakenAsRefused) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    server->FailMessage(32, 0xFFFFFFFFu);
    s_ui.clear();
    EXPECT_TRUE(GcApiSetAuthData(2, "xy"));
    ASSERT_TRUE(PumpFor(GC_MSG_AUTH_DATA));
    EXPECT_EQ(UiRecord<uint32_t>(GC_MSG_AUTH_DATA), uint32_t(GC_ERROR_REPLY_REFUSED));
    TArray<uint8_t> data;
    GcApiGetAuthData(&data);
    EXPECT_EQ(std::vector<uint8_t>(data.Ptr(), data.Term()), std::vector<uint8_t>({'x', 'y'}));
    EXPECT_TRUE(GcApiSetAuthData(1, "z"));  // not pending: a new upload starts
    EXPECT_EQ(CountLines(LogLines(log), u"taken as refused"), 1u);
}

TEST_F(GcClient, AccountMessagesAndCountsReachTheInterface) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    s_ui.clear();
    const uint8_t id[16] = {9, 9, 9};
    server->Peer().Send(MsgRecordBuilder(16).U32(1).U32(0).Zeros(16).String(u"Mira", 20).String(u"", 20)
                            .String(u"first", 256).Get());
    server->Peer().Send(MsgRecordBuilder(18).U32(2).U32(0).Bytes(id, 16).String(u"Oren", 20).String(u"", 20)
                            .String(u"second", 256).Get());
    server->Peer().Send(MsgRecordBuilder(19).U32(0).Get());
    ASSERT_TRUE(PumpFor(GC_MSG_ACCOUNT_MESSAGES));
    EXPECT_EQ(UiRecord<uint32_t>(GC_MSG_ACCOUNT_MESSAGES), 2u);
    ASSERT_NE(UiFind(GC_MSG_ACCOUNT_MESSAGE), nullptr);
    EXPECT_EQ(UiFind(GC_MSG_ACCOUNT_MESSAGE)->data, std::vector<uint8_t>(id, id + 16));
    GcAccountMessage info;
    ASSERT_TRUE(GcApiGetAccountMessage(id, &info));
    EXPECT_EQ(std::u16string(info.text), u"second");
    EXPECT_EQ(info.value, 2u);

    // District counts: types at or above 11 only add to the total.
    server->OnMessage(11, [](const MsgTestPeer::Message &msg) {
        GcRecordCursor c(msg.record);
        c.U32();
        return std::vector<GcRecord>{
            MsgRecordBuilder(26).U32(c.U32()).U32(3).U32(0).U32(5).U32(10).U32(7).U32(12).U32(2).Zeros(8 * 8).Get()};
    });
    GcApiQueryDistrictCounts(1, 2, 3);
    ASSERT_TRUE(PumpFor(GC_MSG_DISTRICT_COUNTS));
    GcDistrictResult counts = UiRecord<GcDistrictResult>(GC_MSG_DISTRICT_COUNTS);
    EXPECT_EQ(counts.error, 0u);
    EXPECT_EQ(counts.counts[0], 5u);
    EXPECT_EQ(counts.counts[10], 7u);
    EXPECT_EQ(counts.total, 14u);
    MsgTestPeer::Message m;
    ASSERT_TRUE(PeerGot(server->Peer(), 11, &m));
    GcRecordCursor c(m.record);
    c.U32();
    c.U32();
    EXPECT_EQ(c.U32(), 1u);
    EXPECT_EQ(c.U32(), 3u);  // first, third, second
    EXPECT_EQ(c.U32(), 2u);
}

// Character replies and account messages are capped: a server past a cap
// loses the connection with a log line, one at the cap is served.
TEST_F(GcClient, CharacterListIsCappedAndLooksNamesUpDirectly) {
    // The long list arrives in many reads: what was queued after the drop
    // is not parsed, so the drop is logged once.
    for (uint32_t count : {GC_CHARACTERS_MAX, GC_CHARACTERS_MAX + 1, 6000u}) {
        SCOPED_TRACE(count);
        TearDown();
        started = false;
        SetUp();
        GcTestAccount many;
        many.name = u"many";
        many.password = u"secret";
        for (uint32_t i = 0; i < count; ++i) {
            std::u16string name = u"Hero";
            for (uint32_t v = i + 1; v; v /= 10)
                name.insert(name.begin() + 4, char16_t(u'0' + v % 10));
            many.characters.push_back({name, {uint8_t(i), uint8_t(i >> 8)}});
        }
        server->AddAccount(many);
        Start();
        GcApiPortalLogin(u"many", u"secret", nullptr, u"hi");
        ASSERT_TRUE(PumpFor(GC_MSG_LOGIN));
        GcLoginResult res = UiRecord<GcLoginResult>(GC_MSG_LOGIN);
        std::vector<std::u16string> lines = LogLines(log);
        if (count <= GC_CHARACTERS_MAX) {
            EXPECT_EQ(res.error, 0u);
            GcCharacter c;
            GcApiGetCharacterByName(u"Hero200", &c);
            EXPECT_EQ(c.id[0], 199);
            EXPECT_FALSE(GcApiGetCharacter(count, &c));
            EXPECT_EQ(CountLines(lines, u"characters; connection dropped"), 0u);
        } else {
            EXPECT_EQ(res.error, 7u);
            EXPECT_TRUE(server->Peer().WaitClientClosed());
            EXPECT_EQ(CountLines(lines, u"Login server sent more than 256 characters; connection dropped"), 1u);
            EXPECT_EQ(CountLines(lines, u"Login server connection dropped: its bytes could not be read"), 1u);
        }
    }
}

TEST_F(GcClient, AccountMessagesAreCapped) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    for (uint32_t i = 0; i < GC_ACCOUNT_MESSAGES_MAX; ++i) {
        const uint8_t id[16] = {uint8_t(i), uint8_t(i >> 8), 1};
        server->Peer().Send(MsgRecordBuilder(i % 2 ? 16 : 18).U32(i).U32(0).Bytes(id, 16).String(u"Mira", 20)
                                .String(u"", 20).String(u"text", 256).Get());
    }
    s_ui.clear();
    server->Peer().Send(MsgRecordBuilder(19).U32(0).Get());
    ASSERT_TRUE(PumpFor(GC_MSG_ACCOUNT_MESSAGES));
    EXPECT_EQ(UiRecord<uint32_t>(GC_MSG_ACCOUNT_MESSAGES), GC_ACCOUNT_MESSAGES_MAX);
    const uint8_t last[16] = {uint8_t(GC_ACCOUNT_MESSAGES_MAX - 1), uint8_t((GC_ACCOUNT_MESSAGES_MAX - 1) >> 8), 1};
    GcAccountMessage info;
    EXPECT_TRUE(GcApiGetAccountMessage(last, &info));
    server->Peer().Send(MsgRecordBuilder(16).U32(0).U32(0).Zeros(16).String(u"Mira", 20).String(u"", 20)
                            .String(u"one too many", 256).Get());
    EXPECT_TRUE(Pump([&] { return server->Peer().WaitClientClosed(0); }));
    EXPECT_EQ(CountLines(LogLines(log), u"Login server sent more than 1024 account messages; connection dropped"), 1u);
    EXPECT_FALSE(GcApiIsLoggedIn());
}

// Network events come from record files in playback: short records and
// connection types of no connection are ignored with a log line.
TEST_F(GcClient, MalformedNetworkEventsAreIgnored) {
    Start();
    GcConnectedRecord rec{};
    rec.type = 7;
    rec.connId = 4242;
    const uint32_t badType = 9;
    const struct {
        uint32_t code;
        const void *data;
        uint32_t bytes;
    } cases[] = {
        {GC_NET_CONNECTED, &rec, 12},
        {GC_NET_CONNECTED, &rec, sizeof(rec)},  // type 7
        {GC_NET_CONNECT_FAILED, &badType, 2},
        {GC_NET_CONNECT_FAILED, &badType, 4},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(GcSrvHandle(c.code, 0, c.data, c.bytes));
    EXPECT_EQ(CountLines(LogLines(log), u"Network event"), 4u);
    EXPECT_EQ(Login().error, 0u);
}

// A server that accepts and never sends its key record is dropped after the
// handshake time of the context clock. That counts as a failed attempt: the
// login server is tried once more at the same address, the game server twice;
// then the waiting request ends as for a server that cannot be reached.
TEST_F(GcClient, LoginServerWithholdingItsKeyIsRetriedOnceThenReported) {
    std::vector<std::u16string> lines;  // reading the queue empties it
    auto count = [&](const std::u16string &part) {
        for (std::u16string &line : LogLines(log))
            lines.push_back(std::move(line));
        return CountLines(lines, part);
    };
    server->Peer().WithholdHandshake();
    Start();
    ASSERT_TRUE(Pump([&] { return !server->Peer().ClientPublic().empty(); }));
    Idle();
    GcApiPortalLogin(u"alice", u"secret", nullptr, u"hi");
    Idle();
    EXPECT_EQ(UiFind(GC_MSG_LOGIN), nullptr);
    EvtFakeAdvanceMs(GC_HANDSHAKE_SECONDS * 1000 - 1);
    Idle();
    EXPECT_EQ(count(u"Login server sent no key record"), 0u);
    const std::vector<uint8_t> firstKey = server->Peer().ClientPublic();
    EvtFakeAdvanceMs(1);
    ASSERT_TRUE(Pump([&] { return server->Peer().Connections() == 2 && server->Peer().ClientPublic() != firstKey; }));
    EXPECT_EQ(count(u"Login server sent no key record within 30 seconds; connection dropped"), 1u);
    EXPECT_EQ(count(u"Retrying auth server connection"), 1u);
    EXPECT_EQ(UiFind(GC_MSG_LOGIN), nullptr);  // the login waits for the retry

    EvtFakeAdvanceMs(GC_HANDSHAKE_SECONDS * 1000);
    ASSERT_TRUE(PumpFor(GC_MSG_LOGIN));
    EXPECT_EQ(UiRecord<GcLoginResult>(GC_MSG_LOGIN).error, uint32_t(GC_ERROR_UNREACHABLE));
    EXPECT_EQ(count(u"Login server sent no key record"), 2u);
    EXPECT_EQ(count(u"Retrying auth server connection"), 1u);
    EXPECT_TRUE(Pump([&] { return server->Peer().WaitClientClosed(0); }));
    EXPECT_EQ(server->Peer().Connections(), 2u);
}

TEST_F(GcClient, GameServerWithholdingItsKeyIsRetriedTwiceThenEndsTheEnterRequest) {
    game = std::make_unique<GcGameTestServer>();
    std::vector<std::u16string> lines;  // reading the queue empties it
    auto count = [&](const std::u16string &part) {
        for (std::u16string &line : LogLines(log))
            lines.push_back(std::move(line));
        return CountLines(lines, part);
    };
    game->Peer().WithholdHandshake();
    relay = std::make_unique<GcLoopbackRelay>(GcLoopbackIp(2), server->Port(), game->Port());
    ASSERT_TRUE(relay->Ok());
    Start();
    ASSERT_EQ(Login().error, 0u);
    GcApiEnterGameServer(1, 2, GcLoopbackAddr(2, 1), 3, 4, 5);
    std::vector<uint8_t> previousKey;
    for (uint32_t attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // The attempt's key record reached the server: its handshake time runs.
        ASSERT_TRUE(Pump([&] {
            const std::vector<uint8_t> key = game->Peer().ClientPublic();
            return game->Peer().Connections() == attempt && !key.empty() && key != previousKey;
        }));
        previousKey = game->Peer().ClientPublic();
        EXPECT_EQ(UiFind(GC_MSG_ENTER_GAME), nullptr);
        EXPECT_EQ(count(u"Retrying game server connection"), attempt - 1);
        EvtFakeAdvanceMs(GC_HANDSHAKE_SECONDS * 1000);
        Idle();
    }
    ASSERT_TRUE(PumpFor(GC_MSG_ENTER_GAME));
    EXPECT_EQ(UiRecord<GcEnterResult>(GC_MSG_ENTER_GAME).error, 5u);
    EXPECT_EQ(count(u"Game server sent no key record"), 3u);
    EXPECT_EQ(count(u"Retrying game server connection"), 2u);
    EXPECT_TRUE(Pump([&] { return game->Peer().WaitClientClosed(0); }));
    EXPECT_EQ(game->Peer().Connections(), 3u);
    EXPECT_EQ(GcGetGameConn(), nullptr);
}

// A server that sends faster than the client handles its events is held back:
// reading stops while a connection's undelivered bytes pass the limit.
TEST_F(GcClient, FloodingServerIsHeldBackWhileItsEventsWait) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    EventContext *context = GcEventGetContext();
    ASSERT_NE(context, nullptr);
    const std::u16string text(2000, u'f');
    const GcRecord flood = MsgRecordBuilder(4).U32(0x7777).String(text, 2048).Get();
    const uint32_t count = 8 * GC_CONN_UNDELIVERED_MAX / uint32_t(flood.size());
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (uint32_t i = 0; i < count; ++i)
            server->Peer().Send(flood);
        done = true;
    });
    // Nothing handles the events now: the queue would grow with the whole
    // flood (eight times the limit) if reading went on. The queue counts each
    // event's header too, and a slow machine reads in small pieces.
    const uint32_t ceiling = 2 * GC_CONN_UNDELIVERED_MAX;
    EXPECT_TRUE(ExeTestWaitUntil([&] { return EvtQueueBytesPending(&context->posted) > GC_CONN_UNDELIVERED_MAX; },
                                 20000));
    // Past the limit: the rest of the flood would follow within this time.
    EXPECT_FALSE(ExeTestWaitUntil([&] { return done || EvtQueueBytesPending(&context->posted) > ceiling; }, 2000));
    // Handling the events lets the rest in; the connection stays.
    EXPECT_TRUE(Pump([&] { return done.load(); }, 60000));
    sender.join();
    EXPECT_TRUE(Pump([&] { return EvtQueueBytesPending(&context->posted) == 0; }));
    EXPECT_TRUE(GcApiIsLoggedIn());
    EXPECT_EQ(server->Peer().Connections(), 1u);
}

TEST_F(GcClient, PasswordChangesAnswerTheChallengeWithAFreshNonce) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    for (uint32_t id : {25u, 5u}) {
        server->OnMessage(id, [](const MsgTestPeer::Message &msg) {
            GcRecordCursor c(msg.record);
            c.U32();
            return std::vector<GcRecord>{MsgRecordBuilder(3).U32(c.U32()).U32(0).Get()};
        });
    }
    GcApiChangePassword(u"secret", u"newer");
    GcApiChangePassword(u"secret", u"newer");
    GcApiChangeEmail(u"Alice@Example.org", u"secret");
    ASSERT_TRUE(PumpFor(GC_MSG_CHANGE_EMAIL));
    std::vector<MsgTestPeer::Message> got = server->Received();
    uint8_t digest[20], expected[20];
    GmPasswordDigest(u"alice", u"secret", digest);
    std::vector<uint32_t> nonces;
    for (const auto &msg : got) {
        if (msg.id != 25 && msg.id != 5)
            continue;
        GcRecordCursor c(msg.record);
        c.U32();
        c.U32();
        uint32_t nonce = c.U32();
        nonces.push_back(nonce);
        GmChallengeResponse(nonce, 0x5EED1234, digest, expected);
        EXPECT_EQ(c.Bytes(20), GcRecord(expected, expected + 20));
        if (msg.id == 5) {
            uint8_t newDigest[20];
            GmPasswordDigest(u"alice@example.org", u"secret", newDigest);
            EXPECT_EQ(c.Bytes(20), GcRecord(newDigest, newDigest + 20));
            EXPECT_EQ(c.Text(64), u"alice@example.org");
        }
    }
    ASSERT_EQ(nonces.size(), 3u);
    EXPECT_NE(nonces[0], nonces[1]);
    GcChangeEmailResult res = UiRecord<GcChangeEmailResult>(GC_MSG_CHANGE_EMAIL);
    EXPECT_EQ(res.error, 0u);
    EXPECT_EQ(std::u16string(res.newEmail), u"alice@example.org");
}

// A record of the definition with random values in a well-formed frame.
GcRecord RandomRecord(const MsgRecvDef &def, CRandom *rnd, uint32_t trans) {
    MsgRecordBuilder b(def.cmds[0]);
    const uint32_t *end = def.cmds + def.count;
    bool first = true;
    for (const uint32_t *w = def.cmds + 1; w < end; ++w) {
        uint32_t type = MSG_FIELD_TYPE_GET(*w), count = MSG_FIELD_COUNT_GET(*w);
        switch (type) {
        case MSG_FIELD_INTEGER:
            b.U32(first && rnd->Next() % 2 ? trans : rnd->Next() & (count == 4 ? 0xFFFFFFFFu : (1u << (8 * count)) - 1));
            break;
        case MSG_FIELD_DATA:
        case MSG_FIELD_DATA_ALT:
            for (uint32_t i = 0; i < count; ++i)
                b.Bytes(std::vector<uint8_t>{uint8_t(rnd->Next())}.data(), 1);
            break;
        case MSG_FIELD_STRING: {
            std::u16string text(rnd->Next() % count, u'x');
            for (char16_t &c : text)
                c = char16_t(1 + rnd->Next() % 0xFFFE);
            b.String(text, count);
            break;
        }
        case MSG_FIELD_VAR_COUNT: {
            uint32_t elemBytes = 1u << MSG_FIELD_INDEX_GET(*w);
            uint32_t n = rnd->Next() % (count + 1);
            b.U32(n);
            for (uint32_t i = 0; i < count * elemBytes; ++i)
                b.Bytes(std::vector<uint8_t>{uint8_t(i < n * elemBytes ? rnd->Next() : 0)}.data(), 1);
            ++w;  // the block word
            break;
        }
        case MSG_FIELD_STRUCT: {
            uint32_t n = rnd->Next() % (count + 1);
            b.U32(n);
            uint32_t fields = uint32_t(end - w - 1);
            for (uint32_t i = 0; i < count * fields; ++i)
                b.U32(rnd->Next() & 0xFF);
            w = end;
            break;
        }
        default:
            break;
        }
        first = false;
    }
    return b.Get();
}

// Every reply of the protocol with random values, some aimed at a waiting
// login: the client may drop the connection but never stops.
TEST_F(GcClient, RandomRepliesNeverEndTheClient) {
    Start();
    std::atomic<uint32_t> trans{0};
    server->OnMessage(56, [&](const MsgTestPeer::Message &msg) {
        GcRecordCursor c(msg.record);
        c.U32();
        trans = c.U32();
        return std::vector<GcRecord>{};
    });
    GcApiPortalLogin(u"alice", u"secret", nullptr, u"");
    ASSERT_TRUE(Pump([&] { return trans.load() != 0; }));
    CRandom rnd(7);
    for (int round = 0; round < 4; ++round) {
        for (uint32_t i = 0; i < GC_AUTH_RECV_COUNT; ++i) {
            uint32_t id = g_gcAuthRecvDefs[i].cmds[0];
            if (id == 23 || id == 31)  // these may rightly drop the connection: sent last
                continue;
            server->Peer().Send(RandomRecord(g_gcAuthRecvDefs[i], &rnd, trans));
        }
        Pump([] { return false; }, 20);
    }
    for (uint32_t i = 0; i < GC_AUTH_RECV_COUNT; ++i) {
        uint32_t id = g_gcAuthRecvDefs[i].cmds[0];
        if (id == 23 || id == 31)
            server->Peer().Send(RandomRecord(g_gcAuthRecvDefs[i], &rnd, trans));
    }
    server->Peer().Send(GcLoginTestServer::MotdChunk(nullptr, 0));
    Pump([] { return false; }, 50);
    // Messages that only post notices got through.
    for (uint32_t code : {40u, 41u, 44u, 45u})
        EXPECT_NE(UiFind(code), nullptr) << code;
}

TEST_F(GcClient, CatalogueTakes128ItemsAndEndsWithError10OnMore) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    for (uint32_t id : {39u, 48u}) {
        uint32_t items = id == 39 ? 128 : 129;
        server->OnMessage(id, [items](const MsgTestPeer::Message &msg) {
            GcRecordCursor c(msg.record);
            c.U32();
            uint32_t trans = c.U32();
            std::vector<GcRecord> out;
            for (uint32_t i = 0; i < items; ++i) {
                float f = float(i) + 0.5f;
                MsgRecordBuilder b(35);
                b.U32(trans).U32(1000 + i);
                for (int k = 0; k < 12; ++k)
                    b.Bytes(&f, 4);
                out.push_back(b.String(u"", 16).Get());
            }
            out.push_back(MsgRecordBuilder(29).U32(trans).U32(5).U32(6).Get());
            return out;
        });
    }
    GcApiStoreGetCatalogue();
    ASSERT_TRUE(PumpFor(GC_MSG_STORE_CATALOGUE));
    auto full = std::make_unique<GcCatalogueResult>(UiRecord<GcCatalogueResult>(GC_MSG_STORE_CATALOGUE));
    EXPECT_EQ(full->error, 0u);
    EXPECT_EQ(full->itemCount, 128u);
    EXPECT_EQ(full->items[127], 1127u);
    EXPECT_EQ(full->blocks[2][3][127], 127.5f);
    EXPECT_EQ(full->values[1], 6u);
    s_ui.clear();
    GcApiStoreGetCatalogueAlt();
    ASSERT_TRUE(PumpFor(GC_MSG_STORE_CATALOGUE));
    EXPECT_EQ(UiRecord<GcCatalogueResult>(GC_MSG_STORE_CATALOGUE).error, 10u);
}

// Replies finish the store requests: 28 and 30 fill them, 3 ends them.
TEST_F(GcClient, StorePurchaseAndQuotesKeepTheirReplies) {
    Start();
    ASSERT_EQ(Login().error, 0u);
    float amounts[5] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
    for (uint32_t id : {54u, 43u}) {
        server->OnMessage(id, [id, &amounts](const MsgTestPeer::Message &msg) {
            GcRecordCursor c(msg.record);
            c.U32();
            uint32_t trans = c.U32();
            MsgRecordBuilder amountsReply(30);
            amountsReply.U32(trans).U32(11).U32(22).U32(33).Bytes(amounts, 20);
            std::vector<GcRecord> out{amountsReply.Get()};
            if (id == 54)
                out.push_back(MsgRecordBuilder(28).U32(trans).U32(44).Get());
            else
                out.push_back(MsgRecordBuilder(31).U32(trans).U32(2).U32(7).U32(8).Zeros(56).U32(2).U32(9).U32(10)
                                  .Zeros(56).Get());
            out.push_back(MsgRecordBuilder(3).U32(trans).U32(0).Get());
            return out;
        });
    }
    const uint32_t values[5] = {1, 2, 3, 4, 5};
    const uint32_t ids[2] = {100, 200}, quantities[2] = {1, 3};
    const char16_t *texts[11] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j", u"k"};
    GcApiStorePurchase(2, ids, quantities, values, u"4111222233334444", u"123", u"1/29", texts);
    GcApiStorePriceQuote(2, ids, quantities);
    ASSERT_TRUE(PumpFor(GC_MSG_STORE_PRICE_QUOTE));
    GcPurchaseResult bought = UiRecord<GcPurchaseResult>(GC_MSG_STORE_PURCHASE);
    EXPECT_EQ(bought.error, 0u);
    EXPECT_EQ(bought.value1, 44u);  // reply 28 came last
    EXPECT_EQ(bought.value3, 33u);
    EXPECT_EQ(bought.value2, 22u);
    EXPECT_EQ(bought.floats[2], -3.5f);
    EXPECT_EQ(bought.floats[4], 5.5f);
    GcPriceQuoteResult quote = UiRecord<GcPriceQuoteResult>(GC_MSG_STORE_PRICE_QUOTE);
    EXPECT_EQ(quote.error, 0u);
    EXPECT_EQ(quote.count, 2u);
    EXPECT_EQ(quote.list2[1], 10u);

    MsgTestPeer::Message m;
    ASSERT_TRUE(PeerGot(server->Peer(), 54, &m));
    GcRecordCursor c(m.record);
    for (int i = 0; i < 7; ++i)
        c.U32();
    GcRecord block = c.Bytes(256);
    EXPECT_NE(block, GcRecord(256, 0));  // the card travels encrypted
    EXPECT_EQ(c.Text(32), u"4444");
    for (int i = 0; i < 6; ++i)
        c.Text(std::vector<uint32_t>{64, 64, 28, 4, 4, 12}[i]);
    EXPECT_EQ(c.Text(8), u"01/29");

    // A quote whose lists disagree is refused with the connection.
    server->OnMessage(43, [](const MsgTestPeer::Message &msg) {
        GcRecordCursor q(msg.record);
        q.U32();
        uint32_t trans = q.U32();
        return std::vector<GcRecord>{
            MsgRecordBuilder(31).U32(trans).U32(2).Zeros(64).U32(3).Zeros(64).Get()};
    });
    s_ui.clear();
    GcApiStorePriceQuote(2, ids, quantities);
    ASSERT_TRUE(PumpFor(GC_MSG_STORE_PRICE_QUOTE));
    EXPECT_EQ(UiRecord<GcPriceQuoteResult>(GC_MSG_STORE_PRICE_QUOTE).error, 7u);
}

GcRecord MotdFile(const std::vector<uint8_t> &text, uint32_t sizeField) {
    std::vector<uint8_t> packed(text.size() + 1024);
    uint32_t packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, text.data(), uint32_t(text.size()), nullptr, 0, 0);
    GcRecord file = MsgRecordBuilder(sizeField).U32(CrcCompute(0, text.data(), text.size())).Get();
    file.insert(file.end(), packed.begin(), packed.begin() + packedBytes);
    return file;
}

TEST_F(GcClient, MessageOfTheDayArrivesInChunks) {
    std::vector<uint8_t> text(3000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t("welcome to the isles "[i % 21]);
    GcRecord file = MotdFile(text, uint32_t(text.size()));
    std::vector<GcRecord> chunks;
    for (size_t at = 0; at < file.size(); at += 100)
        chunks.push_back(GcLoginTestServer::MotdChunk(file.data() + at, uint32_t(std::min<size_t>(100, file.size() - at))));
    chunks.push_back(GcLoginTestServer::MotdChunk(nullptr, 0));
    server->SendMotdAfterHello(chunks);
    Start();
    ASSERT_TRUE(PumpFor(GC_MSG_MOTD));
    EXPECT_EQ(GcApiGetMotdState(), 0u);
    TArray<uint8_t> stored;
    ASSERT_TRUE(GcStoreRead(GC_STORE_FILE_MOTD, 0, &stored));
    EXPECT_EQ(std::vector<uint8_t>(stored.Ptr(), stored.Term()), text);
    EXPECT_EQ(Login().error, 0u);
}

// A file that is too large, does not decompress or fails its CRC is
// discarded with code 51 and the conversation goes on.
TEST_F(GcClient, BadMessageOfTheDayIsDiscardedAndTheConnectionGoesOn) {
    std::vector<uint8_t> text(200, 'x');
    std::vector<uint8_t> large(0x8001);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = uint8_t(i * 7 + i / 13);
    GcRecord corrupt = MotdFile(text, 200);
    for (size_t i = 8; i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5A;
    GcRecord badCrc = MotdFile(text, 200);
    badCrc[4] ^= 1;
    const struct {
        const char *what;
        GcRecord file;
    } cases[] = {
        {"size field 0x8001", MotdFile(text, 0x8001)},
        {"size field 0xFFFFFFFF", MotdFile(text, 0xFFFFFFFFu)},
        {"size field below the data", MotdFile(text, 100)},
        {"a file of 0x8001 bytes", MotdFile(large, uint32_t(large.size()))},
        {"corrupt compressed data", corrupt},
        {"wrong CRC", badCrc},
        {"shorter than its header", GcRecord{1, 2, 3}},
        {"chunks past any file's size", GcRecord(70000, 0x33)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        started = false;
        SetUp();
        std::vector<GcRecord> chunks;
        for (size_t at = 0; at < c.file.size(); at += 4096)
            chunks.push_back(GcLoginTestServer::MotdChunk(c.file.data() + at,
                                                          uint32_t(std::min<size_t>(4096, c.file.size() - at))));
        chunks.push_back(GcLoginTestServer::MotdChunk(nullptr, 0));
        server->SendMotdAfterHello(chunks);
        Start();
        ASSERT_TRUE(PumpFor(GC_MSG_MOTD));
        TArray<uint8_t> stored;
        EXPECT_FALSE(GcStoreRead(GC_STORE_FILE_MOTD, 0, &stored));
        EXPECT_EQ(Login().error, 0u);
        EXPECT_EQ(server->Peer().Connections(), 1u);
        EXPECT_EQ(CountLines(LogLines(log), u"Message of the day from the login server discarded"), 1u);
    }
}

TEST_F(GcClient, PortalOptionAndLanguageReachTheLibrary) {
    GcApiSetPortalOption(u"10.1.2.3");
    Start();
    EXPECT_TRUE(ClPortalGetCalls()->initWithParams);
    EXPECT_EQ(ClPortalGetCalls()->paramsPort, 6600u);
    EXPECT_EQ(ExeAddrGetPort(ClPortalGetCalls()->paramsAddr), 6600u);
    GcApiSetPortalOption(nullptr);
    GcApiSetLanguage(3);
    ASSERT_EQ(Login().error, 0u);
    EXPECT_EQ(std::u16string(ClPortalGetCalls()->language), u"de");
    ASSERT_TRUE(PeerGot(server->Peer(), 22));
    // A later login of the same portal account starts at the token request.
    s_ui.clear();
    uint32_t tokens = ClPortalGetCalls()->tokenRequests;
    GcApiPortalLogin(nullptr, nullptr, u"Ysolde", nullptr);
    ASSERT_TRUE(PumpFor(GC_MSG_LOGIN));
    EXPECT_EQ(UiRecord<GcLoginResult>(GC_MSG_LOGIN).error, 0u);
    EXPECT_EQ(ClPortalGetCalls()->tokenRequests, tokens + 1);
    GcApiSetLanguage(11);
    EXPECT_EQ(GcApiGetLanguage(), 3u);
    GcApiSetLanguage(0);
}

}  // namespace
