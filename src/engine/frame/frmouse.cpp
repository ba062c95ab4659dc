/*
 * Turns mouse events into frame messages. FrameMouseHandler picks the handler for an event; the
 * button and move handlers record the event in s_last, and HitTest finds the topmost willing
 * frame. The hover, press and drag roles live in static variables shared by the whole file.
 * Receivers of a message can destroy frames or change these roles, so the code keeps frame ids
 * across sends and looks again afterwards, and the destroy hook must run to clear pointers to a
 * dying frame. Changes in the frame tree mark a hit test as due, and FrameMouseRenderStep replays
 * s_last to do it.
 */
#include "engine/frame/frmouse.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtos.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frint.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The hover frame, which also receives new presses. A move with no button held and no drag sets it
// to s_nonclientFocus when the hit result is 1, and to null for other results.
Frame *s_focus;
Frame *s_nonclientFocus;
Frame *s_ephemeral;
Frame *s_dragSource;
Frame *s_dragTarget;
uint32_t s_dragButton;
uint32_t s_dragFlags;
uint32_t s_dragKind;
const void *s_dragData;
// Owned copy of the drag data, or null when the caller's own pointer is passed on; s_dragData is
// what the messages carry in both cases.
void *s_dragCopy;
// The drop target's answer: the target writes it through acceptOut, and the source gets it by
// value in its drag messages.
int32_t s_accept;
// Infinite coordinates make HitTest return no frame until a first real position arrives.
FrameMouseEvent s_last{0, 0, INFINITY, INFINITY, 0, 0};
bool s_hitTestDue;
// One node per button held on a frame, over all frames. Each node is also linked in the dispatch
// list of its own frame.
TList<FramePressNode> s_pressed{LIST_LINK_OFFSET(FramePressNode, globalLink)};

uint32_t ButtonFlag(uint32_t button) {
    return button < 3 ? 1u << button : 0x80000000u;
}

struct Hit {
    Frame *frame;
    int32_t result;
};

// Walks the draw list from its end, so the frame drawn last wins. A frame must have all the
// required mouse flags and a parent to be tested; otherwise the search goes on to the frames below
// it.
Hit HitTest(const FrameMouseEvent &e, uint32_t required) {
    if (std::isinf(e.x) || std::isinf(e.y))
        return {nullptr, 0};
    const FrameSize root = FrameGetRootSize();
    const FramePoint p{e.x * root.w, e.y * root.h};
    uint32_t count = 0;
    Frame *const *list = FrCacheGetDrawList(&count);
    // Ids are copied first and looked up again on each turn, so a frame that dies during a hit
    // test is skipped, not read through a stale pointer.
    std::vector<FrameId> ids;
    ids.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(list[i]->msg.frameId);
    for (size_t i = ids.size(); i-- > 0;) {
        Frame *frame = FrameFind(ids[i]);
        if (!frame)
            continue;
        if ((frame->mouse.flags & required) == required && FrameRelationGetParent(frame)) {
            const int32_t result = FrameHitTest(ids[i], p);
            if (result && FrameIsValid(ids[i]))
                return {frame, result};
        }
        // A modal frame ends the search even when the point missed it or it lacks the required
        // flags, so frames drawn before it cannot be hit.
        if (FrameIsValid(ids[i]) && (frame->styles & FRAME_STYLE_MODAL))
            break;
    }
    return {nullptr, 0};
}

bool Enabled(Frame *frame) {
    return frame && FrameIsInputEnabled(frame->msg.frameId);
}

// Builds the message in the frame's client coordinates: with a root 1024 wide, x 0.25 is 256, and
// a client area starting at 200 makes it 56. The button state is that of the frame's own held
// buttons, not the state in the event.
FrameMsgMouse Record(Frame *frame, const FrameMouseEvent &e, uint32_t over, uint32_t button) {
    const FrameSize root = FrameGetRootSize();
    FramePoint p{e.x * root.w - frame->rect.client.x0, e.y * root.h - frame->rect.client.y0};
    if (frame->styles & FRAME_STYLE_CLIP_CHILDREN)
        p = FrameClientToNormalized(frame->msg.frameId, p);
    return {button, e.flags & 1, p.x, p.y, over, frame->mouse.buttonState, e.modifiers};
}

