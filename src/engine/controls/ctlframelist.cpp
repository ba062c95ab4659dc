/*
 * Keeps a set of child frames in order, stacks or measures them, and optionally tracks one
 * selected child. The public functions pack their arguments into a message, and CtlFrameListProc
 * carries it out on the CtlFrameList held in the frame's param. CtlFrameListSelectProc names that
 * proc as its base class: it handles the selection messages itself, adjusts the selection around
 * the others and passes them on with FrameDefProc. The sorting code shares a cached child order
 * that counts only while its stamp matches the frame system's, so code that moves children must
 * either update both or leave the stamp stale.
 */
#include "engine/controls/ctlframelist.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"

namespace {

// Added to the styles of each item created through message 71, whatever the caller passed.
constexpr uint32_t SIZE_FLAGS = FRAME_STYLE_SIZE_LAYS_OUT_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT;
// Height limit given when items are asked for their preferred size, large enough that the width is
// the only real constraint.
constexpr float UNBOUNDED = 100000.0f;

// One per list frame, made with all three functions null. Without a sort function items stay where
// they were created or moved; without the others the built-in stacking and measuring apply.
struct CtlFrameList {
    FrameId frameId;
    CtlFrameListLayoutFunc layout;
    CtlFrameListMeasureFunc measure;
    CtlFrameListSortFunc sort;
    // The items in order as the list last knew them, good while the frame
    // system's child-order stamp is still `orderStamp`: a new item is placed
    // by halving over it without walking the items per insert.
    std::vector<FrameId> order{};
    uint32_t orderStamp = 0;
    // Needed beside the stamp, because a real stamp of 0 would otherwise pass for a match before
    // the first walk.
    bool orderKnown = false;
};

// The flag is separate because any code, 0 included, may name an item. After a clear `selected`
// still holds the old code, so it means something only while the flag is set.
struct CtlFrameListSel {
    FrameId frameId;
    bool hasSelection;
    int32_t selected;
};

std::vector<FrameId> Children(FrameId list) {
    std::vector<FrameId> out;
    for (FrameId at = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0); at;
         at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
        out.push_back(at);
    return out;
}

// Layout and Measure both pick their items here, so the measured height covers the same frames
// that get placed.
std::vector<FrameId> Items(FrameId list, uint32_t styles) {
    std::vector<FrameId> out = Children(list);
    if (!(styles & CTL_FRAMELIST_STYLE_KEEP_HIDDEN))
        out.erase(std::remove_if(out.begin(), out.end(), [](FrameId f) { return !FrameIsShown(f); }), out.end());
    return out;
}

// For codes that must name an existing item. Message 75 calls FrameGetChild directly, so asking
// for a missing item there does not assert.
FrameId ItemOf(FrameId list, int32_t code) {
    const FrameId item = FrameGetChild(list, code);
    ASSERTMSG(item, "itemFrameId");
    return item;
}

// The check matters for moves to the first or last place, where the sibling found may be the item
// itself. The cached order is not updated here; a changed stamp makes Order walk again.
void Move(FrameId item, uint32_t mode, FrameId sibling) {
    if (item != sibling)
        FrameSetChildOrder(item, mode, sibling);
}

// The items in order: the known order while nothing else changed the
// children, else walked afresh.
const std::vector<FrameId> &Order(CtlFrameList *fl) {
    const uint32_t stamp = FrameGetChildOrderStamp(fl->frameId);
    if (!fl->orderKnown || stamp != fl->orderStamp) {
        fl->order = Children(fl->frameId);
        fl->orderStamp = stamp;
        fl->orderKnown = true;
    }
    return fl->order;
}

// Moves the item at `from` in the known order before or after the item at
// `sibling`, as Move does, and keeps the known order in step.
void MoveKnown(CtlFrameList *fl, size_t from, uint32_t mode, size_t sibling) {
    std::vector<FrameId> &order = fl->order;
    if (from == sibling)
        return;
    // Must come before the rotation, since both indices refer to the order as it was. The cache
    // has to be current on entry, so callers go through Order first.
    FrameSetChildOrder(order[from], mode, order[sibling]);
    // With A B C D, moving index 3 before index 1 gives to = 1 and A D B C. Moving index 0 after
    // index 2 gives to = 3 and B C A D. If `to` is `from` or `from + 1`, the item already stands
    // there and nothing rotates.
    const size_t to = mode == FRAME_ORDER_BEFORE ? sibling : sibling + 1;  // stands before what stood at `to`
    if (to < from)
        std::rotate(order.begin() + ptrdiff_t(to), order.begin() + ptrdiff_t(from),
                    order.begin() + ptrdiff_t(from + 1));
    else if (to > from + 1)
        std::rotate(order.begin() + ptrdiff_t(from), order.begin() + ptrdiff_t(from + 1),
                    order.begin() + ptrdiff_t(to));
    // Takes over the stamp left by this move, so the next Order call does not walk the children
    // for it.
    fl->orderStamp = FrameGetChildOrderStamp(fl->frameId);
}

void Relay(FrameId list) {
    FrameInvalidateLayout(list);
}

// Walks from the item past each neighbour it is on the wrong side of, then makes a single move.
// With 1 5 3 4 and the 5 out of place, it passes 3 and 4 and goes after 4. The other items must
// already be sorted, as the walk stops at the first neighbour that is in order. Ties are not
// passed, and an item that stays put causes no new layout.
void PutInPlace(const CtlFrameList *fl, FrameId item) {
    const FrameId list = fl->frameId;
    FrameId next = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, item);
    if (next && fl->sort(item, next)) {
        FrameId last = next;
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, next); at && fl->sort(item, at);
             at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
            last = at;
        Move(item, FRAME_ORDER_AFTER, last);
    } else {
        FrameId prev = FrameGetRelation(list, FRAME_RELATION_PREV_CHILD, item);
        if (!prev || !fl->sort(prev, item))
            return;
        FrameId first = prev;
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_PREV_CHILD, prev); at && fl->sort(at, item);
             at = FrameGetRelation(list, FRAME_RELATION_PREV_CHILD, at))
            first = at;
        Move(item, FRAME_ORDER_BEFORE, first);
    }
    Relay(list);
}

