/*
 * Turns the spreads of an open book: mouse input and page requests set a target, and each tick
 * moves the turning page toward it and tells the two sheet children. One BkBook per frame holds
 * the turn state, its pointer kept in the frame's param slot. Press, drag, release and go-to calls
 * change that state without touching the sheets; BkBookFlipStep then moves the position and opens
 * the next spread when a turn settles, and UpdateSheets hands the pages to the sheets. m_pageFront
 * is the spread lying open and m_pageTarget the one wanted.
 */
#include "ui/game/book/bookflip.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtltime.h"
#include "const/constitem.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frrect.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/book/booksheet.h"
#include "ui/uiservices.h"

namespace {

constexpr float SMOOTH_MOUSE = 0.15f;
constexpr float SMOOTH_PROGRAM = 0.1f;
// A forward turn released left of this x completes; at 332.8 or beyond the page runs back, unless
// press and release share a corner.
constexpr float FORWARD_GIVE_UP_X = 332.8f;  // 0.65 of the book
constexpr float BACKWARD_GIVE_UP_X = 179.2f;  // 0.35 of the book
constexpr uint32_t QUICK_TURN_MS = 1000;
// BkBook starts with this in m_pageFront and m_pageTarget. Being the largest unsigned value, it is
// never below a page count, so CheckSpread refuses it.
constexpr uint32_t NO_SPREAD = 0xFFFFFFFF;
constexpr uint32_t STYLE_CONTENTS = 0x1000000;
// One past the child codes 0 to 3, so it can't be mistaken for a child of the book.
constexpr int32_t SHEET_CODE_NONE = 4;  // CTL_EX
constexpr uint32_t MSG_GET_BOOK = 0x7FFFFF00;
constexpr FrameSize BUTTON_SIZE{64, 36};
// With a width of 64 the buttons span 506 to 570 and -58 to 6, so each overlaps the book by 6
// units and sticks out by 58.
constexpr FramePoint CLOSE_AT{506, 380}, CONTENTS_AT{-58, 380};

struct HitRegion {
    float x0, y0, x1, y1;
};
// The first match wins, so the corners must stay ahead of the half pages that contain them. y
// grows upward: the rows starting at y 0 are the bottom corners.
constexpr HitRegion HIT_REGIONS[PAGE_ELEMENTS] = {
    {0, 0, 64, 64}, {448, 0, 512, 64}, {0, 386, 64, 450}, {448, 386, 512, 450}, {0, 0, 256, 450}, {256, 0, 512, 450},
};

void PlayUiSound(uint32_t fileId) {
    char16_t path[3];
    UiPlaySound(UiArtPath(fileId, path), 0);
}

// Shared by every book frame and never null, because BkBookSetSoundProc swaps null for the
// default; Play relies on that.
BkBookSoundProc s_playSound = PlayUiSound;

void Play(uint32_t fileId) {
    s_playSound(fileId);
}

bool RegionIsRight(uint32_t region) {
    return region == 1 || region == 3 || region == 5;
}

float BkClamp(float x) {
    return std::clamp(x, 0.0f, BK_BOOK_WIDTH);
}

// Counts the contents as spread 0, so valid spreads run from 0 to the count less one. A count of 0
// makes CheckSpread refuse every spread.
uint32_t OpenPageCount() {
    const BkContext *context = BkContextGet();
    return context && context->book != ITEM_BOOKS ? context->bookDef.pageCount : 0;
}

bool CheckSpread(const BkBook &book, uint32_t spread) {
    if (spread < book.m_pageCount)
        return true;
    LogMsgA(2, "Book: spread %u is outside the book's %u spreads; no turn.\n", spread, book.m_pageCount);
    return false;
}

// The sheet child showing a page, SHEET_CODE_NONE when neither does.
int32_t SheetOf(const BkBook &book, int32_t page) {
    if (book.sheet[0].page == page)
        return 0;
    if (book.sheet[1].page == page)
        return 1;
    return SHEET_CODE_NONE;
}

void SendSheetPage(FrameId frame, const BkBook &book, int32_t code) {
    if (const FrameId sheet = FrameGetChild(frame, code)) {
        const int32_t page = book.sheet[code].page;
        FrameSendMsg(sheet, BK_SHEET_MSG_PAGE, &page, nullptr);
    }
}

// Steps the turn, then gives the turning page to the front sheet and the open spread to the back
// one. A page stays on the sheet that already shows it, and the roles swap instead: after a turn
// from 2 to 3, the sheet that carried 3 as the front becomes the back, and no page has to be sent
// for it.
void UpdateSheets(FrameId frame, BkBook *book, float seconds) {
    const BkContext *context = BkContextGet();
    if (!context || context->book == ITEM_BOOKS)
        return;
    BkBookFlipStep(book, seconds);
    int32_t front = SheetOf(*book, book->flippingPage);
    int32_t back = SheetOf(*book, int32_t(book->m_pageFront));
    if (front == SHEET_CODE_NONE)
        front = back == 0 ? 1 : 0;
    // Both lookups can hit the same sheet, for instance when both pages are -1 before a book is
    // opened. The two roles need different sheets, so the back one moves over.
    if (back == SHEET_CODE_NONE || back == front)
        back = front == 0 ? 1 : 0;
    const BkSheetTurn next[2] = {{0, book->flippingPage}, {1, int32_t(book->m_pageFront)}};
    const int32_t codes[2] = {front, back};
    for (int i = 0; i < 2; ++i) {
        BkSheetTurn &sheet = book->sheet[codes[i]];
        // Compared before the entry is overwritten; the page message goes out only for a new page,
        // while the turn message below goes out on each update.
        const bool changed = sheet.page != next[i].page;
        sheet = next[i];
        if (changed)
            SendSheetPage(frame, *book, codes[i]);
    }
    for (int i = 0; i < 2; ++i) {
        const FrameId sheet = FrameGetChild(frame, codes[i]);
        if (!sheet)
            continue;
        // Set on each update because the sheets trade roles whenever a turn ends.
        FrameSetLayer(sheet, i == 0 ? 0 : -1);
        // Without a page turning in, the back sheet covers the whole book.
        const uint32_t side = i == 1 && book->flippingPage < 0 ? BK_SIDE_NONE : book->side;
        const BkTurnMsg turn{book->position, book->sheet[codes[i]].isBack, side};
        FrameSendMsg(sheet, BK_SHEET_MSG_TURN, &turn, nullptr);
    }
}

void SendSheetPages(FrameId frame, const BkBook &book) {
    SendSheetPage(frame, book, 0);
    SendSheetPage(frame, book, 1);
}

// Shows the spread at once, with no turn and no sound. If the spread is refused, only the page
// count changes and the sheets get their current pages again.
void BkBookReset(FrameId frame, BkBook *book, uint32_t spread) {
    book->m_pageCount = OpenPageCount();
    if (spread != NO_SPREAD && CheckSpread(*book, spread)) {
        book->flags &= ~BK_FLAG_SOUND_EACH_TURN;
        book->position = book->target = 0;
        book->velocity = 0;
        book->smoothingTime = SMOOTH_PROGRAM;
        book->m_pageTarget = book->m_pageFront = spread;
        book->grab = PAGE_ELEMENTS;
        book->flippingPage = -1;
        book->side = BK_SIDE_NONE;
        UpdateSheets(frame, book, 0);
    }
    // UpdateSheets sends only changed page numbers, but the same number may now belong to another
    // book, so both pages are sent regardless.
    SendSheetPages(frame, *book);
}

// Turns child notifications into parent notifications or page skips. The sheets' child codes 0 and
// 1 double as indexes into book->sheet, so they must keep those values.
void OnChildNotify(FrameId frame, BkBook *book, const FrameMsgNotify *n) {
    switch (n->childCode) {
    case BK_BOOK_CLOSE:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            FrameNotifyParent(frame, BK_NOTIFY_CLOSE, 0, 0);
        return;
    case BK_BOOK_CONTENTS:
        if (n->notifyCode == CTLBTN_NOTIFY_CLICK)
            BkBookSkipToPage(book, PAGE_INDEX_TOC);
        return;
    case BK_BOOK_SHEET0:
    case BK_BOOK_SHEET1:
        break;
    default:
        return;
    }
    switch (n->notifyCode) {
    case BK_SHEET_NOTIFY_ACTION:
        FrameNotifyParent(frame, BK_NOTIFY_ACTION, 0, 0);
        break;
    case BK_SHEET_NOTIFY_ADD:
    case BK_SHEET_NOTIFY_TOC_ADD:
        FrameNotifyParent(frame, BK_NOTIFY_INSERT, n->param1, 0);
        break;
    case BK_SHEET_NOTIFY_REMOVE:
        FrameNotifyParent(frame, BK_NOTIFY_REMOVE, book->sheet[n->childCode].page, 0);
        break;
    case BK_SHEET_NOTIFY_GO_TO:
        // A negative page would become a huge spread in the cast, so it is dropped here without a
        // log line.
        if (n->param1 >= 0)
            BkBookSkipToPage(book, uint32_t(n->param1));
        break;
    default:
        break;
    }
}

void OnCreate(FrameId frame) {
    BkArtLoad(BK_KIND_FLIP);
    for (int32_t code : {BK_BOOK_SHEET0, BK_BOOK_SHEET1})
        FrameCreate(frame, 0, code, BkSheetProc, 0, code == BK_BOOK_SHEET0 ? u"Sheet0" : u"Sheet1");
    // Back sheet at -1, front sheet at 0, buttons at 1, which keeps the buttons above the pages
    // they overlap.
    FrameSetLayer(FrameGetChild(frame, BK_BOOK_SHEET1), -1);
    const FrameId close = FrameCreate(frame, BK_BIG_BUTTON_CLOSE, BK_BOOK_CLOSE, BkBigButtonProc, 0, u"BtnClose");
    const FrameId contents = FrameCreate(frame, STYLE_CONTENTS, BK_BOOK_CONTENTS, BkBigButtonProc, 0, u"BtnContents");
    for (FrameId button : {close, contents})
        if (button)
            FrameSetLayer(button, 1);
    FrameRegisterMsg(frame, FRAME_MSG_TICK);
    char16_t path[3];
    FrameSetCursorArt(frame, UiArtPath(BK_CURSOR_ART, path), {7, 14});
}

void OnSize(FrameId frame) {
    for (int32_t code : {BK_BOOK_SHEET0, BK_BOOK_SHEET1})
        if (const FrameId sheet = FrameGetChild(frame, code))
            FrameSetRect(sheet, {0, 0}, {BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
    if (const FrameId close = FrameGetChild(frame, BK_BOOK_CLOSE))
        FrameSetRect(close, CLOSE_AT, BUTTON_SIZE);
    if (const FrameId contents = FrameGetChild(frame, BK_BOOK_CONTENTS))
        FrameSetRect(contents, CONTENTS_AT, BUTTON_SIZE);
}

}  // namespace

void BkBookSetSoundProc(BkBookSoundProc proc) {
    s_playSound = proc ? proc : PlayUiSound;
}

// The left and bottom edges belong to a region, the right and top ones don't: x 256 is on the
// right page, x 512 is outside.
uint32_t BkBookHitTest(FramePoint p) {
    for (uint32_t r = 0; r < PAGE_ELEMENTS; ++r) {
        const HitRegion &h = HIT_REGIONS[r];
        if (h.x0 <= p.x && p.x < h.x1 && h.y0 <= p.y && p.y < h.y1)
            return r;
    }
    return PAGE_ELEMENTS;
}

// Moves the position one damped step and, once it has settled, opens the next spread of a chain.
// Going from 2 to 4, page 3 turns from 512 to 0, then 3 becomes the open spread and page 4 starts
// again at 512; when that settles, 4 is open and flippingPage returns to -1.
void BkBookFlipStep(BkBook *book, float seconds) {
    if (book->position != book->target) {
        SmoothDamp s{book->smoothingTime, book->position, book->target, book->velocity};
        MathSmoothDamp(&s, seconds);
        book->position = s.current;
        book->velocity = s.velocity;
        // Damping closes in on the target ever more slowly. The snap makes the two exactly equal,
        // which the test below needs to see the turn as finished.
        if (std::fabs(book->position - book->target) < 1)
            book->position = book->target;
    }
    // A held page may rest exactly at the pointer, so a grab blocks the advance as well.
    if (book->m_pageTarget == book->m_pageFront || book->grab != PAGE_ELEMENTS || book->position != book->target)
        return;
    const uint32_t old = book->m_pageFront;
    const bool forward = old < book->m_pageTarget;
    book->m_pageFront = forward ? old + 1 : old - 1;
    if (book->m_pageFront == book->m_pageTarget) {
        book->flippingPage = -1;
        return;
    }
    book->position = forward ? BK_BOOK_WIDTH : 0;
    book->target = forward ? 0 : BK_BOOK_WIDTH;
    // Relative to the spread that was open before this step: old + 1 has just become the open one,
    // so old + 2 is the next page to turn.
    book->flippingPage = forward ? int32_t(old) + 2 : int32_t(old) - 2;
    if (book->flags & BK_FLAG_SOUND_EACH_TURN)
        Play(BK_SOUND_TURN);
}

// Starts the first turn toward the spread, or opens it directly when immediate; BkBookFlipStep
// does the remaining turns. A refused spread leaves the state untouched.
bool BkBookGoToPage(BkBook *book, uint32_t spread, bool immediate) {
    if (!CheckSpread(*book, spread))
        return false;
    // Read before the target changes. A page already in motion keeps its position and heads for
    // the new target instead of jumping back to an edge.
    const bool moving = book->target != book->position;
    book->m_pageTarget = spread;
    book->grab = PAGE_ELEMENTS;
    const uint32_t f = book->m_pageFront;
    if (immediate) {
        book->position = book->target = 0;
        book->m_pageFront = spread;
        book->flippingPage = -1;
        book->side = BK_SIDE_NONE;
    } else if (f < spread) {
        book->target = 0;
        if (!moving)
            book->position = BK_BOOK_WIDTH;
        book->side = BK_SIDE_FORWARD;
        book->flippingPage = int32_t(f) + 1;
    } else if (spread < f) {
        book->target = BK_BOOK_WIDTH;
        if (!moving)
            book->position = 0;
        book->side = BK_SIDE_BACKWARD;
        book->flippingPage = int32_t(f) - 1;
    }
    book->flags &= ~BK_FLAG_SOUND_EACH_TURN;
    if (!immediate) {
        const uint32_t distance = f < spread ? spread - f : f - spread;
        // Distances 0 to 2 play the single turn sound now and again as each further turn starts,
        // so two spreads give two sounds. From 3 on, one sound covers the whole chain.
        if (distance < 3) {
            book->flags |= BK_FLAG_SOUND_EACH_TURN;
            Play(BK_SOUND_TURN);
        } else {
            Play(BK_SOUND_MANY);
        }
    }
    book->smoothingTime = SMOOTH_PROGRAM;
    return true;
}

// Limits a long journey to three visible turns by first opening a spread three short of the goal:
// from 0 to 9 it opens 6 and turns 7, 8 and 9; from 9 to 1 it opens 4 and turns 3, 2 and 1.
bool BkBookSkipToPage(BkBook *book, uint32_t spread) {
    if (!CheckSpread(*book, spread))
        return false;
    const uint32_t f = book->m_pageFront;
    uint32_t jump = NO_SPREAD;
    // Without the NO_SPREAD test, 0xFFFFFFFF + 4 would wrap to 3 and pass for a nearby spread.
    if (f != NO_SPREAD && spread >= f + 4)
        jump = spread - 3;
    else if (f != NO_SPREAD && f >= spread + 4)
        jump = spread + 3;
    if (jump != NO_SPREAD) {
        book->flags &= ~BK_FLAG_SOUND_EACH_TURN;
        // Equal position and target tell BkBookGoToPage that nothing is moving, so the first turn
        // starts from its edge.
        book->position = book->target = 0;
        book->smoothingTime = SMOOTH_PROGRAM;
        book->side = BK_SIDE_NONE;
        book->flippingPage = -1;
        book->m_pageFront = book->m_pageTarget = jump;
        book->grab = PAGE_ELEMENTS;
    }
    return BkBookGoToPage(book, spread, false);
}

// Grabs a page at its outer edge and lets it glide to the pointer: a press at x 400 on spread 2
// sets position 512, target 400 and flippingPage 3. Presses are ignored while a completed turn or
// chain runs, and where there is no page to turn to.
void BkBookPress(BkBook *book, FramePoint point, uint32_t now) {
    if (book->m_pageTarget != book->m_pageFront || book->m_pageFront >= book->m_pageCount)
        return;
    const uint32_t region = BkBookHitTest(point);
    if (region == PAGE_ELEMENTS)
        return;
    float start;
    uint32_t side;
    if (RegionIsRight(region)) {
        if (book->m_pageCount == book->m_pageFront + 1)
            return;
        start = BK_BOOK_WIDTH;
        side = BK_SIDE_FORWARD;
        book->flippingPage = int32_t(book->m_pageFront) + 1;
    } else {
        if (book->m_pageFront == PAGE_INDEX_TOC)
            return;
        start = 0;
        side = BK_SIDE_BACKWARD;
        book->flippingPage = int32_t(book->m_pageFront) - 1;
    }
    book->position = start;
    book->velocity = 0;
    book->smoothingTime = SMOOTH_MOUSE;
    book->target = BkClamp(point.x);
    book->side = side;
    book->grab = region;
    book->pressTime = now;
}

void BkBookDrag(BkBook *book, FramePoint point) {
    if (book->grab != PAGE_ELEMENTS)
        book->target = BkClamp(point.x);
}

// Decides whether the held page goes over or falls back. A press and release in the same corner
// counts as a click and turns the page even though x never crossed the limit.
void BkBookRelease(BkBook *book, FramePoint point, uint32_t now) {
    if (book->grab == PAGE_ELEMENTS)
        return;
    uint32_t region = BkBookHitTest(point);
    if (region == PAGE_ELEMENTS)
        region = point.x < BK_HALF_WIDTH ? 4 : 5;
    const bool forward = book->side == BK_SIDE_FORWARD;
    const bool complete = (book->grab < 4 && region == book->grab) ||
                          (book->side == BK_SIDE_BACKWARD && point.x > BACKWARD_GIVE_UP_X) ||
                          (forward && point.x < FORWARD_GIVE_UP_X);
    if (complete) {
        // BkBookPress refuses the first and last spread's outer sides, so the neighbour exists and
        // front - 1 can't wrap below 0.
        book->m_pageTarget = forward ? book->m_pageFront + 1 : book->m_pageFront - 1;
        book->target = forward ? 0 : BK_BOOK_WIDTH;
    } else {
        book->m_pageTarget = book->m_pageFront;
        book->target = forward ? BK_BOOK_WIDTH : 0;
    }
    // Unsigned subtraction stays right when the clock wraps: 0x10 - 0xFFFFFF00 is 272 ms.
    Play(complete && now - book->pressTime < QUICK_TURN_MS ? BK_SOUND_TURN : BK_SOUND_SLOW);
    // Lets BkBookFlipStep open the new spread once the page settles.
    book->grab = PAGE_ELEMENTS;
}

// The class check comes first because only BkBookProc is known to answer this message. The frame
// owns the result, which is valid until the frame is destroyed.
BkBook *BkBookGet(FrameId frame) {
    BkBook *book = nullptr;
    if (frame && FrameHasClass(frame, BkBookProc))
        FrameSendMsg(frame, MSG_GET_BOOK, nullptr, &book);
    return book;
}

// Cases that break also pass the message on to FrameDefProc; those that return keep it.
int32_t BkBookProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    auto *book = hdr->param ? reinterpret_cast<BkBook *>(*hdr->param) : nullptr;
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (hdr->param && !book) {
            *hdr->param = reinterpret_cast<uintptr_t>(new BkBook());
            OnCreate(frame);
        }
        break;
    case FRAME_MSG_DESTROY:
        // Clearing the slot after the delete makes later messages find a null book, which the
        // other cases check for.
        delete book;
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_SIZE:
        OnSize(frame);
        break;
    case FRAME_MSG_MEASURE:
        if (msg) {
            const auto *m = static_cast<const FrameMsgMeasure *>(msg);
            m->size[0] = BK_BOOK_WIDTH;
            m->size[1] = BK_BOOK_HEIGHT;
        }
        return 0;
    case FRAME_MSG_TICK:
        if (book && msg)
            UpdateSheets(frame, book, static_cast<const FrameMsgTick *>(msg)->smoothed);
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        if (book && msg && static_cast<const FrameMsgMouse *>(msg)->button == 0) {
            const auto *m = static_cast<const FrameMsgMouse *>(msg);
            BkBookPress(book, {m->x, m->y}, TimeGetMs());
        }
        break;
    case FRAME_MSG_MOUSE_MOVE:
        if (book && msg) {
            const auto *m = static_cast<const FrameMsgMouse *>(msg);
            // Bit 0 is the first button, the same one that press and release handle.
            if (m->buttonState & 1)
                BkBookDrag(book, {m->x, m->y});
        }
        break;
    case FRAME_MSG_MOUSE_UP:
        if (book && msg && static_cast<const FrameMsgMouse *>(msg)->button == 0) {
            const auto *m = static_cast<const FrameMsgMouse *>(msg);
            BkBookRelease(book, {m->x, m->y}, TimeGetMs());
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        if (book && msg)
            OnChildNotify(frame, book, static_cast<const FrameMsgNotify *>(msg));
        break;
    case BK_BOOK_MSG_OPEN:
        if (book)
            BkBookReset(frame, book, PAGE_INDEX_TOC);
        return 0;
    case BK_BOOK_MSG_REFRESH:
        if (book) {
            book->m_pageCount = OpenPageCount();
            // The count was just read again and may have shrunk: with spread 17 open and 5 spreads
            // left, the book goes back to the contents.
            if (book->m_pageFront >= book->m_pageCount || book->m_pageTarget >= book->m_pageCount)
                BkBookReset(frame, book, PAGE_INDEX_TOC);
            else
                SendSheetPages(frame, *book);
        }
        return 0;
    case BK_BOOK_MSG_REDRAW:
        if (book)
            SendSheetPages(frame, *book);
        return 0;
    case MSG_GET_BOOK:
        if (out)
            *static_cast<BkBook **>(out) = book;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
