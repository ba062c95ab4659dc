/*
 * Builds what a character looks like and keeps it up to date: its composite, model, scale and
 * animation data, its equipped items, team colour, glow and weapon streak. m_composite and
 * m_animData hold the character's own look, m_formComposite and m_formAnimData a monster form laid
 * over it, and m_model the one shown. Equipping a hand records the item first, then lets the
 * status word decide whether a slot or an attached model shows it. Rebuilding reads the slots
 * before the old composite is closed and fills the new one from them.
 */
#include "agentview/avcharlook.h"

#include <cmath>
#include <cstring>

#include "agentview/avchar.h"
#include "agentview/avcharheld.h"
#include "agentview/avcharmove.h"
#include "agentview/avmap.h"
#include "agentview/avutil.h"
#include "agentview/avstreak.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclictx.h"
#include "composite/cpsapi.h"
#include "const/constview.h"
#include "const/programmer/constcolor.h"
#include "engine/model/mdlapi.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "item/cli/itcliapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"

namespace {

constexpr uint32_t CHAR_CLASS_FLAG_IDLE_VARIANTS = 0x200;
constexpr uint32_t MISSION_FLAG_TEAMS = 0x40000;
constexpr uint32_t PREF_FLAG_FULL_RES_OTHERS = 82;
constexpr uint32_t COMPOSITE_RES_FULL = 0;
constexpr uint32_t COMPOSITE_RES_HALF = 1;
constexpr uint32_t OVERRIDE_ENTRIES = 5;
constexpr uint32_t OVERRIDE_MODEL_SLOT = 2;
constexpr uint32_t EQUIP_SLOTS = 9;
constexpr uint32_t MODEL_EFFECT_DAMAGE_FLASH = 8;
constexpr uint32_t MODEL_EFFECT_TINT = 10;

struct AttachFlag {
    uint32_t classFlag;
    uint32_t soundFlag;
};
constexpr AttachFlag s_attachFlags[] = {
    {0x1, 0x1},     {0x8, 0x40},   {0x10, 0x20}, {0x80, 0x80},    {0x100, 0x100},
    {0x400, 0x4},   {0x800, 0x2},  {0x2000, 0x10}, {0x4000, 0x200},
};

const uint32_t *s_ClassData(uint32_t charClass) {
    const uint32_t base = charClass & CHAR_CLASS_BASE_MASK;
    if (base != CHAR_CLASS_MONSTER_BASE && base != CHAR_CLASS_PLAYER_BASE)
        return nullptr;
    return CharCliClassGetData(charClass);
}

uint32_t s_Appearance(const CCharView *view) {
    const uint32_t *record = s_ClassData(view->m_charClass);
    return record ? record[CHAR_DATA_APPEARANCE] : 0;
}

// The model override the server set for the agent (0 none); agents the
// override table has not grown to have none.
uint32_t s_ModelOverride(uint32_t agentId) {
    const TArray<CharCliOverride> &table = CharCliContextGet()->agentOverrideTable;
    return agentId < table.Count() ? table[agentId].modelOverride : 0;
}

HComposite s_AsComposite(HCompositePlayer player) {
    return reinterpret_cast<HComposite>(player);
}

void s_CloseModel(HModel model) {
    HandleCloseSafe(HandleToRec(model));
}

void s_SetEffectColour(HModel model, float r, float g, float b, float a) {
    if (!model)
        return;
    const float rgba[4] = {r, g, b, a};
    // The effect call takes raw words, so the bits of each float are copied and not its value
    // converted: 1.0f goes over as 0x3F800000.
    uint32_t words[4];
    std::memcpy(words, rgba, sizeof(words));
    ModelSetEffectVector(model, 0, words);
}

bool s_FixedPlayerModelMap() {
    const uint32_t value = AvMapGetMissionValue();
    return value == 3 || value == 19;
}

// Slot 2 of an override may name a model file shown as it is.
bool s_LinkOverrideModel(HModel model, uint32_t word, const float position[3]) {
    // False makes BuildAppearance take the word for an ordinary item. That is also the result for
    // a file whose model cannot be created or has no geometry.
    if (!model || word >= FILE_ID_MAX)
        return false;
    char16_t path[3];
    BuildArchiveFilePath(word, path);
    HModel linked = ModelCreate(path, position);
    const bool shown = linked && ModelHasGeometry(linked);
    if (shown)
        ModelLink(model, ModelGetAttachKey(linked), linked, 0);
    s_CloseModel(linked);
    return shown;
}

HComposite s_CreatePlayerComposite(CCharView *view, uint32_t appearance, HModel *model, float *scale) {
    const bool own = (view->m_charFlags & CHAR_FLAG_OWN) != 0;
    const uint32_t resolution = (own || AvMapGetKind() == MISSION_MAP_GAME || PrefGetFlag(PREF_FLAG_FULL_RES_OTHERS))
                                    ? COMPOSITE_RES_FULL
                                    : COMPOSITE_RES_HALF;
    const uint32_t createFlags = own ? COMPOSITE_CREATE_MODEL_FLAGS : 0;
    return s_AsComposite(CompositeCreatePlayer(createFlags, resolution, appearance, view->m_position, model, scale));
}

void s_SetSlotBoth(CCharView *view, uint32_t slot, uint32_t item) {
    if (view->m_composite)
        CompositeSetSlotItem(view->m_composite, slot, item, 0);
    // A form's composite takes the two hands only; the other slots are kept on the character's own
    // composite. Unlike s_SetSlot, this does not check the item id.
    if (slot <= 1 && view->m_formComposite)
        CompositeSetSlotItem(view->m_formComposite, slot, item, 0);
}

void s_DetachForRebuild(CCharView *view) {
    if (!view->m_linkObjects.Empty())
        DetachAllBut(view, CHAR_LINK_KEEP, true);
}

}  // namespace

