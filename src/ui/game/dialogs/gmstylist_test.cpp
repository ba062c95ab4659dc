/*
 * Drives the stylist window from three sides: the arithmetic on the packed appearance word, the
 * window itself with its sent messages kept, and one confirmed look carried over a loopback
 * connection. A test puts the starting look into the create record, and any service count or
 * player flag into the client state, before it opens the window. It then acts through button
 * clicks, strip notifications or mouse messages. Results are read from the preview doll, the coded
 * texts, the message box and the sent records, so the checks cover what the player sees and what
 * leaves the client.
 */
#include "ui/game/dialogs/gmstylist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "account/cli/acctclictx.h"
#include "base/rtl/rtlrand.h"
#include "char/chardata.h"
#include "char/cli/charclichar.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charcliserver.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "net/msg/msgconn.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/ctltextml.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frform.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/agents/gmdoll.h"
#include "ui/game/dialogs/gmstylistoptions.h"
#include "ui/game/testsupport/gmtestskdlg.h"

namespace {

// Joins the slots by OR, which works because each slot has its own bits in the word. The last
// argument is the raw slot and not the height position: position p goes in as (p - 8) & 0xF, so
// the default 0 means position 8.
uint32_t Word(uint32_t profession, uint32_t sex, uint32_t face, uint32_t hairColor, uint32_t hairStyle,
              uint32_t skin, uint32_t sizeRaw = 0) {
    return CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, profession) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SEX, sex) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_FACE, face) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_HAIR_COLOR, hairColor) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_HAIR_STYLE, hairStyle) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SKIN_COLOR, skin) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, sizeRaw);
}

uint32_t Slot(uint32_t slot, uint32_t word) {
    return CharDataAppearanceSlotDecode(slot, word);
}

TEST(GmStylistValues, FoldingComposingAndIconLooks) {
    // Stepping past the end wraps to the first choice, below 0 to the last.
    const struct {
        // Only highest + 1 wraps to 0. A value further out, such as 7 with highest 5, lands on the
        // highest, and so does -1, which arrives here as a huge unsigned number.
        uint32_t value, highest, want;
    } folds[] = {{0, 5, 0}, {5, 5, 5}, {6, 5, 0}, {7, 5, 5}, {uint32_t(-1), 5, 5}, {0, 0, 0}, {1, 0, 0}};
    for (const auto &f : folds)
        EXPECT_EQ(GmStylistFold(f.value, f.highest), f.want) << f.value << " of " << f.highest;

    // Every slot but the profession is given a value that the composed look below changes, so a
    // slot left alone by mistake shows up.
    const uint32_t base = Word(4, 1, 3, 2, 7, 1, 0x9);
    // -1 leaves every slot; height position p is stored as p - 8.
    EXPECT_EQ(GmStylistComposeOver(base, {-1, -1, -1, -1, -1, 0}), base);
    // The order is hair style, hair colour, skin, face, height position, then a sex flip: the last
    // 1 turns sex 1 into 0, and height 2 is stored as (2 - 8) & 0xF = 10.
    const uint32_t composed = GmStylistComposeOver(base, {20, 4, 6, 9, 2, 1});
    EXPECT_EQ(composed, Word(4, 0, 9, 4, 20, 6, (2 - 8) & 0xF));
    // Each number is the first that no longer fits: 64 for the six bits of the hair style, 32 for
    // five bits, 16 for the four bits of the height. Such a value must leave its slot as it was
    // and not spill into a neighbour.
    EXPECT_EQ(GmStylistComposeOver(base, {64, 32, 32, 32, 16, 0}), base) << "values past the slots";

    // A profession-4 character with style 19 shows every colour on style 15.
    const uint32_t hidden = Word(4, 0, 0, 0, 19, 0);
    for (uint32_t color = 0; color < 3; ++color) {
        const uint32_t icon = GmStylistIconAppearance(hidden, CHAR_APPEARANCE_HAIR_COLOR, color);
        EXPECT_EQ(Slot(CHAR_APPEARANCE_HAIR_STYLE, icon), 15u);
        EXPECT_EQ(Slot(CHAR_APPEARANCE_HAIR_COLOR, icon), color);
    }
    // The other strips and other characters keep the style.
    EXPECT_EQ(Slot(CHAR_APPEARANCE_HAIR_STYLE, GmStylistIconAppearance(hidden, CHAR_APPEARANCE_FACE, 2)), 19u);
    // The substitute depends on the sex too: style 19 of profession 4 is replaced for sex 0 but
    // stays for sex 1.
    EXPECT_EQ(Slot(CHAR_APPEARANCE_HAIR_STYLE,
                   GmStylistIconAppearance(Word(4, 1, 0, 0, 19, 0), CHAR_APPEARANCE_HAIR_COLOR, 1)),
              19u);
    EXPECT_EQ(Slot(CHAR_APPEARANCE_SKIN_COLOR, GmStylistIconAppearance(hidden, CHAR_APPEARANCE_SKIN_COLOR, 40)), 0u)
        << "an index past the slot leaves it";
}

