/*
 * Shows an input method's candidate list as a window of up to ten rows, laid out across or down,
 * with page buttons, a page text or a scroll bar beside them. SetList stores each list that
 * arrives and picks the rows to start from, and Refresh then brings the child frames into line
 * with it. Clicks and scrolling go back through ChildNotify as input method operations or posted
 * page keys, and the window changes its page when the next list arrives. Size and Measure work
 * from the children that Refresh left shown.
 */
#include "engine/controls/ctlimecand.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osinput.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctleditint.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"

namespace {

// In words[3] this means that no candidate is selected.
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr float UNBOUNDED = 1.0e6f;

// The input method's page may hold more rows than the window has: the
// window then shows them ten at a time (sub-pages of the page) and pages
// through them itself before asking the input method for its next page.
struct CtlImeCand {
    FrameId frameId;
    // Index in the whole candidate list, equal to words[4] + subStart. Refresh stores it, and
    // ChildNotify turns rows and scroll steps into candidates with it.
    uint32_t pageStart = 0;  // first candidate the window shows
    // Row of the window that is highlighted, not a candidate index; -1 for none.
    int32_t highlighted = -1;
    uint32_t orientation = 0;
    // As read here: [0] nonzero for vertical, [1] candidates in total, [2] number of the page's
    // first row, [3] selected candidate or NONE, [4] index of the page's first candidate, [5] rows
    // per page, [6] candidates on this page. SetList keeps [6] equal to strings.size().
    uint32_t words[8] = {};
    std::vector<std::u16string> strings;  // the input method's whole page
    uint32_t subStart = 0;                // first row of the page shown
    bool wantLastSub = false;             // paging back: show the page's end
    bool haveList = false;
};

// The page buttons: push buttons that give themselves their caption.
int32_t PageBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out, const char16_t *caption) {
    // Naming the push button as base class sends whatever is not handled here on to CtlBtnProc
    // through FrameDefProc.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlBtnProc;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CREATED)
        CtlBtnSetText(hdr->frameId, caption);
    return FrameDefProc(hdr, msg, out);
}

int32_t NextBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageBtnProc(hdr, msg, out, u">");
}

int32_t PrevBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return PageBtnProc(hdr, msg, out, u"<");
}

// Rows centre their numbers.
int32_t RowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlTextSelectableProc;
        return 0;
    }
    if (hdr->msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER && msg) {
        // The incoming record is const, so the flag is set in a copy that lives for the length of
        // the call.
        FrameTextMsg record = *static_cast<const FrameTextMsg *>(msg);
        record.layoutFlags |= 0x1;
        return FrameDefProc(hdr, &record, out);
    }
    return FrameDefProc(hdr, msg, out);
}

// Fills in the defaults, then sends the record to the window itself, so a frame class built on
// this one can overwrite fields. It is asked anew at each use.
CtlImeCandStyle Style(FrameId frameId) {
    CtlImeCandStyle style{NextBtnProc, PrevBtnProc, RowProc, CtlScrollProc, CtlTextProc, 2.0f, 0.0f, 6.0f,
                          16.0f,       60.0f,       24.0f};
    FrameSendMsg(frameId, CTL_IME_CAND_MSG_GET_STYLE, nullptr, &style);
    return style;
}

// Rows of the page from subStart that carry a candidate, and the rows shown.
uint32_t FilledRows(const CtlImeCand *c) {
    // With 23 candidates on the page and subStart 20, this gives 3. The comparison comes first
    // because the unsigned subtraction would wrap.
    const uint32_t onPage = c->words[6];
    return onPage > c->subStart ? std::min(CTL_IME_CAND_ROWS, onPage - c->subStart) : 0;
}
// A short page keeps its full number of rows: with 9 per page and 4 candidates, 9 rows are shown
// and the last 5 are empty.
uint32_t ShownRows(const CtlImeCand *c) {
    const uint32_t perPage = c->words[5];
    return std::max(FilledRows(c), perPage > c->subStart ? std::min(CTL_IME_CAND_ROWS, perPage - c->subStart) : 0);
}

void SetShown(FrameId child, bool shown) {
    if (child && (FrameIsShown(child) != 0) != shown)
        FrameShow(child, shown ? 1 : 0);
}

