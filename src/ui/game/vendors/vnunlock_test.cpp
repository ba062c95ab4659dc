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
#include "const/constids.h"
#include "const/constskill.h"
#include "account/cli/acctclictx.h"
#include "ui/game/controls/gmctlsklist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/game/testsupport/gmtesttransact.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/game/vendors/vnprofession.h"
#include "ui/game/vendors/vnreward.h"
#include "item/cli/itcliapi.h"
#include "engine/controls/ctlbtn.h"

namespace {

// Helpers shared by the hero, skill and item page tests: they change a statistic as the client
// would see it and read back what a page's labels and buttons show.
class VnUnlockTest : public GmTestVendor {
protected:
    static void SetStat(uint32_t stat, int32_t value) {
        // The table is written before the broadcast, so a page that reads the statistic while it
        // handles the message finds the new value.
        CharCliContextGet()->stat[stat].reported = value;
        FrameBroadcastMsg(UI_MSG_STAT_CHANGED, FrameMsgFromValue(int32_t(stat)), nullptr);
    }
    static std::u16string Text(FrameId label) {
        TArray<char16_t> text;
        FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        // Drops one closing null if the label's text carries it, so that the result compares equal
        // to an encoded string: 'A', 'B', 0 gives length 2. The count is tested first because an
        // empty array has no last element to read.
        return std::u16string(text.Ptr(), text.Count() && !text.Ptr()[text.Count() - 1] ? text.Count() - 1
                                                                                           : text.Count());
    }
    static uint32_t Color(FrameId label) {
        // Stays 0 if the label does not answer, which matches none of the page's colours since
        // those have a top byte of 0xFF.
        uint32_t argb = 0;
        FrameSendMsg(label, CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    }
    // Enabled and shown are separate states: a button can be visible and still be off, so the
    // tests ask for each by itself.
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
            // Words 5 and 6 are made from the hero's id, so no two different heroes in a list
            // share them.
            e[5] = 200000 + h.hero;
            e[6] = 300000 + h.hero;
            e[8] = h.unlocked ? 2 : 0;
            entries.insert(entries.end(), e.begin(), e.end());
        }
        // The count is in heroes, not words: two heroes pass 2 together with 2 *
        // CHAR_MSG_HERO_ENTRY_WORDS words laid end to end.
        CharCliHeroList(CHAR_TRANSACTION_UNLOCK_HERO, uint32_t(heroes.size()), entries.data());
    }
    FrameId Entry(uint32_t hero) const {
        // The entries hang below the list's view, on the view's page, with the hero's id as their
        // child code. The result is 0 for a hero that is not listed, which the tests use to check
        // for absence.
        const FrameId list = FrameGetChild(page, VN_UNLOCK_HERO_CHILD_LIST);
        return FrameGetChild(CtlViewGetPage(FrameGetChild(list, VN_UNLOCK_HERO_LIST_CHILD_VIEW)), int32_t(hero));
    }
    void Select(uint32_t hero) {
        // A failed ASSERT leaves only this helper; the calling test goes on and reports its own
        // failures after it.
        ASSERT_NE(Entry(hero), 0u) << "hero " << hero;
        ClickOn(Entry(hero));
    }
    FrameId Status() const { return FrameGetChild(page, VN_UNLOCK_HERO_CHILD_STATUS); }
    static std::u16string Price(uint32_t hero) {
        // Builds the expected text from the same constant table entry that gives the tests their
        // cost, so a changed price does not need a changed test.
        return TextEncode(VN_UNLOCK_HERO_TEXT_PRICE, TEXT_PARAM_NUM1, ConstHeroGetClientData(hero).value,
                          TEXT_PARAM_NONE);
    }
    FrameId page = 0;
};

