/*
 * Keeps the client's item records in a table indexed by item id, fills them from server messages
 * and answers queries about them. A basic message creates or resets a record; a detail message
 * then adds modifiers, names and the high-detail flag that many queries expect. Modifiers are
 * packed words closed by a terminator, and the lookups scan them by id. Changes to known items are
 * mostly announced, so that windows, the item's agent and composites refresh. Files that items
 * need are requested through a table that remembers which ids were already asked for.
 */
#include <cstring>

#include "agentview/avitem.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "composite/cpsapi.h"
#include "const/constitem.h"
#include "const/constitempvp.h"
#include "download/dlapi.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliassign.h"
#include "item/cli/itcliint.h"
#include "item/cli/itclimodel.h"

using namespace ItemClient;

namespace {

// One row per item type. The slot is where the type is equipped, and classBits decide in
// ItemCliUpgradeCanApply which components fit it.
struct TypeRow {
    uint8_t slot;
    uint32_t nameId;
    uint32_t classBits;
};

constexpr uint32_t TEXT_NONE = 100298;
// One past the last formula index, so a range check against it accepts exactly the real formulas.
constexpr uint32_t FORMULA_NONE = ITEM_FORMULAS;
constexpr uint32_t PVP_MOD_INDEX = 630;

// The item type is the index, so the order of rows matters: a row inserted in the middle would
// shift the slot, name and class of each later type.
const TypeRow s_itemTypeData[ITEM_TYPES] = {
    {2, 37284, 0},      {0, TEXT_NONE, 0x400}, {0, 37285, 0x1e9},     {9, TEXT_NONE, 0},  {5, 37287, 0x182},
    {0, 37288, 0x1e9},  {0, TEXT_NONE, 0x400}, {2, 37289, 0x182},     {9, 37290, 0},      {9, 37291, 0},
    {9, 37292, 0},      {9, 37293, 0},         {1, 37294, 0x351},     {6, 37295, 0x182},  {9, TEXT_NONE, 0},
    {0, 37297, 0x1e9},  {4, 37308, 0x182},     {9, 37309, 0},         {9, 37310, 0},      {3, 37311, 0x182},
    {9, 37312, 0},      {9, 37313, 0},         {0, 37314, 0x365},     {9, TEXT_NONE, 0},  {1, 37316, 0x351},
    {2, TEXT_NONE, 0x400}, {0, 37317, 0x1e5},  {0, 37318, 0x1e9},     {0, 37319, 0x400},  {9, 37320, 0},
    {9, 37322, 0},      {9, 37379, 0},         {0, 37380, 0x1e9},     {9, TEXT_NONE, 0},  {9, 37381, 0},
    {0, 37382, 0x1e9},  {0, 37383, 0x1e9},     {9, 37395, 0x400},     {9, 37384, 0x400},  {9, 37403, 0x400},
    {9, 37397, 0x400},  {9, 56061, 0x400},     {0, 57908, 0x400},     {9, 69414, 0},      {7, 89031, 0x2},
    {8, 89032, 0x2},
};

// The id sits in bits 20 to 29: 0x24B00300 gives 0x24B, which is 587.
uint32_t ModId(uint32_t word) { return (word >> 20) & 0x3FF; }

// Returns the first match. The scan has no length and stops only at the terminator, so a non-null
// list must end in one; a null list simply has no match.
const uint32_t *FindModifier(const uint32_t *code, uint32_t modifierId) {
    for (; code && *code != ITEM_CODE_TERMINATOR; ++code) {
        if (ModId(*code) == modifierId)
            return code;
    }
    return nullptr;
}

// Gives null for an item without details, which the lookups take as a list with no modifiers.
const uint32_t *Code(const CItem *item) { return item->modifiers.empty() ? nullptr : item->modifiers.data(); }

void Unassign(CItem *item) { ItemCliUnassign(item->itemId); }

// Drops the texts and modifiers and takes back the high-detail flag. It also zeroes the offer
// price, so a caller that wants to keep the price must save it first, as Basic does.
void ClearDetail(CItem *item) {
    item->modifiers.clear();
    item->extraText.clear();
    item->hasExtraText = false;
    item->description.clear();
    item->baseName.clear();
    item->name.clear();
    item->singleName.clear();
    item->internalFlags &= ~INTERNAL_DETAIL_HIGH;
    item->offerPrice = 0;
}

void Announce(CItem *item) {
    // The id is copied because a handler of the broadcast may change the table; after the
    // broadcast only the copy is used.
    uint32_t id = item->itemId;
    if (item->agentId)
        AvItemRebuild(item->agentId);
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &id, nullptr);
    CompositeRefreshItem(id);
}