// Both limits lie outside the accepted range, so a scale equal to one of them is logged too. A NaN
// fails both comparisons and becomes 1; an infinity goes to the limit on its side.
float CharScaleChecked(uint32_t agentId, float scale) {
    if (scale > CHAR_SCALE_MIN && scale < CHAR_SCALE_MAX)
        return scale;
    // Model files and the server's scale percent are not ours to trust.
    const float clamped = std::isnan(scale) ? 1.0f : scale <= CHAR_SCALE_MIN ? CHAR_SCALE_MIN : CHAR_SCALE_MAX;
    AvLogf(2, u"(AgentId=%u) scale %g out of range, clamped to %g", agentId, double(scale), double(clamped));
    return clamped;
}

// On a team map a team's colour shows even when hidden: team 2 gives 2 there, but 0 on another
// map. Without the hidden flag the team comes back unchanged.
uint32_t CharTeamColourShown(uint32_t team, bool teamMap, bool hidden) {
    return (teamMap && team) || !hidden ? team : 0;
}

// Collects the sound flag of each row whose class bit is set: 0x11 gives 0x1 | 0x20 = 0x21. Class
// flags that match no row, such as 0 or 0x4, give 0x8.
uint32_t CharSlotAttachFlags(uint32_t classFlags) {
    uint32_t flags = 0;
    for (const AttachFlag &f : s_attachFlags)
        if (classFlags & f.classFlag)
            flags |= f.soundFlag;
    return flags ? flags : 0x8;
}

