/*
 * Sizes and places the children of a frame by a list of items, each tied to an edge of the frame
 * or to an item placed earlier. A run walks the list in order, and each item records its rectangle
 * in a shared state and widens one of nine zones. With apply set the children are really moved and
 * sized; a measuring run only records, then turns the zones into the smallest extent that holds
 * them. Coordinates grow upwards, so the bottom row lies at zero. Changing the list invalidates
 * the frame's size and queues it for layout.
 */
#include <algorithm>
#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/frame/frint.h"
#include "engine/frame/frfont.h"

namespace {

// One layout or measure run: the size laid out into, the nine zones
// (row x 3 + column; rows bottom, middle, top; columns centre, left,
// right) and the items placed so far.
struct LayoutState {
    float W;
    float H;
    float gap;
    FrameRect zones[9];
    // These three arrays run in parallel: one index gives an item's child code, its anchor and its
    // rectangle, so entries must be added to all of them together.
    TArray<uint32_t> codes{64};
    TArray<uint32_t> anchorFlags{64};
    TArray<FrameRect> rects{16};
};

// Bottom wins over top and left over right when both are set. Top with right gives 2 x 3 + 2 = 8,
// and no alignment at all gives 3, the centre of the middle row.
uint32_t ZoneOf(uint32_t flags) {
    const uint32_t row = (flags & FRAME_ITEM_ALIGN_BOTTOM) ? 0 : (flags & FRAME_ITEM_ALIGN_TOP) ? 2 : 1;
    const uint32_t col = (flags & FRAME_ITEM_ALIGN_LEFT) ? 1 : (flags & FRAME_ITEM_ALIGN_RIGHT) ? 2 : 0;
    return row * 3 + col;
}

bool IsCentreColumn(uint32_t zone) {
    return zone % 3 == 0;
}

bool IsMiddleRow(uint32_t zone) {
    return zone / 3 == 1;
}

// A zone starts as a point, so it stays empty until its items have given it both a width and a
// height.
bool ZoneEmpty(const FrameRect &z) {
    return z.x0 >= z.x1 || z.y0 >= z.y1;
}

// A centre zone must stay centred, so its width is twice its farther reach from the middle. With W
// at 200, a zone from 80 to 130 reaches 20 and 30 and counts as 60 wide.
float ZoneWidth(const LayoutState &s, uint32_t zone) {
    const FrameRect &z = s.zones[zone];
    if (ZoneEmpty(z))
        return 0;
    if (IsCentreColumn(zone))
        return 2 * std::max(std::abs(z.x0 - s.W / 2), std::abs(z.x1 - s.W / 2));
    return z.x1 - z.x0;
}

// The same rule turned upright: zones of the middle row count twice their farther reach from H /
// 2.
float ZoneHeight(const LayoutState &s, uint32_t zone) {
    const FrameRect &z = s.zones[zone];
    if (ZoneEmpty(z))
        return 0;
    if (IsMiddleRow(zone))
        return 2 * std::max(std::abs(z.y0 - s.H / 2), std::abs(z.y1 - s.H / 2));
    return z.y1 - z.y0;
}

// Each zone begins as a point on the edge or centre line it is anchored to. Growing it by minimum
// and maximum then keeps that anchor inside, so a side zone's width includes the space between the
// frame edge and its items.
void StateInit(LayoutState *s, float W, float H) {
    s->W = W;
    s->H = H;
    s->gap = FrameGetTextStyleHeight(0);
    const float xs[3] = {W / 2, 0, W};
    const float ys[3] = {0, H / 2, H};
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t col = 0; col < 3; ++col)
            s->zones[row * 3 + col] = {xs[col], ys[row], xs[col], ys[row]};
    }
}