// Runs when the downloads are done. Clearing registered lets the next new file ask for another
// callback.
void FilesReady() {
    Context *c = ContextGet();
    CFileTable &t = c->fileTable;
    if (t.notify) {
        for (uint32_t id : t.waiting)
            FrameBroadcastMsg(UI_MSG_ITEM_FILES_READY, &id, nullptr);
    }
    for (auto &f : t.files)
        f.second.loaded = true;
    t.registered = false;
    t.waiting.clear();
}

// Files already in the table are not requested again, unless they come with a new one: if 7 is
// known, a call with 7 alone does nothing, while 7 and 8 together request both.
void AddFiles(uint32_t itemId, uint32_t count, const uint32_t *ids) {
    CFileTable &t = ContextGet()->fileTable;
    bool added = false;
    for (uint32_t i = 0; i < count; ++i)
        added |= t.files.emplace(ids[i], FileDef{}).second;
    if (!added)
        return;
    DownloadRequestFiles(count, ids, DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_NO_DEPS);
    if (!t.notify)
        return;
    if (!t.registered) {
        // Set before the call because FilesReady may run inside it and clear the flag. Set
        // afterwards, the flag would claim a callback that has already run, and the item would
        // wait for it.
        t.registered = true;
        DownloadCallWhenDone(FilesReady, true);
    }
    // The callback may already have run (nothing outstanding).
    if (t.registered)
        t.waiting.push_back(itemId);
}

// Expects the table entry to be empty, since an older record there would be overwritten without
// being freed. The table grows with nulls up to the id, so ids must be bounded beforehand, as
// BasicChecked does.
CItem *Create(uint32_t itemId) {
    Context *c = ContextGet();
    if (itemId >= c->itemTable.size())
        c->itemTable.resize(size_t(itemId) + 1, nullptr);
    auto *item = new CItem;
    item->itemId = itemId;
    c->itemTable[itemId] = item;
    return item;
}

// Creates the record or resets an existing one, and returns whether it existed. The offer price
// and the inventory flag survive a reset; details are dropped until the next detail message.
bool Basic(const ItemCliBasic &b) {
    CItem *item = ItemGet(b.itemId);
    bool existed = item != nullptr;
    uint32_t offer = 0, inInventory = 0;
    if (item) {
        Unassign(item);
        offer = item->offerPrice;
        inInventory = item->internalFlags & ITEM_FLAG_INTERNAL_INVENTORY;
        ClearDetail(item);
    } else {
        item = Create(b.itemId);
    }
    // The top bit of fileWord is a request flag, not part of the id: 0x80000005 means file 5, to
    // be downloaded.
    item->data = ItemCliData{b.fileWord & 0x7FFFFFFF, b.type, b.type2, b.dyeColor, b.value, b.flags};
    item->offerPrice = offer;
    item->quantity = 1;
    item->formula = FORMULA_NONE;
    item->formulaParam = 0;
    item->profession = ITEM_PROFESSION_NONE;
    item->internalFlags = inInventory;
    // The formula is sent one higher so that 0 can mean none: word 1 selects formula 0. Words past
    // the last formula leave FORMULA_NONE in place.
    if (b.formulaWord && b.formulaWord - 1 < FORMULA_NONE) {
        item->formula = uint16_t(b.formulaWord - 1);
        item->formulaParam = b.formulaParam;
    }
    // An item in an inventory keeps its bag, slot and equipment sets through the update; any other
    // item starts without a place.
    if (!inInventory) {
        item->holdingBag = nullptr;
        item->slot = 0;
        item->equipSetMask = 0;
    }
    // For a composite, the id names a composite rather than a file, so it must not be requested
    // here; RequestCompositeFiles finds its part files.
    if ((b.fileWord & 0x80000000) && !(b.flags & ITEM_FLAG_COMPOSITE)) {
        uint32_t fileId = item->data.fileId;
        AddFiles(b.itemId, 1, &fileId);
    }
    return existed;
}

