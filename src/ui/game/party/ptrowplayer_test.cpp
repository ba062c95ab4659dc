/*
 * Drives the player, hero and assist rows through real frames and the client party state, with no
 * roster around them. Each test feeds party records to the PartyCliRecv handlers, builds a row
 * from the stored player with Row, then checks the row's children, flags and messages. Rows are
 * children of one list frame whose procedure collects their selection requests, and a second
 * procedure can be pushed onto a commander button to collect its captions. Players must join
 * before their row is made; heroes may join before or after, which exercises both the initial fill
 * and live updates.
 */
#include "ui/game/party/ptrowplayer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avselect.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/game/agents/gmcommander.h"
#include "ui/game/agents/gmherocommander.h"
#include "ui/game/hud/gmstatus.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/party/ptwindow.h"

namespace {

// The records carry PARTY as their party id, while the lookups in Row address the party as 0.
constexpr uint32_t ME = 7, PLAYER = 3, OTHER = 4, PARTY = 5;
using Ids = std::vector<uint32_t>;

using Request = std::array<uint32_t, 3>;  // member type, flag, id
// Requests in order of arrival. The vector outlives a single test, so SetUp empties it.
std::vector<Request> s_requests;

// Stands where the roster's list would: keeps the rows' selection requests.
int32_t CatchProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The fields are copied out at once, so nothing here depends on how long the sender's
    // PtSelection lives. A notification with data ends here with 0; everything else takes the
    // default handling.
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && msg) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == PT_ROW_NOTIFY_SELECT && n->param1)
            if (const auto *r = reinterpret_cast<const PtSelection *>(n->param1))
                s_requests.push_back({r->memberType, r->selected, r->id});
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

std::vector<std::u16string> s_captions;

// Notes the text and then passes the message on, so the button still receives its caption.
int32_t CaptionSpyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == CTLBTN_MSG_SET_CODED_TEXT && msg)
        s_captions.emplace_back(static_cast<const char16_t *>(msg));
    return FrameDefProc(hdr, msg, out);
}

// Builds the world, an empty committed party and the list frame that stands in for the roster; the
// tests add the members themselves.
class PtRowPlayerTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->EnterControlled(ME, PLAYER);
        // Makes PLAYER the local player, which is what gives its heroes commander buttons and
        // leaves OTHER's heroes without.
        MissionCliContextGet()->playerId = PLAYER;
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        // The party is started and committed before it is named as the player's own; members are
        // added only after that.
        const uint32_t start[2] = {472, PARTY}, commit[2] = {473, PARTY}, own[3] = {440, PARTY, 0};
        PartyCliRecvBuildStart(start, nullptr);
        PartyCliRecvBuildCommit(commit, nullptr);
        PartyCliRecvParty(own, nullptr);
        list = FrameCreate(0, 0, 50, CatchProc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {300, 400});
        s_requests.clear();
        s_captions.clear();
    }
    void TearDown() override {
        // The frames go before the party and the world their rows were built from, and the base
        // fixture goes last, the reverse of SetUp.
        if (FrameIsValid(list))
            FrameDestroy(list);
        AvSelectSetManualTarget(0);
        PartyCliReset();
        world.reset();
        CtlTest::TearDown();
    }
    // Flags 1 adds a player who is present, 0 one who is not yet.
    static void PlayerJoins(uint32_t player, uint32_t flags = 1) {
        const uint32_t record[4] = {465, PARTY, player, flags};
        PartyCliRecvPlayerAdd(record, nullptr);
    }
    // Both ids matter: the row is found by agent id, but the commander notices carry the hero id.
    static void HeroJoins(uint32_t owner, uint32_t agent, uint32_t hero) {
        const uint32_t record[6] = {456, PARTY, owner, agent, hero, 0};
        PartyCliRecvHeroAdd(record, nullptr);
    }
    static void HeroLeaves(uint32_t owner, uint32_t agent) {
        const uint32_t record[4] = {457, PARTY, owner, agent};
        PartyCliRecvHeroRemove(record, nullptr);
    }
    // The player must have joined already. A failed lookup only records a failure and leaves index
    // at 0, so the code would go on with the first player.
    FrameId Row(uint32_t player) {
        uint32_t index = 0;
        EXPECT_TRUE(PartyCliPartyFindPlayer(0, player, &index));
        // This lives on the stack, so the pointer given to FrameCreate is good only until Row
        // returns.
        const PtRosterEntryMsg record{0, PartyCliPartyGetPlayer(0, index)};
        const FrameId row =
            FrameCreate(list, 0, int32_t(player), PtPlayerRowProc, reinterpret_cast<uintptr_t>(&record), nullptr);
        FrameSetRect(row, {0, 0}, {200, 100});
        return row;
    }
    // The row's hero agent ids in display order without the zero filler: three heroes give three
    // entries, not seven.
    static Ids Heroes(FrameId row) {
        uint32_t ids[PT_PLAYER_ROW_HEROES] = {};
        EXPECT_TRUE(PtPlayerRowGetHeroes(row, ids));
        Ids shown;
        for (uint32_t id : ids)
            if (id)
                shown.push_back(id);
        return shown;
    }
    static FrameId HeroRow(FrameId row, uint32_t agent) {
        // Agent 20 has child code 24; the offset keeps hero rows clear of codes 0 to 3. The tests
        // read a result of 0 as no such row.
        return FrameGetChild(row, int32_t(agent) + PT_PLAYER_ROW_HERO_BASE);
    }
    // Keeps the captions a commander button is given from now on.
    static void WatchCaption(FrameId heroRow) {
        FramePushClass(FrameGetChild(heroRow, PT_HERO_ROW_COMMANDER), CaptionSpyProc, 0);
    }
    static uint32_t Checked(FrameId heroRow) {
        uint32_t checked = 0;
        FrameSendMsg(FrameGetChild(heroRow, PT_HERO_ROW_COMMANDER), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked;
    }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId list = 0;
};

