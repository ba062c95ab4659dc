/*
 * Asks the player for the characters in three cells of a printed card and sends the answer to the
 * parent. The dialog hands the requested cell numbers to a grid that marks them, and takes digits
 * from a keypad or typed text into one edit field. Keypad clicks become notices to the dialog,
 * which changes the edit field and then refreshes the accept button. Accept sends notice 7 with
 * the text and cancel sends 6; after an accept the dialog clears itself for another try if it
 * still exists.
 */
#include "ui/account/actdlgmatrix.h"

#include <algorithm>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_TITLE = 58760;
constexpr uint32_t TEXT_HINT = 58761;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_ACCEPT = 31;
constexpr uint32_t TEXT_CLEAR = 61655;
constexpr uint32_t STYLE_TITLE = 0x100;
constexpr int32_t TEXT_STYLE_TITLE = 7;
constexpr uint32_t STYLE_BUTTON = 0x20100;
constexpr uint32_t STYLE_EDIT = 0x1000100;
constexpr uint32_t STYLE_HINT = 0x100;
constexpr uint32_t STYLE_PART = 0x300;
constexpr uint32_t STYLE_CELL = 0x100;
constexpr uint32_t STYLE_CELL_TEXT = 0x24080;
constexpr uint32_t STYLE_KEY = 0x20000;
constexpr float CARD_SIZE = 256;
constexpr float COLUMN_WIDTH = 120;
constexpr float KEY_SIZE = 32;

// Cell types and their overlay colours.
constexpr uint32_t CELL_PLAIN = 0;
constexpr uint32_t CELL_HEADER = 1;
constexpr uint32_t CELL_REQUESTED = 2;
constexpr uint32_t TYPES = 3;
// Indexed by cell type. The first entry only fills the place of the plain type, for which
// CellPaint draws no overlay.
constexpr uint32_t s_overlay[TYPES] = {0, 0x7F0000FF, 0x7F00FF00};

// The card art every cell draws: made when the cell class is first used,
// released with its last cell.
HGrMaterial s_cellMaterial;

FrameId Child(FrameId parent, int32_t code) {
    return FrameGetChild(parent, code);
}

FrameId MakeButton(FrameId parent, uint32_t styles, int32_t code, const char16_t *coded) {
    const FrameId f = FrameCreate(parent, styles, code, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(f, coded);
    return f;
}

// ------------------------------------------------------------------ cells

class CMatrixCell : public CUiEngineCtl {
public:
    explicit CMatrixCell(FrameId frameId) : CUiEngineCtl(frameId) {}
    // Changed through CellSet, which keeps it below TYPES, since CellPaint uses it as an index.
    uint32_t type = CELL_PLAIN;
};

// Turns a plain cell into a heading or a requested one, with one character to show. It needs the
// text child that the cell makes when it is created.
void CellSet(const FrameMsgHdr *hdr, uint32_t type, uintptr_t ch) {
    CMatrixCell *cell = Ptr<CMatrixCell>(hdr);
    ASSERTMSG(type < TYPES, "m_type < TYPES");
    const FrameId text = Child(hdr->frameId, 0);
    ASSERTMSG(text, "textFrame");
    // The character comes in a pointer-sized message argument and is put into a string of its own.
    const char16_t chars[2] = {char16_t(ch), 0};
    CtlTextSetText(text, chars);
    cell->type = type;
    // The overlay depends on the type, so the cell has to be painted again.
    FrameInvalidate(hdr->frameId);
}

void CellPaint(const FrameMsgHdr *hdr, const FrameMsgPaint *paint) {
    const uint32_t type = Ptr<CMatrixCell>(hdr)->type;
    ASSERTMSG(type < TYPES, "m_type < TYPES");
    // Plain cells have no overlay, and a repaint of other layers skips it too.
    if (type != CELL_PLAIN && (paint->layers & (1u << ACT_MATRIX_CELL_LAYER_OVERLAY))) {
        HGrMaterial solid = GrMaterialCreateSolid(&s_overlay[type], 0x3E0, 0x12);
        FrameContentAddMaterial(hdr->frameId, &paint->client, solid, {1, 1}, {0, 0}, ACT_MATRIX_CELL_LAYER_OVERLAY,
                                nullptr);
        GrMaterialClose(solid);
    }
    // Without the art material a cell still shows its overlay and its text.
    if (s_cellMaterial && (paint->layers & (1u << ACT_MATRIX_CELL_LAYER_ART)))
        FrameContentAddMaterial(hdr->frameId, &paint->client, s_cellMaterial, {1, 1}, {0, 0},
                                ACT_MATRIX_CELL_LAYER_ART, nullptr);
}

int32_t CellProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // Sent for the class, not for each cell, so all the cells share one material.
    case FRAME_MSG_CLASS_INIT: {
        char16_t art[3];
        BuildArchiveFilePath(ACT_MATRIX_ART_FILE, art);
        HGrTexture texture = GrTextureCreateFromFile(art, 48);
        const uint32_t op = 7, layerFlags = 0x12;
        s_cellMaterial = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x3E0, 0);
        // The material is what stays in use, so this handle to the texture is given up at once.
        if (texture)
            GrTextureClose(texture);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_cellMaterial)
            GrMaterialClose(s_cellMaterial);
        // Null again, so that nothing draws a closed material before the class is set up anew.
        s_cellMaterial = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        CMatrixCell *cell = UiCtlInstanceCreate<CMatrixCell>(hdr);
        // Child code 0 is where CellSet and the size handling look for the text.
        FrameCreate(hdr->frameId, STYLE_CELL_TEXT, 0, CtlTextProc, 0, nullptr);
        UiCtlInstanceCreated(cell);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CMatrixCell>(hdr, msg, out);
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        if (const FrameId text = Child(hdr->frameId, 0)) {
            FrameRect rect{0, 0, size->width, size->height};
            FrameMarginsPlace(text, P::FILL_H | P::FILL_V, &rect, nullptr);
        }
        return 0;
    }
    case FRAME_MSG_PAINT:
        CellPaint(hdr, static_cast<const FrameMsgPaint *>(msg));
        break;
    // A heading, with its character as the argument. The next case is the same for a requested
    // cell.
    case 70:
        CellSet(hdr, CELL_HEADER, CtlMsgArg(msg));
        return 0;
    case 71:
        CellSet(hdr, CELL_REQUESTED, CtlMsgArg(msg));
        return 0;
    default:
        break;
    }
    return UiCtlInstanceDefProc(hdr, msg, out);
}