// The bag code and the unassign step still need the record, so they run before the table entry is
// cleared and the memory is freed.
void Destroy(Context *c, CItem *item) {
    BagForgetItem(c, item);
    Unassign(item);
    ClearDetail(item);
    ASSERTMSG(c->itemTable[item->itemId] == item, "m_itemArray[itemId] == item");
    c->itemTable[item->itemId] = nullptr;
    delete item;
}

bool Refuse(const char16_t *what, uint32_t itemId) {
    LogMsg(2, u"%s: unknown item %u", what, itemId);
    return false;
}

// -1 refused, else whether the item existed.
int BasicChecked(const ItemCliBasic &b, bool replace) {
    // The request bit is masked off, so 0x80000000 counts as file id 0 and is refused.
    if (!(b.fileWord & 0x7FFFFFFF)) {
        LogMsg(2, u"FileId=0, type=%d", int(b.type));
        return -1;
    }
    // ItemCliUpgradeCanApply indexes the type table with a stored type and no check of its own, so
    // it relies on this bound.
    if (b.type >= ITEM_TYPES) {
        LogMsg(2, u"Item %u of unknown type %d", b.itemId, int(b.type));
        return -1;
    }
    // The id becomes a table index, so this limit also caps how far Create can grow the table.
    if (b.itemId >= ITEM_ID_LIMIT) {
        LogMsg(2, u"Item id %u past the limit", b.itemId);
        return -1;
    }
    // Comes after the checks, so a refused message leaves the old record alone. Basic then finds
    // no record and builds a new one, without the old offer price or inventory flag.
    if (replace)
        ItemCliDestroy(b.itemId);
    return Basic(b) ? 1 : 0;
}

}  // namespace

void ItemClient::RequestCompositeFiles(CItem *item) {
    // A shared buffer, cleared on each use to avoid a new allocation. These files do not enter the
    // file table, so FilesReady does not track them.
    std::vector<uint32_t> &files = ContextGet()->fileTable.scratch;
    files.clear();
    uint32_t composite = item->data.fileId;
    CompositeGetFiles(1, &composite, &files);
    if (!files.empty())
        DownloadRequestFiles(uint32_t(files.size()), files.data(), DOWNLOAD_FLAG_HIGH_PRIORITY);
}

// An id past the end of the table gives null just like an empty entry, so callers can pass ids
// straight from messages.
CItem *ItemClient::ItemGet(uint32_t itemId) {
    Context *c = ContextGet();
    return itemId < c->itemTable.size() ? c->itemTable[itemId] : nullptr;
}

CItem *ItemClient::ItemGetAsserted(uint32_t itemId) {
    CItem *item = ItemGet(itemId);
    ASSERTMSG(item, "item");
    return item;
}

// Only logs when details are missing and still returns the record, so modifier queries then give
// their default values.
CItem *ItemClient::ItemGetHigh(uint32_t itemId) {
    CItem *item = ItemGetAsserted(itemId);
    // A basic update alone leaves a known item without details and is
    // announced: its windows then read an empty name and no modifiers.
    if (!item->IsDetailHigh())
        LogMsg(2, u"Item %u: details read before the server sent them", itemId);
    return item;
}

void ItemClient::ItemDestroyAll(Context *c) {
    // Destroy sets the entry to null without resizing the table, which keeps this loop valid.
    for (CItem *item : c->itemTable) {
        if (item)
            Destroy(c, item);
    }
    c->itemTable.clear();
}

