/*
 * Drives a real roster frame with encoded party messages, broadcasts and simulated clicks, and
 * checks its rows, selection, notifications and log. PtRosterTest builds the world, the message
 * wire and the log queue; a test then sets up parties, calls Open and compares what Items,
 * Selection, Heard and Log return. Heard and Log empty what they read, so each check covers the
 * time since the previous one. PtTeamAgentRowTest adds heroes, a pet and an ally to the same
 * fixture to test the team-agent rows.
 */
#include "ui/game/party/ptroster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclihero.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pyclimsg.h"
#include "party/cli/pycliparty.h"
#include "ui/game/agents/gmpetcmd.h"
#include "ui/game/hud/gmstatus.h"
#include "ui/game/testsupport/gmtestparty.h"

namespace {

// Player ids, then agent ids. Row codes are these same numbers, so Items can be compared with them
// directly.
constexpr uint32_t PLAYER = 3, ME = 7, OTHER = 11, HENCH = 200, HENCH2 = 201;
constexpr uint32_t HERO_A = 40, HERO_B = 41, PET = 60, ALLY = 61;

// Highlights the rows give their agent panels, as "row code:flag".
std::vector<std::string> s_highlights;
// Records the message and still passes it on. The panel's parent is the row, whose child code
// names the member.
int32_t HighlightSpyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == GM_AGENT_STATUS_MSG_SELECT)
        s_highlights.push_back(std::to_string(FrameGetChildCode(FrameGetParent(hdr->frameId))) + ":" +
                               std::to_string(FrameMsgValue(msg)));
    return FrameDefProc(hdr, msg, out);
}