// Walks the points across the cost with one hero selected: one short gives the warning colour and
// a disabled button, exactly enough gives the normal colour and an enabled one.
TEST_F(VnUnlockHeroTest, CostAgainstPointsDecidesTheButtonAndTheColour) {
    constexpr uint32_t HERO = 4;
    const uint32_t cost = ConstHeroGetClientData(HERO).value;
    // Set before the page exists, so the first points text checked below comes from the page's
    // opening and not from an update.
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
    // Only the statistic changes here and the hero is not selected again, so the page has to
    // refresh the colour, the button and the points text by itself.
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
    // One hero already unlocked, one that can be bought, and one whose id is the first past the
    // table, 38 as the log line below spells it.
    ServerHeroes({{2, true}, {HERO, false}, {CHAR_HEROES, false}});
    EXPECT_EQ(Entry(CHAR_HEROES), 0u) << "an id outside the hero table is skipped";
    const std::vector<std::string> log = Log();
    // Counts the matching lines instead of looking for one, so a complaint logged twice fails as
    // well.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string &l) { return l.find("hero 38 outside the hero table") != l.npos; }),
              1)
        << ::testing::PrintToString(log);

    Select(2);
    EXPECT_EQ(Text(Status()),
              std::u16string(TextEncode(VN_UNLOCK_HERO_TEXT_IS_UNLOCKED, TEXT_PARAM_CODED1,
                                        TextEncodeId(ConstHeroGetClientData(2).nameId), TEXT_PARAM_NONE)));
    EXPECT_EQ(Color(Status()), VN_UNLOCK_HERO_COLOR_GREY);
    // The 100,000 points are no obstacle here, so the button is off because of the hero's state
    // alone.
    EXPECT_FALSE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK)) << "already unlocked";

    Select(HERO);
    ASSERT_TRUE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK));
    // Reading the sent messages also empties the record, so the check after the press sees only
    // what the press sent.
    Sent();
    Press(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_UNLOCK));
    // The hero's id sits in the low bits under the marker: 0x0e000000 | 33 is 0x0e000021.
    EXPECT_EQ(Sent(), (std::vector<Words>{{66, VN_UNLOCK_HERO_ANSWER | HERO}}));
    EXPECT_FALSE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK)) << "pending";

    // Pairs of server error and the text id the page's error box must show. Error 99 expects 1084,
    // the same text as error 2.
    const struct {
        uint32_t error, text;
    } errors[] = {{1, 58771}, {2, 1084}, {3, 1083}, {5, 1085}, {6, 1086}, {7, 1088}, {8, 1089}, {9, 1087},
                  {10, 1055}, {11, 1064}, {12, 1035}, {14, 1034}, {15, 1091}, {17, 1090}, {18, 1092},
                  {19, 1093}, {99, 1084}};
    for (const auto &e : errors) {
        ServerFails(CHAR_TRANSACTION_UNLOCK_HERO, e.error);
        EXPECT_EQ(BoxText(page, VN_UNLOCK_HERO_CHILD_ERROR), TextId(e.text)) << "error " << e.error;
        ASSERT_TRUE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK)) << "a failure lets the player try again";
        // Pressing again puts a request back in flight, so the next failure, or the success after
        // the loop, has something to answer.
        Press(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_UNLOCK));
        ASSERT_EQ(Sent().size(), 1u);
    }
    // Empties the record after the last press, so that only what the success itself causes is
    // looked at next.
    Records();
    ServerDone(CHAR_TRANSACTION_UNLOCK_HERO);
    EXPECT_TRUE(Records().empty()) << "no sound";
    EXPECT_FALSE(On(page, VN_UNLOCK_HERO_CHILD_UNLOCK));
    EXPECT_EQ(Color(Status()), VN_UNLOCK_HERO_COLOR_GREY);
    EXPECT_EQ(Text(FrameGetChild(Entry(HERO), VN_UNLOCK_HERO_ENTRY_CHILD_COST)),
              std::u16string(TextEncodeId(VN_UNLOCK_HERO_TEXT_UNLOCKED)));

    Press(FrameGetChild(page, VN_UNLOCK_HERO_CHILD_EXIT));
    // Accepts either sign of a closed window: the fixture's id already cleared, or an id that no
    // longer names a valid frame.
    EXPECT_FALSE(window && FrameIsValid(window)) << "exit closes the window";
}