// Also turns notify off, so after a reset ItemCliEnableFileNotify must be called again for file
// announcements. The pending callback is cancelled so that it cannot run against the emptied
// table.
void ItemClient::FileTableClear(Context *c) {
    CFileTable &t = c->fileTable;
    t.files.clear();
    if (t.registered)
        DownloadCancelCallback(FilesReady);
    t.registered = false;
    t.notify = false;
    t.waiting.clear();
}

// The argument is the ten bits from bit 8: 0x24B00300 gives 3 for modifier 587.
uint32_t ItemCodeGetArg(const uint32_t *code, uint32_t modifierId, uint32_t defaultValue) {
    const uint32_t *w = FindModifier(code, modifierId);
    return w ? (*w >> 8) & 0x3FF : defaultValue;
}

// The value is the low 18 bits and overlaps the argument field: 0x24B00300 gives 768 here. Which
// reading applies depends on the modifier, so the caller must choose.
uint32_t ItemCodeGetValue(const uint32_t *code, uint32_t modifierId, uint32_t defaultValue) {
    const uint32_t *w = FindModifier(code, modifierId);
    return w ? *w & 0x3FFFF : defaultValue;
}

// Returns -1 when refused, 0 for a new item and 1 for a known one. It announces nothing;
// ItemCliAnnounce can do that later.
int ItemCliOnBasicUpdate(const ItemCliBasic &basic) { return BasicChecked(basic, false); }

bool ItemCliOnBasic(const ItemCliBasic &basic) {
    int existed = ItemCliOnBasicUpdate(basic);
    if (existed < 0)
        return false;
    // Only a known item is announced; a new one is created silently.
    if (existed)
        Announce(ItemGet(basic.itemId));
    return true;
}

void ItemCliAnnounce(uint32_t itemId) {
    if (CItem *item = ItemGet(itemId))
        Announce(item);
}

bool ItemCliOnReplace(const ItemCliBasic &basic) { return BasicChecked(basic, true) >= 0; }

bool ItemCliOnDetail(uint32_t itemId, uint32_t defId, uint32_t quantity, const char16_t *name,
                     const uint32_t *words, uint32_t count) {
    CItem *item = ItemGet(itemId);
    if (!item)
        return Refuse(u"detail", itemId);
    // The server never sends the terminator itself: a list ending in one is
    // malformed and is refused rather than stored doubly terminated.
    if (count && words[count - 1] == ITEM_CODE_TERMINATOR) {
        LogMsg(2, u"Item %u: modifiers end with the terminator", itemId);
        return false;
    }
    // New detail of a described item is a change its windows hear of.
    const bool described = item->IsDetailHigh();
    item->defId = defId;
    item->quantity = uint16_t(quantity);
    item->modifiers.assign(words, words + count);
    // Added even when count is 0, so an item with details has a list that the scans can stop in.
    item->modifiers.push_back(ITEM_CODE_TERMINATOR);
    item->baseName = name ? name : u"";
    RebuildTexts(item, true);
    item->internalFlags |= INTERNAL_DETAIL_HIGH;
    if (item->data.type == ITEM_TYPE_BOOK) {
        // Modifier 647 names the book. Its page files and the book's own extra file are gathered
        // first and requested as one batch.
        uint32_t book = ItemCodeGetValue(Code(item), 647, ITEM_BOOK_NONE);
        if (book < ITEM_BOOKS) {
            const ConstItemBook &b = ConstItemGetBook(book);
            std::vector<uint32_t> files;
            for (const ConstItemPageList *list : b.pages) {
                // A null page list and zero entries are skipped.
                for (uint32_t i = 0; list && i < list->count; ++i) {
                    if (list->pages[i])
                        files.push_back(list->pages[i]);
                }
            }
            if (b.value)
                files.push_back(b.value);
            if (!files.empty())
                AddFiles(itemId, uint32_t(files.size()), files.data());
        }
    }
    // The first details of an item go unannounced here; only a repeat does so.
    if (described)
        Announce(item);
    return true;
}

