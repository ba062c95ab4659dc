/*
 * Runs the editor that lies over one window, its target, and writes that window's placement back
 * to its preference. State lives in a Place object from the create message to the destroy message.
 * Follow copies the target's position to the editor and waits on ticks while the target has no
 * size. Changes travel the other way: a press records the dragged element, each move is passed on
 * to the target, and the end of the drag realigns the editor and saves, while an arrow key moves
 * the target and saves in one step.
 */
#include "ui/controls/uictlplace.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "pref/prapi.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t TITLE_COLOR = 0xffffff00;
constexpr uint32_t TITLE_FONT_FLAGS = 64;
constexpr float TITLE_INSET = 1;
constexpr uint32_t NONCLIENT_FLAG_RESTORE = 0x1;  // a double click on the body
constexpr uint32_t PATTERN_SOLID = 0xffffffff;

// The target is held as a child code, not as a frame id, so every use looks it up afresh and has
// to allow for finding none.
struct Place {
    FrameId frameId;
    int32_t targetCode;
    uint32_t pref;
    PrefWindow created{};  // the record read at creation
    // Non-zero exactly while the editor is registered for ticks. Only SetWaiting may change it, or
    // the two fall out of step and the assert in the tick case fails.
    uint32_t m_waitingForClientPosition = 0;
    // The element being dragged, or FRAME_HIT_MISS when there is no drag. OnMoved relies on it to
    // tell a drag from a move made by Follow.
    int32_t dragElement = FRAME_HIT_MISS;
    // The editor's frame rectangle at the press; it has meaning only during a drag.
    FrameRect dragStart{};
};

Place *Get(const FrameMsgHdr *hdr) {
    return CtlInstanceGet<Place>(hdr);
}

FrameId Target(const Place *place) {
    return FrameGetChild(FrameGetParent(place->frameId), place->targetCode);
}

uint32_t Anchors(FrameId target, FramePoint pos, FrameSize size, FrameSize parentSize) {
    return UiPlacementGetAnchors(pos, size, parentSize, FrameTestStyles(target, UI_CTL_PLACE_STYLE_KEEP_EDGES) != 0);
}

void SetWaiting(Place *place, bool waiting) {
    // Repeated requests for the same state end here, so each registration for ticks is matched by
    // one removal.
    if (bool(place->m_waitingForClientPosition) == waiting)
        return;
    place->m_waitingForClientPosition = waiting;
    if (waiting)
        FrameRegisterMsg(place->frameId, FRAME_MSG_TICK);
    else
        FrameUnregisterMsg(place->frameId, FRAME_MSG_TICK);
}

// Lays the editor over the target once the target has a size; until then
// it retries on every tick. The editor takes the target's own position
// record, so it lies where the target's next layout puts it.
void Follow(Place *place) {
    const FrameId target = Target(place);
    FrameSize size{};
    if (target)
        FrameGetPlacement(target, nullptr, &size, nullptr, nullptr);
    // The size keeps its zeros when there is no target, so a missing window and one not yet laid
    // out share the same wait. Past this point the target exists.
    if (size.w == 0 || size.h == 0) {
        SetWaiting(place, true);
        return;
    }
    FramePosition position{};
    FrameGetPosition(target, &position);
    FrameSetPosition(place->frameId, &position);
    SetWaiting(place, false);
}

void Save(const Place *place) {
    const FrameId target = Target(place);
    // Without a target there is no position to read, and going on would overwrite the stored
    // record with one made from zeros.
    if (!target)
        return;
    FramePosition position{};
    FrameGetPosition(target, &position);
    PrefWindow record{};
    PrefWindowFromPlacement(place->pref, position, &record);
    PrefSetWindow(place->pref, record);
}

// Moves and sizes the target, anchored to its nearest edges, and lays the
// editor over it.
void PlaceTarget(Place *place, FramePoint pos, FrameSize size) {
    // The caller must have checked that the target exists.
    const FrameId target = Target(place);
    FrameSize parentSize{};
    FrameGetPlacement(target, nullptr, nullptr, &parentSize, nullptr);
    FrameSetRectAnchored(target, pos, size, Anchors(target, pos, size, parentSize));
    FramePosition position{};
    // Read back after the anchoring, because the editor has to take the same anchored record as
    // the target, not the plain rectangle.
    FrameGetPosition(target, &position);
    FrameSetPosition(place->frameId, &position);
}