// The span of the zone group that an item anchored by flags belongs to.
FrameRect ZoneGroup(const LayoutState &s, uint32_t flags) {
    FrameRect g;
    auto columnSpan = [&s](uint32_t a, uint32_t b, uint32_t c, float *lo, float *hi) {
        *lo = std::min({s.zones[a].x0, s.zones[b].x0, s.zones[c].x0});
        *hi = std::max({s.zones[a].x1, s.zones[b].x1, s.zones[c].x1});
    };
    auto rowSpan = [&s](uint32_t a, uint32_t b, uint32_t c, float *lo, float *hi) {
        *lo = std::min({s.zones[a].y0, s.zones[b].y0, s.zones[c].y0});
        *hi = std::max({s.zones[a].y1, s.zones[b].y1, s.zones[c].y1});
    };
    float lo, hi;
    if (flags & FRAME_ITEM_ALIGN_LEFT) {
        columnSpan(1, 4, 7, &lo, &hi);
        g.x0 = 0;
        g.x1 = hi;
    } else if (flags & FRAME_ITEM_ALIGN_RIGHT) {
        columnSpan(2, 5, 8, &lo, &hi);
        g.x0 = lo;
        g.x1 = s.W;
    } else {
        columnSpan(0, 3, 6, &g.x0, &g.x1);
    }
    if (flags & FRAME_ITEM_ALIGN_BOTTOM) {
        rowSpan(0, 1, 2, &lo, &hi);
        g.y0 = 0;
        g.y1 = hi;
    } else if (flags & FRAME_ITEM_ALIGN_TOP) {
        rowSpan(6, 7, 8, &lo, &hi);
        g.y0 = lo;
        g.y1 = s.H;
    } else {
        rowSpan(3, 4, 5, &g.y0, &g.y1);
    }
    return g;
}

// Extent of a row or column of zones: side, centre, side.
float TripleExtent(float side1, bool empty1, float middle, bool emptyMiddle, float side2, bool empty2, float gap) {
    const uint32_t sides = !empty1 + !empty2;
    if (emptyMiddle)
        return sides ? side1 + side2 + float(sides - 1) * gap : 0;
    return middle + 2 * std::max(side1, side2) + float(sides) * gap;
}

}  // namespace

// A layout item: places one child of the frame that owns it.
class CFrameLayoutItem {
public:
    virtual ~CFrameLayoutItem() = default;
    // The defaults do nothing, so an item kind that overrides neither this nor Place takes no part
    // in the layout.
    virtual void AdjustExtent(const LayoutState &, FrameSize *) {}
    virtual void Place(LayoutState *, Frame *, bool) {}
    virtual int32_t IsKey(uint32_t) const { return 0; }
};

namespace {

class CFrameLayoutChildItem final : public CFrameLayoutItem {
public:
    CFrameLayoutChildItem(uint32_t childCode, uint32_t flags, uint32_t referenceCode)
        : m_childCode(childCode), m_flags(flags), m_referenceCode(referenceCode) {}
    void AdjustExtent(const LayoutState &s, FrameSize *extent) override;
    void Place(LayoutState *s, Frame *parent, bool apply) override;
    int32_t IsKey(uint32_t code) const override { return m_childCode == code; }

