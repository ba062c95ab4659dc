/*
 * Fills a scrolling list with a sample and a written description for each text style, followed by
 * one line per named item or interface colour. The list is built once, when the dialog is created,
 * and nothing refreshes it afterwards. Descriptions are assembled in a temporary growing string
 * from the style table and the font system's height, then encoded as literal text for the list
 * item. When the dialog is measured, it answers with the size its view prefers.
 */
#include "ui/dialog/dlgdevtext.h"

#include <iterator>

#include "base/rtl/rtlstr.h"
#include "const/consttext.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/text/textwriter.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"

namespace {

constexpr uint32_t STYLE_VIEW = 0x20380;
constexpr uintptr_t DIALOG_CLASS = 89;
constexpr uint32_t FIRST_CAPACITY = 128;
constexpr uint32_t MARKUP_CHARS = 128;

// Looked up by style index, so the order must follow the style table.
const char16_t *const s_styleNames[] = {
    u"BODY",     u"BODY_EMPHASIS", u"BODY_DEEMPHASIS", u"CONTROL",    u"CONTROL_DISABLED", u"CONTROL_HIGHLIGHT",
    u"TITLEBAR", u"HEADER_1",      u"HEADER_2",        u"BANNER_SUB", u"BANNER",           u"CINECAPTION",
};
// Looked up by a style's font number. The order differs from the style names: CINECAPTION is font
// 5 but style 11.
const char16_t *const s_fontNames[] = {
    u"BODY", u"BODY_EMPHASIS", u"TITLEBAR", u"HEADER_1", u"HEADER_2", u"CINECAPTION", u"BANNER_SUB", u"BANNER",
};
struct Effect {
    uint32_t bit;
    const char16_t *name;
};
// Ascending single bits; the order here is the order in which the names are printed.
constexpr Effect s_effects[] = {
    {0x1, u"Bold"},    {0x2, u"Hotkey"},          {0x4, u"Inverse"},      {0x8, u"Outline"},    {0x10, u"Shadow"},
    {0x20, u"Shadow Inverse"}, {0x40, u"Shadow Soft"}, {0x80, u"Strikeout"}, {0x100, u"Underline"},
};
const char16_t *const s_colours[DLG_DEV_TEXT_COLOURS] = {
    u"@CinName",     u"@ItemCommon", u"@ItemEnhance", u"@ItemUncommon", u"@ItemRare",
    u"@ItemUnique",  u"@ItemDull",   u"@ItemBasic",   u"@ItemBonus",    u"@ItemAssign",
    u"@ItemCustom",  u"@ItemRestrict", u"@Label",     u"@Quest",        u"@Warning",
};

// An index past the end gives "?" instead of reading outside the table, so a style or font added
// without a name still prints its number.
const char16_t *NameOf(const char16_t *const *names, uint32_t count, uint32_t index) {
    return index < count ? names[index] : u"?";
}

const CodedString *Literal(const char16_t *text) {
    return TextEncode(TEXT_BUILTIN_STR1, TEXT_PARAM_STR1, text, TEXT_PARAM_NONE);
}

void Build(FrameId dlg) {
    const CtlViewChild content{0, CtlFrameListProc, 0};
    const FrameId view =
        FrameCreate(dlg, STYLE_VIEW, 0, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
    // Items must be added to the view's inner page, the frame list, rather than to the view.
    const FrameId list = CtlViewGetPage(view);
    // Runs on through both loops, so list codes stay unique: style i has its sample at 2 * i and
    // its description at 2 * i + 1, and the colours follow from 2 * CONST_TEXT_STYLES.
    int32_t code = 0;
    for (uint32_t i = 0; i < CONST_TEXT_STYLES; ++i) {
        const FrameId sample = CtlFrameListAddItem(list, 0, code++, CtlTextProc,
                                                   reinterpret_cast<uintptr_t>(TextEncodeId(DLG_DEV_TEXT_SAMPLE)));
        FrameSetTextStyle(sample, int32_t(i));
        const FrameId description = CtlFrameListAddItem(list, 0, code++, CtlTextProc,
                                                        reinterpret_cast<uintptr_t>(DlgDevTextDescribeStyle(i)));
        const uint32_t colour = DLG_DEV_TEXT_DESCRIPTION_COLOUR;
        FrameSendMsg(description, CTLTEXT_MSG_SET_COLOR, &colour, nullptr);
    }
    for (const char16_t *colour : s_colours) {
        char16_t markup[MARKUP_CHARS];
        // The name is used twice, as the colour to apply and as the text to read. The longest
        // names have 13 characters and make 34 with the markup, well within the buffer.
        StrPrintf(markup, MARKUP_CHARS, u"<c=%s>%s</c>", colour, colour);
        const FrameId item = CtlFrameListAddItem(list, 0, code++, CtlTextMlProc, 0);
        FrameSetTextStyle(item, DLG_DEV_TEXT_COLOUR_STYLE);
        CtlTextMlSetCodedText(item, Literal(markup));
    }
    FramePushClass(dlg, UiCtlDlgProc, DIALOG_CLASS);
    FrameSetTitle(dlg, Literal(u"DlgDevText"));
}

}  // namespace

// Appends to the string and does not clear it, so the caller must pass one that is already
// terminated. The height is a parameter because it comes from the font system and not from the
// style record.
void DlgDevTextFormatStyle(uint32_t index, const ConstTextStyle &style, float height, TArray<char16_t> *out) {
    StrPrintfAppend(out, u"    * Style: %s (%d)\n    * Font: %s (%d)\n",
                    NameOf(s_styleNames, uint32_t(std::size(s_styleNames)), index), int32_t(index),
                    NameOf(s_fontNames, uint32_t(std::size(s_fontNames)), style.font), int32_t(style.font));
    // A copy from which named bits are removed, so that what remains shows whether another name
    // follows or an unknown bit is left.
    uint32_t bits = style.flags;
    StrPrintfAppend(out, u"    * Effects: %#x", bits);
    if (bits) {
        StrPrintfAppend(out, u" (");
        bool named = false;
        for (const Effect &e : s_effects) {
            if (!(bits & e.bit))
                continue;
            bits &= ~e.bit;
            // No bits left means this was the last name, so the bracket closes without a comma.
            // Flags 0x41 print "Bold, " and then "Shadow Soft)".
            if (!bits) {
                StrPrintfAppend(out, u"%s)", e.name);
                named = true;
                break;
            }
            StrPrintfAppend(out, u"%s, ", e.name);
        }
        // Reached when a bit has no name in the table: 0x201 prints "Bold, ?)" and 0x200 prints
        // "?)".
        if (!named)
            StrPrintfAppend(out, u"?)");
    }
    StrPrintfAppend(out, u"\n");
    const uint32_t r = style.color[0], g = style.color[1], b = style.color[2];
    StrPrintfAppend(out, u"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", r, g, b, r, g, b);
    StrPrintfAppend(out, u"    * Height: %.1f\n\n", double(height));
}

const CodedString *DlgDevTextDescribeStyle(uint32_t index) {
    TArray<char16_t> text;
    text.Resize(FIRST_CAPACITY, 1);
    // The first append needs an empty string to start from.
    text[0] = 0;
    DlgDevTextFormatStyle(index, ConstTextStyleGet(index), FrameGetTextStyleHeight(int32_t(index)), &text);
    const CodedString *coded = Literal(text.Ptr());
    // Freed after the encoding, which reads the characters through the pointer.
    text.Free();
    return coded;
}

int32_t DlgDevTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= 0x20;
        break;
    case FRAME_MSG_CREATE:
        Build(hdr->frameId);
        break;
    case FRAME_MSG_MEASURE: {
        // The default handler runs first, so that the view's preferred size written below replaces
        // its answer. Returning from here avoids a second default call that could overwrite the
        // size.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const FrameSize size = FrameGetPreferredSize(FrameGetChild(hdr->frameId, 0), m->maxWidth, m->maxHeight);
        m->size[0] = size.w;
        m->size[1] = size.h;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