// ------------------------------------------------------------------ skills
class VnUnlockSkillTest : public VnUnlockTest {
protected:
    // The four skills the tests use: an ordinary one, an elite one, and a pair linked to each
    // other of which VERSUS is the variant.
    static constexpr uint32_t PLAIN = 10, ELITE = 11, BASE = 12, VERSUS = 13;
    void SetUp() override {
        VnUnlockTest::SetUp();
        // The table has an entry for every id below SKILLS, so a lookup by any such id stays
        // inside it.
        m_skills.assign(SKILLS, ConstSkill{});
        for (uint32_t s = 0; s < SKILLS; ++s) {
            m_skills[s].id = s;
            // SKILLS is one past the last id and so names no skill. Left at 0, the link would
            // point at skill 0.
            m_skills[s].linkedSkill = SKILLS;
            m_skills[s].profession = 1;
            m_skills[s].attribute = uint8_t(CHAR_ATTRIBS);
            m_skills[s].title = uint8_t(TITLES);
            m_skills[s].nameId = 9000 + s;
        }
        m_skills[ELITE].flags = SKILLFLAG_ELITE;
        // The links run both ways, so a link alone does not tell which of the two is the base; the
        // variant flag on VERSUS does.
        m_skills[BASE].linkedSkill = VERSUS;
        m_skills[VERSUS].linkedSkill = BASE;
        m_skills[VERSUS].flags = SKILLFLAG_VARIANT;
        // Hands over a raw pointer into m_skills, so the vector must not be resized while the
        // table is in use.
        ConstSkillUseTable(m_skills.data());
    }
    void TearDown() override {
        VnUnlockTest::TearDown();
        // Cleared after the base class has torn down, so the table is still there while that runs,
        // and before m_skills is destroyed, so no pointer to freed memory stays behind.
        ConstSkillUseTable(nullptr);
    }
    FrameId List() const { return FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_LIST); }
    FrameId Cost() const { return FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_COST); }
    void Select(uint32_t skill) {
        // Selects by message instead of a click, so a test needs no entry frame to aim at.
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_SELECT, FrameMsgFromValue(skill), nullptr);
        Update();
    }
    GmSkillListEntry Selection() const {
        // Zeroed first, so a list that writes nothing reads as skill 0 with no flags.
        GmSkillListEntry e{0, 0};
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &e);
        return e;
    }
    uint32_t Listed(uint32_t skill) const {
        // Asks for the number of copies, so a skill listed twice shows up as 2 where a plain test
        // for presence would pass.
        uint32_t n = 0;
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, FrameMsgFromValue(skill), &n);
        return n;
    }
    // The server's answer to a profession request: unlocked and locked
    // skills (lists 0 and 1, then message 226).
    void ServerSkills(const Words &unlocked, const Words &locked) {
        // An empty list is sent as no message at all; message 226 follows in either case and
        // closes the answer.
        if (!unlocked.empty())
            ServerChar(132, {unlocked});
        if (!locked.empty())
            ServerChar(217, {locked});
        ServerChar(226, {CHAR_TRANSACTION_UNLOCK_SKILL});
        Update();
    }
    std::vector<ConstSkill> m_skills;
    FrameId page = 0;
};