// Fixture with the player's agent in a game map and no roster yet, so that a test can choose map,
// parties and styles before Open.
class PtRosterTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        m_log = LogQueueCreate(0);
        // The handlers are registered before anything is sent over the wire.
        PartyCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_partyRecvDefs, PARTY_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_partySendDefs, PARTY_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        // The default is a game map, where the roster builds no invitation lists; tests about
        // invitations set 0 themselves before Open.
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        NbRecordsClear();
        // Throws away what the setup logged, so that a test's own Log starts empty.
        Log();
    }
    void TearDown() override {
        // The roster goes first, while the world and the wire it was fed from still exist. A test
        // may not have opened one.
        if (roster && FrameIsValid(roster))
            FrameDestroy(roster);
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        CtlTest::TearDown();
    }
    // Encodes the values by the party's receive definitions and delivers them over the wire. A
    // failed ASSERT leaves only this helper, and the test carries on.
    void Server(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_partyRecvDefs, id, values)));
    }
    // Party 5, the player's own: the player, player 11 and henchman 200.
    void OwnParty() {
        // In both party helpers the member records stand between messages 472 and 473.
        Server(472, {5});
        Server(465, {5, PLAYER, 0});
        Server(465, {5, OTHER, 0});
        Server(453, {5, HENCH, u"Henchy", 1, 2});
        Server(473, {5});
        Server(440, {5, 1});
    }
    // A party of one player that can invite or be invited.
    void OtherParty(uint32_t id) {
        Server(472, {id});
        // Adding 20 gives each party a player of its own, 27 for party 7, clear of the ids 3 and
        // 11.
        Server(465, {id, 20 + id, 0});
        Server(473, {id});
    }
    // Party 0 stands for the player's own. The size of 200 by 400 is what the layout test
    // calculates with.
    void Open(uint32_t styles = 0, uint32_t party = 0) {
        roster = Make(PtRosterProc, styles, {0, 0, 200, 400}, party);
        ASSERT_TRUE(roster);
    }
    FrameId List(int32_t code) const { return FrameGetChild(roster, code); }
    // Codes in list order, each step asking for the item after the last code. A list that does not
    // exist also gives an empty result, so tests check List where the difference matters.
    std::vector<int32_t> Items(int32_t list) const {
        std::vector<int32_t> codes;
        const FrameId l = List(list);
        if (!l)
            return codes;
        FrameId f = 0;
        int32_t code = 0;
        for (CtlFrameListGetItem(l, CTL_FRAMELIST_FIRST, 0, &f, &code); f;
             CtlFrameListGetItem(l, CTL_FRAMELIST_AFTER, code, &f, &code))
            codes.push_back(code);
        return codes;
    }
    PtSelection Selection() const {
        // Starts from values no test expects, so a roster that did not answer cannot pass for one
        // with a cleared selection.
        PtSelection s{99, 99, 99};
        FrameSendMsg(roster, PT_ROSTER_MSG_SELECTION, nullptr, &s);
        return s;
    }
    // The roster's notifications of one code, by their first parameter
    // (a selection notification is read back as the selection's id).
    std::vector<intptr_t> Heard(int32_t code) {
        std::vector<intptr_t> params;
        // Takes all waiting notifications, including those of other codes, which are lost. A
        // selection notice points to the roster's live record, so the id is the one at the time of
        // reading: two selections before one call would both show the later id.
        for (const auto &[c, p] : TakeNotices())
            if (c == code)
                params.push_back(code == PT_ROSTER_NOTIFY_SELECTION
                                     ? intptr_t(reinterpret_cast<const PtSelection *>(p)->id)
                                     : p);
        return params;
    }
    // A member row's panel reports a click, as the agent panel does.
    void ClickPanel(int32_t list, int32_t code, bool on) {
        const FrameId row = CtlFrameListGetItemFrameId(List(list), code);
        ASSERT_TRUE(row);
        // Raised from the panel, so it travels the real way: row, list, then roster.
        FrameNotifyParent(FrameGetChild(row, PT_ROW_PANEL), GM_AGENT_STATUS_NOTIFY_SELECT, on ? 1 : 0, 0);
    }
    void SpyOnPanel(int32_t list, int32_t code) {
        const FrameId row = CtlFrameListGetItemFrameId(List(list), code);
        ASSERT_TRUE(row);
        // Put on top of the panel's own proc, which still gets every message through the spy.
        FramePushClass(FrameGetChild(row, PT_ROW_PANEL), HighlightSpyProc, 0);
    }
    // A row's selection request, as an invitation or player row raises it.
    void Request(int32_t list, const PtSelection &request) {
        // Looks the row up by the request's id, so it suits members whose id is their row code,
        // not heroes.
        const FrameId row = CtlFrameListGetItemFrameId(List(list), int32_t(request.id));
        ASSERT_TRUE(row);
        FrameNotifyParent(row, PT_ROW_NOTIFY_SELECT, reinterpret_cast<intptr_t>(&request), 0);
    }
    // The log's party lines (the fixture has no string files, which the
    // text system reports too).
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        // Taking the lines empties the queue. Only lines that begin with the prefix are dropped,
        // not those that contain it elsewhere.
        for (std::string &line : RtlTestLogTake(m_log))
            if (line.rfind("Text:", 0) != 0)
                lines.push_back(std::move(line));
        return lines;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    HLogQueue m_log = nullptr;
    // Set by Open, and 0 until then.
    FrameId roster = 0;
};

bool SameSelection(const PtSelection &a, const PtSelection &b) {
    return a.memberType == b.memberType && a.selected == b.selected && a.id == b.id;
}