// Ten cells to a row from the top-left corner, rows going down.
void GridLayout(const CtlFrameListItems *items, const FrameMsgSize *size) {
    const float w = size->width / float(MATRIX_COLUMN_COUNT);
    const float h = size->height / float(MATRIX_ROW_COUNT);
    for (uint32_t i = 0; i < items->count; ++i) {
        const int32_t code = FrameGetChildCode(items->frames[i]);
        // The sign is tested before the cast to unsigned. An item whose code is not a cell is left
        // where it is.
        if (code < 0 || uint32_t(code) >= MATRIX_ROW_COUNT * MATRIX_COLUMN_COUNT)
            continue;
        const float x = float(uint32_t(code) % MATRIX_COLUMN_COUNT) * w;
        // y counts up from the bottom, so row 0 starts one cell height below the top. Code 23 is
        // column 3 of row 2: x is 3w and y is the height less 3h.
        const float y = size->height - h - float(uint32_t(code) / MATRIX_COLUMN_COUNT) * h;
        FrameSetRect(items->frames[i], {x, y}, {w, h});
    }
}

void GridCreate(FrameId grid, const uint32_t *cells) {
    CtlSendMsg82Arg(grid, reinterpret_cast<uintptr_t>(&GridLayout));
    // The codes run row by row. GridLayout derives the position from them, and the messages below
    // find their cells by them.
    for (int32_t code = 0; code < int32_t(MATRIX_ROW_COUNT * MATRIX_COLUMN_COUNT); ++code)
        CtlFrameListAddItem(grid, STYLE_CELL, code, CellProc, 0);
    // Row 0 and column 0 hold the headings, and the corner stays plain. For i = 1, the cell with
    // code 10 shows 1 and the cell with code 1 shows A. One loop does both edges, which relies on
    // the card having as many columns as rows.
    for (uint32_t i = 1; i < MATRIX_ROW_COUNT; ++i) {
        FrameSendMsg(Child(grid, int32_t(10 * i)), 70, reinterpret_cast<const void *>(uintptr_t(u'0' + i)), nullptr);
        FrameSendMsg(Child(grid, int32_t(i)), 70, reinterpret_cast<const void *>(uintptr_t(u'A' + i - 1)), nullptr);
    }
    // Without a request the card shows its headings alone.
    if (!cells)
        return;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t n = cells[k];
        // The cells come from the login server: one off the card is skipped
        // (the login frame refuses such a request before it gets here).
        if (n >= ACT_MATRIX_CARD_CELLS) {
            LogMsgA(2, "MatrixCard: cell %u is not on the card", n);
            continue;
        }
        // The request numbers the cells without the headings, nine to a row, so 1 is added both
        // ways. Cell 12 is row 2 and column 4, which has code 24 and lies under heading D.
        const uint32_t row = n / 9 + 1;
        const uint32_t column = n % 9 + 1;
        // The cells are marked 1, 2 and 3 in the order of the request, which tells the player the
        // order of the answer.
        FrameSendMsg(Child(grid, int32_t(row * MATRIX_COLUMN_COUNT + column)), 71,
                     reinterpret_cast<const void *>(uintptr_t(u'1' + k)), nullptr);
    }
}

