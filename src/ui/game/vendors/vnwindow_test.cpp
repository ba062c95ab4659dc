// The service window: its pages by service type, tab switches, closing, and
// the transaction protocol the pages share (answers, error texts, sounds).
// Pages whose create needs no payload are used where only the window is
// under test.
#include "ui/game/vendors/vnwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "char/cli/charcliagent.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charclicmd.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "main/testsupport/nbrecord.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/game/vendors/vnguild.h"
#include "ui/game/vendors/vnlearn.h"
#include "ui/game/vendors/vnunlock.h"

namespace {

class VnWindowTest : public GmTestVendor {};

TEST_F(VnWindowTest, EachDescriptionBecomesATabAndATabSwitchReachesEveryPage) {
    const FrameId first = AddPage(Desc(CHAR_TRANSACTION_LEARN_SKILL));
    const FrameId second = AddPage(Desc(CHAR_TRANSACTION_UNLOCK_HERO));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(PageCount(), 2u);
    EXPECT_EQ(Page(0), first);
    EXPECT_EQ(Page(1), second);
    EXPECT_TRUE(FrameHasClass(first, VnLearnSkillProc));
    EXPECT_TRUE(FrameHasClass(second, VnUnlockHeroProc));
    SelectTab(1);
    EXPECT_TRUE(FrameIsShown(second));
    // Codes are given in arrival order, so a third description is page 2.
    ASSERT_TRUE(AddPage(Desc(CHAR_TRANSACTION_GUILD_REGISTER, 500)));
    EXPECT_NE(Page(2), 0u);
}

TEST_F(VnWindowTest, TypesWithoutAPageAreLoggedAndAddNothing) {
    OpenWindow();
    Log();
    for (uint32_t type : {CHAR_TRANSACTION_NONE_7, CHAR_TRANSACTION_TYPES, 0xFFFFFFFFu}) {
        EXPECT_EQ(AddPage(Desc(type)), 0u) << type;
        EXPECT_EQ(Log().size(), 1u) << type;
    }
    FrameSendMsg(window, VN_MSG_ADD_PAGE, nullptr, nullptr);
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(PageCount(), 0u);
    EXPECT_TRUE(Records().empty());
}

TEST_F(VnWindowTest, APagesCloseNotificationClosesTheWholeWindow) {
    AddPage(Desc(CHAR_TRANSACTION_LEARN_SKILL));
    const FrameId page = AddPage(Desc(CHAR_TRANSACTION_UNLOCK_SKILL));
    ASSERT_TRUE(page);
    Press(FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_EXIT));
    EXPECT_FALSE(FrameIsValid(window));
    EXPECT_FALSE(FrameIsValid(page));
}

TEST_F(VnWindowTest, TheWindowWantsTheSizeItsPagesWant) {
    AddPage(Desc(CHAR_TRANSACTION_LEARN_SKILL));
    const FrameSize pages = FrameGetPreferredSize(Pages(), 600, 500);
    const FrameSize size = FrameGetPreferredSize(window, 600, 500);
    EXPECT_EQ(size.w, pages.w);
    EXPECT_EQ(size.h, pages.h);
}

TEST_F(VnWindowTest, TheServiceTableNamesEveryTabAndLeavesType7WithoutAPage) {
    const uint32_t tabs[CHAR_TRANSACTION_TYPES] = {58765, 964, 968,  972,  977,  980,  1008,  100298, 1023,
                                                   1036,  1038, 1045, 1049, 1056, 36206, 1071, 1077};
    for (uint32_t type = 0; type < CHAR_TRANSACTION_TYPES; ++type) {
        const VnServiceRow *row = VnServiceGetRow(type);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->tabText, tabs[type]) << type;
        EXPECT_EQ(row->proc == nullptr, type == CHAR_TRANSACTION_NONE_7) << type;
    }
    EXPECT_EQ(VnServiceGetRow(CHAR_TRANSACTION_TYPES), nullptr);
}

TEST_F(VnWindowTest, ErrorTextsByCodeAndServiceType) {
    struct Case {
        uint32_t error, service, text;
    } cases[] = {
        {1, CHAR_TRANSACTION_BUY, 58771},
        {2, CHAR_TRANSACTION_ACCOUNT_NAME, 58770},
        {2, CHAR_TRANSACTION_GUILD_REGISTER, 1033},
        {2, CHAR_TRANSACTION_BUY, 1084},
        {3, CHAR_TRANSACTION_SELL, 1083},
        {5, 1, 1085},  {6, 1, 1086},  {7, 1, 1088},  {8, 1, 1089},  {9, 1, 1087},
        {10, 1, 1055}, {11, 1, 1064}, {12, 1, 1035}, {14, 1, 1034}, {15, 1, 1091},
        {17, 1, 1090}, {18, 1, 1092}, {19, 1, 1093},
        // Codes with no text of their own.
        {0, 1, 1084},  {4, 1, 1084},  {13, 1, 1084}, {16, 1, 1084}, {20, 1, 1084},
        {0xFFFFFFFF, 8, 1084},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VnTransactionErrorTextId(c.error, c.service), c.text) << c.error << " " << c.service;
}

