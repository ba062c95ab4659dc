/*
 * Shows a skill's icon as one quad that blends icon, optional grey and border, and puts its
 * changing states over it as child frames. Messages to the frame procedure either change the
 * SkillImage and drop the built icon, so that the next paint makes it anew, or create, update and
 * remove a child. Most of the overlay state is simply whether such a child exists. When children
 * that compete for the same place change, ExclusiveOverlays decides again which of them show.
 * Textures, geosets and the reference counted icon cache are shared by all icons and must be set
 * up by the class initialisation first.
 */
#include "ui/game/controls/gmctlskimage.h"

#include <algorithm>
#include <cmath>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclictx.h"
#include "const/constskill.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/controls/gmctlskcapture.h"
#include "ui/game/controls/gmctlskimageeffect.h"
#include "ui/game/controls/gmctltexturecache.h"
#include "ui/game/items/gmitem.h"
#include "ui/uiservices.h"

namespace {

constexpr uint32_t LAYER_ICON = GM_CTL_SKILL_IMAGE_LAYER_ICON;
constexpr uint32_t BIT_ICON = 1u << LAYER_ICON;
// A grey of 0x40 per channel with alpha 0xC0: blended over the icon it covers about three quarters
// of it, and the remaining quarter keeps the icon's colour visible.
constexpr uint32_t DESATURATION_FALLBACK = 0xC0404040;
constexpr uint32_t ART_TEXTURE_FLAGS = 48;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t ICON_CATEGORY = 6;
constexpr uint32_t CAPS_METRIC = 19;
constexpr uint32_t CAPS_COMPRESSED_MASK = 0x8200;
constexpr uint32_t CAPS_COMPRESSED = 0x8000;
constexpr GmCtlTextureFormat ICON_FORMAT = {GR_FORMAT_DXT1, 64, 64};
constexpr uint32_t OP_BLEND = 7;

constexpr uint32_t STYLE_TYPE_BORDER = GM_CTL_SKILL_IMAGE_STYLE_TYPE_BORDER;
constexpr uint32_t STYLE_WARN = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
constexpr uint32_t EFFECT_STYLE = GM_CTL_SKILL_IMAGE_EFFECT_STYLE;

constexpr uint32_t UI_MSG_CHAR_STATUS = 0x10000009;
constexpr uint32_t UI_MSG_CHAR_COMBO = 0x1000000a;
constexpr uint32_t UI_MSG_SELECTION = 0x10000020;
constexpr uint32_t UI_MSG_EQUIP_CHANGED = 0x100000ED;
constexpr uint32_t UI_MSG_EQUIP_REMOVED = 0x100000F0;
// These are the events that can change the outcome of EvaluateRequirements; a frame registers for
// them only with the warning style.
constexpr uint32_t WARN_BROADCASTS[] = {UI_MSG_CHAR_STATUS, UI_MSG_CHAR_COMBO, UI_MSG_SELECTION, UI_MSG_EQUIP_CHANGED,
                                        UI_MSG_EQUIP_REMOVED};

// Child frame layers.
constexpr int32_t LAYER_PENDING_FILE = 0, LAYER_REQUIREMENTS = 1, LAYER_COUNTDOWN = 2, LAYER_ADRENALINE = 3,
                  LAYER_RECHARGE = 4, LAYER_DROP_TARGET = 5, LAYER_USE_PENDING = 6, LAYER_USABLE = 7,
                  LAYER_DISABLED = 8, LAYER_ACTIVE = 9, LAYER_HOT_KEY = 10, LAYER_NOT_ALLOWED = 11,
                  LAYER_SELECTED = 12, LAYER_HOVER = 13, LAYER_CAPTURE = 14;

// State of one icon. Material and model are built on demand, and null means that the next
// BuildIcon has to make them. Overlays are not recorded here, since the child frames themselves
// are the record.
struct SkillImage {
    FrameId frameId;
    uint32_t desaturated = 0;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    uint32_t skillId = 0;
    // While this is not 0, the icon holds one cache reference on the file, which has to be
    // released exactly once, by the next skill change or on destruction.
    uint32_t m_skillIconFileId = 0;
    // Only the wish of the owner; the usable overlay appears when no competing overlay is in the
    // way.
    uint32_t usable = 0;
    // Agent whose weapon is checked, and whose target too if it is the controlled agent; 0 turns
    // both checks off.
    uint32_t agentId = 0;
};

// ------------------------------------------------------------ class statics

CGmCtlTextureCache *s_iconTextureCache;
uint32_t s_iconTextureCacheReferenceCount;

HGrTexture sm_desaturationFallbackTexture;
HGrTexture sm_framesTexture;
HGrMaterial sm_emptySkillMaterial;
HGrMaterial sm_emptySkillDesaturatedMaterial;
// One quad per border style. They share the unit square and the icon coordinates and differ only
// in the border cell their second coordinates select.
HGrGeoset sm_iconGeosets[GM_CTL_SKILL_IMAGE_BORDER_STYLES];

// Cell origins in the 256 x 256 border atlas by border style.
constexpr uint32_t BORDER_CELLS[GM_CTL_SKILL_IMAGE_BORDER_STYLES][2] = {
    {0, 56},  {56, 56},  {112, 56}, {168, 56}, {0, 112},  {56, 112},
    {112, 0}, {168, 0},  {0, 0},    {56, 0},   {112, 112}, {168, 112},
};
// Half a texel of a 256 texel atlas is 0.5 / 256 = 1 / 512.
constexpr float ATLAS = 256, CELL = 56, HALF_TEXEL = 1.0f / 512;
// Cuts one sixteenth off each side of the icon. For a 64 texel icon that is 4 texels a side,
// leaving 56, the size of a border cell.
constexpr float ICON_IN = 0.0625f, ICON_OUT = 0.9375f;

// The field order has to match the vertex format given to GrGeosetCreate: position, then the
// icon's coordinates, then the border's.
struct IconVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
};
// Two triangles over four corners ordered as x0 y0, x1 y0, x0 y1, x1 y1. Both quad builders in the
// code list their corners in this order.
constexpr uint16_t QUAD_INDICES[6] = {0, 2, 1, 1, 2, 3};

