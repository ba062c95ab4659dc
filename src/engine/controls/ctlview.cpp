/*
 * Implements the scroll view as one frame procedure over a fixed set of children: a clip that
 * holds the page, an optional header and up to two bars. A size message runs Layout, which
 * measures the page, creates or destroys the bars, places everything and then shifts the page by
 * the bar positions. The bars are the only store of the scroll position, so wheel, bar
 * notifications and position setters all go through them, and ApplyOffset reads them back. The
 * functions at the end merely wrap the view's messages.
 */
#include "engine/controls/ctlview.h"

#include <cmath>
#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"

namespace {

// The page is a child of the clip and not of the view, so the clip needs these flags as well for a
// change in the page's size to reach the view's layout.
constexpr uint32_t SIZE_FLAGS = FRAME_STYLE_SIZE_LAYS_OUT_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT;
// Offered as the room along a scrolling axis, so that the page answers with its natural length
// instead of fitting itself to the view.
constexpr float UNBOUNDED = 100000.0f;
constexpr float BAR_GAP = 4.0f;

using P = FrameMarginsParams;

// Per-view state, reached through *hdr->param. It holds no scroll position, because the bars keep
// that.
struct CtlView {
    int32_t wheelStep;
    FrameId frameId;
    int32_t showScrollBars;
};

// Stands between page and view. Notifications from FRAME_NOTIFY_EX up are raised again from the
// clip, so the view receives them with the clip's child code and not the page's.
int32_t ClipProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode >= FRAME_NOTIFY_EX) {
            FrameNotifyParent(hdr->frameId, n->notifyCode, n->param1, n->param2);
            return 0;
        }
    }
    return hdr->msgId == FRAME_MSG_GET_BASE_CLASS ? 0 : FrameDefProc(hdr, msg, out);
}

FrameId Clip(FrameId view) {
    return FrameGetChild(view, CTL_VIEW_CODE_CLIP);
}

// Gives 0 when the clip has no page, a normal state that callers have to test for.
FrameId Page(FrameId view) {
    const FrameId clip = Clip(view);
    return clip ? FrameGetChild(clip, 0) : 0;
}

// A missing bar reads as all zeros, so callers need not check whether an axis scrolls at the
// moment.
CtlViewScrollData ReadBar(FrameId bar) {
    CtlViewScrollData data{0, 0, 0, 0};
    if (!bar)
        return data;
    data.pageSize = int32_t(CtlSendMsg72Get(bar));
    const CtlScrollRange range = CtlScrollGetRange(bar);
    data.min = range.min;
    data.max = range.max;
    data.pos = int32_t(CtlSendMsg73Get(bar));
    return data;
}

// A null page or a null proc creates nothing and leaves the clip empty. The clip must exist
// already, since it becomes the parent.
void CreatePage(FrameId view, const CtlViewChild *page) {
    if (page && page->proc)
        FrameCreate(Clip(view), page->styles | SIZE_FLAGS, 0, page->proc, page->createParam, nullptr);
}

// Moves the clip's content to match the bars. A missing bar counts as position 0, so the page
// returns to its start once a bar is gone. The signs differ because y grows upwards: position 32
// moves the page 32 to the left on the horizontal axis, but 32 up on the vertical one.
void ApplyOffset(FrameId view) {
    const FrameId clip = Clip(view);
    if (!clip)
        return;
    const FrameId h = FrameGetChild(view, CTL_VIEW_CODE_HBAR);
    const FrameId v = FrameGetChild(view, CTL_VIEW_CODE_VBAR);
    const float hp = h ? float(int32_t(CtlSendMsg73Get(h))) : 0.0f;
    const float vp = v ? float(int32_t(CtlSendMsg73Get(v))) : 0.0f;
    FrameSetChildOffset(clip, {-hp, vp});
}

