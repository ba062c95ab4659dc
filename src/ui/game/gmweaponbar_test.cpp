/*
 * Checks the grid fitting against a table of sizes, including ties, zeros and values that are not
 * finite, and checks that the active set is sent to the set frames that exist. For the second
 * part, a small frame procedure notes who was told what in a shared list, which the fixture
 * empties before each test.
 */
#include "ui/game/gmweaponbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/frame/testsupport/frfixture.h"

namespace {

struct GridCase {
    float w, h;
    uint32_t columns, rows;
    float cell;
};

TEST(GmWeaponBarFitGridTest, PicksTheNearestGridAndTheCellThatFits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const GridCase cases[] = {
        {0, 0, 4, 1, 0},
        {0, 100, 1, 4, 0},
        {400, 100, 4, 1, 100},           // the height limits it
        {100, 100, 2, 2, 100 / 1.75f},
        {100, 400, 1, 4, 100},
        {300, 100, 4, 1, 300 / 3.25f},
        {62.5f, 100, 1, 4, 100 / 3.25f},  // 0.625 ties 0.25 and 1: fewer columns
        {250, 100, 2, 2, 100 / 1.75f},   // 2.5 ties 1 and 4
        {inf, 100, 4, 1, 0},             // no finite aspect: the empty answer
        {100, inf, 1, 4, 100},           // aspect 0: the width alone limits
        {nan, 100, 4, 1, 0},
        {inf, inf, 4, 1, 0},
    };
    for (const GridCase &c : cases) {
        // Values that no case expects, so an output the function failed to write shows up as an
        // error.
        uint32_t columns = 99, rows = 99;
        float cell = -1;
        GmWeaponBarFitGrid(FrameSize{c.w, c.h}, &columns, &rows, &cell);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
        EXPECT_NEAR(cell, c.cell, 0.005f);
    }
}

// Set frames that keep the set index they were told.
std::vector<std::pair<int32_t, uint32_t>> s_told;
// Notes the receiving frame's child code with the index, which lets the test check both who was
// told and in what order; other messages get the default handling.
int32_t SetFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == GM_WEAPON_BAR_MSG_SET) {
        const auto *m = static_cast<const GmWeaponBarSetMsg *>(msg);
        s_told.emplace_back(FrameGetChildCode(hdr->frameId), m->setIndex);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class GmWeaponBarShowSetTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The list is shared by the whole file, so entries from an earlier test would otherwise
        // still be in it.
        s_told.clear();
        // The bar uses the recording procedure too, so a message sent to the bar itself would also
        // appear in the list.
        bar = FrameCreate(root, 0, 113, SetFrameProc, 0, u"WeaponBar");
    }
    FrameId bar = 0;
};

TEST_F(GmWeaponBarShowSetTest, TellsOnlyTheSetFramesThatExistInOrder) {
    // With no set frames yet, nothing may be recorded, not even for the bar.
    GmWeaponBarShowSet(bar, 2);
    EXPECT_TRUE(s_told.empty());
    // Set 3 is created before set 1 on purpose: the expected order of 1 and then 3 shows that the
    // sending goes by set number and not by order of creation.
    FrameCreate(bar, 0, GM_WEAPON_BAR_CHILD_SET + 3, SetFrameProc, 0, u"Slot4");
    FrameCreate(bar, 0, GM_WEAPON_BAR_CHILD_SET + 1, SetFrameProc, 0, u"Slot2");
    GmWeaponBarShowSet(bar, 2);
    const std::vector<std::pair<int32_t, uint32_t>> want{{GM_WEAPON_BAR_CHILD_SET + 1, 2},
                                                         {GM_WEAPON_BAR_CHILD_SET + 3, 2}};
    EXPECT_EQ(s_told, want);
}

}  // namespace