// Follows one roster through joins, clicks and departures. The total goes 3, 2 when player 11
// leaves, 3 with the new henchman, 1 after the clear and 0 at the end.
TEST_F(PtRosterTest, MembersJoinAndLeaveWithOneCountAndOneSelection) {
    OwnParty();
    Open();
    EXPECT_EQ(Items(PT_ROSTER_LIST_PLAYERS), (std::vector<int32_t>{int32_t(PLAYER), int32_t(OTHER)}));
    EXPECT_EQ(Items(PT_ROSTER_LIST_HENCHMEN), (std::vector<int32_t>{int32_t(HENCH)}));
    EXPECT_FALSE(List(PT_ROSTER_LIST_INVITES_IN));  // a game map has no invitation lists
    EXPECT_FALSE(List(PT_ROSTER_LIST_INVITES_OUT));
    // Three members were added, but only the step from 0 to 1 is reported.
    EXPECT_EQ(Heard(PT_ROSTER_NOTIFY_COUNT), (std::vector<intptr_t>{1}));  // the first member only
    uint32_t changed = 0;
    FrameSendMsg(roster, PT_ROSTER_MSG_CHANGED, nullptr, &changed);
    EXPECT_EQ(changed, 1u);
    FrameSendMsg(roster, PT_ROSTER_MSG_CHANGED, nullptr, &changed);
    EXPECT_EQ(changed, 0u);  // read and cleared

    // Clicking the henchman's panel selects it; the row is told.
    SpyOnPanel(PT_ROSTER_LIST_HENCHMEN, HENCH);
    SpyOnPanel(PT_ROSTER_LIST_PLAYERS, OTHER);
    s_highlights.clear();
    ClickPanel(PT_ROSTER_LIST_HENCHMEN, HENCH, true);
    EXPECT_TRUE(SameSelection(Selection(), {MEMBER_TYPE_HENCHMAN, 1, HENCH}));
    EXPECT_EQ(Heard(PT_ROSTER_NOTIFY_SELECTION), (std::vector<intptr_t>{HENCH}));
    EXPECT_EQ(s_highlights, (std::vector<std::string>{"200:1"}));

    // Selecting a player tells the henchman first; a deselect naming the
    // henchman (no longer selected) changes nothing and raises nothing.
    s_highlights.clear();
    ClickPanel(PT_ROSTER_LIST_PLAYERS, OTHER, true);
    // The order proves that the old row is told off before the new one is told on.
    EXPECT_EQ(s_highlights, (std::vector<std::string>{"200:0", "11:1"}));
    ClickPanel(PT_ROSTER_LIST_HENCHMEN, HENCH, false);
    EXPECT_TRUE(SameSelection(Selection(), {MEMBER_TYPE_PLAYER, 1, OTHER}));
    EXPECT_EQ(Heard(PT_ROSTER_NOTIFY_SELECTION), (std::vector<intptr_t>{OTHER}));

    // The selected player leaves: the selection clears; henchmen come and go.
    Server(470, {5, OTHER});
    EXPECT_EQ(Items(PT_ROSTER_LIST_PLAYERS), (std::vector<int32_t>{int32_t(PLAYER)}));
    EXPECT_TRUE(SameSelection(Selection(), {0, 0, 0}));
    // The id reads 0 because the notice points to the record that has just been cleared.
    EXPECT_EQ(Heard(PT_ROSTER_NOTIFY_SELECTION), (std::vector<intptr_t>{0}));
    Server(453, {5, HENCH2, u"Second", 1, 2});
    ClickPanel(PT_ROSTER_LIST_HENCHMEN, HENCH2, true);
    // Drops the notice of the click above, leaving only the one the clear raises for the next
    // check.
    TakeNotices();
    // Clearing the henchmen while one is selected clears the selection.
    Server(455, {5});
    EXPECT_TRUE(Items(PT_ROSTER_LIST_HENCHMEN).empty());
    EXPECT_TRUE(SameSelection(Selection(), {0, 0, 0}));
    EXPECT_EQ(Heard(PT_ROSTER_NOTIFY_SELECTION), (std::vector<intptr_t>{0}));

    // The last counted member leaving raises 6 with 0.
    Server(470, {5, PLAYER});
    EXPECT_EQ(Heard(PT_ROSTER_NOTIFY_COUNT), (std::vector<intptr_t>{0}));
    EXPECT_TRUE(Log().empty());
}