HGrGeoset BuildGeoset(uint32_t index) {
    const float c = float(BORDER_CELLS[index][0]), r = float(BORDER_CELLS[index][1]);
    const float u0 = c / ATLAS + HALF_TEXEL, u1 = (c + CELL) / ATLAS - HALF_TEXEL;
    const float vTop = r / ATLAS + HALF_TEXEL, vBottom = (r + CELL) / ATLAS - HALF_TEXEL;
    // v runs downwards: the bottom row (y 0) takes the larger v.
    const IconVertex v[4] = {
        {0, 0, 0, ICON_IN, ICON_OUT, u0, vBottom},
        {1, 0, 0, ICON_OUT, ICON_OUT, u1, vBottom},
        {0, 1, 0, ICON_IN, ICON_IN, u0, vTop},
        {1, 1, 0, ICON_OUT, ICON_IN, u1, vTop},
    };
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(2), v, 6, QUAD_INDICES, 0);
}

// One pass: the icon (its alpha times the model's opacity), the grey of a
// desaturated icon over it by the grey's alpha, then the border over both by
// the border's alpha through the geoset's second coordinates; the result is
// blended over what is below.
HGrMaterial BuildMaterial(HGrTexture icon, bool desaturated) {
    constexpr uint32_t ARGS_ICON = 0x203;      // colour: texture; alpha: texture times the constant
    constexpr uint32_t ARGS_OVER = 0x1;        // texture over what the stages before made
    constexpr uint32_t OP_SELECT = 0, OP_MODULATE = 13, OP_OVER = 7, OP_KEEP = GR_TEXOP_SELECT_CURRENT;
    constexpr uint32_t CLAMP = GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V;
    // The arrays below have three entries, but a normal icon uses two stages: its border sits in
    // the second place and the third entry is ignored.
    const uint32_t stages = desaturated ? 3 : 2;
    const HGrTexture textures[3] = {icon, desaturated ? sm_desaturationFallbackTexture : sm_framesTexture,
                                    sm_framesTexture};
    const uint32_t args[3] = {ARGS_ICON, ARGS_OVER, ARGS_OVER};
    const uint32_t colorOps[3] = {OP_SELECT, OP_OVER, OP_OVER};
    // Only the first stage sets alpha. The later ones keep it, so the grey and the border cannot
    // make the icon more or less opaque.
    const uint32_t alphaOps[3] = {OP_MODULATE, OP_KEEP, OP_KEEP};
    const uint32_t flags[3] = {CLAMP, CLAMP, CLAMP};
    // The border reads the second coordinate set, whichever stage it ends up in.
    const int32_t sets[3] = {0, desaturated ? 0 : 1, 1};
    return GrMaterialCreatePasses(1, &OP_BLEND, &stages, stages, args, textures, colorOps, alphaOps, flags, sets,
                                  nullptr, MATERIAL_FLAGS, 0);
}

// For code that needs the cache to exist; GmCtlSkillImageGetCache may return null instead.
CGmCtlTextureCache *Cache() {
    ASSERTMSG(s_iconTextureCache, "s_iconTextureCache");
    return s_iconTextureCache;
}

// The order matters. The cache reference comes first because icons are fetched through it, both
// textures exist before BuildMaterial reads them from the statics, and the conversion format is
// chosen before the first icon is acquired. The asserts catch a second initialisation without a
// shutdown between.
void ClassInit() {
    GmCtlSkillImageCacheAcquire();
    ASSERTMSG(!sm_desaturationFallbackTexture, "!sm_desaturationFallbackTexture");
    sm_desaturationFallbackTexture = GrTextureCreateSolid(&DESATURATION_FALLBACK);
    ASSERTMSG(!sm_framesTexture, "!sm_framesTexture");
    char16_t path[3];
    BuildArchiveFilePath(GM_CTL_SKILL_IMAGE_ART_BORDERS, path);
    sm_framesTexture = GrTextureCreateFromFile(path, ART_TEXTURE_FLAGS);
    // Devices without compressed icon support keep every icon in one small
    // compressed format. Without a device there is nothing to convert for.
    const uint32_t caps = GrDeviceExists() ? GrDeviceGetMetric(nullptr, CAPS_METRIC) : CAPS_COMPRESSED;
    // Both bits count: 0x8000 has to be set and 0x200 clear. A value with 0x8200 therefore also
    // switches the conversion on.
    if ((caps & CAPS_COMPRESSED_MASK) != CAPS_COMPRESSED)
        Cache()->SetConversionFormat(&ICON_FORMAT);
    HGrTexture empty = nullptr;
    Cache()->Acquire(GM_CTL_SKILL_IMAGE_ART_EMPTY, &empty);
    ASSERTMSG(!sm_emptySkillMaterial, "!sm_emptySkillMaterial");
    sm_emptySkillMaterial = BuildMaterial(empty, false);
    ASSERTMSG(!sm_emptySkillDesaturatedMaterial, "!sm_emptySkillDesaturatedMaterial");
    sm_emptySkillDesaturatedMaterial = BuildMaterial(empty, true);
    // Closes only the texture handle; the cache's reference on the empty icon's file stays until
    // ClassShutdown.
    if (empty)
        GrTextureClose(empty);
    for (uint32_t i = 0; i < GM_CTL_SKILL_IMAGE_BORDER_STYLES; ++i) {
        ASSERTMSG(!sm_iconGeosets[i], "!sm_iconGeosets[i]");
        sm_iconGeosets[i] = BuildGeoset(i);
    }
}

