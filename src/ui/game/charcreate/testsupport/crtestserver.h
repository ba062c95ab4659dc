// The game server's item messages as the creation tests play them.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "char/cli/testsupport/charclitestwire.h"
#include "item/cli/itclimsg.h"

// The item client's messages that put `item` (its model file `modelFile`)
// into an equipment slot of the player's inventory, with its model type
// (the second type byte); the inventory is opened by the first call
// (`*opened`).
inline bool CrTestEquip(CharTestWire &wire, bool *opened, uint32_t item, uint32_t modelFile, uint32_t equipSlot,
                        uint32_t modelType = 0) {
    constexpr uint32_t INVENTORY = 7, EQUIPPED_BAG = 100;
    const auto send = [&](uint32_t id, std::initializer_list<CharTestValue> values) {
        return wire.Send(CharTestEncodeRecv(g_itemRecvDefs, id, values));
    };
    if (!*opened) {
        if (!send(327, {INVENTORY, 0}) || !send(322, {INVENTORY, 2, 0, EQUIPPED_BAG, 9, 0}))
            return false;
        *opened = true;
    }
    return send(354, {item, modelFile, 2, modelType, 0, 0, 0, 0, 1}) && send(321, {INVENTORY, item, EQUIPPED_BAG, equipSlot});
}
