// The unlock pages against the real character and item clients: what each
// page lists from the server's lists, the points and costs it shows, the
// answer it sends and how it takes the server's result.
#include "ui/game/vendors/vnunlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "char/cli/charclictx.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charclistat.h"
#include "const/consthero.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/textapi.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/game/vendors/vnprofession.h"
#include "ui/game/vendors/vnreward.h"

namespace {

class VnUnlockTest : public GmTestVendor {
protected:
    static void SetStat(uint32_t stat, int32_t value) {
        CharCliContextGet()->stat[stat].reported = value;
        FrameBroadcastMsg(UI_MSG_STAT_CHANGED, FrameMsgFromValue(int32_t(stat)), nullptr);
    }
    static std::u16string Text(FrameId label) {
        TArray<char16_t> text;
        FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        return std::u16string(text.Ptr(), text.Count() && !text.Ptr()[text.Count() - 1] ? text.Count() - 1
                                                                                           : text.Count());
    }
    static uint32_t Color(FrameId label) {
        uint32_t argb = 0;
        FrameSendMsg(label, CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    }
    static bool On(FrameId page, int32_t code) { return FrameIsEnabled(FrameGetChild(page, code)) != 0; }
    static bool Shown(FrameId page, int32_t code) { return FrameIsShown(FrameGetChild(page, code)) != 0; }
};

// ------------------------------------------------------------------ heroes
class VnUnlockHeroTest : public VnUnlockTest {
protected:
    struct Hero {
        uint32_t hero;
        bool unlocked;
    };
    // The NPC's heroes as the character client hands on message 120: each
    // entry {hero, 0, 20, profession, 0, model, part, 0, 2 when unlocked, ...}.
    void ServerHeroes(std::initializer_list<Hero> heroes) {
        Words entries;
        for (const Hero &h : heroes) {
            Words e(CHAR_MSG_HERO_ENTRY_WORDS, 0);
            e[0] = h.hero;
            e[2] = 20;
            e[3] = 2;
            e[5] = 200000 + h.hero;
            e[6] = 300000 + h.hero;
            e[8] = h.unlocked ? 2 : 0;
            entries.insert(entries.end(), e.begin(), e.end());
        }
        CharCliHeroList(CHAR_TRANSACTION_UNLOCK_HERO, uint32_t(heroes.size()), entries.data());
    }
    FrameId Entry(uint32_t hero) const {
        const FrameId list = FrameGetChild(page, VN_UNLOCK_HERO_CHILD_LIST);
        return FrameGetChild(CtlViewGetPage(FrameGetChild(list, VN_UNLOCK_HERO_LIST_CHILD_VIEW)), int32_t(hero));
    }
    void Select(uint32_t hero) {
        ASSERT_NE(Entry(hero), 0u) << "hero " << hero;
        ClickOn(Entry(hero));
    }
    FrameId Status() const { return FrameGetChild(page, VN_UNLOCK_HERO_CHILD_STATUS); }
    static std::u16string Price(uint32_t hero) {
        return TextEncode(VN_UNLOCK_HERO_TEXT_PRICE, TEXT_PARAM_NUM1, ConstHeroGetClientData(hero).value,
                          TEXT_PARAM_NONE);
    }
    FrameId page = 0;
};

TEST_F(VnUnlockHeroTest, CostAgainstPointsDecidesTheButtonAndTheColour) {
    constexpr uint32_t HERO = 4;
    const uint32_t cost = ConstHeroGetClientData(HERO).value;
    SetStat(VN_UNLOCK_HERO_STAT_POINTS, int32_t(cost) - 1);
    page = AddPage(Desc(CHAR_TRANSACTION_UNLOCK_HERO));
    ASSERT_NE(page, 0u);
    EXPECT_FALSE(Shown(page, VN_UNLOCK_HERO_CHILD_STATUS)) << "nothing selected";
    EXPECT_EQ(Text(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_POINTS)),
              std::u16string(TextEncode(VN_UNLOCK_HERO_TEXT_POINTS, TEXT_PARAM_NUM1, cost - 1, TEXT_PARAM_NONE)));
    ServerHeroes({{HERO, false}});
    Select(HERO);
    EXPECT_TRUE(Shown(page, VN_UNLOCK_HERO_CHILD_STATUS));
    EXPECT_EQ(Text(Status()), Price(HERO));
    EXPECT_EQ(Color(Status()), VN_UNLOCK_HERO_COLOR_SHORT) << "one point short";
    EXPECT_FALSE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK));
    SetStat(VN_UNLOCK_HERO_STAT_POINTS, int32_t(cost));
    EXPECT_EQ(Color(Status()), VN_UNLOCK_HERO_COLOR_PRICE) << "points exactly equal to the cost";
    EXPECT_TRUE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK));
    EXPECT_EQ(Text(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_POINTS)),
              std::u16string(TextEncode(VN_UNLOCK_HERO_TEXT_POINTS, TEXT_PARAM_NUM1, cost, TEXT_PARAM_NONE)));
}