// Mixes notices the roster must refuse with ones it must ignore, then checks that the rows, the
// counts and the log agree.
TEST_F(PtRosterTest, ServerFaultsAreLoggedAndIgnored) {
    OwnParty();
    Open();
    TakeNotices();
    // A second row for a member the roster shows, records of another party,
    // and entry notifications without their entry.
    const PartyPlayer again{OTHER, 0, 0};
    // Party 0 matches the roster, which was opened with 0, so this reaches the duplicate check;
    // the records with party 9 stop at the party comparison.
    const PtRosterEntryMsg duplicate{0, &again};
    FrameBroadcastMsg(UI_MSG_PARTY_PLAYER_ADD, &duplicate, nullptr);
    const PartyPlayer stranger{77, 0, 0};
    const PtRosterEntryMsg elsewhere{9, &stranger};
    FrameBroadcastMsg(UI_MSG_PARTY_PLAYER_ADD, &elsewhere, nullptr);
    const uint32_t removeElsewhere[2] = {9, HENCH};
    FrameBroadcastMsg(UI_MSG_PARTY_HENCHMAN_REMOVE, removeElsewhere, nullptr);
    const PtRosterEntryMsg missing{0, nullptr};
    FrameBroadcastMsg(UI_MSG_PARTY_HENCHMAN_ADD, &missing, nullptr);
    // Selection requests naming no row or an unknown member type.
    Request(PT_ROSTER_LIST_PLAYERS, {7, 1, OTHER});
    EXPECT_EQ(Items(PT_ROSTER_LIST_PLAYERS), (std::vector<int32_t>{int32_t(PLAYER), int32_t(OTHER)}));
    EXPECT_EQ(Items(PT_ROSTER_LIST_HENCHMEN), (std::vector<int32_t>{int32_t(HENCH)}));
    EXPECT_TRUE(Heard(PT_ROSTER_NOTIFY_COUNT).empty());
    const std::vector<std::string> log = Log();
    // The duplicate, the missing entry and the unknown type log one line each. The two notices for
    // party 9 are dropped without one.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[0].find("second row"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("without its entry"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find("unknown member type"), std::string::npos) << log[2];
    // Both players still leave cleanly: the counts never went astray.
    Server(470, {5, OTHER});
    Server(470, {5, PLAYER});
    Server(455, {5});
    // The count runs from 3 to 0 and reports once. Had the refused duplicate been counted, the
    // total would end at 1 and nothing would be heard.
    EXPECT_EQ(Heard(PT_ROSTER_NOTIFY_COUNT), (std::vector<intptr_t>{0}));
    EXPECT_TRUE(Log().empty());
}

