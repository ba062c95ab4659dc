/*
 * Works off a queue of frames whose rectangles may be out of date, taking them from the head. For
 * each frame it computes the frame rectangle, derives the client and visible rectangles, sends
 * size and move messages, and then places the layout items. A changed client or visible rectangle
 * queues the children behind their parent, so changes travel down through the same queue, while
 * size requests climb through styles set on the child. Handlers may destroy a frame during these
 * steps, so its saved id is checked before the pointer is used again.
 */
#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frint.h"

namespace {

// Frames waiting for the next layout pass, each at most once.
TList<Frame> s_dirty(LIST_LINK_OFFSET(Frame, rect.layoutLink));

float Width(const FrameRect &r) {
    return r.x1 - r.x0;
}

float Height(const FrameRect &r) {
    return r.y1 - r.y0;
}

void QueueChildren(Frame *frame) {
    for (Frame *child = FrameRelationQuery(frame, FRAME_RELATION_FIRST_CHILD, nullptr, nullptr); child;
         child = FrameRelationQuery(frame, FRAME_RELATION_NEXT_CHILD, child, nullptr))
        FrameLayoutQueue(child, false);
}

// Gives F rectangle R and tells it and its content what changed. Stops
// quietly when F dies in a handler.
void Apply(Frame *frame, FrameRect r) {
    ASSERTMSG(FrameRectIsValid(r), "MathRectIsValid(rect)");
    const FrameId id = frame->msg.frameId;
    const FrameSize root = FrameGetRootSize();
    const float W = root.w, H = root.h;
    Frame *parent = FrameRelationGetParent(frame);

    // Popups stay on the screen; one larger than the screen is cut.
    if (frame->styles & FRAME_STYLE_POPUP) {
        // The low edge is tested first. With W at 1024, x from -50 to 50 shifts by 50 to 0 to 100,
        // while -10 to 1990 shifts to 0 to 2000 and is then cut at 1024.
        const float dx = r.x0 < 0 ? -r.x0 : r.x1 > W ? -(r.x1 - W) : 0;
        const float dy = r.y0 < 0 ? -r.y0 : r.y1 > H ? -(r.y1 - H) : 0;
        r = {std::max(r.x0 + dx, 0.0f), std::max(r.y0 + dy, 0.0f), std::min(r.x1 + dx, W), std::min(r.y1 + dy, H)};
    }

    FrameRectPart &part = frame->rect;
    // Both comparisons need the old rectangle, so they come before the store. A rectangle that
    // counts as the same is not stored, so the next comparison is again made with the last one
    // accepted.
    const bool frameSame = FrameRectSame(r, part.frame);
    const bool sizeSame = frameSame || FrameSizeSame(r, part.frame);
    if (!frameSame)
        part.frame = r;

    const FrameRect clip = IFrameGetClipRegion(frame);
    // Rectangles that merely touch share no area and count as clipped: x from 300 to 350 against a
    // clip that ends at 300 gives 300 <= 300.
    const bool clipped = std::min(r.x1, clip.x1) <= std::max(r.x0, clip.x0) ||
                         std::min(r.y1, clip.y1) <= std::max(r.y0, clip.y0);
    // The same call serves both directions, so it may run only when the bit differs from the new
    // result.
    if (clipped != bool(frame->state & FRAME_STATE_CLIPPED)) {
        FrameStateChange(frame, 0, 0, FRAME_STATE_CLIPPED);
        if (!FrameIsValid(id))
            return;
    }

    const FrameRect insets = IFrameGetInsets(frame);
    if (!FrameIsValid(id))
        return;
    FrameRect n{r.x0 + insets.x0, r.y0 + insets.y0, r.x1 - insets.x1, r.y1 - insets.y1};
    // Insets wider than the frame would turn the client inside out. A frame from 10 to 30 with
    // insets of 15 gives 25 and 15, and the near edge drops to 15, which leaves an empty but valid
    // rectangle.
    n.x0 = std::min(n.x0, n.x1);
    n.y0 = std::min(n.y0, n.y1);
    const bool clientSame = FrameRectSame(n, part.client);
    const bool clientResized = !clientSame && !FrameSizeSame(n, part.client);
    if (!clientSame)
        part.client = n;

    FrameRect v;
    if (!parent) {
        v = {0, 0, W, H};
    } else if ((frame->styles & FRAME_STYLE_CLIP_CHILDREN) || (frame->state & FRAME_STATE_CHILD_OFFSET)) {
        // Clipping is tested before popup and overlay, so a popup that clips its children is still
        // cut to its parent's visible area. Without any of these styles or the child offset state
        // a frame passes on its parent's visible rectangle uncut.
        const FrameRect &pv = parent->rect.visible;
        v = {std::max(n.x0, pv.x0), std::max(n.y0, pv.y0), std::min(n.x1, pv.x1), std::min(n.y1, pv.y1)};
    } else if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) {
        v = {0, 0, W, H};
    } else {
        v = parent->rect.visible;
    }
    v.x0 = std::min(v.x0, v.x1);
    v.y0 = std::min(v.y0, v.y1);
    const bool visibleSame = FrameRectSame(v, part.visible);
    if (!visibleSame)
        part.visible = v;