// A page's view of the protocol: the notifications reach it as registered
// messages; only its own type with its transaction pending counts.
TEST_F(VnWindowTest, OnlyThePagesOwnPendingTransactionIsAnswered) {
    const uint32_t failedBuy[2] = {CHAR_TRANSACTION_BUY, 3};
    const uint32_t failedSell[2] = {CHAR_TRANSACTION_SELL, 3};
    const uint32_t doneBuy[1] = {CHAR_TRANSACTION_BUY};
    constexpr uint32_t ISSUED = 0x1, OTHER = 0x4;
    uint32_t flags = OTHER, error = 0;
    // Nothing pending: both answers change nothing.
    EXPECT_EQ(VnTransactionTakeAnswer(VN_MSG_TRANSACTION_FAILED, failedBuy, 1, &flags, ISSUED, &error), VN_ANSWER_NONE);
    EXPECT_EQ(VnTransactionTakeAnswer(VN_MSG_TRANSACTION_DONE, doneBuy, 1, &flags, ISSUED, &error), VN_ANSWER_NONE);
    EXPECT_EQ(flags, OTHER);

    const FrameId button = FrameCreate(parent, 0, 5, UiCtlBtnProc, 0, nullptr);
    VnTransactionIssue(&flags, ISSUED, button);
    EXPECT_EQ(flags, OTHER | ISSUED);
    EXPECT_FALSE(FrameIsEnabled(button));
    // Another page's type, another message, no data: still pending.
    EXPECT_EQ(VnTransactionTakeAnswer(VN_MSG_TRANSACTION_FAILED, failedSell, 1, &flags, ISSUED, &error), VN_ANSWER_NONE);
    EXPECT_EQ(VnTransactionTakeAnswer(0x100000ba, failedBuy, 1, &flags, ISSUED, &error), VN_ANSWER_NONE);
    EXPECT_EQ(VnTransactionTakeAnswer(VN_MSG_TRANSACTION_DONE, nullptr, 1, &flags, ISSUED, &error), VN_ANSWER_NONE);
    EXPECT_EQ(flags, OTHER | ISSUED);
    EXPECT_EQ(VnTransactionTakeAnswer(VN_MSG_TRANSACTION_FAILED, failedBuy, 1, &flags, ISSUED, &error),
              VN_ANSWER_FAILED);
    EXPECT_EQ(error, 3u);
    EXPECT_EQ(flags, OTHER);
    VnTransactionIssue(&flags, ISSUED, 0);
    EXPECT_EQ(VnTransactionTakeAnswer(VN_MSG_TRANSACTION_DONE, doneBuy, 1, &flags, ISSUED, &error), VN_ANSWER_DONE);
    EXPECT_EQ(flags, OTHER);
}

TEST_F(VnWindowTest, AFailureReplacesTheMessageBoxWithItsText) {
    const FrameId page = AddPage(Desc(CHAR_TRANSACTION_LEARN_SKILL));
    const FrameId first = VnTransactionShowError(page, 9, CHAR_TRANSACTION_GUILD_REGISTER, 2);
    EXPECT_EQ(BoxText(page, 9), TextId(1033));
    const FrameId second = VnTransactionShowError(page, 9, CHAR_TRANSACTION_BUY, 2);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(FrameGetChild(page, 9), second);
    EXPECT_EQ(BoxText(page, 9), TextId(1084));
}

TEST_F(VnWindowTest, SuccessSoundsAreTheirArchiveFiles) {
    const VnSound sounds[] = {VN_SOUND_PURCHASE, VN_SOUND_COLLECT, VN_SOUND_SELL, VN_SOUND_CUSTOMIZE};
    const char16_t words[4][3] = {{0x3876, 0x0102, 0}, {0x3877, 0x0102, 0}, {0x3878, 0x0102, 0}, {0x3879, 0x0102, 0}};
    Records();
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::u16string(VnSoundFile(sounds[i])), std::u16string(words[i])) << i;
        VnPlaySound(sounds[i]);
    }
    EXPECT_EQ(Records(), (std::vector<std::string>{"Sound 144759", "Sound 144760", "Sound 144761", "Sound 144762"}));
}