// Makes the character's own composite from the server's override if there is one, else from the
// player's class record or the NPC class. The old composite's equip slots are lost here;
// RebuildAppearance carries them over. While a form is worn, the new model does not become
// m_model.
void BuildAppearance(CCharView *view) {
    s_DetachForRebuild(view);
    AnimDataRelease(view->m_animData);
    view->m_animData = nullptr;
    HandleCloseSafe(HandleToRec(view->m_composite));
    view->m_composite = nullptr;

    const uint32_t agentId = view->m_agentId;
    HModel model = nullptr;
    float scale = 1.0f;
    if (const uint32_t appearance = s_ModelOverride(agentId)) {
        view->m_composite = s_CreatePlayerComposite(view, appearance, &model, &scale);
        for (uint32_t slot = 0; slot < OVERRIDE_ENTRIES && view->m_composite; ++slot) {
            const uint32_t word = CharCliAgentGetOverrideA(agentId, slot);
            if (!word)
                continue;
            if (slot == OVERRIDE_MODEL_SLOT && s_LinkOverrideModel(model, word, view->m_position))
                continue;
            // A word above 0xFFFF carries the dye in its upper half: 0x00071234 gives item 0x1234
            // with dye 7, while plain 0x1234 gets the default dye.
            const uint32_t dyeByte = word > 0xFFFF ? word >> 16 : COMPOSITE_DYE_BYTE_DEFAULT;
            CompositeSetItem(view->m_composite, word & 0xFFFF, CharCliAgentGetOverrideB(agentId, slot), dyeByte);
        }
    } else if (view->IsPlayer()) {
        view->m_composite = s_CreatePlayerComposite(view, s_Appearance(view), &model, &scale);
    } else {
        view->m_composite = CompositeCreateNpc(agentId, view->m_charClass, view->m_position, &model, &scale);
    }
    const bool inForm = view->m_formComposite != nullptr;
    if (!inForm)
        view->SetModel(model);
    // Taken from the new model even while a form is worn, so that m_animData fits the composite
    // LeaveMonsterForm goes back to.
    view->m_animData = AnimDataAcquire(model, (view->GetClassFlags() & CHAR_CLASS_FLAG_IDLE_VARIANTS) != 0);
    if (view->IsPlayer() && s_FixedPlayerModelMap())
        CharViewAttachPlayerModel(view);
    if ((view->m_charFlags & CHAR_FLAG_OWN) && view->m_composite)
        CompositeSetControlledPlayer(view->m_composite);
    scale = CharScaleChecked(agentId, scale);
    // The form's model keeps the form's scale.
    if (!inForm)
        view->SetScale(scale, true);
    else if (model)
        ModelSetScale(model, scale);
    s_CloseModel(model);
}

void RebuildAppearance(CCharView *view) {
    uint32_t items[EQUIP_SLOTS] = {};
    if (view->m_composite)
        for (uint32_t slot = 0; slot < EQUIP_SLOTS; ++slot)
            items[slot] = CompositeGetSlotItem(view->m_composite, slot);
    BuildAppearance(view);
    for (uint32_t slot = 0; slot < EQUIP_SLOTS; ++slot) {
        if (!items[slot])
            continue;
        s_SetSlotBoth(view, slot, items[slot]);
    }
    // The cape and team colour are set on the composite, so a new one needs them again.
    RefreshTeamColour(view);
    PlayAnimationById(view, CHAR_ANIM_IDLE_FIDGET);
}