TEST_F(VnUnlockSkillTest, ValuesOfTheButtonsAndCosts) {
    // In button order, which is not numeric at the end: profession 10 comes before 9.
    const uint32_t professions[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
    for (int32_t k = 0; k < 10; ++k)
        EXPECT_EQ(VnUnlockSkillButtonProfession(VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST + k), professions[k]);
    // The profession sits in bits 16 and up below the marker: 0x10000000 with 5 << 16 gives
    // 0x10050000.
    EXPECT_EQ(VnUnlockSkillRequest(5), 0x10050000u);
    EXPECT_EQ(VnUnlockSkillCost(PLAIN), 1000u);
    EXPECT_EQ(VnUnlockSkillCost(ELITE), 3000u);
    EXPECT_EQ(VnUnlockSkillKind(PLAIN), 2u);
    EXPECT_EQ(VnUnlockSkillKind(ELITE), 3u);
}

TEST_F(VnUnlockSkillTest, ProfessionRequestListsAndEliteCostDecidesTheButton) {
    // One point short of the elite cost of 3,000 but well above the ordinary 1,000, so the button
    // shows which cost the page applied.
    SetStat(VN_REWARD_STAT_POINTS, 2999);
    page = AddPage(Desc(CHAR_TRANSACTION_UNLOCK_SKILL));
    ASSERT_NE(page, 0u);
    EXPECT_EQ(Sent(), std::vector<Words>{}) << "nothing is asked until a profession is pressed";
    EXPECT_FALSE(Shown(page, VN_UNLOCK_SKILL_CHILD_COST));
    // Offset 8 is the ninth button, whose profession is 10 or 0x0a, hence 0x100a0000 in the
    // request.
    Press(FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST + 8));  // profession 10
    EXPECT_EQ(Sent(), (std::vector<Words>{{66, 0x100a0000}}));

    ServerSkills({PLAIN}, {ELITE, VERSUS});
    EXPECT_EQ(Listed(PLAIN), 1u);
    EXPECT_EQ(Listed(ELITE), 1u);
    Select(PLAIN);
    // 5 is VN_UNLOCK_SKILL_FLAG_UNLOCKED (1) together with VN_UNLOCK_SKILL_FLAG_FIRST_LIST (4).
    EXPECT_EQ(Selection().flags, 5u);
    EXPECT_FALSE(Shown(page, VN_UNLOCK_SKILL_CHILD_COST)) << "an unlocked skill shows no cost";
    EXPECT_FALSE(On(page, VN_UNLOCK_SKILL_CHILD_UNLOCK));
    Select(ELITE);
    EXPECT_TRUE(Shown(page, VN_UNLOCK_SKILL_CHILD_COST));
    EXPECT_FALSE(On(page, VN_UNLOCK_SKILL_CHILD_UNLOCK)) << "2,999 points do not unlock an elite skill";
    // The elite skill stays selected, so the change of points alone has to switch the button on.
    SetStat(VN_REWARD_STAT_POINTS, 3000);
    EXPECT_TRUE(On(page, VN_UNLOCK_SKILL_CHILD_UNLOCK));
    Select(VERSUS);
    EXPECT_TRUE(On(page, VN_UNLOCK_SKILL_CHILD_UNLOCK)) << "1000 points";
    Sent();
    Press(FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_UNLOCK));
    // The selected skill is 13, but the answer carries its linked base 12: 0x10000000 + 12 is
    // 0x1000000c.
    EXPECT_EQ(Sent(), (std::vector<Words>{{66, VN_UNLOCK_SKILL_ANSWER + BASE}})) << "the base of a versus version";
    EXPECT_FALSE(On(page, VN_UNLOCK_SKILL_CHILD_UNLOCK));
    ServerFails(CHAR_TRANSACTION_UNLOCK_SKILL, 6);
    EXPECT_EQ(BoxText(page, VN_UNLOCK_SKILL_CHILD_ERROR), TextId(1086));
    EXPECT_TRUE(On(page, VN_UNLOCK_SKILL_CHILD_UNLOCK));
    // The failure ended the first request, so a second press is needed before the server can
    // report success.
    Press(FrameGetChild(page, VN_UNLOCK_SKILL_CHILD_UNLOCK));
    // Emptied after the press, so the one sound expected below is the purchase sound and nothing
    // the press itself may have caused.
    Records();
    ServerDone(CHAR_TRANSACTION_UNLOCK_SKILL);
    EXPECT_EQ(Records(), std::vector<std::string>{Sound(VN_SOUND_PURCHASE)});

    // Unlocked elsewhere: the open list turns it unlocked.
    const uint32_t notice[1] = {ELITE};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_SKILL_UNLOCKED, notice, nullptr);
    Update();
    // Still exactly one copy: the skill has changed its state and was not added a second time
    // beside the locked entry.
    EXPECT_EQ(Listed(ELITE), 1u);
    Select(ELITE);
    EXPECT_EQ(Selection().flags, 5u);
    // The points are still 3,000, enough for an elite skill, so the button is off because the
    // skill is now unlocked.
    EXPECT_FALSE(On(page, VN_UNLOCK_SKILL_CHILD_UNLOCK));
}

