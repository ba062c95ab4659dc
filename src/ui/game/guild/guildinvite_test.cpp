/*
 * Drives the invitation list, its rows and the invite editor through a simulated client: the
 * fixture's helpers create pages, feed in invitations, ranks and gold, press buttons and read back
 * the requests sent. Most tests build the client state first, open a page, drain the sent requests
 * and then act, so that the next read holds just what the action caused. A request's second word
 * is its id, and that id is handed back with a result code, 0 for success, to finish the
 * transaction.
 */
#include "ui/game/guild/guildinvite.h"

#include <gtest/gtest.h>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/dialog/dlgmsg.h"
#include "item/cli/itcliname.h"
#include "ui/game/guild/testsupport/guildtestpages.h"

namespace {

// The test clock counts in milliseconds.
constexpr uint32_t MINUTE = 60000;

class GuildInviteTest : public GuildTestPages {
protected:
    FrameId List(uint32_t kind) { return Page(GuildInvitationListProc, kind, {0, 0, 360, 200}); }
    FrameId Editor(uint32_t type) { return Page(GuildInviteEditProc, type, {0, 0, 300, 24}); }
    // A row's child code is the invitation's index, so the lookup takes an inviteId and not a
    // position; a missing row gives 0.
    static FrameId Row(FrameId list, uint32_t index) {
        return CtlFrameListGetItemFrameId(GuildInvitationListGetRows(list), int32_t(index));
    }
    static FrameId Btn(FrameId list, int32_t code) { return FrameGetChild(list, code); }
    // Shown and enabled are checked separately because the list uses both: it hides buttons the
    // player may not use and disables shown ones while nothing can be answered.
    static bool Usable(FrameId button) { return button && FrameIsShown(button) && FrameIsEnabled(button); }
    // The first (only) invitation of the client.
    static const GuildInvite *First() {
        // A cursor of 0 starts the walk at the beginning, so each call returns the first
        // invitation again.
        uint32_t cursor = 0;
        return GuildCliInviteGetNext(&cursor);
    }
};

// An invitation lasts 8 hours, 480 minutes, counted from its age at receipt plus the time since.
// 300 minutes and then 150 more leave 30; 481 is past the end and gives 0, not a wrapped number.
TEST_F(GuildInviteTest, GuestTimeLeftCountsHoursUpFromSixtyMinutesAndMinutesBelow) {
    struct Case {
        uint32_t minutesAtReceipt, msSince;
        bool hours;
        uint32_t count;
    } cases[] = {
        {450, 0, false, 30},          // 7 h 30 min ago
        {120, 0, true, 6},            // 2 h ago
        {300, 150 * MINUTE, false, 30},  // partly before, partly since receipt
        {481, 0, false, 0},           // older than 8 hours
        {420, 0, true, 1},            // exactly 60 minutes left
        {421, 0, false, 59},
        {0, 59 * MINUTE + 59999, true, 8},
    };
    // An arrival time of 1000 instead of 0 shows that the age is taken from the difference of the
    // two clocks. In the last case just under an hour has gone, so a little over 7 hours are left
    // and round up to 8.
    for (const Case &c : cases) {
        GuildInvite invite{};
        invite.secondValue = c.minutesAtReceipt;
        invite.arrivalTime = 1000;
        const GuildInviteTimeLeft left = GuildInviteGetTimeLeft(invite, 1000 + c.msSince);
        EXPECT_EQ(left.hours, c.hours) << c.minutesAtReceipt << " + " << c.msSince;
        EXPECT_EQ(left.count, c.count) << c.minutesAtReceipt << " + " << c.msSince;
    }
}

TEST_F(GuildInviteTest, GuestRowCountsDownWithTheClock) {
    // 420 minutes old leaves exactly 60, the last value shown in hours: text 519 with 1. One
    // minute later the row changes to text 520 with 59.
    Invite(1, GUILD_INVITE_GUEST, 420);
    const FrameId list = List(GUILD_INVITE_GUEST);
    const FrameId row = Row(list, First()->inviteId);
    ASSERT_TRUE(row);
    const FrameId time = FrameGetChild(row, GUILD_INVITATION_TIME);
    EXPECT_EQ(Shown(time), Coded(519, TEXT_PARAM_NUM1, 1u));
    EXPECT_EQ(Shown(FrameGetChild(row, GUILD_INVITATION_GUILD)),
              Coded(510, TEXT_PARAM_STR1, u"Inviting Guild", TEXT_PARAM_STR1 + 1, u"INV"));
    // The clock has to move before the timers run, because the row works out its text from the
    // current time when its timer fires.
    TimeAdvanceContext(MINUTE);
    FrameTimersAdvance(30);
    EXPECT_EQ(Shown(time), Coded(520, TEXT_PARAM_NUM1, 59u));
    // Ten more hours take the invitation far past its end; the row stays and shows 0 minutes.
    TimeAdvanceContext(600 * MINUTE);
    FrameTimersAdvance(30);
    EXPECT_EQ(Shown(time), Coded(520, TEXT_PARAM_NUM1, 0u));
}

TEST_F(GuildInviteTest, AllianceInvitationsAreAnsweredOnlyByTheLeader) {
    // Rank 4 is one below the leader, so the list shows its invitations but hides both answer
    // buttons until Rank(5).
    Join(4);
    Invite(1, GUILD_INVITE_ALLIANCE);
    Invite(2, GUILD_INVITE_GUEST);
    const FrameId list = List(GUILD_INVITE_ALLIANCE);
    EXPECT_FALSE(FrameIsShown(Btn(list, GUILD_INVITATION_LIST_ACCEPT)));
    EXPECT_FALSE(FrameIsShown(Btn(list, GUILD_INVITATION_LIST_DECLINE)));
    const FrameId rows = GuildInvitationListGetRows(list);
    EXPECT_FALSE(CtlFrameListIsEmpty(rows));
    // The selection yields the child code of the row, which is the invitation index used as the
    // transaction's target further down.
    int32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(rows, &selected));  // the first row is selected at once
    Rank(5);
    EXPECT_TRUE(Usable(Btn(list, GUILD_INVITATION_LIST_ACCEPT)));
    EXPECT_TRUE(Usable(Btn(list, GUILD_INVITATION_LIST_DECLINE)));
    // Drops what has been sent so far, so that the next read holds the press alone.
    Sent();

