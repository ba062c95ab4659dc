// Frame geometry in UI units (origin bottom-left, y up): where a frame wants
// to be, the rectangles the layout pass gives it, the layout items that place
// children and margins placement. Setters only queue the frame; one layout
// pass per render applies what was set.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t FRAME_ANCHOR_FORM = 0x1;
inline constexpr uint32_t FRAME_ANCHOR_LEFT = 0x2;
inline constexpr uint32_t FRAME_ANCHOR_BOTTOM = 0x4;
inline constexpr uint32_t FRAME_ANCHOR_RIGHT = 0x8;
inline constexpr uint32_t FRAME_ANCHOR_TOP = 0x10;

// A frame's wanted place in its parent's client area: anchor flags and four
// edge values whose meaning the flags give.
struct FramePosition {
    uint32_t flags;
    float x0;
    float y0;
    float x1;
    float y1;
};

inline bool FrameRectIsValid(const FrameRect &rect) {
    return rect.x0 <= rect.x1 && rect.y0 <= rect.y1;
}

// Rectangles equal within a tenth of a unit.
inline bool FrameRectSame(const FrameRect &a, const FrameRect &b) {
    auto near = [](float p, float q) { return p - q < 0.1f && q - p < 0.1f; };
    return near(a.x0, b.x0) && near(a.y0, b.y0) && near(a.x1, b.x1) && near(a.y1, b.y1);
}
inline bool FrameSizeSame(const FrameRect &a, const FrameRect &b) {
    auto near = [](float p, float q) { return p - q < 0.1f && q - p < 0.1f; };
    return near(a.x1 - a.x0, b.x1 - b.x0) && near(a.y1 - a.y0, b.y1 - b.y0);
}

// ------------------------------------------------------------- UI metrics
float FrameGetPixelSize();
FrameSize FrameGetRootSize();
// The start-up and screen-size handling set the root size and pixel size.
void FrameSetUiMetrics(float rootW, float rootH, float pixelSize);

// ---------------------------------------------------------------- rectangles
void FrameSetPosition(FrameId frameId, const FramePosition *position);
void FrameGetPosition(FrameId frameId, FramePosition *position);
void FrameSetRectAnchored(FrameId frameId, FramePoint pos, FrameSize size, uint32_t flags);
void FrameSetRect(FrameId frameId, FramePoint pos, FrameSize size);
void FrameMoveTo(FrameId frameId, FramePoint pos);
// Keeps the size and anchors left and top: d is the distance from the
// parent's top client edge down to the frame's top edge.
void FrameMoveToTopLeft(FrameId frameId, float x, float d);
void FrameSetWidth(FrameId frameId, float w);
void FrameSetHeight(FrameId frameId, float h);
void FrameSetSize(FrameId frameId, FrameSize size);
void FrameSetDefaultSize(FrameId frameId, int32_t w, int32_t h);
void FrameGetDefaultSize(FrameId frameId, uint32_t *w, uint32_t *h);
void FrameSetMaxSize(FrameId frameId, int32_t w, int32_t h);
void FrameSetChildOffset(FrameId frameId, FramePoint offset);
FrameSize FrameGetPreferredSize(FrameId frameId, float maxW, float maxH);
FrameSize FrameGetNaturalSize(FrameId frameId);
// Insets {left, bottom, right, top} the frame reports.
FrameRect FrameGetInsets(FrameId frameId);
FrameRect FrameGetVisibleRect(FrameId frameId);
FrameRect FrameGetFrameRect(FrameId frameId);
FrameRect FrameGetClientRect(FrameId frameId);
// frameId 0 = the root; each out pointer may be null.
void FrameGetPlacement(FrameId frameId, FramePoint *pos, FrameSize *size, FrameSize *parentSize, uint32_t *flags);
// (frame.x0 - parent client x0, parent client y1 - frame.y1).
FramePoint FrameGetPlaceTopLeft(FrameId frameId);
FramePoint FrameNormalizedToClient(FrameId frameId, FramePoint point);
FramePoint FrameClientToNormalized(FrameId frameId, FramePoint point);
FramePoint FrameMapPoint(FrameId srcFrameId, FramePoint point, FrameId dstFrameId);
float FrameSnapToPixel(float length);
FramePoint FrameSnapPointToPixel(FramePoint point);
void FrameSetProjection(FrameId frameId, float fov, float zFar, uint32_t type);
// The hit-test answer for a point in absolute UI units; 0 is a miss.
int32_t FrameHitTest(FrameId frameId, FramePoint point);
FrameRect FrameGetClipRegion(FrameId frameId);

// ------------------------------------------------------------- layout pass
void FrameInvalidateLayout(FrameId frameId);
void FrameInvalidateSize(FrameId frameId);
// Resets and queues the whole tree (screen size, UI scale or language changed).
void FrameLayoutAll();
// Lays out the queued frames; once per render.
void FrameLayoutUpdate();