// Clears the bit on the old holder, then sets it on the new one, stopping
// when a handler chose another holder or the new frame died.
void SetSlot(Frame **slot, Frame *next, uint32_t bit, uint32_t msgId) {
    ASSERTMSG(*slot != next, "currFocus[0] != nextFocus");
    Frame *old = *slot;
    *slot = nullptr;
    // The id is taken before a message goes out, because the old holder's handler may destroy the
    // next frame and leave the pointer unusable.
    const FrameId nextId = next ? next->msg.frameId : 0;
    if (old) {
        FrameStateChange(old, 0, bit, 0);
        IFrameSend(old, msgId, FrameMsgFromValue(0), nullptr);
        // The slot was emptied before the old holder was told, so a value here means that its
        // handler already chose another holder, which stays.
        if (*slot)
            return;
        if (nextId && !FrameIsValid(nextId))
            return;
    }
    *slot = next;
    if (next) {
        FrameStateChange(next, bit, 0, 0);
        IFrameSend(next, msgId, FrameMsgFromValue(1), nullptr);
    }
}

void SetHover(Frame *hover) {
    if (hover == s_focus)
        return;
    const FrameId oldId = s_focus ? s_focus->msg.frameId : 0;
    SetSlot(&s_focus, hover, FRAME_STATE_MOUSE_OVER, FRAME_MSG_MOUSE_OVER);
    // The slot is read again instead of using the argument, since a handler may have redirected
    // the hover. A previous frame that has died is reported as 0.
    const FrameMsgMouseOverChanged changed{s_focus ? s_focus->msg.frameId : 0,
                                           FrameIsValid(oldId) ? oldId : 0};
    FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &changed, nullptr);
    FrameCursorSelect(s_focus);
}

void SetNonClient(Frame *frame) {
    if (frame == s_nonclientFocus)
        return;
    // The old frame's non-client tracking ends before the new one's begins, while the pointer
    // still names the old frame.
    if (s_nonclientFocus)
        FrameNonClientEnd(s_nonclientFocus);
    s_nonclientFocus = frame;
    if (frame)
        FrameNonClientBegin(frame);
}

// Clears the button bit together with the node, so the bit and the node agree. Callers loop on the
// list head until it is empty, so deleting the node must also take it out of its lists.
void FreeNode(FramePressNode *node) {
    Frame *frame = node->frame;
    ASSERTMSG(frame->mouse.buttonState & (1u << node->button), "m_buttonState & (1 << evt.button)");
    frame->mouse.buttonState &= ~(1u << node->button);
    delete node;
}

void Press(Frame *frame, const FrameMouseEvent &e) {
    auto *node = new FramePressNode;
    node->button = e.button;
    node->frame = frame;
    frame->mouse.dispatch.LinkTail(node);
    s_pressed.LinkTail(node);
    // The bit is set before Record runs, so the press message already counts the new button as
    // held.
    frame->mouse.buttonState |= 1u << e.button;
    const FrameId id = frame->msg.frameId;
    const FrameMsgMouse msg = Record(frame, e, 1, e.button);
    IFrameSend(frame, FRAME_MSG_MOUSE_DOWN, &msg, nullptr);
    // The press handler may have destroyed the frame, and then there is nobody to notify for.
    if (FrameIsValid(id))
        IFrameNotify(frame, FRAME_NOTIFY_CLICK, reinterpret_cast<intptr_t>(&msg), 0);
}

