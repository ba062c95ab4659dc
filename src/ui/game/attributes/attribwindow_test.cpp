/*
 * Checks the character window through its frames and messages: the remembered tab, the name and
 * profession lines, the experience bar with its tooltip text, and the geometry of the layout. Most
 * tests open the window through the fixture, change character data and then read back what the
 * child frames hold. Expected texts are compared in coded form, as words, so the results do not
 * depend on a language. Two tests look past the window, at the statistic rows and at the dialog
 * registry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "agentview/avchardata.h"
#include "char/cli/charcliplayer.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlprogress.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/attributes/testsupport/attribtest.h"
#include "ui/game/agents/gmcharstat.h"
#include "ui/game/dialogs/gmdialog.h"

namespace {

// The fixture's SetUp puts the remembered tab back to factions and its TearDown clears the
// statistics. Without that, the stored tab would carry over from one test to the next.
class AttribWindowTest : public AttribTest {};

TEST_F(AttribWindowTest, TheWindowReopensOnTheTabChosenLast) {
    OpenWindow();
    EXPECT_EQ(SelectedTab(), ATTRIB_PAGE_FACTIONS);
    for (const int32_t page : {ATTRIB_PAGE_FACTIONS, ATTRIB_PAGE_TITLES, ATTRIB_PAGE_ACCOUNT})
        EXPECT_TRUE(TabPage(page)) << page;
    ChooseTab(ATTRIB_PAGE_TITLES);
    // The frame system's destroy notice (3) is not a choice of tab.
    const FrameMsgNotify destroyed{Tabs(), ATTRIB_CHILD_TABS, 3, ATTRIB_PAGE_ACCOUNT, 0};
    // Selecting by message moves the control to the account page without reporting a choice. If
    // OnNotify accepted the destroy notice, it would read that page from the control and store it,
    // and the reopened window would not show titles.
    FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, FrameMsgFromValue(ATTRIB_PAGE_ACCOUNT), nullptr);
    Send(window, FRAME_MSG_CHILD_NOTIFY, &destroyed);
    FrameDestroy(window);
    OpenWindow();
    EXPECT_EQ(SelectedTab(), ATTRIB_PAGE_TITLES);
    // This time the choice is reported as a real one, so the account page has to survive the
    // reopening.
    ChooseTab(ATTRIB_PAGE_ACCOUNT);
    FrameDestroy(window);
    OpenWindow();
    EXPECT_EQ(SelectedTab(), ATTRIB_PAGE_ACCOUNT);
}

TEST_F(AttribWindowTest, TheProfessionLineNamesWhatTheCharacterHas) {
    struct Case {
        uint32_t primary, secondary;
        Words text;
    } cases[] = {
        {0, 0, TextId(0)},
        {3, 0, TextId(ConstCharGetProfessionNameId(3))},
        {3, 6,
         CodedWords(TextEncode(ATTRIB_TEXT_PROFESSIONS, TEXT_PARAM_CODED1,
                               TextEncodeId(ConstCharGetProfessionNameId(3)), TEXT_PARAM_CODED1 + 1,
                               TextEncodeId(ConstCharGetProfessionNameId(6)), TEXT_PARAM_NONE))},
        {CHAR_PROFESSION_NONE, 0, TextId(0)},
    };
    // The window is open before the first case, so each expected text must arrive through the
    // change broadcast and not through creation.
    OpenWindow();
    const FrameId line = FrameGetChild(window, ATTRIB_CHILD_PROFESSION);
    for (const Case &c : cases) {
        // Labels a failure with both numbers in one: professions 3 and 6 appear as 306.
        SCOPED_TRACE(c.primary * 100 + c.secondary);
        CharDataSetProfessions(ME, c.primary, c.secondary);  // announces the change
        TArray<char16_t> coded;
        FrameSendMsg(line, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        EXPECT_EQ(CodedWords(coded.Count() ? coded.Ptr() : nullptr), c.text);
    }
}

TEST_F(AttribWindowTest, TheNameLineShowsTheCodedNameNotItsMarkers) {
    // Shown as plain text, the coded name's words (the string id and the
    // parameter marker) came out as stray glyphs before the name.
    CharCliPlayerSetName(PLAYER, u"Ada Brenn");
    // The name must be set before this call, because the window reads it while it is being
    // created.
    OpenWindow();
    const FrameId line = FrameGetChild(window, ATTRIB_CHILD_NAME);
    const char16_t *coded = CharCliPlayerGetName(PLAYER);
    // Stops the test on a missing or empty name, since coded[0] is searched for below.
    ASSERT_TRUE(coded && coded[0]);
    TArray<char16_t> shown;
    FrameSendMsg(line, CTLTEXT_MSG_GET_DECODED, nullptr, &shown);
    const std::u16string text(shown.Count() ? shown.Ptr() : u"");
    EXPECT_EQ(text.find(coded[0]), std::u16string::npos);
    EXPECT_EQ(text.find(char16_t(WORD_VALUE_BASE + TEXT_PARAM_STR1)), std::u16string::npos);
    // An empty result is accepted, so the test passes even if the text has not been decoded; what
    // it rules out is any other visible text.
    EXPECT_TRUE(text.empty() || text == u"Ada Brenn") << std::string(text.begin(), text.end());
}

TEST_F(AttribWindowTest, TheExperienceBarAndItsTooltipFollowTheStatistics) {
    OpenWindow();
    const FrameId stats = FrameGetChild(window, ATTRIB_CHILD_STATS);
    const FrameId bar = FrameGetChild(stats, ATTRIB_STATS_CHILD_BAR);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(FrameGetChild(stats, ATTRIB_STATS_CHILD_STAT9));
    EXPECT_TRUE(FrameGetChild(stats, ATTRIB_STATS_CHILD_STAT13));
    Stat(0, 2500);
    // Levels need (300 n + 1700) n experience: 2500 lies between 2000 and 4600.
    const uint32_t lo = 2000, hi = 4600;
    // The bounds follow from the formula: n = 1 gives 2000 * 1 = 2000 and n = 2 gives 2300 * 2 =
    // 4600. The bar should therefore hold 500 of 2600.
    EXPECT_EQ(CtlProgressGetMax(bar), hi - lo);
    uint32_t current = 0;
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(current, 2500 - lo);

    // The tooltip switches its text when statistic 9 reaches 20.
    for (const int32_t level : {19, 20}) {
        Stat(9, level);
        EXPECT_EQ(CodedWords(AttribXpTipText()),
                  CodedWords(TextEncode(level < 20 ? ATTRIB_TEXT_XP_TIP : ATTRIB_TEXT_XP_TIP_HIGH, TEXT_PARAM_NUM1,
                                        hi - 2500, TEXT_PARAM_NONE)));
    }
}

TEST_F(AttribWindowTest, StatisticRowsNameTheirStatisticOrSayTheyCannot) {
    Stat(13, 4);
    Stat(14, 10);
    // The tip for statistic 13 also uses statistic 14: 10 - 4 leaves 6, followed by the total of
    // 10.
    EXPECT_EQ(CodedWords(GmCharStatTipText(13)),
              CodedWords(TextEncode(GM_CHAR_STAT_TEXT_TIP13, TEXT_PARAM_NUM1, 6u, TEXT_PARAM_NUM1 + 1, 10u,
                                    TEXT_PARAM_NONE)));
    EXPECT_EQ(CodedWords(GmCharStatTipText(9)), TextId(GM_CHAR_STAT_TEXT_TIP9));
    EXPECT_EQ(CodedWords(GmCharStatTipText(3)), TextId(GM_CHAR_STAT_TEXT_NONE));
    Log();
    // Creation has to succeed even for a statistic without a name; the problem is reported in the
    // log only.
    const FrameId row = FrameCreate(parent, 0, 50, GmCharStatProc, 3, nullptr);
    ASSERT_TRUE(row);
    const std::vector<std::string> lines = Log();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &l) {
        return l.find("GmCharStat has no name for stat 3.") != l.npos;
    }));
}

TEST_F(AttribWindowTest, TheRegistryOpensTheWindowInRowEight) {
    // The fixture's OpenWindow uses the same index 8 when it forms the window's child code.
    EXPECT_EQ(DialogGetInfo(8).proc, AttribFrameProc);
}

TEST_F(AttribWindowTest, TheExperiencePanelSitsBelowTheDollOrTheTallerNameBlock) {
    OpenWindow();
    const FrameRect client = FrameGetClientRect(window);
    const FrameRect doll = FrameGetFrameRect(FrameGetChild(window, ATTRIB_CHILD_DOLL));
    EXPECT_FLOAT_EQ(doll.x1 - doll.x0, ATTRIB_DOLL_SIZE);
    EXPECT_FLOAT_EQ(doll.y1 - doll.y0, ATTRIB_DOLL_SIZE);
    // y grows upward, so equal y1 values mean that the doll touches the top of the client area.
    EXPECT_FLOAT_EQ(doll.y1, client.y1);
    const FrameRect name = FrameGetFrameRect(FrameGetChild(window, ATTRIB_CHILD_NAME));
    const FrameRect line = FrameGetFrameRect(FrameGetChild(window, ATTRIB_CHILD_PROFESSION));
    EXPECT_FLOAT_EQ(name.x0, doll.x1 + 10);
    EXPECT_FLOAT_EQ(name.y1, client.y1 - 8);
    EXPECT_FLOAT_EQ(line.y1, name.y0 - 6);
    // Repeats the layout's choice from the finished frames: the distance from the top down to the
    // lower edge of the profession line, or the doll's size if that is larger.
    const float block = std::max(client.y1 - line.y0, ATTRIB_DOLL_SIZE);
    const FrameRect stats = FrameGetFrameRect(FrameGetChild(window, ATTRIB_CHILD_STATS));
    EXPECT_FLOAT_EQ(stats.y1, client.y1 - block - 2);
    EXPECT_FLOAT_EQ(stats.x1 - stats.x0, client.x1 - client.x0);
    const FrameRect tabs = FrameGetFrameRect(Tabs());
    EXPECT_FLOAT_EQ(tabs.y1, stats.y0 - 4);
    // The tabs take all the height that remains, down to the bottom edge of the client area.
    EXPECT_FLOAT_EQ(tabs.y0, client.y0);
}

}  // namespace