bool ItemCliOnQuantity(uint32_t itemId, uint32_t quantity) {
    CItem *item = ItemGet(itemId);
    // Details must have arrived, since the texts are rebuilt with the new quantity.
    if (!item || !item->IsDetailHigh())
        return Refuse(u"quantity", itemId);
    item->quantity = uint16_t(quantity);
    // The single name is left as it is.
    RebuildTexts(item, false);
    Announce(item);
    return true;
}

bool ItemCliOnExtraText(uint32_t itemId, const char16_t *text) {
    CItem *item = ItemGet(itemId);
    if (!item)
        return Refuse(u"extra text", itemId);
    // The line is shown as a literal: words that would end or break one
    // are cleaned here, before any description is composed with it.
    item->extraText = text ? text : u"";
    // Works in place on the string's buffer and may shorten the text, so the length is then cut to
    // the first null character.
    if (TextCleanLiteral(item->extraText.data())) {
        item->extraText.resize(std::char_traits<char16_t>::length(item->extraText.c_str()));
        LogMsg(2, u"Item %u: its extra line held words no literal takes", itemId);
    }
    item->hasExtraText = true;
    Announce(item);
    return true;
}

// Does not look up the item: files are requested even for an id without a record.
bool ItemCliOnFiles(uint32_t itemId, uint32_t count, const uint32_t *fileIds) {
    if (count)
        AddFiles(itemId, count, fileIds);
    return true;
}

bool ItemCliOnOfferPrice(uint32_t itemId, uint32_t price) {
    CItem *item = ItemGet(itemId);
    if (!item)
        return Refuse(u"offer price", itemId);
    item->offerPrice = price;
    // Without details there is no text to rebuild yet. The price is kept and the detail message
    // rebuilds the texts later.
    if (item->IsDetailHigh())
        RebuildTexts(item, true);
    Announce(item);
    return true;
}

bool ItemCliOnOfferPriceClear(uint32_t itemId) {
    CItem *item = ItemGet(itemId);
    // Unknown items count as success, because there is no price left to clear.
    if (!item)
        return true;
    item->offerPrice = 0;
    if (item->IsDetailHigh())
        RebuildTexts(item, true);
    Announce(item);
    return true;
}

bool ItemCliOnProfession(uint32_t itemId, uint8_t profession) {
    CItem *item = ItemGet(itemId);
    if (!item)
        return Refuse(u"profession", itemId);
    // Stored without an announcement or a text rebuild.
    item->profession = profession;
    return true;
}

bool ItemCliOnBookPage(uint32_t book, uint32_t page, const char16_t *const strings[4]) {
    // Rows and cells grow on demand; bound them so a hostile index cannot
    // make the client allocate without limit.
    if (book >= ITEM_BOOKS || page >= 4096) {
        LogMsg(2, u"Book page %u of book %u refused", page, book);
        return false;
    }
    auto &rows = ContextGet()->bookPages;
    // Storing into book 3 of an empty table makes four rows, three of them without pages.
    if (book >= rows.size())
        rows.resize(size_t(book) + 1);
    auto &cells = rows[book];
    // Each new page gets four empty strings, so pages skipped over can be read like stored ones.
    if (page >= cells.size())
        cells.resize(size_t(page) + 1, std::vector<std::u16string>(4));
    for (uint32_t i = 0; i < 4; ++i)
        cells[page][i] = strings[i] ? strings[i] : u"";
    // Open readers of this book show the new texts; the announcements may
    // change the table, so the ids are taken first.
    std::vector<uint32_t> books;
    for (CItem *item : ContextGet()->itemTable) {
        if (item && item->IsDetailHigh() && item->data.type == ITEM_TYPE_BOOK &&
            ItemCodeGetValue(Code(item), 647, ITEM_BOOK_NONE) == book)
            books.push_back(item->itemId);
    }
    // Each id is looked up again because an earlier announcement may have removed the item.
    for (uint32_t id : books)
        if (CItem *item = ItemGet(id))
            Announce(item);
    return true;
}