// Frames holding a held button get the message once each.
void SendToHolders(uint32_t msgId, const FrameMouseEvent &e, Frame *under, const FrameMouseEvent *delta) {
    std::vector<FrameId> served;
    // Ids are collected before the first send, because a handler may release buttons and delete
    // nodes of the list. Two buttons held on one frame make two nodes but a single entry here.
    std::vector<FrameId> holders;
    for (FramePressNode *node = s_pressed.Head(); node; node = s_pressed.Next(node)) {
        if (!(e.buttonState & (1u << node->button)))
            continue;
        const FrameId id = node->frame->msg.frameId;
        bool seen = false;
        for (FrameId h : holders)
            seen = seen || h == id;
        if (!seen)
            holders.push_back(id);
    }
    for (FrameId id : holders) {
        Frame *frame = FrameFind(id);
        if (!frame)
            continue;
        FrameMsgMouse msg = Record(frame, e, frame == under ? 1 : 0, e.button);
        if (delta) {
            const FrameSize root = FrameGetRootSize();
            // For relative motion x and y carry the scaled distance moved, replacing the position
            // that Record worked out.
            msg.x = delta->x * root.w;
            msg.y = delta->y * root.h;
            msg.over = 0;
        }
        IFrameSend(frame, msgId, &msg, nullptr);
    }
}

void SendDrag(Frame *frame, uint32_t msgId, const FrameMouseEvent &e, bool target) {
    const FrameMsgMouse pos = Record(frame, e, 0, 0);
    FrameMsgDrag drag{};
    drag.x = pos.x;
    drag.y = pos.y;
    drag.kind = s_dragKind;
    drag.data = s_dragData;
    // The target gets a place to write its answer; the source gets the answer as it stands.
    if (target)
        drag.acceptOut = &s_accept;
    else
        drag.accept = s_accept;
    drag.modifiers = e.modifiers;
    drag.flag = e.flags & 1;
    IFrameSend(frame, msgId, &drag, nullptr);
}

void EndDrag() {
    Frame *source = s_dragSource;
    // Cleared before the end message goes out, so Dragging() is false inside the source's handler
    // and a cancel from there does not end the same drag twice.
    s_dragSource = nullptr;
    if (source)
        SendDrag(source, FRAME_MSG_DRAG_END, s_last, false);
    // Freed after the end message, so the source can still read the data while it handles that
    // message.
    if (s_dragCopy) {
        MemFree(s_dragCopy);
        s_dragCopy = nullptr;
    }
    s_dragData = nullptr;
    FrameCloseDragFrame();
    if (s_dragTarget)
        SetSlot(&s_dragTarget, nullptr, FRAME_STATE_DROP_TARGET, FRAME_MSG_DROP_TARGET);
    s_hitTestDue = true;
}

bool Dragging() {
    return s_dragSource != nullptr;
}

// Returns true when the drag ended here.
bool DropCheck(const FrameMouseEvent &e) {
    // A plain drag goes on while its button is held, a sticky one while it is up. With button 0
    // and button state 0, the plain drag ends and the sticky drag goes on; with state 1 it is the
    // other way round.
    const bool held = e.buttonState & (1u << s_dragButton);
    const bool goesOn = (s_dragFlags & FRAME_DRAG_STICKY) ? !held : held;
    if (goesOn)
        return false;
    s_accept = 0;
    if (s_dragTarget) {
        const FrameId target = s_dragTarget->msg.frameId;
        SendDrag(s_dragTarget, FRAME_MSG_DRAG_OVER, e, true);
        // The target was just asked again with a fresh answer of 0. It gets the drop only if it
        // accepted, still exists and a target is still set after its handler ran.
        if (s_accept && FrameIsValid(target) && s_dragTarget)
            SendDrag(s_dragTarget, FRAME_MSG_DROP, e, true);
    }
    EndDrag();
    return true;
}

