/*
 * Runs the hero slots against a party and hero data fed in through the clients' own receive
 * functions, then compares the records, the slot table, the notifications and the log. The fixture
 * sets up the context, the own party and a listener frame before each test. Tests change the party
 * with Join and Leave and then call the slot functions themselves, since nothing here links the
 * two. Taking the log empties it, so each check sees only the lines written since the last one.
 */
#include "ui/game/agents/gmherocommander.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclihero.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frfixture.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"
#include "ui/game/dialogs/gmdialog.h"

namespace {

// The slot code asks for party 0, while the party set up here has id 5.
constexpr uint32_t PLAYER = 3, OTHER_PLAYER = 4, OWN_PARTY = 5;

// Lives outside the fixture because ListenerProc is a plain function; SetUp empties it for each
// test.
std::vector<std::string> s_heard;

// Keeps the slots' notifications as "open(hero)" and "retitle(agent)".
int32_t ListenerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The listener signs up for both messages as it is created, so it hears the broadcasts of the
    // whole test.
    if (hdr->msgId == FRAME_MSG_CREATE) {
        FrameRegisterMsg(hdr->frameId, GM_HERO_COMMANDER_MSG_OPEN);
        FrameRegisterMsg(hdr->frameId, GM_HERO_COMMANDER_MSG_RETITLE);
    } else if (hdr->msgId == GM_HERO_COMMANDER_MSG_OPEN) {
        s_heard.push_back("open(" + std::to_string(*static_cast<const uint32_t *>(msg)) + ")");
    } else if (hdr->msgId == GM_HERO_COMMANDER_MSG_RETITLE) {
        s_heard.push_back("retitle(" + std::to_string(*static_cast<const uint32_t *>(msg)) + ")");
    }
    return FrameDefProc(hdr, msg, out);
}

struct Placed {
    uint32_t hero;
    uint32_t slot;
    int32_t order;
    // Lets whole vectors of places be compared in one EXPECT_EQ; the stream operator below makes a
    // mismatch readable.
    bool operator==(const Placed &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Placed &p) {
    return os << "{hero " << p.hero << ", slot " << p.slot << ", order " << p.order << "}";
}

class GmHeroCommanderTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        GmContextCreate();
        // Ownership is judged against this id, so it must be set before any hero is assigned or
        // synced.
        MissionCliContextGet()->playerId = PLAYER;
        const uint32_t start[2] = {472, OWN_PARTY}, commit[2] = {473, OWN_PARTY}, own[3] = {440, OWN_PARTY, 0};
        PartyCliRecvBuildStart(start, nullptr);
        PartyCliRecvBuildCommit(commit, nullptr);
        PartyCliRecvParty(own, nullptr);
        listener = FrameCreate(0, 0, 0, ListenerProc, 0, nullptr);
        s_heard.clear();
        // Throws away the lines the set-up itself may have logged, so the tests count only their
        // own.
        Log();
    }
    void TearDown() override {
        FrameDestroy(listener);
        // A test may mark a slot's window as shown; resetting all of them keeps that from reaching
        // the next test.
        for (uint32_t slot = 0; slot < GM_HERO_COMMANDER_SLOTS; ++slot)
            PrefResetWindow(DialogGetInfo(slot).pref);
        GmContextDestroy();
        LogQueueDestroy(m_log);
        world.reset();
        FrameTest::TearDown();
    }
    // The hero joins the own party (as the server tells it) with an agent
    // the character client knows it by.
    static void Join(uint32_t hero, uint32_t owner = PLAYER) {
        const uint32_t values[8] = {hero, 1, 1, 0, 0, 0, 0, 0};
        // The hero gets its agent here, which Remove needs to send a re-title message; without one
        // it would log a line instead.
        CharCliHeroDataAdd(values, 0, nullptr, nullptr, u"Hero");
        CharCliHeroActivate(hero, Agent(hero), 0, 0);
        const uint32_t add[6] = {456, 0, owner, Agent(hero), hero, 0};
        PartyCliRecvHeroAdd(add, nullptr);
    }
    // Only the party forgets the hero. Its slot and record stay until Remove or Sync is called.
    static void Leave(uint32_t hero, uint32_t owner = PLAYER) {
        const uint32_t remove[4] = {457, 0, owner, Agent(hero)};
        PartyCliRecvHeroRemove(remove, nullptr);
    }
    // Keeps agent ids apart from hero ids: hero 13 has agent 113, so a message carrying the wrong
    // kind of id fails the comparison.
    static uint32_t Agent(uint32_t hero) { return 100 + hero; }
    // Every record in slot order.
    static std::vector<Placed> Slots() {
        std::vector<Placed> placed;
        uint32_t cursor = 0;
        while (const GmHeroCommander *r = GmHeroCommanderEnum(&cursor))
            placed.push_back({r->heroId, r->slot, r->heroOrder});
        return placed;
    }
    std::vector<std::string> Log() { return RtlTestLogTake(m_log); }

    std::unique_ptr<CharCliTestWorld> world;
    HLogQueue m_log = nullptr;
    FrameId listener = 0;
};

