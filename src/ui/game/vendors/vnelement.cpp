#include "ui/game/vendors/vnelement.h"

#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"

namespace {

constexpr uint32_t FILL_SPARE_NODES = 18;

struct ElementHead {
    uint32_t total;
    uint32_t first;  // node index, 0 = none
};

struct ElementNode {
    uint32_t itemId;
    uint32_t quantity;
    uint32_t next;  // node index, 0 = end
};

// Node 0 is reserved and stands for "none", so indexes double as links.
struct ElementTable {
    ElementHead m_elementCache[ITEM_ELEMENTS];
    std::vector<ElementNode> nodes;
    std::vector<uint32_t> freeNodes;
};

ElementTable *s_elementTable;

ElementTable *Table() {
    ASSERTMSG(s_elementTable, "s_elementTable");
    return s_elementTable;
}

void Reset(ElementTable *t) {
    for (ElementHead &head : t->m_elementCache)
        head = {0, 0};
    t->freeNodes.clear();
    t->nodes.assign(1, ElementNode{0, 0, 0});
}

uint32_t TakeNode(ElementTable *t) {
    if (!t->freeNodes.empty()) {
        const uint32_t index = t->freeNodes.back();
        t->freeNodes.pop_back();
        return index;
    }
    t->nodes.push_back(ElementNode{0, 0, 0});
    return uint32_t(t->nodes.size() - 1);
}

// Links the node behind every node of no greater quantity, so equal
// quantities keep their order of arrival.
void Insert(ElementTable *t, uint32_t element, uint32_t index, uint32_t itemId, uint32_t quantity) {
    ElementHead &head = t->m_elementCache[element];
    uint32_t prev = 0;
    uint32_t at = head.first;
    while (at && t->nodes[at].quantity <= quantity) {
        prev = at;
        at = t->nodes[at].next;
    }
    t->nodes[index] = {itemId, quantity, at};
    if (prev)
        t->nodes[prev].next = index;
    else
        head.first = index;
    head.total += quantity;
}

struct Found {
    uint32_t element = VN_ELEMENT_NONE;
    uint32_t index = 0;
    uint32_t prev = 0;
};

// Looks in every list, not only the one of the item's current element: the
// server may have changed the item since it was counted.
Found Find(const ElementTable *t, uint32_t itemId) {
    for (uint32_t element = 0; element < ITEM_ELEMENTS; ++element) {
        uint32_t prev = 0;
        for (uint32_t at = t->m_elementCache[element].first; at; prev = at, at = t->nodes[at].next) {
            if (t->nodes[at].itemId == itemId)
                return {element, at, prev};
        }
    }
    return {};
}

void Unlink(ElementTable *t, const Found &f) {
    ElementHead &head = t->m_elementCache[f.element];
    ElementNode &node = t->nodes[f.index];
    if (f.prev)
        t->nodes[f.prev].next = node.next;
    else
        head.first = node.next;
    head.total -= node.quantity;
    node = {0, 0, 0};
    t->freeNodes.push_back(f.index);
}

// A material counts while it lies in one of the player's carried bags.
bool IsCarried(uint32_t itemId) {
    if (!ItemCliHasPlayerInventory() || ItemCliItemGetInventoryId(itemId) != ItemCliGetPlayerInventoryId())
        return false;
    return ItemCliIsInventoryBagSlot(ItemCliItemGetBagSlot(itemId));
}

uint32_t AddCounted(ElementTable *t, uint32_t itemId) {
    const uint32_t element = VnElementOfItem(itemId);
    if (element == VN_ELEMENT_NONE)
        return 0;
    const uint32_t index = TakeNode(t);
    Insert(t, element, index, itemId, ItemCliGetItemQuantity(itemId));
    return 1;
}

}  // namespace

uint32_t VnElementOfItem(uint32_t itemId) {
    if (!itemId || !ItemCliValidate(itemId) || ItemCliGetItemData(itemId)->type != VN_ELEMENT_ITEM_TYPE ||
        !ItemCliItemIsDetailHigh(itemId))
        return VN_ELEMENT_NONE;
    const uint32_t element = ItemCliItemGetElement(itemId);
    if (element >= ITEM_ELEMENTS) {
        LOG_THROTTLED_A(2, "Element cache: material item %u of element %u not counted", itemId, element);
        return VN_ELEMENT_NONE;
    }
    return element;
}

void VnElementCacheCreate() {
    ASSERTMSG(!s_elementTable, "!s_elementTable");
    s_elementTable = new ElementTable;
    ElementTable *t = s_elementTable;
    t->nodes.reserve(t->nodes.size() + FILL_SPARE_NODES);
    Reset(t);
    if (!ItemCliHasPlayerInventory())
        return;
    uint32_t ids[VN_ELEMENT_FILL_MAX];
    const uint32_t count = ItemCliInventoryGetItems(ItemCliGetPlayerInventoryId(), VN_ELEMENT_FILL_MAX, ids);
    for (uint32_t i = 0; i < count; ++i)
        AddCounted(t, ids[i]);
}

void VnElementCacheDestroy() {
    delete Table();
    s_elementTable = nullptr;
}

bool VnElementCacheExists() {
    return s_elementTable != nullptr;
}

uint32_t VnElementCacheGetTotal(uint32_t element) {
    const ElementTable *t = Table();
    return element < ITEM_ELEMENTS ? t->m_elementCache[element].total : 0;
}

uint32_t VnElementCacheNextItem(uint32_t element, int32_t *cursor) {
    const ElementTable *t = Table();
    ASSERTMSG(cursor, "cursor");
    if (element >= ITEM_ELEMENTS || *cursor == VN_ELEMENT_CURSOR_END || *cursor < 0) {
        *cursor = VN_ELEMENT_CURSOR_END;
        return 0;
    }
    const uint32_t index = *cursor == VN_ELEMENT_CURSOR_START ? t->m_elementCache[element].first : uint32_t(*cursor);
    if (!index || index >= t->nodes.size()) {
        *cursor = VN_ELEMENT_CURSOR_END;
        return 0;
    }
    const ElementNode &node = t->nodes[index];
    *cursor = node.next ? int32_t(node.next) : VN_ELEMENT_CURSOR_END;
    return node.itemId;
}

uint32_t VnElementCacheAddItem(uint32_t itemId) {
    ElementTable *t = Table();
    // A stack counts once, whatever the notifications repeat.
    if (Find(t, itemId).index)
        return VnElementCacheUpdateItem(itemId);
    return AddCounted(t, itemId);
}

uint32_t VnElementCacheUpdateItem(uint32_t itemId) {
    ElementTable *t = Table();
    const Found f = Find(t, itemId);
    uint32_t element = VnElementOfItem(itemId);
    if (element != VN_ELEMENT_NONE && !IsCarried(itemId))
        element = VN_ELEMENT_NONE;
    if (!f.index)
        return element == VN_ELEMENT_NONE ? 0 : AddCounted(t, itemId);
    if (element == f.element && t->nodes[f.index].quantity == ItemCliGetItemQuantity(itemId))
        return 0;
    Unlink(t, f);
    if (element != VN_ELEMENT_NONE)
        AddCounted(t, itemId);
    return 1;
}

uint32_t VnElementCacheRemoveItem(uint32_t itemId) {
    ElementTable *t = Table();
    const Found f = Find(t, itemId);
    if (!f.index)
        return 0;
    Unlink(t, f);
    return 1;
}