    FrameContentRectChanged(frame, sizeSame ? 3 : 2);
    FrameMouseInvalidate();
    if (clientResized) {
        FrameContentRectChanged(frame, 0);
    } else if (!clientSame || !visibleSame) {
        FrameContentRectChanged(frame, 1);
    }

    // Children are queued before any message goes out, because after a handler has run the frame
    // may no longer exist.
    if (!clientSame || !visibleSame)
        QueueChildren(frame);

    if (clientResized || (frame->state & FRAME_STATE_SIZE_DUE)) {
        // The flag is cleared before sending, so a handler that asks for another size message has
        // its request kept.
        frame->state &= ~FRAME_STATE_SIZE_DUE;
        // The size message gives the frame rectangle relative to the client origin. A frame at
        // 100,100 to 400,300 with a client at 110,120 to 370,260 reports a size of 260 by 140 and
        // a rectangle of -10,-20 to 290,180.
        const FrameMsgSize size{Width(part.client), Height(part.client),
                                {part.frame.x0 - part.client.x0, part.frame.y0 - part.client.y0,
                                 part.frame.x1 - part.client.x0, part.frame.y1 - part.client.y0}};
        IFrameSend(frame, FRAME_MSG_SIZE, &size, nullptr);
        if (!FrameIsValid(id))
            return;
    }
    // A frame not yet marked as laid out gets its move message even if its rectangle equals the
    // zeros it started from.
    if (frameSame && (frame->state & FRAME_STATE_LAID_OUT))
        return;
    if (parent) {
        const FrameRect &pc = parent->rect.client;
        const FrameMsgMoved moved{part.frame.x0 - pc.x0, part.frame.y0 - pc.y0, Width(part.frame),
                                  Height(part.frame),    Width(pc),           Height(pc)};
        IFrameSend(frame, FRAME_MSG_MOVED, &moved, nullptr);
    }
}

// Clearing the mark and zeroing the rectangles makes Apply treat the frame as new, so it sends a
// move message even where nothing moved. The parent is queued before its children, which would
// otherwise be dropped for lack of a laid out parent.
void ResetTree(Frame *frame) {
    frame->state &= ~FRAME_STATE_LAID_OUT;
    frame->rect.client = frame->rect.visible = frame->rect.frame = {0, 0, 0, 0};
    FrameLayoutQueue(frame, false);
    for (Frame *child = FrameRelationQuery(frame, FRAME_RELATION_FIRST_CHILD, nullptr, nullptr); child;
         child = FrameRelationQuery(frame, FRAME_RELATION_NEXT_CHILD, child, nullptr))
        ResetTree(child);
}

