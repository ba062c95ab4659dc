/*
 * Checks the invitation row against the party client: the tests feed in raw messages as word
 * arrays and look at the row's children, tooltip, colours and selection requests. The fixture
 * enters the player's agent, puts the player into party OWN and opens a list frame whose procedure
 * stores the requests. A test that needs a row builds party OTHER, marks it invited and only then
 * calls Row. The last test does without a row and compares the tooltip text directly.
 */
#include "ui/game/party/ptrowinvite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "agentview/avselect.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/game/party/ptroster.h"
#include "ui/game/party/ptwindow.h"

namespace {

constexpr uint32_t ME = 7, PLAYER = 3, OWN = 5, OTHER = 8;
constexpr uint32_t LEADER = 20, SECOND = 21, HENCH = 90, HERO = 91;
// Agent ids differ from player ids; the targeting test ties agent 41 to player 21 through the
// class value CHAR_CLASS_PLAYER_BASE + 21.
constexpr uint32_t LEADER_AGENT = 40, SECOND_AGENT = 41, STRANGER_AGENT = 42;

using Request = std::array<uint32_t, 3>;  // member type, flag, id
// At file scope because CatchProc is a free function and cannot reach the fixture; SetUp empties
// it.
std::vector<Request> s_requests;

// Acts as the rows' parent. The request behind param1 is copied field by field during the
// notification, since the pointer need not stay valid afterwards.
int32_t CatchProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && msg) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == PT_ROW_NOTIFY_SELECT && n->param1)
            if (const auto *r = reinterpret_cast<const PtSelection *>(n->param1))
                s_requests.push_back({r->memberType, r->selected, r->id});
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class PtRowInviteTest : public CtlTest {
protected:
    // The player's own party is committed before the list exists, and the requests are cleared
    // last, so a test starts with none.
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->EnterControlled(ME, PLAYER);
        MissionCliContextGet()->playerId = PLAYER;
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        Build(OWN, {PLAYER});
        const uint32_t own[3] = {440, OWN, 0};
        PartyCliRecvParty(own, nullptr);
        list = FrameCreate(0, 0, 50, CatchProc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {300, 400});
        s_requests.clear();
    }
    // Frames go before the party and agent data, so no row is alive when those are reset. The
    // manual target is cleared so that it does not carry over into the next test.
    void TearDown() override {
        if (FrameIsValid(list))
            FrameDestroy(list);
        AvSelectSetManualTarget(0);
        PartyCliReset();
        world.reset();
        CtlTest::TearDown();
    }
    // Sends a start message, one add per player and a commit, in that order; the first word of
    // each array is the message number and the second the party.
    static void Build(uint32_t party, std::initializer_list<uint32_t> players) {
        const uint32_t start[2] = {472, party}, commit[2] = {473, party};
        PartyCliRecvBuildStart(start, nullptr);
        for (uint32_t player : players) {
            const uint32_t add[4] = {465, party, player, 1};
            PartyCliRecvPlayerAdd(add, nullptr);
        }
        PartyCliRecvBuildCommit(commit, nullptr);
    }
    // 459 stands for a party that invited the player's, 458 for one that the player's party
    // invited.
    static void Invited(uint32_t party, bool incoming) {
        const uint32_t invite[2] = {incoming ? 459u : 458u, party};
        PartyCliRecvInvite(invite, nullptr);
    }
    static void Joins(uint32_t player) {
        const uint32_t add[4] = {465, OTHER, player, 1};
        PartyCliRecvPlayerAdd(add, nullptr);
    }
    // The party id 8 serves both as the child code and as the create param that tells the row its
    // party. Style 0 makes an outgoing row.
    FrameId Row(uint32_t styles = PT_PARTY_ENTRY_STYLE_INCOMING) {
        const FrameId row = FrameCreate(list, styles, int32_t(OTHER), PtPartyEntryProc, OTHER, nullptr);
        FrameSetRect(row, {0, 0}, {200, 24});
        return row;
    }
    static FrameId Count(FrameId row) { return FrameGetChild(row, PT_PARTY_ENTRY_COUNT); }

    std::unique_ptr<CharCliTestWorld> world;
    FrameId list = 0;
};

// Goes from one member to two and back to one, since the count and tooltip have to go away as well
// as appear.
TEST_F(PtRowInviteTest, ASecondMemberBringsTheCountAndTheTooltip) {
    Build(OTHER, {LEADER});
    Invited(OTHER, true);
    const FrameId row = Row();
    EXPECT_FALSE(FrameIsShown(Count(row)));
    EXPECT_FALSE(FrameHasTooltip(row));

    Joins(SECOND);
    EXPECT_TRUE(FrameIsShown(Count(row)));
    EXPECT_TRUE(FrameHasTooltip(row));

    const uint32_t left[3] = {470, OTHER, SECOND};
    PartyCliRecvPlayerRemove(left, nullptr);
    EXPECT_FALSE(FrameIsShown(Count(row)));
    EXPECT_FALSE(FrameHasTooltip(row));
}

