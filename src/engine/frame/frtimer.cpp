/*
 * Keeps one-shot timers per frame, ages them on every advance and sends FRAME_MSG_TIMER for those
 * that are due. Frames with timers hang on a shared active list; FrameTimersAdvance walks it, and
 * AdvanceFrame walks one frame's own list. Handlers may set or kill timers or destroy frames in
 * mid-walk, so both walks keep their place with a marker linked into the list, not with a pointer
 * to the next entry.
 */
#include <cmath>
#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlpool.h"
#include "engine/frame/frint.h"

// One pending timer; a node with infinite seconds is a walk marker.
struct FrameTimerNode {
    int32_t code;
    float seconds;
    float elapsed;
    TLink link;
};

namespace {

SparePool s_pool;
// Frames with at least one timer, most recently armed first.
TList<FrameTimers> s_active(LIST_LINK_OFFSET(FrameTimers, activeLink));

bool IsMarker(const FrameTimerNode *node) {
    return std::isinf(node->seconds);
}

void FreeNode(FrameTimerNode *node) {
    node->~FrameTimerNode();
    SparePoolFree(&s_pool, node);
}

// Markers do not count, so a frame whose last timer is just firing is idle although its walk still
// runs.
bool HasTimers(const FrameTimers &timers) {
    for (FrameTimerNode *node = timers.list.Head(); node; node = timers.list.Next(node)) {
        if (!IsMarker(node))
            return true;
    }
    return false;
}

void LeaveIfIdle(FrameTimers *timers) {
    if (!HasTimers(*timers))
        timers->activeLink.Unlink();
}

void AdvanceFrame(Frame *frame, float seconds) {
    TList<FrameTimerNode> &list = frame->timers.list;
    FrameTimerNode marker{0, INFINITY, 0, {}};
    list.LinkHead(&marker);
    while (FrameTimerNode *node = list.Next(&marker)) {
        // The marker passes the node before any handler runs, so timers a handler links at the
        // head lie behind it and wait for the next advance.
        list.Link(&marker, LIST_LINK_AFTER, node);
        if (IsMarker(node))
            continue;
        node->elapsed += seconds;
        // With a delay of 0.5 and steps of 0.2, elapsed goes 0.2, 0.4, 0.6; the third step fires
        // and reports 0.6.
        if (node->seconds > node->elapsed)
            continue;
        const FrameMsgTimer record{node->code, node->elapsed};
        // Freed before the send, so a handler that kills this code or destroys the frame cannot
        // free it again.
        FreeNode(node);
        LeaveIfIdle(&frame->timers);
        IFrameSend(frame, FRAME_MSG_TIMER, &record, nullptr);
        // Gone when the frame was destroyed or its code-0 timers killed.
        if (!marker.link.IsLinked())
            return;
    }
}

}  // namespace

FrameTimers::FrameTimers() : list(LIST_LINK_OFFSET(FrameTimerNode, link)) {}

void FrameSetTimer(FrameId frameId, int32_t code, float seconds) {
    // NaN fails here too, since it compares false.
    ASSERTMSG(seconds >= 0, "seconds >= 0");
    // An infinite delay would turn the node into a marker.
    ASSERTMSG(seconds < (float)((double)((float)(1e+300 * 1e+300))),
              "seconds < (float)((double)((float)(1e+300 * 1e+300)))");
    Frame *frame = FrameLookup(frameId);
    ASSERTMSG(seconds < (float)HUGE_VAL, "seconds < (float)HUGE_VAL");
    auto *node = new (SparePoolAlloc(&s_pool, sizeof(FrameTimerNode), "IFrame::CTimer::Node")) FrameTimerNode;
    node->code = code;
    node->seconds = seconds;
    node->elapsed = 0;
    frame->timers.list.LinkHead(node);
    s_active.LinkHead(&frame->timers);
}

void FrameKillTimer(FrameId frameId, int32_t code) {
    Frame *frame = FrameLookup(frameId);
    TList<FrameTimerNode> &list = frame->timers.list;
    FrameTimerNode *node = list.Head();
    while (node) {
        FrameTimerNode *next = list.Next(node);
        if (node->code == code) {
            if (IsMarker(node))
                node->link.Unlink();  // ends the running walk over this frame
            else
                FreeNode(node);
        }
        node = next;
    }
    LeaveIfIdle(&frame->timers);
}

void FrameTimersAdvance(float seconds) {
    FrameTimers marker;
    s_active.LinkHead(&marker);
    while (FrameTimers *timers = s_active.Next(&marker)) {
        s_active.Link(&marker, LIST_LINK_AFTER, timers);
        if (timers->owner)
            AdvanceFrame(timers->owner, seconds);
    }
}

void FrameTimersTeardown(Frame *frame) {
    TList<FrameTimerNode> &list = frame->timers.list;
    while (FrameTimerNode *node = list.Head()) {
        if (IsMarker(node))
            node->link.Unlink();
        else
            FreeNode(node);
    }
    frame->timers.activeLink.Unlink();
}

void FrameTimersReset() {
    // Freeing the pool while a frame still has timers would leave its list dangling.
    ASSERT(s_active.Empty());
    SparePoolFreeAll(&s_pool);
    SparePoolInit(&s_pool);
}
