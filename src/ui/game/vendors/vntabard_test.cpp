// The tabard editor controls on the packed forms: stepping through the
// patterns, the colours read back, seeded randomising with the program's
// own generator, and the emblem that a random draw never keeps.
#include "ui/game/vendors/vntabard.h"

#include <gtest/gtest.h>

#include "base/rtl/rtlrand.h"
#include "const/programmer/constaccount.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

TEST(VnTabardValues, PatternStepsWrapShapeAndVariant) {
    // Each row gives a button, a start and the expected end. The small steps are tried at both
    // ends of the sequence, where 0/0 and 8/31 are neighbours, and inside it, where only the
    // variant moves. The large steps wrap the shape and must keep variant 7.
    const struct {
        int32_t button;
        uint32_t shape, variant, shapeAfter, variantAfter;
    } rows[] = {
        {VN_TABARD_PATTERN_CHILD_LEFT, 0, 0, 8, 31},
        {VN_TABARD_PATTERN_CHILD_LEFT, 3, 5, 3, 4},
        {VN_TABARD_PATTERN_CHILD_RIGHT, 8, 31, 0, 0},
        {VN_TABARD_PATTERN_CHILD_RIGHT, 2, 30, 2, 31},
        {VN_TABARD_PATTERN_CHILD_LEFT_LARGE, 0, 7, 8, 7},
        {VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, 8, 7, 0, 7},
    };
    for (const auto &r : rows) {
        uint32_t shape = r.shape, variant = r.variant;
        VnTabardPatternStep(r.button, &shape, &variant);
        EXPECT_EQ(shape, r.shapeAfter) << r.button << " from " << r.shape << "/" << r.variant;
        EXPECT_EQ(variant, r.variantAfter) << r.button << " from " << r.shape << "/" << r.variant;
    }
}

TEST(VnTabardValues, AnEmblemDrawNeverKeepsTheCurrentOne) {
    EXPECT_EQ(VnTabardEmblemDraw(5, 5, 172), 6u);
    EXPECT_EQ(VnTabardEmblemDraw(171, 171, 172), 0u) << "wraps";
    // 175 leaves remainder 3, which differs from the current 5 and is therefore taken without
    // moving on.
    EXPECT_EQ(VnTabardEmblemDraw(172 + 3, 5, 172), 3u);
    EXPECT_EQ(VnTabardEmblemDraw(9, 0, 1), 0u) << "a single emblem stays";
    // 400 draws go round the 172 emblems more than twice, so the remainder 17 comes up at 17, 189
    // and 361.
    for (uint32_t drawn = 0; drawn < 400; ++drawn)
        ASSERT_NE(VnTabardEmblemDraw(drawn, 17, 172), 17u);
    EXPECT_EQ(VnTabardColorPartOf(VnTabardColorValue({11, 3})), (VnTabardColorPart{11, 3}));
}

// Collects a control's part of the record by message.
class VnTabardTest : public GmTestVendor {
protected:
    static VnTabard Write(FrameId control) {
        // Zeroed first, so words the control does not write read as 0.
        VnTabard t{};
        FrameSendMsg(control, VN_TABARD_MSG_WRITE, nullptr, &t);
        return t;
    }
};

TEST_F(VnTabardTest, ColoursWithoutARecordAreHueZeroBrightnessEight) {
    const FrameId color = Make(VnGuildTabardColorProc, 0, {0, 0, 296, 150});
    const uint32_t plain = VnTabardColorValue({0, 8});
    const VnTabard t = Write(color);
    EXPECT_EQ(t.word[VN_TABARD_BACKGROUND], plain);
    EXPECT_EQ(t.word[VN_TABARD_EMBLEM_COLOR], plain);
    EXPECT_EQ(t.word[VN_TABARD_PATTERN_COLOR], plain);
    uint32_t checked = 0;
    FrameSendMsg(FrameGetChild(color, VN_TABARD_COLOR_CHILD_EMBLEM), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u) << "the emblem part starts current";

    // Three different colours are used so that a mix-up of words shows. The record keeps the
    // pattern colour before the emblem colour, while the editor's parts have them the other way
    // round.
    VnTabard given{};
    given.word[VN_TABARD_BACKGROUND] = VnTabardColorValue({3, 12});
    given.word[VN_TABARD_PATTERN_COLOR] = VnTabardColorValue({9, 1});
    given.word[VN_TABARD_EMBLEM_COLOR] = VnTabardColorValue({15, 15});
    const FrameId from = Make(VnGuildTabardColorProc, 0, {0, 0, 296, 150}, reinterpret_cast<uintptr_t>(&given));
    const VnTabard back = Write(from);
    for (const uint32_t w : {VN_TABARD_BACKGROUND, VN_TABARD_PATTERN_COLOR, VN_TABARD_EMBLEM_COLOR})
        EXPECT_EQ(back.word[w], given.word[w]) << "word " << w;
}

