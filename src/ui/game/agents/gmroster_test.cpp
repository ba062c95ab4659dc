/*
 * Tests the mercenary roster window and the posse roster by sending them the notices and messages
 * that their child controls or the party code would send, then reading back control text, enabled
 * state, selection and child order. The first fixture fills the hero pool with one serving
 * mercenary before the window opens, and its helpers imitate clicks and typing. The second fixture
 * builds a party from encoded server messages and opens rosters that must follow it. In both, the
 * game state has to stand before the frame is created, because the first checks read what the
 * frame built from it.
 */
#include "ui/game/agents/gmroster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pyclimsg.h"
#include "party/cli/pycliparty.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "ui/game/agents/gmagentdoll.h"
#include "ui/game/dialogs/gmstylistoptions.h"
#include "ui/game/testsupport/gmtestroster.h"
#include "ui/game/testsupport/gmtestskdlg.h"

namespace {

constexpr uint32_t SLOT_FILLED = 1;  // hero 29
// Nonzero, and that alone marks a slot as serving: the empty slots are added with 0 here. The
// dismiss test reads the same value back to show that nothing changed.
constexpr uint32_t LOOK = 0x01020304;

// Compares controls by their coded text rather than by displayed words, so the expectations do not
// depend on a language. An empty array gives an empty string without its pointer being read.
std::u16string Coded(FrameId text) {
    TArray<char16_t> coded;
    FrameSendMsg(text, CTLTEXTML_MSG_GET_CODED, nullptr, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

// The copy into a string makes the checks compare contents instead of pointers.
std::u16string CodedId(uint32_t id) {
    return TextEncodeId(id);
}

// Fixture for the roster window. The pool is filled in SetUp but the window is opened by each
// test, so a test can still change the pool first.
class GmMercRosterTest : public GmTestSkDlg {
protected:
    void SetUp() override {
        GmTestSkDlg::SetUp();
        MissionCliContextGet()->map = 0;  // an outpost
        MissionCliContextGet()->missionId = GmTestPlainMission();
        MissionCliContextGet()->playerId = PLAYER;
        // Every slot's hero is in the pool; slot 1 already serves.
        for (uint32_t slot = 0; slot < GM_MERC_SLOTS; ++slot) {
            // The first word is the hero id. Every slot gets the same values and the same name, so
            // the look, items and dyes are all that tell the filled slot from the empty ones.
            const uint32_t values[8] = {GmMercSlotHero(slot), 20, 1, 2, 0, 0, 0, 0};
            const uint32_t items[5] = {0x00050101, 0, 0, 0, 0};
            const uint32_t dyes[5] = {7, 0, 0, 0, 0};
            const bool filled = slot == SLOT_FILLED;
            CharCliHeroDataAdd(values, filled ? LOOK : 0, filled ? items : nullptr, filled ? dyes : nullptr,
                               u"Ilsa Vane");
        }
        Log();
    }
    void Open() {
        dialog = FrameCreate(parent, 0, 24, GmMercenaryRosterProc, 0, nullptr);
        ASSERT_TRUE(dialog);
    }
    // Sends the notice the picker would send, with the slot in the first parameter. The slot is
    // not checked here, which lets a test pass an index beyond the last one.
    void Pick(uint32_t slot) {
        const FrameMsgNotify n{Child(GM_MERC_CHILD_PICKER), GM_MERC_CHILD_PICKER, GM_MERC_PICKER_NOTIFY_CLICK,
                               intptr_t(slot), 0};
        Send(dialog, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // Looked up afresh on each call, so it also serves as the test for whether the confirmation
    // box is open.
    FrameId Confirm() const { return Child(GM_MERC_CHILD_CONFIRM); }
    // The text is set before the notice goes out, so the box finds the new name if it reads the
    // edit while handling the notice.
    void Type(const char16_t *text) {
        const FrameId edit = FrameGetChild(Confirm(), GM_MERC_CONFIRM_CHILD_EDIT);
        CtlEditSetText(edit, text);
        const FrameMsgNotify n{edit, GM_MERC_CONFIRM_CHILD_EDIT, CTL_EDIT_NOTIFY_TEXT, 0, 0};
        Send(Confirm(), FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // The notice goes straight to the box and bypasses the button, so a press can be delivered
    // even while the button is disabled.
    void ConfirmPress(int32_t child) {
        const FrameMsgNotify n{FrameGetChild(Confirm(), child), child, CTLBTN_NOTIFY_CLICK, 0, 0};
        Send(Confirm(), FRAME_MSG_CHILD_NOTIFY, &n);
    }
};

TEST_F(GmMercRosterTest, TheChatterSpinnerWrapsFrom13To0AndFrom0To13) {
    const struct {
        int32_t chatter, delta, next;
    } steps[] = {{0, 1, 1}, {12, 1, 13}, {13, 1, 0}, {0, -1, 13}, {13, -1, 12}, {5, -1, 4}};
    // There are 14 voices, 0 to 13. A step past either end lands on the other: 13 and +1 give 0, 0
    // and -1 give 13.
    for (const auto &s : steps)
        EXPECT_EQ(GmMercChatterStep(s.chatter, s.delta), s.next) << s.chatter << " " << s.delta;

    Open();
    const FrameId cost = Child(GM_MERC_CHILD_COST);
    EXPECT_EQ(Coded(cost), CodedId(GM_MERC_CHATTER_TEXTS[0]));
    // The up arrow steps back: from the first voice to the last.
    Click(GM_MERC_CHILD_SPINNER, CTL_SCROLL_NOTIFY_STEP_UP);
    EXPECT_EQ(Coded(cost), CodedId(GM_MERC_CHATTER_TEXTS[13]));
    // From 13 the down arrow steps forward and wraps, so the label is back at the first voice.
    Click(GM_MERC_CHILD_SPINNER, CTL_SCROLL_NOTIFY_STEP_DOWN);
    EXPECT_EQ(Coded(cost), CodedId(GM_MERC_CHATTER_TEXTS[0]));
}

TEST_F(GmMercRosterTest, EmptyAndFilledSlotsOfferCreateOrDismiss) {
    Open();
    // Slot 0 is selected first: empty, and the character serves nowhere yet.
    EXPECT_EQ(Coded(Child(GM_MERC_CHILD_INFO)), CodedId(GM_MERC_TEXT_EMPTY));
    // The child named RANDOM is the button that creates a mercenary, and APPLY is the one that
    // dismisses. Exactly one of them is enabled in each of the two states tested here.
    EXPECT_TRUE(FrameIsEnabled(Child(GM_MERC_CHILD_RANDOM)));
    EXPECT_FALSE(FrameIsEnabled(Child(GM_MERC_CHILD_APPLY)));
    EXPECT_TRUE(FrameIsShown(Child(GM_MERC_CHILD_SPINNER)));

    Pick(SLOT_FILLED);
    EXPECT_EQ(Coded(Child(GM_MERC_CHILD_INFO)),
              std::u16string(TextEncode(GM_MERC_TEXT_NAME, TEXT_PARAM_STR1, u"Ilsa Vane", TEXT_PARAM_NONE)));
    EXPECT_FALSE(FrameIsEnabled(Child(GM_MERC_CHILD_RANDOM)));
    EXPECT_TRUE(FrameIsEnabled(Child(GM_MERC_CHILD_APPLY)));
    EXPECT_FALSE(FrameIsShown(Child(GM_MERC_CHILD_SPINNER)));
    // This label shows the text of the chosen voice, so it is hidden together with the spinner.
    EXPECT_FALSE(FrameIsShown(Child(GM_MERC_CHILD_COST)));

    // The index past the last slot selects the first again.
    Pick(GM_MERC_SLOTS);
    // The line showed the mercenary's name just before, so the empty text proves that the pick
    // moved the selection.
    EXPECT_EQ(Coded(Child(GM_MERC_CHILD_INFO)), CodedId(GM_MERC_TEXT_EMPTY));
}

TEST_F(GmMercRosterTest, WithTheCharacterAlreadyAMercenaryEveryEmptySlotRefusesCreate) {
    // Building a string from a null pointer is undefined, so the name is checked before it is
    // copied.
    ASSERT_NE(CharCliPlayerGetCharName(PLAYER), nullptr);
    const std::u16string own = CharCliPlayerGetCharName(PLAYER);
    // The filled slot's mercenary is the player's own character.
    CharCliHeroReset(world->Context());
    // All slots carry the player's own name, but only the filled one has a nonzero look. The
    // refusal in the other slots therefore has to come from the one that serves.
    for (uint32_t slot = 0; slot < GM_MERC_SLOTS; ++slot) {
        const uint32_t values[8] = {GmMercSlotHero(slot), 20, 1, 2, 0, 0, 0, 0};
        CharCliHeroDataAdd(values, slot == SLOT_FILLED ? LOOK : 0, nullptr, nullptr, own.c_str());
    }
    Open();
    // A sample of slots on both sides of the filled slot 1, none of them serving.
    for (const uint32_t slot : {0u, 2u, 7u}) {
        Pick(slot);
        EXPECT_EQ(Coded(Child(GM_MERC_CHILD_INFO)), CodedId(GM_MERC_TEXT_ALREADY)) << slot;
        EXPECT_FALSE(FrameIsEnabled(Child(GM_MERC_CHILD_RANDOM))) << slot;
        EXPECT_FALSE(FrameIsShown(Child(GM_MERC_CHILD_SPINNER))) << slot;
        EXPECT_FALSE(FrameIsEnabled(Child(GM_MERC_CHILD_APPLY))) << slot;
    }
}

TEST_F(GmMercRosterTest, DismissWaitsForTheExactNameAndCancelSendsNothing) {
    Open();
    Pick(SLOT_FILLED);
    Click(GM_MERC_CHILD_APPLY, CTLBTN_NOTIFY_CLICK);
    ASSERT_TRUE(Confirm());
    const FrameId ok = FrameGetChild(Confirm(), GM_MERC_CONFIRM_CHILD_OK);
    EXPECT_FALSE(FrameIsEnabled(ok));
    // Letter case and the width of the gap between the words do not matter, but one letter too few
    // or too many keeps the button disabled.
    const struct {
        const char16_t *typed;
        bool enabled;
    } cases[] = {
        {u"Ilsa", false}, {u"Ilsa Van", false}, {u"Ilsa Vanes", false}, {u"ilsa   vane", true}, {u"Ilsa Vane", true},
    };
    for (const auto &c : cases) {
        Type(c.typed);
        EXPECT_EQ(FrameIsEnabled(ok) != 0, c.enabled) << CtlTestNarrow(c.typed);
    }
    // A press on the disabled button (reached by other means) does nothing.
    Type(u"Ilsa");
    // The last case left the button enabled, so the short name is typed again first. The box must
    // then ignore the press on its own account.
    ConfirmPress(GM_MERC_CONFIRM_CHILD_OK);
    ASSERT_TRUE(Confirm());
    EXPECT_TRUE(Sent().empty());
    ConfirmPress(GM_MERC_CONFIRM_CHILD_CANCEL);
    EXPECT_FALSE(Confirm());
    EXPECT_TRUE(Sent().empty());
    // The look is still in the pool, so the hero still serves after the cancel.
    EXPECT_EQ(CharCliHeroDataGet(GmMercSlotHero(SLOT_FILLED))->mercenary, LOOK);
}

TEST_F(GmMercRosterTest, ThePickerShowsTheSlotsAndFadesTheFilledOnesIn) {
    Open();
    const FrameId picker = Child(GM_MERC_CHILD_PICKER);
    // The icon list is the page of a view, and that view is a child of the picker, hence the two
    // steps.
    const FrameId list = CtlViewGetPage(FrameGetChild(picker, GM_STYLIST_OPTIONS_CHILD_ICONS));
    for (uint32_t slot = 0; slot < GM_MERC_SLOTS; ++slot)
        EXPECT_TRUE(FrameHasClass(CtlFrameListGetItemFrameId(list, int32_t(slot)), GmMercIconProc)) << slot;
    // Together with the loop above, this shows that the list ends right after the last slot.
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, int32_t(GM_MERC_SLOTS)));
    // The fade runs on the frame timers: a second of them brings it to its end.
    for (int i = 0; i < 70; ++i)
        FrameTimersAdvance(1.0f / 60.0f);
    // Picking moves the selection frame from one portrait to the other.
    Pick(SLOT_FILLED);
    // The portrait's frame has to survive both the finished fade and the change of selection.
    EXPECT_TRUE(FrameIsValid(CtlFrameListGetItemFrameId(list, int32_t(SLOT_FILLED))));
}

// ---------------------------------------------------------------- posse roster

class GmPosseTest : public CtlTest {
protected:
    // ME is the agent that PLAYER controls; SetUp asserts that link before a test runs.
    static constexpr uint32_t PLAYER = 3, ME = 7, PARTY = 5;
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        m_log = LogQueueCreate(0);
        PartyCliMsgRegister();
        party = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_partyRecvDefs, PARTY_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_partySendDefs, PARTY_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        MissionCliContextGet()->missionId = GmTestPlainMission();
        // These messages set up the party before any hero joins. HeroJoins and HeroLeaves name the
        // same PARTY and PLAYER.
        Server(472, {PARTY});
        Server(465, {PARTY, PLAYER, 0});
        Server(473, {PARTY});
        Server(440, {PARTY, 1});
        ASSERT_EQ(CharCliPlayerGetAgent(PLAYER), ME);
        // Takes out the lines logged during setup, so that Log returns what the test itself
        // caused.
        RtlTestLogTake(m_log);
    }
    // Rosters go first, while the party and the world they show still exist. The validity check is
    // needed because a test may have destroyed its rosters already.
    void TearDown() override {
        for (const FrameId r : rosters)
            if (FrameIsValid(r))
                FrameDestroy(r);
        party.reset();
        LogQueueDestroy(m_log);
        world.reset();
        CtlTest::TearDown();
    }
    std::vector<std::string> Log() { return RtlTestLogTake(m_log); }
    void Server(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(party->Send(CharTestEncodeRecv(g_partyRecvDefs, id, values)));
    }
    void HeroJoins(uint32_t agent) { Server(456, {PARTY, PLAYER, agent, 1, 0}); }
    void HeroLeaves(uint32_t agent) { Server(457, {PARTY, PLAYER, agent}); }
    FrameId Roster() {
        // The child code follows the count of rosters made so far, 1 for the first and 2 for the
        // second, so siblings do not share a code.
        const FrameId r = FrameCreate(parent, 0, int32_t(rosters.size()) + 1, GmPosseRosterProc, 0, nullptr);
        rosters.push_back(r);
        return r;
    }
    static uint32_t Selected(FrameId roster) {
        // Stays 0 if the roster does not answer the message.
        uint32_t agent = 0;
        FrameSendMsg(roster, GM_POSSE_MSG_GET_SELECTION, nullptr, &agent);
        return agent;
    }
    // Agents of the dolls in child order, 0 for an empty place.
    static std::vector<uint32_t> Dolls(FrameId roster) {
        std::vector<uint32_t> agents;
        // A doll's child code is CHILD_DOLL_AGENT_FIRST plus its agent id, so agent 101 is
        // recovered by subtraction. Places without an agent have lower codes.
        for (FrameId c = FrameGetRelation(roster, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(roster, FRAME_RELATION_NEXT_CHILD, c))
            agents.push_back(FrameGetChildCode(c) >= CHILD_DOLL_AGENT_FIRST
                                 ? uint32_t(FrameGetChildCode(c) - CHILD_DOLL_AGENT_FIRST)
                                 : 0);
        return agents;
    }
    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> party;
    HLogQueue m_log = nullptr;
    std::vector<FrameId> rosters;
};

TEST_F(GmPosseTest, DollsFollowThePartyAndFillUpToEight) {
    const uint32_t a = 101, b = 102, c = 103, d = 104;
    // These three join before the roster exists and test how it is first built; the fourth joins
    // later and tests the live update.
    for (const uint32_t hero : {a, b, c})
        HeroJoins(hero);
    const FrameId roster = Roster();
    EXPECT_EQ(Dolls(roster), (std::vector<uint32_t>{ME, a, b, c, 0, 0, 0, 0}));
    EXPECT_EQ(Selected(roster), ME);
    HeroJoins(d);
    EXPECT_EQ(Dolls(roster), (std::vector<uint32_t>{ME, a, b, c, d, 0, 0, 0}));
    // Measured: eight dolls at most 45 wide and half again as tall.
    const FrameSize size = FrameGetPreferredSize(roster, 800, 400);
    // 800 / 8 would allow 100 per doll, so the cap of 45 applies: 360 wide and 67.5 tall.
    EXPECT_FLOAT_EQ(size.w, 8 * 45.0f);
    EXPECT_FLOAT_EQ(size.h, 1.5f * 45.0f);
    // 160 / 8 gives 20 per doll, below the cap, so the full width is used and the height is 30.
    const FrameSize narrow = FrameGetPreferredSize(roster, 160, 400);
    EXPECT_FLOAT_EQ(narrow.w, 160.0f);
    EXPECT_FLOAT_EQ(narrow.h, 1.5f * 20.0f);
}

TEST_F(GmPosseTest, TwoRostersShareOneSelectionAndALeavingHeroGivesItBack) {
    const uint32_t a = 101, b = 102;
    HeroJoins(a);
    HeroJoins(b);
    const FrameId first = Roster(), second = Roster();
    Send(first, GM_POSSE_MSG_SELECT, reinterpret_cast<const void *>(uintptr_t(b)));
    EXPECT_EQ(Selected(first), b);
    EXPECT_EQ(Selected(second), b);
    EXPECT_EQ(GmPosseGetSharedSelection(), b);
    // The selection replaced an earlier one: the parent hears of it.
    const Notices heard = TakeNotices();
    // Searched for rather than compared as a whole list, since other notices may have been
    // recorded too.
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(GM_POSSE_NOTIFY_SELECTION, intptr_t(b))),
              heard.end());

    HeroLeaves(b);
    EXPECT_EQ(Dolls(first), (std::vector<uint32_t>{ME, a, 0, 0, 0, 0, 0, 0}));
    // The selected hero is gone, so both rosters fall back to the player's own agent.
    EXPECT_EQ(Selected(first), ME);
    EXPECT_EQ(Selected(second), ME);
    // A member leaving that no roster shows is server data: logged, ignored.
    const uint32_t left[4] = {0, 555, PLAYER, 1};
    // Broadcast directly to the frames, bypassing the party, which has no agent 555.
    FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVE, left, nullptr);
    EXPECT_EQ(Dolls(second), (std::vector<uint32_t>{ME, a, 0, 0, 0, 0, 0, 0}));
    const std::vector<std::string> log = Log();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string &l) { return l.find("left without a doll") != std::string::npos; }),
              log.end());
    FrameDestroy(first);
    FrameDestroy(second);
    // The shared selection lasts only as long as a roster does; with both destroyed it reads 0.
    EXPECT_EQ(GmPosseGetSharedSelection(), 0u);
}

}  // namespace
