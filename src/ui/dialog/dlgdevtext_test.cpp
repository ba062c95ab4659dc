/*
 * Checks the sheet in two ways: the text made for one style, and the page that shows the text of
 * every style. The first test calls the formatter on records built by hand, so its results don't
 * depend on the game's style table. The second opens the real page and walks the frame list inside
 * its view, comparing each row with what the table and the formatter give.
 */
#include "ui/dialog/dlgdevtext.h"

#include <gtest/gtest.h>

#include <string>

#include "const/consttext.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "ui/dialog/testsupport/dlgpagetest.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"

namespace {

int32_t StyleOf(FrameId f) {
    return FrameFind(f)->textStyle;
}

std::u16string Format(uint32_t index, uint32_t font, uint32_t effects, uint8_t r, uint8_t g, uint8_t b,
                      float height) {
    const ConstTextStyle style{index, font, effects, {r, g, b}, {nullptr, nullptr}};
    TArray<char16_t> text;
    // The array starts as an empty string of one element, the terminator, because
    // DlgDevTextFormatStyle appends to a text whose count already includes one.
    text.Resize(16, 1);
    text[0] = 0;
    DlgDevTextFormatStyle(index, style, height, &text);
    return text.Ptr();
}

TEST(DlgDevTextDescribe, EffectsColoursAndNamesReadAsTheSheetPrintsThem) {
    // Effects 0x11 has bits 0 and 4 set, which print as Bold and Shadow. The hex colour joins the
    // components without padding, so 255, 0, 8 gives FF, 0 and 8, read as 0xFF08.
    EXPECT_EQ(Format(0, 0, 0x11, 255, 0, 8, 12),
              u"    * Style: BODY (0)\n    * Font: BODY (0)\n    * Effects: 0x11 (Bold, Shadow)\n"
              u"    * Color (RGB): 0xFF08 (255, 0, 8)\n    * Height: 12.0\n\n");
    struct Case {
        uint32_t index, font, effects;
        uint8_t r, g, b;
        const char16_t *part;
    } const cases[] = {
        {11, 5, 0, 0, 0, 0, u"Style: CINECAPTION (11)\n    * Font: CINECAPTION (5)\n    * Effects: 0\n"},
        {12, 8, 0x200, 1, 2, 3, u"Style: ? (12)\n    * Font: ? (8)\n    * Effects: 0x200 (?)\n"},
        {3, 7, 0x101, 16, 160, 255, u"Font: BANNER (7)\n    * Effects: 0x101 (Bold, Underline)\n"},
        {3, 7, 0x201, 16, 160, 255, u"Effects: 0x201 (Bold, ?)\n    * Color (RGB): 0x10A0FF (16, 160, 255)"},
        {9, 6, 0x1FF, 0, 0, 0,
         u"(Bold, Hotkey, Inverse, Outline, Shadow, Shadow Inverse, Shadow Soft, Strikeout, Underline)\n"},
    };
    // The cases cover the edges of the name tables: style 11 and font 7 have names, while style 12
    // and font 8 print "?". 0x1FF sets nine bits and prints nine names; bit 0x200 lies past them,
    // so 0x201 reads "Bold, ?".
    for (const Case &c : cases) {
        const std::u16string text = Format(c.index, c.font, c.effects, c.r, c.g, c.b, 13.5f);
        EXPECT_NE(text.find(c.part), std::u16string::npos) << c.index << " " << c.effects;
        EXPECT_NE(text.find(u"    * Height: 13.5\n\n"), std::u16string::npos) << c.index;
    }
}

class DlgDevTextTest : public DlgPageTest {};

TEST_F(DlgDevTextTest, TheSheetListsEachStyleWithItsDefinitionThenTheNamedColours) {
    Open(DlgDevTextProc, 0, 17);
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameHasClass(page, UiCtlDlgProc));
    const FrameId view = Child(0);
    ASSERT_TRUE(FrameHasClass(view, UiCtlViewProc));
    const FrameId list = CtlViewGetPage(view);
    std::vector<FrameId> items;
    for (FrameId f = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); f;
         f = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, f))
        items.push_back(f);
    // Each style takes two rows, its sample and then its definition, so style 3 is at items 6 and
    // 7 and the colours start at 2 * CONST_TEXT_STYLES.
    ASSERT_EQ(items.size(), 2 * CONST_TEXT_STYLES + DLG_DEV_TEXT_COLOURS);
    for (uint32_t i = 0; i < CONST_TEXT_STYLES; ++i) {
        const FrameId sample = items[2 * i], description = items[2 * i + 1];
        EXPECT_EQ(Coded(sample), Id(DLG_DEV_TEXT_SAMPLE)) << i;
        EXPECT_EQ(StyleOf(sample), int32_t(i)) << i;
        EXPECT_EQ(Coded(description), std::u16string(DlgDevTextDescribeStyle(i))) << i;
        uint32_t colour = 0;
        FrameSendMsg(description, CTLTEXT_MSG_GET_COLOR, nullptr, &colour);
        EXPECT_EQ(colour, DLG_DEV_TEXT_DESCRIPTION_COLOUR) << i;
    }
    const FrameId first = items[2 * CONST_TEXT_STYLES], last = items.back();
    EXPECT_TRUE(FrameHasClass(first, CtlTextMlProc));
    EXPECT_EQ(StyleOf(first), DLG_DEV_TEXT_COLOUR_STYLE);
    TArray<char16_t> coded;
    FrameSendMsg(last, CTLTEXTML_MSG_GET_CODED, nullptr, &coded);
    ASSERT_TRUE(coded.Count());
    EXPECT_EQ(std::u16string(coded.Ptr()), Literal(u"<c=@Warning>@Warning</c>"));

    // Measured, the sheet is its list's view in the window frame.
    const FrameSize own = FrameGetPreferredSize(page, 300, 400);
    const FrameRect insets = FrameGetInsets(page);
    // The view is measured with the space left inside the page's insets, and the insets are then
    // added back to compare with the page's own size.
    const FrameSize content =
        FrameGetPreferredSize(view, 300 - insets.x0 - insets.x1, 400 - insets.y0 - insets.y1);
    EXPECT_FLOAT_EQ(own.w, content.w + insets.x0 + insets.x1);
    EXPECT_FLOAT_EQ(own.h, content.h + insets.y0 + insets.y1);
}

}  // namespace