TEST_F(PtRosterTest, IncomingInvitationsHandTheSelectionOnWhenOneEnds) {
    // Has to be set before Open, because Create reads the map to decide on the invitation list.
    MissionCliContextGet()->map = 0;
    OwnParty();
    for (uint32_t id : {7u, 8u, 9u, 10u})
        OtherParty(id);
    // Sent before Open, so these three are filled in from the party client rather than through a
    // notice.
    Server(459, {7});
    Server(459, {8});
    Server(459, {9});
    Open(ROSTER_STYLE_INCOMING_INVITES_ONLY);
    // Only list 2; with several pending the second ends up selected.
    EXPECT_FALSE(List(PT_ROSTER_LIST_PLAYERS));
    EXPECT_FALSE(List(PT_ROSTER_LIST_INVITES_OUT));
    EXPECT_EQ(Items(PT_ROSTER_LIST_INVITES_IN), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_TRUE(SameSelection(Selection(), {MEMBER_TYPE_INVITE_IN, 1, 8}));
    // Two selections were raised while filling, first 7 and then 8; they are dropped here so the
    // steps start clean.
    TakeNotices();

    // Removing the selected one selects its successor, at the end its
    // predecessor; removing the only one clears the selection.
    const struct {
        uint32_t party;
        uint32_t selected;
    } steps[] = {{8, 9}, {9, 7}, {7, 0}};
    // With 7, 8 and 9 listed, removing 8 finds 9 after it. Then 9 has nothing after it and falls
    // back to 7, and removing 7 leaves no neighbour.
    for (const auto &s : steps) {
        Server(461, {s.party});
        EXPECT_EQ(Selection().id, s.selected) << s.party;
        // Exactly one notice per removal: either the hand-over raises it or the clearing does,
        // never both.
        EXPECT_EQ(Heard(PT_ROSTER_NOTIFY_SELECTION), (std::vector<intptr_t>{intptr_t(s.selected)})) << s.party;
    }
    EXPECT_TRUE(Items(PT_ROSTER_LIST_INVITES_IN).empty());
    // A new invitation, the first again, is selected at once.
    Server(459, {10});
    EXPECT_TRUE(SameSelection(Selection(), {MEMBER_TYPE_INVITE_IN, 1, 10}));
    EXPECT_TRUE(Log().empty());
}

// Covers both ways into the outgoing list: party 7 is invited before Open and filled in, party 8
// while the roster is open and through the notice.
TEST_F(PtRosterTest, OutgoingInvitationsListBesideTheMembersInOutposts) {
    MissionCliContextGet()->map = 0;
    OwnParty();
    OtherParty(7);
    OtherParty(8);
    Server(458, {7});
    Open();
    EXPECT_EQ(Items(PT_ROSTER_LIST_INVITES_OUT), (std::vector<int32_t>{7}));
    EXPECT_FALSE(List(PT_ROSTER_LIST_INVITES_IN));
    Server(458, {8});
    EXPECT_EQ(Items(PT_ROSTER_LIST_INVITES_OUT), (std::vector<int32_t>{7, 8}));
    EXPECT_TRUE(SameSelection(Selection(), {0, 0, 0}));  // outgoing ones are not selected by themselves
    // Ends the outgoing invitation of party 7, so the removal must reach that list although the
    // roster also shows members.
    Server(463, {7});
    EXPECT_EQ(Items(PT_ROSTER_LIST_INVITES_OUT), (std::vector<int32_t>{8}));
}

// Covers where team agents are filed, the move from ally to pet and the headers that come and go
// with their lists.
TEST_F(PtRosterTest, TeamAgentsFileAsPetsOrAlliesByTheirRecords) {
    OwnParty();
    GmTestMonster(*world, 70, 0x100);   // not listed
    GmTestMonster(*world, 71, 0x4000);  // not listed
    // 0x400 does not exclude an agent, so 72 is listed as an ally in an ordinary roster.
    GmTestMonster(*world, 72, 0x400);
    CharCliPetAdd(PET, ME, u"Rex", 0, 0, 0);
    Open();
    for (uint32_t agent : {PET, ALLY, 70u, 71u, 72u})
        PartyCliPartyAddTeamAgent(0, agent);
    EXPECT_EQ(Items(PT_ROSTER_LIST_PETS), (std::vector<int32_t>{int32_t(PET)}));
    // ALLY gets no monster record here, so its flags are 0, which excludes nothing.
    EXPECT_EQ(Items(PT_ROSTER_LIST_ALLIES), (std::vector<int32_t>{int32_t(ALLY), 72}));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_HEADER_PETS)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_HEADER_ALLIES)));
    // This single notice dates from Open, when the first player was added.
    EXPECT_EQ(Heard(PT_ROSTER_NOTIFY_COUNT), (std::vector<intptr_t>{1}));  // team agents are not counted

    // Clicking a team-agent row selects nothing.
    ClickPanel(PT_ROSTER_LIST_ALLIES, ALLY, true);
    EXPECT_TRUE(SameSelection(Selection(), {0, 0, 0}));

    // An ally that becomes a pet moves to the pets; its list's header hides
    // once the list empties.
    CharCliPetAdd(ALLY, ME, u"Tamed", 0, 0, 0);
    EXPECT_EQ(Items(PT_ROSTER_LIST_PETS), (std::vector<int32_t>{int32_t(PET), int32_t(ALLY)}));
    EXPECT_EQ(Items(PT_ROSTER_LIST_ALLIES), (std::vector<int32_t>{72}));
    // Takes the last ally away, so the list is empty and its header has to hide, while the pets'
    // header stays.
    PartyCliPartyRemoveTeamAgent(0, 72);
    EXPECT_TRUE(Items(PT_ROSTER_LIST_ALLIES).empty());
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_HEADER_ALLIES)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, PT_ROSTER_HEADER_PETS)));

    // Collapsing the pets' header hides its list.
    const FrameId header = FrameGetChild(roster, PT_ROSTER_HEADER_PETS);
    // The code 6 has to match the header notification that ChildNotice checks; the parameter is 0
    // for closed and 1 for open.
    FrameNotifyParent(header, 6, 0, 0);
    EXPECT_FALSE(FrameIsShown(List(PT_ROSTER_LIST_PETS)));
    FrameNotifyParent(header, 6, 1, 0);
    EXPECT_TRUE(FrameIsShown(List(PT_ROSTER_LIST_PETS)));
}

