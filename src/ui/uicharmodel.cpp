/*
 * Lights, dresses and poses character models for screens outside the world. One reference-counted
 * pair of lights lives in file statics and has to be held through UiCharLightAddRef before models
 * can be put in it. Dressing goes slot by slot into a composite, and a change to either hand ends
 * by choosing an idle sequence. That choice runs from item id to item type, to a row of preference
 * letters, to sequence ids, and takes the first id the model has. Item ids the item client rejects
 * count as 0.
 */
#include "ui/uicharmodel.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grmodel.h"
#include "item/cli/itcliapi.h"

namespace {

struct CharLightRow {
    uint8_t color[4];  // r, g, b, pad
    float intensity;
    float direction[3];
    uint8_t ambient[4];
};

const CharLightRow s_charLights[] = {
    {{134, 164, 209, 0}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98, 0}},
    {{255, 205, 125, 0}, 0.323232f, {0.0f, -1.0f, 0.0f}, {0, 0, 0, 0}},
};
constexpr uint32_t CHAR_LIGHTS = sizeof(s_charLights) / sizeof(s_charLights[0]);

// Letters are in order of preference. Unused entries of types are zero, so typeCount must bound
// the search, or an item of type 0 would match a padded row.
struct IdleRow {
    uint8_t types[4];
    uint32_t typeCount;
    char letters[12];
};

const IdleRow s_idleRows[] = {
    {{1, 2, 12, 27}, 4, "wstuhcr"}, {{5}, 1, "bswuhcr"},  {{6}, 1, "phbuscr"},  {{15}, 1, "hbwsucr"},
    {{22}, 1, "rswcubh"},           {{24}, 1, "stuhbcr"}, {{26}, 1, "crswuhb"}, {{28}, 1, "tsrcubh"},
    {{32}, 1, "dswtuhc"},           {{35}, 1, "yhcwsur"}, {{36}, 1, "atrswch"},
};
const char s_idleDefault[12] = "usthbcr";

// Letter offsets from 'a'; k, v and z share the ids of j, q and x.
const uint8_t s_letterOffset[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                    12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};

uint32_t s_charLightRefCount;
HGrLightZone s_charLightZone;
HGrLight s_charLight[CHAR_LIGHTS];
uint32_t s_charLightVariant;

// Packs the bytes with full alpha and ignores the fourth: {134, 164, 209, 0} gives 0xFF86A4D1.
uint32_t s_Argb(const uint8_t rgb[4]) {
    return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

uint32_t s_ValidItem(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) ? itemId : 0;
}

// An unknown item gets type 46, which no row lists, so it ends at the default letters.
uint32_t s_ItemType(uint32_t itemId) {
    const ItemCliData *data = s_ValidItem(itemId) ? ItemCliGetItemData(itemId) : nullptr;
    return data ? data->type : UI_CHAR_ITEM_TYPE_NONE;
}

}  // namespace

void UiCharLightAddRef() {
    s_charLightVariant = ModelGetMaterialVariant();
    // Only the call that finds the count at 0 builds the lights; on later calls the variant stored
    // above does not rescale them.
    if (s_charLightRefCount++)
        return;
    s_charLightZone = GrLightZoneCreate(1);
    // Scales intensity and ambient alike: the first light's 0.347 becomes 0.1735 under a variant.
    const float factor = s_charLightVariant ? 0.5f : 1.0f;
    for (uint32_t i = 0; i < CHAR_LIGHTS; ++i) {
        const CharLightRow &row = s_charLights[i];
        const uint32_t color = s_Argb(row.color);
        const uint32_t ambient = s_Argb(row.ambient);
        s_charLight[i] = GrLightCreateInZone(s_charLightZone, 0, &color, row.intensity * factor);
        GrLightSetAmbient(s_charLight[i], &ambient, factor);
        GrLightSetDirection(s_charLight[i], row.direction, false);
    }
}

void UiCharLightRelease() {
    ASSERTMSG(s_charLightRefCount, "s_charLightRefCount");
    // Testing for 0 first keeps the unsigned count from wrapping on an unmatched release.
    if (!s_charLightRefCount || --s_charLightRefCount)
        return;
    for (HGrLight &light : s_charLight) {
        HandleCloseSafe(HandleToRec(light));
        light = nullptr;
    }
    HandleCloseSafe(HandleToRec(s_charLightZone));
    s_charLightZone = nullptr;
}

void UiCharLightApply(uint32_t count, const HGrModel *models) {
    ASSERTMSG(s_charLightRefCount, "s_charLightRefCount");
    ASSERTMSG(count && models, "count && models");
    if (!s_charLightZone || !count || !models)
        return;
    GrModelArraySetLightZone(count, models, s_charLightZone);
}