// Creates, places or destroys one bar; true when it exists afterwards.
bool LayoutBar(CtlView *view, int32_t code, bool wanted, uint32_t barStyles, uint32_t place, FrameProc skin,
               FrameRect *r) {
    FrameId bar = FrameGetChild(view->frameId, code);
    if (!wanted) {
        // The scroll position goes with the bar; one created later starts afresh.
        if (bar)
            FrameDestroy(bar);
        return false;
    }
    if (!bar) {
        bar = FrameCreate(view->frameId, barStyles, code, CtlScrollProc, 0, nullptr);
        // The skin is applied at creation only, so a bar that survives a layout keeps the one it
        // has.
        if (skin)
            FramePushClass(bar, skin, 0);
    }
    // Shown and existing are separate: a hidden bar is still placed and still holds the scroll
    // position.
    FrameShow(bar, view->showScrollBars);
    // Placing cuts the bar's strip off r, and the shrink then takes the gap from the same side, so
    // what follows gets only the rest.
    FrameMarginsPlace(bar, place, r, nullptr);
    FrameMarginsShrink(BAR_GAP, place, r);
    return true;
}

FrameSize PagePreferred(FrameId page, FrameSize room, bool unboundW, bool unboundH) {
    return FrameGetPreferredSize(page, unboundW ? UNBOUNDED : room.w, unboundH ? UNBOUNDED : room.h);
}

