/*
 * Drives the status page through the guild test base: a test joins at a rank, feeds in a message
 * of the day or history events, opens the page and compares what its child frames show with the
 * expected text ids. Edits go in as button presses, typed text or edit box notifications, and the
 * resulting traffic is read back as message words. Sent() hands over what has gone out since its
 * last call, so some tests call it once just to drop earlier traffic.
 */
#include "ui/game/guild/guildstatus.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "base/os/ostime.h"
#include "const/programmer/consttime.h"
#include "ui/game/guild/testsupport/guildtestpages.h"

namespace {

class GuildStatusTest : public GuildTestPages {
protected:
    FrameId OpenMotd() {
        const FrameId page = Page(GuildStatusPageProc);
        return FrameGetChild(page, GUILD_STATUS_MOTD);
    }
    static FrameId C(FrameId motd, int32_t code) { return FrameGetChild(motd, code); }
    static bool ReadOnly(FrameId motd) { return CtlEditIsReadOnly(C(motd, GUILD_MOTD_EDIT)) != 0; }
    // Shown and enabled state of Edit, Cancel, Submit.
    static std::vector<std::pair<bool, bool>> Buttons(FrameId motd) {
        std::vector<std::pair<bool, bool>> b;
        for (int32_t code : {GUILD_MOTD_BTN_EDIT, GUILD_MOTD_BTN_CANCEL, GUILD_MOTD_BTN_SUBMIT})
            b.push_back({FrameIsShown(C(motd, code)) != 0, FrameIsEnabled(C(motd, code)) != 0});
        return b;
    }
    using B = std::vector<std::pair<bool, bool>>;
};

TEST_F(GuildStatusTest, MemberOfRankThreeReadsTheMessageWithoutButtons) {
    Join(3);
    Motd(u"Raid at eight", u"Boss");
    const FrameId motd = OpenMotd();
    EXPECT_EQ(EditText(C(motd, GUILD_MOTD_EDIT)), u"Raid at eight");
    EXPECT_TRUE(ReadOnly(motd));
    EXPECT_EQ(Buttons(motd), (B{{false, false}, {false, false}, {false, false}}));
    EXPECT_EQ(Shown(C(motd, GUILD_MOTD_AUTHOR)), Coded(579, TEXT_PARAM_STR1, u"Boss"));
    // The form puts the message of the day above the history.
    Update();
    const FrameId page = FrameGetParent(motd);
    // The y axis grows upwards, so the upper panel is the one with the larger y0.
    EXPECT_GT(FrameGetFrameRect(motd).y0, FrameGetFrameRect(FrameGetChild(page, GUILD_STATUS_HISTORY)).y0);
    // y1 minus y0 is the height; this fails if the layout leaves the edit box collapsed.
    EXPECT_GT(FrameGetFrameRect(C(motd, GUILD_MOTD_EDIT)).y1 - FrameGetFrameRect(C(motd, GUILD_MOTD_EDIT)).y0, 50);
    // Enter in a read-only box submits nothing.
    Sent();
    Notify(motd, GUILD_MOTD_EDIT, CTL_EDIT_NOTIFY_ENTER);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GuildStatusTest, OfficerEditsKeepsTypedTextAgainstNewsAndSubmitsWithRequestZero) {
    Join(4);
    Motd(u"Old news", u"Boss");
    const FrameId motd = OpenMotd();
    // At rank 4 all three buttons stay visible in both modes, and only the enabled states swap:
    // Edit in view mode, Cancel and Submit while editing.
    EXPECT_EQ(Buttons(motd), (B{{true, true}, {true, false}, {true, false}}));
    Press(C(motd, GUILD_MOTD_BTN_EDIT));
    EXPECT_EQ(Buttons(motd), (B{{true, false}, {true, true}, {true, true}}));
    EXPECT_FALSE(ReadOnly(motd));
    // While editing, the author line is the fixed text 578, with no name in it.
    EXPECT_EQ(Shown(C(motd, GUILD_MOTD_AUTHOR)), TextId(578));
    Type(C(motd, GUILD_MOTD_EDIT), u"Mine");
    // News arriving during an edit must not replace the typed text, yet the client keeps it, which
    // is why cancelling below shows this message and not the old one.
    Motd(u"Their news", u"Other");
    EXPECT_EQ(EditText(C(motd, GUILD_MOTD_EDIT)), u"Mine");

    // Cancel shows the client's text again.
    Notify(motd, GUILD_MOTD_EDIT, CTL_EDIT_NOTIFY_ESCAPE);
    EXPECT_EQ(EditText(C(motd, GUILD_MOTD_EDIT)), u"Their news");
    EXPECT_TRUE(ReadOnly(motd));
    EXPECT_EQ(Shown(C(motd, GUILD_MOTD_AUTHOR)), Coded(579, TEXT_PARAM_STR1, u"Other"));

    // Enter submits: message 198 with request id 0, author line the player.
    Press(C(motd, GUILD_MOTD_BTN_EDIT));
    Type(C(motd, GUILD_MOTD_EDIT), u"Fresh");
    Sent();
    Notify(motd, GUILD_MOTD_EDIT, CTL_EDIT_NOTIFY_ENTER);
    std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 198u);
    EXPECT_EQ(sent[0][1], 0u);
    // Word 0 is the message id and word 1 the request id, so the text starts at word 2.
    EXPECT_EQ(SentName(sent[0], 2), u"Fresh");
    EXPECT_TRUE(ReadOnly(motd));
    // No new message is fed in after the submit, so the page has to fill in the player's name by
    // itself.
    EXPECT_EQ(Shown(C(motd, GUILD_MOTD_AUTHOR)), Coded(579, TEXT_PARAM_STR1, u"Ilsa"));

