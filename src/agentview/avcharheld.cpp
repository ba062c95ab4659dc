/*
 * Works out what a character's two hands show and which weapon and impact classes follow from it.
 * SetHeldItems records the item ids, looks up their types and derives the classes. ApplyHeldItems
 * and ApplyCarriedWeapon read that record together with the status word, then either fill
 * composite slots 0 and 1 or attach models in place of the items, so the items must be recorded
 * before either is called.
 */
#include "agentview/avcharheld.h"

#include "agentview/avchar.h"
#include "agentview/avcharmove.h"
#include "agentview/avsound.h"
#include "agentview/avutil.h"
#include "composite/cpsapi.h"
#include "item/cli/itcliapi.h"

namespace {

constexpr uint32_t ITEM_TYPE_AXE = 2;
constexpr uint32_t ITEM_TYPE_BUNDLE = 6;
constexpr uint32_t ITEM_TYPE_OFFHAND = 24;
constexpr uint32_t ITEM_TYPE_FLAIL = 27;
constexpr uint32_t ITEM_TYPE_SHIELD_HAND = 22;
constexpr uint32_t ITEM_TYPE_STAFF = 36;
constexpr uint32_t HELD_KIND_EMPTY_HANDS = 5;

// An archive file id from the two 16-bit words of its file reference.
constexpr uint32_t s_FileRef(uint32_t lo, uint32_t hi) {
    // The same as (lo - 0xFF) + (hi - 0x100) * 0xFF00. For 0x5B14 and 0x0102 that is 23061 + 2 *
    // 65280 = 153621.
    return lo + hi * 0xFF00u - 0xFF00FFu;
}

// A row's link type must lie between CHAR_LINK_HELD_FIRST and CHAR_LINK_HELD_LAST, or s_DetachHeld
// would leave the model on the character.
struct CarriedModel {
    uint8_t type;
    uint8_t linkType;
    uint32_t fileId;
};
constexpr CarriedModel s_carried[] = {
    {2, 9, s_FileRef(0x5B14, 0x0102)},  {5, 8, s_FileRef(0x5B17, 0x0102)},  {15, 8, s_FileRef(0x5B1A, 0x0102)},
    {22, 9, s_FileRef(0x5B1D, 0x0102)}, {26, 9, s_FileRef(0x5B20, 0x0102)}, {27, 9, s_FileRef(0x5B23, 0x0102)},
    {32, 7, s_FileRef(0x85B0, 0x0102)}, {35, 8, s_FileRef(0x1286, 0x0104)}, {36, 9, s_FileRef(0x1287, 0x0104)},
};

// The item's type; an item the item client does not know counts as none
// (the server named it, so it is no reason to stop).
uint8_t s_ItemType(uint32_t item) {
    if (!item)
        return CHAR_HELD_NONE;
    if (!ItemCliValidate(item)) {
        AvLogf(2, u"Held item #%u is not known; shown as none", item);
        return CHAR_HELD_NONE;
    }
    return ItemCliGetItemData(item)->type;
}

void s_SetSlot(CCharView *view, uint32_t slot, uint32_t item) {
    // Item 0 passes, as it empties the slot; an id the item client does not know leaves the slot
    // as it was.
    if (item && !ItemCliValidate(item))
        return;
    if (view->m_composite)
        CompositeSetSlotItem(view->m_composite, slot, item, 0);
    if (view->m_formComposite)
        CompositeSetSlotItem(view->m_formComposite, slot, item, 0);
}

void s_Attach(CCharView *view, uint32_t linkType, uint32_t fileId) {
    AttachModel(view, linkType, 0, fileId, 1.0f, 3);
}

void s_DetachHeld(CCharView *view) {
    for (uint32_t type = CHAR_LINK_HELD_FIRST; type <= CHAR_LINK_HELD_LAST; ++type)
        DetachModels(view, type, 0);
}

bool s_Idling(const CCharView *view) {
    return view->m_animation == 2 || view->m_animation == 3;
}

}  // namespace

CharHeldClasses CharHeldGetClasses(uint32_t type0, uint32_t type1, uint32_t modifier598, uint32_t weaponType) {
    CharHeldClasses c{0, 0};
    switch (type0) {
    case 2: c = {2, 2}; break;
    case 5: c = {4, 1}; break;
    case 6: c = {uint8_t(modifier598 ? 3 : 6), 0}; break;
    case 15: c = {3, 3}; break;
    case 22: c = {7, uint8_t(AvWeaponImpactClass(weaponType))}; break;
    case 26: c = {8, uint8_t(AvWeaponImpactClass(weaponType))}; break;
    case 27: c = {2, 7}; break;
    case 28:
    case 42: c = {5, 0}; break;
    case 32: c = {9, 4}; break;
    case 35: c = {10, 5}; break;
    case 36: c = {11, 6}; break;
    default: break;
    }
    // Only the weapon class is replaced; the impact class stays that of hand 0. Types 32 and 24
    // start as {9, 4} and end as {1, 4}.
    if (type1 == ITEM_TYPE_OFFHAND && type0 != ITEM_TYPE_SHIELD_HAND && type0 != ITEM_TYPE_STAFF)
        c.weapon = 1;
    return c;
}