HGrLightZone UiCharLightGetZone() {
    return s_charLightZone;
}

HGrLight UiCharLightGet(uint32_t index) {
    return index < CHAR_LIGHTS ? s_charLight[index] : nullptr;
}

// Other characters, capitals included, give the empty id. 'w' is entry 22 of the table, whose
// offset 20 makes 0x8985FC39.
uint32_t UiCharModelGetIdleSequenceId(char letter) {
    if (letter >= 'a' && letter <= 'z')
        return UI_CHAR_IDLE_SEQUENCE_BASE + s_letterOffset[letter - 'a'];
    return UI_CHAR_IDLE_SEQUENCE_EMPTY;
}

const char *UiCharModelGetIdleLetters(uint32_t itemType) {
    for (const IdleRow &row : s_idleRows)
        for (uint32_t i = 0; i < row.typeCount; ++i)
            if (row.types[i] == itemType)
                return row.letters;
    return s_idleDefault;
}

void UiCharModelSetIdleSequence(HModel model, uint32_t itemId, bool alternate) {
    ASSERTMSG(model, "model");
    if (!model)
        return;
    const char *letters = UiCharModelGetIdleLetters(s_ItemType(itemId));
    uint32_t index = 0;
    // Runs over the trailing zeros too, so the empty id is tried after the seven letters; if that
    // is missing as well, index stays 0. For a type 5 item ("bswuhcr") on a model with only u, s
    // and c, b finds nothing and s wins.
    for (uint32_t i = 0; i < 12; ++i) {
        uint32_t count = 0, first = 0;
        ModelFindSequences(model, UiCharModelGetIdleSequenceId(letters[i]), &count, &first);
        if (count) {
            index = first;
            break;
        }
    }
    // 18 is 16 plus the bit of value 2, which is all that alternate adds.
    ModelSetSequenceByIndex(model, index, alternate ? 18 : 16);
}

void UiCharModelSetEquipSlot(const void *composite, HModel model, const uint32_t *items, const uint32_t *dyes,
                             uint32_t slot, uint32_t flags) {
    ASSERTMSG(items && slot < UI_CHAR_EQUIP_SLOTS, "slot < UI_CHAR_EQUIP_SLOTS");
    if (!items || slot >= UI_CHAR_EQUIP_SLOTS)
        return;
    const bool hidden = (slot == COMPOSITE_SLOT_HEAD && (flags & UI_CHAR_HIDE_HEAD)) ||
                        (slot == COMPOSITE_SLOT_COSTUME_BODY && (flags & UI_CHAR_HIDE_COSTUME_BODY)) ||
                        (slot == COMPOSITE_SLOT_COSTUME_HEAD && (flags & UI_CHAR_HIDE_COSTUME_HEAD));
    if (hidden) {
        CompositeSetSlotItem(composite, slot, 0, 0);
        return;
    }
    auto dye = [dyes](uint32_t s) { return dyes ? dyes[s] : 0u; };
    if (slot != UI_CHAR_SLOT_WEAPON && slot != UI_CHAR_SLOT_OFFHAND) {
        CompositeSetSlotItem(composite, slot, s_ValidItem(items[slot]), dye(slot));
        return;
    }
    const bool alternate = (flags & UI_CHAR_IDLE_ALTERNATE) != 0;
    // Both hands are written whichever slot was passed, so swapping a two-handed weapon for a
    // one-handed one brings the off-hand item back in the same call.
    const uint32_t weapon = s_ValidItem(items[UI_CHAR_SLOT_WEAPON]);
    const uint32_t offhand = s_ValidItem(items[UI_CHAR_SLOT_OFFHAND]);
    const ItemCliData *weaponData = weapon ? ItemCliGetItemData(weapon) : nullptr;
    if (weaponData && (weaponData->flags & UI_CHAR_ITEM_FLAG_TWO_HANDED)) {
        CompositeSetSlotItem(composite, UI_CHAR_SLOT_OFFHAND, 0, 0);
        CompositeSetSlotItem(composite, UI_CHAR_SLOT_WEAPON, weapon, dye(UI_CHAR_SLOT_WEAPON));
        UiCharModelSetIdleSequence(model, weapon, alternate);
        return;
    }
    CompositeSetSlotItem(composite, UI_CHAR_SLOT_OFFHAND, offhand, dye(UI_CHAR_SLOT_OFFHAND));
    CompositeSetSlotItem(composite, UI_CHAR_SLOT_WEAPON, weapon, dye(UI_CHAR_SLOT_WEAPON));
    // The weapon in hand decides the stance; an off-hand change keeps it.
    UiCharModelSetIdleSequence(model, slot == UI_CHAR_SLOT_OFFHAND && weapon ? weapon : items[slot], alternate);
}