void ClassShutdown() {
    GrTextureClose(sm_desaturationFallbackTexture);
    sm_desaturationFallbackTexture = nullptr;
    // Has to come before the cache reference is given up at the end, since that may delete the
    // cache.
    Cache()->Release(GM_CTL_SKILL_IMAGE_ART_EMPTY);
    for (HGrMaterial *m :
         {&sm_emptySkillMaterial, &sm_emptySkillDesaturatedMaterial}) {
        if (*m)
            GrMaterialClose(*m);
        *m = nullptr;
    }
    if (sm_framesTexture)
        GrTextureClose(sm_framesTexture);
    sm_framesTexture = nullptr;
    // The statics are set to null after closing, which a later ClassInit asserts.
    for (HGrGeoset &g : sm_iconGeosets) {
        HandleCloseSafe(HandleToRec(g));
        g = nullptr;
    }
    GmCtlSkillImageCacheRelease();
}

// ------------------------------------------------------------ icon model

void CloseIcon(SkillImage *s) {
    // Drops the built icon but not the file reference, so the same skill can be rebuilt, for
    // example after a change of desaturation. The null handles are what makes BuildIcon work
    // again.
    if (s->model)
        HandleClose(HandleToRec(s->model));
    if (s->material)
        GrMaterialClose(s->material);
    s->model = nullptr;
    s->material = nullptr;
}

// Fills in only what is missing, so repeated calls cost little. If the model cannot be created it
// stays null, and the next call tries again with the material already made.
void BuildIcon(SkillImage *s, uint32_t styles) {
    if (!s->material) {
        if (s->m_skillIconFileId) {
            HGrTexture icon = nullptr;
            // The file reference was taken when the skill was set; the texture handle obtained
            // here is separate and closed as soon as the material is built.
            Cache()->Get(s->m_skillIconFileId, &icon);
            s->material = BuildMaterial(icon, s->desaturated);
            if (icon)
                GrTextureClose(icon);
        } else {
            HGrMaterial empty = s->desaturated ? sm_emptySkillDesaturatedMaterial : sm_emptySkillMaterial;
            // Takes a handle of its own to the shared empty material, so that CloseIcon can close
            // it like any other without ending the shared one.
            s->material = empty ? HandleFromRec<HGrMaterial>(HandleDuplicate(HandleToRec(empty))) : nullptr;
        }
    }
    if (!s->model && s->material) {
        // The border follows the skill and the frame's styles, so a model is valid only for the
        // skill it was built for.
        HandleRec *geoset = HandleToRec(sm_iconGeosets[GmCtlSkillImageGetBorderIndex(s->skillId, styles)]);
        s->model = GrModelCreate(1, &geoset, &s->material, nullptr, nullptr);
        if (s->model)
            GrModelSetCategory(s->model, ICON_CATEGORY);
    }
}

void ScaleModel(HGrModel model, const FrameRect &r) {
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes;
    // the model then keeps its previous transform.
    if (!(w > 0) || !(h > 0))
        return;
    // The quad is a unit square, so the size is the scale and the lower corner the offset. For a
    // rectangle from 10, 20 to 58, 68 the corner 1, 1 becomes 48 + 10, 48 + 20.
    const float scale[3] = {w, h, 1}, at[3] = {r.x0, r.y0, 0};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleTranslate(GR_TRANSFORM_WORLD, scale, at);
    GrModelSetTransform(model, 0);
}

// ------------------------------------------------------------ children

FrameId Child(const SkillImage *s, int32_t code) {
    // A result of 0 means that there is no such child, which the callers read as that state being
    // off.
    return FrameGetChild(s->frameId, code);
}

FrameId MakeChild(SkillImage *s, int32_t code, FrameProc proc, int32_t layer, uintptr_t param = 0,
                  uint32_t styles = EFFECT_STYLE) {
    // An existing child is returned as it is; the procedure, layer, parameter and styles passed in
    // then have no effect.
    if (const FrameId existing = Child(s, code))
        return existing;
    const FrameId child = FrameCreate(s->frameId, styles, code, proc, param, nullptr);
    FrameSetLayer(child, layer);
    // The overlays are for display only, so they keep no mouse flags.
    FrameSetMouseFlags(child, 0, ~0u);
    return child;
}

// Tells whether there was a child, so callers can skip ExclusiveOverlays when nothing changed.
bool RemoveChild(SkillImage *s, int32_t code) {
    const FrameId child = Child(s, code);
    if (child)
        FrameDestroy(child);
    return child != 0;
}

// Shows or removes a child; true when that changed.
bool ToggleChild(SkillImage *s, int32_t code, bool show, FrameProc proc, int32_t layer) {
    if (show == (Child(s, code) != 0))
        return false;
    if (show)
        MakeChild(s, code, proc, layer);
    else
        RemoveChild(s, code);
    return true;
}

