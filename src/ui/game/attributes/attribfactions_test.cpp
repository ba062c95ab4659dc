/*
 * Tests the factions page through live frames: which rows show, their order, their separators and
 * the numbers in their bars. The fixture opens a page of fixed size under the test parent and
 * reads the rows back from the frame tree. Mission state is set before the page opens, while
 * statistics and maximums change afterwards, so the message paths are tested as well as creation.
 */
#include <gtest/gtest.h>

#include <vector>

#include "const/constmission.h"
#include "engine/controls/ctlprogress.h"
#include "ui/game/attributes/attrib.h"
#include "ui/game/attributes/testsupport/attribtest.h"

namespace {

class AttribFactionsTest : public AttribTest {
protected:
    FrameId OpenPage() {
        page = FrameCreate(parent, 0, 60, AttribFactionsPageProc, 0, nullptr);
        FrameSetRect(page, {0, 0}, {300, 400});
        FrameLayoutUpdate();
        return page;
    }
    FrameId Rows() const { return AttribPageGetRows(page); }
    // Shown rows in list order, each with whether it has a separator.
    std::vector<std::pair<int32_t, bool>> Shown() const {
        std::vector<std::pair<int32_t, bool>> shown;
        for (FrameId r = FrameGetRelation(Rows(), FRAME_RELATION_FIRST_CHILD, 0); r;
             r = FrameGetRelation(Rows(), FRAME_RELATION_NEXT_CHILD, r))
            if (FrameIsShown(r))
                shown.push_back({FrameGetChildCode(r), FrameGetChild(r, ATTRIB_FACTION_CHILD_SEPARATOR) != 0});
        return shown;
    }
    // The search starts at 1, so 0 is free to mean that no mission has the given world.
    static uint32_t MissionOfWorld(uint32_t world) {
        for (uint32_t m = 1; m < MISSIONS; ++m)
            if (ConstMissionGetClientData(m).world == world)
                return m;
        return 0;
    }
    FrameId page = 0;
};

TEST_F(AttribFactionsTest, ANewCharacterSeesOnlyTheAlwaysListedFaction) {
    OpenPage();
    // A single row is both first and last, and it has no separator.
    EXPECT_EQ(Shown(), (std::vector<std::pair<int32_t, bool>>{{2, false}}));
}

TEST_F(AttribFactionsTest, AWorldTwoMissionShowsEveryFactionInItsOrder) {
    const uint32_t mission = MissionOfWorld(2);
    ASSERT_TRUE(mission);
    MissionCliContextGet()->missionId = mission;
    OpenPage();
    // Separators sit between rows, so the last of the four has none.
    EXPECT_EQ(Shown(), (std::vector<std::pair<int32_t, bool>>{{2, true}, {0, true}, {1, true}, {3, false}}));
}

TEST_F(AttribFactionsTest, PointsOfAnyHiddenFactionShowTheRowsAtOnce) {
    OpenPage();
    // Statistic 6 (faction 3's points) shows the rows too.
    for (const uint32_t stat : {6u, 2u, 4u}) {
        SCOPED_TRACE(stat);
        // Clearing all three hides the rows again on the same open page, so each statistic must
        // bring them back alone.
        for (uint32_t s : {2u, 4u, 6u})
            Stat(s, 0);
        EXPECT_EQ(Shown().size(), 1u);
        Stat(stat, 5);
        EXPECT_EQ(Shown(), (std::vector<std::pair<int32_t, bool>>{{2, true}, {0, true}, {1, true}, {3, false}}));
    }
}

TEST_F(AttribFactionsTest, BarsShowPointsAgainstTheServersMaximum) {
    OpenPage();
    const FrameId bar = FrameGetChild(CtlFrameListGetItemFrameId(Rows(), 3), ATTRIB_FACTION_CHILD_BAR);
    // Starts at 7 so that the 0 expected below has to be written by the message.
    uint32_t current = 7;
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(CtlProgressGetMax(bar), 0u);
    ServerChar(238, {900});  // faction 3's maximum
    Stat(5, 120);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(current, 120u);
    EXPECT_EQ(CtlProgressGetMax(bar), 900u);
    // Tooltips name the faction's second statistic; beyond the factions, none.
    Stat(6, 33);
    EXPECT_EQ(CodedWords(AttribFactionTipText(3)),
              CodedWords(TextEncode(95124, TEXT_PARAM_NUM1, 33u, TEXT_PARAM_NONE)));
    // 4 is the first number past the table.
    EXPECT_EQ(CodedWords(AttribFactionTipText(4)), TextId(3));
}

}  // namespace
