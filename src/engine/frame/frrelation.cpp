/*
 * Keeps the frame tree, the order of siblings and the stacking of popups and overlays. A frame's
 * relation sits in two lists of its parent, one in child order and one sorted by layer, and in
 * hash tables that find it by parent and code or by parent and name. Popups and overlays also own
 * a node in a table of their own, and activation reorders the popup one. A frame is entered by
 * FrameRelationConstruct, then FrameRelationApplyStyles; on the way out FrameRelationLeaveTables
 * must come before FrameRelationTeardown, which asserts that the layer nodes are gone.
 */
#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/frame/frint.h"

namespace {

// Popup and overlay table entry, keyed by the frame.
struct FrameLayerNode : THashKey8 {
    Frame *frame;
    THashLink link;
};

// The root is added before any other frame, and FrameRootGet relies on it staying at the head of
// this table.
THashTable<FrameRelation, FrameCodeKey> s_codeTable(LIST_LINK_OFFSET(FrameRelation, codeLink));
// Holds one relation for a given parent and name hash, the first that claimed it.
THashTable<FrameRelation, FrameNameKey> s_nameTable(LIST_LINK_OFFSET(FrameRelation, nameLink));
// Full list order is the stacking order, bottom first.
THashTable<FrameLayerNode, THashKey8> s_popupTable(LIST_LINK_OFFSET(FrameLayerNode, link));
// Activation does not reorder this table.
THashTable<FrameLayerNode, THashKey8> s_overlayTable(LIST_LINK_OFFSET(FrameLayerNode, link));
// Not owned. Cleared at teardown so that it cannot outlive its frame.
Frame *s_dragFrame;

// The parent's id fills the high half and the code or name hash the low half: parent 7 with code 3
// gives 0x0000000700000003. The low part is unsigned so that code -1 does not sign-extend over the
// parent's id. The root uses parent id 0.
uint64_t MakeKey(const FrameRelation *parent, uint32_t low) {
    const uint64_t parentId = parent ? parent->owner->msg.frameId : 0;
    return parentId << 32 | low;
}

// The key is the frame's address, so a node must leave its table before the frame's memory is
// reused.
THashKey8 FrameKey(const Frame *frame) {
    THashKey8 key;
    key.m_value = reinterpret_cast<uintptr_t>(frame);
    return key;
}

FrameLayerNode *FindLayerNode(const THashTable<FrameLayerNode, THashKey8> &table, const Frame *frame) {
    return table.Find(FrameKey(frame));
}

// A walk in progress parks a relation without an owner in the list, so code that reads neighbours
// must pass over it.
bool IsMarker(const FrameRelation *rel) {
    return !rel->owner;
}

// Only a direct child of the root with code -1 counts.
bool IsTooltip(const Frame *frame) {
    const FrameRelation *parent = frame->relation.m_parent;
    return parent && !parent->m_parent && frame->relation.code == -1;
}

bool IsForward(uint32_t relation) {
    return relation == FRAME_RELATION_FIRST_DEPTH || relation == FRAME_RELATION_FIRST_CHILD ||
           relation == FRAME_RELATION_NEXT_DEPTH || relation == FRAME_RELATION_NEXT_CHILD;
}

bool IsDepth(uint32_t relation) {
    return relation == FRAME_RELATION_FIRST_DEPTH || relation == FRAME_RELATION_NEXT_DEPTH ||
           relation == FRAME_RELATION_PREV_DEPTH || relation == FRAME_RELATION_LAST_DEPTH;
}

// The relation part related to parent (and sibling) by the code, markers
// skipped in the direction of the walk.
FrameRelation *QueryRel(FrameRelation *parent, uint32_t relation, FrameRelation *sibling) {
    TList<FrameRelation> &list = IsDepth(relation) ? parent->m_depthList : parent->m_childList;
    FrameRelation *rel = nullptr;
    switch (relation) {
    case FRAME_RELATION_FIRST_DEPTH:
    case FRAME_RELATION_FIRST_CHILD:
        rel = list.Head();
        break;
    case FRAME_RELATION_LAST_CHILD:
    case FRAME_RELATION_LAST_DEPTH:
        rel = list.Tail();
        break;
    case FRAME_RELATION_NEXT_DEPTH:
    case FRAME_RELATION_NEXT_CHILD:
        ASSERTMSG(sibling, "node");
        rel = list.Next(sibling);
        break;
    case FRAME_RELATION_PREV_DEPTH:
    case FRAME_RELATION_PREV_CHILD:
        ASSERTMSG(sibling, "node");
        rel = list.Prev(sibling);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'relation'");
    }
    const bool forward = IsForward(relation);
    // Another walk over the same list may have left its marker here; returning it would hand the
    // caller a null owner.
    while (rel && IsMarker(rel))
        rel = forward ? list.Next(rel) : list.Prev(rel);
    return rel;
}

// Places rel above the frames of its own layer and below the next higher one: with layers 0, 0, 5,
// a new 0 goes just before the 5. It also serves a relation that is already in the list, which
// Link moves.
void InsertByLayer(FrameRelation *parent, FrameRelation *rel) {
    TList<FrameRelation> &list = parent->m_depthList;
    // The list stays sorted by layer, so a frame on the top layer so far
    // goes last without a walk: lists of many rows are built by appending.
    FrameRelation *last = list.Tail();
    // FrameSetLayer stores the new layer while rel is still linked at its old place. Compared with
    // itself, a top frame lowered from 5 to 1 would wrongly stay last.
    while (last && (last == rel || IsMarker(last)))
        last = list.Prev(last);
    if (!last || last->layer <= rel->layer) {
        list.Link(rel, LIST_LINK_BEFORE, nullptr);
        return;
    }
    // The last frame is known to be on a higher layer, so this walk stops there at the latest.
    FrameRelation *at = list.Head();
    while (at && (at == rel || IsMarker(at) || at->layer <= rel->layer))
        at = list.Next(at);
    list.Link(rel, LIST_LINK_BEFORE, at);
}

FrameLayerNode *TopPopup() {
    return static_cast<FrameLayerNode *>(ListTail(&s_popupTable.m_fullList));
}

FrameLayerNode *PopupBelow(FrameLayerNode *node) {
    return static_cast<FrameLayerNode *>(ListPrevNode(&s_popupTable.m_fullList, node));
}

void MoveAbove(FrameLayerNode *node, FrameLayerNode *existing) {
    ListLink(&s_popupTable.m_fullList, node, LIST_LINK_AFTER, existing);
}

// Tells the top popup it is no longer active, restacks, then tells the node it is active. A null
// node only does the first step. A popup that is already on top gets both messages.
void ActivateNode(FrameLayerNode *node) {
    if (FrameLayerNode *top = TopPopup())
        IFrameSend(top->frame, FRAME_MSG_ACTIVATE, FrameMsgFromValue(0), nullptr);
    if (!node)
        return;
    bool changed = false;
    // Read after the send, so that a change of order made by the handler is seen.
    FrameLayerNode *top = TopPopup();
    if (IsTooltip(node->frame)) {
        if (node != top) {
            MoveAbove(node, top);
            changed = true;
        }
    } else if (node->frame == s_dragFrame) {
        FrameLayerNode *below = top ? PopupBelow(top) : nullptr;
        if (below && below != node) {
            MoveAbove(below, top);
            changed = true;
        }
    } else {
        // An ordinary popup goes above the highest other ordinary popup but stays under tooltips
        // and the dragged frame. With A, B, C and a tooltip from bottom to top, activating A
        // passes over the tooltip, meets C and gives B, C, A, tooltip.
        for (FrameLayerNode *at = top; at; at = PopupBelow(at)) {
            if (at == node || IsTooltip(at->frame) || at->frame == s_dragFrame)
                continue;
            MoveAbove(node, at);
            changed = true;
            break;
        }
    }
    IFrameSend(node->frame, FRAME_MSG_ACTIVATE, FrameMsgFromValue(1), nullptr);
    if (changed) {
        FrCacheReset();
    }
}

FrameLayerNode *NewLayerNode(THashTable<FrameLayerNode, THashKey8> *table, Frame *frame) {
    auto *node = new (MemAlloc(sizeof(FrameLayerNode), 0, __FILE__, __LINE__)) FrameLayerNode;
    // The key must be set before Add, which files the node by it.
    node->m_value = FrameKey(frame).m_value;
    node->frame = frame;
    table->Add(node);
    return node;
}

// Pairs with the placement new in NewLayerNode. There is no separate unlink: the node leaves its
// table through the destructor of its link.
void FreeLayerNode(FrameLayerNode *node) {
    node->~FrameLayerNode();
    MemFree(node);
}

}  // namespace

