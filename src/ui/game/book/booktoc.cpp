/*
 * Runs the book's contents page and the entries in its list. A fill message gives a page range: a
 * non-empty one shows a scrolling list with one entry per page, while an empty one shows the
 * book's cover and description instead, where the book has them. Each list item uses its page
 * number as its code, which lets a refill keep entries that still apply and lets a click be traced
 * back to a page. Clicks travel from the entry through the list and view to the contents page,
 * which passes the page number to its parent. Layout runs separately, on size messages.
 */
#include "ui/game/book/booktoc.h"

#include <algorithm>
#include <string>

#include "base/rtl/rtllog.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlsmall.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/book/booksheet.h"

namespace {

using M = FrameMarginsParams;

// A description id with this value means that the book has no description.
constexpr uint32_t TEXT_NONE = 100298;
constexpr uint32_t TEXT_CONTENTS = 71972;
constexpr uint32_t TEXT_PAGE_NUMBER = 4;
constexpr uint32_t TEXT_LEADER = 8;
constexpr const char16_t *LEADER =
    u" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .";
constexpr uint32_t STYLE_BAR = 0x1100;
constexpr uint32_t STYLE_PICTURE = 0x100;
constexpr uint32_t STYLE_VIEW = 0x20100;
constexpr uint32_t STYLE_DESCRIPTION = 0x24000;
constexpr uint32_t STYLE_HEADING = 0x100;
constexpr uint32_t STYLE_ADD = 0x20300;
constexpr uint32_t STYLE_TITLE = 0x300;
constexpr uint32_t STYLE_LEADER = 0x80000;
constexpr uint32_t STYLE_NUMBER = 0x300;
constexpr uint32_t COLOR_TITLE = 0xFF054B50, COLOR_TITLE_HOVER = 0xFF09828B;
constexpr uint32_t MOUSE_ALL = 0xFFFFFFFF;
constexpr uint32_t MOUSE_ADD = 0x11;

// Per-frame record of the last fill. Single is nonzero when the range was empty; side decides
// whether the corner is painted, and starts as none so that nothing is drawn before a fill.
struct BkTocPage {
    uint32_t single = 0;
    uint32_t side = BK_PAGE_SIDE_NONE;
};

struct BkTocEntry {
    int32_t page = -1;
};

template <class T>
T *Object(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<T *>(*hdr->param) : nullptr;
}

// An occupied slot is left alone, so a repeated create message does not leak the first record.
template <class T>
void CreateObject(const FrameMsgHdr *hdr) {
    if (hdr->param && !*hdr->param)
        *hdr->param = reinterpret_cast<uintptr_t>(new T());
}

// Clears the slot after the delete, so that Object answers null for messages that come later.
template <class T>
void DestroyObject(const FrameMsgHdr *hdr) {
    delete Object<T>(hdr);
    if (hdr->param)
        *hdr->param = 0;
}

// Null stands both for no context and for a context whose book is ITEM_BOOKS, meaning none is
// open.
const BkContext *OpenBook() {
    const BkContext *context = BkContextGet();
    return context && context->book != ITEM_BOOKS ? context : nullptr;
}

void SetCoded(FrameId text, const char16_t *coded) {
    if (text)
        CtlTextSetCodedText(text, coded);
}

// True only if the visibility changed; TocPageFill collects these results to decide whether a new
// layout is needed.
bool ShowChanged(FrameId frame, bool show) {
    if (!frame || bool(FrameIsShown(frame)) == show)
        return false;
    FrameShow(frame, show);
    return true;
}

// Brings the contents page in line with a new range. The range is half-open: 3 to 6 lists pages 3,
// 4 and 5, and 3 to 3 lists nothing.
void TocPageFill(FrameId id, BkTocPage *toc, const BkTocDef &def) {
    BkTocDef d = def;
    // A reversed range is reduced to an empty one, so 5 to 2 becomes 5 to 5. This also protects
    // the loop further down, which runs until p equals max and would otherwise count up past it
    // and wrap around.
    if (d.min > d.max) {
        LogMsgA(2, "Book contents: page range %u-%u is reversed; nothing listed.\n", d.min, d.max);
        d.max = d.min;
    }
    toc->single = d.min == d.max;
    toc->side = d.side;
    FrameSendMsg(id, BK_PAGE_BASE_MSG_SIDE, &toc->side, nullptr);
    const BkContext *book = OpenBook();
    const FrameId cover = FrameGetChild(id, BK_TOC_COVER);
    // The cover needs an empty range, an open book and a cover file; the book test comes before
    // the definition is read.
    const bool showCover = toc->single && book && book->bookDef.coverFileId;
    if (showCover) {
        const BkPageArtMsg art{1, book->bookDef.coverFileId, BK_PAGE_ART_LAYOUT_ILLUS, 0};
        FrameSendMsg(cover, BK_PAGE_ART_MSG_SET, &art, nullptr);
    }
    bool relayout = ShowChanged(cover, showCover);

    const FrameId view = FrameGetChild(id, BK_TOC_LIST);
    const FrameId list = BkTocPageGetList(id);
    // Each removal restarts the walk from the first item, because stepping on needs the code of an
    // item that still exists. With items 1 to 4 and a range of 3 to 6, the first pass destroys 1,
    // the second destroys 2, and the third finds nothing to remove and ends the loop.
    if (list) {
        // Entries outside the range go; the others are reused by page.
        for (;;) {
            FrameId item = 0;
            int32_t code = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
            bool removed = false;
            while (item) {
                if (code < int32_t(d.min) || code >= int32_t(d.max)) {
                    FrameDestroy(item);
                    removed = true;
                    break;
                }
                CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code);
            }
            if (!removed)
                break;
        }
        for (uint32_t p = d.min; p != d.max; ++p) {
            // An entry already present for the page is kept and a new one is made only when there
            // is none. Both then get the page message, so kept entries refresh their state too.
            FrameId entry = CtlFrameListGetItemFrameId(list, int32_t(p));
            if (!entry)
                entry = CtlFrameListAddItem(list, 0, int32_t(p), BkTocEntryProc, 0);
            // The entry reads the value as int32_t, which has the same size as p.
            if (entry)
                FrameSendMsg(entry, BK_TOC_ENTRY_MSG_PAGE, &p, nullptr);
        }
    }
    // As elsewhere in this function, |= makes sure the call runs even when a layout is already
    // due.
    relayout |= ShowChanged(view, d.min != d.max);

