/*
 * Keeps a layout as a flat list of nodes in which null closes a group, and walks it recursively to
 * size or place a frame's children. A row or column opens the list, then frames, gaps and inner
 * groups follow. Measuring adds sizes along a group's axis and takes the largest across it;
 * applying measures each group again, gives it a rectangle and lets its children consume that from
 * the edges. Both walks must pass over the same entries. Y grows upwards, so top placement works
 * down from y1.
 */
#include "engine/controls/ctllayout.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlpool.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"

namespace Ui {

namespace {

constexpr float UNBOUNDED = 100000.0f;
constexpr uint32_t CONSUME_MASK = CLayout::CONSUME_H | CLayout::CONSUME_V;
constexpr uint8_t DIMS_FLAG_MAX = 1;
constexpr uint8_t DIMS_FLAG_MIN = 2;
constexpr uint8_t DIMS_FLAG_EXACT = 4;
constexpr uint8_t DIMS_FLAG_KEEP_SPACE = 8;

enum : int32_t { NODE_COLUMN = 0, NODE_FRAME = 1, NODE_SPACE = 2, NODE_ROW = 3 };

// Rebuilding a layout takes its nodes back from here.
SparePool s_nodePool;

// Places 0 to 3 mean left, centre, right, fill across and top, centre, bottom, fill down. A
// centred axis gets no consume bit: centre across, top and consume give CENTER | TOP | CONSUME_V,
// 0x112.
uint32_t PlaceFlags(int32_t hPlace, int32_t vPlace, bool consume) {
    static const uint32_t s_h[4] = {CLayout::LEFT, CLayout::CENTER, CLayout::RIGHT, CLayout::FILL_H};
    static const uint32_t s_v[4] = {CLayout::TOP, CLayout::CENTER, CLayout::BOTTOM, CLayout::FILL_V};
    ASSERTMSG(hPlace >= 0 && hPlace < 4, "hPlace");
    ASSERTMSG(vPlace >= 0 && vPlace < 4, "vPlace");
    uint32_t flags = s_h[hPlace] | s_v[vPlace];
    if (consume && hPlace != 1)
        flags |= CLayout::CONSUME_H;
    if (consume && vPlace != 1)
        flags |= CLayout::CONSUME_V;
    return flags;
}

void CheckFlags(uint32_t f) {
    ASSERTMSG(f & CLayout::HORIZONTAL_MASK, "flags & HORIZONTAL_MASK");
    ASSERTMSG(f & CLayout::VERTICAL_MASK, "flags & VERTICAL_MASK");
    ASSERTMSG(!((f & CLayout::LEFT) && (f & CLayout::RIGHT)), "!(LEFT && RIGHT)");
    ASSERTMSG(!((f & CLayout::BOTTOM) && (f & CLayout::TOP)), "!(BOTTOM && TOP)");
    ASSERTMSG(!((f & CLayout::FILL_H) && (f & (CLayout::LEFT | CLayout::RIGHT))), "!(FILL_H && (LEFT || RIGHT))");
    ASSERTMSG(!((f & CLayout::FILL_V) && (f & (CLayout::BOTTOM | CLayout::TOP))), "!(FILL_V && (BOTTOM || TOP))");
}

// Keeps only the consume bit the parent group allows; a centred node never
// consumes.
uint32_t ReduceFlags(uint32_t flags, uint32_t mask) {
    // CENTER alone means centred on both axes. Otherwise the mask decides: left and top with both
    // consume bits, 0x194, becomes 0x114 under CONSUME_V.
    if ((flags & ~CONSUME_MASK) == CLayout::CENTER)
        return CLayout::CENTER;
    return flags & (mask | ~CONSUME_MASK);
}

bool IsGroup(const CLayout::SizeNode *node) {
    return node->nodeType == NODE_COLUMN || node->nodeType == NODE_ROW;
}

}  // namespace

// Replaces the kind of limit and leaves the keep-space bit alone. A zero axis becomes unbounded
// for a maximum; for a minimum or an exact size it stays zero, which the walks read as free.
void CLayout::SizeNode::SetDims(FrameSize d, int32_t dimsType) {
    ASSERTMSG(dimsType >= DIMS_MAX && dimsType <= DIMS_EXACT, "dimsType");
    if (dimsType == DIMS_MAX) {
        d.w = d.w == 0 ? UNBOUNDED : d.w;
        d.h = d.h == 0 ? UNBOUNDED : d.h;
    }
    dims = d;
    static const uint8_t s_flag[3] = {DIMS_FLAG_MAX, DIMS_FLAG_MIN, DIMS_FLAG_EXACT};
    dimsFlags = uint8_t((dimsFlags & ~(DIMS_FLAG_MAX | DIMS_FLAG_MIN | DIMS_FLAG_EXACT)) | s_flag[dimsType]);
}

void CLayout::SizeNode::SetMargins(const FrameRect &m) {
    margins = m;
}

void CLayout::SizeNode::SetKeepSpace(bool keep) {
    dimsFlags = uint8_t(keep ? dimsFlags | DIMS_FLAG_KEEP_SPACE : dimsFlags & ~DIMS_FLAG_KEEP_SPACE);
}

CLayout::CLayout() = default;

CLayout::~CLayout() {
    Clear();
    m_nodes.Free();
}

void CLayout::SetFrame(FrameId frameId) {
    m_frameId = frameId;
}

// Pointers handed out by BeginColumn, BeginRow and AddFrame are dead after this. Null entries are
// End marks and own nothing.
void CLayout::Clear() {
    for (uint32_t i = 0; i < m_nodes.Count(); ++i) {
        if (SizeNode *node = m_nodes[i]) {
            node->~SizeNode();
            SparePoolFree(&s_nodePool, node);
        }
    }
    m_nodes.Clear();
}

// The node belongs to the layout and lives in pool memory, which is why Clear calls its destructor
// by hand. It starts with an unbounded maximum, so it limits nothing until SetDims is called.
CLayout::SizeNode *CLayout::AddNode(int32_t nodeType, uint32_t flags) {
    CheckFlags(flags);
    void *memory = SparePoolAlloc(&s_nodePool, sizeof(SizeNode), "CLayout::SizeNode");
    auto *node = new (memory) SizeNode{};
    node->code = 0;
    node->dims = {UNBOUNDED, UNBOUNDED};
    node->dimsFlags = DIMS_FLAG_MAX;
    node->margins = {0, 0, 0, 0};
    node->marginFlags = flags;
    node->nodeType = nodeType;
    m_nodes.Add(node);
    return node;
}

CLayout::SizeNode *CLayout::BeginColumn(int32_t hPlace, int32_t vPlace, bool consume) {
    return AddNode(NODE_COLUMN, PlaceFlags(hPlace, vPlace, consume));
}

CLayout::SizeNode *CLayout::BeginRow(int32_t hPlace, int32_t vPlace, bool consume) {
    return AddNode(NODE_ROW, PlaceFlags(hPlace, vPlace, consume));
}

// Stores just the child's code. The frame is looked up on each measure and apply, so it may be
// created, hidden or destroyed after the layout is described.
CLayout::SizeNode *CLayout::AddFrame(uint32_t childCode, int32_t hPlace, int32_t vPlace, bool consume) {
    ASSERTMSG(m_nodes.Count(), "the first node is a group");
    SizeNode *node = AddNode(NODE_FRAME, PlaceFlags(hPlace, vPlace, consume));
    node->code = childCode;
    return node;
}

void CLayout::AddSpace(float gap, int32_t hPlace, int32_t vPlace) {
    ASSERTMSG(m_nodes.Count(), "the first node is a group");
    uint32_t flags = PlaceFlags(hPlace, vPlace, true);
    ASSERTMSG(!(flags & (FILL_H | FILL_V)), "a gap does not fill");
    if (flags & (LEFT | RIGHT))
        flags |= CONSUME_H;
    if (flags & (BOTTOM | TOP))
        flags |= CONSUME_V;
    SizeNode *node = AddNode(NODE_SPACE, flags);
    node->gap = gap;
}

void CLayout::End() {
    ASSERTMSG(m_nodes.Count(), "m_nodes.Count()");
    m_nodes.Add(nullptr);
}

// Drops the placement on an axis the gap does not consume, so it acts along its group only. In a
// row, LEFT | TOP | CONSUME_H, 0x94, comes out as LEFT | CONSUME_H, 0x84.
uint32_t CLayout::FilterSpaceFlags(uint32_t flags) {
    if (!(flags & CONSUME_H))
        flags &= ~HORIZONTAL_MASK;
    if (!(flags & CONSUME_V))
        flags &= ~VERTICAL_MASK;
    return flags;
}

bool CLayout::IsActive(const SizeNode *node) const {
    if (node->nodeType != NODE_FRAME)
        return true;
    // A code without a child is inactive even with keep-space set; that bit only makes up for
    // being hidden.
    const FrameId child = FrameGetChild(m_frameId, int32_t(node->code));
    return child && (FrameIsShown(child) || (node->dimsFlags & DIMS_FLAG_KEEP_SPACE));
}

FrameSize CLayout::Measure(FrameSize maxDims) {
    if (!m_nodes.Count())
        return {0, 0};
    ASSERTMSG(m_frameId, "m_frameId");
    maxDims.w = maxDims.w == 0 ? UNBOUNDED : maxDims.w;
    maxDims.h = maxDims.h == 0 ? UNBOUNDED : maxDims.h;
    uint32_t index = 0;
    // The walk leaves index on the outer group's closing null, which must be the last entry, so a
    // second outer group or a surplus End fails the assertion below.
    const FrameSize size = MeasureNode(&index, maxDims, CONSUME_V);
    ASSERTMSG(index + 1 == m_nodes.Count() && !m_nodes[index], "the layout ends with its outer group");
    return size;
}

void CLayout::Apply(FrameRect *rect) {
    ASSERTMSG(rect, "rect");
    if (!m_nodes.Count())
        return;
    ASSERTMSG(m_frameId, "m_frameId");
    uint32_t index = 0;
    ApplyNode(&index, rect, CONSUME_V);
    ASSERTMSG(index + 1 == m_nodes.Count() && !m_nodes[index], "the layout ends with its outer group");
}

int32_t CLayout::OnSize(const void *msg) {
    // A copy, because Apply changes the rectangle and the message is read-only.
    FrameRect rect = static_cast<const FrameMsgSize *>(msg)->rect;
    Apply(&rect);
    return 0;
}

int32_t CLayout::OnMeasure(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The base class answers first so that its size can be overwritten afterwards; in the other
    // order it could replace the layout's.
    const int32_t result = FrameDefProc(hdr, msg, out);
    const auto *m = static_cast<const FrameMsgMeasure *>(msg);
    const FrameSize size = Measure({m->maxWidth, m->maxHeight});
    if (size.w != 0 || size.h != 0) {
        m->size[0] = size.w;
        m->size[1] = size.h;
    }
    return result;
}

// Returns the node's size with margins and leaves index on the node's last entry: itself for a
// frame or gap, the closing null for a group. The caller steps on from there.
FrameSize CLayout::MeasureNode(uint32_t *index, FrameSize maxDims, uint32_t mask) {
    const SizeNode *node = m_nodes[*index];
    ASSERTMSG(node, "node");
    FrameSize max = maxDims;
    bool known = false;
    if (node->dimsFlags & DIMS_FLAG_MAX) {
        // A maximum includes the margins: 30 with side margins 2 and 4 leaves 24 for the content.
        // Minimum and exact sizes leave them out, and they are added near the end.
        max.w = std::min(max.w, node->dims.w);
        max.h = std::min(max.h, node->dims.h);
    }
    if (node->dimsFlags & DIMS_FLAG_EXACT) {
        // With both axes exact the result needs no child sizes; with one, that axis's value
        // replaces the caller's limit, even a smaller one.
        if (node->dims.w != 0 && node->dims.h != 0)
            known = true;
        else if (node->dims.w != 0)
            max.w = node->dims.w;
        else if (node->dims.h != 0)
            max.h = node->dims.h;
    }
    const float extraW = node->margins.x0 + node->margins.x1;
    const float extraH = node->margins.y0 + node->margins.y1;
    FrameSize avail{std::max(0.0f, max.w - extraW), std::max(0.0f, max.h - extraH)};
    FrameSize result{0, 0};
    const bool active = IsActive(node);

    if (IsGroup(node)) {
        const bool row = node->nodeType == NODE_ROW;
        const uint32_t groupMask = row ? CONSUME_H : CONSUME_V;
        for (++*index;; ++*index) {
            ASSERTMSG(*index < m_nodes.Count(), "a group is closed by End");
            const SizeNode *child = m_nodes[*index];
            if (!child)
                break;
            const uint32_t childFlags = child->marginFlags;
            FrameSize size = MeasureNode(index, avail, groupMask);
            // A child may answer more than it was offered; the cut keeps the room left from going
            // negative in the subtraction below.
            size.w = std::min(size.w, avail.w);
            size.h = std::min(size.h, avail.h);
            // The child had to be walked all the same, to move index past any nested group.
            if (known)
                continue;
            if (row) {
                ASSERTMSG(childFlags & HORIZONTAL_MASK, "child & HORIZONTAL_MASK");
                // A child with a consume bit adds its width and narrows what the next is offered;
                // without one, it counts only towards the height.
                if (childFlags & CONSUME_MASK) {
                    result.w += size.w;
                    avail.w -= size.w;
                    ASSERTMSG(avail.w >= 0, "avail.w >= 0");
                }
                result.h = std::max(result.h, size.h);
            } else {
                ASSERTMSG(childFlags & VERTICAL_MASK, "child & VERTICAL_MASK");
                if (childFlags & CONSUME_MASK) {
                    result.h += size.h;
                    avail.h -= size.h;
                    ASSERTMSG(avail.h >= 0, "avail.h >= 0");
                }
                result.w = std::max(result.w, size.w);
            }
        }
    } else if (node->nodeType == NODE_FRAME) {
        if (!known) {
            // Returns before the margins are added, so a hidden child takes up no room at all.
            if (!active)
                return {0, 0};
            result = FrameGetPreferredSize(FrameGetChild(m_frameId, int32_t(node->code)), avail.w, avail.h);
        }
    } else {
        ASSERTMSG(!known, "a gap has no exact dims");
        const uint32_t f = FilterSpaceFlags(node->marginFlags & (mask | ~CONSUME_MASK));
        if (f & (LEFT | RIGHT))
            result.w = node->gap;
        else if (f & (BOTTOM | TOP))
            result.h = node->gap;
    }

    if (active) {
        if (node->dimsFlags & DIMS_FLAG_EXACT) {
            result.w = node->dims.w != 0 ? node->dims.w : result.w;
            result.h = node->dims.h != 0 ? node->dims.h : result.h;
        } else if (node->dimsFlags & DIMS_FLAG_MIN) {
            result.w = node->dims.w != 0 ? std::max(result.w, node->dims.w) : result.w;
            result.h = node->dims.h != 0 ? std::max(result.h, node->dims.h) : result.h;
        }
        result.w += extraW;
        result.h += extraH;
    }
    // A group whose consuming children use up the room reports all of it.
    if (avail.w == 0)
        result.w = maxDims.w;
    if (avail.h == 0)
        result.h = maxDims.h;
    return result;
}

// Places one node in r, the room its parent has left, and takes from r what the node consumes, so
// siblings must be applied in list order. Index moves as in MeasureNode.
void CLayout::ApplyNode(uint32_t *index, FrameRect *r, uint32_t mask) {
    const SizeNode *node = m_nodes[*index];
    ASSERTMSG(node, "node");
    const uint32_t flags = ReduceFlags(node->marginFlags, mask);
    // Taken before the margins come off r, because MeasureNode subtracts them itself.
    FrameSize availSize{r->x1 - r->x0, r->y1 - r->y0};
    if (node->dimsFlags & DIMS_FLAG_MAX) {
        availSize.w = std::min(availSize.w, node->dims.w);
        availSize.h = std::min(availSize.h, node->dims.h);
    }
    const bool active = IsActive(node);
    const FrameRect &m = node->margins;
    const float extraW = m.x0 + m.x1;
    const float extraH = m.y0 + m.y1;
    const FrameRect before = *r;
    if (active) {
        // Only the margin on the placement edge comes off now; the opposite one follows after
        // placement, so it lies between this node and the next. Centred and filling nodes lose
        // both at once.
        if (flags & LEFT)
            r->x0 += m.x0;
        else if (flags & RIGHT)
            r->x1 -= m.x1;
        else {
            r->x0 += m.x0;
            r->x1 -= m.x1;
        }
        if (flags & BOTTOM)
            r->y0 += m.y0;
        else if (flags & TOP)
            r->y1 -= m.y1;
        else {
            r->y0 += m.y0;
            r->y1 -= m.y1;
        }
    }

    if (IsGroup(node)) {
        // Measures on a copy of the index, since the loop below still has to start from the group
        // itself.
        uint32_t measureIndex = *index;
        const FrameSize measured = MeasureNode(&measureIndex, availSize, mask);
        const float w = std::max(0.0f, measured.w - extraW);
        const float h = std::max(0.0f, measured.h - extraH);
        FrameRect g = *r;
        if (flags & LEFT) {
            g.x1 = g.x0 + w;
        } else if (flags & RIGHT) {
            g.x0 = g.x1 - w;
        } else if (!(flags & FILL_H)) {
            const float cx = (g.x0 + g.x1) / 2;
            g.x0 = cx - w / 2;
            g.x1 = cx + w / 2;
        }
        if (flags & BOTTOM) {
            g.y1 = g.y0 + h;
        } else if (flags & TOP) {
            g.y0 = g.y1 - h;
        } else if (!(flags & FILL_V)) {
            const float cy = (g.y0 + g.y1) / 2;
            g.y0 = cy - h / 2;
            g.y1 = cy + h / 2;
        }
        ASSERTMSG(FrameRectIsValid(g), "group rect");
        const bool row = node->nodeType == NODE_ROW;
        const uint32_t groupMask = row ? CONSUME_H : CONSUME_V;
        for (++*index;; ++*index) {
            ASSERTMSG(*index < m_nodes.Count(), "a group is closed by End");
            const SizeNode *child = m_nodes[*index];
            if (!child)
                break;
            ASSERTMSG(child->marginFlags & (row ? HORIZONTAL_MASK : VERTICAL_MASK), "child placement on the axis");
            ApplyNode(index, &g, groupMask);
        }
        // ReduceFlags leaves at most one consume bit, so one branch is enough. A filling group has
        // no edge to move and takes nothing here.
        if (flags & CONSUME_V) {
            if (flags & BOTTOM)
                r->y0 += h;
            else if (flags & TOP)
                r->y1 -= h;
        } else if (flags & CONSUME_H) {
            if (flags & LEFT)
                r->x0 += w;
            else if (flags & RIGHT)
                r->x1 -= w;
        }
    } else if (node->nodeType == NODE_FRAME) {
        if (active) {
            FrameMarginsParams params{};
            const bool exact = node->dimsFlags & DIMS_FLAG_EXACT;
            const bool minimum = node->dimsFlags & DIMS_FLAG_MIN;
            if (node->dims.w != 0) {
                // An exact width on a filling axis goes in as a maximum. Maximums have the margins
                // taken off, in step with MeasureNode.
                if (exact && !(flags & FILL_H)) {
                    params.inputMask |= FrameMarginsParams::INPUT_WIDTH;
                    params.width = node->dims.w;
                } else if (minimum) {
                    params.inputMask |= FrameMarginsParams::INPUT_MIN_WIDTH;
                    params.width = node->dims.w;
                } else {
                    params.inputMask |= FrameMarginsParams::INPUT_MAX_WIDTH;
                    params.width = std::max(0.0f, node->dims.w - extraW);
                }
            }
            if (node->dims.h != 0) {
                if (exact && !(flags & FILL_V)) {
                    params.inputMask |= FrameMarginsParams::INPUT_HEIGHT;
                    params.height = node->dims.h;
                } else if (minimum) {
                    params.inputMask |= FrameMarginsParams::INPUT_MIN_HEIGHT;
                    params.height = node->dims.h;
                } else {
                    params.inputMask |= FrameMarginsParams::INPUT_MAX_HEIGHT;
                    params.height = std::max(0.0f, node->dims.h - extraH);
                }
            }
            FrameMarginsPlace(FrameGetChild(m_frameId, int32_t(node->code)), flags, r, &params);
        }
    } else {
        const uint32_t f = FilterSpaceFlags(flags);
        if (f & FrameMarginsParams::EDGE_FLAGS)
            FrameMarginsShrink(node->gap, f, r);
    }

    if (active) {
        // With bottom margin 3 and top margin 5, a top-placed frame 20 high takes y1 from 300 to
        // 295 before placement, to 275 with it and to 272 here, where the next node starts.
        if (flags & CONSUME_H) {
            if (flags & LEFT)
                r->x0 += m.x1;
            else if (flags & RIGHT)
                r->x1 -= m.x0;
        } else if (extraW != 0) {
            // An unconsumed axis gets its full extent back, so the margins narrow this node and
            // not its siblings.
            r->x0 = before.x0;
            r->x1 = before.x1;
        }
        if (flags & CONSUME_V) {
            if (flags & BOTTOM)
                r->y0 += m.y1;
            else if (flags & TOP)
                r->y1 -= m.y0;
        } else if (extraH != 0) {
            r->y0 = before.y0;
            r->y1 = before.y1;
        }
    }
    ASSERTMSG(FrameRectIsValid(*r), "rect");
}

}  // namespace Ui