// Each list is given the offset of its own link field, which lets one relation stand in both lists
// of its parent at once.
FrameRelation::FrameRelation()
    : m_childList(LIST_LINK_OFFSET(FrameRelation, childLink)),
      m_depthList(LIST_LINK_OFFSET(FrameRelation, depthLink)) {}

FrameRelation::~FrameRelation() = default;

Frame *FrameRootGet() {
    FrameRelation *head = s_codeTable.Head();
    return head ? head->owner : nullptr;
}

void FrameRelationConstruct(Frame *frame, Frame *parent, int32_t code, const char16_t *name) {
    FrameRelation *rel = &frame->relation;
    FrameRelation *parentRel = parent ? &parent->relation : nullptr;
    // Only the first frame may come without a parent, so there is a single root.
    ASSERTMSG(parentRel || !s_codeTable.Head(), "m_keyCode.m_parent || !s_codeTable.Head()");
    rel->m_parent = parentRel;
    rel->code = code;
    rel->nameHash = name ? StrHashI(name) : 0;
    // Both key bases have an m_value, hence the qualified names. They are filled before the
    // relation is added to the tables.
    rel->FrameCodeKey::m_value = MakeKey(parentRel, uint32_t(code));
    rel->FrameNameKey::m_value = MakeKey(parentRel, rel->nameHash);
    // InsertByLayer compares this value, so it must be set first.
    rel->layer = 0;
    if (parentRel) {
        parentRel->m_childList.LinkTail(rel);
        ++parentRel->childOrder;
        InsertByLayer(parentRel, rel);
    }
    s_codeTable.Add(rel);
    // When siblings share a name hash, lookup by name keeps finding the earlier one.
    if (name && !s_nameTable.Find(*rel))
        s_nameTable.Add(rel);
}