// A new item at either end of a sorted list goes where PutInPlace's walk
// would stop, found by halving: the items that must come after it are a
// suffix of the others (those it must come after, a prefix). Sort calls ask
// the items, so a list filled one by one makes O(n log n) of them, not O(n^2).
void PlaceNew(CtlFrameList *fl, size_t at) {
    const std::vector<FrameId> &all = fl->order;
    const size_t n = all.size();
    const FrameId item = all[at];
    const FrameId prev = at > 0 ? all[at - 1] : 0;
    const FrameId next = at + 1 < n ? all[at + 1] : 0;
    // Already in place (items often come in order): nothing to do.
    if (!next && prev && !fl->sort(prev, item))
        return;
    if (!prev && next && !fl->sort(item, next))
        return;
    if (n < 3 || (at != 0 && at != n - 1)) {
        PutInPlace(fl, item);
        return;
    }
    if (at == n - 1) {
        // The early return above has shown that the item before the last must come after the new
        // one, so an answer exists. For 10 20 30 40 and a new 25, mid 1 (20) gives lo = 2, mid 2
        // (30) gives hi = 2, and 25 goes before 30. Items equal to the new one stay ahead of it.
        size_t lo = 0, hi = n - 2;  // all[hi] must come after the item
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (fl->sort(all[mid], item))
                hi = mid;
            else
                lo = mid + 1;
        }
        MoveKnown(fl, at, FRAME_ORDER_BEFORE, lo);
    } else {
        size_t lo = 1, hi = n - 1;  // the item must come after all[lo]
        while (lo < hi) {
            // Rounded up, because `lo = mid` would loop forever on two remaining items if mid
            // could equal lo. For 25 10 20 30 40, mid 3 (30) gives hi = 2, mid 2 (20) gives lo =
            // 2, and 25 goes after 20.
            const size_t mid = hi - (hi - lo) / 2;
            if (fl->sort(item, all[mid]))
                lo = mid;
            else
                hi = mid - 1;
        }
        MoveKnown(fl, at, FRAME_ORDER_AFTER, lo);
    }
    Relay(fl->frameId);
}