    // An empty message leaves the author line empty.
    Press(C(motd, GUILD_MOTD_BTN_EDIT));
    Type(C(motd, GUILD_MOTD_EDIT), u"");
    Press(C(motd, GUILD_MOTD_BTN_SUBMIT));
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(SentName(sent[0], 2), u"");
    EXPECT_EQ(Shown(C(motd, GUILD_MOTD_AUTHOR)), TextId(0));
}

TEST_F(GuildStatusTest, RankDropWhileEditingReturnsToViewMode) {
    Join(4);
    Motd(u"Kept", u"Boss");
    const FrameId motd = OpenMotd();
    Press(C(motd, GUILD_MOTD_BTN_EDIT));
    Type(C(motd, GUILD_MOTD_EDIT), u"Lost");
    // Dropping below officer rank ends the edit: the typed text is thrown away, the client's text
    // returns and the buttons disappear.
    Rank(3);
    EXPECT_EQ(EditText(C(motd, GUILD_MOTD_EDIT)), u"Kept");
    EXPECT_TRUE(ReadOnly(motd));
    EXPECT_EQ(Buttons(motd), (B{{false, false}, {false, false}, {false, false}}));
    // Regaining rank brings the buttons back in view mode; the interrupted edit does not resume.
    Rank(5);
    EXPECT_EQ(Buttons(motd), (B{{true, true}, {true, false}, {true, false}}));
}

TEST_F(GuildStatusTest, HistoryListsTheLatestEventFirst) {
    Join(3);
    Event(100, TextEncodeId(41));
    Event(200, TextEncodeId(42));
    const FrameId page = Page(GuildStatusPageProc);
    const FrameId list = GuildHistoryGetEvents(FrameGetChild(page, GUILD_STATUS_HISTORY));
    // Walks the list by item code: each step asks for the item after the last code seen. `next` is
    // reset to 0 every round, so the loop ends when no further item is handed back.
    auto order = [list] {
        std::vector<int32_t> codes;
        FrameId item = 0;
        int32_t code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            FrameId next = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &next, &code);
            item = next;
        }
        return codes;
    };
    // Codes follow arrival: the event at 100 has code 0 and the one at 200 has code 1, so {1, 0}
    // means newest first.
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 0}));
    Event(300, TextEncodeId(43));
    EXPECT_EQ(order(), (std::vector<int32_t>{2, 1, 0}));
    // Code 2 is the event added while the page was open. Its row nests two coded texts, the date
    // and the event itself.
    const FrameId top = CtlFrameListGetItemFrameId(list, 2);
    EXPECT_EQ(Shown(top), Coded(31279, TEXT_PARAM_CODED1, ConstTimeFormatDate(OsTimeFromPacked(300)),
                                TEXT_PARAM_CODED1 + 1, TextEncodeId(43)));
}

}  // namespace