void MoveProcessing(const FrameMouseEvent &e) {
    // Cleared before any message is sent, so a handler that changes the frames can ask for another
    // pass.
    s_hitTestDue = false;
    if (Dragging()) {
        Hit hit = HitTest(e, FRAME_MOUSE_DROP_TARGET);
        // The tip gets the frame as hit, before disabled frames are filtered out, so a disabled
        // frame can still be the active one for tips.
        FrameTipSetActive(hit.frame);
        if (!Enabled(hit.frame))
            hit.frame = nullptr;
        if (hit.frame != s_dragTarget)
            SetSlot(&s_dragTarget, hit.frame, FRAME_STATE_DROP_TARGET, FRAME_MSG_DROP_TARGET);
        s_accept = 0;
        if (s_dragTarget)
            SendDrag(s_dragTarget, FRAME_MSG_DRAG_OVER, e, true);
        // The target's handler may have ended the drag, so the source is checked again.
        if (s_dragSource)
            SendDrag(s_dragSource, FRAME_MSG_DRAG_MOVE, e, false);
        return;
    }
    Hit hit = HitTest(e, FRAME_MOUSE_HOVER);
    FrameTipSetActive(hit.frame);
    if (!Enabled(hit.frame))
        hit.frame = nullptr;
    // While a button is held the hover does not follow the mouse; the frames holding the buttons
    // get the moves, with over telling whether the mouse is on them.
    if (e.buttonState) {
        SendToHolders(FRAME_MSG_MOUSE_MOVE, e, hit.frame, nullptr);
    } else {
        SetNonClient(hit.frame);
        // Uses s_nonclientFocus and not the hit frame, because SetNonClient may have led to a
        // change or to the frame's destruction.
        Frame *hover = hit.result == 1 ? s_nonclientFocus : nullptr;
        if (hover != s_focus)
            SetHover(hover);
        if (s_focus) {
            const FrameMsgMouse msg = Record(s_focus, e, 1, e.button);
            IFrameSend(s_focus, FRAME_MSG_MOUSE_MOVE, &msg, nullptr);
        }
    }
    // Result 0 tells the frame that the mouse is no longer over it.
    if (s_nonclientFocus)
        FrameNonClientMove(s_nonclientFocus, e, s_nonclientFocus == hit.frame ? hit.result : 0);
}

FrameMouseEvent Event(const EventInfo *info, const void *data) {
    FrameMouseEvent e{};
    // A shorter record leaves the remaining fields zero, and a longer one is cut to the known
    // size.
    std::memcpy(&e, data, std::min<size_t>(info->bytes, sizeof(e)));
    return e;
}

void OnButtonDown(const EventInfo *info, const void *data) {
    const FrameMouseEvent e = Event(info, data);
    s_last = e;
    if (e.button >= 3) {
        // Buttons 3 and 4 go out as keys 110 and 111 and take no part in hit tests or presses.
        FrameKeyDown(e.button + 107, 0, e.modifiers);
        return;
    }
    // The press that ends a sticky drag is used up here and does not reach a frame as a click.
    if (Dragging() && DropCheck(e))
        return;
    Hit hit = HitTest(e, ButtonFlag(e.button));
    if (hit.result && hit.frame)
        FrameActivate(hit.frame->msg.frameId);
    // A press closes the open ephemeral frame unless it lands on that frame, on a descendant of it
    // or on its direct parent.
    if (s_ephemeral && hit.frame != s_ephemeral &&
        !(hit.frame && FrameIsAncestor(s_ephemeral->msg.frameId, hit.frame->msg.frameId)) &&
        !(hit.frame && FrameRelationGetParent(s_ephemeral) == hit.frame)) {
        // The pressed frame may go down with the ephemeral one, so its id is kept to find out.
        const FrameId hitId = hit.frame ? hit.frame->msg.frameId : 0;
        IFrameDestroy(s_ephemeral);
        if (hitId && !FrameIsValid(hitId))
            hit.frame = nullptr;
    }
    // True only for the first button down. Pressing button 1 while 0 is held gives state 3, not 2,
    // so the hover stays and the second press goes to the same frame.
    if (e.buttonState == (1u << e.button)) {
        if (!Enabled(hit.frame))
            hit.frame = nullptr;
        SetNonClient(hit.frame);
        Frame *hover = hit.result == 1 ? s_nonclientFocus : nullptr;
        if (hover != s_focus)
            SetHover(hover);
    }
    if (s_focus)
        Press(s_focus, e);
    if (s_nonclientFocus)
        FrameNonClientPress(s_nonclientFocus, e, hit.result);
}

