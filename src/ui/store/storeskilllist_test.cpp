#include "ui/store/storeskilllist.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "const/constids.h"
#include "const/constskill.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/testsupport/ctlfixture.h"

namespace {

constexpr uint32_t UNLISTED_A = 0x80000, UNLISTED_B = 0x2000000, ELITE = 4;

class StoreSkillListTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_skills.assign(SKILLS, ConstSkill{});
        ConstSkillUseTable(m_skills.data());
    }
    void TearDown() override {
        CtlTest::TearDown();
        ConstSkillUseTable(nullptr);
    }
    // A store skill of a chapter and profession, named by text id 90000 + id.
    void Skill(uint32_t id, uint32_t chapter, uint32_t profession, uint32_t flags = 0) {
        ConstSkill &s = m_skills[id];
        s.id = id;
        s.category = 1;
        s.chapter = chapter;
        s.profession = uint8_t(profession);
        s.flags = flags;
        s.nameId = 90000 + id;
    }
    StoreSkillCounts Fill(uint32_t storeId) {
        StoreSkillCounts counts{99, 99};
        FrameSendMsg(panel, STORE_SKILL_MSG_FILL, reinterpret_cast<const void *>(uintptr_t(storeId)), &counts);
        return counts;
    }
    void Name(uint32_t chapter, uint32_t profession, uint32_t skill, const char16_t *name) {
        Decoded(panel, int32_t(StoreSkillKey(chapter, profession, skill)), name);
    }
    FrameId View() const { return FrameGetChild(panel, STORE_SKILL_CHILD_VIEW); }
    FrameId Item(int32_t code) const { return CtlFrameListGetItemFrameId(View(), code); }
    // The rows from `first` on as their skill pairs.
    std::vector<std::vector<uint32_t>> Rows(int32_t first, int32_t count) const {
        std::vector<std::vector<uint32_t>> rows;
        for (int32_t c = first; c < first + count; ++c) {
            StoreSkillRowView v{{77, 77}};
            EXPECT_TRUE(StoreSkillRowGetView(Item(c), &v)) << "item " << c;
            rows.push_back({v.skillId[0], v.skillId[1]});
        }
        return rows;
    }

    std::vector<ConstSkill> m_skills;
    FrameId panel = 0;
};

TEST_F(StoreSkillListTest, PackWithCoreListsEachProfessionsBasicSkillsFirst) {
    Skill(10, 0, 1);
    Skill(11, 0, 1);
    Skill(12, 0, 1, UNLISTED_A);
    Skill(20, 1, 1);
    Skill(21, 1, 1);
    Skill(22, 1, 1, ELITE);
    Skill(23, 1, 1, UNLISTED_B);
    Skill(24, 2, 1);  // another chapter
    Skill(25, 1, 7);  // a profession the pack leaves out
    panel = Make(StoreSkillListProc, 0, {0, 0, 400, 600});
    const StoreSkillCounts counts = Fill(27);
    EXPECT_EQ(counts.core, 2u);
    EXPECT_EQ(counts.pack, 3u);
    // Seven groups; each with-core header shows, empty or not. Profession 1
    // (header 1) has five skills in three rows (2-4).
    for (int32_t header : {0, 1, 5, 6, 7, 8, 9})
        EXPECT_TRUE(CtlFrameListIsItemShown(View(), header)) << header;
    EXPECT_EQ(Item(10), 0u);
    EXPECT_FALSE(StoreSkillRowGetView(Item(1), nullptr));
}

TEST_F(StoreSkillListTest, ChapterOnlyGroupsWithoutSkillsHideTheirHeader) {
    Skill(30, 1, 2);
    Skill(31, 0, 2);  // basic skills are not part of a chapter-only pack
    panel = Make(StoreSkillListProc, 0, {0, 0, 400, 600});
    const StoreSkillCounts counts = Fill(50);
    EXPECT_EQ(counts.core, 0u);
    EXPECT_EQ(counts.pack, 1u);
    // Headers: profession 0 code 0, 1 code 1, 2 code 2 (one row, 3), 3 code 4 ...
    EXPECT_FALSE(CtlFrameListIsItemShown(View(), 0));
    EXPECT_FALSE(CtlFrameListIsItemShown(View(), 1));
    EXPECT_TRUE(CtlFrameListIsItemShown(View(), 2));
    EXPECT_FALSE(CtlFrameListIsItemShown(View(), 4));
    Name(1, 2, 30, u"Solo");
    EXPECT_EQ(Rows(3, 1), (std::vector<std::vector<uint32_t>>{{30, 0}}));
}

TEST_F(StoreSkillListTest, FiveSkillsFillThreeRowsSortedWhateverTheDecodingOrder) {
    // Skill ids against their names' order, so sorting shows.
    const std::vector<std::pair<uint32_t, const char16_t *>> names = {
        {40, u"Echo"}, {41, u"Delta"}, {42, u"Alpha"}, {43, u"Charlie"}, {44, u"Bravo"}};
    for (const auto &n : names)
        Skill(n.first, 4, 0);
    const std::vector<std::vector<uint32_t>> orders = {
        {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 0, 4, 1, 3}};
    for (const auto &order : orders) {
        if (panel)
            FrameDestroy(panel);
        panel = Make(StoreSkillListProc, 0, {0, 0, 400, 600});
        const StoreSkillCounts counts = Fill(53);
        EXPECT_EQ(counts.pack, 5u);
        for (size_t i = 0; i < order.size(); ++i) {
            // Rows stay blank until the group's last name is in.
            EXPECT_EQ(Rows(1, 3), (std::vector<std::vector<uint32_t>>{{0, 0}, {0, 0}, {0, 0}}));
            const auto &n = names[order[i]];
            Name(4, 0, n.first, n.second);
        }
        // Alpha Bravo / Charlie Delta / Echo and an empty right half.
        EXPECT_EQ(Rows(1, 3), (std::vector<std::vector<uint32_t>>{{42, 44}, {43, 41}, {40, 0}}));
        EXPECT_FALSE(StoreSkillRowGetView(Item(4), nullptr)) << "three rows only; then the next header";
    }
}

TEST_F(StoreSkillListTest, OtherIdsEmptyThePanelAndStrayNamesAreIgnored) {
    Skill(50, 1, 0);
    panel = Make(StoreSkillListProc, 0, {0, 0, 400, 600});
    Fill(50);
    EXPECT_NE(Item(0), 0u);
    for (uint32_t id : {0u, 26u, 30u, 48u, 54u, 99u, 1000u}) {
        const StoreSkillCounts counts = Fill(id);
        EXPECT_EQ(counts.core, 0u) << id;
        EXPECT_EQ(counts.pack, 0u) << id;
        EXPECT_TRUE(CtlFrameListIsEmpty(View())) << id;
    }
    // A name of the earlier fill, or of no group, changes nothing.
    Name(1, 0, 50, u"Late");
    Decoded(panel, int32_t(StoreSkillKey(9, 40, 50)), u"Nowhere");
    EXPECT_TRUE(CtlFrameListIsEmpty(View()));
}

}  // namespace