bool ItemCliDestroy(uint32_t itemId) {
    CItem *item = ItemGet(itemId);
    if (!item)
        return false;
    Destroy(ContextGet(), item);
    return true;
}

bool ItemCliValidate(uint32_t itemId) { return ItemGet(itemId) != nullptr; }
// Points into the record itself, so it must not be kept past the item's destruction.
const ItemCliData *ItemCliGetItemData(uint32_t itemId) { return &ItemGetAsserted(itemId)->data; }

uint32_t ItemCliItemGetModelType(uint32_t itemId) {
    // An unknown item gives 0 here, where most getters assert.
    const CItem *item = ItemGet(itemId);
    return item ? item->data.type2 : 0;
}
uint32_t ItemCliGetItemQuantity(uint32_t itemId) { return ItemGetAsserted(itemId)->quantity; }
uint32_t ItemCliItemGetFormula(uint32_t itemId) { return ItemGetAsserted(itemId)->formula; }

uint32_t ItemCliItemGetFormulaParam(uint32_t itemId) {
    CItem *item = ItemGetAsserted(itemId);
    return item->formula == FORMULA_NONE ? 0 : item->formulaParam;
}

uint32_t ItemCliItemGetProfession(uint32_t itemId) { return ItemGetHigh(itemId)->profession; }
uint32_t ItemCliItemGetSlot(uint32_t itemId) { return ItemGetAsserted(itemId)->slot; }

bool ItemCliItemIsInInventory(uint32_t itemId) {
    return (ItemGetAsserted(itemId)->internalFlags & ITEM_FLAG_INTERNAL_INVENTORY) != 0;
}

bool ItemCliItemIsDetailHigh(uint32_t itemId) { return ItemGetAsserted(itemId)->IsDetailHigh(); }
bool ItemCliItemHasExtraLine(uint32_t itemId) { return ItemGetHigh(itemId)->hasExtraText; }

bool ItemCliItemIsPlainSingle(uint32_t itemId) {
    CItem *item = ItemGetAsserted(itemId);
    return item->quantity <= 1 && !item->hasExtraText && !(item->data.flags & 0x80);
}

// Flag 0x40 divides items between the two getters below: for an item with details, exactly one of
// them succeeds. On failure def is set to 0.
static bool GetDef(uint32_t itemId, uint32_t *def, bool loot) {
    CItem *item = ItemGet(itemId);
    if (item && item->IsDetailHigh() && ((item->data.flags & 0x40) != 0) == loot) {
        *def = item->defId;
        return true;
    }
    *def = 0;
    return false;
}

bool ItemCliItemGetItemDef(uint32_t itemId, uint32_t *def) { return GetDef(itemId, def, false); }
bool ItemCliItemGetLootDef(uint32_t itemId, uint32_t *def) { return GetDef(itemId, def, true); }
uint32_t ItemCliItemGetOfferPrice(uint32_t itemId) { return ItemGetAsserted(itemId)->offerPrice; }
const char16_t *ItemCliItemGetBaseName(uint32_t itemId) { return ItemGetHigh(itemId)->baseName.c_str(); }

// The count includes the terminator, so an item with details and no modifiers gives 1, and one
// without details gives 0. The pointer is stale after the next basic or detail message.
const uint32_t *ItemCliItemGetModifiers(uint32_t itemId, uint32_t *count) {
    CItem *item = ItemGetHigh(itemId);
    *count = uint32_t(item->modifiers.size());
    return item->modifiers.data();
}

// Without modifier 587 the answer is 14; the element below falls back to 41.
uint32_t ItemCliItemGetDamageType(uint32_t itemId) { return ItemCodeGetArg(Code(ItemGetHigh(itemId)), 587, 14); }
uint32_t ItemCliItemGetElement(uint32_t itemId) { return ItemCodeGetArg(Code(ItemGetHigh(itemId)), 592, 41); }