    // Accept: request 190 goes out; the list is blocked until the answer.
    Press(Btn(list, GUILD_INVITATION_LIST_ACCEPT));
    std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 190u);
    const uint32_t requestId = sent[0][1];
    EXPECT_NE(requestId, 0u);
    EXPECT_FALSE(FrameIsEnabled(Btn(list, GUILD_INVITATION_LIST_ACCEPT)));
    EXPECT_FALSE(FrameIsEnabled(Btn(list, GUILD_INVITATION_LIST_DECLINE)));
    // A success leaves it blocked until the client drops the invitation; a
    // failure frees it.
    Result(requestId, 0);
    EXPECT_FALSE(FrameIsEnabled(Btn(list, GUILD_INVITATION_LIST_DECLINE)));
    // Starts a second accept by hand for the same invitation and stores its id in the row's user
    // data, which ties the failing result to the blocked row.
    const uint32_t retry = GuildTransactionStart(TRANSACTION_INVITE_ACCEPT, uintptr_t(selected), u"x");
    Sent();
    FrameSetUserData(Row(list, uint32_t(selected)), int32_t(retry));
    Result(retry, 17);
    EXPECT_TRUE(FrameIsEnabled(Btn(list, GUILD_INVITATION_LIST_DECLINE)));

    Press(Btn(list, GUILD_INVITATION_LIST_DECLINE));
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 191u);
}

// No guild is joined here: membership invitations can be answered by a player without one, unlike
// those of an alliance.
TEST_F(GuildInviteTest, MembershipListAcceptsWithItsOwnRequestAndFailureFreesIt) {
    Invite(3, GUILD_INVITE_MEMBER);
    const FrameId list = List(GUILD_INVITE_MEMBER);
    ASSERT_TRUE(Usable(Btn(list, GUILD_INVITATION_LIST_ACCEPT)));
    ASSERT_TRUE(Usable(Btn(list, GUILD_INVITATION_LIST_DECLINE)));
    Sent();
    Press(Btn(list, GUILD_INVITATION_LIST_ACCEPT));
    std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 190u);
    EXPECT_EQ(GuildTransactionPendingCount(), 1u);
    // A non-zero result is a failure: the transaction is no longer pending and the buttons work
    // again without a new selection.
    Result(sent[0][1], 3);
    EXPECT_TRUE(Usable(Btn(list, GUILD_INVITATION_LIST_ACCEPT)));
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);

    // The invitation goes: its row goes with it.
    const uint32_t index = First()->inviteId;
    ServerGuild(295, {Guid(3), GUILD_INVITE_MEMBER});
    EXPECT_FALSE(Row(list, index));
    EXPECT_FALSE(FrameIsEnabled(Btn(list, GUILD_INVITATION_LIST_ACCEPT)));
    // A later invitation of another kind stays out of this list.
    Invite(4, GUILD_INVITE_GUEST);
    EXPECT_TRUE(CtlFrameListIsEmpty(GuildInvitationListGetRows(list)));
}