    const FrameId description = FrameGetChild(id, BK_TOC_DESCRIPTION);
    const bool showDescription = toc->single && book && book->bookDef.descriptionId != TEXT_NONE;
    if (showDescription)
        SetCoded(description, TextEncodeId(book->bookDef.descriptionId));
    relayout |= ShowChanged(description, showDescription);
    // An unknown item has no name: the heading keeps the contents text.
    if (const std::u16string name = BkGetBookName(); !name.empty())
        SetCoded(FrameGetChild(id, BK_TOC_HEADING), name.c_str());
    if (relayout)
        FrameInvalidateLayout(id);
}

void TocPageLayout(FrameId id) {
    FrameRect m = FrameGetClientRect(id);
    // Moves the client rectangle to the origin, keeping its size.
    m = {0, 0, m.x1 - m.x0, m.y1 - m.y0};
    const float font = FrameGetFontHeight(id);
    FrameMarginsPlaceSized(FrameGetChild(id, BK_TOC_HEADING), M::TOP | M::FILL_H | M::CONSUME_V, &m);
    FrameMarginsPlaceSized(FrameGetChild(id, BK_TOC_SEPARATOR), M::TOP | M::FILL_H | M::CONSUME_V, &m);
    FrameMarginsShrink(font / 2, M::TOP, &m);
    const FrameId view = FrameGetChild(id, BK_TOC_LIST);
    // After a fill, the list shows only for a non-empty range, and cover and description only for
    // an empty one. The list can therefore take all the remaining height without consuming it.
    if (view && FrameIsShown(view)) {
        FrameMarginsShrink(32, M::BOTTOM, &m);
        FrameMarginsPlaceSized(view, M::TOP | M::FILL_H, &m, 0, m.y1 - m.y0);
    }
    const FrameId cover = FrameGetChild(id, BK_TOC_COVER);
    if (cover && FrameIsShown(cover)) {
        // The cover consumes its height and is followed by a gap of half a line, so the
        // description starts below it, or moves up if there is no cover.
        FrameMarginsPlaceSized(cover, M::TOP | M::CENTER | M::CONSUME_V, &m);
        FrameMarginsShrink(font / 2, M::TOP, &m);
    }
    const FrameId description = FrameGetChild(id, BK_TOC_DESCRIPTION);
    if (description && FrameIsShown(description))
        FrameMarginsPlaceSized(description, M::TOP | M::FILL_H, &m);
}