TEST_F(VnTabardTest, SeededRandomisingGivesExactParts) {
    const FrameId color = Make(VnGuildTabardColorProc, 0, {0, 0, 296, 150});
    const FrameId pattern = Make(VnGuldTabardPatternProc, 0, {0, 0, 296, 40});
    const FrameId emblem = Make(VnGuildTabardEmblemProc, 0, {0, 0, 460, 140});
    // Discards what was gathered during creation, so the last check covers the randomising only.
    TakeNotices();
    // The seed is set again before each randomise message, so every control starts from the same
    // first number. The expected values fit a first draw of 61: 61 % 16 is hue 13, 61 % 9 is shape
    // 7, and 61 is the emblem itself.
    RandSeed(7);
    FrameSendMsg(color, VN_TABARD_MSG_RANDOMIZE, nullptr, nullptr);
    const VnTabard c = Write(color);
    // Six draws in a row fill the parts as background, emblem, pattern, hue before brightness.
    EXPECT_EQ(c.word[VN_TABARD_BACKGROUND], VnTabardColorValue({13, 14}));
    EXPECT_EQ(c.word[VN_TABARD_EMBLEM_COLOR], VnTabardColorValue({15, 0}));
    EXPECT_EQ(c.word[VN_TABARD_PATTERN_COLOR], VnTabardColorValue({1, 4}));
    RandSeed(7);
    FrameSendMsg(pattern, VN_TABARD_MSG_RANDOMIZE, nullptr, nullptr);
    const VnTabard p = Write(pattern);
    EXPECT_EQ(p.word[VN_TABARD_SHAPE], 7u);
    EXPECT_EQ(p.word[VN_TABARD_VARIANT], 14u);
    EXPECT_EQ(p.word[VN_TABARD_FLAGS], 0u) << "no player guild";
    RandSeed(7);
    FrameSendMsg(emblem, VN_TABARD_MSG_RANDOMIZE, nullptr, nullptr);
    EXPECT_EQ(Write(emblem).word[VN_TABARD_EMBLEM], 61u);
    RandSeed(7);
    // The emblem is now 61 and the same seed draws 61 again, so the picker has to move one
    // further.
    FrameSendMsg(emblem, VN_TABARD_MSG_RANDOMIZE, nullptr, nullptr);
    EXPECT_EQ(Write(emblem).word[VN_TABARD_EMBLEM], 62u) << "the same draw moves on from the current emblem";
    EXPECT_TRUE(TakeNotices().empty()) << "randomising tells nobody";
}

TEST_F(VnTabardTest, PlayerChangesNotifyThePage) {
    const FrameId pattern = Make(VnGuldTabardPatternProc, 0, {0, 0, 296, 40});
    TakeNotices();
    // Created without a record, the stepper stands at 0/0, so one small step left borrows from the
    // shape and ends at 8/31.
    Press(FrameGetChild(pattern, VN_TABARD_PATTERN_CHILD_LEFT));
    // Exactly one notification is expected for one press.
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{VN_TABARD_NOTIFY_CHANGED});
    const VnTabard p = Write(pattern);
    EXPECT_EQ(p.word[VN_TABARD_SHAPE], 8u);
    EXPECT_EQ(p.word[VN_TABARD_VARIANT], 31u);

    VnTabard given{};
    given.word[VN_TABARD_EMBLEM] = 40;
    const FrameId emblem = Make(VnGuildTabardEmblemProc, 0, {0, 0, 460, 140}, reinterpret_cast<uintptr_t>(&given));
    // 40 was selected while the control was created, which shows that the cells exist before the
    // record is applied.
    EXPECT_EQ(Write(emblem).word[VN_TABARD_EMBLEM], 40u);
    // Cleared again so that the creation of the picker cannot add to the codes checked after the
    // click.
    TakeNotices();
    const FrameId list = CtlViewGetPage(FrameGetChild(emblem, VN_TABARD_EMBLEM_CHILD_EMBLEMS));
    ClickOn(CtlFrameListGetItemFrameId(list, 3));
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>{VN_TABARD_NOTIFY_CHANGED});
    EXPECT_EQ(Write(emblem).word[VN_TABARD_EMBLEM], 3u);
    // Cells are numbered from 0, so the index equal to the count is the first without a frame and
    // gives 0.
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, int32_t(ConstGuildGetValidEmblemCount())), 0u)
        << "one cell per valid emblem";
}

}  // namespace