// What a frame's creation or destruction does to a parent that sizes
// itself to its children.
void ParentSizeHook(Frame *parent, uint32_t styles) {
    if (!parent)
        return;
    const FrameId parentId = parent->msg.frameId;
    // This can climb several levels, since IFrameInvalidateSize runs the same hook on the parent's
    // own parent. It also notifies the parent, whose handler may destroy it.
    if (styles & FRAME_STYLE_SIZE_SIZES_PARENT) {
        IFrameInvalidateSize(parent);
        if (!FrameIsValid(parentId))
            return;
    }
    if (styles & FRAME_STYLE_SIZE_LAYS_OUT_PARENT)
        FrameLayoutQueue(parent, true);
}

}  // namespace

// A false sizeDue leaves an earlier request standing; the flag stays until Apply takes it.
void FrameLayoutQueue(Frame *frame, bool sizeDue) {
    if (sizeDue)
        frame->state |= FRAME_STATE_SIZE_DUE;
    s_dirty.LinkTail(frame);
}

// The parent hears first, then the frame is notified, and either step may destroy the frame. An
// axis counts as automatic when both its position size and its form control size are zero.
void IFrameInvalidateSize(Frame *frame) {
    const FrameId id = frame->msg.frameId;
    ParentSizeHook(FrameRelationGetParent(frame), frame->styles);
    if (!FrameIsValid(id))
        return;
    IFrameNotify(frame, FRAME_NOTIFY_RESIZED, 0, 0);
    if (!FrameIsValid(id))
        return;
    // A frame sized automatically in some axis is measured again.
    const FrameSize size = FramePositionSize(frame);
    uint32_t fw, fh;
    FrameFormControlSize(frame, {0, 0}, &fw, &fh);
    if ((!size.w && !fw) || (!size.h && !fh))
        FrameLayoutQueue(frame, false);
}

void FrameInvalidateSize(FrameId frameId) {
    IFrameInvalidateSize(FrameLookup(frameId));
}

void FrameInvalidateLayout(FrameId frameId) {
    FrameLayoutQueue(FrameLookup(frameId), true);
}

void FrameLayoutCreateHook(Frame *frame) {
    ParentSizeHook(FrameRelationGetParent(frame), frame->styles);
}

void FrameLayoutDestroyHook(Frame *frame, Frame *parent) {
    ParentSizeHook(parent, frame->styles);
    // A destroyed frame must not stay in the queue. Unlinking comes last, so it also covers a
    // frame queued again while the parent hook ran.
    frame->rect.layoutLink.Unlink();
}

void FrameLayoutAll() {
    if (Frame *root = FrameRootGet())
        ResetTree(root);
}

void FrameLayoutUpdate() {
    while (Frame *frame = s_dirty.Head()) {
        // Unlinking comes before the work, so a request made by a handler during this frame's turn
        // puts it back in the queue.
        frame->rect.layoutLink.Unlink();
        // Dropped until its parent is laid out, which queues it again.
        const Frame *parent = FrameRelationGetParent(frame);
        if (parent && !(parent->state & FRAME_STATE_LAID_OUT))
            continue;
        const FrameId id = frame->msg.frameId;
        const FrameRect r = FrameComputeRect(frame);
        if (!FrameIsValid(id))
            continue;
        Apply(frame, r);
        if (!FrameIsValid(id))
            continue;
        const FrameRect &client = frame->rect.client;
        ASSERTMSG(FrameRectIsValid(client), "MathRectIsValid(rect)");
        FrameLayoutItemsRun(frame, Width(client), Height(client));
        // Only now can the children pass the parent test above, after the rectangles are set and
        // the layout items have run.
        if (FrameIsValid(id))
            frame->state |= FRAME_STATE_LAID_OUT;
    }
}

// Empties the queue without touching the flags of the frames in it, so a pending forced size
// message stays due.
void FrameLayoutReset() {
    while (Frame *frame = s_dirty.Head())
        frame->rect.layoutLink.Unlink();
}