TEST_F(VnUnlockHeroTest, UnlockSendsTheHeroAndTakesEitherAnswer) {
    constexpr uint32_t HERO = 33;  // above 31: the unlocked set grows past one word
    SetStat(VN_UNLOCK_HERO_STAT_POINTS, 100000);
    page = AddPage(Desc(CHAR_TRANSACTION_UNLOCK_HERO));
    ServerHeroes({{2, true}, {HERO, false}, {CHAR_HEROES, false}});
    EXPECT_EQ(Entry(CHAR_HEROES), 0u) << "an id outside the hero table is skipped";
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string &l) { return l.find("hero 38 outside the hero table") != l.npos; }),
              1)
        << ::testing::PrintToString(log);

    Select(2);
    EXPECT_EQ(Text(Status()),
              std::u16string(TextEncode(VN_UNLOCK_HERO_TEXT_IS_UNLOCKED, TEXT_PARAM_CODED1,
                                        TextEncodeId(ConstHeroGetClientData(2).nameId), TEXT_PARAM_NONE)));
    EXPECT_EQ(Color(Status()), VN_UNLOCK_HERO_COLOR_GREY);
    EXPECT_FALSE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK)) << "already unlocked";

    Select(HERO);
    ASSERT_TRUE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK));
    Sent();
    Press(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_UNLOCK));
    EXPECT_EQ(Sent(), (std::vector<Words>{{66, VN_UNLOCK_HERO_ANSWER | HERO}}));
    EXPECT_FALSE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK)) << "pending";

    const struct {
        uint32_t error, text;
    } errors[] = {{1, 58771}, {2, 1084}, {3, 1083}, {5, 1085}, {6, 1086}, {7, 1088}, {8, 1089}, {9, 1087},
                  {10, 1055}, {11, 1064}, {12, 1035}, {14, 1034}, {15, 1091}, {17, 1090}, {18, 1092},
                  {19, 1093}, {99, 1084}};
    for (const auto &e : errors) {
        ServerFails(CHAR_TRANSACTION_UNLOCK_HERO, e.error);
        EXPECT_EQ(BoxText(page, VN_UNLOCK_HERO_CHILD_ERROR), TextId(e.text)) << "error " << e.error;
        ASSERT_TRUE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK)) << "a failure lets the player try again";
        Press(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_UNLOCK));
        ASSERT_EQ(Sent().size(), 1u);
    }
    Records();
    ServerDone(CHAR_TRANSACTION_UNLOCK_HERO);
    EXPECT_TRUE(Records().empty()) << "no sound";
    EXPECT_FALSE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK));
    EXPECT_EQ(Color(Status()), VN_UNLOCK_HERO_COLOR_GREY);
    EXPECT_EQ(Text(FrameGetChild(Entry(HERO), VN_UNLOCK_HERO_ENTRY_CHILD_COST)),
              std::u16string(TextEncodeId(VN_UNLOCK_HERO_TEXT_UNLOCKED)));

    Press(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_EXIT));
    EXPECT_FALSE(window && FrameIsValid(window)) << "exit closes the window";
}

}  // namespace
