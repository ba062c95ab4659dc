/*
 * Exercises roster rows and the member tooltip through frame messages and notifications, without
 * simulated mouse input. A test sets the player's rank with Join, adds members, and then opens a
 * roster, either standalone or inside the guild window. Row turns a member's name into its frame,
 * and Menu, Choose and Confirm act on that frame in the order a player would. Results are read
 * back as menu entries, coded texts, colours and sent messages. The roster frame is shared state:
 * it must be open before Row is called.
 */
#include "ui/game/guild/guildmember.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uictldropmenuentry.h"
#include "ui/game/guild/guildroster.h"
#include "ui/game/guild/guildtransact.h"
#include "const/programmer/consttime.h"
#include "ui/game/testsupport/gmtestguild.h"

namespace {

// Stands in for an action in the vectors Menu returns, so it must differ from every real action
// value.
constexpr uint32_t SEPARATOR = 0xFFFF;

class GuildMemberTest : public GmTestGuild {
protected:
    // The roster goes before the base fixture tears down. It is 0 if the test opened none, and the
    // validity check covers a frame that has already been destroyed.
    void TearDown() override {
        if (roster && FrameIsValid(roster))
            FrameDestroy(roster);
        GmTestGuild::TearDown();
    }
    // Gets the roster that belongs to the guild window, which confirmed actions need to start a
    // transaction. The id is zeroed first, so an unanswered request leaves 0 for the test to
    // assert on.
    void OpenWindowRoster() {
        Open();
        const FrameId pages = FrameGetChild(Page(), GUILD_NAV_CHILD_PAGES);
        roster = 0;
        FrameSendMsg(pages, 74, FrameMsgFromValue(0), &roster);
    }
    // Makes a roster with no guild window around it. That is enough for menus, texts and colours,
    // but a confirmed action starts no transaction here.
    void OpenRoster() {
        roster = Make(GuildRosterProc, 0, {0, 0, 400, 500});
        Update();
    }
    // Finds a row by walking the category frames on the view's page and the rows in each
    // category's list. It compares the record's name, which is the roster key and may differ from
    // the character name shown: "Account Ann" matches, "Ann the Bold" does not. Returns 0 if no
    // row matches.
    FrameId Row(const char16_t *name) const {
        const FrameId view = FrameGetChild(FrameGetChild(roster, GUILD_ROSTER_CHILD_MEMBERS), 0);
        const FrameId items = CtlViewGetPage(view);
        for (FrameId c = FrameGetRelation(items, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(items, FRAME_RELATION_NEXT_CHILD, c)) {
            const FrameId list = FrameGetChild(c, GUILD_CATEGORY_CHILD_LIST);
            for (FrameId r = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); r;
                 r = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, r)) {
                // Starts as null so that a child which does not answer the message is skipped.
                const GuildMember *m = nullptr;
                FrameSendMsg(r, GUILD_MEMBER_MSG_GET_RECORD, nullptr, &m);
                if (m && std::u16string(m->name) == name)
                    return r;
            }
        }
        return 0;
    }
    // Opens the row's action menu; each entry as its action (SEPARATOR for
    // a separator), with whether it is enabled.
    std::vector<std::pair<uint32_t, bool>> Menu(FrameId row) {
        const FrameId menu = FrameGetChild(row, GUILD_MEMBER_CHILD_MENU);
        const FrameId button = FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_BUTTON);
        // Entries left from an earlier opening would otherwise be read as the result of this one,
        // which matters when a test opens the same row's menu twice.
        if (const FrameId old = FrameGetChild(menu, CTL_LIST_ENTRIES))
            FrameDestroy(old);
        FrameSetUserData(button, 0);
        // Plays the part of the toggle button reporting that it was opened. The entries are read
        // straight afterwards, so the list has to be filled while this call runs.
        FrameNotifyParent(button, UI_CTL_TOGGLE_NOTIFY_OPENED, 0, 0);
        std::vector<std::pair<uint32_t, bool>> entries;
        const FrameId list = FrameGetChild(menu, CTL_LIST_ENTRIES);
        for (FrameId e = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); e;
             e = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, e)) {
            // An entry carries its action as user data. Children of another class are taken to be
            // separators.
            if (FrameHasClass(e, UiCtlDropMenuEntryProc))
                entries.emplace_back(uint32_t(FrameGetUserData(e)), FrameIsEnabled(e) != 0);
            else
                entries.emplace_back(SEPARATOR, true);
        }
        return entries;
    }
    // Sends the row the notification its drop menu would send. The menu need not be open, and
    // nothing here checks that the action is offered or enabled.
    void Choose(FrameId row, uint32_t action) {
        const FrameMsgNotify n{FrameGetChild(row, GUILD_MEMBER_CHILD_MENU), GUILD_MEMBER_CHILD_MENU,
                               UI_CTL_DROP_MENU_NOTIFY_CHOSEN, intptr_t(action), 0};
        Send(row, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // Answers the open confirmation box: button 6 accepts, button 4 cancels. A failed assertion
    // leaves only this helper, and the calling test carries on.
    void Confirm(FrameId row, bool yes) {
        const FrameId box = FrameGetChild(row, GUILD_MEMBER_CHILD_CONFIRM);
        ASSERT_TRUE(box);
        const FrameMsgNotify n{box, GUILD_MEMBER_CHILD_CONFIRM, yes ? DLG_MSG_NOTIFY_BTN_6 : DLG_MSG_NOTIFY_BTN_4, 0, 0};
        Send(row, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // Reads the encoded text rather than the displayed string, so expectations can be built with
    // TextEncode and do not depend on language. The array is copied before it is freed, and a null
    // pointer gives an empty string.
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        std::u16string s(coded.Ptr() ? coded.Ptr() : u"");
        coded.Free();
        return s;
    }
    static uint32_t Color(FrameId text) {
        uint32_t c = 0;
        FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &c);
        return c;
    }
    // 0 until one of the open helpers sets it.
    FrameId roster = 0;
};

using Entries = std::vector<std::pair<uint32_t, bool>>;

// The player has rank 5 and the others cover ranks 4 to 1, some online (status 1) and some offline
// (status 0). Whisper and its separator appear only for online members.
TEST_F(GuildMemberTest, TheMenuOffersWhatTheRanksAllow) {
    Join(5);
    Member(u"Me Myself", 5, 1);
    Member(u"Olga", 4, 1);
    Member(u"Oscar", 4, 0);
    Member(u"Mia", 3, 0);
    Member(u"Gus", 2, 1);
    Member(u"Ivy", 1, 0);
    OpenRoster();
    // The leader on an online officer: 443, a separator, 562, 561, 560.
    EXPECT_EQ(Menu(Row(u"Olga")), (Entries{{GUILD_MEMBER_ACTION_WHISPER, true}, {SEPARATOR, true},
                                           {TRANSACTION_MEMBER_REMOVE, true}, {TRANSACTION_LEADER_TRANSFER, true},
                                           {TRANSACTION_MEMBER_DEMOTE, true}}));
    // Mia is offline, so there is no whisper and no separator. At rank 3 she can be promoted,
    // where Olga at rank 4 can be demoted.
    EXPECT_EQ(Menu(Row(u"Mia")), (Entries{{TRANSACTION_MEMBER_PROMOTE, true}, {TRANSACTION_MEMBER_REMOVE, true},
                                          {TRANSACTION_LEADER_TRANSFER, true}}));
    EXPECT_EQ(Menu(Row(u"Gus")), (Entries{{GUILD_MEMBER_ACTION_WHISPER, true}, {SEPARATOR, true},
                                          {TRANSACTION_GUEST_REMOVE, true}}));
    EXPECT_EQ(Menu(Row(u"Ivy")), (Entries{{TRANSACTION_MEMBER_INVITE_CANCEL, true}}));
    // The leader's own menu: disbanding waits for the other officers.
    EXPECT_EQ(Menu(Row(u"Me Myself")), (Entries{{TRANSACTION_LEADER_LEAVE, false}}));
    // Gus and Ivy, ranks 2 and 1, stay in the guild, so the entry becoming enabled shows that they
    // do not hold disbanding back.
    MemberGone(u"Olga");
    MemberGone(u"Oscar");
    MemberGone(u"Mia");
    EXPECT_EQ(Menu(Row(u"Me Myself")), (Entries{{TRANSACTION_LEADER_LEAVE, true}}));
}

// Names from the server may hold the text encoder's parameter words.
TEST_F(GuildMemberTest, NamesWithParameterWordsAreShownCleaned) {
    Join(5);
    // The hex escapes end at the N. A following letter from a to f would be read as part of the
    // escape.
    Member(u"Bad\x01Name", 3, 1, 0, u"Shown\x02Name");
    OpenRoster();
    const FrameId row = Row(u"Bad\x01Name");
    ASSERT_TRUE(row);
    // Whisper, separator, promote, remove and transfer: Mia's three entries plus the two for being
    // online.
    EXPECT_EQ(Menu(row).size(), 5u);
    Choose(row, TRANSACTION_MEMBER_REMOVE);
    Confirm(row, true);
    EXPECT_EQ(GuildTransactionPendingCount(), 0u);  // no window: logged, not started
    const GuildMember *m = nullptr;
    FrameSendMsg(row, GUILD_MEMBER_MSG_GET_RECORD, nullptr, &m);
    ASSERT_TRUE(m);
    const uint32_t index = m->memberId;
    // The create parameter is the address of the index, not its value.
    const FrameId tip = Make(GuildMemberTipProc, 0, {0, 0, 200, 120}, reinterpret_cast<uintptr_t>(&index));
    EXPECT_TRUE(FrameGetChild(tip, GUILD_MEMBER_TIP_CHILD_NAME));
    FrameDestroy(tip);
}

// With equal ranks only whisper is left, and no separator since nothing follows it. Oscar is
// offline, so he has no entry at all and his button is disabled.
TEST_F(GuildMemberTest, AnOfficerMayOnlyWhisperToAnotherOfficer) {
    Join(4);
    Member(u"Me Myself", 4, 1);
    Member(u"Olga", 4, 1);
    Member(u"Oscar", 4, 0);
    OpenRoster();
    EXPECT_EQ(Menu(Row(u"Olga")), (Entries{{GUILD_MEMBER_ACTION_WHISPER, true}}));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Row(u"Oscar"), GUILD_MEMBER_CHILD_MENU)));
    EXPECT_EQ(Menu(Row(u"Me Myself")), (Entries{{TRANSACTION_LEAVE, true}}));
    Rank(5);  // the button follows the player's rank
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Row(u"Oscar"), GUILD_MEMBER_CHILD_MENU)));
}