void OnButtonUp(const EventInfo *info, const void *data) {
    const FrameMouseEvent e = Event(info, data);
    s_last = e;
    s_accept = 0;
    if (e.button >= 3) {
        FrameKeyUp(e.button + 107, 0, e.modifiers);
        return;
    }
    // The result is not needed: the frame holding the button must get its release whether or not
    // the drag ended.
    if (Dragging())
        DropCheck(e);
    const Hit hit = HitTest(e, ButtonFlag(e.button));
    if (s_nonclientFocus)
        FrameNonClientRelease(s_nonclientFocus, e, s_nonclientFocus == hit.frame ? hit.result : 0);
    // Nodes are gathered before any is freed, since freeing one during the walk would break the
    // step to the next.
    std::vector<FramePressNode *> snapshot;
    for (FramePressNode *node = s_pressed.Head(); node; node = s_pressed.Next(node)) {
        if (node->button == e.button)
            snapshot.push_back(node);
    }
    std::vector<std::pair<FrameId, bool>> released;
    // Every matching node is freed before the first message, so handlers see the button as up and
    // may destroy frames without leaving a node behind.
    for (FramePressNode *node : snapshot) {
        released.push_back({node->frame->msg.frameId, node->frame == hit.frame});
        FreeNode(node);
    }
    for (const auto &[id, over] : released) {
        if (Frame *frame = FrameFind(id)) {
            const FrameMsgMouse msg = Record(frame, e, over ? 1 : 0, e.button);
            IFrameSend(frame, FRAME_MSG_MOUSE_UP, &msg, nullptr);
        }
    }
}

void OnMove(const EventInfo *info, const void *data) {
    const FrameMouseEvent e = Event(info, data);
    s_last = e;
    FrameCursorMouseMove(e.x, e.y);
    MoveProcessing(e);
}

void OnRelative(const EventInfo *info, const void *data) {
    const FrameMouseEvent e = Event(info, data);
    // Relative motion is meant for frames holding a button; with none held there would be nobody
    // to send it to.
    ASSERTMSG(e.buttonState, "evt->buttonState");
    SendToHolders(FRAME_MSG_MOUSE_DELTA, e, nullptr, &e);
}

void OnLeave(const EventInfo *, const void *) {
    if (s_focus)
        SetHover(nullptr);
}

void OnWheel(const EventInfo *info, const void *data) {
    const FrameMouseEvent e = Event(info, data);
    const Hit hit = HitTest(e, FRAME_MOUSE_WHEEL);
    // A disabled frame that takes wheel turns swallows the turn; it is not passed to a frame
    // below.
    if (!Enabled(hit.frame))
        return;
    const FrameMsgMouse msg = Record(hit.frame, e, 1, e.button);
    IFrameSend(hit.frame, FRAME_MSG_MOUSE_WHEEL, &msg, nullptr);
}

}  // namespace

// ------------------------------------------------------------ module hooks

FrameEventHandler FrameMouseHandler(uint32_t eventId) {
    switch (eventId) {
    case EVENT_MOUSE_RELATIVE:
        return OnRelative;
    case EVENT_BUTTON_DOWN:
        return OnButtonDown;
    case EVENT_MOUSE_LEAVE:
        return OnLeave;
    case EVENT_MOUSE_MOVE:
        return OnMove;
    case EVENT_BUTTON_UP:
        return OnButtonUp;
    case EVENT_WHEEL:
        return OnWheel;
    default:
        return nullptr;
    }
}

// Does at most one pass per call however many changes asked for it, by replaying the last event at
// its old position.
void FrameMouseRenderStep() {
    if (s_hitTestDue)
        MoveProcessing(s_last);
}

void FrameMouseInvalidate() {
    s_hitTestDue = true;
}

// Undoes one thing per key press, a running drag before an open ephemeral frame. The return value
// tells whether the key was used.
bool FrameMouseCancelKey(uint32_t key) {
    if (key != 9)
        return false;
    if (Dragging()) {
        s_accept = 0;
        EndDrag();
        return true;
    }
    if (s_ephemeral) {
        IFrameDestroy(s_ephemeral);
        return true;
    }
    return false;
}

