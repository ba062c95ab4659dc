// Where the game screen puts its pop-ups. The placement container lays its
// children against the screen edge it sits nearest to (stacked into a
// corner, centred along an edge). The frame queue is a placement container
// whose children wait their turn: of all queued frames of all queues one at
// a time is shown, the highest priority first, then the oldest.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Container messages: 70 creates a child (UiPlacementChildCreate, out: id),
// 71 destroys the child of a code, 72 gives the child of a code (out: id).
inline constexpr uint32_t UI_PLACEMENT_MSG_ADD = 70;
inline constexpr uint32_t UI_PLACEMENT_MSG_REMOVE = 71;
inline constexpr uint32_t UI_PLACEMENT_MSG_GET = 72;
// A child's size changes re-lay the container in both directions.
inline constexpr uint32_t UI_PLACEMENT_CHILD_STYLES = 0x300;

struct UiPlacementChildCreate {
    uint32_t styles;
    int32_t childCode;
    FrameProc proc;
    uintptr_t createParam;
};

int32_t UiPlacementContainerProc(const FrameMsgHdr *hdr, const void *msg, void *out);
FrameId UiPlacementContainerAdd(FrameId container, uint32_t styles, int32_t childCode, FrameProc proc,
                                uintptr_t createParam);
FrameId UiPlacementContainerGet(FrameId container, int32_t childCode);

// Queue messages: 73 destroys every child, 74 removes the child of a code,
// 75 queues a new child (UiPlacementChildCreate, out: id), 77 gives the
// child of a code (out: id). The create parameter is the queue's priority.
inline constexpr uint32_t UI_FRAME_QUEUE_MSG_CLEAR = 73;
inline constexpr uint32_t UI_FRAME_QUEUE_MSG_REMOVE = 74;
inline constexpr uint32_t UI_FRAME_QUEUE_MSG_ADD = 75;
inline constexpr uint32_t UI_FRAME_QUEUE_MSG_GET = 77;
// A queue with this style goes with its last child.
inline constexpr uint32_t UI_FRAME_QUEUE_STYLE_TRANSIENT = 0x1000;

// Messages a queued frame receives: it became the shown one; it is being
// removed by message 74 (out: int32_t hide flag, 1 unless it sets 0); a
// frame was queued behind it.
inline constexpr uint32_t UI_QUEUED_MSG_ACTIVATED = 70;
inline constexpr uint32_t UI_QUEUED_MSG_REMOVING = 71;
inline constexpr uint32_t UI_QUEUED_MSG_SIBLING_QUEUED = 72;

// Notifications a queued frame raises to its queue; 10 and 11 take a
// pointer to an int32_t answer as their first parameter.
inline constexpr int32_t UI_QUEUED_NOTIFY_DONE = 6;
inline constexpr int32_t UI_QUEUED_NOTIFY_WITHDRAW = 7;
inline constexpr int32_t UI_QUEUED_NOTIFY_HIDE = 8;
inline constexpr int32_t UI_QUEUED_NOTIFY_REQUEUE = 9;
inline constexpr int32_t UI_QUEUED_NOTIFY_IS_ACTIVE = 10;
inline constexpr int32_t UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED = 11;

// A queued frame's user data: its order number while it waits, this when
// it does not (a frame setting it during its creation is never queued).
inline constexpr int32_t UI_QUEUED_NOT_WAITING = -1;

// Broadcast when a queued frame was shown ({uint32_t 1}) or hidden (no data).
inline constexpr uint32_t UI_MSG_FRAME_QUEUE_SHOWN = 0x1000009A;

int32_t UiFrameQueueProc(const FrameMsgHdr *hdr, const void *msg, void *out);
FrameId UiFrameQueueAdd(FrameId queue, uint32_t styles, int32_t childCode, FrameProc proc, uintptr_t createParam);
// Ends the frame's turn: it stops waiting, is hidden when hide is set, and
// the next waiting frame is shown when it was the shown one.
void UiFrameQueueDequeue(FrameId frame, bool hide);
// The queued frame shown now, 0 when none.
FrameId UiFrameQueueGetActive();
// The last order number given out (tests start it near the wrap).
uint32_t UiFrameQueueGetOrder();
void UiFrameQueueSetOrder(uint32_t order);