// Unwraps a click. The list's notice carries a pointer to the entry's own notice, and the
// childCode in that one is the entry's code, which TocPageFill set to the page. Clicking the title
// of page 7 thus sends the parent a go-to notice with 7.
void TocPageOnNotify(FrameId id, const FrameMsgNotify *n) {
    if (n->childCode != BK_TOC_LIST || n->notifyCode != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    const auto *entry = reinterpret_cast<const FrameMsgNotify *>(n->param1);
    if (!entry)
        return;
    if (entry->notifyCode == BK_TOC_ENTRY_NOTIFY_ADD)
        FrameNotifyParent(id, BK_HALF_NOTIFY_ADD, entry->childCode, 0);
    else if (entry->notifyCode == BK_TOC_ENTRY_NOTIFY_TITLE)
        FrameNotifyParent(id, BK_HALF_NOTIFY_GO_TO, entry->childCode, 0);
}

void TocPageCreate(FrameId id) {
    FrameSetMouseFlags(id, 0, MOUSE_ALL);
    FrameCreate(id, STYLE_BAR, BK_TOC_SEPARATOR, UiCtlBarProc, 0, u"Bar");
    FrameCreate(id, STYLE_PICTURE, BK_TOC_COVER, BkPageArtProc, 0, u"Cover");
    // Makes a frame list the page of the scrolling view; BkTocPageGetList fetches it from there.
    // The struct is passed by address and has to live until FrameCreate returns.
    const CtlViewChild page{0, CtlFrameListProc, 0};
    if (const FrameId view =
            FrameCreate(id, STYLE_VIEW, BK_TOC_LIST, BkViewProc, reinterpret_cast<uintptr_t>(&page), u"Entries")) {
        FrameSetMouseFlags(view, 0, MOUSE_ALL);
        if (const FrameId list = CtlViewGetPage(view))
            FrameSetMouseFlags(list, 0, MOUSE_ALL);
    }
    FrameCreate(id, STYLE_DESCRIPTION, BK_TOC_DESCRIPTION, BkLabelProc, 0, u"Description");
    // This is the text shown until a fill finds a book name to replace it.
    if (const FrameId heading = FrameCreate(id, STYLE_HEADING, BK_TOC_HEADING, BkCaptionProc, 0, u"Heading"))
        SetCoded(heading, TextEncodeId(TEXT_CONTENTS));
}

// ------------------------------------------------------------------ entry

void EntrySetPage(FrameId id, BkTocEntry *entry, int32_t page) {
    entry->page = page;
    BkPageState state{};
    BkPageGetState(uint32_t(page), &state);
    const BkContext *book = OpenBook();
    const bool cipher = book && book->bookDef.bookType == BK_KIND_CIPHER;
    if (const FrameId add = FrameGetChild(id, BK_TOC_ENTRY_ADD)) {
        // Three outcomes: a present page gets the present row and state 0, disabled; a missing
        // page whose item is available gets an add row, enabled; a missing page without an item
        // gets the empty row, disabled.
        uint32_t row, buttonState = BK_SMALL_STATE_MOUSE;
        bool enabled = false;
        if (state.present) {
            row = BK_SMALL_ROW_PRESENT;
            buttonState = 0;
        } else if (state.pageItem) {
            row = cipher ? BK_SMALL_ROW_ADD : BK_SMALL_ROW_ADD2;
            enabled = true;
        } else {
            row = BK_SMALL_ROW_NONE;
        }
        FrameSendMsg(add, BK_SMALL_BUTTON_MSG_ROW, &row, nullptr);
        FrameSendMsg(add, BK_SMALL_BUTTON_MSG_STATE, &buttonState, nullptr);
        FrameEnable(add, enabled);
        // Mouse flags go together with the enabled state, so a disabled button also has its mouse
        // flags cleared.
        if (enabled)
            FrameSetMouseFlags(add, MOUSE_ADD, 0);
        else
            FrameSetMouseFlags(add, 0, MOUSE_ALL);
    }
    const FrameId number = FrameGetChild(id, BK_TOC_ENTRY_NUMBER);
    const FrameId leader = FrameGetChild(id, BK_TOC_ENTRY_LEADER);
    // Cipher books list titles alone. Hiding the number is enough to keep the leader hidden later
    // too, because EntryLayout shows a leader only beside a visible number.
    if (cipher) {
        ShowChanged(number, false);
        ShowChanged(leader, false);
    } else {
        SetCoded(number, TextEncode(TEXT_PAGE_NUMBER, TEXT_PARAM_NUM1, uint32_t(page), TEXT_PARAM_NONE));
        ShowChanged(number, true);
    }
    const FrameId title = FrameGetChild(id, BK_TOC_ENTRY_TITLE);
    const char16_t *text = BkPageGetTitle(state);
    if (title) {
        if (text)
            CtlTextBtnSetCodedText(title, text);
        ShowChanged(title, text != nullptr);
    }
    // Requested every time, because a new title or number can change the widths even when no child
    // appeared or vanished.
    FrameInvalidateLayout(id);
}

// Places (or, with measure, only sizes) the entry's children in margins m;
// answers the height used.
float EntryLayout(FrameId id, FrameRect m, bool measure) {
    const float font = FrameGetFontHeight(id);
    float height = 0;
    // Handles one child for both modes and tracks the tallest. A hidden child takes no room; a
    // width or height above 0 replaces the preferred one.
    auto place = [&](FrameId child, uint32_t flags, float w, float h) {
        if (!child || !FrameIsShown(child))
            return FrameSize{0, 0};
        FrameSize size = FrameGetPreferredSize(child, m.x1 - m.x0, m.y1 - m.y0);
        if (w > 0)
            size.w = w;
        if (h > 0)
            size.h = h;
        height = std::max(height, size.h);
        // Measuring only takes the child's width off the margins, as a consuming placement would,
        // so the children after it are sized against the same free width in both modes.
        if (measure) {
            FrameMarginsShrink(size.w, flags & M::RIGHT ? M::RIGHT : M::LEFT, &m);
        } else {
            FrameMarginsPlaceSized(child, flags, &m, size.w, size.h);
        }
        return size;
    };
    place(FrameGetChild(id, BK_TOC_ENTRY_ADD), M::LEFT | M::CENTER | M::CONSUME_H, 0, 0);
    FrameMarginsShrink(2, M::LEFT, &m);
    const FrameId number = FrameGetChild(id, BK_TOC_ENTRY_NUMBER);
    const bool numbered = number && FrameIsShown(number);
    if (numbered) {
        const FrameSize size = FrameGetPreferredSize(number, m.x1 - m.x0, m.y1 - m.y0);
        // Four units wider than the text needs. The number goes before the title so that the title
        // is measured against the width that is left.
        place(number, M::RIGHT | M::CENTER | M::CONSUME_H, size.w + 4, size.h);
        FrameMarginsShrink(font / 2, M::RIGHT, &m);
    }
    const FrameId title = FrameGetChild(id, BK_TOC_ENTRY_TITLE);
    if (title && FrameIsShown(title)) {
        const FrameSize size = FrameGetPreferredSize(title, m.x1 - m.x0, m.y1 - m.y0);
        // Caps a wrapped title at two font heights: with a font of 12, a preferred height of 40
        // becomes 24, while 12 stays 12.
        place(title, M::LEFT | M::CENTER | M::CONSUME_H, size.w, std::min(size.h, 2 * font));
    }
    const FrameId leader = FrameGetChild(id, BK_TOC_ENTRY_LEADER);
    // The leader needs more than two font heights of free width. With a font of 12, 24 units left
    // hide it, while 30 show it with a width of 24 after the half-line gap.
    const bool showLeader = numbered && 2 * font < m.x1 - m.x0;
    // Skipped when measuring, so that a measure never changes visibility. The leader does not
    // count towards the height either.
    if (leader && !measure) {
        FrameShow(leader, showLeader);
        if (showLeader) {
            FrameMarginsShrink(font / 2, M::LEFT, &m);
            FrameMarginsPlaceSized(leader, M::CENTER | M::FILL_H, &m, m.x1 - m.x0, 0);
        }
    }
    return height;
}

void EntryCreate(FrameId id) {
    FrameSetMouseFlags(id, 0, MOUSE_ALL);
    FrameCreate(id, STYLE_ADD, BK_TOC_ENTRY_ADD, BkSmallButtonProc, 0, u"BtnAdd");
    if (const FrameId title = FrameCreate(id, STYLE_TITLE, BK_TOC_ENTRY_TITLE, CtlTextBtnProc, 0, u"Title")) {
        // The colour is passed by address; the constant has static storage, so the pointer stays
        // valid.
        FrameSendMsg(title, CTLTEXTBTN_MSG_SET_COLOR, &COLOR_TITLE, nullptr);
        FrameSendMsg(title, CTLTEXTBTN_MSG_SET_HOVER_COLOR, &COLOR_TITLE_HOVER, nullptr);
    }
    if (const FrameId leader = FrameCreate(id, STYLE_LEADER, BK_TOC_ENTRY_LEADER, BkSmallLabelProc, 0, u"Leader"))
        SetCoded(leader, TextEncode(TEXT_LEADER, TEXT_PARAM_STR1, LEADER, TEXT_PARAM_NONE));
    FrameCreate(id, STYLE_NUMBER, BK_TOC_ENTRY_NUMBER, BkSmallLabelProc, 0, u"Number");
}

}  // namespace