// Works in two passes. The page is measured against the room without bars, which decides the bars;
// if placing them changed the room, the page is measured again. For a 200 x 100 view that scrolls
// on the right and a page of 150 x 300, 300 exceeds 100.1, so a bar appears with page size 100 and
// range 0 to 300.
void Layout(CtlView *view, uint32_t styles, float w, float h) {
    const FrameId id = view->frameId;
    const FrameId page = Page(id);
    if (!page)
        return;
    const FrameId header = FrameGetChild(id, CTL_VIEW_CODE_HEADER);
    const bool headerShown = header && FrameIsShown(header);
    const uint32_t headerPlace = P::TOP | P::FILL_H | P::CONSUME_V;
    FrameRect r{0, 0, w, h};
    if (headerShown) {
        FrameSize occupied{0, 0};
        // Only measured here, to take the header's height out of the room. Its real place has to
        // wait until the bars have cut the width.
        FrameMarginsMeasure(header, headerPlace, &r, &occupied, nullptr);
    }
    const bool vScroll = styles & (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    const bool hScroll = styles & (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP);
    const FrameSize room{r.x1 - r.x0, r.y1 - r.y0};
    FrameSize pref = PagePreferred(page, room, hScroll, vScroll);

    // Starts again from the full area, because the trial measurement above has already reduced r.
    r = {0, 0, w, h};
    CtlViewPageSizeChange change{};
    // The old size and bar data must be read before the bars and the page are touched below, as
    // the notification reports both states.
    FrameGetPlacement(page, nullptr, &change.oldSize, nullptr, nullptr);
    change.oldH = ReadBar(FrameGetChild(id, CTL_VIEW_CODE_HBAR));
    change.oldV = ReadBar(FrameGetChild(id, CTL_VIEW_CODE_VBAR));
    FrameProc skin = nullptr;
    // Classes layered on the view can answer this, and their code might destroy the view, hence
    // the validity check before view is used again. Without an answer skin stays null and the bars
    // keep their plain look.
    FrameSendMsg(id, CTL_VIEW_MSG_BAR_SKIN, nullptr, &skin);
    if (!FrameIsValid(id))
        return;
    const bool always = styles & CTL_VIEW_STYLE_ALWAYS_BARS;
    const uint32_t vPlace = (styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) ? P::LEFT | P::FILL_V | P::CONSUME_H
                                                                     : P::RIGHT | P::FILL_V | P::CONSUME_H;
    // The slack of 0.1 keeps rounding from raising a bar: a page of 100.05 in a room of 100 gets
    // none. The vertical bar is placed first and so takes the full height, while the horizontal
    // one gets the width that is left.
    const bool vBar = LayoutBar(view, CTL_VIEW_CODE_VBAR, vScroll && (always || pref.h > room.h + 0.1f),
                                FRAME_STYLE_SIZE_LAYS_OUT_PARENT, vPlace, skin, &r);
    const uint32_t hPlace = (styles & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) ? P::BOTTOM | P::FILL_H | P::CONSUME_V
                                                                       : P::TOP | P::FILL_H | P::CONSUME_V;
    const bool hBar = LayoutBar(view, CTL_VIEW_CODE_HBAR, hScroll && (always || pref.w > room.w + 0.1f),
                                CTL_SCROLL_STYLE_HORZ | FRAME_STYLE_SIZE_LAYS_OUT_PARENT, hPlace, skin, &r);
    // Placed after the bars, so the header spans only the width beside a vertical bar.
    if (headerShown)
        FrameMarginsPlace(header, headerPlace, &r, nullptr);
    const FrameSize room2{r.x1 - r.x0, r.y1 - r.y0};
    // Now the bars that really exist decide which axis is unbounded, not the styles. An axis that
    // could scroll but got no bar is bound to the room this time.
    if (room2.w != room.w || room2.h != room.h)
        pref = PagePreferred(page, room2, hBar, vBar);
    if (vBar) {
        const FrameId bar = FrameGetChild(id, CTL_VIEW_CODE_VBAR);
        // The bar's page size is the visible length, and its range is the whole length of the
        // page.
        CtlSendMsg77Arg(bar, uintptr_t(std::lround(room2.h)));
        // Rounded up so that the last fraction can be reached: a page of 299.2 gets a range up to
        // 300.
        const CtlScrollRange range{0, int32_t(std::ceil(pref.h))};
        CtlSendMsg79Arg(bar, &range);
    }
    if (hBar) {
        const FrameId bar = FrameGetChild(id, CTL_VIEW_CODE_HBAR);
        CtlSendMsg77Arg(bar, uintptr_t(std::lround(room2.w)));
        const CtlScrollRange range{0, int32_t(std::ceil(pref.w))};
        CtlSendMsg79Arg(bar, &range);
    }
    FrameMarginsPlace(Clip(id), P::FILL_H | P::FILL_V, &r, nullptr);
    const float x = (styles & CTL_VIEW_STYLE_PAGE_RIGHT) && pref.w < room2.w ? room2.w - pref.w : 0;
    // With y growing upwards, room minus page height aligns the tops: a page of 40 in a room of
    // 100 starts at 60, and one of 300 at -200, reaching down out of sight. The bottom style
    // counts only while the page is shorter than the room.
    const float y = (styles & CTL_VIEW_STYLE_PAGE_BOTTOM) && pref.h < room2.h ? 0 : room2.h - pref.h;
    FrameSetRect(page, {x, y}, pref);
    // Has to follow the bar changes above, since bars may have come, gone or taken a new range.
    ApplyOffset(id);
    // The view takes the wheel only while it has a bar to move.
    if (vBar || hBar)
        FrameSetMouseFlags(id, FRAME_MOUSE_WHEEL, 0);
    else
        FrameSetMouseFlags(id, 0, FRAME_MOUSE_WHEEL);
    // Sent only when the page's size differs from before. The change record is a local variable,
    // so the receiver may use the pointer during the call only.
    if (change.oldSize.w != pref.w || change.oldSize.h != pref.h) {
        change.newSize = pref;
        change.newH = ReadBar(FrameGetChild(id, CTL_VIEW_CODE_HBAR));
        change.newV = ReadBar(FrameGetChild(id, CTL_VIEW_CODE_VBAR));
        FrameNotifyParent(id, CTL_VIEW_NOTIFY_PAGE_SIZE, reinterpret_cast<intptr_t>(&change), 0);
    }
}

// Bars only ask; the view decides the distance. A page step is one wheel step short of the visible
// length, so with 100 visible and a step of 32 it moves 68 and keeps 32 in sight. The step and
// page cases do not shift the page themselves; only GOTO sets a position and applies it.
void BarNotify(CtlView *view, const FrameMsgNotify *n) {
    const FrameId bar = n->childId;
    const int32_t pageSize = int32_t(CtlSendMsg72Get(bar));
    switch (n->notifyCode) {
    case CTL_SCROLL_NOTIFY_STEP_UP: CtlSendMsg75Arg(bar, uintptr_t(view->wheelStep)); break;
    case CTL_SCROLL_NOTIFY_STEP_DOWN: CtlSendMsg75Arg(bar, uintptr_t(-view->wheelStep)); break;
    case CTL_SCROLL_NOTIFY_PAGE_UP: CtlSendMsg75Arg(bar, uintptr_t(pageSize - view->wheelStep)); break;
    case CTL_SCROLL_NOTIFY_PAGE_DOWN: CtlSendMsg75Arg(bar, uintptr_t(-(pageSize - view->wheelStep))); break;
    case CTL_SCROLL_NOTIFY_GOTO:
        CtlSendMsg78Arg(bar, reinterpret_cast<const void *>(n->param1));
        ApplyOffset(view->frameId);
        break;
    default: break;
    }
}

// Does nothing without a bar or when the position is already right. Otherwise the page moves at
// once, to whatever position the bar holds after the message.
void SetPos(FrameId view, int32_t code, int32_t pos) {
    const FrameId bar = FrameGetChild(view, code);
    if (!bar || int32_t(CtlSendMsg73Get(bar)) == pos)
        return;
    CtlSendMsg78Arg(bar, reinterpret_cast<const void *>(intptr_t(pos)));
    ApplyOffset(view);
}

}  // namespace