TEST_F(PtRowInviteTest, TargetingAMemberOfTheInvitedPartySelectsItsRow) {
    Build(OTHER, {LEADER, SECOND});
    Invited(OTHER, false);
    world->Enter(SECOND_AGENT, CHAR_CLASS_PLAYER_BASE + SECOND);
    world->Enter(STRANGER_AGENT, CHAR_CLASS_PLAYER_BASE + 30);
    Row(0);
    // The stranger, player 30, is targeted first and must raise nothing; the single expected
    // request therefore comes from player 21.
    for (const uint32_t target : {STRANGER_AGENT, SECOND_AGENT}) {
        const uint32_t selection[2] = {target, 0};
        FrameBroadcastMsg(0x10000020, selection, nullptr);
    }
    EXPECT_EQ(s_requests, (std::vector<Request>{{MEMBER_TYPE_INVITE_OUT, 1, OTHER}}));
}

TEST_F(PtRowInviteTest, AClickTargetsTheLeaderAndSelectsTheInvitation) {
    Build(OTHER, {LEADER, SECOND});
    Invited(OTHER, true);
    const FrameId row = Row();
    // The 8 matches the two 4-byte words unpacked below, flags and then player id.
    FrameTestRecorder view({GM_UI_MSG_SELECT_PLAYER}, 8);
    for (const uint32_t flag : {0u, 1u}) {
        const FrameMsgMouse mouse{0, flag, 1, 1, 1, 1, 0};
        Send(row, FRAME_MSG_MOUSE_DOWN, &mouse);
    }
    ASSERT_EQ(view.notices.size(), 2u);
    const auto words = [](const FrameTestNotice &n) {
        uint32_t w[2];
        memcpy(w, n.bytes.data(), sizeof w);
        return std::vector<uint32_t>{w[0], w[1]};
    };
    // 6 and 3 have only bit 2 in common, which fits GM_SELECT_DUE_TO_CLICK being part of both
    // combinations. Mouse flag 0 gives 6, mouse flag 1 gives 3.
    EXPECT_EQ(words(view.notices[0]), (std::vector<uint32_t>{6, LEADER}));
    EXPECT_EQ(words(view.notices[1]), (std::vector<uint32_t>{3, LEADER}));
    EXPECT_EQ(s_requests, (std::vector<Request>{{MEMBER_TYPE_INVITE_IN, 1, OTHER}, {MEMBER_TYPE_INVITE_IN, 1, OTHER}}));
}

TEST_F(PtRowInviteTest, TheSelectionColoursTheNameAndCountOnlyForItsOwnKindAndParty) {
    Build(OTHER, {LEADER, SECOND});
    Invited(OTHER, true);
    const FrameId row = Row();
    // Same party id and same selected flag, so only the member type can tell the two apart.
    const PtSelection other{MEMBER_TYPE_INVITE_OUT, 1, OTHER}, mine{MEMBER_TYPE_INVITE_IN, 1, OTHER};
    FrameSendMsg(row, PT_ROW_MSG_SELECT, &other, nullptr);
    uint32_t colour = 0;
    FrameSendMsg(Count(row), 71, nullptr, &colour);
    EXPECT_NE(colour, 0xFFFFEAB8u);
    FrameSendMsg(row, PT_ROW_MSG_SELECT, &mine, nullptr);
    FrameSendMsg(Count(row), 71, nullptr, &colour);
    EXPECT_EQ(colour, 0xFFFFEAB8u);
}

TEST_F(PtRowInviteTest, TheTooltipListsEachPlayerWithItsHeroesThenTheHenchmen) {
    Build(OTHER, {LEADER, SECOND});
    // The hero belongs to the leader, so its line has to follow the leader's and come before the
    // second player's.
    const uint32_t heroJoins[6] = {456, OTHER, LEADER, HERO, 4, 0};
    PartyCliRecvHeroAdd(heroJoins, nullptr);
    const uint32_t hench[15] = {453, OTHER, HENCH};  // name and values left empty
    PartyCliRecvHenchmanAdd(hench, nullptr);

    const auto line = [](uint32_t id, uint32_t agent, const char16_t *name) {
        return std::u16string(TextEncode(id, TEXT_PARAM_CODED1, GmAgentGetLevelProfessionText(agent, true),
                                         TEXT_PARAM_CODED1 + 1, name, TEXT_PARAM_NONE));
    };
    // Players without a record read as text 704.
    const std::u16string unknown = TextEncodeId(704);
    const std::u16string hero = CharCliAgentGetName(HERO), henchman = CharCliAgentGetName(HENCH);
    const std::u16string lines[] = {line(1222, 0, unknown.c_str()), line(50540, HERO, hero.c_str()),
                                    line(1222, 0, unknown.c_str()), line(1222, HENCH, henchman.c_str())};
    // Builds text 1, then the lines with text 2 between them: four lines need three separators.
    TArray<char16_t> expected;
    TextEncodeIdTo(&expected, 1);
    for (size_t i = 0; i < std::size(lines); ++i) {
        if (i)
            TextAppendIdTo(&expected, 2);
        TextAppendCodedTo(&expected, lines[i].c_str());
    }
    EXPECT_EQ(std::u16string(PtPartyEntryTipText(OTHER)), std::u16string(expected.Ptr()));
}

}  // namespace