// A popup is activated as soon as it is registered, so its frame must already be able to take
// messages. An overlay is only registered.
void FrameRelationApplyStyles(Frame *frame) {
    const bool popup = frame->styles & FRAME_STYLE_POPUP;
    const bool overlay = frame->styles & FRAME_STYLE_OVERLAY;
    ASSERTMSG(!(popup && overlay), "A frame cannot be both a popup and an overlay.");
    if (popup)
        ActivateNode(NewLayerNode(&s_popupTable, frame));
    else if (overlay)
        NewLayerNode(&s_overlayTable, frame);
}

void FrameRelationLeaveTables(Frame *frame) {
    if (frame->styles & FRAME_STYLE_POPUP) {
        FrameLayerNode *node = FindLayerNode(s_popupTable, frame);
        ASSERTMSG(node, "thisNode");
        // The popup below takes over while the leaving node is still linked, since its place is
        // needed to find that neighbour. The leaving frame is told it is inactive; if nothing lies
        // below, that is all that happens.
        if (node == TopPopup())
            ActivateNode(PopupBelow(node));
        FreeLayerNode(node);
    } else if (frame->styles & FRAME_STYLE_OVERLAY) {
        FrameLayerNode *node = FindLayerNode(s_overlayTable, frame);
        ASSERTMSG(node, "thisNode");
        FreeLayerNode(node);
    }
}

