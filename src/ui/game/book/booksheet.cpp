/*
 * Draws one sheet of an open book and the folded look of a sheet being turned. A sheet frame owns
 * two half-page holders, either a page spread or the two contents pages, and two shade strips
 * beside the fold. The page message decides which halves exist; the turn message then places them
 * from BkSheetGetTurnGeometry, so it has no effect until a page has been set. A holder clips a
 * full-size page to the part that shows and passes messages down and notifications up, and the
 * page base paints the paper behind the content.
 */
#include "ui/game/book/booksheet.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/rtllog.h"
#include "const/constitem.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/game/book/bookart.h"
#include "ui/game/book/bookreader.h"
#include "ui/game/book/bookspread.h"
#include "ui/game/book/booktoc.h"

namespace {

constexpr uint32_t MOUSE_ALL = 0xFFFFFFFF;
// Private to this file: BkPageBaseGetArt uses it to read the state held by BkPageBaseProc.
constexpr uint32_t MSG_GET_BASE = 0x7FFFFF47;
// A turning half must be wider than this to be drawn.
constexpr float HALF_MIN_SHOWN = 8;
constexpr float STRIP_MAX_W = 128;
constexpr float FADE_EDGE = 64;
constexpr float FOLD_HALF = 20;
// Half-open page ranges: the left contents page lists 1 to 9 and the right one 10 to 18.
constexpr uint32_t TOC_LEFT_FIRST = 1, TOC_RIGHT_FIRST = 10, TOC_RIGHT_END = 19;

// State of one sheet, kept in its frame's parameter slot. A page of -1 means that it has no
// halves.
struct BkSheet {
    int32_t page = -1;
    FrameRect placed[2] = {};  // x, width, child offset of each half as last set
};

// State of one half page's paper. While the side is BK_PAGE_SIDE_NONE no paper is painted.
struct BkPageBase {
    uint32_t variant = 0;
    uint32_t side = BK_PAGE_SIDE_NONE;
};

// Index 0 belongs to strip A and 1 to strip B. The flag is kept per class, not per frame, and is
// read when the strip paints.
uint32_t s_mirror[2];  // per strip class

float Round(float v) {
    return std::round(v);
}

uint32_t OpenBookType() {
    const BkContext *context = BkContextGet();
    return context ? context->bookDef.bookType : BK_KIND_FLIP;
}

// Gives 0 while no book is open, which makes both contents ranges empty.
uint32_t OpenPageCount() {
    const BkContext *context = BkContextGet();
    return context && context->book != ITEM_BOOKS ? context->bookDef.pageCount : 0;
}

// Returns the holder already there with its content untouched, so moving from spread to spread
// reuses the page frames. A new holder gets its content at once.
FrameId CreateHolder(FrameId sheet, int32_t code, FrameProc content, const char16_t *name) {
    if (const FrameId existing = FrameGetChild(sheet, code))
        return existing;
    const FrameId holder = FrameCreate(sheet, 0, code, BkPageHolderProc, 0, name);
    if (!holder)
        return 0;
    const BkHolderContent c{0, content, 0};
    FrameSendMsg(holder, BK_HOLDER_MSG_CONTENT, &c, nullptr);
    return holder;
}

void DestroyChild(FrameId parent, int32_t code) {
    if (const FrameId child = FrameGetChild(parent, code))
        FrameDestroy(child);
}

// A negative page removes all four halves, page 0 builds the contents pair and other pages build
// the spread pair. The pair not wanted is destroyed first, since SheetSetTurn looks for the spread
// halves before the contents halves.
void SheetSetPage(FrameId sheet, BkSheet *s, int32_t page) {
    s->page = page;
    // Forgetting the old places makes the next turn message repaint both halves: a shown half has
    // a width above 0, so it differs from the cleared record.
    s->placed[0] = s->placed[1] = {};
    if (page < 0) {
        for (int32_t code : {BK_SHEET_LEFT, BK_SHEET_RIGHT, BK_SHEET_TOC_LEFT, BK_SHEET_TOC_RIGHT})
            DestroyChild(sheet, code);
        return;
    }
    if (page == int32_t(PAGE_INDEX_TOC)) {
        DestroyChild(sheet, BK_SHEET_LEFT);
        DestroyChild(sheet, BK_SHEET_RIGHT);
        const FrameId left = CreateHolder(sheet, BK_SHEET_TOC_LEFT, BkTocPageProc, u"TocLeft");
        const FrameId right = CreateHolder(sheet, BK_SHEET_TOC_RIGHT, BkTocPageProc, u"TocRight");
        FrameInvalidateLayout(sheet);
        const uint32_t count = OpenPageCount();
        // Both ends are cut to the page count. With a count of 5 the left range is 1 to 5,
        // exclusive, which is pages 1 to 4, and the right range is 5 to 5, which is empty.
        const BkTocDef l{std::min(count, TOC_LEFT_FIRST), std::min(count, TOC_RIGHT_FIRST), BK_PAGE_SIDE_LEFT};
        const BkTocDef r{std::min(count, TOC_RIGHT_FIRST), std::min(count, TOC_RIGHT_END), BK_PAGE_SIDE_RIGHT};
        if (left)
            FrameSendMsg(left, BK_TOC_MSG_FILL, &l, nullptr);
        if (right)
            FrameSendMsg(right, BK_TOC_MSG_FILL, &r, nullptr);
        return;
    }
    DestroyChild(sheet, BK_SHEET_TOC_LEFT);
    DestroyChild(sheet, BK_SHEET_TOC_RIGHT);
    const FrameId left = CreateHolder(sheet, BK_SHEET_LEFT, BkPageLeftProc, u"PageLeft");
    const FrameId right = CreateHolder(sheet, BK_SHEET_RIGHT, BkPageRightProc, u"PageRight");
    FrameInvalidateLayout(sheet);
    // The message goes to the holder, which hands it on to the page inside.
    for (FrameId half : {left, right})
        if (half)
            FrameSendMsg(half, BK_SPREAD_MSG_PAGE, &page, nullptr);
}

void Show(FrameId frame, bool show) {
    if (frame)
        FrameShow(frame, show);
}

// Places a half; a half whose place changed repaints its page for the
// part it now shows.
void PlaceHalf(FrameId half, FrameRect *last, float x, float w, float offset) {
    // The holder gets the visible width while the offset slides the full-width page beneath it. A
    // negative offset therefore shows the right-hand part of the page.
    FrameSetRect(half, {x, 0}, {w, BK_BOOK_HEIGHT});
    FrameSetChildOffset(half, {offset, 0});
    const FrameRect now{x, w, offset, 0};
    // The rectangle is only a record of x, width and offset; its last field is always 0 and needs
    // no comparison.
    if (now.x0 == last->x0 && now.y0 == last->y0 && now.x1 == last->x1)
        return;
    *last = now;
    if (const FrameId page = FrameGetChild(half, 0))
        FrameInvalidate(page);
}

// Expects the halves to exist already and otherwise does nothing. Strips are optional, and each
// use tests for them.
void SheetSetTurn(FrameId sheet, BkSheet *s, const BkTurnMsg &turn) {
    FrameId halfA = FrameGetChild(sheet, BK_SHEET_LEFT);
    FrameId halfB = FrameGetChild(sheet, BK_SHEET_RIGHT);
    if (!halfA || !halfB) {
        halfA = FrameGetChild(sheet, BK_SHEET_TOC_LEFT);
        halfB = FrameGetChild(sheet, BK_SHEET_TOC_RIGHT);
    }
    if (!halfA || !halfB)
        return;
    const FrameId stripA = FrameGetChild(sheet, BK_SHEET_SHADE_A);
    const FrameId stripB = FrameGetChild(sheet, BK_SHEET_SHADE_B);
    const BkTurnGeometry g = BkSheetGetTurnGeometry(turn.position, turn.isBack, turn.side);
    if (g.hidden) {
        for (FrameId f : {halfA, halfB, stripA, stripB})
            Show(f, false);
        return;
    }
    Show(halfA, g.showA);
    Show(halfB, g.showB);
    if (g.showA)
        PlaceHalf(halfA, &s->placed[0], Round(g.xA) + 0.5f, Round(g.w), 0);
    if (g.showB)
        PlaceHalf(halfB, &s->placed[1], Round(g.xB), Round(g.w), g.offB);
    // In a backward turn the two strips trade places around the fold.
    const FrameId left = g.swapped ? stripB : stripA;
    const FrameId right = g.swapped ? stripA : stripB;
    Show(left, g.stripLeft);
    Show(right, g.stripRight);
    if (!g.stripLeft && !g.stripRight)
        return;
    // Both strips get the flag, so each class is up to date before its strip is moved.
    for (FrameId strip : {stripA, stripB})
        if (strip)
            FrameSendMsg(strip, BK_SHADE_MSG_MIRROR, &g.mirror, nullptr);
    const FrameSize size{g.stripW, BK_BOOK_HEIGHT};
    // The left strip ends half a unit past the fold and the right one starts half a unit before
    // it, so they overlap by one unit and leave no gap.
    if (left)
        FrameSetRect(left, {g.xB - g.stripW + 0.5f, 0}, size);
    if (right)
        FrameSetRect(right, {g.xB - 0.5f, 0}, size);
    // A strip whose size changed repaints by itself; the same size keeps
    // its picture, so the strips are not invalidated every tick.
    for (FrameId strip : {left, right})
        if (strip)
            FrameSetOpacity(strip, g.alpha);
}

// Translates a half's notification into the sheet's own codes. Adding a page from the contents
// gets a different code from adding it on a spread, so the parent can tell them apart. Action and
// remove carry no page.
void SheetOnNotify(FrameId sheet, const FrameMsgNotify *n) {
    const bool spread = n->childCode == BK_SHEET_LEFT || n->childCode == BK_SHEET_RIGHT;
    const bool toc = n->childCode == BK_SHEET_TOC_LEFT || n->childCode == BK_SHEET_TOC_RIGHT;
    if (spread) {
        if (n->notifyCode == BK_HALF_NOTIFY_ADD)
            FrameNotifyParent(sheet, BK_SHEET_NOTIFY_ADD, n->param1, 0);
        else if (n->notifyCode == BK_HALF_NOTIFY_ACTION)
            FrameNotifyParent(sheet, BK_SHEET_NOTIFY_ACTION, 0, 0);
        else if (n->notifyCode == BK_HALF_NOTIFY_REMOVE)
            FrameNotifyParent(sheet, BK_SHEET_NOTIFY_REMOVE, 0, 0);
    } else if (toc) {
        if (n->notifyCode == BK_HALF_NOTIFY_ADD)
            FrameNotifyParent(sheet, BK_SHEET_NOTIFY_TOC_ADD, n->param1, 0);
        else if (n->notifyCode == BK_HALF_NOTIFY_GO_TO)
            FrameNotifyParent(sheet, BK_SHEET_NOTIFY_GO_TO, n->param1, 0);
    }
}

void Measure(const void *msg, float w, float h) {
    if (!msg)
        return;
    const auto *m = static_cast<const FrameMsgMeasure *>(msg);
    m->size[0] = w;
    m->size[1] = h;
}

// The frame's parameter slot holds the object. Null comes back before creation and after
// destruction.
template <class T>
T *Object(const FrameMsgHdr *hdr) {
    return hdr->param ? reinterpret_cast<T *>(*hdr->param) : nullptr;
}

// A repeated create message returns the existing object instead of leaking it.
template <class T>
T *CreateObject(const FrameMsgHdr *hdr) {
    if (!hdr->param || *hdr->param)
        return Object<T>(hdr);
    T *object = new T();
    *hdr->param = reinterpret_cast<uintptr_t>(object);
    return object;
}

template <class T>
void DestroyObject(const FrameMsgHdr *hdr) {
    delete Object<T>(hdr);
    // Clearing the slot makes later messages find no object instead of a deleted one.
    if (hdr->param)
        *hdr->param = 0;
}

// Both strips draw one art file stretched over the frame, edges swapped
// when their class's mirror flag is set.
int32_t ShadeProc(uint32_t cls, uint32_t art, const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, MOUSE_ALL);
        break;
    case BK_SHADE_MSG_MIRROR:
        // The turn sends the flag on every step, so the strip repaints only when it changes.
        if (msg && *static_cast<const uint32_t *>(msg) != s_mirror[cls]) {
            s_mirror[cls] = *static_cast<const uint32_t *>(msg);
            FrameInvalidate(hdr->frameId);
        }
        return 0;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint && (paint->layers & 1)) {
            if (HGrMaterial material = BkArtGetMaterial(art)) {
                const FrameRect rect = paint->frame;
                const bool mirror = s_mirror[cls] != 0;
                // Mirroring runs the texture backwards: scale -1 with offset 1 goes from 1 at the
                // left edge to 0 at the right.
                FrameContentAddMaterial(hdr->frameId, &rect, material, {mirror ? -1.0f : 1.0f, 1},
                                        {mirror ? 1.0f : 0.0f, 0}, 0, nullptr);
                GrMaterialClose(material);
            }
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

// Fades the shading as the fold nears either edge of the book. The fold spans 20 units on each
// side of p: at p = 52 its left end is at 32, and 32 / 64 gives 0.5. At p = 20 or less the result
// is 0, the clamp catching negative values.
float BkShadeGetAlpha(float p) {
    const float hi = p + FOLD_HALF, lo = p - FOLD_HALF;
    float alpha = 1;
    if (hi > BK_BOOK_WIDTH - FADE_EDGE)
        alpha = (BK_BOOK_WIDTH - hi) / FADE_EDGE;
    else if (lo < FADE_EDGE)
        alpha = lo / FADE_EDGE;
    return std::clamp(alpha, 0.0f, 1.0f);
}

// Works out where the two halves lie when the turn is at p. The back sheet lies flat with full
// halves. The turning sheet shows two equal halves of width w that meet at the fold xB; forward it
// reaches from p to the right edge of the book, backward from the left edge to p. At p = 100
// backward, w is 50, half A covers 0 to 50 and half B 50 to 100.
BkTurnGeometry BkSheetGetTurnGeometry(float p, uint32_t isBack, uint32_t side) {
    BkTurnGeometry g{};
    if (isBack) {
        g.w = BK_HALF_WIDTH;
        g.xB = BK_HALF_WIDTH;
    } else if (side == BK_SIDE_FORWARD) {
        g.xA = p;
        g.w = (BK_BOOK_WIDTH - p) / 2;
        g.xB = p + g.w;
        g.offB = -(BK_HALF_WIDTH - g.w);
        g.mirror = 1;
    } else if (side == BK_SIDE_BACKWARD) {
        g.w = p / 2;
        g.xB = g.w;
        // Shifts half B's page left by the part that does not fit, so its outermost w units show.
        g.offB = -(BK_HALF_WIDTH - g.w);
        g.swapped = true;
    } else {
        // Without a direction a turning sheet has no place; the flags left at false also keep its
        // halves and strips off.
        g.hidden = true;
        return g;
    }
    // Backward at p = 16 gives w = 8, which is not above the limit, so the sliver is left out.
    g.showA = isBack || g.w > HALF_MIN_SHOWN;
    g.showB = g.showA;
    // The back sheet's half that the turning page covers whole is not
    // drawn: a turn then costs about one half page more than an open book.
    if (isBack && side == BK_SIDE_FORWARD && p <= BK_HALF_WIDTH)
        g.showB = false;
    else if (isBack && side == BK_SIDE_BACKWARD && p >= BK_HALF_WIDTH)
        g.showA = false;
    g.stripLeft = g.showA && !isBack;
    g.stripRight = g.showB && !isBack;
    // A strip is never wider than its half, so it does not stick out past the sheet.
    g.stripW = std::min(g.w, STRIP_MAX_W);
    g.alpha = BkShadeGetAlpha(p);
    return g;
}

int32_t BkSheetProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateObject<BkSheet>(hdr);
        FrameSetMouseFlags(id, 0, MOUSE_ALL);
        // The strips live as long as the sheet and start hidden; SheetSetTurn shows, sizes and
        // fades them.
        for (int32_t code : {BK_SHEET_SHADE_A, BK_SHEET_SHADE_B})
            if (const FrameId strip = FrameCreate(id, FRAME_STYLE_HIDDEN, code,
                                                  code == BK_SHEET_SHADE_A ? BkShadeAProc : BkShadeBProc, 0,
                                                  code == BK_SHEET_SHADE_A ? u"ShadeA" : u"ShadeB"))
                FrameSetLayer(strip, 1);
        break;
    case FRAME_MSG_DESTROY:
        DestroyObject<BkSheet>(hdr);
        break;
    case FRAME_MSG_MEASURE:
        Measure(msg, BK_BOOK_WIDTH, BK_BOOK_HEIGHT);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        if (msg)
            SheetOnNotify(id, static_cast<const FrameMsgNotify *>(msg));
        break;
    case BK_SHEET_MSG_TURN:
        if (BkSheet *s = Object<BkSheet>(hdr); s && msg)
            SheetSetTurn(id, s, *static_cast<const BkTurnMsg *>(msg));
        return 0;
    case BK_SHEET_MSG_PAGE:
        if (BkSheet *s = Object<BkSheet>(hdr); s && msg)
            SheetSetPage(id, s, *static_cast<const int32_t *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// A window onto one half page. The holder may be narrowed during a turn, but its content always
// keeps the full half-page size, so a turn clips the page instead of laying it out again.
int32_t BkPageHolderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(id, 0, MOUSE_ALL);
        // The child offset also clips the content to the holder.
        FrameSetChildOffset(id, {0, 0});
        break;
    case BK_HOLDER_MSG_CONTENT:
        if (msg) {
            const auto *c = static_cast<const BkHolderContent *>(msg);
            // Child 0 is the only content, so the old one must go before its code is used again.
            DestroyChild(id, 0);
            if (const FrameId content = FrameCreate(id, c->styles, 0, c->proc, c->createParam, u"Content"))
                FrameSetRect(content, {0, 0}, {BK_HALF_WIDTH, BK_BOOK_HEIGHT});
        }
        return 0;
    case FRAME_MSG_SIZE:
        if (const FrameId content = FrameGetChild(id, 0))
            FrameSetRect(content, {0, 0}, {BK_HALF_WIDTH, BK_BOOK_HEIGHT});
        break;
    case FRAME_MSG_MEASURE:
        Measure(msg, BK_HALF_WIDTH, BK_BOOK_HEIGHT);
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        // Only codes above 5 from the content go up, with their parameters unchanged. The sheet
        // sees them under the holder's child code, which tells it which half they came from.
        if (const auto *n = static_cast<const FrameMsgNotify *>(msg); n && n->childCode == 0 && n->notifyCode > 5)
            FrameNotifyParent(id, n->notifyCode, n->param1, n->param2);
        break;
    default:
        // Other messages from FRAME_MSG_EX up go to the content and its result is returned, so the
        // sheet can address a holder as if it were the page. Without content the answer is 0.
        if (hdr->msgId >= FRAME_MSG_EX) {
            const FrameId content = FrameGetChild(id, 0);
            return content ? FrameSendMsg(content, hdr->msgId, msg, out) : 0;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Insets in the order left, top, right, bottom. The wide margin of 20 is on the outer edge of each
// page and the narrow 8 at the spine; the cipher kind uses one set for both sides.
FrameRect BkPageBaseGetInsets(uint32_t bookType, uint32_t side) {
    if (bookType == BK_KIND_CIPHER)
        return {8, 12, 16, 24};
    if (side == BK_PAGE_SIDE_RIGHT)
        return {8, 20, 20, 24};
    return {20, 12, 8, 24};
}

// Gives the visible part relative to the frame's own corner. A frame from 100 to 300 that is
// visible from 150 to 250 gives 50 to 150; with no overlap the result is all zeros.
FrameRect BkPageGetShownRect(FrameId frame) {
    const FrameRect r = FrameGetFrameRect(frame);
    const FrameRect v = FrameGetVisibleRect(frame);
    FrameRect shown{std::max(r.x0, v.x0) - r.x0, std::max(r.y0, v.y0) - r.y0, std::min(r.x1, v.x1) - r.x0,
                    std::min(r.y1, v.y1) - r.y0};
    if (shown.x1 <= shown.x0 || shown.y1 <= shown.y0)
        return {};
    return shown;
}

// Returns -1 when there is no paper to draw: wrong class, no state yet or no side set. The class
// is checked before the private message is sent, because the reply is written as a BkPageBase.
int32_t BkPageBaseGetArt(FrameId half) {
    BkPageBase base;
    if (!half || !FrameHasClass(half, BkPageBaseProc) ||
        !FrameSendMsg(half, MSG_GET_BASE, nullptr, &base))
        return -1;
    if (base.side == BK_PAGE_SIDE_NONE)
        return -1;
    if (OpenBookType() == BK_KIND_CIPHER)
        return int32_t(BK_ART_CIPHER_PANEL);
    if (base.side == BK_PAGE_SIDE_RIGHT)
        return int32_t(BK_ART_RIGHT);
    return int32_t(base.variant == 1 ? BK_ART_LEFT_PLAIN : BK_ART_LEFT_PICTURE);
}

int32_t BkPageBaseProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    BkPageBase *base = Object<BkPageBase>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateObject<BkPageBase>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        DestroyObject<BkPageBase>(hdr);
        break;
    case BK_PAGE_BASE_MSG_VARIANT:
    case BK_PAGE_BASE_MSG_SIDE:
        if (base && msg) {
            uint32_t &field = hdr->msgId == BK_PAGE_BASE_MSG_VARIANT ? base->variant : base->side;
            const uint32_t value = *static_cast<const uint32_t *>(msg);
            if (field != value) {
                field = value;
                FrameInvalidate(id);
            }
        }
        return 0;
    case MSG_GET_BASE:  // the state, for BkPageBaseGetArt
        if (base && out)
            *static_cast<BkPageBase *>(out) = *base;
        // The result tells the caller whether the output was filled in.
        return base ? 1 : 0;
    case FRAME_MSG_GET_INSETS:
        if (base && out) {
            *static_cast<FrameRect *>(out) = BkPageBaseGetInsets(OpenBookType(), base->side);
            return 0;
        }
        break;
    case FRAME_MSG_MEASURE:
        Measure(msg, BK_HALF_WIDTH, BK_BOOK_HEIGHT);
        return 0;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        const int32_t art = BkPageBaseGetArt(id);
        if (paint && (paint->layers & 1) && art >= 0) {
            const FrameRect shown = BkPageGetShownRect(id);
            const float width = paint->frame.x1 - paint->frame.x0;
            // The art is asked for only if some of the page is visible.
            HGrMaterial material = shown.x1 > shown.x0 && width > 0 ? BkArtGetMaterial(uint32_t(art)) : nullptr;
            if (material) {
                const FrameSize dims = BkArtGetDims(uint32_t(art));
                // The page takes up only this share of the texture, which may be larger than the
                // page.
                const float u = dims.w > 0 ? BK_HALF_WIDTH / dims.w : 1;
                const float v = dims.h > 0 ? BK_BOOK_HEIGHT / dims.h : 1;
                const FrameRect rect{paint->frame.x0 + shown.x0, paint->frame.y0, paint->frame.x0 + shown.x1,
                                     paint->frame.y1};
                // Scale and offset are cut to the visible columns so the paper stays in place
                // while the page is clipped. For a frame 200 wide showing 50 to 150 with u at
                // 0.75, the scale is 0.375 and the offset 0.1875, so the texture runs from 0.1875
                // to 0.5625.
                FrameContentAddMaterial(id, &rect, material, {u * (shown.x1 - shown.x0) / width, v},
                                        {u * shown.x0 / width, 0}, 0, nullptr);
                GrMaterialClose(material);
            }
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The first argument picks this class's entry in s_mirror, so it must differ from the one strip B
// passes.
int32_t BkShadeAProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return ShadeProc(0, BK_ART_FOLD_A, hdr, msg, out);
}

int32_t BkShadeBProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return ShadeProc(1, BK_ART_FOLD_B, hdr, msg, out);
}
