/*
 * Works out where frames go on the screen, in UI units with y pointing up. A frame stores a
 * position of anchor flags and two numbers per axis; the setters change that position, the size
 * limits or the child offset and queue a layout. FrameComputeRect turns the position into a
 * rectangle, asking the form control and the frame's own measure for a size the position leaves at
 * 0. The queries read the stored frame, client and visible rectangles, which the setters do not
 * touch. Messages sent while measuring can destroy the frame, so its id is checked before the
 * frame is used again.
 */
#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frint.h"
#include "engine/gr/grtrans.h"

namespace {

// UI metrics; the start-up derives them from the screen (1024 x 768 until
// a screen size is known).
float s_rootW = 1024;
float s_rootH = 768;
// Size of one pixel in UI units. The snapping functions divide by it, so it must stay above 0.
float s_pixel = 1;

float Width(const FrameRect &r) {
    return r.x1 - r.x0;
}

float Height(const FrameRect &r) {
    return r.y1 - r.y0;
}

// Uses the parent's client area as last laid out; a frame without a parent is measured against the
// whole root.
FrameSize ParentClientSize(const Frame *frame) {
    const Frame *parent = FrameRelationGetParent(frame);
    if (!parent)
        return {s_rootW, s_rootH};
    return {Width(parent->rect.client), Height(parent->rect.client)};
}

// One axis of a frame's place. Each axis is anchored at its near side (left,
// bottom), its far side (right, top), both or neither (centred); the
// horizontal and vertical rules are the same.
struct FrameAxis {
    bool nearSide;
    bool farSide;
};

FrameAxis AxisX(uint32_t flags) {
    return {(flags & FRAME_ANCHOR_LEFT) != 0, (flags & FRAME_ANCHOR_RIGHT) != 0};
}

FrameAxis AxisY(uint32_t flags) {
    return {(flags & FRAME_ANCHOR_BOTTOM) != 0, (flags & FRAME_ANCHOR_TOP) != 0};
}

// The place along an axis of the parent's extent that position p0..p1 describes.
void AxisPlace(FrameAxis a, float extent, float p0, float p1, float &r0, float &r1) {
    // With both sides anchored p1 is the margin at the far side: in an extent of 500, p0 20 and p1
    // 30 give 20 to 470. The maximum keeps the span from turning over when the parent is smaller
    // than the two margins.
    if (a.nearSide && a.farSide) {
        r0 = p0;
        r1 = std::max(p0, extent - p1);
    } else if (a.nearSide) {
        r0 = p0;
        r1 = p1;
    } else if (a.farSide) {
        // Both numbers are distances from the far side, so p0 is the larger one: 120 and 20 in an
        // extent of 500 give 380 to 480.
        r0 = extent - p0;
        r1 = extent - p1;
    } else {
        // Centred, p0 reaches back from the middle and p1 forward: 50 and 50 in an extent of 500
        // give 200 to 300.
        r0 = extent / 2 - p0;
        r1 = extent / 2 + p1;
    }
}

// The position p0..p1 that puts a span of size at pos along an axis.
void AxisPosition(FrameAxis a, float extent, float pos, float size, float &p0, float &p1) {
    // The inverse of AxisPlace for the same extent and anchors. For an extent of 500, pos 20 and
    // size 450 give the margins 20 and 30.
    if (a.nearSide && a.farSide) {
        p0 = pos;
        p1 = extent - pos - size;
    } else if (a.nearSide) {
        p0 = pos;
        p1 = pos + size;
    } else if (a.farSide) {
        p0 = extent - pos;
        p1 = extent - pos - size;
    } else {
        p0 = extent / 2 - pos;
        p1 = pos + size - extent / 2;
    }
}

// Resizes along an axis; a span anchored at both sides keeps its size.
void AxisSetSize(FrameAxis a, float size, float &p0, float &p1) {
    // A negative size becomes 1, but 0 is kept, because a zero extent leaves the size to the
    // measure.
    if (size < 0)
        size = 1;
    // Such a span takes its size from the parent, so a width or height of its own has no meaning.
    if (a.nearSide && a.farSide)
        return;
    if (a.nearSide) {
        p1 = p0 + size;
    } else if (a.farSide) {
        // The far edge p1 stays fixed and p0 moves away from it: with p1 20 and size 80, p0
        // becomes 100.
        p0 = p1 + size;
    } else {
        // c is how far the span's middle lies from the parent's middle, and it survives the
        // resize. With p0 30 and p1 70 it is 20; size 60 then gives 10 and 50, whose middle is
        // again at 20.
        const float c = (p1 - p0) / 2;
        p0 = size / 2 - c;
        p1 = size / 2 + c;
    }
}

// The frame's place relative to its parent's client bottom-left as its
// position describes it.
FrameRect PositionRect(const Frame *frame) {
    if (!FrameRelationGetParent(frame))
        return {0, 0, s_rootW, s_rootH};
    const FramePosition &p = frame->rect.position;
    const FrameSize parent = ParentClientSize(frame);
    const float W = parent.w, H = parent.h;
    FrameRect r;
    AxisPlace(AxisX(p.flags), W, p.x0, p.x1, r.x0, r.x1);
    AxisPlace(AxisY(p.flags), H, p.y0, p.y1, r.y0, r.y1);
    // A reversed span collapses to zero at its far end, so 120 to 100 becomes 100 to 100.
    // FrameComputeRect then treats the axis as having no size.
    r.x0 = std::min(r.x0, r.x1);
    r.y0 = std::min(r.y0, r.y1);
    return r;
}

// Rounds away from the middle so that partly covered pixels are included. The 0.01 absorbs float
// noise: with a pixel size of 1, a left edge of 10.995 snaps to 11 rather than 10, and a right
// edge of 20.005 to 20 rather than 21.
FrameRect SnapOutward(const FrameRect &r) {
    return {MathFloorFloat(r.x0 / s_pixel + 0.01f) * s_pixel, MathFloorFloat(r.y0 / s_pixel + 0.01f) * s_pixel,
            MathCeilFloat(r.x1 / s_pixel - 0.01f) * s_pixel, MathCeilFloat(r.y1 / s_pixel - 0.01f) * s_pixel};
}

// The lower edges belong to the rectangle and the upper ones do not, so two neighbours never both
// claim a point on their shared edge, and an empty rectangle contains nothing.
bool Inside(const FrameRect &r, FramePoint p) {
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}

// Each axis is decided separately: the frame's own value wins, and 0 falls back to the form
// control's default size.
void DefaultSize(const Frame *frame, uint32_t *w, uint32_t *h) {
    *w = uint32_t(int32_t(frame->rect.defaultW));
    *h = uint32_t(int32_t(frame->rect.defaultH));
    if (*w && *h)
        return;
    uint32_t fw, fh;
    FrameFormControlDefaultSize(frame, &fw, &fh);
    if (!*w)
        *w = fw;
    if (!*h)
        *h = fh;
}

}  // namespace