void FrameRelationTeardown(Frame *frame) {
    ASSERTMSG(!FindLayerNode(s_popupTable, frame), "!s_popupTable.Find(this)");
    ASSERTMSG(!FindLayerNode(s_overlayTable, frame), "!s_overlayTable.Find(this)");
    FrameRelation *rel = &frame->relation;
    if (rel->m_parent) {
        ASSERT(rel->childLink.IsLinked() && rel->depthLink.IsLinked());
        rel->childLink.Unlink();
        rel->depthLink.Unlink();
        ++rel->m_parent->childOrder;
    }
    rel->codeLink.Unlink();
    // A frame with no name, or with one already taken by a sibling, was never put in the name
    // table.
    rel->nameLink.Unlink();
    rel->m_childList.UnlinkAll();
    rel->m_depthList.UnlinkAll();
    if (s_dragFrame == frame)
        s_dragFrame = nullptr;
}

Frame *FrameRelationGetParent(const Frame *frame) {
    return frame->relation.m_parent ? frame->relation.m_parent->owner : nullptr;
}

Frame *FrameRelationQuery(Frame *frame, uint32_t relation, Frame *sibling, int32_t *layerChanged) {
    FrameRelation *rel = QueryRel(&frame->relation, relation, sibling ? &sibling->relation : nullptr);
    // Set only when both frames exist and differ in layer, so it stays 0 on a first or last query
    // and at the end of the list.
    if (layerChanged)
        *layerChanged = rel && sibling && rel->layer != sibling->relation.layer;
    return rel ? rel->owner : nullptr;
}

// Steps through the children with the marker holding the place, so the frame just returned may be
// moved or destroyed before the next call. The caller passes the same start code each time; a
// linked marker turns it into next or previous. Over A, B, C the first call returns A and leaves
// A, marker, B, C. At the end the result is null and the marker stays linked, so the caller must
// unlink it.
Frame *FrameRelationWalk(Frame *frame, FrameRelation *marker, uint32_t startCode) {
    ASSERTMSG(marker, "marker");
    const bool depth = IsDepth(startCode);
    const bool linked = depth ? marker->depthLink.IsLinked() : marker->childLink.IsLinked();
    uint32_t code = startCode;
    if (linked) {
        switch (startCode) {
        case FRAME_RELATION_FIRST_CHILD:
            code = FRAME_RELATION_NEXT_CHILD;
            break;
        case FRAME_RELATION_FIRST_DEPTH:
            code = FRAME_RELATION_NEXT_DEPTH;
            break;
        case FRAME_RELATION_LAST_CHILD:
            code = FRAME_RELATION_PREV_CHILD;
            break;
        default:
            code = FRAME_RELATION_PREV_DEPTH;
            break;
        }
    }
    FrameRelation *rel = QueryRel(&frame->relation, code, linked ? marker : nullptr);
    if (!rel)
        return nullptr;
    TList<FrameRelation> &list = depth ? frame->relation.m_depthList : frame->relation.m_childList;
    // The marker goes on the far side of the returned frame; on the near side the next step would
    // return the same frame again.
    list.Link(marker, IsForward(code) ? LIST_LINK_AFTER : LIST_LINK_BEFORE, rel);
    return rel->owner;
}

// Appends ids from bottom to top without clearing the array. Since these are ids and not nodes,
// the caller can change the stacking while going through them.
void FrameRelationGetPopups(TArray<FrameId> *out) {
    for (FrameLayerNode *node = s_popupTable.Head(); node; node = s_popupTable.Next(node))
        out->Add(node->frame->msg.frameId);
}

void FrameRelationGetOverlays(TArray<FrameId> *out) {
    for (FrameLayerNode *node = s_overlayTable.Head(); node; node = s_overlayTable.Next(node))
        out->Add(node->frame->msg.frameId);
}

// Does not restack anything itself; the next activation takes it into account.
void FrameRelationSetDragFrame(Frame *frame) {
    s_dragFrame = frame;
}

// ------------------------------------------------------------ public entry

FrameId FrameGetRoot() {
    Frame *root = FrameRootGet();
    ASSERTMSG(root, "s_codeTable.Head()");
    return root->msg.frameId;
}

