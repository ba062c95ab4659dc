// The skill trainer's page against the real character and item clients:
// the price by skill points spent, the cost line's warnings, the purchase
// answer and the list after the skill arrives.
#include "ui/game/vendors/vnlearn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "char/cli/charcliattrib.h"
#include "char/cli/charclictx.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charclistat.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliname.h"
#include "ui/game/controls/gmctlsklist.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/game/vendors/vnreward.h"

namespace {

// Skills of the test table: a plain one, and a base skill with its
// versus version.
constexpr uint32_t PLAIN = 10, BASE = 12, VERSUS = 13;

// Puts a small skill table in place of the real one and drives the page through messages, as the
// list, the server and the player would.
class VnLearnTest : public GmTestVendor {
protected:
    void SetUp() override {
        GmTestVendor::SetUp();
        m_skills.assign(SKILLS, ConstSkill{});
        for (uint32_t s = 0; s < SKILLS; ++s) {
            m_skills[s].id = s;
            // SKILLS is one past the last id, so it stands for "no linked skill"; only BASE and
            // VERSUS get a real link below.
            m_skills[s].linkedSkill = SKILLS;
            m_skills[s].profession = 1;
            m_skills[s].attribute = uint8_t(CHAR_ATTRIBS);
            m_skills[s].title = uint8_t(TITLES);
            m_skills[s].nameId = 9000 + s;
        }
        // The link runs both ways, and only the versus side carries the variant flag.
        m_skills[BASE].linkedSkill = VERSUS;
        m_skills[VERSUS].linkedSkill = BASE;
        m_skills[VERSUS].flags = SKILLFLAG_VARIANT;
        ConstSkillUseTable(m_skills.data());
    }
    void TearDown() override {
        // The base teardown runs while the test table is still in use; the table is dropped
        // afterwards, before m_skills is destroyed.
        GmTestVendor::TearDown();
        ConstSkillUseTable(nullptr);
    }
    std::vector<ConstSkill> m_skills;
    static void SetStat(uint32_t stat, int32_t value) {
        // Writes the client's stored value directly and then broadcasts the change, since the page
        // reads the stat again instead of taking a value from the message.
        CharCliContextGet()->stat[stat].reported = value;
        FrameBroadcastMsg(UI_MSG_STAT_CHANGED, FrameMsgFromValue(int32_t(stat)), nullptr);
    }
    // Points left and spent.
    static void SkillPoints(int32_t left, int32_t spent) {
        // The total goes first: the page redraws only on the points left, and by then both values
        // must be right.
        SetStat(VN_LEARN_STAT_SKILL_POINTS_TOTAL, left + spent);
        SetStat(VN_LEARN_STAT_SKILL_POINTS, left);
    }
    FrameId Open(const Words &entries) {
        VnTabDesc d = Desc(CHAR_TRANSACTION_LEARN_SKILL);
        // Two words make one entry, so {10, 0, 12, 1} is a count of 2. word[1] points into the
        // caller's vector, which for a braced argument lives until the call to Open is over.
        d.word[0] = entries.size() / 2;
        d.word[1] = reinterpret_cast<uintptr_t>(entries.data());
        page = AddPage(d);
        return page;
    }
    FrameId List() const { return FrameGetChild(page, VN_LEARN_CHILD_LIST); }
    void Select(uint32_t skill) {
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_SELECT, FrameMsgFromValue(skill), nullptr);
        Update();
    }
    GmSkillListEntry Selection() const {
        GmSkillListEntry e{0, 0};
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &e);
        return e;
    }
    uint32_t Listed(uint32_t skill) const {
        // Stays 0 if the list gives no answer, the same as a skill that is not listed.
        uint32_t n = 0;
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, FrameMsgFromValue(skill), &n);
        return n;
    }
    bool AcceptOn() const { return FrameIsEnabled(FrameGetChild(page, VN_LEARN_CHILD_ACCEPT)) != 0; }
    // Builds the expected text piece by piece: one skill point, a separator, then the gold. The
    // point part and the gold part each get their own warning colour, so one can be marked without
    // the other.
    static std::u16string CostText(uint32_t price, bool warnPoints, bool warnGold) {
        TArray<char16_t> line, text;
        auto literal = [&line](const char16_t *s) {
            TextAppendTo(&line, 1, TEXT_PARAM_STR1, s, TEXT_PARAM_NONE);
        };
        if (warnPoints)
            literal(u"<c=@Warning>");
        TextAppendTo(&line, VN_REWARD_TEXT_SKILL_POINTS, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NONE);
        if (warnPoints)
            literal(u"</c>");
        TextAppendIdTo(&line, VN_REWARD_TEXT_SEPARATOR);
        if (warnGold)
            literal(u"<c=@Warning>");
        TextAppendCodedTo(&line, ItemCliFormatGold(price, true));
        if (warnGold)
            literal(u"</c>");
        TextEncodeTo(&text, VN_LEARN_TEXT_COST, TEXT_PARAM_CODED1, line.Ptr(), TEXT_PARAM_NONE);
        return text.Ptr();
    }
    std::u16string Cost() const {
        const Words w = MlText(FrameGetChild(page, VN_LEARN_CHILD_COST));
        return std::u16string(w.begin(), w.end());
    }
    FrameId page = 0;
};