// ----------------------------------------------------------------- keypad

void KeypadCreate(FrameId pad) {
    for (int32_t k = 0; k < 10; ++k) {
        // The digit is also the child code, so a click tells which digit it was wherever the key
        // lies.
        const FrameId key = FrameCreate(pad, STYLE_KEY, k, UiCtlBtnProc, 0, nullptr);
        const char16_t digit[2] = {char16_t(u'0' + k), 0};
        CtlBtnSetText(key, digit);
    }
    MakeButton(pad, STYLE_KEY, ACT_MATRIX_KEY_CLEAR, TextEncodeId(TEXT_CLEAR));
}

// The keys take shuffled slots at every layout, so the pattern of presses
// differs from one showing to the next; what a key enters never changes.
void KeypadLayout(FrameId pad, float height) {
    const float g = FrameGetFontHeight(pad) / 2;
    // The distance from one key to the next: its size and the gap.
    const float d = KEY_SIZE + g;
    uint32_t order[10];
    for (uint32_t i = 0; i < 10; ++i)
        order[i] = i;
    // Swapping keeps each slot number in the array exactly once, so no two keys land on the same
    // place.
    for (uint32_t i = 0; i < 10; ++i)
        std::swap(order[i], order[RandomRange(0, 9)]);
    for (int32_t k = 0; k < 10; ++k) {
        const uint32_t slot = order[k];
        // Three slots to a row, with rows counted from 1 at the top. Slot 5 is column 2 of row 2;
        // slot 9 is alone in column 0 of row 4.
        const float column = float(slot % 3);
        const float row = float(slot / 3 + 1);
        if (const FrameId key = Child(pad, k))
            FrameSetRect(key, {d * column, height - d * row}, {KEY_SIZE, KEY_SIZE});
    }
    // Fills the rest of the row that slot 9 starts: two keys and the gap between them.
    if (const FrameId clear = Child(pad, ACT_MATRIX_KEY_CLEAR))
        FrameSetRect(clear, {d, height - d * 4}, {KEY_SIZE + d, KEY_SIZE});
}

// ----------------------------------------------------------------- dialog

void UpdateAccept(FrameId dlg) {
    // Some text is enough to enable accept; its length is not compared with that of a full answer.
    FrameEnable(Child(dlg, ACT_MATRIX_CODE_ACCEPT), CtlEditGetTextLength(Child(dlg, ACT_MATRIX_CODE_EDIT)) != 0);
}

// The cell numbers are read while the grid is being created and the pointer is not kept, so the
// caller's array needs to last only that long. It may be null.
void DialogCreate(const FrameMsgHdr *hdr, const uint32_t *cells) {
    CUiEngineCtl *dlg = UiCtlInstanceCreate<CUiEngineCtl>(hdr);
    const FrameId id = hdr->frameId;
    const FrameId title = FrameCreate(id, STYLE_TITLE, ACT_MATRIX_CODE_TITLE, CtlTextProc, 0, nullptr);
    FrameSetTextStyle(title, TEXT_STYLE_TITLE);
    CtlTextSetCodedText(title, TextEncodeId(TEXT_TITLE));
    MakeButton(id, STYLE_BUTTON, ACT_MATRIX_CODE_CANCEL, TextEncodeId(TEXT_CANCEL));
    // The edit field starts empty, so accept starts disabled, as UpdateAccept would have it.
    FrameEnable(MakeButton(id, STYLE_BUTTON, ACT_MATRIX_CODE_ACCEPT, TextEncodeId(TEXT_ACCEPT)), 0);
    const FrameId edit = FrameCreate(id, STYLE_EDIT, ACT_MATRIX_CODE_EDIT, UiCtlEditProc, 0, nullptr);
    CtlEditSetMaxCount(edit, ACT_MATRIX_EDIT_CHARS + 1);
    const FrameId hint = FrameCreate(id, STYLE_HINT, ACT_MATRIX_CODE_HINT, CtlTextProc, 0, nullptr);
    CtlTextSetCodedText(hint, TextEncodeId(TEXT_HINT));
    FrameCreate(id, STYLE_PART, ACT_MATRIX_CODE_CARD, ActMatrixCardGridProc, reinterpret_cast<uintptr_t>(cells),
                nullptr);
    FrameCreate(id, STYLE_PART, ACT_MATRIX_CODE_KEYPAD, ActMatrixKeypadProc, 0, nullptr);
    UiCtlInstanceCreated(dlg);
}