// ------------------------------------------------------------------- items
TEST(VnUnlockItemValues, KindsPicturesAndButtons) {
    // Target item types and the kind each must give. Types 3, 42 and 46 check the fallback to 4;
    // 46 is also the value for no type at all.
    const struct {
        uint32_t target, kind;
    } kinds[] = {{0, 0}, {2, 1}, {5, 1}, {12, 1}, {24, 1}, {35, 1}, {41, 1}, {3, 4}, {42, 4}, {46, 4}};
    for (const auto &k : kinds)
        EXPECT_EQ(VnUnlockItemKindOfTarget(k.target), k.kind) << "target " << k.target;
    // The two arrays run in parallel and in button order. Picture numbers do not follow that order
    // throughout: types 12, 22 and 40 expect 20, 22 and 18.
    const uint32_t types[] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};
    const uint32_t pictures[] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 20, 22, 18};
    for (int32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(VnUnlockItemButtonType(VN_UNLOCK_ITEM_CHILD_TYPE_FIRST + k), types[k]);
        EXPECT_EQ(VnItemTypeButtonPicture(types[k]), pictures[k]);
    }
    EXPECT_EQ(VnItemTypeButtonPicture(3), 24u);
}

class VnUnlockItemTest : public VnUnlockTest {
protected:
    // A component known to the item client: unlock cost (0 = unlocked),
    // target item type (46 = none) and profession.
    static void Component(uint32_t item, uint32_t cost, uint32_t target, uint32_t profession, uint32_t type = 8) {
        // The item client is told in steps, the basics first and then detail and profession. A
        // failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, uint8_t(type), 0, 0, 0, 0, 0, 0}));
        Words code;
        // The cost goes in the low bits under the code 614: a cost of 500 gives 0x266001f4. For a
        // cost of 0 the word is left out, which is how an unlocked component looks here.
        if (cost)
            code.push_back((614u << 20) | cost);
        // The target type sits in bits 8 and up: type 27 gives 0x25b01b00. Type 0 is a real target
        // and is written too, so 46 has to stand for none.
        if (target != 46)
            code.push_back((603u << 20) | (target << 8));
        // Name ids start at 9000, so item 501 is named by 9501. With neither a cost nor a target,
        // the modifier pointer is null and its count 0.
        ASSERT_TRUE(ItemCliOnDetail(item, 0, 1, TextEncodeId(9000 + item % 1000), code.empty() ? nullptr : code.data(),
                                    uint32_t(code.size())));
        // Profession 0 is not reported to the client at all, and such components are then looked
        // up in group 0.
        if (profession) {
            ASSERT_TRUE(ItemCliOnProfession(item, uint8_t(profession)));
        }
    }
    void ServerItems(const Words &items) {
        // The items come first and message 133 closes the answer, before Update lets the page
        // catch up.
        ServerChar(132, {items});
        ServerChar(133, {CHAR_TRANSACTION_UNLOCK_ITEM});
        Update();
    }
    FrameId Groups() const { return CtlViewGetPage(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_GROUPS)); }
    // Groups are found by profession number, with 0 for the group without a header.
    FrameId Group(uint32_t code) const { return CtlFrameListGetItemFrameId(Groups(), int32_t(code)); }
    FrameId Row(uint32_t group, uint32_t item) const {
        return CtlFrameListGetItemFrameId(FrameGetChild(Group(group), VN_UNLOCK_GROUP_CHILD_LIST), int32_t(item));
    }
    FrameId page = 0;
};