void Nudge(Place *place, uint32_t key) {
    const FrameId target = Target(place);
    // A target that is still without a size has no rectangle to shift, so keys are ignored until
    // Follow has succeeded.
    if (!target || place->m_waitingForClientPosition)
        return;
    const float px = FrameGetPixelSize();
    FramePoint pos{};
    FrameSize size{};
    FrameGetPlacement(target, &pos, &size, nullptr, nullptr);
    // The y axis points up, so the Up key adds. With a pixel size of 1, Up turns (20, 30) into
    // (20, 31) and leaves the size alone.
    switch (key) {
    case CTL_KEY_DOWN: pos.y -= px; break;
    case CTL_KEY_LEFT: pos.x -= px; break;
    case CTL_KEY_RIGHT: pos.x += px; break;
    case CTL_KEY_UP: pos.y += px; break;
    default: return;
    }
    PlaceTarget(place, pos, size);
    Save(place);
}

// The handle squares, elements 4 to 11, centred on their points of r.
FrameRect Handle(const FrameRect &r, int32_t element) {
    // For r of 300 by 150 at the origin and a side of 8, the bottom handle is centred on (150, 0)
    // and covers 146 to 154 by -4 to 4. Half of each square thus lies outside r. The default case
    // serves FRAME_HIT_LEFT.
    const float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
    FramePoint c{};
    switch (element) {
    case FRAME_HIT_TOP_LEFT: c = {r.x0, r.y1}; break;
    case FRAME_HIT_TOP_RIGHT: c = {r.x1, r.y1}; break;
    case FRAME_HIT_BOTTOM_RIGHT: c = {r.x1, r.y0}; break;
    case FRAME_HIT_BOTTOM_LEFT: c = {r.x0, r.y0}; break;
    case FRAME_HIT_TOP: c = {mx, r.y1}; break;
    case FRAME_HIT_RIGHT: c = {r.x1, my}; break;
    case FRAME_HIT_BOTTOM: c = {mx, r.y0}; break;
    default: c = {r.x0, my}; break;
    }
    const float h = UI_CTL_PLACE_HANDLE_SIDE / 2;
    return {c.x - h, c.y - h, c.x + h, c.y + h};
}

int32_t HitTest(const FrameMsgHitTest *hit) {
    const FrameRect r{0, 0, hit->w, hit->h};
    // Handles are tried before the body because they overlap it. In a 300 by 150 editor the point
    // (3, 147) is inside the body but hits the top-left handle, while (10, 75) hits the body.
    // Points up to half a handle outside the editor still count. Where handles of a small editor
    // overlap, the lower element number wins.
    for (int32_t e = FRAME_HIT_TOP_LEFT; e <= FRAME_HIT_LEFT; ++e) {
        const FrameRect h = Handle(r, e);
        if (hit->x >= h.x0 && hit->x < h.x1 && hit->y >= h.y0 && hit->y < h.y1)
            return e;
    }
    if (hit->x >= 0 && hit->x < hit->w && hit->y >= 0 && hit->y < hit->h)
        return FRAME_HIT_CAPTION;
    return FRAME_HIT_MISS;
}