// The game view opens the window on the character client's notification:
// row 55 for the faction service, row 54 for the rest; a description
// naming a new character first closes the window of the last one.
TEST_F(VnWindowTest, TheGameViewOpensTheWindowOnTheServersDescriptions) {
    OpenView();
    Records();
    ServerTalk();
    ServerDescribesValue(CHAR_TRANSACTION_UNLOCK_SKILL, 0);
    ASSERT_TRUE(ViewWindow());
    EXPECT_TRUE(FrameHasClass(window, VnFrameProc));
    ServerDescribesValue(CHAR_TRANSACTION_UNLOCK_ITEM, 0);
    EXPECT_EQ(PageCount(), 2u);
    ServerChar(202, {CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 1});
    ASSERT_TRUE(ViewWindow(DLG_VENDOR_SERVICE));
    EXPECT_EQ(PageCount(), 1u);
    EXPECT_TRUE(FrameHasClass(Page(0), VnGuildAdjustFactionProc));
    const FrameId before = ViewWindow();
    ServerTalk(NPC + 1);
    ServerDescribesValue(CHAR_TRANSACTION_UNLOCK_HERO, 0);
    EXPECT_FALSE(FrameIsValid(before));
    ASSERT_TRUE(ViewWindow());
    EXPECT_EQ(PageCount(), 1u);
    // A type sent in a message that does not build its payload never opens.
    Log();
    ServerDescribesValue(CHAR_TRANSACTION_BUY, 0);
    EXPECT_EQ(PageCount(), 1u);
    EXPECT_EQ(Log().size(), 1u);
}

// The window is titled with the character's name, which the character
// client keeps as coded text: a player-class character named by the server.
TEST_F(VnWindowTest, TheWindowIsTitledWithTheNamedCharactersName) {
    constexpr uint32_t MERCHANT_PLAYER = 9;
    world->Enter(NPC, CHAR_CLASS_PLAYER_BASE + MERCHANT_PLAYER, CHAR_TEAM_NONC);
    ServerChar(89, {MERCHANT_PLAYER, NPC, 0u, 0u, 0u, 0u, u"Merchant"});
    OpenView();
    ServerTalk();
    ServerDescribesValue(CHAR_TRANSACTION_SELL, 0);
    ASSERT_TRUE(ViewWindow());
    ASSERT_TRUE(FrameHasTitle(window));
    const char16_t *name = CharCliAgentGetName(NPC);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::u16string(FrameGetTitleCoded(window)), std::u16string(name));
}

// Over loopback the window opens on the peer's descriptions, and a page's
// transaction reaches the peer: the short form without quantities, the
// long one with them, the quote messages.
TEST_F(VnWindowTest, OnLoopbackThePeerOpensTheWindowAndReceivesTransactions) {
    ConnectServer();
    OpenView();
    ServerTalk();
    ServerDescribesValue(CHAR_TRANSACTION_UNLOCK_SKILL, 0);
    ServerDescribesTrader(CHAR_TRANSACTION_TRADE_BUY, 3, 10);
    ASSERT_TRUE(ViewWindow());
    EXPECT_EQ(PageCount(), 2u);

    const uint32_t give[1] = {0}, items[1] = {41};
    const uint8_t counts[1] = {5};
    ASSERT_EQ(CharCliVendorTransact({CHAR_TRANSACTION_BUY, 14, 0, give, nullptr, 0, 1, items, 0, nullptr}),
              CHAR_CMD_SENT);
    Words words;
    ASSERT_TRUE(Arrived(81, &words));
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[1], CHAR_TRANSACTION_BUY);
    EXPECT_EQ(words[2], 14u);
    ASSERT_EQ(CharCliVendorTransact({CHAR_TRANSACTION_BUY, 70, 0, give, nullptr, 0, 1, items, 1, counts}),
              CHAR_CMD_SENT);
    ASSERT_TRUE(Arrived(84, &words));
    ASSERT_EQ(CharCliTradeSend83(CHAR_TRANSACTION_TRADE_BUY, 1, {0, 0, nullptr}, {0, 1, items}), CHAR_CMD_SENT);
    ASSERT_TRUE(Arrived(83, &words));
    ASSERT_EQ(CharCliTradeSend82(CHAR_TRANSACTION_TRADE_BUY), CHAR_CMD_SENT);
    ASSERT_TRUE(Arrived(82, &words));
    EXPECT_EQ(words, (Words{82, CHAR_TRANSACTION_TRADE_BUY}));
}

// Account and guild names are typed back to confirm them.
TEST(VnNames, OnlyTheFirstTwentyCharactersCount) {
    const struct {
        const char16_t *typed, *name;
        bool match;
    } rows[] = {
        {u"Ilsa", u"Ilsa", true},
        {u"Ilsa", u"Ilse", false},
        {u"Ils", u"Ilsa", false},
        {u"Ilsa ", u"Ilsa", false},
        {u"ABCDEFGHIJKLMNOPQRSTx", u"ABCDEFGHIJKLMNOPQRSTy", true},
        {u"ABCDEFGHIJKLMNOPQRS", u"ABCDEFGHIJKLMNOPQRST", false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(VnNameMatches(r.typed, r.name), r.match);
}

}  // namespace