TEST_F(VnUnlockItemTest, TypeButtonAsksAndTheListIsGroupedSkippingWhatIsNoComponent) {
    constexpr uint32_t RUNE = 501, INSIGNIA = 502, SWORD = 503, DONE = 504, ODD = 505;
    // One component per case: profession 2, no profession, not a component at all, already
    // unlocked, and an unknown target type.
    Component(RUNE, 500, 0, 2);
    Component(INSIGNIA, 700, 27, 0);
    Component(SWORD, 900, 46, 0, 2);  // a weapon, not a component
    Component(DONE, 0, 0, 0);
    Component(ODD, 300, 3, 0);        // a target type the page does not know
    page = AddPage(Desc(CHAR_TRANSACTION_UNLOCK_ITEM));
    ASSERT_NE(page, 0u);
    uint32_t checked = 0;
    FrameSendMsg(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_TYPE_FIRST), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u) << "the type-0 button starts pushed";
    EXPECT_TRUE(Sent().empty()) << "nothing is asked before a type button is pressed";
    Press(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_TYPE_FIRST + 1));
    // The second button stands for item type 27, or 0x1b, which fills the low bits under the
    // marker 0x0f000000.
    EXPECT_EQ(Sent(), (std::vector<Words>{{66, 0x0f00001b}}));
    // Empties the log, so the count below covers only what the item list itself causes.
    Log();
    ServerItems({RUNE, INSIGNIA, SWORD, DONE, ODD});
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string &l) { return l.find("item 503 is not a component") != l.npos; }),
              1)
        << ::testing::PrintToString(log);
    ASSERT_NE(Group(2), 0u);
    ASSERT_NE(Group(0), 0u);
    EXPECT_NE(Row(2, RUNE), 0u);
    EXPECT_NE(Row(0, INSIGNIA), 0u) << "a component with a target type goes to the headerless group";
    EXPECT_EQ(FrameGetChild(Group(0), VN_UNLOCK_GROUP_CHILD_HEADER), 0u);
    EXPECT_EQ(Row(0, SWORD), 0u);
    EXPECT_TRUE(Shown(Row(0, DONE), 4)) << "an unlocked component shows its tag";

    // Selecting the unknown target type: kind 4, no cost, no unlock.
    ClickOn(Row(0, ODD));
    Update();
    EXPECT_FALSE(Shown(page, VN_UNLOCK_ITEM_CHILD_COST));
    EXPECT_FALSE(On(page, VN_UNLOCK_ITEM_CHILD_UNLOCK));
    // ODD does have a cost of 300 but an unknown target, while DONE has a known target but no
    // cost; either is enough for no kind.
    EXPECT_EQ(VnUnlockItemKind(ODD), VN_UNLOCK_KIND_NONE);
    EXPECT_EQ(VnUnlockItemKind(DONE), VN_UNLOCK_KIND_NONE);
    // 0 is a valid kind and does not mean none.
    EXPECT_EQ(VnUnlockItemKind(RUNE), 0u);
}