// Tries both ends before searching. Items added in ascending order cost two sort calls each: one
// against the first item here, one against the previous item in PlaceNew.
void Insert(CtlFrameList *fl, FrameId item) {
    const std::vector<FrameId> &all = Order(fl);
    const size_t n = all.size();
    // A new item is the last child; anywhere else it is found once.
    size_t at = n && all.back() == item ? n - 1 : size_t(std::find(all.begin(), all.end(), item) - all.begin());
    // The item is not among the list's children, so there is nothing to place.
    if (at == n)
        return;
    // Copied by value, since MoveKnown shifts the vector that `all` refers to.
    const FrameId first = all.front(), last = all.back();
    if (item != first && !fl->sort(item, first)) {
        MoveKnown(fl, at, FRAME_ORDER_BEFORE, 0);
        Relay(fl->frameId);
    } else if (item != last && !fl->sort(last, item)) {
        MoveKnown(fl, at, FRAME_ORDER_AFTER, n - 1);
        Relay(fl->frameId);
    } else if (first != last) {
        PlaceNew(fl, at);
    }
}

// Stable: equal items keep their order, and a sorted list moves nothing.
void SortAll(CtlFrameList *fl) {
    const std::vector<FrameId> &before = Order(fl);
    std::vector<FrameId> sorted = before;
    CtlFrameListSortFunc sort = fl->sort;
    // The sort function says "a after b", the standard algorithm wants "a before b", hence the
    // swapped arguments. It must return 0 for equal items, or the ordering is not a valid one for
    // std::stable_sort.
    std::stable_sort(sorted.begin(), sorted.end(), [sort](FrameId a, FrameId b) { return sort(b, a) != 0; });
    if (sorted == before)
        return;
    // Chains each item to its predecessor; the first needs no move, as the rest end up behind it.
    // From 30 10 20, putting 20 after 10 changes nothing and putting 30 after 20 gives 10 20 30.
    for (size_t i = 1; i < sorted.size(); ++i)
        Move(sorted[i], FRAME_ORDER_AFTER, sorted[i - 1]);
    // `before` refers to this same vector, so it no longer holds the old order from here on. The
    // stamp is read after the last move to cover them all.
    fl->order = std::move(sorted);
    fl->orderStamp = FrameGetChildOrderStamp(fl->frameId);
    Relay(fl->frameId);
}

// Answers 73 and 74, which differ only in whether hidden items are skipped. The sibling code
// matters just for AFTER and BEFORE, and either result pointer may be null.
void Query(FrameId list, const CtlFrameListQuery *q, bool shownOnly) {
    ASSERTMSG(q, "msg");
    FrameId found = 0;
    // Goes at least one step, then on past hidden items if asked to; gives 0 when it runs off the
    // end.
    auto step = [&](FrameId from, uint32_t rel) {
        FrameId at = from;
        do
            at = FrameGetRelation(list, rel, at);
        while (at && shownOnly && !FrameIsShown(at));
        return at;
    };
    switch (q->relation) {
    case CTL_FRAMELIST_AFTER: found = step(ItemOf(list, q->siblingCode), FRAME_RELATION_NEXT_CHILD); break;
    case CTL_FRAMELIST_BEFORE: found = step(ItemOf(list, q->siblingCode), FRAME_RELATION_PREV_CHILD); break;
    case CTL_FRAMELIST_FIRST:
        found = FrameGetRelation(list, FRAME_RELATION_FIRST_CHILD, 0);
        if (found && shownOnly && !FrameIsShown(found))
            found = step(found, FRAME_RELATION_NEXT_CHILD);
        break;
    case CTL_FRAMELIST_LAST:
        found = FrameGetRelation(list, FRAME_RELATION_LAST_CHILD, 0);
        if (found && shownOnly && !FrameIsShown(found))
            found = step(found, FRAME_RELATION_PREV_CHILD);
        break;
    default: ASSERTMSG(false, "No valid case for switch variable 'msg.relation'");
    }
    if (q->frameId)
        *q->frameId = found;
    // Code 0 can also belong to a real item, so a caller that must tell "none" apart should look
    // at the frame id.
    if (q->childCode)
        *q->childCode = found ? FrameGetChildCode(found) : 0;
}