// Gives the size as the position states it. An axis of 0 means the size is left to the form
// control or the measure.
FrameSize FramePositionSize(const Frame *frame) {
    const FrameRect r = PositionRect(frame);
    return {Width(r), Height(r)};
}

// ---------------------------------------------------------------- metrics

float FrameGetPixelSize() {
    return s_pixel;
}

FrameSize FrameGetRootSize() {
    return {s_rootW, s_rootH};
}

// Only stores the values. No layout is queued, so rectangles already computed keep the old
// metrics.
void FrameSetUiMetrics(float rootW, float rootH, float pixelSize) {
    ASSERT(pixelSize > 0);
    s_rootW = rootW;
    s_rootH = rootH;
    s_pixel = pixelSize;
}

void FrameRectReset() {
    FrameSetUiMetrics(1024, 768, 1);
}

// ------------------------------------------------------------ computations

FrameRect FrameComputeRect(Frame *frame) {
    // The size is settled before the place, since hanging from the top and centring both need the
    // final height or width. The maximum size is not applied here.
    Frame *parent = FrameRelationGetParent(frame);
    if (!parent)
        return {0, 0, s_rootW, s_rootH};
    // Such a frame takes the parent's client area as it is: position, default size and the
    // parent's child offset play no part.
    if (frame->styles & FRAME_STYLE_FILL_PARENT)
        return parent->rect.client;
    const FrameRect pos = PositionRect(frame);
    float w = Width(pos), h = Height(pos);
    const FrameSize parentSize = ParentClientSize(frame);
    // A zero axis is still undecided. The form control is asked first, and only what it leaves at
    // 0 goes to the measure, so a size in the position takes precedence over both.
    if (!w || !h) {
        uint32_t fw, fh;
        FrameFormControlSize(frame, parentSize, &fw, &fh);
        if (!w)
            w = float(fw);
        if (!h)
            h = float(fh);
    }
    if (!w || !h) {
        const FrameId id = frame->msg.frameId;
        // A known axis limits the measure, an unknown one gets the root's size: width 300 without
        // a height is measured within 300 x 768 on the default root.
        const FrameSize pref = IFrameGetPreferredSize(frame, w ? w : s_rootW, h ? h : s_rootH);
        // The measure sends messages to the frame's class, which may destroy the frame. After that
        // the pointer must not be used, hence the id saved before the call.
        if (!FrameIsValid(id))
            return {0, 0, 0, 0};
        if (!w)
            w = pref.w;
        if (!h)
            h = pref.h;
    }
    uint32_t dw, dh;
    DefaultSize(frame, &dw, &dh);
    // The default size is a lower bound: a width of 80 with a default of 100 becomes 100.
    w = std::max(w, float(dw));
    h = std::max(h, float(dh));

    float x = 0, y = 0;
    const uint32_t flags = frame->rect.position.flags;
    if (!(flags & FRAME_ANCHOR_FORM)) {
        x = pos.x0;
        y = pos.y0;
        // Anchored to the top with no height: it hangs down from its top edge.
        if ((flags & (FRAME_ANCHOR_TOP | FRAME_ANCHOR_BOTTOM)) == FRAME_ANCHOR_TOP && pos.y1 == pos.y0)
            y = pos.y0 - h;
    } else {
        FrameSize place;
        // The place is an offset from the parent's top-left, carried in a size. It is turned to y
        // up: height 600, place.h 50 and h 100 give y 450. Without a place from the form control
        // the frame stays at the parent's bottom-left.
        if (FrameFormControlPlace(frame, parentSize, w, h, &place)) {
            x = place.w;
            y = parentSize.h - place.h - h;
        }
    }
    FrameRect r;
    // The comparison requires all bits of the style. The frame is centred on the root, not on its
    // parent, and x and y are ignored: width 300 on a root of 1024 gives 362 to 662.
    if ((frame->styles & FRAME_STYLE_CENTER) == FRAME_STYLE_CENTER) {
        r.x0 = s_rootW / 2 - w / 2;
        r.y0 = s_rootH / 2 - h / 2;
    } else {
        // The parent's child offset shifts its children here, while the parent's own client
        // rectangle stays in place.
        r.x0 = parent->rect.offsetX + parent->rect.client.x0 + x;
        r.y0 = parent->rect.offsetY + parent->rect.client.y0 + y;
    }
    r.x1 = r.x0 + w;
    r.y1 = r.y0 + h;
    r.x0 = std::min(r.x0, r.x1);
    r.y0 = std::min(r.y0, r.y1);
    return r;
}