TEST_F(PtRowPlayerTest, HeroRowsFollowTheirOwnerAndRenumberWhenOneLeaves) {
    PlayerJoins(PLAYER);
    PlayerJoins(OTHER);
    // This hero is in the party before the row exists, the later ones arrive while it is shown.
    HeroJoins(PLAYER, 20, 1);
    const FrameId row = Row(PLAYER);
    HeroJoins(PLAYER, 21, 2);
    HeroJoins(OTHER, 30, 3);  // another owner's hero goes to that owner's row
    HeroJoins(PLAYER, 22, 4);
    EXPECT_EQ(Heroes(row), (Ids{20, 21, 22}));
    EXPECT_EQ(PtHeroRowGetIndex(HeroRow(row, 22)), 2);
    WatchCaption(HeroRow(row, 22));

    HeroLeaves(PLAYER, 21);
    EXPECT_EQ(Heroes(row), (Ids{20, 22}));
    EXPECT_EQ(HeroRow(row, 21), 0u);
    EXPECT_EQ(PtHeroRowGetIndex(HeroRow(row, 22)), 1);
    EXPECT_EQ(PtHeroRowGetIndex(HeroRow(row, 20)), 0);
    // Agent 22 moves from index 2 to 1, so its button is given the number 2. The spy was added
    // after the first caption, so exactly one entry is expected.
    EXPECT_EQ(s_captions, (std::vector<std::u16string>{TextEncode(4, TEXT_PARAM_NUM1, 2, TEXT_PARAM_NONE)}));
}

TEST_F(PtRowPlayerTest, AnEighthHeroOrASecondRowForOneHeroIsLoggedAndIgnored) {
    PlayerJoins(PLAYER);
    const FrameId row = Row(PLAYER);
    for (uint32_t i = 0; i < PT_PLAYER_ROW_HEROES; ++i)
        HeroJoins(PLAYER, 20 + i, 1 + i);
    // Empties the log so that the check below sees only what the eighth hero causes.
    text->TakeLog();
    HeroJoins(PLAYER, 40, 9);
    EXPECT_TRUE(text->LogHas("eighth hero"));
    EXPECT_EQ(HeroRow(row, 40), 0u);
    EXPECT_EQ(Heroes(row).size(), PT_PLAYER_ROW_HEROES);

    // Frees a slot first, so that the repeated hero is refused for being a duplicate and not
    // because the row is full.
    HeroLeaves(PLAYER, 26);
    HeroJoins(PLAYER, 20, 1);  // the server repeats a hero the row shows
    EXPECT_TRUE(text->LogHas("has a row already"));
    EXPECT_EQ(Heroes(row), (Ids{20, 21, 22, 23, 24, 25}));
}