// Answers 0 when the half is 0 or has no view, so callers need a single test.
FrameId BkTocPageGetList(FrameId half) {
    const FrameId view = half ? FrameGetChild(half, BK_TOC_LIST) : 0;
    return view ? CtlViewGetPage(view) : 0;
}

int32_t BkTocPageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = BkPageBaseProc;
        return 0;
    case FRAME_MSG_CREATE:
        CreateObject<BkTocPage>(hdr);
        TocPageCreate(id);
        break;
    case FRAME_MSG_DESTROY:
        DestroyObject<BkTocPage>(hdr);
        break;
    // Takes its size from the client rectangle, so the message data is not needed.
    case FRAME_MSG_SIZE:
        TocPageLayout(id);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            TocPageOnNotify(id, static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const BkTocPage *toc = Object<BkTocPage>(hdr);
        // Only contents that the last fill put on the right side get a corner, and only in the
        // paint pass for this layer.
        if (paint && (paint->layers & 2) && toc && toc->side == BK_PAGE_SIDE_RIGHT)
            BkArtAddCorner(id, false, paint->client);
        break;
    }
    case BK_TOC_MSG_FILL:
        if (BkTocPage *toc = Object<BkTocPage>(hdr); toc && msg)
            TocPageFill(id, toc, *static_cast<const BkTocDef *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t BkTocEntryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateObject<BkTocEntry>(hdr);
        EntryCreate(id);
        break;
    case FRAME_MSG_DESTROY:
        DestroyObject<BkTocEntry>(hdr);
        break;
    case FRAME_MSG_GET_INSETS:
        // Keeps 4 units free below and above the entry's content and none at the sides.
        if (out)
            *static_cast<FrameRect *>(out) = {0, 4, 0, 4};
        return 0;
    case FRAME_MSG_SIZE:
        if (msg) {
            const auto *size = static_cast<const FrameMsgSize *>(msg);
            EntryLayout(id, {0, 0, size->width, size->height}, false);
        }
        break;
    case FRAME_MSG_MEASURE:
        if (msg) {
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            // Claims the full width on offer and the height of the tallest visible child, using
            // the same code as the real layout.
            m->size[0] = m->maxWidth;
            m->size[1] = EntryLayout(id, {0, 0, m->maxWidth, m->maxHeight}, true);
        }
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        if (const auto *n = static_cast<const FrameMsgNotify *>(msg)) {
            // The notices carry no page; the contents page learns it from the entry's code in the
            // list.
            if (n->childCode == BK_TOC_ENTRY_ADD && n->notifyCode == CTLBTN_NOTIFY_CLICK)
                FrameNotifyParent(id, BK_TOC_ENTRY_NOTIFY_ADD, 0, 0);
            else if (n->childCode == BK_TOC_ENTRY_TITLE && n->notifyCode == CTLTEXTBTN_NOTIFY_CLICK)
                FrameNotifyParent(id, BK_TOC_ENTRY_NOTIFY_TITLE, 0, 0);
        }
        break;
    case BK_TOC_ENTRY_MSG_PAGE:
        if (BkTocEntry *entry = Object<BkTocEntry>(hdr); entry && msg)
            EntrySetPage(id, entry, *static_cast<const int32_t *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