void Layout(const CtlFrameList *fl, uint32_t styles, const FrameMsgSize *size) {
    const std::vector<FrameId> items = Items(fl->frameId, styles);
    if (fl->layout) {
        // Points into a local vector, so a layout function may use the array only during the call.
        // It takes over placement completely.
        const CtlFrameListItems array{items.data(), uint32_t(items.size())};
        fl->layout(&array, size);
        return;
    }
    // y grows upwards, so the stack starts at the full height and works down: in a height of 100,
    // items of 30 and 20 get y = 70 and y = 50. Items that do not fit continue below 0.
    float y = size->height;
    for (FrameId item : items) {
        const float h = FrameGetPreferredSize(item, size->width, UNBOUNDED).h;
        y -= h;
        FrameSetRect(item, {0, y}, {size->width, h});
    }
}

void Measure(const CtlFrameList *fl, uint32_t styles, const FrameMsgMeasure *m) {
    const std::vector<FrameId> items = Items(fl->frameId, styles);
    if (fl->measure) {
        const CtlFrameListItems array{items.data(), uint32_t(items.size())};
        fl->measure(&array, m);
        return;
    }
    float w = 0, h = 0;
    for (FrameId item : items) {
        const FrameSize s = FrameGetPreferredSize(item, m->maxWidth, UNBOUNDED);
        w = std::max(w, s.w);
        h += s.h;
    }
    // With items 80 and 120 wide and 300 offered, the widest-item style reports 120; otherwise the
    // list claims all 300. The height is the sum of the items in both cases.
    m->size[0] = (styles & CTL_FRAMELIST_STYLE_WIDEST_ITEM) ? w : m->maxWidth;
    m->size[1] = h;
}

}  // namespace

