/*
 * Draws a bar of weapon set slots and switches between the sets. The bar frame owns a current and
 * a pending set in s_bars; each slot frame keeps its items, key, animation factor and model in
 * s_slots. A click, drop, key or cycle message ends in GmWeaponBarUseSet, which lights the chosen
 * slot at once, marks the set pending and sends the request. The later set or refused message
 * confirms the choice or puts the old slot back. Slots build their model on first paint, and all
 * of them share one background texture that lives as long as some bar does.
 */
#include "ui/game/hud/gmweaponbar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charcliplayer.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "pref/prapi.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/items/gmtipitem.h"
#include "ui/uiicon.h"
#include "engine/frame/frtip.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"

// A hidden set has no child frame and is skipped. Receivers read the set from the second word of
// the message, which is why the first is filled with 0.
void GmWeaponBarNotifySlots(FrameId bar, uint32_t setIndex) {
    const GmWeaponBarSetMsg msg{0, setIndex};
    for (uint32_t i = 0; i < GM_WEAPON_BAR_SETS; ++i) {
        if (const FrameId set = FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SET + int32_t(i)))
            FrameSendMsg(set, GM_WEAPON_BAR_MSG_SET, &msg, nullptr);
    }
}

void GmWeaponBarGrid(FrameSize size, uint32_t *columns, uint32_t *rows, float *cellSide) {
    ASSERT(columns && rows && cellSide);
    *columns = 4;
    *rows = 1;
    *cellSide = 0;
    // A zero height leaves the defaults in place: 4 columns, 1 row and a cell side of 0.
    if (size.h == 0)
        return;
    const float aspect = size.w / size.h;
    // A size that is not finite matches no grid: it is given the empty
    // answer rather than a division by an unchosen column count.
    if (!std::isfinite(aspect))
        return;
    static const uint32_t s_columns[] = {1, 2, 4};
    uint32_t best = 0;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (uint32_t c : s_columns) {
        // With c columns there are 4/c rows, so the grid's own aspect is c*c/4: 0.25, 1 or 4. A
        // 200 x 100 bar has aspect 2, at distances 1.75, 1 and 2, and gets 2 columns. The strict
        // comparison gives a tie to the fewer columns.
        const float distance = std::fabs(aspect - float(c * c) / 4.0f);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    *columns = best;
    *rows = 4 / best;
    // Neighbouring cells overlap, so n cells in a row span n - (n - 1) * overlap cell sides. The
    // smaller quotient of the two directions is used, so the grid fits both.
    const float across = float(best) - float(best - 1) * GM_WEAPON_BAR_OVERLAP;
    const float down = float(*rows) - float(*rows - 1) * GM_WEAPON_BAR_OVERLAP;
    *cellSide = std::fmin(size.w / across, size.h / down);
}

namespace {

// A pending value of -1 means no request is open. While it is 0 or more, GmWeaponBarUseSet ignores
// further choices, so at most one request per bar is outstanding.
struct WeaponBar {
    uint32_t current = 0;
    int32_t pending = -1;
};

// The slot model and the paint size it was made for.
struct WeaponSlotModel {
    // Stays null if the material or the model could not be made; users of the holder test for
    // that.
    HGrModel model = nullptr;
    float width = 0, height = 0;
};

// The factor runs from GM_WEAPON_BAR_INACTIVE to 1 and drives size, alpha and hit area together.
// The ticking flag mirrors the tick registration, so that it is made only once. The holder is a
// raw owning pointer, released through FreeHolder.
struct WeaponSlot {
    FrameSize size{};
    uint32_t set = 0;
    bool isCurrent = false;
    float factor = GM_WEAPON_BAR_INACTIVE;
    uint32_t items[2] = {};
    uint32_t key = 0xFFFFFFFF;
    bool ticking = false;
    WeaponSlotModel *holder = nullptr;
};

std::map<FrameId, WeaponBar> s_bars;
std::map<FrameId, WeaponSlot> s_slots;
// The slot background, shared by every bar's slots.
HGrTexture s_bgTex;
// Counts live bars: the first one loads s_bgTex and the last one to go closes it.
uint32_t s_bgUsers;

constexpr uint32_t TEX_OP = 7;
constexpr uint32_t TEX_FLAGS = 0x980;       // clamped, transformed
constexpr uint32_t TEX_FLAGS_RIM = 0x99a;   // the same, modulated by the constant colour
constexpr uint32_t MATERIAL_FLAGS = 0x3e0;
constexpr uint32_t SORT_SET = 11, SORT_LABEL = 15;
constexpr uint32_t ART_TEXTURE_FLAGS = 48;
// Two triangles that share the edge between corners 1 and 2, matching the corner order in Quad.
constexpr uint16_t QUAD_INDICES[6] = {0, 1, 2, 2, 1, 3};

// The range check comes first, so an index past the last set never reaches the preference lookup.
bool SetShown(uint32_t set) {
    return set < GM_WEAPON_BAR_SETS && PrefGetFlag(GM_WEAPON_BAR_PREF_FIRST + set) != 0;
}

// Art lives in the archive, named by its file id.
std::u16string ArtName(uint32_t file) {
    char16_t path[3];
    BuildArchiveFilePath(file, path);
    return path;
}

// A quad of w x h at (x, y) whose texture runs 0..1 from its top-left corner.
HGrGeoset Quad(float x, float y, float w, float h) {
    // Corners run top-left, top-right, bottom-left, bottom-right. Frame y grows upward while
    // texture v grows downward, so the upper corners get v = 0.
    const float v[4][5] = {
        {x, y + h, 0, 0, 0},
        {x + w, y + h, 0, 1, 0},
        {x, y, 0, 0, 1},
        {x + w, y, 0, 1, 1},
    };
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), v, 6, QUAD_INDICES, 0);
}