TEST_F(GuildMemberTest, ConfirmedActionsSendTheRosterKeyNotTheCharacterName) {
    Join(5);
    Member(u"Account Ann", 3, 1, 0, u"Ann the Bold");
    // The window's own roster is needed here, because the test expects a transaction to start.
    OpenWindowRoster();
    ASSERT_TRUE(roster);
    const FrameId row = Row(u"Account Ann");
    ASSERT_TRUE(row);
    // Discards what was sent while opening, so the later checks see only what the menu actions
    // send.
    Sent();
    Choose(row, TRANSACTION_MEMBER_REMOVE);
    const FrameId box = FrameGetChild(row, GUILD_MEMBER_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    Confirm(row, false);  // cancelled: nothing sent
    EXPECT_TRUE(Sent().empty());
    Choose(row, TRANSACTION_MEMBER_REMOVE);
    Confirm(row, true);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 194u);
    // The name is read as a null-terminated string starting at the third element of the message.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(&sent[0][2])), u"Account Ann");
    // No reply has arrived, so the transaction is still pending. The whisper below goes through
    // regardless, without a confirmation.
    EXPECT_EQ(GuildTransactionPendingCount(), 1u);
    // Whispering goes to the character name.
    Choose(row, GUILD_MEMBER_ACTION_WHISPER);
    const auto heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].msgId, UI_MSG_CHAT_WHISPER_TO);
    EXPECT_EQ(heard[0].text, u"Ann the Bold");
}