// ALLY has no 0x400 flag and is left out, although an ordinary roster would list it.
TEST_F(PtRosterTest, FlaggedOnlyRostersListOnlyFlaggedTeamAgents) {
    OwnParty();
    GmTestMonster(*world, 72, 0x400);
    Open(PT_ROSTER_STYLE_FLAGGED_ONLY);
    for (uint32_t agent : {ALLY, 72u})
        PartyCliPartyAddTeamAgent(0, agent);
    EXPECT_EQ(Items(PT_ROSTER_LIST_ALLIES), (std::vector<int32_t>{72}));
}

TEST_F(PtRosterTest, LayoutStacksTheShownListsFromTheTop) {
    OwnParty();
    Open();
    // Lets the layout run before the rectangles are read.
    Update();
    const FrameRect players = FrameGetFrameRect(List(PT_ROSTER_LIST_PLAYERS));
    const FrameRect henchmen = FrameGetFrameRect(List(PT_ROSTER_LIST_HENCHMEN));
    const float playersH = FrameGetPreferredSize(List(PT_ROSTER_LIST_PLAYERS), 200, 0).h;
    const float henchmenH = FrameGetPreferredSize(List(PT_ROSTER_LIST_HENCHMEN), 200, 0).h;
    // Different heights make the checks below meaningful, since swapped lists could otherwise
    // pass.
    ASSERT_GT(playersH, henchmenH);  // two rows against one
    // y grows upwards, so the top of the first list is the roster's height, 400, and the next list
    // ends where this one begins.
    EXPECT_FLOAT_EQ(players.y1, 400);
    EXPECT_FLOAT_EQ(players.y1 - players.y0, playersH);
    EXPECT_FLOAT_EQ(henchmen.y1, players.y0);
    EXPECT_FLOAT_EQ(henchmen.y1 - henchmen.y0, henchmenH);
    EXPECT_FLOAT_EQ(players.x1 - players.x0, 200);
    // The empty pet and ally groups take no room.
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(roster, 200, 0).h, playersH + henchmenH);
}

// Rows have an enabled state of their own, so the roster must pass the change to them; the rows
// are from two different lists.
TEST_F(PtRosterTest, DisablingTheRosterDisablesEveryRowAndEnablingRestoresThem) {
    OwnParty();
    Open();
    const FrameId rows[] = {CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_PLAYERS), int32_t(PLAYER)),
                            CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_PLAYERS), int32_t(OTHER)),
                            CtlFrameListGetItemFrameId(List(PT_ROSTER_LIST_HENCHMEN), int32_t(HENCH))};
    // Disables first, so that the second pass proves rows are brought back and not merely left
    // enabled.
    for (bool enable : {false, true}) {
        FrameEnable(roster, enable ? 1 : 0);
        for (FrameId row : rows) {
            ASSERT_TRUE(row);
            EXPECT_EQ(FrameIsEnabled(row) != 0, enable);
        }
    }
}