void DialogAccept(FrameId dlg) {
    const FrameId edit = Child(dlg, ACT_MATRIX_CODE_EDIT);
    char16_t answer[ACT_MATRIX_ANSWER_CHARS + 1];
    // The size counts the terminator, so at most ACT_MATRIX_ANSWER_CHARS characters are sent.
    CtlEditGetText(edit, answer, ACT_MATRIX_ANSWER_CHARS + 1);
    // The answer lies on the stack and is the parent's only until the notice returns.
    FrameNotifyParent(dlg, 7, reinterpret_cast<intptr_t>(answer), 0);
    // The parent may destroy the dialog while it handles the notice, so the edit field is checked
    // before it is used again. If it is still there, it is emptied for the next answer.
    if (FrameIsValid(edit)) {
        CtlEditSetText(edit, u"");
        UpdateAccept(dlg);
    }
}

void DialogKey(FrameId dlg, intptr_t digit) {
    const FrameId edit = Child(dlg, ACT_MATRIX_CODE_EDIT);
    char16_t text[ACT_MATRIX_EDIT_CHARS + 1];
    CtlEditGetText(edit, text, ACT_MATRIX_EDIT_CHARS + 1);
    const uint32_t length = StrLen(text);
    // Once the answer is full, further keys do nothing. The writes below fit as long as
    // ACT_MATRIX_EDIT_CHARS is not less than ACT_MATRIX_ANSWER_CHARS.
    if (length < ACT_MATRIX_ANSWER_CHARS && digit >= 0 && digit <= 9) {
        text[length] = char16_t(u'0' + digit);
        text[length + 1] = 0;
        CtlEditSetText(edit, text);
    }
    UpdateAccept(dlg);
}

void DialogNotify(FrameId dlg, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case ACT_MATRIX_CODE_CANCEL:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(dlg, 6, 0, 0);
        break;
    case ACT_MATRIX_CODE_ACCEPT:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            DialogAccept(dlg);
        break;
    // Typing goes straight into the edit field, so the accept button is refreshed from its text
    // notice.
    case ACT_MATRIX_CODE_EDIT:
        if (n->notifyCode == CTL_EDIT_NOTIFY_TEXT)
            UpdateAccept(dlg);
        break;
    case ACT_MATRIX_CODE_KEYPAD:
        // 6 carries a digit and 7 is the clear key, as ActMatrixKeypadProc sends them. The
        // dialog's own notices to its parent use the same two numbers for other things.
        if (n->notifyCode == 6) {
            DialogKey(dlg, n->param1);
        } else if (n->notifyCode == 7) {
            CtlEditSetText(Child(dlg, ACT_MATRIX_CODE_EDIT), u"");
            UpdateAccept(dlg);
        }
        break;
    default:
        break;
    }
}