TEST_F(GuildInviteTest, AcceptingAGuestInvitationTravelsAndSendsNothing) {
    Join(3);
    Invite(5, GUILD_INVITE_GUEST);
    const FrameId list = List(GUILD_INVITE_GUEST);
    EXPECT_FALSE(FrameIsShown(Btn(list, GUILD_INVITATION_LIST_DECLINE)));
    // Watching starts before the press so that the broadcast is recorded, together with one word
    // of its payload.
    Watch(UI_MSG_GUILD_HALL_TRAVEL, 1);
    Sent();
    Press(Btn(list, GUILD_INVITATION_LIST_ACCEPT));
    EXPECT_TRUE(Sent().empty());
    const std::vector<Heard> heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].words[0] & 0xFF, 5u);  // the inviting guild's key
    // In world 1 there is no hall to travel to.
    StandOnMission(1, 0);
    // The rank is 3 already; sending it again gives the list an occasion to reconsider its buttons
    // in the new place.
    Rank(3);
    EXPECT_FALSE(FrameIsShown(Btn(list, GUILD_INVITATION_LIST_ACCEPT)));
}

// An alliance invitation costs 1000 gold. With 999 the message box names the shortfall of 1, not
// the price; with exactly 1000 the confirmation names the full cost.
TEST_F(GuildInviteTest, EditorSendsOnlyWhenTheGoldCoversTheCost) {
    Join(5);
    Inventory();
    Gold(999);
    const FrameId editor = Editor(GUILD_INVITE_ALLIANCE);
    const FrameId plus = FrameGetChild(editor, GUILD_INVITE_EDIT_BUTTON);
    const FrameId name = FrameGetChild(editor, GUILD_INVITE_EDIT_NAME);
    EXPECT_FALSE(FrameIsEnabled(plus));
    // Enter in the empty field does nothing.
    Notify(editor, GUILD_INVITE_EDIT_NAME, CTL_EDIT_NOTIFY_ENTER);
    EXPECT_FALSE(FrameGetChild(editor, GUILD_INVITE_EDIT_MSGBOX));
    Type(name, u"Friends");
    EXPECT_TRUE(FrameIsEnabled(plus));
    Sent();
    Press(plus);
    EXPECT_EQ(BoxText(editor, GUILD_INVITE_EDIT_MSGBOX),
              Coded(28231, TEXT_PARAM_CODED1, ItemCliFormatGold(1, true), TEXT_PARAM_STR1 + 1, u"Friends"));
    EXPECT_FALSE(FrameGetChild(editor, GUILD_INVITE_EDIT_CONFIRM));
    EXPECT_TRUE(Sent().empty());

    Gold(1000);
    // Enter acts as "+".
    Notify(editor, GUILD_INVITE_EDIT_NAME, CTL_EDIT_NOTIFY_ENTER);
    // The second try also has to clear away the box left by the first one.
    EXPECT_FALSE(FrameGetChild(editor, GUILD_INVITE_EDIT_MSGBOX));
    const FrameId confirm = FrameGetChild(editor, GUILD_INVITE_EDIT_CONFIRM);
    ASSERT_TRUE(confirm);
    EXPECT_EQ(MlText(CtlViewGetPage(FrameGetChild(confirm, DLG_MSG_CODE_TEXT))),
              Coded(523, TEXT_PARAM_CODED1, ItemCliFormatGold(1000, true), TEXT_PARAM_STR1 + 1, u"Friends"));
    EXPECT_TRUE(Sent().empty());
    // Nothing is sent until the dialog reports button 6, its yes; then request 189 carries the
    // typed name.
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BTN_6, 0, 0);
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 189u);
    EXPECT_NE(sent[0][1], 0u);
    EXPECT_EQ(SentName(sent[0], 2), u"Friends");
    // Sending empties the field, which in turn disables the button, so a second press cannot
    // repeat the invitation.
    EXPECT_EQ(EditText(name), u"");
    EXPECT_FALSE(FrameIsEnabled(plus));
}

// The name has 36 characters, more than either limit, so both editors have to cut it: to 20 for a
// member and to 32 for a guild.
TEST_F(GuildInviteTest, EditorsCutNamesToTheirKindsLength) {
    Join(5);
    const char16_t *longName = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij";
    struct Case {
        uint32_t type;
        size_t chars;
    } cases[] = {{GUILD_INVITE_MEMBER, 20}, {GUILD_INVITE_ALLIANCE, 32}};
    for (const Case &c : cases) {
        const FrameId editor = Editor(c.type);
        const FrameId name = FrameGetChild(editor, GUILD_INVITE_EDIT_NAME);
        FrameSendMsg(name, CTL_EDIT_MSG_SET_TEXT, longName, nullptr);
        EXPECT_EQ(EditText(name).size(), c.chars) << c.type;
        // The editor goes before the next one is made, so that each case starts from a new field.
        FrameDestroy(editor);
    }
    EXPECT_EQ(GuildInviteGetDef(3), nullptr);
    // An unknown type builds nothing and says so.
    Log();
    // The frame itself still exists, so its missing button child is what shows that nothing was
    // built.
    const FrameId bad = Editor(7);
    EXPECT_FALSE(FrameGetChild(bad, GUILD_INVITE_EDIT_BUTTON));
    EXPECT_TRUE(Logged("unknown invite type 7"));
}

}  // namespace