// The stylist over a controlled character of a known look, in the packed
// forms, with what the character client sends kept.
class GmStylistTest : public GmTestSkDlg {
protected:
    static constexpr uint32_t PROF = 4, SEX = 1;

    // The look the window starts from (no composite data here to build the
    // character's own).
    void Character(uint32_t word) { m_create.appearance = word; }
    void Open() {
        // The window gets the address of the fixture's create record, so the look must be set
        // before this call. As a fixture member the record stays alive for the whole test.
        dialog = FrameCreate(parent, 0, 33, GmStylistProc, reinterpret_cast<uintptr_t>(&m_create), u"HairStyle");
        ASSERT_TRUE(dialog);
        Log();
    }
    // The click goes to the box itself instead of a ready-made notification going to the dialog,
    // so the box takes part as it would for a player. A second call undoes the first.
    void Check(int32_t box) { FrameSendMsg(Child(box), CTLBTN_MSG_CLICK, nullptr, nullptr); }
    bool ApplyEnabled() const { return FrameIsEnabled(Child(GM_STYLIST_CHILD_APPLY)) != 0; }
    std::u16string Coded(int32_t child) const {
        TArray<char16_t> text;
        CtlTextMlGetCodedText(Child(child), &text);
        // Drops one closing zero if the array has one, so that the result compares equal to a
        // plain encoded id. The count is tested first because an empty array has no last element
        // to read.
        return std::u16string(text.Ptr(), text.Count() && !text.Ptr()[text.Count() - 1] ? text.Count() - 1
                                                                                           : text.Count());
    }
    static std::u16string Id(uint32_t id) { return TextEncodeId(id); }
    // Reads the word from the doll and not from the dialog's own state, so a change that never
    // reached the preview fails the test. Without a doll the answer is 0.
    uint32_t PreviewWord() const {
        const GmDoll *doll = GmDollGet(Child(GM_STYLIST_CHILD_PREVIEW));
        return doll ? doll->appearance : 0;
    }
    // Plays the strip's part by sending its click notification straight to the dialog. The icon
    // and the strip's check against its highest index are passed by, so the caller must give an
    // index that exists.
    void Pick(int32_t strip, uint32_t index) {
        const FrameMsgNotify n{Child(strip), strip, GM_STYLIST_OPTIONS_NOTIFY_CLICK, intptr_t(index), 0};
        Send(dialog, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    FrameId Box() const { return Child(GM_STYLIST_CHILD_MSGBOX); }

    GmStylistCreate m_create{0};
};

TEST_F(GmStylistTest, OpensOnThePresentLookWithBothLabelsAndApplyOff) {
    // Height position 9 becomes raw value 1 here, and the slider further down must turn it back
    // into 9.
    const uint32_t word = Word(PROF, SEX, 3, 2, 7, 1, (9 - 8) & 0xF);
    Character(word);
    Open();
    // Both labels exist under their own codes and names.
    EXPECT_TRUE(Child(GM_STYLIST_CHILD_SKIN_LABEL));
    EXPECT_TRUE(Child(GM_STYLIST_CHILD_SCALE_LABEL));
    EXPECT_EQ(FrameGetChildByName(dialog, u"SkinColorLabel"), Child(GM_STYLIST_CHILD_SKIN_LABEL));
    EXPECT_EQ(FrameGetChildByName(dialog, u"ScaleLabel"), Child(GM_STYLIST_CHILD_SCALE_LABEL));
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_FALSE(FrameIsShown(Child(GM_STYLIST_CHILD_COST)));
    // No service count has been reported in this test, so the info line has to say that there are
    // none.
    EXPECT_EQ(Coded(GM_STYLIST_CHILD_INFO), Id(GM_STYLIST_TEXT_NO_SERVICES));
    EXPECT_EQ(PreviewWord(), word);
    // Starts at a value that is no height position, so a slider that never answers cannot pass.
    int32_t slider = -1;
    FrameSendMsg(Child(GM_STYLIST_CHILD_SIZE), CTL_SLIDER_MSG_GET_VALUE, nullptr, &slider);
    EXPECT_EQ(slider, 9);
    // Each strip offers its own count of icons.
    const struct {
        int32_t strip;
        uint32_t count;
    } strips[] = {{GM_STYLIST_CHILD_HAIR_STYLES, ConstCharGetAppearanceRangeBySex(PROF, SEX)},
                  {GM_STYLIST_CHILD_HAIR_COLORS, ConstCharGetAppearanceRangeA(PROF)},
                  {GM_STYLIST_CHILD_SKINS, ConstCharGetAppearanceRangeB(PROF)}};
    for (const auto &s : strips) {
        // The icons are two levels below the strip: the strip holds a scroll view, and the view's
        // page is the frame list with the items.
        const FrameId list = CtlViewGetPage(FrameGetChild(Child(s.strip), GM_STYLIST_OPTIONS_CHILD_ICONS));
        // The pair fixes the count exactly: the item at count - 1 must exist and the one at count
        // must not.
        EXPECT_TRUE(CtlFrameListGetItemFrameId(list, int32_t(s.count - 1))) << s.strip;
        EXPECT_FALSE(CtlFrameListGetItemFrameId(list, int32_t(s.count))) << s.strip;
    }

    // A pick changes the look and turns Apply on; picking the old value back
    // turns it off again.
    Pick(GM_STYLIST_CHILD_HAIR_STYLES, 9);
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_TRUE(FrameIsShown(Child(GM_STYLIST_CHILD_COST)));
    EXPECT_EQ(Coded(GM_STYLIST_CHILD_COST), Id(GM_STYLIST_TEXT_COST_LOOK));
    EXPECT_EQ(Slot(CHAR_APPEARANCE_HAIR_STYLE, PreviewWord()), 9u);
    Pick(GM_STYLIST_CHILD_HAIR_STYLES, 7);
    EXPECT_FALSE(ApplyEnabled());

    // A click on an icon reaches the dialog through its strip.
    const FrameId faces = CtlViewGetPage(FrameGetChild(Child(GM_STYLIST_CHILD_FACES), GM_STYLIST_OPTIONS_CHILD_ICONS));
    FrameMsgMouse down{};
    // Takes the whole path that Pick leaves out: the icon finds its strip, the strip checks the
    // index and notifies the dialog, and the dialog changes the preview.
    Send(CtlFrameListGetItemFrameId(faces, 5), FRAME_MSG_MOUSE_DOWN, &down);
    EXPECT_EQ(Slot(CHAR_APPEARANCE_FACE, PreviewWord()), 5u);
    EXPECT_TRUE(ApplyEnabled());
    down.button = 1;
    Send(CtlFrameListGetItemFrameId(faces, 6), FRAME_MSG_MOUSE_DOWN, &down);
    EXPECT_EQ(Slot(CHAR_APPEARANCE_FACE, PreviewWord()), 5u) << "only the first button picks";
}

TEST_F(GmStylistTest, IconsAndPreviewFadeInOnTheFrameClock) {
    Character(Word(PROF, SEX, 3, 2, 7, 1));
    Open();
    const FrameId list = CtlViewGetPage(FrameGetChild(Child(GM_STYLIST_CHILD_FACES), GM_STYLIST_OPTIONS_CHILD_ICONS));
    // Both doll pointers are read again after the clock moves. That holds as long as nothing
    // rebuilds the strip in between, since a rebuild destroys its icons.
    const GmDoll *icon = GmDollGet(CtlFrameListGetItemFrameId(list, 1));
    const GmDoll *preview = GmDollGet(Child(GM_STYLIST_CHILD_PREVIEW));
    ASSERT_TRUE(icon && preview);
    EXPECT_EQ(icon->opacity, 0.0f);
    EXPECT_EQ(preview->opacity, 0.0f);
    // The fade lasts one second, so a quarter of a second gives opacity 0.25. The tolerance of
    // 0.02 leaves room for one timer step of 0.01666.
    FrameTimersAdvance(0.25f);
    EXPECT_NEAR(icon->opacity, 0.25f, 0.02f);
    EXPECT_NEAR(preview->opacity, 0.25f, 0.02f);
    // Two more seconds run well past the end of the fade. The opacity must stop at exactly 1 and
    // not climb on.
    for (int i = 0; i < 4; ++i)
        FrameTimersAdvance(0.5f);
    EXPECT_EQ(icon->opacity, 1.0f) << "the last step ends at the full opacity";
    EXPECT_EQ(preview->opacity, 1.0f);
    // The height changes without a fade.
    FrameSendMsg(Child(GM_STYLIST_CHILD_SIZE), CTL_SLIDER_MSG_SET_VALUE, reinterpret_cast<const void *>(uintptr_t(2)),
                 nullptr);
    // The notification as sent here names no height, so the slider must already hold the new value
    // 2. In the word it becomes (2 - 8) & 0xF = 10.
    Click(GM_STYLIST_CHILD_SIZE, CTL_SLIDER_NOTIFY_CHANGE);
    EXPECT_EQ(Slot(CHAR_APPEARANCE_SIZE, preview->appearance), (2u - 8) & 0xF);
    EXPECT_EQ(preview->opacity, 1.0f);
    EXPECT_TRUE(ApplyEnabled());
}

TEST_F(GmStylistTest, CheckingTheGenderBoxAloneEnablesApplyAndShowsTheSexChangeCost) {
    Character(Word(PROF, SEX, 3, 2, 7, 1));
    // Two look services are at hand, yet the cost line must name the sex change, because the
    // changed look decides the text and not the service owned.
    AccountCliOnFeature(GM_STYLIST_FEATURE_LOOK, 2, 0);
    Open();
    Check(GM_STYLIST_CHILD_GENDER);
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(Coded(GM_STYLIST_CHILD_COST), Id(GM_STYLIST_TEXT_COST_SEX));
    // With SEX at 1 the preview must show sex 0. The second click then brings back the starting
    // look, and Apply goes off.
    EXPECT_EQ(Slot(CHAR_APPEARANCE_SEX, PreviewWord()), 1u - SEX);
    Check(GM_STYLIST_CHILD_GENDER);
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(GmStylistTest, ChangingSexFoldsTheHairStyleOntoTheNewSexsChoices) {
    // Profession 4 offers fewer hair styles to sex 0 than to sex 1.
    const uint32_t fewer = ConstCharGetAppearanceRangeBySex(PROF, 0);
    ASSERT_LT(fewer, ConstCharGetAppearanceRangeBySex(PROF, 1));
    // The highest style for sex 0 is fewer - 1. If fewer were 20, style 19 would stay, 20 would be
    // one past the end and wrap to 0, and 21 would fall back to 19.
    const struct {
        uint32_t style, want;
    } cases[] = {{fewer - 1, fewer - 1}, {fewer, 0}, {fewer + 1, fewer - 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.style);
        Character(Word(PROF, 1, 0, 0, c.style, 0));
        Open();
        Check(GM_STYLIST_CHILD_GENDER);
        EXPECT_EQ(Slot(CHAR_APPEARANCE_HAIR_STYLE, PreviewWord()), c.want);
        // Each case opens its own window under the same parent and child code, so the old one has
        // to go first.
        FrameDestroy(dialog);
    }
}

TEST_F(GmStylistTest, RandomDrawsFromEachStripsOwnCountAndKeepsTheHeight) {
    // Height position 3 is stored as (3 - 8) & 0xF = 11, a value that a reset to 0 could not hide
    // behind.
    const uint32_t word = Word(PROF, SEX, 0, 0, 0, 0, (3 - 8) & 0xF);
    Character(word);
    Open();
    const GmStylistCounts counts = GmStylistGetCounts(PROF, SEX);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // The same seed is set twice: first to look ahead at four draws, then again so that the
        // window draws those same four numbers.
        RandomSeed(seed, seed * 7);
        // A braced list is evaluated from left to right, so r[0] to r[3] are in drawing order. The
        // window must draw face, hair colour, hair style and skin in that order, with no other
        // draw before them.
        const uint32_t r[4] = {RandomUnsigned(), RandomUnsigned(), RandomUnsigned(), RandomUnsigned()};
        RandomSeed(seed, seed * 7);
        Click(GM_STYLIST_CHILD_RANDOM, CTLBTN_NOTIFY_CLICK);
        const uint32_t got = PreviewWord();
        // The draw is reduced by the strip's own count: a draw of 17 over 6 choices would give
        // index 5. A count taken from another strip would soon differ over the 40 seeds.
        EXPECT_EQ(Slot(CHAR_APPEARANCE_FACE, got), r[0] % counts.faces);
        EXPECT_EQ(Slot(CHAR_APPEARANCE_HAIR_COLOR, got), r[1] % counts.hairColors);
        EXPECT_EQ(Slot(CHAR_APPEARANCE_HAIR_STYLE, got), r[2] % counts.hairStyles);
        EXPECT_EQ(Slot(CHAR_APPEARANCE_SKIN_COLOR, got), r[3] % counts.skins);
        EXPECT_EQ(Slot(CHAR_APPEARANCE_SIZE, got), Slot(CHAR_APPEARANCE_SIZE, word));
    }
}

TEST_F(GmStylistTest, ApplyAsksForTheRightServiceOrRefuses) {
    const struct {
        // The rows run from no service at all, which is refused, to a look service, which covers a
        // new face but not a sex change. A sex service also covers a plain new look, and a game
        // master needs no service; both get the sex confirmation text.
        uint32_t look, sex;
        bool gameMaster, flip;
        uint32_t style;
        uint32_t text;
    } cases[] = {
        {0, 0, false, false, GM_STYLIST_REFUSE_STYLE, GM_STYLIST_TEXT_REFUSED},
        {1, 0, false, false, GM_STYLIST_CONFIRM_STYLE, GM_STYLIST_TEXT_CONFIRM_LOOK},
        {1, 0, false, true, GM_STYLIST_REFUSE_STYLE, GM_STYLIST_TEXT_REFUSED},
        {0, 1, false, false, GM_STYLIST_CONFIRM_STYLE, GM_STYLIST_TEXT_CONFIRM_SEX},
        {0, 0, true, false, GM_STYLIST_CONFIRM_STYLE, GM_STYLIST_TEXT_CONFIRM_SEX},
    };
    Character(Word(PROF, SEX, 3, 2, 7, 1));
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.look << c.sex << c.gameMaster << c.flip);
        // Service counts outlive the window, so without this reset a case would still have the
        // services of the one before it.
        AccountCliReset();
        if (c.look)
            AccountCliOnFeature(GM_STYLIST_FEATURE_LOOK, c.look, 0);
        if (c.sex)
            AccountCliOnFeature(GM_STYLIST_FEATURE_SEX, c.sex, 0);
        MissionCliContextGet()->playerFlags = c.gameMaster ? PLAYER_FLAG_GAME_MASTER : 0;
        Open();
        // Both ways change the look, so that Apply has something to ask about. The flip decides
        // which service is needed.
        if (c.flip)
            Check(GM_STYLIST_CHILD_GENDER);
        else
            Pick(GM_STYLIST_CHILD_FACES, 5);
        Click(GM_STYLIST_CHILD_APPLY, CTLBTN_NOTIFY_CLICK);
        ASSERT_TRUE(Box());
        // The mask drops the low twelve style bits and compares just the upper ones, which differ
        // between the refusing and the confirming box.
        EXPECT_EQ(FrameTestStyles(Box(), 0xFFFFF000), c.style);
        TArray<char16_t> text;
        CtlTextMlGetCodedText(FrameGetChild(Box(), DLG_MSG_CODE_TEXT), &text);
        EXPECT_EQ(std::u16string(text.Ptr()), Id(c.text));
        FrameDestroy(dialog);
    }
    // The flag sits in the shared mission state and not in the window, so it is cleared for the
    // tests that follow.
    MissionCliContextGet()->playerFlags = 0;
}