int32_t CtlFrameListProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<CtlFrameList>(hdr, id, nullptr, nullptr, nullptr);
        return 0;
    case FRAME_MSG_DESTROY:
        if (*hdr->param)
            CtlInstanceFree(hdr, reinterpret_cast<CtlFrameList *>(*hdr->param));
        return 0;
    default:
        break;
    }
    // Without an instance there is no state to work on, so such messages are dropped.
    if (!hdr->param || !*hdr->param)
        return 0;
    auto *fl = reinterpret_cast<CtlFrameList *>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode >= FRAME_NOTIFY_EX) {
            // The parent gets a pointer to this local copy, so it must not keep it after the
            // notification returns. Codes below FRAME_NOTIFY_EX stop here.
            const FrameMsgNotify copy = *n;
            FrameNotifyParent(id, CTL_FRAMELIST_NOTIFY_ITEM, reinterpret_cast<intptr_t>(&copy), 0);
        }
        break;
    }
    case FRAME_MSG_SIZE:
        Layout(fl, hdr->styles, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_MEASURE:
        Measure(fl, hdr->styles, static_cast<const FrameMsgMeasure *>(msg));
        break;
    case 70:
        FrameDestroyChildren(id);
        break;
    case 71: {
        const auto *n = static_cast<const CtlFrameListNewItem *>(msg);
        ASSERTMSG(n && n->proc, "item");
        // Has to be settled before FrameCreate, which itself changes the child order.
        const bool known = fl->orderKnown && FrameGetChildOrderStamp(id) == fl->orderStamp;
        const FrameId item = FrameCreate(id, n->styles | SIZE_FLAGS, n->childCode, n->proc, n->createParam, nullptr);
        // A list filled item by item learns each new last item without a walk.
        if (known && FrameIsValid(item) && FrameGetChildOrderStamp(id) == fl->orderStamp + 1 &&
            FrameGetRelation(id, FRAME_RELATION_LAST_CHILD, 0) == item) {
            // A stamp higher by exactly one, with the item as last child, is taken to mean that
            // its creation was the only change. If its proc added or moved siblings meanwhile, the
            // cache is left stale and Order walks again.
            fl->order.push_back(item);
            ++fl->orderStamp;
        }
        if (fl->sort && FrameIsValid(item))
            Insert(fl, item);
        if (out)
            *static_cast<FrameId *>(out) = item;
        break;
    }
    case 72:
        FrameDestroy(ItemOf(id, int32_t(CtlMsgArg(msg))));
        break;
    case 73:
    case 74:
        Query(id, static_cast<const CtlFrameListQuery *>(msg), hdr->msgId == 74);
        break;
    case 75:
        ASSERTMSG(out, "out");
        *static_cast<FrameId *>(out) = FrameGetChild(id, int32_t(CtlMsgArg(msg)));
        break;
    case 76: {
        ASSERTMSG(out, "out");
        const FrameId item = ItemOf(id, int32_t(CtlMsgArg(msg)));
        // The placement is relative to the list, so the corner is mapped from the list to frame 0,
        // and the size is then added to it unchanged.
        FramePoint pos{0, 0};
        FrameSize size{0, 0};
        FrameGetPlacement(item, &pos, &size, nullptr, nullptr);
        const FramePoint at = FrameMapPoint(id, pos, 0);
        *static_cast<FrameRect *>(out) = {at.x, at.y, at.x + size.w, at.y + size.h};
        break;
    }
    // Hidden items count: a list with nothing but hidden items is not empty.
    case 77:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0) ? 0 : 1;
        break;
    case 78:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = FrameIsShown(ItemOf(id, int32_t(CtlMsgArg(msg)))) ? 1 : 0;
        break;
    // Moves the item even against the sort function; the place lasts until a later sort or
    // placement changes it.
    case 79: {
        const auto *m = static_cast<const CtlFrameListMove *>(msg);
        ASSERTMSG(m, "msg");
        const FrameId item = ItemOf(id, m->childCode);
        switch (m->relation) {
        case CTL_FRAMELIST_AFTER: Move(item, FRAME_ORDER_AFTER, ItemOf(id, m->siblingCode)); break;
        case CTL_FRAMELIST_BEFORE: Move(item, FRAME_ORDER_BEFORE, ItemOf(id, m->siblingCode)); break;
        case CTL_FRAMELIST_FIRST:
            Move(item, FRAME_ORDER_BEFORE, FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0));
            break;
        case CTL_FRAMELIST_LAST:
            Move(item, FRAME_ORDER_AFTER, FrameGetRelation(id, FRAME_RELATION_LAST_CHILD, 0));
            break;
        default: ASSERTMSG(false, "No valid case for switch variable 'msg.relation'");
        }
        Relay(id);
        break;
    }
    case 80:
        if (fl->sort)
            SortAll(fl);
        break;
    // For an item whose sort key changed: puts back that one item, relying on the others still
    // being in order.
    case 81:
        if (fl->sort)
            PutInPlace(fl, ItemOf(id, int32_t(CtlMsgArg(msg))));
        break;
    case 82: {
        const auto func = reinterpret_cast<CtlFrameListLayoutFunc>(CtlMsgArg(msg));
        if (func != fl->layout) {
            fl->layout = func;
            Relay(id);
        }
        break;
    }
    // Unlike a new layout function, this can change the list's own size, so the size is
    // invalidated and not just the layout.
    case 83: {
        const auto func = reinterpret_cast<CtlFrameListMeasureFunc>(CtlMsgArg(msg));
        if (func != fl->measure) {
            fl->measure = func;
            FrameInvalidateSize(id);
        }
        break;
    }
    // Existing items are sorted at once, later ones are placed as they are created. A null
    // function stops the sorting and leaves the present order.
    case 84: {
        const auto func = reinterpret_cast<CtlFrameListSortFunc>(CtlMsgArg(msg));
        if (func != fl->sort) {
            fl->sort = func;
            if (func)
                SortAll(fl);
        }
        break;
    }
    case 85: {
        const auto *s = static_cast<const CtlFrameListShow *>(msg);
        ASSERTMSG(s, "msg");
        const FrameId item = ItemOf(id, s->childCode);
        const bool was = FrameIsShown(item);
        FrameShow(item, s->show);
        // Showing or hiding may run handlers that destroy the item or the list, so both are
        // checked first. Nothing is redone if the shown state did not change, or if hidden items
        // keep their room anyway.
        if (FrameIsValid(id) && FrameIsValid(item) && was != bool(FrameIsShown(item)) &&
            !(hdr->styles & CTL_FRAMELIST_STYLE_KEEP_HIDDEN)) {
            FrameInvalidateSize(id);
            Relay(id);
        }
        break;
    }
    default:
        break;
    }
    return 0;  // the list passes nothing on
}