TEST_F(VnUnlockItemTest, UnlockingReplacesTheRowInPlaceAndKeepsItSelected) {
    constexpr uint32_t RUNE = 601, NEXT = 602, NEW = 603;
    Component(RUNE, 500, 0, 0);
    // A second row after RUNE makes the place testable: if the replacement were appended, NEXT
    // would be first and the check on the first row would fail.
    Component(NEXT, 500, 0, 0);
    // Known to the item client before message 207 names it, and without a cost, so it counts as
    // unlocked.
    Component(NEW, 0, 0, 0);
    SetStat(VN_REWARD_STAT_POINTS, 499);
    page = AddPage(Desc(CHAR_TRANSACTION_UNLOCK_ITEM));
    ServerItems({RUNE, NEXT});
    ClickOn(Row(0, RUNE));
    Update();
    EXPECT_TRUE(Shown(page, VN_UNLOCK_ITEM_CHILD_COST));
    EXPECT_FALSE(On(page, VN_UNLOCK_ITEM_CHILD_UNLOCK)) << "one point short";
    SetStat(VN_REWARD_STAT_POINTS, 500);
    ASSERT_TRUE(On(page, VN_UNLOCK_ITEM_CHILD_UNLOCK));
    Sent();
    Press(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_UNLOCK));
    const std::vector<Words> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // 84 {type 15, gold 0, give none, gold 0, receive {RUNE} with quantity {1}}.
    const Words w = GmTestTransactUsed(sent[0]);
    // Stops the test before the reads below, which go up to index 44.
    ASSERT_GE(w.size(), 45u);
    EXPECT_EQ((Words{w[0], w[1], w[2], w[3], w[20]}), (Words{84, CHAR_TRANSACTION_UNLOCK_ITEM, 0, 0, 0}));
    // Word 26 counts the items received and 27 holds the only one; word 43 counts the quantities
    // and 44 holds the 1. The 0 in word 28 shows that no second item follows.
    EXPECT_EQ((Words{w[25], w[26], w[27], w[28], w[43], w[44]}), (Words{0, 1, RUNE, 0, 1, 1}));
    EXPECT_FALSE(On(page, VN_UNLOCK_ITEM_CHILD_UNLOCK));
    ServerFails(CHAR_TRANSACTION_UNLOCK_ITEM, 7);
    EXPECT_EQ(BoxText(page, VN_UNLOCK_ITEM_CHILD_ERROR), TextId(1088));
    // The failure gave the button back, and this press starts the request that the success below
    // answers.
    Press(FrameGetChild(page, VN_UNLOCK_ITEM_CHILD_UNLOCK));
    Records();
    ServerDone(CHAR_TRANSACTION_UNLOCK_ITEM);
    EXPECT_EQ(Records(), std::vector<std::string>{Sound(VN_SOUND_PURCHASE)});
    // The message names the old item and then its replacement; the success alone did not carry the
    // new id.
    ServerChar(207, {RUNE, NEW});
    Update();
    EXPECT_EQ(Row(0, RUNE), 0u);
    ASSERT_NE(Row(0, NEW), 0u);
    // Nothing has been clicked since RUNE was selected, so a selection on NEW can only have been
    // carried over from the row it replaced.
    int32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(FrameGetChild(Group(0), VN_UNLOCK_GROUP_CHILD_LIST), &selected));
    EXPECT_EQ(selected, int32_t(NEW)) << "the new row keeps the selection";
    FrameId first = 0;
    int32_t firstCode = 0;
    CtlFrameListGetItem(FrameGetChild(Group(0), VN_UNLOCK_GROUP_CHILD_LIST), CTL_FRAMELIST_FIRST, 0, &first, &firstCode);
    EXPECT_EQ(firstCode, int32_t(NEW)) << "in the old row's place";
    EXPECT_TRUE(Shown(Row(0, NEW), 4));
    // The 500 points set above are still there, so being short of points is not what turns the
    // button off.
    EXPECT_FALSE(On(page, VN_UNLOCK_ITEM_CHILD_UNLOCK)) << "an unlocked component cannot be unlocked again";
}