void FrameMouseStateChanged(Frame *frame, uint32_t oldState, uint32_t newState) {
    // The negations reduce both states to true or false, so only a change of visibility counts, in
    // either direction.
    if (!(oldState & FRAME_STATE_INVISIBLE) != !(newState & FRAME_STATE_INVISIBLE))
        s_hitTestDue = true;
    // Acts only when the frame becomes disabled, so repeated state changes on a disabled frame do
    // not release it again.
    if ((newState & FRAME_STATE_DISABLED) && !(oldState & FRAME_STATE_DISABLED))
        FrameMouseRelease(frame);
}

void FrameMouseCreateHook(Frame *frame) {
    frame->mouse.flags = FRAME_MOUSE_DEFAULT;
    frame->mouse.owner = frame;
    if (!(frame->styles & FRAME_STYLE_EPHEMERAL))
        return;
    // Nothing closes when the new frame lies inside the open one. Otherwise, with Sub open inside
    // First and an unrelated frame being created, the walk climbs from Sub to First, stops at the
    // parent shared with the new frame and destroys First, which takes Sub along.
    if (s_ephemeral && !FrameIsAncestor(s_ephemeral->msg.frameId, frame->msg.frameId)) {
        // The whole open chain goes (a menu with its sub-menu), up to the
        // ephemeral frame that holds the new one.
        Frame *old = s_ephemeral;
        for (Frame *at = FrameRelationGetParent(old); at; at = FrameRelationGetParent(at)) {
            if (FrameIsAncestor(at->msg.frameId, frame->msg.frameId))
                break;
            if (at->styles & FRAME_STYLE_EPHEMERAL)
                old = at;
        }
        IFrameDestroy(old);
    }
    s_ephemeral = frame;
}