// Updates the rows, then the side controls, then the highlight, and last the values that later
// calls compare with or read. Relies on words[6] matching strings, which SetList ensures.
void Refresh(CtlImeCand *c, const CtlImeCandStyle &style) {
    const FrameId id = c->frameId;
    const uint32_t *w = c->words;
    const bool vertical = w[0] != 0;
    const bool selected = w[3] != NONE;
    const uint32_t filled = FilledRows(c), shown = ShownRows(c);
    const uint32_t first = w[4] + c->subStart;
    for (uint32_t row = 0; row < CTL_IME_CAND_ROWS; ++row) {
        const FrameId child = FrameGetChild(id, CHILD_CANDIDATE_FIRST + int32_t(row));
        if (!child)
            continue;
        SetShown(child, row < shown);
        if (row >= shown)
            continue;
        // Rows past the last candidate stay visible but disabled, and get a null text below.
        FrameEnable(child, row < filled ? 1 : 0);
        CtlSendMsg77Arg(child, selected ? 1 : 0);
        // Numbers run on across sub-pages. With words[2] at 1, the tenth row is number 10 and
        // shows 0, and the next sub-page starts at 11.
        const uint32_t n = w[2] + c->subStart + row;
        CtlTextSelectableSetNumber(child, n == 10 ? 0 : int32_t(n),
                                   vertical ? style.numberWidthVert : style.numberWidthHorz);
        FrameSendMsg(child, CTL_TEXTSEL_MSG_SET_TEXT, row < filled ? c->strings[c->subStart + row].c_str() : nullptr,
                     nullptr);
        // Messages to a child can end up destroying this window, which frees c, so nothing in c or
        // w may be touched once the frame is gone.
        if (!FrameIsValid(id))
            return;
    }
    // At least 1, because the page text divides by it.
    const uint32_t perPage = std::max<uint32_t>(1, std::min(CTL_IME_CAND_ROWS, w[5]));
    // Across, the buttons need a selection but the page text does not; down, the scroll bar takes
    // their place.
    SetShown(FrameGetChild(id, CHILD_CANDIDATE_NEXT), selected && !vertical);
    SetShown(FrameGetChild(id, CHILD_CANDIDATE_PREV), selected && !vertical);
    SetShown(FrameGetChild(id, CHILD_CANDIDATE_SCROLL), selected && vertical);
    SetShown(FrameGetChild(id, CHILD_CANDIDATE_PAGE_TEXT), !vertical);
    // There is a next page while candidates follow the last filled row, on this page of the input
    // method or a later one.
    if (FrameId next = FrameGetChild(id, CHILD_CANDIDATE_NEXT))
        FrameEnable(next, first + filled < w[1] ? 1 : 0);
    if (FrameId prev = FrameGetChild(id, CHILD_CANDIDATE_PREV))
        FrameEnable(prev, first > 0 ? 1 : 0);
    if (selected && vertical) {
        if (FrameId bar = FrameGetChild(id, CHILD_CANDIDATE_SCROLL)) {
            // The range is in candidates, from 0 to the last index. An empty list gives 0 to 0
            // rather than an end of -1.
            const CtlScrollRange range{0, w[1] ? int32_t(w[1] - 1) : 0};
            FrameSendMsg(bar, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
            CtlSendMsg77Arg(bar, perPage);
            CtlSendMsg78Arg(bar, reinterpret_cast<const void *>(uintptr_t(first)));
        }
    }
    if (!vertical) {
        if (FrameId text = FrameGetChild(id, CHILD_CANDIDATE_PAGE_TEXT)) {
            char16_t page[31];
            // With a selection the text counts candidates, otherwise pages. Of 37 candidates,
            // selected index 4 gives "5/37"; with none selected, 10 per page and first at 20, it
            // gives "3/4", the page count being rounded up.
            if (selected)
                StrPrintf(page, 31, u"%u/%u", w[3] + 1, w[1]);
            else
                StrPrintf(page, 31, u"%u/%u", first / perPage + 1, (w[1] + perPage - 1) / perPage);
            CtlTextSetText(text, page);
        }
    }
    if (!FrameIsValid(id))
        return;
    // The selection becomes a row of the window: first 20 and selection 23 give row 3. A selection
    // outside the filled rows highlights nothing.
    int32_t highlighted = -1;
    if (selected && w[3] >= first && w[3] < first + filled)
        highlighted = int32_t(w[3] - first);
    // The old row is deselected before the new one is selected, and an unchanged highlight sends
    // nothing.
    if (highlighted != c->highlighted) {
        if (c->highlighted >= 0)
            if (FrameId old = FrameGetChild(id, CHILD_CANDIDATE_FIRST + c->highlighted))
                FrameSendMsg(old, CTL_TEXTSEL_MSG_DESELECT, nullptr, nullptr);
        if (highlighted >= 0)
            if (FrameId now = FrameGetChild(id, CHILD_CANDIDATE_FIRST + highlighted))
                FrameSendMsg(now, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
        c->highlighted = highlighted;
    }
    // Must be compared before orientation is overwritten below, or a switch between across and
    // down would go unnoticed.
    if (vertical != (c->orientation != 0))
        FrameInvalidateLayout(id);
    c->pageStart = first;
    c->orientation = w[0];
    FrameInvalidateSize(id);
}

// Takes over a new list and chooses subStart in order of priority: the selected candidate's rows,
// the rows already shown, the end of the page when paging back, else the start.
void SetList(CtlImeCand *c, const FrameMsgImeCand *list) {
    // Read before the words are overwritten, since the choice below depends on whether the page
    // moved.
    const uint32_t oldStart = c->haveList ? c->words[4] : 0;
    std::copy(list->words, list->words + 8, c->words);
    c->strings.clear();
    const auto *s = static_cast<const char16_t *>(list->data);
    // The strings lie one after another, each ending in a zero, so each step skips the length plus
    // one. Null data gives no strings.
    for (uint32_t i = 0; s && i < c->words[6]; ++i) {
        std::u16string one(s);
        s += one.size() + 1;
        c->strings.push_back(std::move(one));
    }
    // Keeps the count in step with what was read, so that rows counted as filled have a string.
    c->words[6] = uint32_t(c->strings.size());
    const uint32_t *w = c->words;
    if (w[3] != NONE && w[3] >= w[4] && w[3] < w[4] + w[6]) {
        // Rounds down to a multiple of ten: with the page at 30 and candidate 43 selected, 13
        // becomes 10.
        c->subStart = (w[3] - w[4]) / CTL_IME_CAND_ROWS * CTL_IME_CAND_ROWS;
    } else if (c->haveList && w[4] == oldStart && c->subStart < w[6]) {
        // The same page again: stay on the rows shown.
    } else if (c->wantLastSub && w[4] < oldStart && w[6]) {
        // A page of 25 candidates opens at 20, so paging back continues from the rows just before.
        c->subStart = (w[6] - 1) / CTL_IME_CAND_ROWS * CTL_IME_CAND_ROWS;
    } else {
        c->subStart = 0;
    }
    // Cleared whichever case was taken, so a request to page back affects only the next list.
    c->wantLastSub = false;
    c->haveList = true;
    Refresh(c, Style(c->frameId));
}

// Posts a key press and its release to the input queue, as if the user had typed the key.
void PressKey(uint32_t key) {
    OsInputEvent down{};
    down.type = OS_INPUT_KEY_DOWN;
    down.value = key;
    OsInputPostRecord(down);
    OsInputEvent up = down;
    up.type = OS_INPUT_KEY_UP;
    OsInputPostRecord(up);
}

// Moves by ten rows within the strings held, and posts a page key only at either end. With 25
// candidates, next goes from 0 to 10 to 20, then posts Page Down.
void Page(CtlImeCand *c, bool next) {
    if (next && c->subStart + CTL_IME_CAND_ROWS < c->words[6]) {
        c->subStart += CTL_IME_CAND_ROWS;
        Refresh(c, Style(c->frameId));
    } else if (!next && c->subStart > 0) {
        c->subStart -= std::min(c->subStart, CTL_IME_CAND_ROWS);
        Refresh(c, Style(c->frameId));
    } else {
        // Remembered until the next list reaches SetList, which then opens the earlier page at its
        // end.
        c->wantLastSub = !next;
        PressKey(next ? OS_KEY_PAGEDOWN : OS_KEY_PAGEUP);
    }
}

void ChildNotify(CtlImeCand *c, const FrameMsgNotify *n) {
    const int32_t code = n->childCode;
    if (code >= CHILD_CANDIDATE_FIRST && code < CHILD_CANDIDATE_TERM) {
        if (n->notifyCode == CTL_TEXTSEL_NOTIFY_CLICK) {
            // The input method wants the candidate's index in the whole list: with pageStart 20,
            // the third row is 22. Selecting comes before closing the list.
            CtlImeWindowOp(CTL_IME_OP_SELECT, 0, c->pageStart + uint32_t(code - CHILD_CANDIDATE_FIRST));
            CtlImeWindowOp(CTL_IME_OP_CLOSE_CANDIDATES, 0, 0);
        }
        return;
    }
    if ((code == CHILD_CANDIDATE_NEXT || code == CHILD_CANDIDATE_PREV) && n->notifyCode == CTLBTN_NOTIFY_CLICK) {
        Page(c, code == CHILD_CANDIDATE_NEXT);
        return;
    }
    if (code != CHILD_CANDIDATE_SCROLL)
        return;
    // Signed 64-bit values let a step back from the start go below zero instead of wrapping.
    const int64_t s = c->pageStart;
    const int64_t p = int32_t(CtlSendMsg72Get(n->childId));
    int64_t pos;
    switch (n->notifyCode) {
    case CTL_SCROLL_NOTIFY_STEP_UP: pos = s + 1; break;
    case CTL_SCROLL_NOTIFY_STEP_DOWN: pos = s - 1; break;
    // Page steps are one less than the bar's page size, so one candidate stays in view: from 20
    // with a page of 10, up gives 29 and down gives 11.
    case CTL_SCROLL_NOTIFY_PAGE_UP: pos = s + p - 1; break;
    case CTL_SCROLL_NOTIFY_PAGE_DOWN: pos = s - p + 1; break;
    case CTL_SCROLL_NOTIFY_GOTO: pos = n->param1; break;
    default: return;
    }
    CtlSendMsg78Arg(n->childId, reinterpret_cast<const void *>(intptr_t(pos)));
    // The input method gets the position the bar reports after being set, not pos itself. The rows
    // are not moved here; that waits for a new list.
    const uint32_t read = CtlSendMsg73Get(n->childId);
    CtlImeWindowOp(CTL_IME_OP_SELECT_PAGE, 0, read);
}

// In order from the right edge inwards, as Size places them. Measure goes through the same list.
const int32_t s_sideChildren[] = {CHILD_CANDIDATE_PAGE_TEXT, CHILD_CANDIDATE_NEXT, CHILD_CANDIDATE_PREV,
                                  CHILD_CANDIDATE_SCROLL};

// Space left of a side control, between it and whatever is placed next. The next button has none,
// so the previous button touches it.
float Gap(const CtlImeCandStyle &style, int32_t code) {
    switch (code) {
    case CHILD_CANDIDATE_PAGE_TEXT: return style.gapAfterPageText;
    case CHILD_CANDIDATE_PREV: return style.gapAfterPrev;
    case CHILD_CANDIDATE_SCROLL: return style.gapAfterScroll;
    default: return 0;
    }
}

// Side controls take their widths from the right edge first, and the rows share what remains.
// Hidden children take no room.
void Size(CtlImeCand *c, const FrameMsgSize *size) {
    const FrameId id = c->frameId;
    const CtlImeCandStyle style = Style(id);
    const float h = size->height;
    float x = size->width;
    for (int32_t code : s_sideChildren) {
        const FrameId child = FrameGetChild(id, code);
        if (!child || !FrameIsShown(child))
            continue;
        const float w = FrameGetPreferredSize(child, x, h).w;
        FrameSetRect(child, {x - w, 0}, {w, h});
        // From a width of 300, a control 40 wide with a gap of 2 is put at 260 and leaves 258.
        x = std::max(0.0f, x - w - Gap(style, code));
    }
    const bool vertical = c->orientation != 0;
    float top = h, left = 0;
    for (int32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const FrameId row = FrameGetChild(id, code);
        if (!row || !FrameIsShown(row))
            continue;
        if (vertical) {
            // Heights count upwards, so the first row lies at the top: in a height of 100, a row
            // 20 high is put at 80 and the next goes below it.
            const float rh = FrameGetPreferredSize(row, x, std::max(0.0f, top)).h;
            FrameSetRect(row, {0, top - rh}, {x, rh});
            top -= rh;
        } else {
            // Rows are cut to the width left, down to zero, so that they do not run under the side
            // controls.
            const float rw = std::min(FrameGetPreferredSize(row, std::max(0.0f, x - left), h).w, x - left);
            FrameSetRect(row, {left, 0}, {std::max(0.0f, rw), h});
            left += std::max(0.0f, rw);
        }
    }
}

// Down, the widest row sets the width and the heights add up; across, it is the other way round.
// Side controls add their widths and gaps but no height.
void Measure(CtlImeCand *c, const FrameMsgMeasure *m) {
    const FrameId id = c->frameId;
    const CtlImeCandStyle style = Style(id);
    const bool vertical = c->orientation != 0;
    float w = vertical ? style.minWidthVert : 0, h = 0;
    for (int32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const FrameId row = FrameGetChild(id, code);
        if (!row || !FrameIsShown(row))
            continue;
        // Rows are measured with practically no height limit, so the window asks for the full
        // height they want.
        const FrameSize s = FrameGetPreferredSize(row, m->maxWidth, UNBOUNDED);
        if (vertical) {
            w = std::max(w, s.w);
            h += s.h;
        } else {
            w += s.w;
            h = std::max(h, s.h);
        }
    }
    for (int32_t code : s_sideChildren) {
        const FrameId child = FrameGetChild(id, code);
        if (!child || !FrameIsShown(child))
            continue;
        w += Gap(style, code) + FrameGetPreferredSize(child, std::max(0.0f, m->maxWidth - w), m->maxHeight).w;
    }
    m->size[0] = w;
    m->size[1] = h;
}

}  // namespace

int32_t CtlImeCandProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATED: {
        CtlInstanceCreate<CtlImeCand>(hdr)->frameId = id;
        const CtlImeCandStyle style = Style(id);
        // Asking for the style sends a message whose handler could destroy the window, so no
        // children are made in a dead one.
        if (!FrameIsValid(id))
            return 0;
        FrameCreate(id, 0x20000, CHILD_CANDIDATE_NEXT, style.nextProc, 0, nullptr);
        FrameCreate(id, 0x20000, CHILD_CANDIDATE_PREV, style.prevProc, 0, nullptr);
        // All the rows are made once, here; Refresh then only shows, hides and refills them.
        for (int32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
            FrameCreate(id, 0x4300, code, style.rowProc, 0, nullptr);
        FrameCreate(id, 0, CHILD_CANDIDATE_SCROLL, style.scrollProc, 0, nullptr);
        FrameCreate(id, 0x90000, CHILD_CANDIDATE_PAGE_TEXT, style.pageTextProc, 0, nullptr);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (auto *c = reinterpret_cast<CtlImeCand *>(*hdr->param))
            CtlInstanceFree(hdr, c);
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & 1u) {
            CtlDrawSolid(id, paint->frame, 0x80000000, 0, nullptr);
        }
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        ChildNotify(CtlInstanceGet<CtlImeCand>(hdr), static_cast<const FrameMsgNotify *>(msg));
        // A click or scroll may have closed the window, and then the message must not go on to the
        // base.
        if (!FrameIsValid(id))
            return 0;
        break;
    case FRAME_MSG_SIZE:
        Size(CtlInstanceGet<CtlImeCand>(hdr), static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        Measure(CtlInstanceGet<CtlImeCand>(hdr), static_cast<const FrameMsgMeasure *>(msg));
        return 0;
    case CTL_IME_CAND_MSG_SET_LIST:
        ASSERTMSG(msg, "candidates");
        SetList(CtlInstanceGet<CtlImeCand>(hdr), static_cast<const FrameMsgImeCand *>(msg));
        return 0;
    case CTL_IME_CAND_MSG_GET_STYLE:
        return 0;  // the defaults stand
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
