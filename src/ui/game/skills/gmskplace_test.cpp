/*
 * Tests the skill place dialog through its frames and the messages it sends to the server. The
 * fixture gives the test character a bar with one skill and opens the dialog for another, either
 * as owned or not owned. The cases then cover the layout and slot contents, choosing and
 * equipping, the ways to decline, and the hover growth of a slot icon. Frame rectangles are
 * measured after Update, so positions are read once layout has run.
 */
#include "ui/game/skills/gmskplace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "char/cli/charclichar.h"
#include "char/cli/charcliskill.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmodel.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/game/testsupport/gmtestskdlg.h"

namespace {

// Two different skills, so the one being placed can't be mistaken for the one already in a slot.
constexpr uint32_t LEARNED = 30, ON_BAR = 31;
using Words = std::vector<uint32_t>;
// The dialog's -1 answer as it appears in a sent word.
constexpr uint32_t NONE = 0xFFFFFFFF;

// The icon's rectangle as its model's world transform places it.
FrameRect IconRect(FrameId icon) {
    const HGrModel *models = nullptr;
    // An icon without a model yields an empty rectangle, which callers have to rule out before
    // comparing sizes.
    if (FrameContentGetModels(icon, GM_CTL_SKILL_IMAGE_LAYER_ICON, &models) == 0)
        return {};
    const FrameRect b = FrameTestModelBounds(models[0]);
    const GrMatrix *m = IGrModelGetWorldTransform(IGrModelFromHandle(models[0]), 0);
    // Applies the first two rows of the transform to a point at z 0, with column 3 as the
    // translation. Mapping two opposite corners is enough as long as the icon isn't rotated.
    auto x = [m](float px, float py) { return m->m[0][0] * px + m->m[0][1] * py + m->m[0][3]; };
    auto y = [m](float px, float py) { return m->m[1][0] * px + m->m[1][1] * py + m->m[1][3]; };
    return {x(b.x0, b.y0), y(b.x0, b.y0), x(b.x1, b.y1), y(b.x1, b.y1)};
}

// Fixture that adds the starting bar, a way to open the dialog and shorthand for its slots and
// equip button.
class GmSkPlaceTest : public GmTestSkDlg {
protected:
    void SetUp() override {
        GmTestSkDlg::SetUp();
        Skill(LEARNED);
        Skill(ON_BAR);
        // The skill sits at index 1, leaving index 0 empty, so tests have both a filled and an
        // empty slot to look at.
        const uint32_t skills[8] = {0, ON_BAR, 0, 0, 0, 0, 0, 0};
        const uint32_t copies[8] = {};
        CharCliSkillbarSetBar(ME, 8, skills, 8, copies, 1);
    }
    // The create parameter is a local whose address is passed on. That works because the dialog
    // copies what it needs while FrameCreate runs.
    void Open(uint32_t owned) {
        const GmSkPlaceCreate create{LEARNED, 44, owned};
        dialog = FrameCreate(parent, 0x20, 44, GmSkillPlaceProc, reinterpret_cast<uintptr_t>(&create), u"DlgSkillPlace");
        ASSERT_TRUE(dialog);
        FramePushClass(dialog, UiCtlDlgProc, 0);
        FrameSetRect(dialog, {100, 100}, {400, 400});
        // Lays out the children, so tests can measure them as soon as Open returns.
        Update();
    }
    FrameId Slot(int32_t i) const { return Child(GM_SK_PLACE_CHILD_SLOT_FIRST + i); }
    // The selection mark is a child frame of the icon, so its presence tells whether the slot is
    // selected.
    bool Selected(int32_t i) const {
        return FrameGetChild(Slot(i), GM_CTL_SKILL_IMAGE_CHILD_SELECTED) != 0;
    }
    bool EquipEnabled() const { return FrameIsEnabled(Child(GM_SK_PLACE_CHILD_EQUIP)) != 0; }
};

// Opens both forms in turn and checks that each child has a size and lies within the dialog's left
// and top edges, then changes the bar under an open dialog.
TEST_F(GmSkPlaceTest, TheFormFollowsOwnershipAndTheSlotsShowTheBar) {
    for (uint32_t owned : {1u, 0u}) {
        Open(owned);
        EXPECT_EQ(Child(GM_SK_PLACE_CHILD_LATER) != 0, owned != 0);
        const FrameRect inside = FrameGetClientRect(dialog);
        for (int32_t code = 0; code < GM_SK_PLACE_CHILD_SLOT_FIRST + int32_t(GM_SK_PLACE_SLOTS); ++code) {
            // The marker has no place before a choice, and the "later" text isn't created for a
            // skill that is not owned.
            if (code == GM_SK_PLACE_CHILD_MARKER || (code == GM_SK_PLACE_CHILD_LATER && !owned))
                continue;
            const FrameRect r = FrameGetFrameRect(Child(code));
            EXPECT_GT(r.x1 - r.x0, 0) << owned << " " << code;
            EXPECT_GT(r.y1 - r.y0, 0) << owned << " " << code;
            EXPECT_GE(r.x0, inside.x0 - 0.01f) << owned << " " << code;
            EXPECT_LE(r.y1, inside.y1 + 0.01f) << owned << " " << code;
        }
        EXPECT_FALSE(FrameIsShown(Child(GM_SK_PLACE_CHILD_MARKER)));
        EXPECT_FALSE(EquipEnabled());
        // The slots show the bar, with the skill's tooltip where a skill sits.
        EXPECT_FALSE(FrameHasTooltip(Slot(0)));
        EXPECT_TRUE(FrameHasTooltip(Slot(1)));
        // Destroying rather than closing ends this round without sending a "none" answer.
        FrameDestroy(dialog);
    }
    // The bar changes: the slots follow the controlled character's only.
    Open(1);
    // The skill moves from slot 1 to slot 0, so one update has to both set a tooltip and clear
    // one.
    const uint32_t skills[8] = {ON_BAR, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t copies[8] = {};
    CharCliSkillbarSetBar(ME, 8, skills, 8, copies, 1);
    EXPECT_TRUE(FrameHasTooltip(Slot(0)));
    EXPECT_FALSE(FrameHasTooltip(Slot(1)));
}

// Follows one dialog from no choice, through slot 2 and slot 5, to the equip answer.
TEST_F(GmSkPlaceTest, ChoosingASlotMarksItMovesTheMarkerAboveAndEnablesEquip) {
    Open(1);
    Click(GM_SK_PLACE_CHILD_EQUIP, CTLBTN_NOTIFY_CLICK);  // disabled: nothing chosen yet
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(FrameIsValid(dialog));

    Click(GM_SK_PLACE_CHILD_SLOT_FIRST + 2, FRAME_NOTIFY_CLICK);
    EXPECT_TRUE(Selected(2));
    EXPECT_TRUE(EquipEnabled());
    Update();
    const FrameId marker = Child(GM_SK_PLACE_CHILD_MARKER);
    EXPECT_TRUE(FrameIsShown(marker));
    const FrameRect slot = FrameGetFrameRect(Slot(2)), above = FrameGetFrameRect(marker);
    EXPECT_NEAR(above.x0, slot.x0, 0.01f);
    // With y growing upwards, the marker's lower edge lies the gap beyond the slot's upper edge.
    EXPECT_NEAR(above.y0, slot.y1 + GM_SK_PLACE_MARKER_GAP, 0.01f);
    EXPECT_NEAR(above.x1 - above.x0, slot.x1 - slot.x0, 0.01f);

    // The same slot again changes nothing; another moves the mark.
    Click(GM_SK_PLACE_CHILD_SLOT_FIRST + 2, FRAME_NOTIFY_CLICK);
    EXPECT_TRUE(Selected(2));
    Click(GM_SK_PLACE_CHILD_SLOT_FIRST + 5, FRAME_NOTIFY_CLICK);
    EXPECT_FALSE(Selected(2));
    EXPECT_TRUE(Selected(5));
    Update();
    EXPECT_NEAR(FrameGetFrameRect(marker).x0, FrameGetFrameRect(Slot(5)).x0, 0.01f);

    Click(GM_SK_PLACE_CHILD_EQUIP, CTLBTN_NOTIFY_CLICK);
    // Compares the whole list of sent messages, so an extra "none" sent while the dialog goes away
    // would fail here as well as a wrong slot.
    EXPECT_EQ(Sent(), (std::vector<Words>{{67, 5}}));
    EXPECT_FALSE(FrameIsValid(dialog));
}

// Runs the two ways of declining and then a dead character's cancel. The dialog has to go away in
// all three, but the last may send nothing.
TEST_F(GmSkPlaceTest, CancelAndCloseAnswerNoneOnceAndADeadCharactersAnswerIsNotSent) {
    struct Case {
        const char *what;
        bool dead;
        bool cancel;  // else the window's close
    };
    const Case cases[] = {{"cancel", false, true}, {"close", false, false}, {"dead", true, true}};
    for (const Case &c : cases) {
        CharCliAgentSetStatus(ME, c.dead ? CHAR_STATUS_DEAD : 0, false);
        // Sent messages pile up across the cases, so each one is judged by how many it adds.
        const size_t before = Sent().size();
        Open(0);
        if (c.cancel)
            Click(GM_SK_PLACE_CHILD_CANCEL, CTLBTN_NOTIFY_CLICK);
        else
            FrameClose(dialog);
        EXPECT_FALSE(FrameIsValid(dialog)) << c.what;
        const std::vector<Words> sent = Sent();
        if (c.dead) {
            EXPECT_EQ(sent.size(), before) << c.what;
        } else {
            ASSERT_EQ(sent.size(), before + 1) << c.what;
            EXPECT_EQ(sent.back(), (Words{67, NONE})) << c.what;
        }
    }
}

// Compares the icon's drawn rectangle before, during and after the hover. Slot 1 is used because
// it holds a skill.
TEST_F(GmSkPlaceTest, ASlotIconGrowsATenthAndRisesWhileTheMouseIsOverIt) {
    Open(1);
    const FrameId icon = Slot(1);
    const FrameRect plain = IconRect(icon);
    const float w = plain.x1 - plain.x0, h = plain.y1 - plain.y0;
    // Stops if no icon was drawn; with a width of 0 the growth checks below would compare equal
    // rectangles and pass.
    ASSERT_GT(w, 1);
    // Both steps are needed: painting asks whether the mouse is over the icon, and the message
    // raises the layer and triggers the repaint.
    SetMouseOver(icon, true);
    Send(icon, FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(1));
    Update();
    const FrameRect grown = IconRect(icon);
    // The growth is a tenth of the full size on each side, so a 40 wide icon moves each vertical
    // edge by 4 and ends up 48 wide.
    EXPECT_NEAR(grown.x0, plain.x0 - w / 10, 0.05f);
    EXPECT_NEAR(grown.x1, plain.x1 + w / 10, 0.05f);
    EXPECT_NEAR(grown.y0, plain.y0 - h / 10, 0.05f);
    EXPECT_NEAR(grown.y1, plain.y1 + h / 10, 0.05f);
    SetMouseOver(icon, false);
    Send(icon, FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(0));
    Update();
    EXPECT_NEAR(IconRect(icon).x1, plain.x1, 0.05f);
}

}  // namespace