void FrameMouseRelease(Frame *frame) {
    const FrameId id = frame->msg.frameId;
    while (FramePressNode *node = frame->mouse.dispatch.Head()) {
        const uint32_t button = node->button;
        // Freed before the message goes out, so the loop moves on to the next held button even if
        // the handler comes back into this function.
        FreeNode(node);
        FrameMsgMouse msg = Record(frame, s_last, 0, button);
        IFrameSend(frame, FRAME_MSG_MOUSE_UP, &msg, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    if (frame == s_dragSource) {
        s_accept = 0;
        EndDrag();
    }
    if (frame == s_dragTarget)
        SetSlot(&s_dragTarget, nullptr, FRAME_STATE_DROP_TARGET, FRAME_MSG_DROP_TARGET);
    if (frame == s_focus)
        SetHover(nullptr);
    if (frame == s_nonclientFocus)
        SetNonClient(nullptr);
}

void FrameMouseDestroyHook(Frame *frame) {
    // The role passes to the nearest ephemeral ancestor, so closing a sub-menu leaves its menu as
    // the open one.
    if (frame == s_ephemeral) {
        s_ephemeral = nullptr;
        for (Frame *at = FrameRelationGetParent(frame); at; at = FrameRelationGetParent(at)) {
            if (at->styles & FRAME_STYLE_EPHEMERAL) {
                s_ephemeral = at;
                break;
            }
        }
    }
    // A destroyed frame leaves every role quietly: no messages to it now.
    while (FramePressNode *node = frame->mouse.dispatch.Head())
        FreeNode(node);
    // Unlike EndDrag, this sends no end message to the source, which is going away; the target
    // still learns that it is no longer one.
    if (frame == s_dragSource) {
        s_dragSource = nullptr;
        s_accept = 0;
        if (s_dragCopy) {
            MemFree(s_dragCopy);
            s_dragCopy = nullptr;
        }
        FrameCloseDragFrame();
        if (s_dragTarget)
            SetSlot(&s_dragTarget, nullptr, FRAME_STATE_DROP_TARGET, FRAME_MSG_DROP_TARGET);
    }
    if (frame == s_dragTarget)
        s_dragTarget = nullptr;
    if (frame == s_focus) {
        // Cleared before the broadcast, so listeners that ask for the hover frame get 0.
        s_focus = nullptr;
        const FrameMsgMouseOverChanged changed{0, 0};
        FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &changed, nullptr);
    }
    if (frame == s_nonclientFocus) {
        FrameNonClientForget(frame);
        s_nonclientFocus = nullptr;
    }
    // Another frame may now lie under the mouse; the next render step finds it.
    s_hitTestDue = true;
    ASSERTMSG(!frame->mouse.dispatch.Head(), "!m_dispatchList.Head()");
    ASSERTMSG(!frame->mouse.buttonState, "!m_buttonState");
}

// Drops all state without sending messages. The nodes' frame pointers are not read, so the frames
// themselves need not exist any more.
void FrameMouseReset() {
    while (FramePressNode *node = s_pressed.Head()) {
        s_pressed.UnlinkNode(node);
        delete node;
    }
    s_focus = s_nonclientFocus = s_ephemeral = s_dragSource = s_dragTarget = nullptr;
    if (s_dragCopy)
        MemFree(s_dragCopy);
    s_dragCopy = nullptr;
    s_dragData = nullptr;
    s_accept = 0;
    s_last = {0, 0, INFINITY, INFINITY, 0, 0};
    s_hitTestDue = false;
}

// ------------------------------------------------------------ public entries

uint32_t FrameSetMouseFlags(FrameId frameId, uint32_t set, uint32_t clear) {
    Frame *frame = FrameLookup(frameId);
    // Bits to clear go first, so a bit given in both masks ends up set. Default 0x11 with set 0x8
    // and clear 0x10 becomes 0x9.
    frame->mouse.flags = set | (frame->mouse.flags & ~clear);
    s_hitTestDue = true;
    return frame->mouse.flags;
}

FrameId FrameGetMouseOver() {
    return s_focus ? s_focus->msg.frameId : 0;
}

void FrameDragBegin(FrameId sourceFrameId, uint32_t button, uint32_t flags, uint32_t kind, const void *data,
                    uint32_t bytes) {
    ASSERTMSG(sourceFrameId, "sourceFrame");
    Frame *source = FrameLookup(sourceFrameId);
    // A running drag is ended as refused first. Its handlers may destroy the new source, hence the
    // check before any new state is stored.
    if (Dragging()) {
        s_accept = 0;
        EndDrag();
        if (!FrameIsValid(sourceFrameId))
            return;
    }
    s_dragButton = button;
    s_dragFlags = flags;
    s_dragSource = source;
    s_dragKind = kind;
    s_accept = -1;
    // With a size the data is copied and the caller may drop its own. With size 0 the bare pointer
    // is passed on and must stay usable until the drag ends.
    if (bytes) {
        s_dragCopy = MemAlloc(bytes, 0, __FILE__, __LINE__);
        std::memcpy(s_dragCopy, data, bytes);
        s_dragData = s_dragCopy;
    } else {
        s_dragData = data;
    }
    if (source != s_focus)
        SetHover(source);
    // Looks for a target at the last known position at once, without waiting for the mouse to
    // move.
    MoveProcessing(s_last);
}

void FrameDragCancel() {
    s_accept = 0;
    if (Dragging()) {
        EndDrag();
        return;
    }
    // Without a running drag there is nobody to tell, but the drag frame is still closed and a new
    // hit test requested.
    FrameCloseDragFrame();
    s_hitTestDue = true;
}

int32_t FrameIsButtonDown(uint32_t button) {
    // Valid buttons are 0 to 4, so the two that are routed as keys can be asked for as well.
    ASSERTMSG(button < 5, "button < BUTTONS");
    return EventIsButtonDown(button) ? 1 : 0;
}

int32_t FrameIsKeyToggled(uint32_t key) {
    ASSERTMSG(key == 5, "No valid case for switch variable 'key'");
    return EventIsKeyToggled(key) ? 1 : 0;
}

void FrameCaptureMouseButton(uint32_t button) {
    if (!EventContextIsPlayback())
        EventCaptureMouseButton(button);
}
