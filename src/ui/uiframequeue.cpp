/*
 * Lays pop-ups out against a screen edge and decides which single queued frame has its turn.
 * Adding a frame hides it, gives it an order number and activates it if no turn is running;
 * notifications from the children end, keep or renew a turn, and the end of the active one starts
 * the search for the next. All queues share s_queues, s_active and s_order, while a frame's own
 * state lies in its user data. The search must run only while s_active is 0, because the active
 * frame still counts as waiting.
 */
#include "ui/uiframequeue.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t MOUSE_FLAGS_ALL = 0xFFFFFFFF;
// The last order number before the counter wraps; -1 marks "not waiting".
constexpr uint32_t ORDER_LAST = 0xFFFFFFFE;

struct Queue {
    FrameId frameId;
    uint32_t key;  // ~priority: the highest priority sorts first
};

// Sorted by key, so queues of equal priority lie next to each other; UiFrameQueueNext relies on
// that to stop at the end of a priority.
TArray<Queue> s_queues;
// The frame whose turn it is, 0 when none. It can be hidden and still hold its turn, and a
// withdrawn frame can be visible without being this one.
FrameId s_active;
uint32_t s_order;

// ----------------------------------------------------------- the container

void PlaceChildren(FrameId container, uint32_t anchors, float w, float h) {
    for (FrameId c = FrameGetRelation(container, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(container, FRAME_RELATION_NEXT_CHILD, c)) {
        const FrameSize size = FrameGetPreferredSize(c, w, h);
        // Centred unless an anchor says otherwise: a child 50 wide in a container 200 wide starts
        // at 75, or at 150 with the right anchor. Children are placed independently of each other,
        // so they may overlap.
        float x = w / 2 - size.w / 2;
        if (anchors & UI_ANCHOR_LEFT)
            x = 0;
        else if (anchors & UI_ANCHOR_RIGHT)
            x = w - size.w;
        // y grows upwards, so the bottom anchor is 0 and the top one is the height left above the
        // child.
        float y = h / 2 - size.h / 2;
        if (anchors & UI_ANCHOR_BOTTOM)
            y = 0;
        else if (anchors & UI_ANCHOR_TOP)
            y = h - size.h;
        FrameSetRect(c, {x, y}, size);
    }
}

// -------------------------------------------------------------- the queues

uint32_t NextOrder() {
    // Steps from 0xFFFFFFFE to 0, since 0xFFFFFFFF stored as int32_t would be -1 and the frame
    // would read as not waiting.
    s_order = s_order == ORDER_LAST ? 0 : s_order + 1;
    return s_order;
}

// True for the active frame as well: activation leaves the order number in place, and
// UiFrameQueueDequeue is what clears it.
bool IsWaiting(FrameId frame) {
    return FrameGetUserData(frame) != UI_QUEUED_NOT_WAITING;
}

void Broadcast(bool shown) {
    static const uint32_t s_shown = 1;
    FrameBroadcastMsg(UI_MSG_FRAME_QUEUE_SHOWN, shown ? &s_shown : nullptr, nullptr);
}

void UiFrameQueueActivate(FrameId queue, FrameId frame) {
    // Set before the frame is shown and told, so that a frame added from one of those handlers
    // sees a turn in progress and does not start a second one.
    s_active = frame;
    FrameShow(frame, 1);
    FrameSendMsg(frame, UI_QUEUED_MSG_ACTIVATED, nullptr, nullptr);
    Broadcast(true);
    // The message and the broadcast run other code, which may have destroyed the queue.
    if (FrameIsValid(queue)) {
        FrameInvalidateSize(queue);
        FrameInvalidateLayout(queue);
    }
}

// Enqueue moves a frame to the end of the child order, so the first waiting child is the oldest
// and no order numbers need comparing here.
FrameId OldestWaiting(FrameId queue) {
    for (FrameId c = FrameGetRelation(queue, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(queue, FRAME_RELATION_NEXT_CHILD, c)) {
        if (IsWaiting(c) && !FrameIsDestroying(c))
            return c;
    }
    return 0;
}

// Only the highest priority that has a waiting frame competes; within it
// the frame waiting longest wins.
void UiFrameQueueNext() {
    FrameId best = 0, bestQueue = 0;
    uint32_t bestOrder = 0;
    for (uint32_t i = 0; i < s_queues.Count(); ++i) {
        // best is set in an earlier pass at the soonest, so i - 1 is in range. A priority whose
        // queues have nothing waiting leaves best at 0, and the search goes on to the next lower
        // one.
        if (best && s_queues[i].key != s_queues[i - 1].key)
            break;
        const FrameId queue = s_queues[i].frameId;
        if (FrameIsDestroying(queue))
            continue;
        const FrameId c = OldestWaiting(queue);
        if (!c)
            continue;
        const auto order = uint32_t(FrameGetUserData(c));
        // The numbers are compared just between the oldest frames of queues of one priority: with
        // 1 and 3 in one queue and 2 and 4 in another, the turns go 1, 2, 3, 4.
        if (!best || order < bestOrder) {
            best = c;
            bestQueue = queue;
            bestOrder = order;
        }
    }
    if (best)
        UiFrameQueueActivate(bestQueue, best);
}

// The number ranks the frame against other queues, the child position within its own; both must
// change together.
void Enqueue(FrameId frame) {
    FrameSetUserData(frame, int32_t(NextOrder()));
    FrameSetChildOrder(frame, FRAME_ORDER_BEFORE, 0);
}

bool LaterSiblingWaits(FrameId frame) {
    const FrameId queue = FrameGetParent(frame);
    for (FrameId c = FrameGetRelation(queue, FRAME_RELATION_NEXT_CHILD, frame); c;
         c = FrameGetRelation(queue, FRAME_RELATION_NEXT_CHILD, c)) {
        if (IsWaiting(c))
            return true;
    }
    return false;
}

void UiFrameQueueOnNotify(FrameId queue, uint32_t styles, const FrameMsgNotify &n) {
    const FrameId child = n.childId;
    switch (n.notifyCode) {
    case FRAME_NOTIFY_DESTROYING: {
        // Found out before the dequeue, which reorders the children and may activate another frame
        // whose handlers change them. The dying child is still listed here, so being first with no
        // successor means it is the last one.
        const bool only = FrameGetRelation(queue, FRAME_RELATION_FIRST_CHILD, 0) == child &&
                          !FrameGetRelation(queue, FRAME_RELATION_NEXT_CHILD, child);
        UiFrameQueueDequeue(child, true);
        // A queue already being destroyed takes its children with it and must not be destroyed
        // again from here.
        if ((styles & UI_FRAME_QUEUE_STYLE_TRANSIENT) && only && !FrameIsDestroying(queue))
            FrameDestroy(queue);
        break;
    }
    case UI_QUEUED_NOTIFY_DONE:
        UiFrameQueueDequeue(child, true);
        break;
    case UI_QUEUED_NOTIFY_WITHDRAW:
        UiFrameQueueDequeue(child, false);
        break;
    case UI_QUEUED_NOTIFY_HIDE:
        // Neither s_active nor the user data changes, so the frame keeps its turn and the others
        // go on waiting.
        FrameShow(child, 0);
        break;
    case UI_QUEUED_NOTIFY_REQUEUE:
        // Queuing such a frame again would give it a new number and cost it its place.
        if (child == s_active || IsWaiting(child))
            break;
        Enqueue(child);
        if (!s_active)
            UiFrameQueueNext();
        break;
    case UI_QUEUED_NOTIFY_IS_ACTIVE: {
        auto *isActive = reinterpret_cast<int32_t *>(n.param1);
        ASSERTMSG(isActive, "isActive");
        *isActive = child == s_active;
        break;
    }
    case UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED: {
        auto *isSiblingEnqueued = reinterpret_cast<int32_t *>(n.param1);
        ASSERTMSG(isSiblingEnqueued, "isSiblingEnqueued");
        *isSiblingEnqueued = LaterSiblingWaits(child);
        break;
    }
    default:
        break;
    }
}

// Treats the child by its state: a hidden one is destroyed, a shown one with a turn is asked and
// then dequeued but not destroyed, and a shown one that was withdrawn earlier is left alone.
void Remove(FrameId queue, int32_t code) {
    const FrameId child = FrameGetChild(queue, code);
    if (!child)
        return;
    if (!FrameIsShown(child)) {
        FrameDestroy(child);
        return;
    }
    if (!IsWaiting(child))
        return;
    // Preset to 1 so that a child which ignores the message is hidden.
    int32_t hide = 1;
    FrameSendMsg(child, UI_QUEUED_MSG_REMOVING, nullptr, &hide);
    // The child may have destroyed itself while handling the message.
    if (FrameIsValid(child))
        UiFrameQueueDequeue(child, hide != 0);
}

void AddQueue(FrameId queue, uint32_t priority) {
    if (!s_queues.Count())
        s_order = 0;
    const uint32_t key = ~priority;
    uint32_t lo = 0, hi = s_queues.Count();
    // Finds the first entry whose key is not smaller, so a new queue goes in front of those of
    // equal priority. Priority 2 has key 0xFFFFFFFD and lands before priority 1 with 0xFFFFFFFE.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (s_queues[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    *s_queues.Insert(lo) = Queue{queue, key};
}

void RemoveQueue(FrameId queue) {
    uint32_t i = 0;
    while (i < s_queues.Count() && s_queues[i].frameId != queue)
        ++i;
    ASSERTMSG(i < s_queues.Count(), "ptr != term");
    // Taken out before the search below, so the dying queue cannot supply the next frame.
    s_queues.Delete(i);
    // Its children are gone; an active one told us on its way out, but
    // a frame that swallowed its notification must not stay active.
    if (s_active && (!FrameIsValid(s_active) || FrameGetParent(s_active) == queue)) {
        s_active = 0;
        UiFrameQueueNext();
    }
    if (!s_queues.Count())
        s_queues.Free();
}

}  // namespace

int32_t UiPlacementContainerProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId container = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(container, 0, MOUSE_FLAGS_ALL);
        return 0;
    case FRAME_MSG_MOVED: {
        const auto *m = static_cast<const FrameMsgMoved *>(msg);
        // Centring stays allowed: a container in the middle of an edge
        // centres its pop-ups along that edge.
        const uint32_t anchors =
            UiPlacementGetAnchors({m->x, m->y}, {m->width, m->height}, {m->parentWidth, m->parentHeight}, 0);
        // The anchors are kept in the frame's own param slot for FRAME_MSG_SIZE to use; a move
        // that leaves them unchanged needs no new layout.
        if (anchors != *hdr->param) {
            *hdr->param = anchors;
            FrameInvalidateLayout(container);
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto *m = static_cast<const FrameMsgSize *>(msg);
        PlaceChildren(container, uint32_t(*hdr->param), m->width, m->height);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        // Claims all the space offered, whatever the children need.
        m->size[0] = m->maxWidth;
        m->size[1] = m->maxHeight;
        return 0;
    }
    case UI_PLACEMENT_MSG_ADD: {
        const auto *c = static_cast<const UiPlacementChildCreate *>(msg);
        const FrameId child = FrameCreate(container, c->styles | UI_PLACEMENT_CHILD_STYLES, c->childCode, c->proc,
                                          c->createParam, nullptr);
        if (out)
            *static_cast<FrameId *>(out) = child;
        return 0;
    }
    case UI_PLACEMENT_MSG_REMOVE: {
        const FrameId itemFrame = FrameGetChild(container, FrameMsgValue(msg));
        ASSERTMSG(itemFrame, "itemFrame");
        FrameDestroy(itemFrame);
        return 0;
    }
    case UI_PLACEMENT_MSG_GET: {
        const FrameId itemFrame = FrameGetChild(container, FrameMsgValue(msg));
        ASSERTMSG(out && itemFrame, "itemFrame");
        *static_cast<FrameId *>(out) = itemFrame;
        return 0;
    }
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

FrameId UiPlacementContainerAdd(FrameId container, uint32_t styles, int32_t childCode, FrameProc proc,
                                uintptr_t createParam) {
    // Goes through a message instead of creating the child directly, so it works on any frame that
    // handles the message, a queue included.
    const UiPlacementChildCreate record{styles, childCode, proc, createParam};
    FrameId child = 0;
    FrameSendMsg(container, UI_PLACEMENT_MSG_ADD, &record, &child);
    return child;
}

FrameId UiPlacementContainerGet(FrameId container, int32_t childCode) {
    FrameId child = 0;
    FrameSendMsg(container, UI_PLACEMENT_MSG_GET, FrameMsgFromValue(childCode), &child);
    return child;
}

int32_t UiFrameQueueProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId queue = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiPlacementContainerProc;
        return 0;
    case FRAME_MSG_CREATE: {
        const uintptr_t priority = *static_cast<const uintptr_t *>(msg);
        // The priority must not be 0, so a queue created without one is caught here.
        ASSERTMSG(priority, "msg.createParam");
        AddQueue(queue, uint32_t(priority));
        FrameSetMouseFlags(queue, 0, MOUSE_FLAGS_ALL);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        RemoveQueue(queue);
        return FrameDefProc(hdr, msg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        UiFrameQueueOnNotify(queue, hdr->styles, *static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case UI_FRAME_QUEUE_MSG_CLEAR:
        FrameDestroyChildren(queue);
        return 0;
    case UI_FRAME_QUEUE_MSG_REMOVE:
        Remove(queue, FrameMsgValue(msg));
        return 0;
    case UI_FRAME_QUEUE_MSG_ADD: {
        const auto *c = static_cast<const UiPlacementChildCreate *>(msg);
        const FrameId child = UiFrameQueueAdd(queue, c->styles, c->childCode, c->proc, c->createParam);
        if (out)
            *static_cast<FrameId *>(out) = child;
        return 0;
    }
    case UI_FRAME_QUEUE_MSG_GET: {
        const FrameId childFrame = FrameGetChild(queue, FrameMsgValue(msg));
        ASSERTMSG(out && childFrame, "childFrame");
        *static_cast<FrameId *>(out) = childFrame;
        return 0;
    }
    default:
        return FrameDefProc(hdr, msg, out);
    }
}

FrameId UiFrameQueueAdd(FrameId queue, uint32_t styles, int32_t childCode, FrameProc proc, uintptr_t createParam) {
    const FrameId child = UiPlacementContainerAdd(queue, styles, childCode, proc, createParam);
    // The frame may have destroyed itself during its creation.
    if (!child || !FrameIsValid(child))
        return 0;
    FrameShow(child, 0);
    // The frame opted out during its creation: it stays a hidden child that can be found by its
    // code, but gets no turn.
    if (!IsWaiting(child))
        return child;
    Enqueue(child);
    // A running turn is not cut short, even by a frame of higher priority. The active frame is
    // told just when the new one is in its own queue.
    if (s_active && FrameGetParent(s_active) == queue)
        FrameSendMsg(s_active, UI_QUEUED_MSG_SIBLING_QUEUED, nullptr, nullptr);
    else if (!s_active)
        UiFrameQueueNext();
    return child;
}

void UiFrameQueueDequeue(FrameId frame, bool hide) {
    // Cleared before the search below, which would otherwise find this frame again.
    FrameSetUserData(frame, UI_QUEUED_NOT_WAITING);
    FrameSetChildOrder(frame, FRAME_ORDER_BEFORE, 0);
    if (hide) {
        FrameShow(frame, 0);
        Broadcast(false);
    }
    // Dequeuing a frame that was still waiting leaves the current turn alone.
    if (frame == s_active) {
        s_active = 0;
        UiFrameQueueNext();
    }
}

FrameId UiFrameQueueGetActive() {
    return s_active;
}

uint32_t UiFrameQueueGetOrder() {
    return s_order;
}

// Takes effect only while a queue exists, since adding the first queue sets the number back to 0.
void UiFrameQueueSetOrder(uint32_t order) {
    s_order = order;
}