FrameId FrameGetParent(FrameId frameId) {
    Frame *parent = FrameRelationGetParent(FrameLookup(frameId));
    return parent ? parent->msg.frameId : 0;
}

FrameId FrameGetChild(FrameId parentId, int32_t code) {
    Frame *parent = FrameLookupParent(parentId);
    FrameCodeKey key;
    key.m_value = MakeKey(&parent->relation, uint32_t(code));
    FrameRelation *rel = s_codeTable.Find(key);
    return rel ? rel->owner->msg.frameId : 0;
}

// Only hashes are compared, so names with equal hashes under one parent count as the same.
FrameId FrameGetChildByName(FrameId parentId, const char16_t *name) {
    ASSERTMSG(name, "name");
    Frame *parent = FrameLookupParent(parentId);
    FrameNameKey key;
    key.m_value = MakeKey(&parent->relation, StrHashI(name));
    FrameRelation *rel = s_nameTable.Find(key);
    return rel ? rel->owner->msg.frameId : 0;
}

FrameId FrameGetRelation(FrameId frameId, uint32_t relation, FrameId siblingId) {
    Frame *frame = FrameLookup(frameId);
    Frame *sibling = siblingId ? FrameLookup(siblingId) : nullptr;
    Frame *found = FrameRelationQuery(frame, relation, sibling, nullptr);
    return found ? found->msg.frameId : 0;
}

// A frame counts as its own ancestor. Other id 0 gives 0.
int32_t FrameIsAncestor(FrameId frameId, FrameId otherId) {
    Frame *frame = FrameLookup(frameId);
    if (!otherId)
        return 0;
    for (Frame *at = FrameLookup(otherId); at; at = FrameRelationGetParent(at)) {
        if (at == frame)
            return 1;
    }
    return 0;
}

void FrameSetLayer(FrameId frameId, int32_t layer) {
    Frame *frame = FrameLookup(frameId);
    FrameRelation *rel = &frame->relation;
    if (rel->layer == layer)
        return;
    // Stored before the relink, because InsertByLayer sorts by it. The frame ends up above the
    // others already on its new layer.
    rel->layer = layer;
    if (rel->m_parent)
        InsertByLayer(rel->m_parent, rel);
    FrCacheReset();
}

// Changes the child order only; the depth list, and with it the stacking, stays as it is. Without
// a sibling, the before mode puts the frame last.
void FrameSetChildOrder(FrameId frameId, uint32_t mode, FrameId siblingId) {
    Frame *frame = FrameLookup(frameId);
    FrameRelation *parent = frame->relation.m_parent;
    ASSERTMSG(parent, "parent");
    Frame *sibling = siblingId ? FrameLookup(siblingId) : nullptr;
    ASSERTMSG(!sibling || sibling->relation.m_parent == parent,
              "!sibling || sibling->relation.GetParent() == parent");
    FrameRelation *at = sibling ? &sibling->relation : nullptr;
    ++parent->childOrder;
    if (mode == FRAME_ORDER_AFTER)
        parent->m_childList.Link(&frame->relation, LIST_LINK_AFTER, at);
    else if (mode == FRAME_ORDER_BEFORE)
        parent->m_childList.Link(&frame->relation, LIST_LINK_BEFORE, at);
}

// Moves on when a child is added, removed or reordered, but not when a layer changes. Compare it
// for equality with an earlier value.
uint32_t FrameGetChildOrderStamp(FrameId frameId) {
    return FrameLookup(frameId)->relation.childOrder;
}

// Climbs from the frame itself to the nearest popup. If the root is reached without finding one,
// the null node just deactivates the current top popup.
void FrameActivate(FrameId frameId) {
    Frame *at = FrameLookup(frameId);
    while (at->relation.m_parent && !(at->styles & FRAME_STYLE_POPUP))
        at = FrameRelationGetParent(at);
    ActivateNode((at->styles & FRAME_STYLE_POPUP) ? FindLayerNode(s_popupTable, at) : nullptr);
}