// Lays a monster form over the character and keeps m_composite and m_animData for
// LeaveMonsterForm. The class index is stored because CopyAppearance builds the same form from it.
// One form may follow another directly, since the earlier form's composite and animation data are
// released first.
void TakeMonsterForm(CCharView *view, uint32_t classIndex) {
    view->m_formModelId = classIndex;
    s_DetachForRebuild(view);
    AnimDataRelease(view->m_formAnimData);
    view->m_formAnimData = nullptr;
    HandleCloseSafe(HandleToRec(view->m_formComposite));
    view->m_formComposite = nullptr;
    // The flash sits on the model shown so far, so it is removed before SetModel puts another in
    // its place.
    view->m_charFlags &= ~CHAR_FLAG_DAMAGE_FLASH;
    if (view->m_model)
        ModelEffectRemove(view->m_model, MODEL_EFFECT_DAMAGE_FLASH);

    HModel model = nullptr;
    float scale = 1.0f;
    view->m_formComposite = CompositeCreateNpc(view->m_agentId, classIndex, view->m_position, &model, &scale);
    view->SetModel(model);
    view->m_formAnimData = AnimDataAcquire(model, (view->GetClassFlags() & CHAR_CLASS_FLAG_IDLE_VARIANTS) != 0);
    view->SetScale(CharScaleChecked(view->m_agentId, scale), true);
    s_CloseModel(model);
    // ApplyHeldItems below can return before it writes a slot (held kind 3 without a type 2 or 27
    // item), so the new composite gets its hand items here. m_heldItem may hold an id the item
    // client does not know, hence the check.
    for (uint32_t hand = 0; hand < 2; ++hand) {
        const uint32_t item = view->m_heldItem[hand];
        if (item && view->m_formComposite && ItemCliValidate(item))
            CompositeSetSlotItem(view->m_formComposite, hand, item, 0);
    }
    uint32_t sequenceId = 0;
    int32_t sequenceIndex = 0;
    if (AnimLookup(view->m_formAnimData, view->m_weaponClass, CHAR_ANIM_FORM_ENTRY, &sequenceId, &sequenceIndex))
        PlayAnimationById(view, CHAR_ANIM_FORM_ENTRY);
    else
        CharViewPlayIdle(view);
    // The order matters: ApplyHeldItems may put the item into slot 0, and ApplyCarriedWeapon then
    // takes it out again if it is carried.
    ApplyHeldItems(view);
    ApplyCarriedWeapon(view);
}

// Goes back to the character's own composite, which may have been rebuilt while the form was worn.
// m_formComposite is cleared before the hands are applied, so that s_SetSlot no longer writes to
// it.
void LeaveMonsterForm(CCharView *view) {
    s_DetachForRebuild(view);
    AnimDataRelease(view->m_formAnimData);
    view->m_formAnimData = nullptr;
    HandleCloseSafe(HandleToRec(view->m_formComposite));
    view->m_formComposite = nullptr;
    // A character whose composite could not be made (missing composite
    // data) goes on without a model.
    if (!view->m_composite)
        AvLogf(2, u"(AgentId=%u) leaves its monster form without a composite", view->m_agentId);
    HModel model = view->m_composite ? CompositeGetModel(view->m_composite) : nullptr;
    view->SetModel(model);
    if (view->IsPlayer() && s_FixedPlayerModelMap())
        CharViewAttachPlayerModel(view);
    // When BuildAppearance runs during a form it puts the checked scale on the model itself; that
    // scale is read back here.
    if (model)
        view->SetScale(ModelGetScale(model), false);
    s_CloseModel(model);
    view->m_formModelId = 0;
    CharViewPlayIdle(view);
    ApplyHeldItems(view);
    ApplyCarriedWeapon(view);
}

void SetEquippedItem(CCharView *view, uint32_t slot, uint32_t item) {
    if (!ItemCliValidate(item)) {
        // The name comes from the server: it goes into the line only when coded soundly.
        const char16_t *name = CharCliAgentGetName(view->m_agentId);
        if (name && TextValidateCoded(name))
            AvLogAgentf(2, name, u"(AgentId=%d) equipped unreported item #%d", int(view->m_agentId), int(item));
        else
            AvLogf(2, u"(AgentId=%d) equipped unreported item #%d", int(view->m_agentId), int(item));
        return;
    }
    if (slot >= EQUIP_SLOTS) {
        AvLogf(2, u"(AgentId=%u) item #%u for equip slot %u ignored", view->m_agentId, item, slot);
        return;
    }
    const uint32_t status = view->m_dataVisible.status;
    // The hands are recorded whatever the status says, so the right item can appear once a special
    // object or carrying ends.
    if (slot <= 1) {
        if (slot == 0)
            SetHeldItems(view, item, view->m_heldItem[1]);
        else
            SetHeldItems(view, view->m_heldItem[0], item);
        if (status & CHAR_STATUS_HELD_OBJECT) {
            ApplyHeldItems(view);
            return;
        }
        if (slot == 0 && (status & CHAR_STATUS_WEAPON_CARRIED)) {
            ApplyCarriedWeapon(view);
            return;
        }
    }
    s_SetSlotBoth(view, slot, item);
}