void SetHeldItems(CCharView *view, uint32_t item0, uint32_t item1) {
    view->m_heldItem[0] = item0;
    view->m_heldItem[1] = item1;
    view->m_heldType[0] = s_ItemType(item0);
    view->m_heldType[1] = s_ItemType(item1);
    const uint32_t type0 = view->m_heldType[0];
    // Without full detail both stay 0, so a type 6 item gets weapon class 6 until SetHeldItems
    // runs again with the detail there.
    uint32_t modifier = 0, weaponType = 0;
    // Both need the item's full detail, which may not have come yet.
    if (type0 == ITEM_TYPE_BUNDLE && ItemCliItemIsDetailHigh(item0))
        modifier = ItemCliItemGetModifier598(item0);
    if ((type0 == 22 || type0 == 26) && ItemCliItemIsDetailHigh(item0))
        weaponType = ItemCliGetItemData(item0)->type2;  // the weapon's sub-type
    const CharHeldClasses c = CharHeldGetClasses(type0, view->m_heldType[1], modifier, weaponType);
    const bool changed = c.weapon != view->m_weaponClass;
    view->m_weaponClass = c.weapon;
    view->m_hitSoundClass = c.impact;
    if (changed && s_Idling(view))
        CharViewPlayIdle(view);
}

void ApplyHeldItems(CCharView *view) {
    s_DetachHeld(view);
    const uint32_t status = view->m_dataVisible.status;
    const uint32_t kind = status >> 16 & 0xFF, extra = status >> 24 & 0x7F;
    const uint32_t item0 = view->m_heldItem[0], item1 = view->m_heldItem[1];
    const uint32_t type0 = view->m_heldType[0];
    // With both hands empty the slots and classes stay as they are, so a caller that has just
    // taken an item off must empty the slot itself, as ClearEquippedItem does.
    if (!item0 && !item1 && kind != HELD_KIND_EMPTY_HANDS)
        return;
    if (type0 == ITEM_TYPE_BUNDLE || !(status & CHAR_STATUS_HELD_OBJECT)) {
        s_SetSlot(view, 0, item0);
        s_SetSlot(view, 1, item1);
        // Derives the classes from the items again, which undoes a class that an earlier special
        // object set below.
        SetHeldItems(view, item0, item1);
        return;
    }
    uint32_t hand = 0, second = 0, secondLink = 0, weaponClass = 0;
    switch (kind) {
    case 1: hand = s_FileRef(0xA8CF, 0x0105), weaponClass = 11; break;
    case 2:
        hand = s_FileRef(0xA8CE, 0x0105), second = s_FileRef(0xA8CB, 0x0105), secondLink = 10, weaponClass = 1;
        break;
    case 3:
        // Leaves before any slot is written, so the items stay in view and only the attached
        // models are gone.
        if (type0 != ITEM_TYPE_AXE && type0 != ITEM_TYPE_FLAIL)
            return;
        hand = s_FileRef(0x3937, 0x0100), weaponClass = 1;
        break;
    case 4: hand = s_FileRef(0x3937, 0x0100), second = s_FileRef(0x6DB9, 0x0102), secondLink = 8, weaponClass = 9; break;
    case 5: hand = s_FileRef(0x3937, 0x0100), weaponClass = 2; break;
    default: break;
    }
    // The extra kind overrides the second model chosen above. Status 0x02020000 with a type 2 item
    // is kind 2 with extra 2: the hand model stays, the second becomes the 0x892C one on link 8,
    // and the class goes from 1 to 9.
    if (extra == 1) {
        second = s_FileRef(0xB20C, 0x0102), secondLink = 8;
    } else if (extra == 2 && type0 == ITEM_TYPE_AXE) {
        second = s_FileRef(0x892C, 0x0103), secondLink = 8, weaponClass = 9;
    }
    if (hand) {
        s_SetSlot(view, 0, 0);
        s_Attach(view, CHAR_LINK_HELD_HAND, hand);
    } else {
        s_SetSlot(view, 0, item0);
    }
    if (second) {
        s_SetSlot(view, 1, 0);
        s_Attach(view, secondLink, second);
    } else {
        s_SetSlot(view, 1, item1);
    }
    // No case chose a class, so the stored one stands, as with kind 0 and extra 1.
    if (!weaponClass)
        return;
    view->m_weaponClass = uint8_t(weaponClass);
    // Replayed whether or not the class changed.
    if (s_Idling(view))
        CharViewPlayIdle(view);
}

void ApplyCarriedWeapon(CCharView *view) {
    const uint32_t status = view->m_dataVisible.status;
    // Leaving before s_DetachHeld keeps the models that ApplyHeldItems attached for the special
    // object.
    if (status & CHAR_STATUS_HELD_OBJECT)
        return;
    s_DetachHeld(view);
    const uint32_t item0 = view->m_heldItem[0];
    if (!item0)
        return;
    const uint32_t type0 = view->m_heldType[0];
    if (type0 == ITEM_TYPE_BUNDLE || !(status & CHAR_STATUS_WEAPON_CARRIED)) {
        s_SetSlot(view, 0, item0);
        return;
    }
    for (const CarriedModel &c : s_carried) {
        if (c.type != type0)
            continue;
        s_SetSlot(view, 0, 0);
        s_Attach(view, c.linkType, c.fileId);
        return;
    }
}