void Paint(const Place *place, const FrameMsgPaint *paint) {
    const FrameId id = place->frameId;
    const FrameRect &r = paint->frame;
    // The layers are rebuilt separately, so each is drawn only when its bit is set in the mask.
    if (paint->layers & (1u << UI_CTL_PLACE_LAYER_OUTLINE)) {
        const bool focus = FrameHasFocus(id);
        const uint32_t colour = focus                                        ? UI_CTL_PLACE_COLOR_FOCUS
                                : place->dragElement != FRAME_HIT_MISS ? UI_CTL_PLACE_COLOR_DRAG
                                                                             : UI_CTL_PLACE_COLOR_IDLE;
        FrameContentAddRectOutline(id, &r, colour, PATTERN_SOLID, UI_CTL_PLACE_LAYER_OUTLINE, nullptr);
        if (place->dragElement != FRAME_HIT_MISS) {
            // The start rectangle, in the editor's own coordinates now.
            const FrameRect now = FrameGetFrameRect(id);
            const FrameRect &s = place->dragStart;
            // The largest shift of any single edge, so resizing by one handle counts as much as
            // moving the whole editor.
            const float moved = std::fmax(std::fmax(std::fabs(now.x0 - s.x0), std::fabs(now.y0 - s.y0)),
                                          std::fmax(std::fabs(now.x1 - s.x1), std::fabs(now.y1 - s.y1)));
            if (moved > UI_CTL_PLACE_SHOW_START) {
                // Both rectangles come from FrameGetFrameRect, so their difference is the offset
                // from the editor's present corner. With r.x0 at 0, a start at 100 and the editor
                // now at 120, the left edge is drawn at -20.
                const FrameRect start{r.x0 + s.x0 - now.x0, r.y0 + s.y0 - now.y0, r.x0 + s.x1 - now.x0,
                                      r.y0 + s.y1 - now.y0};
                FrameContentAddRectOutline(id, &start, colour, UI_CTL_PLACE_STIPPLE, UI_CTL_PLACE_LAYER_OUTLINE,
                                           nullptr);
            }
        }
        if (focus) {
            for (int32_t e = FRAME_HIT_TOP_LEFT; e <= FRAME_HIT_LEFT; ++e) {
                const FrameRect h = Handle(r, e);
                FrameContentAddRectOutline(id, &h, colour, PATTERN_SOLID, UI_CTL_PLACE_LAYER_OUTLINE, nullptr);
            }
        }
    }
    if (paint->layers & (1u << UI_CTL_PLACE_LAYER_TITLE)) {
        const FrameId target = Target(place);
        if (target && FrameHasTitle(target)) {
            const char16_t *title = FrameGetTitle(target);
            uint32_t length = 0;
            // The count relies on the title ending in a zero unit. An empty title adds no text.
            while (title[length])
                ++length;
            const FrameRect in{r.x0 + TITLE_INSET, r.y0 + TITLE_INSET, r.x1 - TITLE_INSET, r.y1 - TITLE_INSET};
            if (length)
                FrameContentAddText(id, title, length, &in, 0, FRAME_TEXT_STYLE_DEFAULT, TITLE_FONT_FLAGS,
                                    TITLE_COLOR, nullptr, nullptr, UI_CTL_PLACE_LAYER_TITLE);
        }
    }
}

void OnNonClient(Place *place, const FrameMsgNonClient *nc) {
    const int32_t element = nc->clickElement;
    // True only when a new element is pressed. Further messages for the same element must not take
    // a new start rectangle, or the drag would lose its origin.
    if (element != FRAME_HIT_MISS && element != place->dragElement) {
        FrameSetFocus(place->frameId);
        place->dragStart = FrameGetFrameRect(place->frameId);
        if (element == FRAME_HIT_CAPTION && (nc->flags & NONCLIENT_FLAG_RESTORE)) {
            const FrameId target = Target(place);
            // Restores the placement read at creation but keeps the shown flag as the preference
            // has it now, so undoing a move does not also show or hide the window.
            PrefWindow record = place->created;
            record.flags = (record.flags & ~PREF_WINDOW_SHOWN) |
                           (PrefGetWindowShown(place->pref) ? PREF_WINDOW_SHOWN : 0);
            PrefSetWindow(place->pref, record);
            if (target) {
                FramePosition position{};
                PrefWindowToPlacement(record, &position);
                FrameSetPosition(target, &position);
            }
        }
    }
    // Set after the comparison above, which needs the old value. The outline's colour and start
    // rectangle depend on it, so that layer is redrawn.
    place->dragElement = element;
    FrameInvalidateLayers(place->frameId, 1u << UI_CTL_PLACE_LAYER_OUTLINE);
}

// The editor was moved or sized (by a drag): the target follows, kept to
// the edges the dragged element does not move.
void OnMoved(Place *place, const FrameMsgMoved *m) {
    // Only a drag moves the target: the editor also moves when it follows.
    if (place->m_waitingForClientPosition || place->dragElement == FRAME_HIT_MISS)
        return;
    const FrameId target = Target(place);
    if (!target)
        return;
    // The target may prefer another size than the dragged one, and a zero means no preference in
    // that direction. A drag to 250 by 100 with a preferred size of (120, 0) gives 120 by 100.
    FrameSize size = FrameGetPreferredSize(target, m->width, m->height);
    size.w = size.w == 0 ? m->width : size.w;
    size.h = size.h == 0 ? m->height : size.h;
    const int32_t e = place->dragElement;
    // When the preferred size differs from the dragged one, the edge opposite the handle must stay
    // put. Dragging the left handle with x 150, width 250 and a resulting width of 120 gives x =
    // 150 + 250 - 120 = 280, so the right edge stays at 400. With y pointing up, y itself is the
    // bottom edge. A drag of the body keeps the left and top edges.
    const bool keepRight = e == FRAME_HIT_TOP_LEFT || e == FRAME_HIT_BOTTOM_LEFT || e == FRAME_HIT_LEFT;
    const bool keepBottom = e == FRAME_HIT_TOP_LEFT || e == FRAME_HIT_TOP_RIGHT || e == FRAME_HIT_TOP;
    const FramePoint pos{keepRight ? m->x + m->width - size.w : m->x,
                         keepBottom ? m->y : m->y + m->height - size.h};
    const FrameSize parentSize{m->parentWidth, m->parentHeight};
    FrameSetRectAnchored(target, pos, size, Anchors(target, pos, size, parentSize));
    // Nothing is saved here; the preference is written once, when the move or resize ends.
    FrameInvalidateLayers(place->frameId, 1u << UI_CTL_PLACE_LAYER_OUTLINE);
}