// Settles which competing overlays show. Not allowed hides the others, recharge hides use pending,
// and a visible use pending hides adrenaline. Recharge does not hide adrenaline: with recharge,
// use pending and adrenaline all present, the first and the last show. Losers are hidden rather
// than destroyed, so they return when the winner goes away.
void ExclusiveOverlays(SkillImage *s) {
    const FrameId notAllowed = Child(s, GM_CTL_SKILL_IMAGE_CHILD_NOT_ALLOWED);
    const FrameId recharge = Child(s, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
    const FrameId usePending = Child(s, GM_CTL_SKILL_IMAGE_CHILD_USE_PENDING);
    const FrameId adrenaline = Child(s, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE);
    const FrameId requirements = Child(s, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS);
    const bool show4 = notAllowed != 0;
    const bool show12 = recharge && !show4;
    const bool show9 = usePending && !show4 && !show12;
    const bool show1 = adrenaline && !show4 && !show9;
    if (notAllowed)
        FrameShow(notAllowed, 1);
    if (recharge)
        FrameShow(recharge, show12);
    if (usePending)
        FrameShow(usePending, show9);
    if (adrenaline)
        FrameShow(adrenaline, show1);
    // The requirements child is asked because it holds the last evaluated result; without that
    // child nothing has failed.
    uint32_t failed = 0;
    if (requirements)
        FrameSendMsg(requirements, GM_CTL_SKILL_REQUIREMENTS_MSG_GET_FAILED, nullptr, &failed);
    const bool any = show4 || show12 || show9 || show1 || failed;
    // Unlike the others this overlay is created and destroyed here, since the wish behind it is
    // kept in the usable field.
    if (s->usable && !any)
        MakeChild(s, GM_CTL_SKILL_IMAGE_CHILD_USABLE, GmCtlSkillUsableProc, LAYER_USABLE);
    else
        RemoveChild(s, GM_CTL_SKILL_IMAGE_CHILD_USABLE);
}

// ------------------------------------------------------------ requirements

uint32_t AgentInventory(uint32_t agentId) {
    return agentId ? GmItemGetAgentInventory(agentId) : 0;
}

// Translates an item type into the bit that a skill's attackCompat mask uses. Types 22 and 26
// share a bit, and an unlisted type gives 0, which matches no mask.
uint32_t WeaponBit(uint32_t itemType) {
    switch (itemType) {
    case 2: return 0x1;
    case 5: return 0x2;
    case 15: return 0x10;
    case 22:
    case 26: return 0x4;
    case 27: return 0x80;
    case 32: return 0x8;
    case 35: return 0x20;
    case 36: return 0x40;
    default: return 0;
    }
}

// The combo state takes precedence over the type: state 3 with type 6 gives 0, not 3. The type
// counts only for other states.
uint32_t ProvidedCombo(const ConstSkill &skill) {
    switch (skill.comboState) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 0;
    default: break;
    }
    switch (skill.type) {
    case 4: return 4;
    case 6: return 3;
    case 25: return 5;
    default: return GM_CTL_SKILL_COMBO_NONE;
    }
}