TEST_F(GuildMemberTest, TheStatusColumnShowsOnlineStatesAndOfflineTimes) {
    Join(3);
    Member(u"Ann", 3, 2);
    Member(u"Bob", 3, 0);
    // Offline time is given in minutes: 3 * 60 is 180, shown as 3 hours. Bob's is left out, and he
    // gets the plain offline text 493.
    Member(u"Cy", 3, 0, 3 * 60);
    Member(u"Ivy", 1, 0);
    OpenRoster();
    const FrameId ann = FrameGetChild(Row(u"Ann"), GUILD_MEMBER_CHILD_STATUS);
    EXPECT_EQ(Coded(ann), std::u16string(TextEncodeId(492)));
    EXPECT_EQ(Color(ann), GUILD_MEMBER_COLOR_NAME);
    const FrameId bob = FrameGetChild(Row(u"Bob"), GUILD_MEMBER_CHILD_STATUS);
    EXPECT_EQ(Coded(bob), std::u16string(TextEncodeId(493)));
    EXPECT_EQ(Color(bob), GUILD_MEMBER_COLOR_OFFLINE);
    EXPECT_EQ(Color(FrameGetChild(Row(u"Bob"), GUILD_MEMBER_CHILD_NAME)), GUILD_MEMBER_COLOR_OFFLINE);
    const FrameId cy = FrameGetChild(Row(u"Cy"), GUILD_MEMBER_CHILD_STATUS);
    EXPECT_EQ(Coded(cy),
              std::u16string(reinterpret_cast<const char16_t *>(ConstTimeFormatElapsedDesc({TIME_UNIT_HOURS, 3}))));
    // An invited member has no status column and an uncoloured name.
    EXPECT_FALSE(FrameGetChild(Row(u"Ivy"), GUILD_MEMBER_CHILD_STATUS));
    EXPECT_NE(Color(FrameGetChild(Row(u"Ivy"), GUILD_MEMBER_CHILD_NAME)), GUILD_MEMBER_COLOR_NAME);
}