FrameRect IFrameGetInsets(Frame *frame) {
    // The result holds four thicknesses, not a place: x0 + x1 comes off the width and y0 + y1 off
    // the height. It starts at zero for a class that does not answer.
    FrameRect insets{0, 0, 0, 0};
    IFrameSend(frame, FRAME_MSG_GET_INSETS, nullptr, &insets);
    return insets;
}

FrameSize IFrameGetPreferredSize(Frame *frame, float maxW, float maxH) {
    const FrameId id = frame->msg.frameId;
    uint32_t dw, dh;
    DefaultSize(frame, &dw, &dh);
    // A limit of 0 or less means unlimited, for which 100000 stands in. Any other limit is raised
    // to the default size, so a frame is not measured for less room than it will get.
    maxW = maxW <= 0 ? 100000 : std::max(maxW, float(dw));
    maxH = maxH <= 0 ? 100000 : std::max(maxH, float(dh));
    const FrameRect insets = IFrameGetInsets(frame);
    if (!FrameIsValid(id))
        return {0, 0};
    // Insets wider than the limit leave no room instead of a negative one: a limit of 8 with
    // insets of 5 and 5 gives 0.
    const float innerW = std::max(maxW - insets.x0 - insets.x1, 0.0f);
    const float innerH = std::max(maxH - insets.y0 - insets.y1, 0.0f);
    float size[2] = {0, 0};
    FrameMsgMeasure measure{innerW, innerH, size};
    // The class can answer through the message or through the reply, since both point to the same
    // two numbers. An axis left at 0 counts as unanswered.
    IFrameSend(frame, FRAME_MSG_MEASURE, &measure, size);
    if (!FrameIsValid(id))
        return {0, 0};
    // The form's size fills the unanswered axes, cut to the room inside the insets.
    const FrameSize form = FrameFormDefSize(frame);
    if (!size[0])
        size[0] = std::min(innerW, form.w);
    if (!size[1])
        size[1] = std::min(innerH, form.h);
    // The layout items are measured last, and only if an axis is still 0, since measuring them can
    // send messages as well.
    if (!size[0] || !size[1]) {
        const FrameSize items = FrameLayoutItemsMeasure(frame, innerW, innerH);
        if (!FrameIsValid(id))
            return {0, 0};
        if (!size[0])
            size[0] = items.w;
        if (!size[1])
            size[1] = items.h;
    }
    // The measure covered the inside only, so the insets are added back: 290 inside with insets of
    // 5 and 5 gives 300. A class that answers with more than its limit is not cut back.
    return {size[0] + insets.x0 + insets.x1, size[1] + insets.y0 + insets.y1};
}