// ---------------------------------------------------------------- selection
namespace {

void Clear(CtlFrameListSel *sel) {
    if (!sel->hasSelection)
        return;
    const int32_t old = sel->selected;
    // Reset before any message goes out, so a handler that asks for the selection or clears it
    // again finds none.
    sel->hasSelection = false;
    if (const FrameId item = FrameGetChild(sel->frameId, old))
        FrameSendMsg(item, 70, nullptr, nullptr);
    if (FrameIsValid(sel->frameId))
        FrameNotifyParent(sel->frameId, CTL_FRAMELIST_NOTIFY_CLEARED, old, 0);
}

// Changing from 3 to 5 runs in a fixed order: item 3 gets 70, the parent gets CLEARED with 3, item
// 5 gets 71, the parent gets SELECTED with 5. Selecting the current code again sends nothing. The
// new item must exist and be shown.
void Select(CtlFrameListSel *sel, int32_t code) {
    if (sel->hasSelection && sel->selected == code)
        return;
    // Held in a local because handlers run by Clear may destroy the list; its validity is then
    // tested without reading `sel`.
    const FrameId list = sel->frameId;
    Clear(sel);
    if (!FrameIsValid(list))
        return;
    const FrameId item = ItemOf(list, code);
    ASSERTMSG(FrameIsShown(item), "FrameIsShown(itemFrameId)");
    sel->hasSelection = true;
    sel->selected = code;
    FrameSendMsg(item, 71, nullptr, nullptr);
    if (FrameIsValid(list))
        FrameNotifyParent(list, CTL_FRAMELIST_NOTIFY_SELECTED, code, 0);
}

// The selected item is going away: move the selection or clear it.
void SelectionLeaving(CtlFrameListSel *sel, uint32_t styles, FrameId item) {
    if (!sel->hasSelection || FrameGetChildCode(item) != sel->selected)
        return;
    const FrameId list = sel->frameId;
    if (styles & CTL_FRAMELIST_STYLE_SELECTION_MOVES) {
        FrameId other = 0;
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, item); at && !other;
             at = FrameGetRelation(list, FRAME_RELATION_NEXT_CHILD, at))
            other = FrameIsShown(at) ? at : 0;
        for (FrameId at = FrameGetRelation(list, FRAME_RELATION_PREV_CHILD, item); at && !other;
             at = FrameGetRelation(list, FRAME_RELATION_PREV_CHILD, at))
            other = FrameIsShown(at) ? at : 0;
        if (other) {
            Select(sel, FrameGetChildCode(other));
            return;
        }
    }
    Clear(sel);
}

}  // namespace

int32_t CtlFrameListSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlFrameListProc;
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<CtlFrameListSel>(hdr, id, false, 0);
        return 0;
    case FRAME_MSG_DESTROY:
        if (*hdr->param)
            CtlInstanceFree(hdr, reinterpret_cast<CtlFrameListSel *>(*hdr->param));
        return 0;
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);
    auto *sel = reinterpret_cast<CtlFrameListSel *>(*hdr->param);
    switch (hdr->msgId) {
    // Code 7 selects the child that sent it and code 6 treats the sender as leaving. Both end
    // here; other codes go on to the base list.
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == 7) {
            Select(sel, n->childCode);
            return 0;
        }
        if (n->notifyCode == 6) {
            SelectionLeaving(sel, hdr->styles, n->childId);
            return 0;
        }
        break;
    }
    // Clears while the selected item still exists, so it gets its message before the base destroys
    // the items. Moving the selection would be pointless here, as they all go.
    case 70:
        Clear(sel);
        break;
    case 71: {
        // Caught in a local because `out` may be null and the id is needed below in either case.
        FrameId created = 0;
        const int32_t result = FrameDefProc(hdr, msg, &created);
        if (out)
            *static_cast<FrameId *>(out) = created;
        // Being both first and last child means the list was empty before. Hidden items count too,
        // so an item added beside one is not selected.
        if ((hdr->styles & CTL_FRAMELIST_STYLE_SELECT_FIRST) && created && FrameIsValid(created) &&
            FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0) == created &&
            FrameGetRelation(id, FRAME_RELATION_LAST_CHILD, 0) == created)
            Select(sel, FrameGetChildCode(created));
        return result;
    }
    case 72:
        SelectionLeaving(sel, hdr->styles, ItemOf(id, int32_t(CtlMsgArg(msg))));
        break;
    // Done before the base hides the item; showing an item leaves the selection alone.
    case 85: {
        const auto *s = static_cast<const CtlFrameListShow *>(msg);
        if (s && !s->show)
            SelectionLeaving(sel, hdr->styles, ItemOf(id, s->childCode));
        break;
    }
    case 86:
        Clear(sel);
        return 0;
    case 87: {
        ASSERTMSG(out, "out");
        // Two integers: the flag, then the code, which is the old one after a clear.
        auto *o = static_cast<int32_t *>(out);
        o[0] = sel->hasSelection ? 1 : 0;
        o[1] = sel->selected;
        return 0;
    }
    case 88:
        Select(sel, int32_t(CtlMsgArg(msg)));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Returns 0 if the list wrote no id. With a sort function set, the item is already in its sorted