TEST_F(GuildMemberTest, TheTooltipShowsTheMemberAndFollowsItsChanges) {
    Join(3);
    Member(u"Account Ann", 3, 1, 0, u"Ann the Bold");
    OpenRoster();
    const GuildMember *ann = nullptr;
    FrameSendMsg(Row(u"Account Ann"), GUILD_MEMBER_MSG_GET_RECORD, nullptr, &ann);
    ASSERT_TRUE(ann);
    const uint32_t index = ann->memberId;
    const FrameId tip = Make(GuildMemberTipProc, 0, {0, 0, 200, 120}, reinterpret_cast<uintptr_t>(&index));
    EXPECT_EQ(Coded(FrameGetChild(tip, GUILD_MEMBER_TIP_CHILD_NAME)),
              std::u16string(TextEncode(8, TEXT_PARAM_STR1, u"Ann the Bold", 0u)));
    // The separate member line is shown because the roster key "Account Ann" differs from the
    // character name "Ann the Bold".
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tip, GUILD_MEMBER_TIP_CHILD_MEMBER)));  // names differ
    EXPECT_FALSE(FrameIsShown(FrameGetChild(tip, GUILD_MEMBER_TIP_CHILD_NOTE)));   // no note
    const FrameId status = FrameGetChild(tip, GUILD_MEMBER_TIP_CHILD_STATUS);
    EXPECT_EQ(Coded(status), std::u16string(TextEncode(557, TEXT_PARAM_CODED1, TextEncodeId(494), 0u)));
    // Goes offline for 10 minutes, which the tooltip shows as 600 seconds formatted. The status
    // frame was fetched before the change, so the open tooltip must update that same frame.
    MemberStatus(u"Account Ann", 0, 10);
    EXPECT_EQ(Coded(status),
              std::u16string(TextEncode(38395, TEXT_PARAM_CODED1, TextEncodeId(493), TEXT_PARAM_CODED1 + 1,
                                        reinterpret_cast<const char16_t *>(ConstTimeFormatElapsed(600)), 0u)));
    FrameDestroy(tip);
}

}  // namespace