TEST_F(PtRowPlayerTest, OwnHeroesCarryACommanderButtonThatFollowsTheirPanel) {
    PlayerJoins(PLAYER);
    PlayerJoins(OTHER);
    HeroJoins(PLAYER, 20, 11);
    HeroJoins(OTHER, 30, 12);
    const FrameId own = Row(PLAYER), other = Row(OTHER);
    ASSERT_NE(FrameGetChild(HeroRow(own, 20), PT_HERO_ROW_COMMANDER), 0u);
    EXPECT_EQ(FrameGetChild(HeroRow(other, 30), PT_HERO_ROW_COMMANDER), 0u);

    const uint32_t agent = 20;
    // The panel broadcasts name the agent, 20, whereas the button's notices further down name the
    // hero, 11.
    FrameBroadcastMsg(GM_COMMANDER_MSG_OPENED, &agent, nullptr);
    EXPECT_EQ(Checked(HeroRow(own, 20)), 1u);
    FrameBroadcastMsg(GM_COMMANDER_MSG_CLOSED, &agent, nullptr);
    EXPECT_EQ(Checked(HeroRow(own, 20)), 0u);

    // Pushing the button asks the game view for the hero's panel, releasing
    // it to close the panel; both name the hero id.
    FrameTestRecorder view({GM_HERO_COMMANDER_MSG_OPEN, PT_UI_MSG_HERO_COMMANDER_CLOSE}, 4);
    const FrameId button = FrameGetChild(HeroRow(own, 20), PT_HERO_ROW_COMMANDER);
    // The button starts unchecked after the close broadcast, so the first click pushes it and the
    // second releases it.
    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_EQ(view.Ids(), (Ids{GM_HERO_COMMANDER_MSG_OPEN, PT_UI_MSG_HERO_COMMANDER_CLOSE}));
    // Hero id 11 as a four-byte little-endian word.
    for (const auto &notice : view.notices)
        EXPECT_EQ(notice.bytes, (std::vector<uint8_t>{11, 0, 0, 0}));
}

TEST_F(PtRowPlayerTest, ClicksAskForTheirMemberAndTheRosterSelectionReachesTheHero) {
    PlayerJoins(PLAYER);
    HeroJoins(PLAYER, 20, 11);
    const FrameId row = Row(PLAYER);
    FrameNotifyParent(FrameGetChild(row, PT_PLAYER_ROW_PANEL), GM_AGENT_STATUS_NOTIFY_SELECT, 1, 0);
    FrameNotifyParent(FrameGetChild(HeroRow(row, 20), PT_HERO_ROW_PANEL), GM_AGENT_STATUS_NOTIFY_SELECT, 1, 0);
    // A hero is requested by its owner and agent id packed together; hero id 11 plays no part.
    EXPECT_EQ(s_requests, (std::vector<Request>{{MEMBER_TYPE_PLAYER, 1, PLAYER},
                                                    {MEMBER_TYPE_HERO, 1, PtMemberIdPack(PLAYER, 20)}}));

    // The selected hero leaves: its row asks to be deselected first.
    s_requests.clear();
    const PtSelection selected{MEMBER_TYPE_HERO, 1, PtMemberIdPack(PLAYER, 20)};
    FrameSendMsg(row, PT_ROW_MSG_SELECT, &selected, nullptr);
    HeroLeaves(PLAYER, 20);
    EXPECT_EQ(s_requests, (std::vector<Request>{{MEMBER_TYPE_HERO, 0, PtMemberIdPack(PLAYER, 20)}}));
}