TEST_F(GmStylistTest, ConfirmingSendsTheComposedLookOnce) {
    const uint32_t word = Word(PROF, SEX, 3, 2, 7, 1);
    Character(word);
    AccountCliOnFeature(GM_STYLIST_FEATURE_LOOK, 1, 0);
    Open();
    // Two picks on different strips must add up in one word: the second may not undo the first.
    Pick(GM_STYLIST_CHILD_SKINS, 4);
    Pick(GM_STYLIST_CHILD_HAIR_COLORS, 6);
    Click(GM_STYLIST_CHILD_APPLY, CTLBTN_NOTIFY_CLICK);
    ASSERT_TRUE(Box());
    EXPECT_TRUE(Sent().empty()) << "nothing before the confirmation";
    // Button 6 is the one that confirms. The window answers it by sending the look and closing
    // itself.
    Click(GM_STYLIST_CHILD_MSGBOX, DLG_MSG_NOTIFY_BTN_6);
    EXPECT_FALSE(FrameIsValid(dialog));
    // The frame is already gone, so the fixture must not hold on to its id.
    dialog = 0;
    const std::vector<std::vector<uint32_t>> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The record is the message number followed by the whole look. Skin 4 and hair colour 6 are
    // new, while face 3 and style 7 are carried over from the start.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{92, Word(PROF, SEX, 3, 6, 7, 4)}));
}

}  // namespace