// ------------------------------------------------- item and skill frame
TEST_F(VnUnlockTest, ItemAndSkillPagesShareTheirFrame) {
    // One page's child codes and picker size, so that the same checks can run on both pages
    // although their codes differ.
    struct Case {
        uint32_t transaction;
        int32_t firstPicker, help, unlock, exit, points, list;
        float pickerSide;
    };
    const Case cases[] = {
        {CHAR_TRANSACTION_UNLOCK_SKILL, VN_UNLOCK_SKILL_CHILD_PROFESSION_FIRST, VN_UNLOCK_SKILL_CHILD_HELP,
         VN_UNLOCK_SKILL_CHILD_UNLOCK, VN_UNLOCK_SKILL_CHILD_EXIT, VN_UNLOCK_SKILL_CHILD_POINTS,
         VN_UNLOCK_SKILL_CHILD_LIST, VN_PROFESSION_BUTTON_SIZE},
        {CHAR_TRANSACTION_UNLOCK_ITEM, VN_UNLOCK_ITEM_CHILD_TYPE_FIRST, VN_UNLOCK_ITEM_CHILD_HELP,
         VN_UNLOCK_ITEM_CHILD_UNLOCK, VN_UNLOCK_ITEM_CHILD_EXIT, VN_UNLOCK_ITEM_CHILD_POINTS,
         VN_UNLOCK_ITEM_CHILD_GROUPS, 32},
    };
    // Repeats the gap that vnunlock.cpp keeps to itself; the two must be changed together.
    constexpr float GAP = 4;
    for (const Case &c : cases) {
        const FrameId page = AddPage(Desc(c.transaction));
        ASSERT_NE(page, 0u) << c.transaction;
        auto rect = [page](int32_t code) { return FrameGetFrameRect(FrameGetChild(page, code)); };
        // The page's rectangle is the base for the checks below. y grows upwards, so y1 is the top
        // edge and y0 the foot.
        const FrameRect p = FrameGetFrameRect(page);
        const FrameRect first = rect(c.firstPicker), second = rect(c.firstPicker + 1), help = rect(c.help);
        const FrameRect unlock = rect(c.unlock), exit = rect(c.exit), points = rect(c.points), list = rect(c.list);
        // Pickers along the top, the help under them.
        EXPECT_TRUE(FrameRectSame(first, {p.x0, p.y1 - c.pickerSide, p.x0 + c.pickerSide, p.y1})) << c.transaction;
        EXPECT_FLOAT_EQ(second.x0, first.x1 + GAP) << c.transaction;
        // The help's upper edge lies one gap below the pickers' lower edge: with the item page's
        // 32 it starts 36 below the page's top.
        EXPECT_FLOAT_EQ(help.y1, first.y0 - GAP) << c.transaction;
        EXPECT_FLOAT_EQ(help.x1 - help.x0, p.x1 - p.x0) << c.transaction;
        // The buttons in the foot's corners, the points between them.
        EXPECT_FLOAT_EQ(unlock.x0, p.x0) << c.transaction;
        EXPECT_FLOAT_EQ(unlock.y0, p.y0) << c.transaction;
        EXPECT_FLOAT_EQ(exit.x1, p.x1) << c.transaction;
        // Both buttons get one common width, whatever their own texts need, and at least the
        // minimum checked next.
        EXPECT_FLOAT_EQ(exit.x1 - exit.x0, unlock.x1 - unlock.x0) << c.transaction;
        EXPECT_GE(unlock.x1 - unlock.x0, 100.0f) << c.transaction;
        EXPECT_TRUE(FrameRectSame(points, {unlock.x1 + GAP, p.y0, exit.x0 - GAP, unlock.y1})) << c.transaction;
        // Nothing selected, no cost: the list takes all between.
        EXPECT_TRUE(FrameRectSame(list, {p.x0, unlock.y1 + GAP, p.x1, help.y0 - GAP})) << c.transaction;
        // Each page is tested in a window of its own; the id is cleared because the frame it named
        // is gone.
        FrameDestroy(window);
        window = 0;
    }
}

}  // namespace