// place on return.
FrameId CtlFrameListAddItem(FrameId list, uint32_t styles, int32_t childCode, FrameProc proc, uintptr_t createParam) {
    const CtlFrameListNewItem item{styles, childCode, proc, createParam};
    FrameId id = 0;
    FrameSendMsg(list, 71, &item, &id);
    return id;
}
void CtlFrameListGetItem(FrameId list, int32_t relation, int32_t siblingCode, FrameId *frameId, int32_t *childCode) {
    const CtlFrameListQuery q{relation, siblingCode, frameId, childCode};
    FrameSendMsg(list, 73, &q, nullptr);
}
void CtlFrameListGetShownItem(FrameId list, int32_t relation, int32_t siblingCode, FrameId *frameId,
                              int32_t *childCode) {
    const CtlFrameListQuery q{relation, siblingCode, frameId, childCode};
    FrameSendMsg(list, 74, &q, nullptr);
}
FrameId CtlFrameListGetItemFrameId(FrameId list, int32_t childCode) {
    FrameId id = 0;
    // The code travels in the message pointer itself, not behind it; widening through intptr_t
    // keeps negative codes intact.
    FrameSendMsg(list, 75, reinterpret_cast<const void *>(intptr_t(childCode)), &id);
    return id;
}
FrameRect CtlFrameListGetItemRect(FrameId list, int32_t childCode) {
    FrameRect rect{0, 0, 0, 0};
    FrameSendMsg(list, 76, reinterpret_cast<const void *>(intptr_t(childCode)), &rect);
    return rect;
}
bool CtlFrameListIsEmpty(FrameId list) {
    // Starts at 0, so a frame that does not answer the message reads as not empty.
    uint32_t empty = 0;
    FrameSendMsg(list, 77, nullptr, &empty);
    return empty != 0;
}
bool CtlFrameListIsItemShown(FrameId list, int32_t childCode) {
    uint32_t shown = 0;
    FrameSendMsg(list, 78, reinterpret_cast<const void *>(intptr_t(childCode)), &shown);
    return shown != 0;
}
void CtlFrameListMoveItem(FrameId list, int32_t childCode, int32_t relation, int32_t siblingCode) {
    const CtlFrameListMove m{childCode, relation, siblingCode};
    FrameSendMsg(list, 79, &m, nullptr);
}
void CtlFrameListSort(FrameId list) {
    FrameSendMsg(list, 80, nullptr, nullptr);
}
void CtlFrameListSetMeasureFunc(FrameId list, CtlFrameListMeasureFunc func) {
    FrameSendMsg(list, 83, reinterpret_cast<const void *>(func), nullptr);
}
void CtlFrameListSetSortFunc(FrameId list, CtlFrameListSortFunc func) {
    FrameSendMsg(list, 84, reinterpret_cast<const void *>(func), nullptr);
}
void CtlFrameListShowItem(FrameId list, int32_t childCode, int32_t show) {
    const CtlFrameListShow s{childCode, show};
    FrameSendMsg(list, 85, &s, nullptr);
}
void CtlFrameListClearSelection(FrameId list) {
    FrameSendMsg(list, 86, nullptr, nullptr);
}
bool CtlFrameListGetSelection(FrameId list, int32_t *childCode) {
    // A plain list ignores message 87, so these zeros then stand: the result is false and the code
    // 0. On a selectable list `childCode` is written even when the result is false, and may hold a
    // cleared code.
    int32_t o[2] = {0, 0};
    FrameSendMsg(list, 87, nullptr, o);
    if (childCode)
        *childCode = o[1];
    return o[0] != 0;
}
void CtlFrameListSelectItem(FrameId list, int32_t childCode) {
    FrameSendMsg(list, 88, reinterpret_cast<const void *>(intptr_t(childCode)), nullptr);
}