const char16_t *ItemCliGetElementName(uint32_t element) {
    if (element >= ITEM_ELEMENTS)
        return nullptr;
    return TextEncodeId(ConstItemGetElement(element).nameId);
}

uint32_t ItemCliItemGetDyeColor(uint32_t itemId, uint32_t *packed) {
    ASSERTMSG(packed, "components");
    // When modifier 590 is missing, the result is 14 but packed is 0, so the two differ only then
    // or not at all.
    const uint32_t *w = FindModifier(Code(ItemGetHigh(itemId)), 590);
    *packed = w ? *w & 0x3FFFF : 0;
    return w ? *w & 0x3FFFF : 14;
}

uint32_t ItemCliItemGetModifier598(uint32_t itemId) { return ItemCodeGetValue(Code(ItemGetHigh(itemId)), 598, 0); }
uint32_t ItemCliItemGetModifier606(uint32_t itemId) { return ItemCodeGetArg(Code(ItemGetHigh(itemId)), 606, 10); }
uint32_t ItemCliItemGetModifier614(uint32_t itemId) { return ItemCodeGetValue(Code(ItemGetHigh(itemId)), 614, 0); }
uint32_t ItemCliItemGetBook(uint32_t itemId) { return ItemCodeGetValue(Code(ItemGetHigh(itemId)), 647, ITEM_BOOK_NONE); }
uint32_t ItemCliItemGetModifier648(uint32_t itemId) { return ItemCodeGetValue(Code(ItemGetHigh(itemId)), 648, 0); }

// The strings are nulled first, so a return of 0 leaves no old pointers behind. On success they
// point into the page table and must be used before another page message changes it.
uint32_t ItemCliItemGetBookPage(uint32_t itemId, uint32_t page, const char16_t *strings[4]) {
    uint32_t book = ItemCliItemGetBook(itemId);
    for (uint32_t i = 0; i < 4; ++i)
        strings[i] = nullptr;
    const auto &rows = ContextGet()->bookPages;
    if (book >= rows.size() || page >= rows[book].size())
        return 0;
    for (uint32_t i = 0; i < 4; ++i)
        strings[i] = rows[book][page][i].c_str();
    return 1;
}

uint32_t ItemCliItemGetTargetType(uint32_t itemId) {
    CItem *item = ItemGetHigh(itemId);
    // Only components have a target type; modifier 603 on any other item is ignored.
    if (item->data.type != ITEM_TYPE_COMPONENT)
        return ITEM_TARGET_TYPE_NONE;
    return ItemCodeGetArg(Code(item), 603, ITEM_TARGET_TYPE_NONE);
}

uint32_t ItemCliItemGetPvpItemIndex(uint32_t itemId) {
    CItem *item = ItemGetHigh(itemId);
    if (!(item->data.flags & ITEM_FLAG_PVP))
        return 0;
    // Index 0 doubles as the answer for no PvP item: a missing modifier, an index out of range and
    // an entry without a file all end there.
    uint32_t index = ItemCodeGetValue(Code(item), PVP_MOD_INDEX, 0);
    if (index >= ITEM_PVP_ITEM_COUNT || !ConstItemPvpGet(index).fileId)
        return 0;
    return index;
}

uint32_t ItemCliTypeGetEquipSlot(uint32_t type) {
    return type < ITEM_TYPES ? s_itemTypeData[type].slot : ITEM_EQUIP_SLOT_NONE;
}

uint32_t ItemCliTypeGetNameId(uint32_t type) { return type < ITEM_TYPES ? s_itemTypeData[type].nameId : TEXT_NONE; }

uint32_t ItemCliItemGetEquipSlotMask(uint32_t itemId) {
    uint32_t slot = ItemCliTypeGetEquipSlot(ItemGetHigh(itemId)->data.type);
    // Slot 2 gives mask 4. The none value is tested first because it is not a slot to shift by.
    return slot == ITEM_EQUIP_SLOT_NONE ? 0 : 1u << slot;
}