TEST_F(GmHeroCommanderTest, HeroesLeavingFreeTheirSlotAndMoveTheLaterOnesUp) {
    constexpr uint32_t A = 11, B = 12, C = 13, D = 14;
    for (uint32_t hero : {A, B, C}) {
        Join(hero);
        ASSERT_NE(GmHeroCommanderAssign(hero), nullptr);
    }
    EXPECT_EQ(Slots(), (std::vector<Placed>{{A, 0, 0}, {B, 1, 1}, {C, 2, 2}}));

    Leave(B);
    GmHeroCommanderRemove(B);
    // C keeps slot 2 while its order drops from 2 to 1: slots stay put and only the numbers close
    // up.
    EXPECT_EQ(Slots(), (std::vector<Placed>{{A, 0, 0}, {C, 2, 1}}));
    EXPECT_EQ(s_heard, (std::vector<std::string>{"retitle(" + std::to_string(Agent(C)) + ")"}));
    EXPECT_EQ(GmHeroCommanderGetBySlot(1), nullptr);
    // Looks at the table itself, because GetBySlot would also give none if only the record were
    // missing.
    EXPECT_EQ(GmContextGet()->heroCommanderSlot[1], 0u);

    // The next hero takes the lowest free slot, numbered after the others.
    Join(D);
    GmHeroCommanderAssign(D);
    // D fills the gap at slot 1 but is third in the party after A and C, so its order is 2.
    EXPECT_EQ(Slots(), (std::vector<Placed>{{A, 0, 0}, {D, 1, 2}, {C, 2, 1}}));
    EXPECT_EQ(GmHeroCommanderFind(D)->slot, 1u);
    EXPECT_EQ(GmHeroCommanderGetBySlot(7), nullptr);
    EXPECT_EQ(GmHeroCommanderFind(B), nullptr);
    EXPECT_TRUE(Log().empty());
}

TEST_F(GmHeroCommanderTest, SyncFollowsThePartyAndReopensShownPanels) {
    constexpr uint32_t A = 21, B = 22, C = 23, STRANGER = 24;
    // Neither hero is in the party yet, so both records start with order -1.
    for (uint32_t hero : {A, B})
        GmHeroCommanderAdd(hero);  // A in slot 0, B in slot 1 from an earlier map
    // The join order is C, STRANGER, B. The stranger belongs to another player and is not counted,
    // so C gets 0 and B gets 1.
    Join(C);
    Join(STRANGER, OTHER_PLAYER);
    Join(B);
    PrefSetWindowShown(DialogGetInfo(1).pref, true);  // B's panel was open

    GmHeroCommanderSync();
    // A is gone, B keeps its slot, C takes slot 0; party order numbers them.
    EXPECT_EQ(Slots(), (std::vector<Placed>{{C, 0, 0}, {B, 1, 1}}));
    // C's slot 0 was not marked as shown, so only B's panel is asked to open.
    EXPECT_EQ(s_heard, (std::vector<std::string>{"open(22)"}));
}

// The server's party may say what the slots cannot hold: each is logged
// and that hero gets no slot.
TEST_F(GmHeroCommanderTest, HeroesTheSlotsCannotHoldAreLoggedAndLeftOut) {
    for (uint32_t hero = 1; hero <= 8; ++hero)
        Join(hero);
    GmHeroCommanderSync();
    EXPECT_EQ(Slots().size(), GM_HERO_COMMANDER_SLOTS);
    EXPECT_EQ(GmHeroCommanderFind(8), nullptr);
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Hero 8"), std::string::npos) << log[0];

    EXPECT_EQ(GmHeroCommanderAssign(8), nullptr);  // in the party, but no slot is free
    EXPECT_EQ(GmHeroCommanderAdd(9), nullptr);
    // Both calls fail for want of a slot, and each logs one line.
    EXPECT_EQ(Log().size(), 2u);

    // Hero 3 held slot 2. The later heroes all have agents, so the removal logs nothing, and the
    // single line counted below comes from hero 30.
    GmHeroCommanderRemove(3);
    EXPECT_EQ(GmHeroCommanderAssign(30), nullptr);  // not in the party
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(GmContextGet()->heroCommanderSlot[2], 0u);
    GmHeroCommanderRemove(30);  // without a record: nothing
    EXPECT_EQ(Slots().size(), GM_HERO_COMMANDER_SLOTS - 1);
}

}  // namespace