// The title over the full width; below it the card at the top left and,
// right of it, a column filled from the bottom up.
void DialogLayout(FrameId dlg, float width, float height) {
    const float g = FrameGetFontHeight(dlg) / 2;
    FrameRect m{g, 0, width, height};
    // CONSUME_V takes the title's height off m, so what follows is placed in the rest. The later
    // calls narrow their area the same way.
    FrameMarginsPlace(Child(dlg, ACT_MATRIX_CODE_TITLE), P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
    FrameMarginsShrink(g, P::TOP, &m);
    P card{P::INPUT_WIDTH | P::INPUT_HEIGHT, CARD_SIZE, CARD_SIZE, 0, 0, 0, 0};
    FrameMarginsPlace(Child(dlg, ACT_MATRIX_CODE_CARD), P::TOP | P::LEFT | P::CONSUME_H, &m, &card);
    FrameMarginsShrink(g, P::LEFT, &m);
    FrameRect buttons = m;
    P button{P::INPUT_WIDTH, COLUMN_WIDTH, 0, 0, 0, 0, 0};
    // Each call takes its strip from the bottom, so the order of the calls is the order on screen:
    // cancel lowest, then accept, a gap, the keypad, the edit field and the hint on top.
    FrameMarginsPlace(Child(dlg, ACT_MATRIX_CODE_CANCEL), P::BOTTOM | P::LEFT | P::CONSUME_V, &buttons, &button);
    FrameMarginsPlace(Child(dlg, ACT_MATRIX_CODE_ACCEPT), P::BOTTOM | P::LEFT | P::CONSUME_V, &buttons, &button);
    FrameMarginsShrink(g, P::BOTTOM, &buttons);
    FrameMarginsPlace(Child(dlg, ACT_MATRIX_CODE_KEYPAD), P::BOTTOM | P::CENTER | P::CONSUME_V, &buttons, nullptr);
    FrameMarginsPlace(Child(dlg, ACT_MATRIX_CODE_EDIT), P::BOTTOM | P::LEFT | P::CONSUME_V, &buttons, &button);
    FrameMarginsPlace(Child(dlg, ACT_MATRIX_CODE_HINT), P::BOTTOM | P::LEFT | P::CONSUME_V, &buttons, &button);
}

void DialogMeasure(FrameId dlg, const FrameMsgMeasure *m) {
    const float g = FrameGetFontHeight(dlg) / 2;
    const FrameSize title = FrameGetPreferredSize(Child(dlg, ACT_MATRIX_CODE_TITLE), m->maxWidth, m->maxHeight);
    // A title wider than the card widens the dialog. With g = 8 and a title 200 wide, it is 264 +
    // 8 + 120 + 8 = 400.
    m->size[0] = std::max(title.w, CARD_SIZE + g) + g + COLUMN_WIDTH + g;
    // With g = 8 and a title 20 high, it is 20 + 8 + 256 + 32 = 316.
    m->size[1] = title.h + g + CARD_SIZE + 4 * g;
}

}  // namespace

bool ActDlgMatrixCardCellsValid(const uint32_t cells[3]) {
    bool valid = true;
    // Goes on after a bad cell, so that each one is logged.
    for (uint32_t k = 0; k < 3; ++k) {
        if (cells[k] >= ACT_MATRIX_CARD_CELLS) {
            LogMsgA(2, "MatrixCard: the login result asks for cell %u, which is not on the card", cells[k]);
            valid = false;
        }
    }
    return valid;
}

int32_t ActMatrixCardGridProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        // The card is the list itself rather than a list filling it.
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlFrameListProc;
        return 0;
    case FRAME_MSG_CREATE:
        // The create parameter is the address of the three cell numbers, or null, passed on by
        // DialogCreate.
        GridCreate(hdr->frameId, reinterpret_cast<const uint32_t *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

int32_t ActMatrixKeypadProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        KeypadCreate(hdr->frameId);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK) {
            // The key codes become two notices, so the dialog needs to know nothing about the
            // keys: 6 with the digit, or 7 for clear.
            if (n->childCode >= 0 && n->childCode <= 9)
                FrameNotifyParent(hdr->frameId, 6, n->childCode, 0);
            else if (n->childCode == ACT_MATRIX_KEY_CLEAR)
                FrameNotifyParent(hdr->frameId, 7, ACT_MATRIX_KEY_CLEAR, 0);
        }
        return 0;
    }
    case FRAME_MSG_SIZE:
        KeypadLayout(hdr->frameId, static_cast<const FrameMsgSize *>(msg)->height);
        return 0;
    case FRAME_MSG_MEASURE: {
        // The default handling goes first, because the size is overwritten after it; its result is
        // still what is returned.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const float g = FrameGetFontHeight(hdr->frameId) / 2;
        float *size = static_cast<const FrameMsgMeasure *>(msg)->size;
        // Three keys and the two gaps between them: 112 with g = 8.
        size[0] = 2 * g + 3 * KEY_SIZE;
        size[1] = 3 * g + 4 * KEY_SIZE;
        return result;
    }
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

int32_t ActDlgMatrixCardProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The create parameter holds the address of the requested cells and goes on to the grid.
        DialogCreate(hdr, reinterpret_cast<const uint32_t *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        return UiCtlInstanceDestroy<CUiEngineCtl>(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        DialogNotify(hdr->frameId, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        DialogLayout(hdr->frameId, size->width, size->height);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const int32_t result = FrameDefProc(hdr, msg, out);
        // Comes after the default handling, so that the size worked out from the title, card and
        // column is the one that stands.
        DialogMeasure(hdr->frameId, static_cast<const FrameMsgMeasure *>(msg));
        return result;
    }
    default:
        return UiCtlInstanceDefProc(hdr, msg, out);
    }
}