    uint32_t m_childCode;
    uint32_t m_flags;
    uint32_t m_referenceCode;
    // The flags decide the meaning of this pair: an offset with FRAME_ITEM_OFFSET, a minimum with
    // FRAME_ITEM_MIN_PAIR, a maximum with FRAME_ITEM_MAX_PAIR alone, and a fixed size when none of
    // the three is set.
    float m_a0 = 0, m_a1 = 0;
    // Read only when both the minimum and maximum flags are set; it then holds the maximum.
    float m_b0 = 0, m_b1 = 0;
    int32_t m_refIndex = -1;  // the reference found by the last run

private:
    int32_t FindReference(const LayoutState &s) const;
};

// Only items already placed in this run can be found, so a reference to a later item gives -1. The
// search goes backwards, and with duplicate codes the latest one wins.
int32_t CFrameLayoutChildItem::FindReference(const LayoutState &s) const {
    if (m_referenceCode == FRAME_ITEM_PREVIOUS)
        return int32_t(s.codes.Count()) - 1;
    for (uint32_t i = s.codes.Count(); i-- > 0;) {
        if (s.codes[i] == m_referenceCode)
            return int32_t(i);
    }
    return -1;
}

void CFrameLayoutChildItem::Place(LayoutState *s, Frame *parent, bool apply) {
    const uint32_t f = m_flags;
    const FrameId childId = FrameGetChild(parent->msg.frameId, int32_t(m_childCode));
    Frame *child = FrameFind(childId);
    // Popups and overlays take no room in their parent, so measuring passes over them without
    // recording anything.
    if (!apply && child && (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
        return;
    const float ox = (f & FRAME_ITEM_OFFSET) ? m_a0 : 0;
    const float oy = (f & FRAME_ITEM_OFFSET) ? m_a1 : 0;
    const float g = (f & FRAME_ITEM_GAP) ? s->gap : 0;
    const float W = s->W, H = s->H;

    m_refIndex = FindReference(*s);
    const bool hasRef = m_refIndex >= 0;
    ASSERTMSG(!hasRef || uint32_t(m_refIndex) < s->anchorFlags.Count(), "siblingIndex < state.anchorFlags.Count()");
    FrameRect R = hasRef ? s->rects[uint32_t(m_refIndex)] : FrameRect{0, 0, 0, 0};
    // The reference's edge moves out to the edge of its whole group. If the reference ends at 40
    // but another item in the left column reaches 90, an item to the right of it starts at 90 plus
    // the gap.
    if ((f & FRAME_ITEM_ZONE_GROUP) && hasRef) {
        const FrameRect group = ZoneGroup(*s, s->anchorFlags[uint32_t(m_refIndex)]);
        if (f & FRAME_ITEM_RIGHT_OF)
            R.x1 = group.x1;
        else if (f & FRAME_ITEM_LEFT_OF)
            R.x0 = group.x0;
        if (f & FRAME_ITEM_ABOVE)
            R.y1 = group.y1;
        else if (f & FRAME_ITEM_BELOW)
            R.y0 = group.y0;
    }
    const float refW = R.x1 - R.x0, refH = R.y1 - R.y0;
    const bool beside = f & (FRAME_ITEM_RIGHT_OF | FRAME_ITEM_LEFT_OF);
    const bool aboveBelow = f & (FRAME_ITEM_ABOVE | FRAME_ITEM_BELOW);

    float w = 0, h = 0;
    // A missing child, or a hidden one with the collapse flag, keeps a size of zero. It is still
    // recorded below, so later items can refer to its place.
    if (child && (FrameIsVisibleRec(child) || !(f & FRAME_ITEM_COLLAPSE))) {
        if (!(f & (FRAME_ITEM_MAX_PAIR | FRAME_ITEM_MIN_PAIR | FRAME_ITEM_OFFSET))) {
            w = m_a0;
            h = m_a1;
        }
        float aw, ah;
        if (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) {
            aw = ah = 1;
        } else if (f & FRAME_ITEM_IN_PARENT) {
            aw = W;
            ah = H;
        } else {
            const float cx = (R.x0 + R.x1) / 2, cy = (R.y0 + R.y1) / 2;
            // The room is what lies between the reference and the frame edge the item grows
            // towards. With W at 200 and a reference from 20 to 60, an item to the right with a
            // gap of 10 gets 130, and a centred one gets twice the shorter distance from 40, which
            // is 80.
            aw = (f & FRAME_ITEM_RIGHT_OF)     ? W - R.x1 - ox - g
                 : (f & FRAME_ITEM_LEFT_OF)    ? ox + R.x0 - g
                 : (f & FRAME_ITEM_ALIGN_LEFT) ? W - R.x0 - ox
                 : (f & FRAME_ITEM_CENTER)     ? std::min(W - cx - ox, cx + ox) * 2
                 : (f & FRAME_ITEM_ALIGN_RIGHT) ? ox + R.x1
                                                : W;
            ah = (f & FRAME_ITEM_ABOVE)          ? H - R.y1 - oy - g
                 : (f & FRAME_ITEM_BELOW)        ? oy + R.y0 - g
                 : (f & FRAME_ITEM_ALIGN_BOTTOM) ? H - R.y0 - oy
                 : (f & FRAME_ITEM_CENTER)       ? std::min(H - cy - oy, cy + oy) * 2
                 : (f & FRAME_ITEM_ALIGN_TOP)    ? oy + R.y1
                                                 : H;
        }
        aw = std::min(aw, W);
        ah = std::min(ah, H);
        // Filling is left out while measuring, as it would report all the offered room as needed.
        if (apply && (f & FRAME_ITEM_FILL_W))
            w = aw;
        if (apply && (f & FRAME_ITEM_FILL_H))
            h = ah;
        if (f & FRAME_ITEM_MAX_PAIR) {
            const float px = (f & FRAME_ITEM_MIN_PAIR) ? m_b0 : m_a0;
            const float py = (f & FRAME_ITEM_MIN_PAIR) ? m_b1 : m_a1;
            // A zero in the maximum pair means no limit on that axis.
            if (px)
                aw = std::min(aw, px);
            if (py)
                ah = std::min(ah, py);
        }
        // Limits taken from the reference apply across the direction of placement: height for an
        // item beside it, width for one above or below.
        if (f & FRAME_ITEM_MAX_REF) {
            if (beside)
                ah = std::min(ah, refH);
            else if (aboveBelow)
                aw = std::min(aw, refW);
        }
        // The minimum is applied after the maximum, so it wins when the two conflict.
        if (f & FRAME_ITEM_MIN_PAIR) {
            aw = std::max(aw, m_a0);
            ah = std::max(ah, m_a1);
        }
        if (f & FRAME_ITEM_MIN_REF) {
            if (beside)
                ah = std::max(ah, refH);
            else if (aboveBelow)
                aw = std::max(aw, refW);
        }
        if (f & FRAME_ITEM_MATCH_REF) {
            if (beside)
                h = refH;
            else if (aboveBelow)
                w = refW;
        }
        // Zero marks an axis that is still undecided. A decided axis is passed on as it is and the
        // other as the room available, so a preferred height can depend on a known width.
        if (!w || !h) {
            const FrameSize pref = IFrameGetPreferredSize(child, w ? w : aw, h ? h : ah);
            // Asking for the preferred size can destroy the child, so it is looked up again by id
            // before it is used.
            child = FrameFind(childId);
            if (child) {
                if (!w)
                    w = pref.w;
                if (!h)
                    h = pref.h;
                // Its preferred size now lays this frame out again.
                child->styles |= FRAME_STYLE_SIZE_LAYS_OUT_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT;
            } else {
                w = h = 0;
            }
        }
        // The earlier minimum only raised the room on offer. The size itself may still be smaller,
        // so it is raised here.
        if (f & FRAME_ITEM_MIN_PAIR) {
            w = std::max(w, m_a0);
            h = std::max(h, m_a1);
        }
        if (f & FRAME_ITEM_MIN_REF) {
            if (beside)
                h = std::max(h, refH);
            else if (aboveBelow)
                w = std::max(w, refW);
        }
        if (!apply && (f & FRAME_ITEM_NO_MEASURE_W))
            w = 0;
        if (!apply && (f & FRAME_ITEM_NO_MEASURE_H))
            h = 0;
        // The room can be negative when a reference lies near or beyond the frame edge, so sizes
        // are held at zero or more here.
        w = std::max(w, 0.0f);
        h = std::max(h, 0.0f);
    }

    // An item placed beside a reference belongs to the reference's zone.
    const uint32_t A = (f & FRAME_ITEM_IN_PARENT) ? f : hasRef ? s->anchorFlags[uint32_t(m_refIndex)] : 0;
    float x, y;
    if (f & FRAME_ITEM_IN_PARENT) {
        x = (f & FRAME_ITEM_ALIGN_LEFT) ? 0 : (f & FRAME_ITEM_ALIGN_RIGHT) ? W - w : (W - w) / 2;
        y = (f & FRAME_ITEM_ALIGN_BOTTOM) ? 0 : (f & FRAME_ITEM_ALIGN_TOP) ? H - h : (H - h) / 2;
    } else {
        // These are fallbacks for an axis the item leaves open. An item that is only above a left
        // aligned reference takes x from the reference's anchor and starts at 0.
        const float byAx = (A & FRAME_ITEM_ALIGN_LEFT) ? 0 : (A & FRAME_ITEM_ALIGN_RIGHT) ? W - w : (W - w) / 2;
        const float byAy = (A & FRAME_ITEM_ALIGN_BOTTOM) ? 0 : (A & FRAME_ITEM_ALIGN_TOP) ? H - h : (H - h) / 2;
        x = (f & FRAME_ITEM_RIGHT_OF)      ? R.x1 + g
            : (f & FRAME_ITEM_LEFT_OF)     ? R.x0 - w - g
            : (f & FRAME_ITEM_ALIGN_LEFT)  ? R.x0
            : (f & FRAME_ITEM_CENTER)      ? (R.x0 + R.x1) / 2 - w / 2
            : (f & FRAME_ITEM_ALIGN_RIGHT) ? R.x1 - w
                                           : byAx;
        y = (f & FRAME_ITEM_ABOVE)          ? R.y1 + g
            : (f & FRAME_ITEM_BELOW)        ? R.y0 - h - g
            : (f & FRAME_ITEM_ALIGN_BOTTOM) ? R.y0
            : (f & FRAME_ITEM_CENTER)       ? (R.y0 + R.y1) / 2 - h / 2
            : (f & FRAME_ITEM_ALIGN_TOP)    ? R.y1 - h
                                            : byAy;
    }
    x += ox;
    y += oy;
    // Other children are pushed back inside the frame: with W at 100 and a width of 30, x at 80
    // becomes 70. For a child wider than the frame W - w is negative, and x ends at 0.
    if (child && !(child->styles & FRAME_STYLE_POPUP)) {
        x = std::max(0.0f, std::min(x, W - w));
        y = std::max(0.0f, std::min(y, H - h));
    }
    const FrameRect placed{x, y, x + w, y + h};
    // The zone grows after the clamping, so it covers the place the item really takes.
    FrameRect &zone = s->zones[ZoneOf(A)];
    zone = {std::min(zone.x0, placed.x0), std::min(zone.y0, placed.y0), std::max(zone.x1, placed.x1),
            std::max(zone.y1, placed.y1)};
    s->codes.Add(m_childCode);
    s->anchorFlags.Add(A);
    s->rects.Add(placed);
    if (apply && child) {
        FrameMoveTo(childId, {x, y});
        FrameSetSize(childId, {w, h});
    }
}

// Handles an item anchored to the frame that also names a side of a reference. The two may lie in
// different zones or rows, where the sum over rows and columns does not show that they need room
// next to each other.
void CFrameLayoutChildItem::AdjustExtent(const LayoutState &s, FrameSize *extent) {
    const uint32_t f = m_flags;
    const uint32_t sides = FRAME_ITEM_ABOVE | FRAME_ITEM_RIGHT_OF | FRAME_ITEM_LEFT_OF | FRAME_ITEM_BELOW;
    if (!(f & FRAME_ITEM_IN_PARENT) || !(f & sides) || m_refIndex < 0)
        return;
    const uint32_t zR = ZoneOf(s.anchorFlags[uint32_t(m_refIndex)]);
    const uint32_t zI = ZoneOf(f);
    const float g = s.gap;
    if (f & (FRAME_ITEM_RIGHT_OF | FRAME_ITEM_LEFT_OF)) {
        const float wR = ZoneWidth(s, zR), wI = ZoneWidth(s, zI);
        // The part outside the centre is reserved on both sides. With widths of 40 for the
        // reference and 60 for the item and a gap of 10, a centred item needs 160, a centred
        // reference needs 180, and two side zones need 110.
        const float need = IsCentreColumn(zI) ? (wR + g) * 2 + wI : IsCentreColumn(zR) ? (wI + g) * 2 + wR : wI + wR + g;
        extent->w = std::max(extent->w, need);
    } else {
        const float hR = ZoneHeight(s, zR), hI = ZoneHeight(s, zI);
        const float need = IsMiddleRow(zI) ? (hR + g) * 2 + hI : IsMiddleRow(zR) ? (hI + g) * 2 + hR : hI + hR + g;
        extent->h = std::max(extent->h, need);
    }
}

// The cast holds because FrameAddLayoutItem, which fills the list, creates no other kind of item.
CFrameLayoutChildItem *ItemAt(Frame *frame, uint32_t index) {
    ASSERTMSG(index < frame->layoutItems.Count(), "index < layoutItems.Count()");
    return static_cast<CFrameLayoutChildItem *>(frame->layoutItems[index]);
}

}  // namespace

uint32_t FrameAddLayoutItem(FrameId frameId, uint32_t childCode, uint32_t flags, uint32_t referenceCode) {
    Frame *frame = FrameLookup(frameId);
    // The first item has nothing before it to refer to, so it is always anchored to the frame.
    if (!frame->layoutItems.Count())
        flags |= FRAME_ITEM_IN_PARENT;
    // The item is built in memory from MemAlloc, so it must be released by an explicit destructor
    // call and MemFree, as the teardown does, and not by delete.
    auto *item = new (MemAlloc(sizeof(CFrameLayoutChildItem), 0, __FILE__, __LINE__))
        CFrameLayoutChildItem(childCode, flags, referenceCode);
    const uint32_t index = frame->layoutItems.Add(item);
    IFrameInvalidateSize(frame);
    // The size notification may have destroyed the frame. The frame is queued here in any case,
    // because the call above queues it only if an axis is sized automatically.
    if (FrameIsValid(frameId))
        FrameLayoutQueue(frame, false);
    return index;
}

// The index must be one returned by FrameAddLayoutItem. All four values are replaced, and their
// meaning follows the flags given when the item was added.
void FrameSetLayoutItemPairs(FrameId frameId, uint32_t index, float a0, float a1, float b0, float b1) {
    Frame *frame = FrameLookup(frameId);
    CFrameLayoutChildItem *item = ItemAt(frame, index);
    item->m_a0 = a0;
    item->m_a1 = a1;
    item->m_b0 = b0;
    item->m_b1 = b1;
    IFrameInvalidateSize(frame);
    if (FrameIsValid(frameId))
        FrameLayoutQueue(frame, false);
}

FrameSize FrameMeasureLayoutItems(FrameId frameId, float maxW, float maxH) {
    return FrameLayoutItemsMeasure(FrameLookup(frameId), maxW, maxH);
}

void FrameLayoutItemsRun(Frame *frame, float w, float h) {
    if (!frame->layoutItems.Count())
        return;
    const FrameId id = frame->msg.frameId;
    LayoutState state;
    StateInit(&state, w, h);
    // Order matters, as each item sees only those placed before it. The count is read afresh on
    // each turn, so items added by a handler during the run are placed too.
    for (uint32_t i = 0; i < frame->layoutItems.Count(); ++i) {
        frame->layoutItems[i]->Place(&state, frame, true);
        if (!FrameIsValid(id))
            return;
    }
}

// Items are placed as if the frame had the maximum size, and the result is then drawn from the
// zones. A frame without items, or one destroyed on the way, measures 0 by 0.
FrameSize FrameLayoutItemsMeasure(Frame *frame, float maxW, float maxH) {
    if (!frame->layoutItems.Count())
        return {0, 0};
    const FrameId id = frame->msg.frameId;
    LayoutState s;
    StateInit(&s, maxW, maxH);
    for (uint32_t i = 0; i < frame->layoutItems.Count(); ++i) {
        frame->layoutItems[i]->Place(&s, frame, false);
        if (!FrameIsValid(id))
            return {0, 0};
    }
    FrameSize extent{0, 0};
    // Zone numbers are listed as side, centre, side, the order TripleExtent expects, since the
    // centre column is numbered first in each row.
    const uint32_t rows[3][3] = {{1, 0, 2}, {4, 3, 5}, {7, 6, 8}};
    // Each column runs from bottom to top, which puts the middle row in the centre position.
    const uint32_t cols[3][3] = {{1, 4, 7}, {0, 3, 6}, {2, 5, 8}};
    for (const auto &r : rows) {
        extent.w = std::max(extent.w, TripleExtent(ZoneWidth(s, r[0]), ZoneEmpty(s.zones[r[0]]), ZoneWidth(s, r[1]),
                                                   ZoneEmpty(s.zones[r[1]]), ZoneWidth(s, r[2]),
                                                   ZoneEmpty(s.zones[r[2]]), s.gap));
    }
    for (const auto &c : cols) {
        extent.h = std::max(extent.h, TripleExtent(ZoneHeight(s, c[0]), ZoneEmpty(s.zones[c[0]]),
                                                   ZoneHeight(s, c[1]), ZoneEmpty(s.zones[c[1]]),
                                                   ZoneHeight(s, c[2]), ZoneEmpty(s.zones[c[2]]), s.gap));
    }
    // This step comes last because it can only raise the extent found from the zones.
    for (uint32_t i = 0; i < frame->layoutItems.Count(); ++i)
        frame->layoutItems[i]->AdjustExtent(s, &extent);
    return extent;
}

// Each item leaves the list before it is destroyed, so the list never holds a dead pointer. The
// array's own storage is released once it is empty.
void FrameLayoutItemsTeardown(Frame *frame) {
    TArray<CFrameLayoutItem *> &items = frame->layoutItems;
    while (items.Count()) {
        CFrameLayoutItem *item = items.Pop();
        item->~CFrameLayoutItem();
        MemFree(item);
    }
    items.Free();
}
