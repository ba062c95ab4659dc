// PvP equipment pieces and their unlocks (upgrades and insignia) as the PvP
// equipment windows and equipment templates name them.
#pragma once
#include <cstdint>

inline constexpr uint32_t ITEM_PVP_ITEM_COUNT = 340;
inline constexpr uint32_t ITEM_PVP_UNLOCK_COUNT = 390;
// Item flags of the records; bit 0 is masked off when texts are built.
inline constexpr uint32_t ITEM_FLAG_TEXT_MASK = ~0x1u;
inline constexpr uint32_t ITEM_FLAG_COMPOSITE = 0x4;

struct ConstItemPvp {
    uint32_t fileId;  // 0 = no item
    uint32_t nameId;
    uint32_t itemType;
    uint32_t material;
    uint32_t profession;  // 1-10; 11 any
    uint32_t chapter;
    uint32_t itemFlags;
    uint32_t modifierCount;
    const uint32_t *modifiers;
};

struct ConstItemPvpUnlock {
    uint32_t fileId;
    uint32_t nameId;
    uint32_t itemType;  // 0 for upgrades of no type
    uint32_t chapter;
    uint32_t itemFlags;
    uint32_t hidden;  // bit 0: not in the equipment lists
    uint32_t profession;
    uint32_t sortKey;
    uint32_t valueCount;
    const uint32_t *values;
};

const ConstItemPvp &ConstItemPvpGet(uint32_t index);
const ConstItemPvpUnlock &ConstItemPvpGetUnlock(uint32_t unlockIndex);