bool ItemCliItemIsEquippable(uint32_t itemId) {
    // Type 0 is refused although its table row has slot 2.
    CItem *item = ItemGetHigh(itemId);
    // Bags are not built yet: no item lies in the bag of bag slot 6.
    return item->data.type != 0 && ItemCliTypeGetEquipSlot(item->data.type) != ITEM_EQUIP_SLOT_NONE;
}

// Passes through four gates: profession, component kind, class of the base item, and target type.
// Both items must already have details.
bool ItemCliUpgradeCanApply(uint32_t baseItemId, uint32_t componentItemId) {
    CItem *base = ItemGet(baseItemId);
    CItem *comp = ItemGet(componentItemId);
    ASSERTMSG(base && base->IsDetailHigh(), "baseItem");
    ASSERTMSG(comp && comp->IsDetailHigh(), "componentItem");
    if (comp->data.type != ITEM_TYPE_COMPONENT)
        return false;
    // A component without a profession fits any base; otherwise the two must match.
    if (comp->profession != ITEM_PROFESSION_NONE && comp->profession != base->profession)
        return false;
    // Exactly one of the three kind bits must be set. With two set, the masked value equals none
    // of them and the component is refused.
    uint32_t cf = comp->data.flags & (0x10000 | 0x100000 | 0x4000000);
    if (cf != 0x10000 && cf != 0x100000 && cf != 0x4000000)
        return false;
    uint32_t bf = base->data.flags;
    uint32_t baseClass = s_itemTypeData[base->data.type].classBits;
    uint32_t classBit;
    if (cf == 0x4000000) {
        if (!(bf & 0x8000000))
            return false;
        classBit = 6;
    } else if (cf == 0x10000) {
        // The second test refuses a base that has flags 0x40 and 0x2 but not 0x400.
        if ((bf & 0x4000) || (bf & 0x442) == 0x42)
            return false;
        classBit = 7;
    } else {
        // Bases with class bit 0x200 need flag 0x400 for this kind.
        if ((bf & 0x8000) || ((baseClass & 0x200) && !(bf & 0x400)))
            return false;
        classBit = 8;
    }
    // Type 12 has class bits 0x351, which contain bits 6 and 8 but not 7, so a component of kind
    // 0x10000 stops here.
    if (!(baseClass & (1u << classBit)))
        return false;
    // These targets stand for a group of base types instead of a single one: target 40 matches
    // type 12, whose 0x351 contains 0x1.
    static const struct {
        uint32_t target;
        uint32_t classBits;
    } s_groups[] = {{0, 0x2}, {37, 0x20}, {38, 0x8}, {39, 0x10}, {40, 0x1}, {41, 0x4}};
    // A component may list several targets in repeated 603 modifiers; one match is enough, and
    // with none it fits nothing.
    for (const uint32_t *w = Code(comp); w && *w != ITEM_CODE_TERMINATOR; ++w) {
        if (ModId(*w) != 603)
            continue;
        uint32_t target = (*w >> 8) & 0x3FF;
        if (target == base->data.type)
            return true;
        for (const auto &g : s_groups) {
            if (g.target == target && (baseClass & g.classBits))
                return true;
        }
    }
    return false;
}

// Modifier 633 ends the search with true. Modifier 1 fills the outputs but lets the search go on,
// so a false result can still come with values; if neither occurs, they stay 51 and 0. For
// example, 0x27901109 has id 633, attribute 17 and level 9.
bool ItemCliPvpItemGetRequirement(uint32_t pvpIndex, uint32_t *attribute, uint32_t *level) {
    *attribute = 51;
    *level = 0;
    if (pvpIndex >= ITEM_PVP_ITEM_COUNT)
        return false;
    const ConstItemPvp &p = ConstItemPvpGet(pvpIndex);
    for (uint32_t i = 0; i < p.modifierCount; ++i) {
        uint32_t w = p.modifiers[i];
        if (ModId(w) == 1 || ModId(w) == 633) {
            *attribute = (w >> 8) & 0x3FF;
            *level = w & 0xFF;
            if (ModId(w) == 633)
                return true;
        }
    }
    return false;
}