TEST_F(PtRowPlayerTest, OnlyTheLatestCallerIsMarkedAndTheEarlierReturnsWhenItClears) {
    PlayerJoins(PLAYER);
    PlayerJoins(OTHER);
    const FrameId mine = Row(PLAYER), theirs = Row(OTHER);
    const FrameId myAssist = FrameGetChild(mine, PT_PLAYER_ROW_ASSIST);
    const FrameId theirAssist = FrameGetChild(theirs, PT_PLAYER_ROW_ASSIST);
    EXPECT_FALSE(FrameIsShown(myAssist));

    // Both calls stand at once, so both buttons show, but the latest mark moves from PLAYER to
    // OTHER.
    PartyCliSetPlayerMarker(PLAYER, 60);
    PartyCliSetPlayerMarker(OTHER, 61);
    EXPECT_TRUE(FrameIsShown(myAssist));
    EXPECT_TRUE(FrameIsShown(theirAssist));
    EXPECT_EQ(PtAssistButtonGetFlags(myAssist) & PT_ASSIST_FLAG_LATEST, 0u);
    EXPECT_EQ(PtAssistButtonGetFlags(theirAssist) & PT_ASSIST_FLAG_LATEST, PT_ASSIST_FLAG_LATEST);

    // Target 0 withdraws the call. PLAYER's call to 60 still stands and becomes the latest again.
    PartyCliSetPlayerMarker(OTHER, 0);
    EXPECT_FALSE(FrameIsShown(theirAssist));
    EXPECT_EQ(PtAssistButtonGetFlags(myAssist) & PT_ASSIST_FLAG_LATEST, PT_ASSIST_FLAG_LATEST);

    // A row made while a call stands shows it at once.
    FrameDestroy(theirs);
    // No row exists for OTHER at this moment, so the new row can learn of the call only from the
    // party state when it is created.
    PartyCliSetPlayerMarker(OTHER, 62);
    const FrameId again = Row(OTHER);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(again, PT_PLAYER_ROW_ASSIST)));
    EXPECT_EQ(PtAssistButtonGetFlags(FrameGetChild(again, PT_PLAYER_ROW_ASSIST)) & PT_ASSIST_FLAG_LATEST,
              PT_ASSIST_FLAG_LATEST);
}

TEST_F(PtRowPlayerTest, APlayerWhoIsNotPresentShowsADimmedPanel) {
    PlayerJoins(PLAYER);
    PlayerJoins(OTHER, 0);
    const FrameId row = Row(OTHER);
    const FrameId panel = FrameGetChild(row, PT_PLAYER_ROW_PANEL);
    EXPECT_NE(GmAgentStatusGetFlags(panel) & GM_AGENT_STATUS_FLAG_DISABLED, 0u);
    // Carries no flag value: receiving it marks the player present, and the existing panel must
    // lose its dimming without being rebuilt.
    const uint32_t present[3] = {468, PARTY, OTHER};
    PartyCliRecvPlayerFlag(present, nullptr);
    EXPECT_EQ(GmAgentStatusGetFlags(panel) & GM_AGENT_STATUS_FLAG_DISABLED, 0u);
}

TEST_F(PtRowPlayerTest, TheAssistButtonSitsOnTheSideTowardsTheScreensMiddle) {
    PlayerJoins(PLAYER);
    const FrameId row = Row(PLAYER);
    const FrameSize screen = FrameGetRootSize();
    // The 200 wide row goes to the left edge, flush to the right edge, then back near the left, so
    // the side has to flip both ways on one button.
    for (const auto &[x, right] : {std::pair{0.0f, true}, {screen.w - 200, false}, {10.0f, true}}) {
        FrameSetRect(list, {x, 0}, {200, 400});
        // Runs the layout now, so the button has taken its side for the new position before its
        // flags are read.
        FrameLayoutUpdate();
        EXPECT_EQ((PtAssistButtonGetFlags(FrameGetChild(row, PT_PLAYER_ROW_ASSIST)) & PT_ASSIST_FLAG_RIGHT) != 0,
                  right)
            << x;
    }
}

}  // namespace