// Reduces a weapon mask to the one type that is displayed. The two groups are tested first,
// because the table would report just one member of them: 0xb9 contains 0x1 and would otherwise
// give 0 instead of 4. For other masks the first table entry that matches wins, so 0x18 gives 2; a
// mask of 0 means no requirement.
uint32_t RequiredWeapon(uint32_t f) {
    if ((f & 0xb9) == 0xb9)
        return 4;
    if ((f & 0x46) == 0x46)
        return 5;
    static const uint32_t BITS[][2] = {{0x1, 0}, {0x2, 1}, {0x8, 2}, {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};
    for (const auto &b : BITS)
        if (f & b[0])
            return b[1];
    return SKILL_STIPULATIONS_WEAPON_TYPES;
}

// Works out what the skill provides and requires, then creates, updates or removes the
// requirements child. It reads the agent, skill, target and equipment afresh each time, so it can
// be called after any change to them.
void EvaluateRequirements(SkillImage *s, uint32_t styles) {
    GmCtlSkillRequirements r{GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_COMBO_NONE, SKILL_STIPULATIONS_WEAPON_TYPES, 0};
    bool comboFailed = false, weaponFailed = false;
    if (s->skillId) {
        const ConstSkill &skill = ConstSkillGet(s->skillId);
        r.providedCombo = ProvidedCombo(skill);
        const uint32_t required = skill.comboLink & 0x1f;
        // Limited to the controlled agent because the check looks at the current target selection,
        // which belongs to that agent.
        if (s->agentId && s->agentId == AvGetControlledAgent() && required) {
            const uint32_t target = AvSelectGetTarget();
            // Stays 0 without a target or with one of another allegiance than 2 or 3, so that any
            // required bit then counts as failed.
            uint32_t satisfied = 0;
            if (target && AvAgentExists(target)) {
                const uint32_t allegiance = AvCharGetAllegiance(target);
                if (allegiance == 2 || allegiance == 3) {
                    const uint32_t combo = AvCharGetComboState(target);
                    const uint32_t status = AvCharGetStatus(target);
                    // Rebuilds the target's state in the bit layout of the skill's requirement:
                    // its combo state fills the lowest three bits and two status bits fill the
                    // next two.
                    satisfied = (combo == 3 ? 0x1 : 0) | (combo == 1 ? 0x2 : 0) | (combo == 2 ? 0x4 : 0) |
                                (status & 0x80 ? 0x8 : 0) | (status & 0x800 ? 0x10 : 0);
                }
            }
            // One requirement is displayed even if several bits are set, picked in the order 2, 4,
            // 1, 8 and then the last one.
            r.requiredCombo = required & 2 ? 1 : required & 4 ? 2 : required & 1 ? 0 : required & 8 ? 3 : 4;
            // Every required bit has to be met. With 0xA required and a target in combo state 1
            // but without status 0x80, satisfied is 0x2, the bit 0x8 is left over and the check
            // fails.
            comboFailed = (required & ~satisfied) != 0;
        }
        if (s->agentId) {
            const uint32_t f = skill.attackCompat;
            r.requiredWeaponType = RequiredWeapon(f);
            // An observer still gets the required type worked out, but the weapon never counts as
            // failed.
            if (r.requiredWeaponType != SKILL_STIPULATIONS_WEAPON_TYPES && !MissionCliIsObserver()) {
                const uint32_t inventory = AgentInventory(s->agentId);
                uint32_t visible = 0;
                const uint32_t item = inventory ? ItemCliInventoryGetEquipSlot(inventory, 0, &visible) : 0;
                const ItemCliData *data = item ? ItemCliGetItemData(item) : nullptr;
                // One matching bit is enough: a mask of 0x18 accepts item type 32, whose bit is
                // 0x8, and fails for type 2 with 0x1. An empty weapon slot gives 0 and fails as
                // well.
                weaponFailed = !(f & (data ? WeaponBit(data->type) : 0));
            }
        }
    }
    // With the warning style only failed requirements stay visible. Without it a combo requirement
    // is shown whether met or not, the weapon is never shown, and nothing is reported as failed.
    if (styles & STYLE_WARN) {
        if (!comboFailed)
            r.requiredCombo = GM_CTL_SKILL_COMBO_NONE;
        if (!weaponFailed)
            r.requiredWeaponType = SKILL_STIPULATIONS_WEAPON_TYPES;
        r.failed = comboFailed || weaponFailed;
    } else {
        r.requiredWeaponType = SKILL_STIPULATIONS_WEAPON_TYPES;
    }
    if (r.providedCombo == GM_CTL_SKILL_COMBO_NONE && r.requiredCombo == GM_CTL_SKILL_COMBO_NONE &&
        r.requiredWeaponType == SKILL_STIPULATIONS_WEAPON_TYPES) {
        // With nothing to display the child goes away, and the overlays are settled again because
        // its failure may have held back the usable overlay.
        if (RemoveChild(s, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS))
            ExclusiveOverlays(s);
        return;
    }
    const FrameId child =
        MakeChild(s, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS, GmCtlSkillRequirementsProc, LAYER_REQUIREMENTS);
    // The child reports whether the new values made a difference, which spares the overlays
    // needless work.
    uint32_t changed = 0;
    FrameSendMsg(child, GM_CTL_SKILL_REQUIREMENTS_MSG_SET, &r, &changed);
    if (changed)
        ExclusiveOverlays(s);
}

// ------------------------------------------------------------ messages

void SetSkill(SkillImage *s, uint32_t skillId, uint32_t styles) {
    ASSERTMSG(skillId < SKILLS, "skillId < SKILLS");
    // The same skill again is ignored, which avoids a rebuild and a second round of cache
    // references.
    if (skillId == s->skillId)
        return;
    CloseIcon(s);
    FrameInvalidateLayers(s->frameId, BIT_ICON);
    // This overlay was made for the old skill's file; removing it lets the next paint check the
    // new file and pass its id.
    RemoveChild(s, GM_CTL_SKILL_IMAGE_CHILD_PENDING_FILE);
    if (s->m_skillIconFileId)
        Cache()->Release(s->m_skillIconFileId);
    s->m_skillIconFileId = 0;
    s->skillId = skillId;
    // A skill record without an icon file shows the empty-slot icon in the
    // skill's border.
    if (skillId && (s->m_skillIconFileId = UiSkillGetIconFile(skillId)) != 0)
        Cache()->Acquire(s->m_skillIconFileId, nullptr);
    // A running countdown outlives the change of skill, so its colour has to be brought up to date
    // here.
    if (const FrameId countdown = Child(s, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN))
        FrameSendMsg(countdown, GM_CTL_SKILL_COUNTDOWN_MSG_COLOR,
                     reinterpret_cast<const void *>(uintptr_t(GmCtlSkillImageGetTypeColor(skillId, styles))), nullptr);
    // Comes last because it reads the skill id stored above.
    EvaluateRequirements(s, styles);
}

void SetAdrenaline(SkillImage *s, const GmCtlSkillImageAdrenaline *a) {
    const uint32_t current = a ? a->current : 0, maximum = a ? a->maximum : 0;
    // A null message counts as 0 of 0 and removes the overlay, as does a full bar. Past this point
    // maximum is above current and so at least 1, which keeps the division below valid; 30 of 80
    // gives 0.375.
    if (current >= maximum) {
        if (RemoveChild(s, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE))
            ExclusiveOverlays(s);
        return;
    }
    const bool made = !Child(s, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE);
    const FrameId child = MakeChild(s, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE, GmCtlSkillAdrenalineProc, LAYER_ADRENALINE);
    const float fraction = float(current) / float(maximum);
    FrameSendMsg(child, GM_CTL_SKILL_ADRENALINE_MSG_FRACTION, &fraction, nullptr);
    // A new fraction does not affect which overlays show, so only the creation of the child needs
    // this.
    if (made)
        ExclusiveOverlays(s);
}

void SetCountdown(SkillImage *s, const GmCtlSkillImageCountdown *c, uint32_t styles) {
    // Null, zero, negative and NaN values all end the countdown. It takes no part in
    // ExclusiveOverlays and can appear beside any of those overlays.
    if (!c || !(c->value > 0)) {
        RemoveChild(s, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN);
        return;
    }
    FrameId child = Child(s, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN);
    if (!child) {
        child = MakeChild(s, GM_CTL_SKILL_IMAGE_CHILD_COUNTDOWN, GmCtlSkillCountdownProc, LAYER_COUNTDOWN);
        // The colour is sent once on creation; SetSkill sends it again when the skill changes.
        FrameSendMsg(child, GM_CTL_SKILL_COUNTDOWN_MSG_COLOR,
                     reinterpret_cast<const void *>(uintptr_t(GmCtlSkillImageGetTypeColor(s->skillId, styles))),
                     nullptr);
    }
    const float values[2] = {c->value, c->maximum};
    FrameSendMsg(child, GM_CTL_SKILL_COUNTDOWN_MSG_VALUE, values, nullptr);
}

void SetRecharge(SkillImage *s, const GmCtlSkillImageRecharge *r) {
    // Clears the recharge from outside. A recharge that runs out reports through a child
    // notification instead, which the frame procedure handles in the same way.
    if (!r || !(r->secondsLeft > 0)) {
        if (RemoveChild(s, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE))
            ExclusiveOverlays(s);
        return;
    }
    const bool made = !Child(s, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
    const FrameId child = MakeChild(s, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE, GmCtlSkillRechargeProc, LAYER_RECHARGE);
    const float values[2] = {r->secondsLeft, r->total};
    // Sent for an existing child too, so a new message restarts the recharge with the new times.
    FrameSendMsg(child, GM_CTL_SKILL_RECHARGE_MSG_START, values, nullptr);
    if (made)
        ExclusiveOverlays(s);
}

void SetHotKey(SkillImage *s, uint32_t key) {
    // The bound includes GM_CTL_SKILL_IMAGE_KEY_NONE, which is a valid argument and removes the
    // label.
    ASSERTMSG(key <= GM_CTL_SKILL_IMAGE_KEY_NONE, "key <= KEYS");
    if (key == GM_CTL_SKILL_IMAGE_KEY_NONE) {
        RemoveChild(s, GM_CTL_SKILL_IMAGE_CHILD_HOT_KEY);
        return;
    }
    const bool made = !Child(s, GM_CTL_SKILL_IMAGE_CHILD_HOT_KEY);
    const FrameId child = MakeChild(s, GM_CTL_SKILL_IMAGE_CHILD_HOT_KEY, GmCtlSkillHotKeyProc, LAYER_HOT_KEY, 0,
                                    GM_CTL_SKILL_IMAGE_EFFECT_STYLE_HOT_KEY);
    FrameSendMsg(child, GM_CTL_SKILL_HOT_KEY_MSG_KEY, reinterpret_cast<const void *>(uintptr_t(key)), nullptr);
    // The label is placed only when a size message arrives, so a new one has to ask for a layout;
    // a change of key leaves its place alone.
    if (made)
        FrameInvalidateLayout(s->frameId);
}

void PlaceHotKey(SkillImage *s, const FrameMsgSize *size) {
    const FrameId child = Child(s, GM_CTL_SKILL_IMAGE_CHILD_HOT_KEY);
    if (!child)
        return;
    // The placing call gets a copy, so the message's rectangle stays as it was.
    FrameRect margins = size->rect;
    FrameMarginsPlace(child, FrameMarginsParams::BOTTOM | FrameMarginsParams::RIGHT, &margins, nullptr);
}

void Paint(SkillImage *s, const FrameMsgHdr *hdr, const FrameMsgPaint *paint) {
    if (!(paint->layers & BIT_ICON))
        return;
    // The icon is built here, not when the skill is set, so several changes between two paints
    // cost one build.
    BuildIcon(s, hdr->styles);
    if (s->model) {
        ScaleModel(s->model, paint->client);
        FrameContentAddModels(s->frameId, 1, &s->model, LAYER_ICON);
    }
    // Checked whenever the icon layer is painted, until the overlay exists. The file id goes along
    // as the child's parameter.
    if (s->m_skillIconFileId && !Child(s, GM_CTL_SKILL_IMAGE_CHILD_PENDING_FILE) &&
        !FileExists(nullptr, s->m_skillIconFileId, 0))
        MakeChild(s, GM_CTL_SKILL_IMAGE_CHILD_PENDING_FILE, GmCtlSkillPendingFileProc, LAYER_PENDING_FILE,
                  s->m_skillIconFileId);
}

void OnBroadcast(SkillImage *s, const FrameMsgHdr *hdr, const void *msg) {
    const auto *words = static_cast<const uint32_t *>(msg);
    switch (hdr->msgId) {
    case UI_MSG_CHAR_STATUS:
        // Of all agents only the target's status enters the evaluation.
        if (words && words[0] == AvSelectGetTarget())
            EvaluateRequirements(s, hdr->styles);
        break;
    case UI_MSG_CHAR_COMBO:
    // Not filtered by agent: either event can change the outcome for the current target.
    case UI_MSG_SELECTION:
        EvaluateRequirements(s, hdr->styles);
        break;
    case UI_MSG_EQUIP_CHANGED:
    case UI_MSG_EQUIP_REMOVED:
        // Only changes in this agent's inventory matter, and only with 0 in the third word, the
        // same slot number the weapon check reads.
        if (words && words[0] == AgentInventory(s->agentId) && words[2] == 0)
            EvaluateRequirements(s, hdr->styles);
        break;
    default:
        break;
    }
}

bool Flag(const void *msg) {
    // The message pointer itself is the boolean and is not dereferenced.
    return reinterpret_cast<uintptr_t>(msg) != 0;
}

}  // namespace

// ------------------------------------------------------------ procedure

int32_t GmCtlSkillImageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    // Class messages and those outside the instance's lifetime find no instance, which is why the
    // cases below test s before using it.
    SkillImage *s = hdr->param && *hdr->param ? CtlInstanceGet<SkillImage>(hdr) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        ClassInit();
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        ClassShutdown();
        return 0;
    case FRAME_MSG_CREATE:
        s = CtlInstanceCreate<SkillImage>(hdr, SkillImage{id});
        // Without the warning style the frame does not listen for these events; it evaluates only
        // when it is created or its skill or agent changes.
        if (hdr->styles & STYLE_WARN)
            for (uint32_t msgId : WARN_BROADCASTS)
                FrameRegisterMsg(id, msgId);
        EvaluateRequirements(s, hdr->styles);
        break;
    case FRAME_MSG_DESTROY:
        if (s) {
            // The icon's handles are closed before its file reference, and the instance is freed
            // last because both are read from it.
            CloseIcon(s);
            if (s->m_skillIconFileId)
                Cache()->Release(s->m_skillIconFileId);
            CtlInstanceFree(hdr, s);
        }
        break;
    case FRAME_MSG_PAINT:
        if (s)
            Paint(s, hdr, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_SIZE:
        if (s)
            PlaceHotKey(s, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The recharge has run out by itself. The overlay is removed and the others are settled
        // again, so that a hidden use pending or a held back usable overlay can appear.
        if (s && n->childCode == GM_CTL_SKILL_IMAGE_CHILD_RECHARGE && n->notifyCode == FRAME_NOTIFY_EX) {
            RemoveChild(s, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
            ExclusiveOverlays(s);
            return 0;
        }
        break;
    }
    case UI_MSG_CHAR_STATUS:
    case UI_MSG_CHAR_COMBO:
    case UI_MSG_SELECTION:
    case UI_MSG_EQUIP_CHANGED:
    case UI_MSG_EQUIP_REMOVED:
        if (s)
            OnBroadcast(s, hdr, msg);
        break;
    case GM_CTL_SKILL_IMAGE_MSG_CAPTURE:
        // The glow destroys itself when it has played.
        if (s)
            MakeChild(s, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE, GmCtlSkillCaptureProc, LAYER_CAPTURE);
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_GET_MODEL: {
        auto *result = static_cast<GmCtlSkillImageModel *>(out);
        *result = {nullptr, 0, 0, 1.0f, 1.0f};
        if (s) {
            // Builds the icon if needed, so a model can be had before the first paint. The caller
            // gets a copy, and the icon keeps its own for painting; with no model the result stays
            // null.
            BuildIcon(s, hdr->styles);
            if (s->model)
                result->model = GrModelCopy(s->model);
        }
        return 1;
    }
    case GM_CTL_SKILL_IMAGE_MSG_AGENT: {
        const uint32_t agent = uint32_t(reinterpret_cast<uintptr_t>(msg));
        if (s && agent != s->agentId) {
            s->agentId = agent;
            EvaluateRequirements(s, hdr->styles);
        }
        return 0;
    }
    case GM_CTL_SKILL_IMAGE_MSG_ADRENALINE:
        if (s)
            SetAdrenaline(s, static_cast<const GmCtlSkillImageAdrenaline *>(msg));
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_ADRENALINE_FLASH:
        // The message points to the number of seconds, so null is not allowed here. Without an
        // adrenaline overlay there is nothing to flash and the message is dropped.
        ASSERTMSG(msg, "seconds");
        if (s)
            if (const FrameId child = Child(s, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE))
                FrameSendMsg(child, GM_CTL_SKILL_ADRENALINE_MSG_FLASH, msg, nullptr);
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_DISABLED:
        if (s)
            ToggleChild(s, GM_CTL_SKILL_IMAGE_CHILD_DISABLED, Flag(msg), GmCtlSkillDisabledProc, LAYER_DISABLED);
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_DESATURATE:
        // The grey is a stage of the material, so a change means building the icon again. An
        // unchanged value is filtered out to avoid that.
        if (s && uint32_t(Flag(msg)) != s->desaturated) {
            s->desaturated = Flag(msg);
            CloseIcon(s);
            FrameInvalidateLayers(id, BIT_ICON);
        }
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_COUNTDOWN:
        if (s)
            SetCountdown(s, static_cast<const GmCtlSkillImageCountdown *>(msg), hdr->styles);
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_NOT_ALLOWED:
        // The overlays are settled only if the child really appeared or went; repeating the same
        // value does nothing.
        if (s && ToggleChild(s, GM_CTL_SKILL_IMAGE_CHILD_NOT_ALLOWED, Flag(msg), GmCtlSkillNotAllowedProc,
                             LAYER_NOT_ALLOWED))
            ExclusiveOverlays(s);
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_SELECTED:
        if (s)
            ToggleChild(s, GM_CTL_SKILL_IMAGE_CHILD_SELECTED, Flag(msg), GmCtlSkillSelectedProc, LAYER_SELECTED);
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_HOT_KEY:
        if (s)
            SetHotKey(s, uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_HOVER:
        if (s)
            ToggleChild(s, GM_CTL_SKILL_IMAGE_CHILD_HOVER, Flag(msg), GmCtlSkillHoverProc, LAYER_HOVER);
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_PENDING:
        if (s && ToggleChild(s, GM_CTL_SKILL_IMAGE_CHILD_USE_PENDING, Flag(msg), GmCtlSkillUsePendingProc,
                             LAYER_USE_PENDING))
            ExclusiveOverlays(s);
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_ACTIVE:
        if (s)
            ToggleChild(s, GM_CTL_SKILL_IMAGE_CHILD_ACTIVE, Flag(msg), GmCtlSkillActiveProc, LAYER_ACTIVE);
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_RECHARGE:
        if (s)
            SetRecharge(s, static_cast<const GmCtlSkillImageRecharge *>(msg));
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_DROP_TARGET:
        if (s)
            ToggleChild(s, GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET, Flag(msg), GmCtlSkillDropTargetProc,
                        LAYER_DROP_TARGET);
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_USABLE:
        // Stored first, since ExclusiveOverlays reads the field to decide whether the overlay may
        // show.
        if (s && uint32_t(Flag(msg)) != s->usable) {
            s->usable = Flag(msg);
            ExclusiveOverlays(s);
        }
        return 0;
    case GM_CTL_SKILL_IMAGE_MSG_SKILL:
        if (s)
            SetSkill(s, uint32_t(reinterpret_cast<uintptr_t>(msg)), hdr->styles);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ border and colour

uint32_t GmCtlSkillImageGetBorderIndex(uint32_t skillId, uint32_t styles) {
    // Borders come in pairs, the even index normal and the odd one elite. An empty slot gets the
    // plain border 8, and without the type style every skill gets 8 or 9. With the style, an elite
    // skill of type 6 and profession 10 gets 10 + 1 = 11.
    if (!skillId)
        return 8;
    const ConstSkill &skill = ConstSkillGet(skillId);
    const uint32_t elite = (skill.flags & SKILLFLAG_ELITE) ? 1 : 0;
    if (!(styles & STYLE_TYPE_BORDER))
        return 8 + elite;
    switch (skill.type) {
    case 8: return 0 + elite;
    case 6: return (skill.profession == 10 ? 10 : 2) + elite;
    case 4: return 4 + elite;
    default: return 6 + elite;
    }
}

uint32_t GmCtlSkillImageGetTypeColor(uint32_t skillId, uint32_t styles) {
    // Splits the skills by type and profession exactly as the border does, but elite makes no
    // difference. An empty slot is white, and without the type style all skills share one neutral
    // colour.
    if (!skillId)
        return 0xFFFFFFFF;
    if (!(styles & STYLE_TYPE_BORDER))
        return 0xFFC3C1BB;
    const ConstSkill &skill = ConstSkillGet(skillId);
    switch (skill.type) {
    case 4: return 0xFFE93DB5;
    case 6: return skill.profession == 10 ? 0xFFBE9F49 : 0xFFA8D438;
    case 8: return 0xFFDFB13E;
    default: return 0xFF4E9C49;
    }
}

// Builds a free-standing quad already in its final coordinates, which is why its transform is the
// identity, unlike the icon's scaled unit square. Returns null if the geoset or the model cannot
// be made; the material handle remains the caller's.
HGrModel GmCtlSkillImageCreateModel(const FrameRect &texRect, HGrMaterial material, FramePoint pos, FrameSize size) {
    ASSERTMSG(material, "material");
    struct Vertex {
        float x, y, z;
        float u, v;
    };
    const float x0 = pos.x, y0 = pos.y, x1 = pos.x + size.w, y1 = pos.y + size.h;
    const Vertex v[4] = {
        {x0, y0, 0, texRect.x0, texRect.y0},
        {x1, y0, 0, texRect.x1, texRect.y0},
        {x0, y1, 0, texRect.x0, texRect.y1},
        {x1, y1, 0, texRect.x1, texRect.y1},
    };
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), v, 6, QUAD_INDICES, 0);
    if (!geoset)
        return nullptr;
    HandleRec *geometry = HandleToRec(geoset);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // The local geoset handle is closed whether or not the model was created.
    HandleClose(geometry);
    if (model) {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrModelSetCategory(model, ICON_CATEGORY);
    }
    return model;
}

// ------------------------------------------------------------ icon cache hooks

void GmCtlSkillImageCacheAcquire() {
    // The first holder creates the cache. The icon class holds one reference and other code may
    // hold more, so the cache can outlive the class.
    if (!s_iconTextureCacheReferenceCount) {
        ASSERTMSG(!s_iconTextureCache, "!s_iconTextureCache");
        s_iconTextureCache = new CGmCtlTextureCache;
    }
    ++s_iconTextureCacheReferenceCount;
}

void GmCtlSkillImageCacheRelease() {
    ASSERTMSG(s_iconTextureCacheReferenceCount, "s_iconTextureCacheReferenceCount");
    // The last release deletes the cache, so each acquire needs exactly one release and every file
    // reference must be returned before that.
    if (!--s_iconTextureCacheReferenceCount) {
        delete s_iconTextureCache;
        s_iconTextureCache = nullptr;
    }
}

void GmCtlSkillImageCachePreload(uint32_t count, const uint32_t *fileIds) {
    CGmCtlTextureCache *cache = Cache();
    // Needs a cache reference to be held by someone; a count of 0 still runs into the assert in
    // Cache.
    for (uint32_t i = 0; i < count; ++i)
        cache->Preload(fileIds[i]);
}

void GmCtlSkillImageCacheTrim(uint32_t limit) {
    Cache()->Trim(limit);
}

CGmCtlTextureCache *GmCtlSkillImageGetCache() {
    // Null while nobody holds a reference, so callers have to check the result.
    return s_iconTextureCache;
}