namespace {

TEST_F(GmStylistTest, LaysOutHeadlessByItsFormWithIconsLeftToRight) {
    Character(Word(PROF, SEX, 3, 2, 7, 1));
    Open();
    FramePushClass(dialog, UiCtlDlgProc, 0);
    FrameSetRect(dialog, {100, 50}, {600, 680});
    // The scroll check at the end depends on layout having run: a strip keeps its scroll pending
    // until its view can reach the selected icon.
    Update();
    Update();
    const FrameRect inside = FrameGetClientRect(dialog);
    for (int32_t code = 0; code <= GM_STYLIST_CHILD_SIZE; ++code) {
        // The cost line is hidden while the look is unchanged, so it has no place to check here.
        if (code == 2 || code == GM_STYLIST_CHILD_COST)
            continue;
        const FrameRect r = FrameGetFrameRect(Child(code));
        EXPECT_GT(r.x1 - r.x0, 0) << code;
        EXPECT_GT(r.y1 - r.y0, 0) << code;
        // The hundredth on each side allows for rounding in the float coordinates.
        EXPECT_GE(r.x0, inside.x0 - 0.01f) << code;
        EXPECT_LE(r.x1, inside.x1 + 0.01f) << code;
        EXPECT_GE(r.y0, inside.y0 - 0.01f) << code;
        EXPECT_LE(r.y1, inside.y1 + 0.01f) << code;
    }
    // The strips stand one above the other right of the preview.
    const FrameRect preview = FrameGetFrameRect(Child(GM_STYLIST_CHILD_PREVIEW));
    FrameRect above = FrameGetFrameRect(Child(GM_STYLIST_CHILD_HAIR_STYLES));
    for (int32_t code : {GM_STYLIST_CHILD_HAIR_COLORS, GM_STYLIST_CHILD_FACES, GM_STYLIST_CHILD_SKINS}) {
        const FrameRect r = FrameGetFrameRect(Child(code));
        EXPECT_GE(r.x0, preview.x1) << code;
        // A strip may not reach past the y0 of the one before it, and then sets the bound for the
        // next.
        EXPECT_LE(r.y1, above.y0 + 0.01f) << code;
        above = r;
    }
    // Icons: the strip's size, side by side from its left edge.
    const FrameId view = FrameGetChild(Child(GM_STYLIST_CHILD_HAIR_STYLES), GM_STYLIST_OPTIONS_CHILD_ICONS);
    const FrameId list = CtlViewGetPage(view);
    const FrameRect first = FrameGetFrameRect(CtlFrameListGetItemFrameId(list, 0));
    const FrameRect second = FrameGetFrameRect(CtlFrameListGetItemFrameId(list, 1));
    EXPECT_NEAR(first.x1 - first.x0, GM_STYLIST_ICON_SIZE, 0.01f);
    EXPECT_NEAR(first.y1 - first.y0, GM_STYLIST_ICON_SIZE, 0.01f);
    // The second icon begins where the first ends, with no gap, and the y1 edges line up.
    EXPECT_NEAR(second.x0, first.x1, 0.01f);
    EXPECT_NEAR(second.y1, first.y1, 0.01f);
    // The strip scrolled its selection (the character's style 7) to its left.
    EXPECT_NEAR(FrameGetFrameRect(CtlFrameListGetItemFrameId(list, 7)).x0, FrameGetFrameRect(view).x0, 0.5f);
}

}  // namespace

