// The item client: the client's copy of every item the game server has told
// it about, addressed by the server's 32-bit item id, with the model files the
// items need and the read-only item queries. State lives per event context.
#pragma once
#include <cstdint>

inline constexpr uint32_t ITEM_CODE_TERMINATOR = 0xC0000000;
inline constexpr uint32_t ITEM_TYPES = 46;
// Item ids index the item table: one past the last id a server may use, so
// that one message cannot make the table grow without bound.
inline constexpr uint32_t ITEM_ID_LIMIT = 0x100000;
inline constexpr uint32_t ITEM_TYPE_BAG = 3;
inline constexpr uint32_t ITEM_TYPE_COMPONENT = 8;
inline constexpr uint32_t ITEM_TYPE_BOOK = 43;
inline constexpr uint32_t ITEM_EQUIP_SLOT_NONE = 9;
inline constexpr uint32_t ITEM_PROFESSION_NONE = 11;
inline constexpr uint32_t ITEM_TARGET_TYPE_NONE = 46;
inline constexpr uint32_t ITEM_BOOK_NONE = 33;

inline constexpr uint32_t ITEM_FLAG_PVP = 0x10000000;

inline constexpr uint32_t UI_MSG_ITEM_CHANGED = 0x10000104;
inline constexpr uint32_t UI_MSG_ITEM_FILES_READY = 0x10000105;

// The item data, read in place.
struct ItemCliData {
    uint32_t fileId;
    uint8_t type;
    uint8_t type2;
    uint16_t dyeColor;
    uint32_t value;
    uint32_t flags;
};

// A basic update as the server sends it.
struct ItemCliBasic {
    uint32_t itemId;
    uint32_t fileWord;  // bit 31: request the model file
    uint8_t type;
    uint8_t type2;
    uint16_t dyeColor;
    uint32_t formulaWord;  // 0 = none, else formula + 1
    uint8_t formulaParam;
    uint32_t flags;
    uint32_t value;
};

void ItemCliReset();
void ItemCliEnableFileNotify();

// Server changes. Those that name an unknown item refuse it with a log line
// and return false; the rest return true.
bool ItemCliOnBasic(const ItemCliBasic &basic);                       // 354
// The basic update alone, unannounced: -1 refused, 0 a new item, 1 a known one.
int ItemCliOnBasicUpdate(const ItemCliBasic &basic);
// Tells the item's windows, world view and composites that it changed.
void ItemCliAnnounce(uint32_t itemId);
bool ItemCliOnReplace(const ItemCliBasic &basic);                     // 355
bool ItemCliOnDetail(uint32_t itemId, uint32_t defId, uint32_t quantity, const char16_t *name,
                     const uint32_t *words, uint32_t count);         // 356
bool ItemCliOnQuantity(uint32_t itemId, uint32_t quantity);          // 316
bool ItemCliOnExtraText(uint32_t itemId, const char16_t *text);      // 317
bool ItemCliOnFiles(uint32_t itemId, uint32_t count, const uint32_t *fileIds);  // 318
bool ItemCliOnOfferPrice(uint32_t itemId, uint32_t price);           // 345
bool ItemCliOnOfferPriceClear(uint32_t itemId);                      // 346
bool ItemCliOnProfession(uint32_t itemId, uint8_t profession);       // 350
bool ItemCliOnBookPage(uint32_t book, uint32_t page, const char16_t *const strings[4]);  // 315
// Destroys a known item (false for an unknown id).
bool ItemCliDestroy(uint32_t itemId);

bool ItemCliValidate(uint32_t itemId);
const ItemCliData *ItemCliGetItemData(uint32_t itemId);
uint32_t ItemCliGetItemQuantity(uint32_t itemId);
uint32_t ItemCliItemGetFormula(uint32_t itemId);
uint32_t ItemCliItemGetFormulaParam(uint32_t itemId);
uint32_t ItemCliItemGetProfession(uint32_t itemId);
uint32_t ItemCliItemGetSlot(uint32_t itemId);
bool ItemCliItemIsInInventory(uint32_t itemId);
bool ItemCliItemIsDetailHigh(uint32_t itemId);
bool ItemCliItemHasExtraLine(uint32_t itemId);
bool ItemCliItemIsPlainSingle(uint32_t itemId);
bool ItemCliItemGetItemDef(uint32_t itemId, uint32_t *def);
bool ItemCliItemGetLootDef(uint32_t itemId, uint32_t *def);
uint32_t ItemCliItemGetOfferPrice(uint32_t itemId);
// The name as the server sent it.
const char16_t *ItemCliItemGetBaseName(uint32_t itemId);
const uint32_t *ItemCliItemGetModifiers(uint32_t itemId, uint32_t *count);
uint32_t ItemCliItemGetDamageType(uint32_t itemId);
uint32_t ItemCliItemGetElement(uint32_t itemId);
// The coded name of an element (valid until the text buffers are flushed);
// null past the table (41 is "no element").
const char16_t *ItemCliGetElementName(uint32_t element);
uint32_t ItemCliItemGetDyeColor(uint32_t itemId, uint32_t *packed);
uint32_t ItemCliItemGetModifier598(uint32_t itemId);
uint32_t ItemCliItemGetModifier606(uint32_t itemId);
uint32_t ItemCliItemGetModifier614(uint32_t itemId);
uint32_t ItemCliItemGetBook(uint32_t itemId);
uint32_t ItemCliItemGetModifier648(uint32_t itemId);
// Clears strings[0..3] and, when the page exists, points them at its texts.
uint32_t ItemCliItemGetBookPage(uint32_t itemId, uint32_t page, const char16_t *strings[4]);
uint32_t ItemCliItemGetTargetType(uint32_t itemId);
uint32_t ItemCliItemGetPvpItemIndex(uint32_t itemId);
uint32_t ItemCliTypeGetEquipSlot(uint32_t type);
uint32_t ItemCliTypeGetNameId(uint32_t type);
uint32_t ItemCliItemGetEquipSlotMask(uint32_t itemId);
bool ItemCliItemIsEquippable(uint32_t itemId);
bool ItemCliUpgradeCanApply(uint32_t baseItemId, uint32_t componentItemId);
bool ItemCliPvpItemGetRequirement(uint32_t pvpIndex, uint32_t *attribute, uint32_t *level);

// Modifier lookups over a terminated item code.
uint32_t ItemCodeGetArg(const uint32_t *code, uint32_t modifierId, uint32_t defaultValue);
uint32_t ItemCodeGetValue(const uint32_t *code, uint32_t modifierId, uint32_t defaultValue);