// ------------------------------------------------------------ team-agent rows
class PtTeamAgentRowTest : public PtRosterTest {
protected:
    // The heroes and the pet record exist before Open, while the two team agents join afterwards
    // through notices. The pet record has to come before its agent joins, or the row would start
    // among the allies.
    void SetUp() override {
        PtRosterTest::SetUp();
        OwnParty();
        for (uint32_t hero : {1u, 2u}) {
            // The first value is the hero's number, the one used again in the activation below.
            const uint32_t values[8] = {hero, 20, 1, 2, 0, 0, 0, 0};
            CharCliHeroDataAdd(values, 0, nullptr, nullptr, u"Hero");
        }
        CharCliHeroActivate(1, HERO_A, 0, 0);
        CharCliHeroActivate(2, HERO_B, 0, 0);
        CharCliPetAdd(PET, ME, u"Rex", 0, 0, 0);
        Open();
        PartyCliPartyAddTeamAgent(0, PET);
        PartyCliPartyAddTeamAgent(0, ALLY);
        Update();
    }
    FrameId Row(int32_t list, uint32_t agent) const { return CtlFrameListGetItemFrameId(List(list), int32_t(agent)); }
    FrameId Button() const { return FrameGetChild(Row(PT_ROSTER_LIST_PETS, PET), PT_ROW_COMMANDER); }
    // Asks the button itself rather than the row; 0 stays in place if no answer comes.
    bool Checked() const {
        int32_t checked = 0;
        FrameSendMsg(Button(), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
};

// Numbers continue after the heroes: two active heroes take 1 and 2, so the pet answers 3.
TEST_F(PtTeamAgentRowTest, PetsAreNumberedAfterTheHeroes) {
    // Two heroes and one pet: the pet is number 3, which its commander asks.
    uint32_t number = 0;
    const uint32_t pet = PET;
    FrameBroadcastMsg(GM_PET_CMD_MSG_ASK_NUMBER, &pet, &number);
    EXPECT_EQ(number, 3u);
    ASSERT_TRUE(Button());
    EXPECT_TRUE(FrameIsShown(Button()));
    const FrameRect button = FrameGetFrameRect(Button());
    EXPECT_FLOAT_EQ(button.x1 - button.x0, 20);
    // The panel starts at 20, right beside the button, which is 20 wide.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(FrameGetChild(Row(PT_ROSTER_LIST_PETS, PET), PT_ROW_PANEL)).x0, 20);

    // An ally that is no pet has no button and keeps the full width.
    const FrameId ally = Row(PT_ROSTER_LIST_ALLIES, ALLY);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(ally, PT_ROW_COMMANDER)));
    EXPECT_FLOAT_EQ(FrameGetFrameRect(FrameGetChild(ally, PT_ROW_PANEL)).x0, 0);
    // Reset, so that the 0 checked below shows that no row answered for the ally.
    number = 0;
    const uint32_t allyId = ALLY;
    FrameBroadcastMsg(GM_PET_CMD_MSG_ASK_NUMBER, &allyId, &number);
    EXPECT_EQ(number, 0u);
}

// Tests both directions: the window's notices set the check state, and the button's own
// notifications become requests to open or close.
TEST_F(PtTeamAgentRowTest, TheButtonFollowsTheCommanderWindowAndAsksForIt) {
    const uint32_t pet = PET;
    FrameBroadcastMsg(GM_PET_CMD_MSG_BUILT, &pet, nullptr);
    EXPECT_TRUE(Checked());
    FrameBroadcastMsg(GM_PET_CMD_MSG_CLOSED, &pet, nullptr);
    EXPECT_FALSE(Checked());

    FrameTestRecorder recorder({UI_MSG_PET_COMMANDER_OPEN, UI_MSG_PET_COMMANDER_CLOSE_ALL}, 4);
    // Raised as the button would raise it, without a real click, so the row's handling is tested
    // alone.
    FrameNotifyParent(Button(), CTLBTN_NOTIFY_CHECKED, 0, 0);
    FrameNotifyParent(Button(), CTLBTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_EQ(recorder.Ids(), (std::vector<uint32_t>{UI_MSG_PET_COMMANDER_OPEN, UI_MSG_PET_COMMANDER_CLOSE_ALL}));
    for (const FrameTestNotice &n : recorder.notices) {
        uint32_t agent = 0;
        // Guards the copy below against a notice with less data than one agent id.
        ASSERT_GE(n.bytes.size(), 4u);
        std::memcpy(&agent, n.bytes.data(), 4);
        EXPECT_EQ(agent, PET);
    }
}

// Layer 0 holds the button's face at all times, while layer 2 has its single quad only as long as
// the mouse is over the button.
TEST_F(PtTeamAgentRowTest, TheButtonDrawsItsCheckStateAndHighlight) {
    const FrameId button = Button();
    const auto quads = [&](uint32_t layer) {
        // Redraws first, so that the count reflects the latest mouse change.
        Update();
        return Quads(button, layer).size();
    };
    EXPECT_GE(quads(0), 1u);
    EXPECT_EQ(quads(2), 0u);
    SetMouseOver(button, true);
    EXPECT_EQ(quads(2), 1u);
    SetMouseOver(button, false);
    EXPECT_EQ(quads(2), 0u);
}

}  // namespace