namespace {

// The confirmed look over loopback: the test game server puts the player on
// a map and receives the character message.
class GmStylistRoadTest : public CtlTest {
protected:
    // Agent, player and team have different numbers, so using one in place of another shows up.
    static constexpr uint32_t ME = 7, PLAYER = 3, TEAM = 0x51;

    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
    }
    void TearDown() override {
        // A confirmed window has closed itself by now, so the id is checked before use. The window
        // goes first, then the server, then the world, the reverse of the order in which they were
        // made.
        if (dialog && FrameIsValid(dialog))
            FrameDestroy(dialog);
        server.reset();
        world.reset();
        CtlTest::TearDown();
    }
    void Notify(int32_t child, int32_t code, intptr_t param = 0) {
        const FrameMsgNotify n{FrameGetChild(dialog, child), child, code, param, 0};
        Send(dialog, FRAME_MSG_CHILD_NOTIFY, &n);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharCliTestServer> server;
    FrameId dialog = 0;
};

TEST_F(GmStylistRoadTest, TheConfirmedLookReachesTheServer) {
    CharCliSetSendProc(nullptr);  // sends go on the game connection
    server = std::make_unique<CharCliTestServer>();
    ASSERT_TRUE(server->Connect());
    MissionCliContextGet()->playerId = PLAYER;
    server->Send(CharTestRecv(243, {TEAM}));
    server->Send(CharTestRecv(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa"}));
    AgentTestEnter me;
    me.agent = ME;
    me.serverWord = CHAR_CLASS_PLAYER_BASE + PLAYER;
    me.teamToken = TEAM;
    server->Send(AgentTestEnterRecord(me));
    // The sends before this one do not wait. This call does, so that the player stands on the map
    // before the window opens.
    ASSERT_TRUE(server->SendAndWait(AgentTestMessage(35, {ME, 1})));
    AccountCliOnFeature(GM_STYLIST_FEATURE_SEX, 1, 0);

    // The look differs from the fixture's above: profession 3 and sex 0, with a hair style low
    // enough to survive the change of sex.
    const GmStylistCreate create{Word(3, 0, 1, 1, 2, 3)};
    dialog = FrameCreate(parent, 0, 33, GmStylistProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    FrameSendMsg(FrameGetChild(dialog, GM_STYLIST_CHILD_GENDER), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // Apply has to come first, because it opens the message box whose button the next notification
    // reports.
    Notify(GM_STYLIST_CHILD_APPLY, CTLBTN_NOTIFY_CLICK);
    Notify(GM_STYLIST_CHILD_MSGBOX, DLG_MSG_NOTIFY_BTN_6);
    EXPECT_FALSE(FrameIsValid(dialog));

    // Pushes out what the connection still holds, so that the wait below does not depend on a
    // later send.
    MsgConnFlush(server->Client().Conn());
    MsgTestPeer::Message m;
    ASSERT_TRUE(server->Peer().WaitForMessage(92, &m));
    // Eight bytes are two 32-bit words: the message number and the look.
    ASSERT_EQ(m.record.size(), 8u);
    uint32_t words[2];
    // Copied because the record is a run of bytes, with no promise that it is aligned for 32-bit
    // reads.
    std::memcpy(words, m.record.data(), sizeof(words));
    EXPECT_EQ(words[0], 92u);
    // Only the sex has changed, from 0 to 1; the other slots arrive as they were given to the
    // window.
    EXPECT_EQ(words[1], Word(3, 1, 1, 1, 2, 3));
}

}  // namespace
