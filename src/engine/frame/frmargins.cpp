/*
 * Fits a frame into a margins rectangle and can cut the used space off that rectangle, so a series
 * of calls with the same margins stacks frames along its edges. Placing and measuring share
 * PlaceCore, which resolves the size, then the position, then shrinks the margins; they differ in
 * whether the frame is moved. The y axis points up: BOTTOM works on y0 and TOP on y1. Margins and
 * occupied dimensions are the caller's and carry the state from one call to the next, so the order
 * of calls decides the layout.
 */
#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frint.h"

namespace {

using P = FrameMarginsParams;

void CheckMargins(const FrameRect *margins) {
    ASSERTMSG(margins, "margins");
    ASSERTMSG(FrameRectIsValid(*margins), "MathRectIsValid(*margins)");
}

// Computes the place of the frame in the margins, moves it when placing,
// consumes the margins as asked and fills params.
void PlaceCore(FrameId frameId, uint32_t f, FrameRect *m, FrameMarginsParams *params, bool place) {
    CheckMargins(m);
    // Takes the results when the caller passes no params, so the code below needs no null checks.
    FrameMarginsParams none{};
    FrameMarginsParams &p = params ? *params : none;
    ASSERTMSG(p.inputMask < P::INPUT_ILLEGAL_BIT_FIRST, "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    const float aw = (p.inputMask & P::INPUT_WIDTH) ? p.width : m->x1 - m->x0;
    const float ah = (p.inputMask & P::INPUT_HEIGHT) ? p.height : m->y1 - m->y0;
    // A maximum or minimum size does not count as known, since it must be compared with the
    // preferred size. When both axes are known the frame is not asked, and measuring then works
    // even with a zero frameId.
    const bool knowW = (f & P::FILL_H) || (p.inputMask & P::INPUT_WIDTH);
    const bool knowH = (f & P::FILL_V) || (p.inputMask & P::INPUT_HEIGHT);
    FrameSize pref{0, 0};
    if (!knowW || !knowH) {
        ASSERTMSG(frameId, "frameId");
        pref = FrameGetPreferredSize(frameId, aw, ah);
    }
    // Fill beats an exact size, which beats a maximum, which beats a minimum. The shifts rely on
    // the maximum bit lying one above the exact bit and the minimum bit two above. With a
    // preferred width of 100, a maximum of 80 gives 80 and a minimum of 120 gives 120.
    auto pick = [&p](uint32_t fill, float span, uint32_t fixed, float value, float preferred) {
        if (fill)
            return span;
        if (p.inputMask & fixed)
            return value;
        if (p.inputMask & (fixed << 1))
            return std::min(value, preferred);
        if (p.inputMask & (fixed << 2))
            return std::max(value, preferred);
        return preferred;
    };
    const float w = pick(f & P::FILL_H, m->x1 - m->x0, P::INPUT_WIDTH, p.width, pref.w);
    const float h = pick(f & P::FILL_V, m->y1 - m->y0, P::INPUT_HEIGHT, p.height, pref.h);
    float x = 0, y = 0;
    if (f & (P::LEFT | P::FILL_H))
        x = m->x0;
    else if (f & P::RIGHT)
        x = m->x1 - w;
    else if (f & P::CENTER)
        x = m->x0 + 0.5f * (m->x1 - m->x0 - w);
    else
        ASSERTMSG(false, "No horizontal placement flags were specified.");
    // A 50 high frame with TOP in margins from 0 to 300 gets y = 250.
    if (f & (P::BOTTOM | P::FILL_V))
        y = m->y0;
    else if (f & P::TOP)
        y = m->y1 - h;
    else if (f & P::CENTER)
        y = m->y0 + 0.5f * (m->y1 - m->y0 - h);
    else
        ASSERTMSG(false, "No vertical placement flags were specified.");
    if (place) {
        ASSERTMSG(frameId, "frameId");
        FrameSetRect(frameId, {x, y}, {w, h});
    }
    // A filled axis leaves nothing over, so it collapses to its midpoint: 0..400 becomes 200..200.
    // Otherwise only this axis's edge flags are passed on, or LEFT | TOP would also lower y1. A
    // centred frame has no edge to cut from and fails the assertion in FrameMarginsShrink.
    if (f & P::CONSUME_H) {
        if (f & P::FILL_H)
            m->x0 = m->x1 = (m->x0 + m->x1) / 2;
        else
            FrameMarginsShrink(w, f & (P::LEFT | P::RIGHT), m);
    }
    if (f & P::CONSUME_V) {
        if (f & P::FILL_V)
            m->y0 = m->y1 = (m->y0 + m->y1) / 2;
        else
            FrameMarginsShrink(h, f & (P::BOTTOM | P::TOP), m);
    }
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
}

}  // namespace

void FrameMarginsPlace(FrameId frameId, uint32_t marginFlags, FrameRect *margins, FrameMarginsParams *params) {
    PlaceCore(frameId, marginFlags, margins, params, true);
}

// Widths and heights accumulate in occupiedDims, so the caller sets it before the first call. A
// consumed axis adds up, an unconsumed one keeps the largest: widths 100 and 60 give 160 or 100.
void FrameMarginsMeasure(FrameId frameId, uint32_t marginFlags, FrameRect *margins, FrameSize *occupiedDims,
                         FrameMarginsParams *params) {
    ASSERTMSG(occupiedDims, "occupiedDims");
    FrameMarginsParams local{};
    FrameMarginsParams &p = params ? *params : local;
    PlaceCore(frameId, marginFlags, margins, &p, false);
    occupiedDims->w = (marginFlags & P::CONSUME_H) ? occupiedDims->w + p.w : std::max(occupiedDims->w, p.w);
    occupiedDims->h = (marginFlags & P::CONSUME_V) ? occupiedDims->h + p.h : std::max(occupiedDims->h, p.h);
}

// Each edge stops at the opposite one, which keeps the rectangle valid: taking 500 from the left
// of 0..400 leaves 400..400.
void FrameMarginsShrink(float extent, uint32_t marginFlags, FrameRect *margins) {
    CheckMargins(margins);
    ASSERTMSG(marginFlags & P::EDGE_FLAGS, "marginsFlags & EDGE_FLAGS");
    if (marginFlags & P::BOTTOM)
        margins->y0 = std::min(margins->y0 + extent, margins->y1);
    if (marginFlags & P::LEFT)
        margins->x0 = std::min(margins->x0 + extent, margins->x1);
    if (marginFlags & P::RIGHT)
        margins->x1 = std::max(margins->x1 - extent, margins->x0);
    if (marginFlags & P::TOP)
        margins->y1 = std::max(margins->y1 - extent, margins->y0);
}

void FrameMarginsReserve(float extent, uint32_t marginFlags, FrameRect *margins, FrameSize *occupiedDims) {
    ASSERTMSG(occupiedDims, "occupiedDims");
    CheckMargins(margins);
    // Comparing with the old edges counts what was really cut after clamping, not the extent asked
    // for.
    const FrameRect old = *margins;
    FrameMarginsShrink(extent, marginFlags, margins);
    occupiedDims->w += (old.x1 - margins->x1) + (margins->x0 - old.x0);
    occupiedDims->h += (old.y1 - margins->y1) + (margins->y0 - old.y0);
}

float FrameMarginsPlaceSized(FrameId frameId, uint32_t marginFlags, FrameRect *margins, float width, float height) {
    if (!frameId)
        return 0;
    FrameMarginsParams params{};
    // One positive size makes both exact, so a width of 80 with a height of 0 gives a frame of no
    // height. With neither positive the preferred size is used.
    if (width > 0 || height > 0) {
        params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        params.width = width;
        params.height = height;
    }
    FrameMarginsPlace(frameId, marginFlags, margins, &params);
    return params.h > 0 ? params.h : 0;
}