void ClearEquippedItem(CCharView *view, uint32_t slot) {
    if (slot >= EQUIP_SLOTS) {
        AvLogf(2, u"(AgentId=%u) equip slot %u to clear ignored", view->m_agentId, slot);
        return;
    }
    if (slot == 0 && view->m_heldType[0] != CHAR_HELD_NONE)
        SetHeldItems(view, 0, view->m_heldItem[1]);
    else if (slot == 1 && view->m_heldType[1] != CHAR_HELD_NONE)
        SetHeldItems(view, view->m_heldItem[0], 0);
    const uint32_t status = view->m_dataVisible.status;
    if (slot <= 1 && (status & CHAR_STATUS_HELD_OBJECT)) {
        ApplyHeldItems(view);
        // With both hands now empty, ApplyHeldItems returns without writing the slots unless the
        // kind is 5, and the old item would stay in view.
        if (!view->m_heldItem[slot])
            s_SetSlotBoth(view, slot, 0);
        return;
    }
    if (slot == 0 && (status & CHAR_STATUS_WEAPON_CARRIED)) {
        ApplyCarriedWeapon(view);
        if (!view->m_heldItem[0])
            s_SetSlotBoth(view, 0, 0);
        return;
    }
    s_SetSlotBoth(view, slot, 0);
}