void Create(const FrameMsgHdr *hdr, const UiCtlPlaceCreate *param) {
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    ASSERTMSG(param, "data.createParam");
    // The create parameter is read only during this call, so the caller may pass the address of a
    // local.
    Place *place = CtlInstanceCreate<Place>(hdr, hdr->frameId, param->windowCode, param->windowPref);
    // Kept unchanged for the editor's life, as the state a double click on the body returns to.
    PrefGetWindow(place->pref, &place->created);
    FrameRegisterMsg(place->frameId, UI_CTL_PLACE_MSG_PREF_WINDOW);
    FrameRegisterMsg(place->frameId, UI_CTL_PLACE_MSG_CLOSE_ALL);
    FrameRegisterMsg(place->frameId, UI_CTL_PLACE_MSG_SHOW_ALL);
    // Comes last because it uses the fields set above and may register for ticks straight away.
    Follow(place);
}

}  // namespace

// Cases that break go on to FrameDefProc after the editor's own work; cases that return keep the
// message from the lower classes.
int32_t UiCtlPlaceProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= FRAME_STYLE_POPUP;
        return 0;
    case FRAME_MSG_CREATE:
        // The record's first field holds the parameter as an integer, so it is read as a value and
        // then turned back into a pointer.
        Create(hdr, reinterpret_cast<const UiCtlPlaceCreate *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    case FRAME_MSG_DESTROY:
        // The slot may be empty if creation never stored an object. After this the state is gone,
        // so nothing below may call Get.
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, Get(hdr));
        break;
    case FRAME_MSG_TICK: {
        Place *place = Get(hdr);
        ASSERTMSG(place->m_waitingForClientPosition, "m_waitingForClientPosition");
        Follow(place);
        break;
    }
    case FRAME_MSG_PAINT:
        Paint(Get(hdr), static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_HIT_TEST: {
        const auto *hit = static_cast<const FrameMsgHitTest *>(msg);
        const int32_t element = HitTest(hit);
        if (element != FRAME_HIT_MISS) {
            *hit->result = element;
            return 0;
        }
        break;
    }
    case FRAME_MSG_KEY_DOWN: {
        const auto *key = static_cast<const FrameMsgKey *>(msg);
        // The range test relies on the arrow codes lying together from CTL_KEY_DOWN to CTL_KEY_UP.
        // Such a key is answered with 1 even when Nudge ignores it.
        if (key->code >= CTL_KEY_DOWN && key->code <= CTL_KEY_UP) {
            Nudge(Get(hdr), key->code);
            return 1;
        }
        break;
    }
    case FRAME_MSG_NONCLIENT:
        OnNonClient(Get(hdr), static_cast<const FrameMsgNonClient *>(msg));
        break;
    case FRAME_MSG_MOVED:
        OnMoved(Get(hdr), static_cast<const FrameMsgMoved *>(msg));
        break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_RESIZE_END: {
        Place *place = Get(hdr);
        // The target may have taken its preferred size instead of the dragged one, so the editor
        // is laid back over it before the result is stored.
        Follow(place);
        Save(place);
        break;
    }
    case FRAME_MSG_FOCUS:
        // Focus changes both the outline's colour and whether the handles are drawn.
        FrameInvalidate(id);
        break;
    case UI_CTL_PLACE_MSG_PREF_WINDOW: {
        // Notifications without a record or about another window's preference are ignored.
        const auto *n = static_cast<const PrefWindowNotify *>(msg);
        Place *place = Get(hdr);
        // The window is placed anew at its next layout: follow it from the
        // next tick on.
        if (n && n->pref == place->pref)
            SetWaiting(place, true);
        break;
    }
    case UI_CTL_PLACE_MSG_CLOSE_ALL:
        FrameDestroy(id);
        // The frame and its state may be gone after the destroy, so the case returns without
        // touching either.
        return 0;
    case UI_CTL_PLACE_MSG_SHOW_ALL:
        // A null message hides the editor, just as a zero value does.
        FrameShow(id, msg && *static_cast<const uint32_t *>(msg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