FrameRect IFrameGetClipRegion(const Frame *frame) {
    const Frame *parent = FrameRelationGetParent(frame);
    // Popups and overlays may reach outside their parent, so only the root bounds them.
    if (!parent || (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
        return {0, 0, s_rootW, s_rootH};
    return SnapOutward(parent->rect.visible);
}

// ------------------------------------------------------------------ setters

void FrameSetPosition(FrameId frameId, const FramePosition *position) {
    ASSERTMSG(position, "position");
    Frame *frame = FrameLookup(frameId);
    frame->rect.position = *position;
    FrameLayoutQueue(frame, false);
}

void FrameGetPosition(FrameId frameId, FramePosition *position) {
    ASSERTMSG(position, "position");
    *position = FrameLookup(frameId)->rect.position;
}

void FrameSetRectAnchored(FrameId frameId, FramePoint pos, FrameSize size, uint32_t flags) {
    Frame *frame = FrameLookup(frameId);
    if (!FrameRelationGetParent(frame))
        return;
    // The place is converted with the parent's client size of this moment, so with right, top or
    // centred anchors the parent should be laid out first. In a parent 500 wide, pos 380 and size
    // 100 anchored right are stored as 120 and 20. A size of 0 leaves that axis to the measure.
    const FrameSize parent = ParentClientSize(frame);
    const float W = parent.w, H = parent.h;
    FramePosition &p = frame->rect.position;
    p.flags = flags;
    AxisPosition(AxisX(flags), W, pos.x, size.w, p.x0, p.x1);
    AxisPosition(AxisY(flags), H, pos.y, size.h, p.y0, p.y1);
    FrameLayoutQueue(frame, false);
}

// These anchors store the place without using the parent's size, so it works before the parent has
// been laid out.
void FrameSetRect(FrameId frameId, FramePoint pos, FrameSize size) {
    FrameSetRectAnchored(frameId, pos, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
}

void FrameMoveTo(FrameId frameId, FramePoint pos) {
    Frame *frame = FrameLookup(frameId);
    const FrameRect r = PositionRect(frame);
    // The former anchors are replaced. The size comes from the position and not from the shown
    // rectangle, so an axis left to the measure stays so after the move.
    frame->rect.position = {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, pos.x, pos.y, pos.x + Width(r),
                            pos.y + Height(r)};
    FrameLayoutQueue(frame, false);
}

void FrameMoveToTopLeft(FrameId frameId, float x, float d) {
    Frame *frame = FrameLookup(frameId);
    const FrameRect r = PositionRect(frame);
    // d is the distance from the parent's top down to the frame's top. With d 10 and height 40 the
    // vertical pair is 50 and 10, which in a parent 600 high is 550 to 590.
    frame->rect.position = {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, x, d + Height(r), x + Width(r), d};
    FrameLayoutQueue(frame, false);
}

namespace {

// Does not queue the layout itself, so FrameSetSize can change both axes and queue once.
void SetWidth(Frame *frame, float w) {
    FramePosition &p = frame->rect.position;
    AxisSetSize(AxisX(p.flags), w, p.x0, p.x1);
}

void SetHeight(Frame *frame, float h) {
    FramePosition &p = frame->rect.position;
    AxisSetSize(AxisY(p.flags), h, p.y0, p.y1);
}

}  // namespace

void FrameSetWidth(FrameId frameId, float w) {
    Frame *frame = FrameLookup(frameId);
    SetWidth(frame, w);
    FrameLayoutQueue(frame, false);
}

void FrameSetHeight(FrameId frameId, float h) {
    Frame *frame = FrameLookup(frameId);
    SetHeight(frame, h);
    FrameLayoutQueue(frame, false);
}

void FrameSetSize(FrameId frameId, FrameSize size) {
    Frame *frame = FrameLookup(frameId);
    SetWidth(frame, size.w);
    SetHeight(frame, size.h);
    FrameLayoutQueue(frame, false);
}

void FrameSetDefaultSize(FrameId frameId, int32_t w, int32_t h) {
    Frame *frame = FrameLookup(frameId);
    // Compares the values as they are stored, in 16 bits, so setting the same size again costs no
    // layout. Sizes have to fit that range, at most 32767.
    if (frame->rect.defaultW == int16_t(w) && frame->rect.defaultH == int16_t(h))
        return;
    frame->rect.defaultW = int16_t(w);
    frame->rect.defaultH = int16_t(h);
    FrameLayoutQueue(frame, false);
}

void FrameGetDefaultSize(FrameId frameId, uint32_t *w, uint32_t *h) {
    ASSERTMSG(w && h, "size");
    // Reports the size in effect, with axes set to 0 filled in from the form control.
    DefaultSize(FrameLookup(frameId), w, h);
}

void FrameSetMaxSize(FrameId frameId, int32_t w, int32_t h) {
    Frame *frame = FrameLookup(frameId);
    // Stored in 16 bits like the default size, with the same early return when nothing changes.
    if (frame->rect.maxW == int16_t(w) && frame->rect.maxH == int16_t(h))
        return;
    frame->rect.maxW = int16_t(w);
    frame->rect.maxH = int16_t(h);
    FrameLayoutQueue(frame, false);
}

void FrameSetChildOffset(FrameId frameId, FramePoint offset) {
    Frame *frame = FrameLookup(frameId);
    const int16_t x = int16_t(MathRound(offset.x)), y = int16_t(MathRound(offset.y));
    // The flag tells an offset that was set from one that never was, so the first call goes
    // through even with an offset of (0, 0).
    const bool set = frame->state & FRAME_STATE_CHILD_OFFSET;
    if (set && frame->rect.offsetX == x && frame->rect.offsetY == y)
        return;
    frame->rect.offsetX = x;
    frame->rect.offsetY = y;
    // The frame itself is queued only the first time, when its state changes; later offsets move
    // nothing but its children.
    if (!set) {
        FrameStateChange(frame, FRAME_STATE_CHILD_OFFSET, 0, 0);
        FrameLayoutQueue(frame, false);
    }
    for (Frame *child = FrameRelationQuery(frame, FRAME_RELATION_FIRST_CHILD, nullptr, nullptr); child;
         child = FrameRelationQuery(frame, FRAME_RELATION_NEXT_CHILD, child, nullptr))
        FrameLayoutQueue(child, false);
}

// ----------------------------------------------------------------- queries

FrameSize FrameGetPreferredSize(FrameId frameId, float maxW, float maxH) {
    return IFrameGetPreferredSize(FrameLookup(frameId), maxW, maxH);
}

FrameSize FrameGetNaturalSize(FrameId frameId) {
    // A limit of 0 on both axes means unlimited to IFrameGetPreferredSize.
    return FrameGetPreferredSize(frameId, 0, 0);
}

FrameRect FrameGetInsets(FrameId frameId) {
    return IFrameGetInsets(FrameLookup(frameId));
}

FrameRect FrameGetVisibleRect(FrameId frameId) {
    return FrameLookup(frameId)->rect.visible;
}

FrameRect FrameGetFrameRect(FrameId frameId) {
    return FrameLookup(frameId)->rect.frame;
}

FrameRect FrameGetClientRect(FrameId frameId) {
    return FrameLookup(frameId)->rect.client;
}

FrameRect FrameGetClipRegion(FrameId frameId) {
    return IFrameGetClipRegion(FrameLookup(frameId));
}

void FrameGetPlacement(FrameId frameId, FramePoint *pos, FrameSize *size, FrameSize *parentSize, uint32_t *flags) {
    Frame *frame = frameId ? FrameLookup(frameId) : FrameLookupParent(0);
    const Frame *parent = FrameRelationGetParent(frame);
    const FrameRect &r = frame->rect.frame;
    // Each output may be null. The position is relative to the parent's client corner and comes
    // from the laid-out rectangle, so it includes the parent's child offset.
    if (pos)
        *pos = parent ? FramePoint{r.x0 - parent->rect.client.x0, r.y0 - parent->rect.client.y0} : FramePoint{0, 0};
    if (size)
        *size = {Width(r), Height(r)};
    if (parentSize)
        *parentSize = ParentClientSize(frame);
    if (flags)
        *flags = frame->rect.position.flags;
}

FramePoint FrameGetPlaceTopLeft(FrameId frameId) {
    Frame *frame = FrameLookup(frameId);
    const Frame *parent = FrameRelationGetParent(frame);
    if (!parent)
        return {0, 0};
    // Here y counts downward from the parent's client top: a top at 768 and a frame ending at 300
    // give 468.
    return {frame->rect.frame.x0 - parent->rect.client.x0, parent->rect.client.y1 - frame->rect.frame.y1};
}

FramePoint FrameNormalizedToClient(FrameId frameId, FramePoint point) {
    const FrameRect &c = FrameLookup(frameId)->rect.client;
    // Maps -1..1 onto the client area, with (0, 0) at its middle: x 0.5 in a width of 200 gives
    // 150.
    return {(point.x + 1) / 2 * Width(c), (point.y + 1) / 2 * Height(c)};
}

FramePoint FrameClientToNormalized(FrameId frameId, FramePoint point) {
    const FrameRect &c = FrameLookup(frameId)->rect.client;
    // The inverse mapping divides by the client size, so the frame must have been laid out with a
    // width and height above 0.
    return {point.x / Width(c) * 2 - 1, point.y / Height(c) * 2 - 1};
}

FramePoint FrameMapPoint(FrameId srcFrameId, FramePoint point, FrameId dstFrameId) {
    ASSERTMSG(srcFrameId != dstFrameId, "srcFrameId != dstFrameId");
    const FrameRect &src = FrameLookupParent(srcFrameId)->rect.client;
    const FrameRect &dst = FrameLookupParent(dstFrameId)->rect.client;
    // Goes through root coordinates: x 10 in a source at 100 is 110, which is 70 in a destination
    // at 40.
    return {point.x + src.x0 - dst.x0, point.y + src.y0 - dst.y0};
}

float FrameSnapToPixel(float length) {
    // Rounds up so that a length never loses part of a pixel, apart from the 0.01 tolerance:
    // length 10 with a pixel size of 0.75 gives 14 pixels, 10.5 units.
    return MathCeilFloat(length / s_pixel - 0.01f) * s_pixel;
}

FramePoint FrameSnapPointToPixel(FramePoint point) {
    return {MathRoundFloat(point.x / s_pixel) * s_pixel, MathRoundFloat(point.y / s_pixel) * s_pixel};
}

void FrameSetProjection(FrameId frameId, float fov, float zFar, uint32_t type) {
    ASSERTMSG(fov > 0.0f, "fov > 0.0f");
    ASSERTMSG(zFar > 0.0f, "zFar > 0.0f");
    const FrameRect &v = FrameLookup(frameId)->rect.visible;
    // Set before the early return, so a frame with no visible area leaves an identity projection.
    // The return also keeps a zero height out of the aspect ratio below.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    if (v.x0 >= v.x1 || v.y0 >= v.y1)
        return;
    // A field of view of another kind is taken as measured on a 4:3 screen.
    if (type != GR_PERSPECTIVE_DIAGONAL)
        fov = GrPerspectiveConvertFov(fov, 4.0f / 3.0f, type, GR_PERSPECTIVE_DIAGONAL);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, zFar, Width(v) / Height(v), GR_PERSPECTIVE_DIAGONAL);
}

int32_t FrameHitTest(FrameId frameId, FramePoint p) {
    Frame *frame = FrameLookup(frameId);
    // A point outside the clip region is a miss at once, and the class is not asked.
    if (!Inside(IFrameGetClipRegion(frame), p))
        return 0;
    const FrameRect r = frame->rect.frame;
    // The result starts at 1 inside the frame and 0 outside. The class is asked in both cases and
    // may replace it, for example with a border or the close element.
    int32_t result = Inside(r, p) ? 1 : 0;
    FrameMsgHitTest test{p.x - r.x0, p.y - r.y0, Width(r), Height(r), &result};
    IFrameSend(frame, FRAME_MSG_HIT_TEST, &test, nullptr);
    // The client area is asked only if the first answer left the result at 1. The id check matters
    // because that message may have destroyed the frame.
    if (result == 1 && FrameIsValid(frameId)) {
        const FrameRect c = frame->rect.client;
        FrameMsgHitTest client{p.x - c.x0, p.y - c.y0, Width(c), Height(c), &result};
        IFrameSend(frame, FRAME_MSG_CLIENT_HIT_TEST, &client, nullptr);
    }
    return result;
}