// Players wear the colour through their composite, with a guild cape or on its own; other
// characters get a tint effect on the model.
void RefreshTeamColour(CCharView *view) {
    if (!view->IsAnimated())
        return;
    const uint32_t team = view->m_data ? view->m_data->teamColour : 0;
    const bool teamMap = (AvMapGetMissionFlags() & MISSION_FLAG_TEAMS) != 0;
    const bool shown = (teamMap && team) || !(view->m_charFlags & CHAR_FLAG_TEAM_HIDDEN);
    const uint32_t colour = CharTeamColourShown(team, teamMap, (view->m_charFlags & CHAR_FLAG_TEAM_HIDDEN) != 0);
    if (view->IsPlayer()) {
        if (view->m_composite) {
            CompositeClearEmblem(view->m_composite);
            const uint32_t mapColour = teamMap ? colour : 0;
            const uint32_t guild = view->m_data ? view->m_data->guildId : 0;
            // Guild id 0 would name the client's own guild.
            const uint32_t *cape = shown && guild ? GuildCliGuildGetCape(guild) : nullptr;
            if (cape) {
                const CompositeTabard tabard{cape[0], cape[1], cape[2], cape[3], cape[4], cape[5], cape[6]};
                CompositeSetTabard(view->m_composite, tabard, mapColour);
            } else if (shown && mapColour) {
                CompositeSetTeamColor(view->m_composite, mapColour);
            }
        }
    } else if (colour && teamMap) {
        // A glow keeps its own colour.
        if (!(view->m_charFlags & CHAR_FLAG_GLOW) && view->m_model) {
            // The colour has alpha in its top byte, while the effect is given red, green, blue,
            // alpha: 0xFF804020 becomes about 0.50, 0.25, 0.13, 1.
            const uint32_t argb = ConstColorGetTeamColor(colour);
            ModelEffectAdd(view->m_model, MODEL_EFFECT_TINT);
            s_SetEffectColour(view->m_model, float(argb >> 16 & 0xFF) / 255.0f, float(argb >> 8 & 0xFF) / 255.0f,
                              float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
        }
        view->m_charFlags |= CHAR_FLAG_TEAM_TINT;
    } else if ((view->m_charFlags & CHAR_FLAG_TEAM_TINT) && !(view->m_charFlags & CHAR_FLAG_GLOW)) {
        if (view->m_model)
            ModelEffectRemove(view->m_model, MODEL_EFFECT_TINT);
        view->m_charFlags &= ~CHAR_FLAG_TEAM_TINT;
    }
    if (view->IsNameTagShown())
        view->RefreshNameTag(view->m_viewFlags, view->m_viewFlags, true);
}

// Uses the same tint effect as the team colour. Both flags are set even without a model, and the
// glow flag keeps RefreshTeamColour from recolouring or removing the tint.
void SetGlow(CCharView *view, uint32_t glowId) {
    if (glowId >= CONST_GLOWS) {
        AvLogf(2, u"(AgentId=%u) glow %u ignored", view->m_agentId, glowId);
        return;
    }
    view->m_charFlags |= CHAR_FLAG_TEAM_TINT | CHAR_FLAG_GLOW;
    if (!view->m_model)
        return;
    const uint8_t *bytes = ConstGlowGet(glowId).bytes;
    ModelEffectAdd(view->m_model, MODEL_EFFECT_TINT);
    s_SetEffectColour(view->m_model, float(bytes[4]) / 255.0f, float(bytes[5]) / 255.0f, float(bytes[6]) / 255.0f,
                      1.0f);
}

void StartWeaponStreak(CCharView *view, uint32_t streakClass, float seconds) {
    if (!(seconds > 0) || !view->IsAnimated())
        return;
    HModel weapon = view->m_model;
    // With no known item in hand 0 the streak hangs on the character's model. Otherwise it needs
    // the slot 0 model of the form's composite, or of the character's own outside a form; without
    // one there is no streak.
    if (view->m_heldType[0] != CHAR_HELD_NONE) {
        const HComposite composite = view->m_formComposite ? view->m_formComposite : view->m_composite;
        weapon = composite ? CompositeGetSlotModel(composite, 0) : nullptr;
    }
    if (weapon)
        StreakCreate(streakClass, weapon, seconds, STREAK_FLAG_NO_HANDLE);
}

// Makes a separate composite and model at the origin and leaves the view as it is. Both results
// start as null, so a caller must be ready for null. A form is copied from its class without the
// hand items, while a player's equip slots are copied one by one.
void CopyAppearance(CCharView *view, HModel *model, HComposite *composite) {
    *model = nullptr;
    *composite = nullptr;
    const float origin[3] = {0, 0, 0};
    if (view->m_formComposite) {
        *composite = CompositeCreateNpc(view->m_agentId, view->m_formModelId, origin, model, nullptr);
    } else if (view->IsPlayer()) {
        *composite = s_AsComposite(
            CompositeCreatePlayer(0, COMPOSITE_RES_FULL, s_Appearance(view), origin, model, nullptr));
        for (uint32_t slot = 0; slot < EQUIP_SLOTS && *composite && view->m_composite; ++slot)
            if (const uint32_t item = CompositeGetSlotItem(view->m_composite, slot))
                CompositeSetSlotItem(*composite, slot, item, 0);
    } else {
        *composite = CompositeCreateNpc(view->m_agentId, view->m_charClass, origin, model, nullptr);
    }
    if (*model)
        ModelSetSequence(*model, CHAR_COPY_SEQUENCE, 0);
}

// For a player the item in the slot decides; for other characters the whole model does and the
// slot is ignored. A missing composite or model, or a player slot of 9 or more, leaves the class
// flags 0, and the result is 0x8.
uint32_t GetSlotAttachFlags(CCharView *view, uint32_t slot) {
    uint32_t classFlags = 0;
    if (view->IsPlayer()) {
        if (view->m_composite && slot < EQUIP_SLOTS)
            classFlags = CompositeGetSlotItemClassFlags(view->m_composite, slot);
    } else if (view->m_model) {
        classFlags = ModelGetClassFlags(view->m_model);
    }
    return CharSlotAttachFlags(classFlags);
}