// Two switches in sequence: the first handles messages that must work without an instance, the
// second those that need one. Cases that break out of the second also reach FrameDefProc.
int32_t CtlViewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        return 0;  // no base class
    case FRAME_MSG_CREATE: {
        const uint32_t s = hdr->styles;
        ASSERTMSG(!((s & CTL_VIEW_STYLE_SCROLL_ON_LEFT) && (s & CTL_VIEW_STYLE_SCROLL_ON_RIGHT)), "left or right");
        ASSERTMSG(!((s & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && (s & CTL_VIEW_STYLE_SCROLL_ON_TOP)), "bottom or top");
        // The arguments fill the fields in order: a wheel step of 32, the frame, and bars shown.
        CtlInstanceCreate<CtlView>(hdr, 32, id, 1);
        // The clip must come before the page, because CreatePage looks it up as the parent.
        const FrameId clip = FrameCreate(id, SIZE_FLAGS, CTL_VIEW_CODE_CLIP, ClipProc, 0, nullptr);
        FrameSetChildOffset(clip, {0, 0});
        // Clears every mouse flag, so the clip itself asks for no mouse input.
        FrameSetMouseFlags(clip, 0, 0xFFFFFFFF);
        // The message points to the create parameter, which is itself the address of a
        // CtlViewChild. A zero parameter gives a view without a page.
        CreatePage(id, reinterpret_cast<const CtlViewChild *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (*hdr->param)
            CtlInstanceFree(hdr, reinterpret_cast<CtlView *>(*hdr->param));
        return 0;
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);  // class-wide messages carry no instance
    auto *view = reinterpret_cast<CtlView *>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_WHEEL: {
        // For wheel messages the button field carries the direction: values below 1 raise the
        // position, others lower it.
        const auto amount = int32_t(static_cast<const FrameMsgMouse *>(msg)->button);
        // The vertical bar has precedence; the wheel moves the horizontal one only when there is
        // no vertical.
        FrameId bar = FrameGetChild(id, CTL_VIEW_CODE_VBAR);
        if (!bar)
            bar = FrameGetChild(id, CTL_VIEW_CODE_HBAR);
        if (bar)
            CtlSendMsg75Arg(bar, uintptr_t(amount < 1 ? view->wheelStep : -view->wheelStep));
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->childCode == CTL_VIEW_CODE_HBAR || n->childCode == CTL_VIEW_CODE_VBAR) {
            BarNotify(view, n);
            return 0;
        }
        // Raised again from the view with code and parameters unchanged, so the parent sees the
        // view as the sender. Lower codes go to the default handling.
        if (n->childCode == CTL_VIEW_CODE_CLIP && n->notifyCode >= FRAME_NOTIFY_EX) {
            FrameNotifyParent(id, n->notifyCode, n->param1, n->param2);
            return 0;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Layout(view, hdr->styles, size->width, size->height);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // Answers the page's wish cut to the offered maximum, so a page of 300 offered 100 reports
        // 100. Without a page the size stays as the sender set it.
        if (const FrameId page = Page(id)) {
            const FrameSize pref = FrameGetPreferredSize(page, m->maxWidth, m->maxHeight);
            m->size[0] = std::min(pref.w, m->maxWidth);
            m->size[1] = std::min(pref.h, m->maxHeight);
        }
        return 0;
    }
    case CTL_VIEW_MSG_GET_HEADER:
        ASSERTMSG(out, "out");
        *static_cast<FrameId *>(out) = FrameGetChild(id, CTL_VIEW_CODE_HEADER);
        return 0;
    case CTL_VIEW_MSG_GET_HSCROLL:
        ASSERTMSG(out, "out");
        *static_cast<CtlViewScrollData *>(out) = ReadBar(FrameGetChild(id, CTL_VIEW_CODE_HBAR));
        return 0;
    case CTL_VIEW_MSG_BAR_SKIN:
        return 0;  // skins answer
    case CTL_VIEW_MSG_GET_PAGE:
        ASSERTMSG(out, "out");
        *static_cast<FrameId *>(out) = Page(id);
        return 0;
    case CTL_VIEW_MSG_GET_VSCROLL:
        ASSERTMSG(out, "out");
        *static_cast<CtlViewScrollData *>(out) = ReadBar(FrameGetChild(id, CTL_VIEW_CODE_VBAR));
        return 0;
    case CTL_VIEW_MSG_SHOW_BARS:
        // Takes effect in the next layout, where LayoutBar applies it to each bar.
        view->showScrollBars = int32_t(CtlMsgArg(msg));
        FrameInvalidateLayout(id);
        return 0;
    case CTL_VIEW_MSG_SCROLL_TO_RECT: {
        const auto *rect = static_cast<const FrameRect *>(msg);
        ASSERTMSG(rect && FrameRectIsValid(*rect), "rect");
        if (const FrameId h = FrameGetChild(id, CTL_VIEW_CODE_HBAR)) {
            // Rounded outwards so that the range covers the whole rectangle.
            const CtlScrollRange range{int32_t(std::floor(rect->x0)), int32_t(std::ceil(rect->x1))};
            CtlSendMsg76Arg(h, &range);
        }
        if (const FrameId v = FrameGetChild(id, CTL_VIEW_CODE_VBAR)) {
            const int32_t max = CtlScrollGetRange(v).max;
            // The rectangle counts y from the page's bottom and the bar counts from its top, so
            // the ends swap. With a range up to 300, y from 250 to 280 becomes 20 to 50.
            const CtlScrollRange range{max - int32_t(std::ceil(rect->y1)), max - int32_t(std::floor(rect->y0))};
            CtlSendMsg76Arg(v, &range);
        }
        return 0;
    }
    case CTL_VIEW_MSG_SET_HEADER: {
        const auto *header = static_cast<const CtlViewChild *>(msg);
        ASSERTMSG(header && header->proc, "header");
        // The old header goes first, because the new one takes the same child code.
        if (const FrameId old = FrameGetChild(id, CTL_VIEW_CODE_HEADER))
            FrameDestroy(old);
        FrameCreate(id, header->styles | SIZE_FLAGS, CTL_VIEW_CODE_HEADER, header->proc, header->createParam, nullptr);
        FrameInvalidateLayout(id);
        return 0;
    }
    case CTL_VIEW_MSG_SET_HPOS:
        SetPos(id, CTL_VIEW_CODE_HBAR, int32_t(CtlMsgArg(msg)));
        return 0;
    case CTL_VIEW_MSG_SET_WHEEL_STEP:
        view->wheelStep = int32_t(CtlMsgArg(msg));
        return 0;
    case CTL_VIEW_MSG_SET_PAGE:
        // The clip stays and only its content is replaced; a null message leaves the view empty.
        FrameDestroyChildren(Clip(id));
        CreatePage(id, static_cast<const CtlViewChild *>(msg));
        FrameInvalidateLayout(id);
        return 0;
    case CTL_VIEW_MSG_SET_VPOS:
        SetPos(id, CTL_VIEW_CODE_VBAR, int32_t(CtlMsgArg(msg)));
        return 0;
    case CTL_VIEW_MSG_SHOW_HEADER: {
        const FrameId header = FrameGetChild(id, CTL_VIEW_CODE_HEADER);
        ASSERTMSG(header, "header");
        // A hidden header stays alive, but Layout gives it no room.
        FrameShow(header, int32_t(CtlMsgArg(msg)));
        FrameInvalidateLayout(id);
        return 0;
    }
    default:
        // The view's own messages sit at the very top of the range, so low control codes such as
        // 72 pass through here to the page. The default procedure gets the message too, but the
        // caller receives the page's result, or 0 without a page.
        if (hdr->msgId >= FRAME_MSG_EX) {
            const FrameId page = Page(id);
            const int32_t result = page ? FrameSendMsg(page, hdr->msgId, msg, out) : 0;
            FrameDefProc(hdr, msg, out);
            return result;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

FrameId CtlViewGetHeader(FrameId view) {
    // Preset so that the caller gets 0 if nothing answers.
    FrameId header = 0;
    FrameSendMsg(view, CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
    return header;
}
CtlViewScrollData CtlViewGetHScrollData(FrameId view) {
    CtlViewScrollData data{};
    FrameSendMsg(view, CTL_VIEW_MSG_GET_HSCROLL, nullptr, &data);
    return data;
}
FrameId CtlViewGetPage(FrameId view) {
    FrameId page = 0;
    FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}
CtlViewScrollData CtlViewGetVScrollData(FrameId view) {
    CtlViewScrollData data{};
    FrameSendMsg(view, CTL_VIEW_MSG_GET_VSCROLL, nullptr, &data);
    return data;
}
void CtlViewShowScrollBars(FrameId view, int32_t show) {
    // Plain numbers travel in the message pointer itself and are read back with CtlMsgArg, so this
    // is not an address.
    FrameSendMsg(view, CTL_VIEW_MSG_SHOW_BARS, reinterpret_cast<const void *>(intptr_t(show)), nullptr);
}
void CtlViewScrollToRect(FrameId view, const FrameRect &rect) {
    FrameSendMsg(view, CTL_VIEW_MSG_SCROLL_TO_RECT, &rect, nullptr);
}
void CtlViewSetHeader(FrameId view, const CtlViewChild &header) {
    // The header needs a proc, or the view asserts; SET_PAGE accepts none.
    FrameSendMsg(view, CTL_VIEW_MSG_SET_HEADER, &header, nullptr);
}
void CtlViewSetHScrollPos(FrameId view, int32_t pos) {
    FrameSendMsg(view, CTL_VIEW_MSG_SET_HPOS, reinterpret_cast<const void *>(intptr_t(pos)), nullptr);
}
void CtlViewSetWheelStep(FrameId view, int32_t step) {
    FrameSendMsg(view, CTL_VIEW_MSG_SET_WHEEL_STEP, reinterpret_cast<const void *>(intptr_t(step)), nullptr);
}
void CtlViewSetPage(FrameId view, const CtlViewChild &page) {
    FrameSendMsg(view, CTL_VIEW_MSG_SET_PAGE, &page, nullptr);
}
void CtlViewSetVScrollPos(FrameId view, int32_t pos) {
    FrameSendMsg(view, CTL_VIEW_MSG_SET_VPOS, reinterpret_cast<const void *>(intptr_t(pos)), nullptr);
}
void CtlViewShowHeader(FrameId view, int32_t show) {
    // A header must have been set before, even to hide it.
    FrameSendMsg(view, CTL_VIEW_MSG_SHOW_HEADER, reinterpret_cast<const void *>(intptr_t(show)), nullptr);
}