// Texture transform `slot` of the model := scale, then translate in the
// scaled units (the texture stack applies the later call first).
void SetTexTransform(HGrModel model, uint32_t slot, float sx, float sy, float tx, float ty) {
    // Building on a pushed identity keeps the caller's texture transform out of the result, and
    // the pop restores it.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const float scale[3] = {sx, sy, 1}, at[3] = {tx, ty, 0};
    GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, at);
    GrModelSetTextureTransform(model, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void FreeHolder(WeaponSlot &s) {
    if (!s.holder)
        return;
    HandleCloseSafe(HandleToRec(s.holder->model));
    delete s.holder;
    s.holder = nullptr;
}

// The set's items changed: an existing model takes the new material.
void RebuildMaterial(const WeaponSlot &s) {
    if (!s.holder || !s.holder->model)
        return;
    // Submodel 0 is the set's quad; the label in submodel 1 is left alone. When no material can be
    // made the model keeps its old one. The local reference is closed after the model has been
    // given the material.
    if (HGrMaterial material = GmWeaponBarSetMaterial(s.items[0], s.items[1])) {
        GrModelSetSubmodelMaterial(s.holder->model, 0, material);
        GrMaterialClose(material);
    }
}

// World transform and colour of the slot model at its size factor: the
// square shrinks about its centre and fades out with it.
void PlaceModel(const WeaponSlot &s) {
    if (!s.holder || !s.holder->model)
        return;
    const float f = s.factor;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // For a 100 x 100 slot at factor 0.8 the offset is 10 on both axes and the drawn side is 80,
    // which leaves the same margin all round.
    const float at[3] = {s.size.w * (1 - f) / 2, s.size.h * (1 - f) / 2, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    const float scale = std::fmin(s.size.w, s.size.h) * f / GM_WEAPON_BAR_SLOT_UNITS;
    // A slot with no area would give a scale of 0, so the scaling is left out then.
    if (scale > 0)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(s.holder->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    const uint32_t argb = (GmWeaponBarAlpha(f) << 24) | 0xFFFFFFu;
    GrModelSetColor(s.holder->model, &argb);
}

void MakeSlot(FrameId bar, uint32_t set) {
    // An existing slot is kept, so a repeated request to show a set does no harm.
    if (FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SET + int32_t(set)))
        return;
    char16_t name[8] = u"Slot0";
    // Set 0 becomes "Slot1", set 1 "Slot2" and so on. The set index itself travels as the create
    // parameter.
    name[4] = char16_t(u'1' + set);
    FrameCreate(bar, 0, GM_WEAPON_BAR_CHILD_SET + int32_t(set), GmWeaponBarSlotProc, set, name);
}

void Layout(FrameId bar, float w, float h) {
    uint32_t cols = 4, rows = 1;
    float cell = 0;
    GmWeaponBarGrid({w, h}, &cols, &rows, &cell);
    for (uint32_t s = 0; s < GM_WEAPON_BAR_SETS; ++s) {
        const FrameId slot = FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SET + int32_t(s));
        if (!slot)
            continue;
        // Cells are a cell side less the overlap apart. The position comes from the set index and
        // not from the number of visible slots, so a hidden set leaves its place empty. With 2
        // columns, set 3 goes to column 1, row 1.
        const float x = float(s % cols) * (1 - GM_WEAPON_BAR_OVERLAP) * cell;
        const float yTop = float(s / cols) * (1 - GM_WEAPON_BAR_OVERLAP) * cell;
        // Rows are counted from the top but frame positions from the bottom, hence the subtraction
        // from h.
        FrameSetRect(slot, {x, h - yTop - cell}, {cell, cell});
    }
}

void ReadItems(WeaponSlot &s) {
    // Cleared first, so that items of an earlier read cannot remain if the call writes nothing.
    s.items[0] = s.items[1] = 0;
    ItemCliGetEquipSetItems(s.set, &s.items[0], &s.items[1]);
}

// Two items use the pair tooltip; a single one uses the plain item tooltip whichever hand slot it
// came from; an empty set has no tooltip.
void SetTip(FrameId id, const WeaponSlot &s) {
    if (s.items[0] && s.items[1]) {
        const uint32_t record[3] = {s.items[0], s.items[1], 255};
        FrameSetTooltip(id, 0, GmTipItemPairProc, record, sizeof(record));
    } else if (s.items[0] || s.items[1]) {
        const uint32_t record[2] = {s.items[0] ? s.items[0] : s.items[1], 255};
        FrameSetTooltip(id, 0, GmTipItemProc, record, sizeof(record));
    } else {
        FrameClearTooltip(id);
    }
}

// The table is indexed by key and holds the frame key each one maps to, so this searches it
// backwards. The lowest matching index wins. With no match the key stays 0xFFFFFFFF, for which
// GmWeaponBarKeyCell returns its "none" cell.
void LookUpKey(WeaponSlot &s) {
    uint32_t table[GM_WEAPON_BAR_REMAP_ENTRIES] = {};
    FrameKeyGetRemapTable(GM_WEAPON_BAR_REMAP_ENTRIES, table);
    s.key = 0xFFFFFFFF;
    for (uint32_t k = 0; k < GM_WEAPON_BAR_REMAP_ENTRIES; ++k)
        if (table[k] == GM_WEAPON_BAR_FRAME_KEY_FIRST + s.set) {
            s.key = k;
            break;
        }
}

bool IsWeapon(uint32_t item) {
    return item && ItemCliValidate(item) && ItemCliItemIsEquippable(item) &&
           (ItemCliItemGetEquipSlotMask(item) & 0x3) != 0;
}

int32_t SlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        WeaponSlot &s = s_slots[id];
        // The set has to be stored before ReadItems and LookUpKey, which both depend on it, and
        // SetTip in turn needs the items. The remainder keeps the index in range.
        s.set = uint32_t(*static_cast<const uintptr_t *>(msg)) % GM_WEAPON_BAR_SETS;
        FrameSetMouseFlags(id, 8, 0);
        FrameSetTooltipPlacement(id, 10, 3, {0, 0});
        FrameRegisterMsg(id, GM_WEAPON_BAR_MSG_ITEM_CHANGED);
        FrameRegisterMsg(id, GM_WEAPON_BAR_MSG_ITEMS);
        FrameRegisterMsg(id, FRAME_MSG_KEY_REMAP);
        ReadItems(s);
        LookUpKey(s);
        SetTip(id, s);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (const auto found = s_slots.find(id); found != s_slots.end()) {
            // Erasing the entry would not release the model, since the slot holds it by raw
            // pointer.
            FreeHolder(found->second);
            s_slots.erase(found);
        }
        break;
    case FRAME_MSG_CLIENT_HIT_TEST: {
        const auto *hit = static_cast<const FrameMsgHitTest *>(msg);
        const auto found = s_slots.find(id);
        if (found == s_slots.end() || !hit->result)
            break;
        // Only the drawn square takes the mouse, not the whole cell. At side 100 and factor 0.8
        // the hit range is 10 up to, but not including, 90 on each axis, so a shrunken slot leaves
        // its border to whatever it overlaps.
        const float side = std::fmin(hit->w, hit->h);
        const float drawn = side * found->second.factor;
        const float inset = (side - drawn) / 2;
        *hit->result = hit->x >= inset && hit->x < inset + drawn && hit->y >= inset && hit->y < inset + drawn;
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN:
        // Button 0 alone chooses the set, but a press of another button is consumed as well.
        if (static_cast<const FrameMsgMouse *>(msg)->button == 0)
            FrameNotifyParent(id, GM_WEAPON_BAR_NOTIFY_USE, intptr_t(s_slots[id].set), 0);
        return 1;
    case FRAME_MSG_DRAG_OVER: {
        const auto *drag = static_cast<const FrameMsgDrag *>(msg);
        const uint32_t item = drag->data ? *static_cast<const uint32_t *>(drag->data) : 0;
        if (drag->kind == GM_WEAPON_BAR_DRAG_ITEM && IsWeapon(item) && drag->acceptOut)
            *drag->acceptOut = GM_WEAPON_BAR_ACCEPT;
        return 1;
    }
    case FRAME_MSG_DROP: {
        const auto *drag = static_cast<const FrameMsgDrag *>(msg);
        const uint32_t item = drag->data ? *static_cast<const uint32_t *>(drag->data) : 0;
        if (drag->kind != GM_WEAPON_BAR_DRAG_ITEM || !IsWeapon(item))
            return 1;
        const WeaponSlot &s = s_slots[id];
        // A drop on a slot that is not the current set only asks the bar to switch to it. The item
        // is equipped only when dropped on the current set, for the controlled agent.
        if (s.set != ItemCliGetCurrentEquipSet()) {
            FrameNotifyParent(id, GM_WEAPON_BAR_NOTIFY_USE, intptr_t(s.set), 0);
        } else {
            const uint32_t equip[2] = {item, CharCliAgentGetControlled()};
            FrameBroadcastMsg(GM_WEAPON_BAR_MSG_EQUIP, equip, nullptr);
        }
        return 1;
    }
    case FRAME_MSG_TICK: {
        WeaponSlot &s = s_slots[id];
        const float step = 2 * static_cast<const FrameMsgTick *>(msg)->smoothed;
        // fmin and fmax return the limit itself once it is reached, so the exact comparisons below
        // do end the animation. A smoothed time of 0.05 moves the factor by 0.1.
        s.factor = s.isCurrent ? std::fmin(1.0f, s.factor + step) : std::fmax(GM_WEAPON_BAR_INACTIVE, s.factor - step);
        if (s.factor == 1.0f || s.factor == GM_WEAPON_BAR_INACTIVE) {
            FrameUnregisterMsg(id, FRAME_MSG_TICK);
            s.ticking = false;
        }
        PlaceModel(s);
        FrameInvalidate(id);
        return 1;
    }
    case FRAME_MSG_KEY_REMAP: {
        WeaponSlot &s = s_slots[id];
        LookUpKey(s);
        if (s.holder && s.holder->model)
            GmWeaponBarSetLabelCell(s.holder->model, GmWeaponBarKeyCell(s.key));
        FrameInvalidate(id);
        break;
    }
    case GM_WEAPON_BAR_MSG_SET: {
        WeaponSlot &s = s_slots[id];
        const uint32_t set = msg ? static_cast<const uint32_t *>(msg)[1] : 0;
        // This only sets the direction of the animation; the factor itself moves in the tick
        // handler. The current slot goes to layer 1 and the others to layer 0.
        s.isCurrent = set == s.set;
        FrameSetLayer(id, s.isCurrent ? 1 : 0);
        if (!s.ticking) {
            FrameRegisterMsg(id, FRAME_MSG_TICK);
            s.ticking = true;
        }
        return 1;
    }
    case GM_WEAPON_BAR_MSG_ITEMS: {
        WeaponSlot &s = s_slots[id];
        // The message goes to every slot that registered for it, so each one picks out its own set
        // from the second word.
        if (msg && static_cast<const uint32_t *>(msg)[1] == s.set) {
            ReadItems(s);
            RebuildMaterial(s);
            SetTip(id, s);
            FrameInvalidate(id);
        }
        return 1;
    }
    case GM_WEAPON_BAR_MSG_ITEM_CHANGED: {
        const WeaponSlot &s = s_slots[id];
        const uint32_t item = msg ? *static_cast<const uint32_t *>(msg) : 0;
        // The item ids are unchanged here, so a new material is enough and neither the items nor
        // the tooltip are read again.
        if (s.holder && s.holder->model && item && (item == s.items[0] || item == s.items[1])) {
            RebuildMaterial(s);
            FrameInvalidate(id);
        }
        return 1;
    }
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (!(paint->layers & (1u << GM_WEAPON_BAR_LAYER)))
            break;
        WeaponSlot &s = s_slots[id];
        // The holder remembers the size it was made for; a different paint size discards it and
        // the code below builds a new one.
        if (s.holder && (s.holder->width != paint->width || s.holder->height != paint->height))
            FreeHolder(s);
        s.size = {paint->width, paint->height};
        ReadItems(s);
        if (!s.holder) {
            // The holder is stored even if no model results. Later paints then find a holder, and
            // RebuildMaterial returns at once, so the build is tried again only after a size
            // change.
            s.holder = new WeaponSlotModel{nullptr, paint->width, paint->height};
            if (HGrMaterial material = GmWeaponBarSetMaterial(s.items[0], s.items[1])) {
                s.holder->model = GmWeaponBarCreateModel(material, GmWeaponBarKeyCell(s.key));
                GrMaterialClose(material);
            }
        } else {
            RebuildMaterial(s);
        }
        s.isCurrent = s.set == ItemCliGetCurrentEquipSet();
        // While an animation runs the factor belongs to the tick handler. Otherwise it jumps
        // straight to its end value, so a newly shown slot does not animate in.
        if (!s.ticking)
            s.factor = s.isCurrent ? 1.0f : GM_WEAPON_BAR_INACTIVE;
        FrameSetLayer(id, s.isCurrent ? 1 : 0);
        PlaceModel(s);
        if (s.holder->model) {
            GmWeaponBarSetLabelCell(s.holder->model, GmWeaponBarKeyCell(s.key));
            SetTip(id, s);
            FrameContentAddModels(id, 1, &s.holder->model, GM_WEAPON_BAR_LAYER);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

}  // namespace

// The caller owns the returned material and must close it. The result is null while no background
// texture is loaded.
HGrMaterial GmWeaponBarSetMaterial(uint32_t first, uint32_t second) {
    if (!s_bgTex)
        return nullptr;
    HGrTexture textures[GM_WEAPON_BAR_MAX_LAYERS] = {s_bgTex, s_bgTex};
    uint32_t ops[GM_WEAPON_BAR_MAX_LAYERS] = {TEX_OP, TEX_OP};
    uint32_t flags[GM_WEAPON_BAR_MAX_LAYERS] = {TEX_FLAGS, TEX_FLAGS_RIM};
    int32_t transforms[GM_WEAPON_BAR_MAX_LAYERS] = {GM_WEAPON_BAR_TEX_WELL, GM_WEAPON_BAR_TEX_RIM};
    uint32_t layers = 2;
    HGrTexture icons[2] = {};
    // The second item takes the lower layer and the first the one after it. The layer count grows
    // only when an icon is found, so there are no gaps: with only a first item, its icon is layer
    // 2 and the count is 3.
    for (uint32_t item : {second, first}) {
        if (!item)
            continue;
        ASSERTMSG(layers < GM_WEAPON_BAR_MAX_LAYERS, "layers < MAX_LAYERS");
        HGrTexture icon = UiIconGetItemTexture(item);
        if (!icon)
            continue;
        icons[layers - 2] = icon;
        textures[layers] = icon;
        ops[layers] = TEX_OP;
        flags[layers] = TEX_FLAGS;
        transforms[layers] = int32_t(GM_WEAPON_BAR_TEX_ITEMS);
        ++layers;
    }
    HGrMaterial material = GrMaterialCreate(layers, textures, ops, flags, nullptr, transforms, MATERIAL_FLAGS, SORT_SET);
    // The icon references are needed only until the material has been created. s_bgTex is not
    // closed here, because the bars hold it.
    for (HGrTexture icon : icons)
        if (icon)
            GrTextureClose(icon);
    return material;
}

// The set material stays the caller's to close, whether or not a model is returned. Submodel 0 is
// the set's quad and submodel 1 the key label, an order RebuildMaterial relies on.
HGrModel GmWeaponBarCreateModel(HGrMaterial setMaterial, uint32_t cell) {
    if (!setMaterial)
        return nullptr;
    HGrTexture keys = GrTextureCreateFromFile(ArtName(GM_WEAPON_BAR_ART_KEYS).c_str(), ART_TEXTURE_FLAGS);
    if (!keys)
        return nullptr;
    const int32_t labelTransform = int32_t(GM_WEAPON_BAR_TEX_LABEL);
    HGrMaterial label = GrMaterialCreate(1, &keys, &TEX_OP, &TEX_FLAGS, nullptr, &labelTransform, MATERIAL_FLAGS,
                                         SORT_LABEL);
    GrTextureClose(keys);
    const float side = GM_WEAPON_BAR_SLOT_UNITS, labelSide = GM_WEAPON_BAR_LABEL_UNITS;
    // The label square sits in the upper left corner, since y grows upward.
    HGrGeoset quads[2] = {Quad(0, 0, side, side), Quad(0, side - labelSide, labelSide, labelSide)};
    HGrModel model = nullptr;
    if (label && quads[0] && quads[1]) {
        HandleRec *geometry[2] = {HandleToRec(quads[0]), HandleToRec(quads[1])};
        const HGrMaterial materials[2] = {setMaterial, label};
        model = GrModelCreate(2, geometry, materials, nullptr, nullptr);
    }
    // The quads and the label are released on success and failure alike; the model, if there is
    // one, is all that leaves this function.
    for (HGrGeoset quad : quads)
        HandleCloseSafe(HandleToRec(quad));
    if (label)
        GrMaterialClose(label);
    if (!model)
        return nullptr;
    GrModelSetCategory(model, GM_WEAPON_BAR_CATEGORY);
    // The well is the art's left half, the rim its right half; the icons
    // sit a little right of the centre, clear of the label.
    SetTexTransform(model, GM_WEAPON_BAR_TEX_WELL, 0.5f, 1.0f, 0, 0);
    // The shift counts in scaled units, so u becomes 0.5 * (u + 1) and 0..1 maps to 0.5..1.
    SetTexTransform(model, GM_WEAPON_BAR_TEX_RIM, 0.5f, 1.0f, 1.0f, 0);
    SetTexTransform(model, GM_WEAPON_BAR_TEX_ITEMS, 1.0f, 1.0f, GM_WEAPON_BAR_ITEM_SHIFT, 0);
    GmWeaponBarSetLabelCell(model, cell);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

void GmWeaponBarSetLabelCell(HGrModel model, uint32_t cell) {
    if (!model)
        return;
    // Cells of 24 texels in the 128-texel art, inset by 5/128 of a cell.
    constexpr float SCALE = 0.1875f, INSET = 0.0390625f;
    // The art has five cells to a row. Cell 7 is column 2, row 1; its left edge is at (2 +
    // 0.0390625) * 0.1875, about 0.382 of the texture width.
    SetTexTransform(model, GM_WEAPON_BAR_TEX_LABEL, SCALE, SCALE, float(cell % 5) + INSET, float(cell / 5) + INSET);
}

HGrModel GmWeaponBarSlotModel(FrameId slot) {
    const auto found = s_slots.find(slot);
    return found == s_slots.end() || !found->second.holder ? nullptr : found->second.holder->model;
}

// Several keys can share a cell: 0x31 and 0x60 both give 0, 0x39 and 0x68 both give 8. Codes 0x20
// to 0x2b follow as cells 10 to 21. The ranges do not overlap, so the order of the tests does not
// matter.
uint32_t GmWeaponBarKeyCell(uint32_t osKey) {
    if ((osKey >= 0x31 && osKey <= 0x39))
        return osKey - 0x31;
    if (osKey >= 0x60 && osKey <= 0x68)
        return osKey - 0x60;
    if (osKey == 0x30 || osKey == 0x5f)
        return 9;
    if (osKey >= 0x20 && osKey <= 0x2b)
        return osKey - 0x16;
    return GM_WEAPON_BAR_KEY_CELL_NONE;
}

uint32_t GmWeaponBarAlpha(float f) {
    // Alpha is 0 at the inactive factor and full a quarter above it; 0.1 above gives 0.1 * 4 * 255
    // = 102. The clamp covers factors outside that span.
    const float a = std::round((f - GM_WEAPON_BAR_INACTIVE) * 4 * 255);
    return uint32_t(std::clamp(a, 0.0f, 255.0f));
}

uint32_t GmWeaponBarNextShownSet(uint32_t from, bool next) {
    from %= GM_WEAPON_BAR_SETS;
    uint32_t set = from;
    do {
        // Stepping back adds one less than the number of sets, which avoids going below zero in
        // unsigned arithmetic. The loop ends at the starting set when no other is shown, even if
        // that one is hidden itself.
        set = (set + (next ? 1 : GM_WEAPON_BAR_SETS - 1)) % GM_WEAPON_BAR_SETS;
    } while (set != from && !SetShown(set));
    return set;
}

void GmWeaponBarUseSet(FrameId barId, uint32_t set) {
    const auto found = s_bars.find(barId);
    if (found == s_bars.end() || set >= GM_WEAPON_BAR_SETS)
        return;
    WeaponBar &bar = found->second;
    if (bar.pending >= 0 || !SetShown(set))
        return;
    // Choosing the current set again sends no request; it drops the bundle the controlled agent
    // carries, if there is one.
    if (set == bar.current) {
        if (CharCliAgentGetBundle(CharCliAgentGetControlled()))
            CharCliBundleDrop();
    } else {
        // The slots react before the answer arrives. The pending mark is in place before the
        // request goes out, so an answer handled during that call would already find it.
        GmWeaponBarNotifySlots(barId, set);
        bar.pending = int32_t(set);
        CharCliWeaponSetChange(set);
    }
    uint32_t first = 0, second = 0;
    ItemCliGetEquipSetItems(set, &first, &second);
    // The report is an addition to the choice above, not a replacement for it, and a set with no
    // items is not reported.
    if (GmIsKey148Down() && (first || second))
        CharCliWeaponSetReport(CharCliAgentGetControlled(), first, second);
}

void GmWeaponBarCycle(FrameId barId, bool next) {
    const auto found = s_bars.find(barId);
    const uint32_t from = found != s_bars.end() ? found->second.current : ItemCliGetCurrentEquipSet();
    // If no other set is shown this comes back to the current one, and GmWeaponBarUseSet treats it
    // as choosing that set again.
    GmWeaponBarUseSet(barId, GmWeaponBarNextShownSet(from, next));
}

// The result is -1 both for an unknown bar and for one with no open request.
int32_t GmWeaponBarGetPending(FrameId bar) {
    const auto found = s_bars.find(bar);
    return found == s_bars.end() ? -1 : found->second.pending;
}

uint32_t GmWeaponBarGetCurrent(FrameId bar) {
    const auto found = s_bars.find(bar);
    return found == s_bars.end() ? 0 : found->second.current;
}

float GmWeaponBarSlotFactor(FrameId slot) {
    const auto found = s_slots.find(slot);
    return found == s_slots.end() ? 0 : found->second.factor;
}

int32_t GmWeaponBarSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return SlotProc(hdr, msg, out);
}

int32_t GmWeaponBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        s_bars[id] = WeaponBar{ItemCliGetCurrentEquipSet() % GM_WEAPON_BAR_SETS, -1};
        // The texture is loaded before the slots are made, because their material cannot be built
        // without it.
        if (!s_bgUsers++)
            s_bgTex = GrTextureCreateFromFile(ArtName(GM_WEAPON_BAR_ART_BACKGROUND).c_str(), ART_TEXTURE_FLAGS);
        FrameRegisterMsg(id, GM_WEAPON_BAR_MSG_PREF);
        FrameRegisterMsg(id, GM_WEAPON_BAR_MSG_SET);
        FrameRegisterMsg(id, GM_WEAPON_BAR_MSG_REFUSED);
        FrameSetMouseFlags(id, 0, ~0u);
        for (uint32_t s = 0; s < GM_WEAPON_BAR_SETS; ++s)
            if (SetShown(s))
                MakeSlot(id, s);
        break;
    case FRAME_MSG_DESTROY:
        // Only a bar that was really registered lowers the count, so a stray destroy message
        // cannot release the texture under another bar.
        if (s_bars.erase(id) && s_bgUsers && !--s_bgUsers && s_bgTex) {
            GrTextureClose(s_bgTex);
            s_bgTex = nullptr;
        }
        break;
    case GM_WEAPON_BAR_MSG_USE:
        GmWeaponBarUseSet(id, uint32_t(CtlMsgArg(msg)));
        return 1;
    case GM_WEAPON_BAR_MSG_CYCLE:
        GmWeaponBarCycle(id, CtlMsgArg(msg) != 0);
        return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The set is taken from the child's code, which MakeSlot derived from the set index, and
        // not from the notification's parameter.
        if (n->notifyCode == GM_WEAPON_BAR_NOTIFY_USE && n->childCode >= GM_WEAPON_BAR_CHILD_SET)
            GmWeaponBarUseSet(id, uint32_t(n->childCode - GM_WEAPON_BAR_CHILD_SET));
        break;
    }
    case FRAME_MSG_SIZE: {
        const auto *size = static_cast<const FrameMsgSize *>(msg);
        Layout(id, size->width, size->height);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        uint32_t cols = 4, rows = 1;
        float cell = 0;
        GmWeaponBarGrid({m->maxWidth, m->maxHeight}, &cols, &rows, &cell);
        // Each further cell adds three quarters of a side: 4 columns of side 40 measure 160 - 30 =
        // 130.
        m->size[0] = float(cols) * cell - float(cols - 1) * cell / 4;
        m->size[1] = float(rows) * cell - float(rows - 1) * cell / 4;
        return 1;
    }
    case GM_WEAPON_BAR_MSG_SET: {
        WeaponBar &bar = s_bars[id];
        const uint32_t set = msg ? static_cast<const uint32_t *>(msg)[1] : 0;
        // Only the set that was asked for becomes current. The range test matters when nothing is
        // pending, because 0xFFFFFFFF would convert to -1 and match.
        if (int32_t(set) == bar.pending && set < GM_WEAPON_BAR_SETS) {
            bar.current = set;
            GmWeaponBarNotifySlots(id, set);
        }
        bar.pending = -1;
        return 1;
    }
    case GM_WEAPON_BAR_MSG_REFUSED: {
        WeaponBar &bar = s_bars[id];
        bar.pending = -1;
        // Undoes the early highlight from GmWeaponBarUseSet by sending the slots back to the set
        // that is still current.
        GmWeaponBarNotifySlots(id, bar.current);
        return 1;
    }
    case GM_WEAPON_BAR_MSG_PREF: {
        const auto *pref = static_cast<const uint32_t *>(msg);
        if (!pref || pref[0] < GM_WEAPON_BAR_PREF_FIRST || pref[0] >= GM_WEAPON_BAR_PREF_FIRST + GM_WEAPON_BAR_SETS)
            return 1;
        const uint32_t set = pref[0] - GM_WEAPON_BAR_PREF_FIRST;
        if (pref[1])
            MakeSlot(id, set);
        else if (const FrameId slot = FrameGetChild(id, GM_WEAPON_BAR_CHILD_SET + int32_t(set)))
            FrameDestroy(slot);
        // A slot just created has no rectangle yet, so the bar is laid out again at its present
        // size.
        const FrameRect r = FrameGetClientRect(id);
        Layout(id, r.x1 - r.x0, r.y1 - r.y0);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
