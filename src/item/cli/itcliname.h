// Item names and descriptions, composed on the client as coded strings from
// the server's base name, the item's type, flags and prices and its modifier
// words. Texts are coded strings (see the text module); an empty string is
// "none".
#pragma once
#include <cstdint>
#include <string>

// Options of the builder and the name queries.
inline constexpr uint32_t ITEM_NAME_COLOR = 0x1;
inline constexpr uint32_t ITEM_NAME_QUANTITY = 0x2;
inline constexpr uint32_t ITEM_NAME_EXTRA_TEXT = 0x4;
inline constexpr uint32_t ITEM_NAME_OFFER_PRICE = 0x8;
inline constexpr uint32_t ITEM_NAME_FLAG_LINE = 0x10;
inline constexpr uint32_t ITEM_NAME_TYPE_LINE = 0x20;
inline constexpr uint32_t ITEM_NAME_TYPE_MARKER = 0x40;
inline constexpr uint32_t ITEM_NAME_PRICE_LINE = 0x80;
inline constexpr uint32_t ITEM_NAME_SKIP_NAME_PARTS = 0x100;
inline constexpr uint32_t ITEM_NAME_COUNTED = 0x400;

struct ItemNameArgs {
    const char16_t *baseName;  // coded
    uint32_t quantity;
    uint32_t type;
    uint32_t value;
    uint32_t options;
    uint32_t itemFlags;
    uint32_t unitValue;
    uint32_t offerPrice;
    uint32_t modifierCount;
    const uint32_t *modifiers;
};

// Any out may be null. Modifier words whose tables would be indexed out of
// range are left out with a log line.
void ItemNameBuild(const ItemNameArgs &args, std::u16string *name, std::u16string *singleName,
                   std::u16string *description);

// The coded text of a gold amount (valid until the text buffers are flushed).
const char16_t *ItemCliFormatGold(uint32_t amount, bool flag);

std::u16string ItemCliItemGetName(uint32_t itemId, uint32_t options, uint32_t quantity);
void ItemCliItemGetNameAndDesc(uint32_t itemId, uint32_t options, uint32_t quantity, uint32_t value,
                               std::u16string *name, std::u16string *description);
std::u16string ItemCliItemGetDescription(uint32_t itemId, uint32_t options, uint32_t value);
// False for an index past the tables.
bool ItemCliPvpItemGetName(uint32_t pvpItemIndex, uint32_t options, std::u16string *name,
                           std::u16string *description);
bool ItemCliPvpUnlockGetName(uint32_t unlockIndex, uint32_t options, uint32_t modifierCount,
                             const uint32_t *modifiers, std::u16string *name, std::u16string *description);