TEST_F(VnLearnTest, PriceGrowsWithSkillPointsSpent) {
    const struct {
        int32_t spent;
        uint32_t price;
    } rows[] = {{0, 50}, {1, 60}, {10, 250}, {19, 900}, {20, 1000}, {25, 1000}};
    // Three points are left in each row, so 10 spent is stored as a total of 13. From 20 spent the
    // expected price stays at 1000.
    for (const auto &r : rows) {
        SkillPoints(3, r.spent);
        EXPECT_EQ(VnLearnPrice(), r.price) << r.spent << " spent";
        EXPECT_EQ(CharCliSkillGetPrice(uint32_t(r.spent)), r.price);
    }
}

TEST_F(VnLearnTest, CostLineAndButtonFollowPointsAndGold) {
    const uint32_t a = PLAIN;
    Inventory();
    // 25 points spent make the price 1000, so 999 gold is one short and both halves of the line
    // carry a warning.
    SkillPoints(0, 25);
    Gold(999);
    Open({a, 0});
    EXPECT_EQ(Listed(a), 1u);
    Select(a);
    ASSERT_EQ(Selection().skillId, a);
    EXPECT_EQ(Cost(), CostText(1000, true, true));
    EXPECT_FALSE(AcceptOn()) << "no skill points and too little gold";
    // Gold equal to the price is enough.
    Gold(1000);
    EXPECT_EQ(Cost(), CostText(1000, true, false));
    EXPECT_FALSE(AcceptOn()) << "no skill points left";
    SkillPoints(1, 25);
    EXPECT_EQ(Cost(), CostText(1000, false, false));
    EXPECT_TRUE(AcceptOn());
    // The total falls to 1 with 1 left, so nothing counts as spent.
    SkillPoints(1, 0);
    EXPECT_EQ(Cost(), CostText(50, false, false)) << "one who has spent nothing pays 50";
}

TEST_F(VnLearnTest, PurchaseSendsTheSkillAndMarksItOwnedWhenItArrives) {
    const uint32_t a = PLAIN;
    Inventory();
    SkillPoints(2, 0);
    Gold(500);
    // The skill is marked, which must not keep it from being bought.
    Open({a, 1});
    Select(a);
    ASSERT_TRUE(AcceptOn());
    // Reading the sent messages also empties them, so the next read holds only what the press
    // sends.
    Sent();
    Press(FrameGetChild(page, VN_LEARN_CHILD_ACCEPT));
    EXPECT_EQ(Sent(), (std::vector<Words>{{66, VN_LEARN_ANSWER | a}}));
    EXPECT_FALSE(AcceptOn()) << "pending";

    ServerFails(CHAR_TRANSACTION_LEARN_SKILL, 11);
    EXPECT_EQ(BoxText(page, VN_LEARN_CHILD_ERROR), TextId(1064));
    EXPECT_TRUE(AcceptOn()) << "a failure clears the pending skill";
    // No purchase is pending now, as the failure before it cleared the skill.
    ServerFails(CHAR_TRANSACTION_LEARN_SKILL, 3);
    EXPECT_EQ(BoxText(page, VN_LEARN_CHILD_ERROR), TextId(1083)) << "shown also when nothing was pending";

    Press(FrameGetChild(page, VN_LEARN_CHILD_ACCEPT));
    ASSERT_EQ(Sent().size(), 1u);
    // Discards what was recorded so far, leaving the purchase sound as the only expected entry.
    Records();
    // The page reads just the first word, the skill id.
    const int32_t added[3] = {int32_t(a), 0, -1};
    FrameBroadcastMsg(UI_MSG_SKILL_COPY_ADDED, added, nullptr);
    Update();
    EXPECT_EQ(Records(), std::vector<std::string>{Sound(VN_SOUND_PURCHASE)});
    EXPECT_EQ(Listed(a), 1u) << "re-added";
    // The old entry was removed, so the new one is selected before its flags are read. They equal
    // OWNED exactly: the mark from opening is gone.
    Select(a);
    EXPECT_EQ(Selection().flags, VN_LEARN_FLAG_OWNED);
    EXPECT_FALSE(AcceptOn()) << "an owned skill cannot be bought";
}

TEST_F(VnLearnTest, BuyingAVersusVersionNamesItsBaseSkill) {
    EXPECT_EQ(VnSkillBoughtId(VERSUS), BASE);
    EXPECT_EQ(VnSkillBoughtId(BASE), BASE);
    EXPECT_EQ(VnSkillBoughtId(PLAIN), PLAIN);
    ASSERT_FALSE(VnSkillVersusMode()) << "no mission: no versus versions";
    Inventory();
    SkillPoints(2, 0);
    Gold(500);
    // The trainer offers the versus id itself. With versus mode off it is listed unchanged as 13,
    // yet the purchase must name 12.
    Open({VERSUS, 0, PLAIN, 0});
    EXPECT_EQ(Listed(VERSUS), 1u);
    Select(VERSUS);
    Press(FrameGetChild(page, VN_LEARN_CHILD_ACCEPT));
    EXPECT_EQ(Sent(), (std::vector<Words>{{66, VN_LEARN_ANSWER | BASE}}));
}

TEST_F(VnLearnTest, AProfessionChangeOfTheCharacterClosesTheTrainer) {
    Open({});
    ASSERT_NE(page, 0u);
    // The first word is the agent; ME + 1 is somebody else, so the window has to survive this
    // message.
    const uint32_t other[3] = {ME + 1, 1, 2};
    FrameBroadcastMsg(UI_MSG_PROFESSIONS, other, nullptr);
    Update();
    EXPECT_TRUE(window && FrameIsValid(window)) << "another agent's professions";
    const uint32_t mine[3] = {ME, 1, 2};
    FrameBroadcastMsg(UI_MSG_PROFESSIONS, mine, nullptr);
    Update();
    EXPECT_FALSE(window && FrameIsValid(window));
}

}  // namespace