// ------------------------------------------------------------- layout items
inline constexpr uint32_t FRAME_ITEM_ABOVE = 0x1;
inline constexpr uint32_t FRAME_ITEM_RIGHT_OF = 0x2;
inline constexpr uint32_t FRAME_ITEM_LEFT_OF = 0x4;
inline constexpr uint32_t FRAME_ITEM_BELOW = 0x8;
inline constexpr uint32_t FRAME_ITEM_ZONE_GROUP = 0x10;
inline constexpr uint32_t FRAME_ITEM_GAP = 0x20;
inline constexpr uint32_t FRAME_ITEM_ALIGN_BOTTOM = 0x40;
inline constexpr uint32_t FRAME_ITEM_CENTER = 0x80;
inline constexpr uint32_t FRAME_ITEM_ALIGN_LEFT = 0x100;
inline constexpr uint32_t FRAME_ITEM_ALIGN_RIGHT = 0x200;
inline constexpr uint32_t FRAME_ITEM_ALIGN_TOP = 0x400;
inline constexpr uint32_t FRAME_ITEM_IN_PARENT = 0x800;
inline constexpr uint32_t FRAME_ITEM_FILL_W = 0x10000;
inline constexpr uint32_t FRAME_ITEM_FILL_H = 0x20000;
inline constexpr uint32_t FRAME_ITEM_NO_MEASURE_H = 0x40000;
inline constexpr uint32_t FRAME_ITEM_NO_MEASURE_W = 0x80000;
inline constexpr uint32_t FRAME_ITEM_MATCH_REF = 0x100000;
inline constexpr uint32_t FRAME_ITEM_MAX_REF = 0x200000;
inline constexpr uint32_t FRAME_ITEM_MIN_REF = 0x400000;
inline constexpr uint32_t FRAME_ITEM_MAX_PAIR = 0x800000;
inline constexpr uint32_t FRAME_ITEM_MIN_PAIR = 0x1000000;
inline constexpr uint32_t FRAME_ITEM_OFFSET = 0x2000000;
inline constexpr uint32_t FRAME_ITEM_COLLAPSE = 0x4000000;
// Reference code: the item placed just before.
inline constexpr uint32_t FRAME_ITEM_PREVIOUS = 0xFFFFFFFF;

// Appends an item with both pairs 0; the returned index lets the caller set
// the pairs with FrameSetLayoutItemPairs.
uint32_t FrameAddLayoutItem(FrameId frameId, uint32_t childCode, uint32_t flags, uint32_t referenceCode);
void FrameSetLayoutItemPairs(FrameId frameId, uint32_t index, float a0, float a1, float b0, float b1);
// Measures the frame's items within (maxW, maxH); (0, 0) without items.
FrameSize FrameMeasureLayoutItems(FrameId frameId, float maxW, float maxH);

// ---------------------------------------------------------- margins placement
// Margin flags: placement of a frame inside the margins rectangle.
struct FrameMarginsParams {
    static constexpr uint32_t BOTTOM = 0x1;
    static constexpr uint32_t CENTER = 0x2;
    static constexpr uint32_t LEFT = 0x4;
    static constexpr uint32_t RIGHT = 0x8;
    static constexpr uint32_t TOP = 0x10;
    static constexpr uint32_t FILL_H = 0x20;
    static constexpr uint32_t FILL_V = 0x40;
    static constexpr uint32_t CONSUME_H = 0x80;
    static constexpr uint32_t CONSUME_V = 0x100;
    static constexpr uint32_t EDGE_FLAGS = BOTTOM | LEFT | RIGHT | TOP;
    // inputMask bits: width fixed, capped, raised; height the same (bits 3-5).
    static constexpr uint32_t INPUT_WIDTH = 0x1;
    static constexpr uint32_t INPUT_MAX_WIDTH = 0x2;
    static constexpr uint32_t INPUT_MIN_WIDTH = 0x4;
    static constexpr uint32_t INPUT_HEIGHT = 0x8;
    static constexpr uint32_t INPUT_MAX_HEIGHT = 0x10;
    static constexpr uint32_t INPUT_MIN_HEIGHT = 0x20;
    static constexpr uint32_t INPUT_ILLEGAL_BIT_FIRST = 0x40;

    uint32_t inputMask;
    float width;
    float height;
    float x;  // out: the placed bottom-left corner and size
    float y;
    float w;
    float h;
};

void FrameMarginsPlace(FrameId frameId, uint32_t marginFlags, FrameRect *margins, FrameMarginsParams *params);
// Places a child (none: nothing) at a given size when either side is
// positive, else at its preferred size; answers the placed height (0 without
// the child).
float FrameMarginsPlaceSized(FrameId frameId, uint32_t marginFlags, FrameRect *margins, float width = 0,
                             float height = 0);
void FrameMarginsMeasure(FrameId frameId, uint32_t marginFlags, FrameRect *margins, FrameSize *occupiedDims,
                         FrameMarginsParams *params);
void FrameMarginsShrink(float extent, uint32_t marginFlags, FrameRect *margins);
void FrameMarginsReserve(float extent, uint32_t marginFlags, FrameRect *margins, FrameSize *occupiedDims);
