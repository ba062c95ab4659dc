// Friend requests through the log-in client to the log-in test server and
// back as the client's events.
#include "friend/friendapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/exelookup.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "net/cli/clportal.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcconn.h"
#include "net/cli/gcevent.h"
#include "net/cli/gcint.h"
#include "net/cli/gctrans.h"
#include "net/cli/testsupport/gctestservers.h"

namespace {

// The client's context: a background context run by the test thread through
// the fake executive.
PropContext *s_clientProp;

// Codes of the client's events, seen beside the friend table's handler.
std::vector<uint32_t> s_codes;

// Runs in the client's context and notes each message code, so a test can tell that an answer came
// even when the friend table did not change.
void OnMessage(const EventInfo *, const void *eventData) {
    EventMessageHeader head;
    GcEventMessage(eventData, &head);
    s_codes.push_back(head.code);
}

// Codes stay in the list until the next SetUp, so this tells whether a code came at some time in
// the test, not whether it came just now.
bool Seen(uint32_t code) {
    for (uint32_t c : s_codes)
        if (c == code)
            return true;
    return false;
}

// Runs inside the new context, which is why the current context can be captured here for the test
// thread to use later.
void OnClientCreate(const EventInfo *, const void *) {
    s_clientProp = PropContextGet();
    EventRegister(EVENT_MESSAGE, OnMessage, 0);
}

// Answers each host name with the loopback address, so the client reaches the test server on this
// machine.
int Resolve(const char *, uint32_t *ips, unsigned max, unsigned *count) {
    *count = 0;
    if (max)
        ips[(*count)++] = GcLoopbackIp(1);
    return 0;
}

class FriendLoginTest : public testing::Test {
protected:
    // The order matters: the client's context must exist and be current before FriendStart
    // registers its handler, and the server must listen before the client starts and logs in.
    void SetUp() override {
        s_codes.clear();
        EvtFakeInstall();
        EventSchedulerReset();
        ASSERT_NE(EventContextCreateBackground(OnClientCreate, 0, nullptr), nullptr);
        // The context's create handler runs here; before this s_clientProp is not set.
        EvtFakeIdle();
        ASSERT_NE(s_clientProp, nullptr);
        PropContextSet(s_clientProp);
        ClPortalResetBehaviour();
        GcConnReloadLastAddressForTest();
        GcApiSetServerAddress(nullptr);
        GcApiClearAccount();
        GcAcctClearCharacters();
        GcApiSetPortalOption(nullptr);
        server = std::make_unique<GcLoginTestServer>();
        GcTestAccount alice;
        alice.name = u"alice";
        alice.password = u"secret";
        alice.characters = {{u"Brannoch", {1, 2, 3}}};
        server->AddAccount(alice);
        ExeAddrSetResolver(Resolve);
        FriendClear();
        // Null puts the login client's own requests back, so the tests go through the real network
        // path.
        FriendSetRequests(nullptr);
        FriendStart();
        ASSERT_TRUE(GcApiStartup(server->Port()));
        started = true;
        GcApiPortalLogin(u"alice", u"secret", nullptr, u"hi");
        ASSERT_TRUE(Pump([] { return GcApiIsLoggedIn(); }));
    }

    // The friend table stops first, while the client still runs and its context is current,
    // because FriendStop sends a status and unregisters a handler. The context is drained before
    // the server goes.
    void TearDown() override {
        FriendStop();
        FriendClear();
        // SetUp can end early on a failed assertion and TearDown still runs, so the client is shut
        // down only if it started.
        if (started)
            GcApiShutdown();
        ExeAddrSetResolver(nullptr);
        EvtFakeQuitAndDrain();
        PropContextSet(nullptr);
        s_clientProp = nullptr;
        EventSchedulerReset();
        EvtFakeRemove();
        server.reset();
        GcApiClearAccount();
        GcAcctClearCharacters();
    }

    // Runs the client's context until `pred` holds (real time bounds it only
    // when something is broken).
    bool Pump(const std::function<bool()> &pred, int ms = 5000) { return GcTestPumpClient(s_clientProp, pred, ms); }

    std::unique_ptr<GcLoginTestServer> server;
    bool started = false;
};

TEST_F(FriendLoginTest, AddedFriendArrivesFromTheServersAnswer) {
    server->FailMessage(26, 0);  // answered without an error
    FriendAdd(u"Ysolde", u"ysolde", FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(FriendFindByName(u"ysolde"), nullptr);  // only the answer adds it
    ASSERT_TRUE(Pump([] { return Seen(GC_MSG_FRIEND); }));
    ASSERT_NE(FriendFindByName(u"ysolde"), nullptr);
    const FriendEntry *e = FriendFindByName(u"ysolde");
    EXPECT_EQ(e->category, FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(std::u16string(e->characterName), u"Ysolde");
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
    MsgTestPeer::Message m;
    ASSERT_TRUE(server->WaitForMessage(26, &m, 0));
    // The two leading 32-bit fields are skipped; the category and the character name follow.
    GcRecordCursor c(m.record);
    c.U32();
    c.U32();
    EXPECT_EQ(c.U32(), FRIEND_CATEGORY_FRIEND);
    EXPECT_EQ(c.Text(GC_NAME_CHARS), u"Ysolde");
}

TEST_F(FriendLoginTest, RefusedRequestAddsNothing) {
    // A nonzero error makes the table's result handler return before it creates an entry.
    server->FailMessage(26, 37);
    FriendAdd(u"Ysolde", u"ysolde", FRIEND_CATEGORY_IGNORE);
    // The refusal comes back as the client's event; nothing is added.
    ASSERT_TRUE(Pump([] { return Seen(GC_MSG_FRIEND); }));
    EXPECT_EQ(server->CountReceived(26), 1u);
    EXPECT_EQ(FriendFindByName(u"ysolde"), nullptr);
    EXPECT_FALSE(FriendIsIgnored(u"Ysolde"));
    EXPECT_EQ(FriendGetCategoryCount(FRIEND_CATEGORY_IGNORE), 0u);
}

}  // namespace
