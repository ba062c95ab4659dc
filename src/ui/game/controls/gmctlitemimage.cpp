/*
 * Draws an item's picture as a stack of textured models: a plate, the icon, a frame, small marks
 * and the digits of a count. Messages change the stored item, styles, key or count, and Paint
 * builds models for the layers being rebuilt, using materials shared by the class. If the icon's
 * file is not there yet, Paint adds a loading child that polls for it and notifies the control,
 * which then repaints with the real icon. The class materials must exist before a control paints.
 */
#include "ui/game/controls/gmctlitemimage.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "composite/cpsapi.h"
#include "const/constitempvp.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "item/cli/itcliapi.h"
#include "pref/prapi.h"
#include "ui/game/items/gmtipitem.h"
#include "ui/uiicon.h"

namespace {

constexpr uint32_t TEX_OP = 7;
constexpr uint32_t TEX_FLAGS = 0x30;
constexpr uint32_t LAYER_FLAGS_OPAQUE = 0x99A;
constexpr uint32_t LAYER_FLAGS_BLEND = 0x19A;
constexpr uint32_t MATERIAL_FLAGS = 0x3E2;
constexpr float SCALE = 1.1111112f;  // models are drawn at 10/9 of the height
constexpr uint8_t ALPHA_DIM = 192;
constexpr uint32_t TIP_TEXT_FLAGS = 255;
constexpr uint32_t TIP_STYLE = 0x1000;
constexpr uint32_t LOADING_STYLE = 0x80;
constexpr int32_t LOADING_TIMER = 0;
constexpr int32_t NOTIFY_ARRIVED = 6;

// These values index MODELS, so both must keep the same order. The digits come last because Paint
// reaches them as MODEL_DIGIT0 + i, with i up to 3.
enum Model : uint32_t {
    MODEL_PLATE,
    MODEL_KEY,
    MODEL_ICON,
    MODEL_FRAME,
    MODEL_MARKER_A,
    MODEL_MARKER_B,
    MODEL_DIGIT0,
};

// Position rectangles (x0, y0, x1, y1 of the scaled unit) and texture
// rectangles (s0, t0, s1, t1 before the cell's translation) of the models.
struct ModelGeometry {
    FrameRect pos;
    GmCtlItemImageCell tex;
};
// Texture spans are fractions of the art's size. The plate's 0.3984375 is 51 / 128, a 52-pixel
// cell less half a pixel at each edge. The digits span 20 / 128 by 20 / 64 and sit 0.1875 apart.
// Marker A names its own spot in the digit art, from pixel 100 across and 20 down, so Paint passes
// it no offset.
constexpr ModelGeometry MODELS[ITEM_MODELS] = {
    {{0, 0, 0.734375f, 1.0f}, {0, 0, 0.3984375f, 0.4921875f}},
    {{0.34375f, -0.03125f, 0.84375f, 0.46875f}, {0, 0, 0.1875f, 0.1875f}},
    {{0, 0, 0.8125f, 1.0f}, {0, 0, 0.8125f, 1.0f}},
    {{0, 0, 0.734375f, 1.0f}, {0, 0, 0.3984375f, 0.4921875f}},
    {{0.4375f, 0.0625f, 0.75f, 0.375f}, {0.78125f, 0.3125f, 0.9375f, 0.625f}},
    {{0.3125f, 0, 0.8125f, 0.5f}, {0, 0, 1, 1}},
    {{0.0f, 0.625f, 0.3125f, 0.9375f}, {0, 0, 0.15625f, 0.3125f}},
    {{0.1875f, 0.625f, 0.5f, 0.9375f}, {0, 0, 0.15625f, 0.3125f}},
    {{0.375f, 0.625f, 0.6875f, 0.9375f}, {0, 0, 0.15625f, 0.3125f}},
    {{0.5625f, 0.625f, 0.875f, 0.9375f}, {0, 0, 0.15625f, 0.3125f}},
};

// The class materials.
enum Material : uint32_t {
    MAT_PLATE,
    MAT_MARKER_A,
    MAT_KEY,
    MAT_FIXED,
    MAT_MARKER_B,
    MAT_FRAME,
    MAT_DIGITS,
    MATERIALS,
};
struct MaterialArt {
    uint32_t fileId;
    uint32_t layerFlags;
};
// Rows follow the Material order. The digit art appears twice, since marker A is cut from it too
// but is drawn with the other layer flags.
constexpr MaterialArt MATERIAL_ART[MATERIALS] = {
    {GM_CTL_ITEM_ART_PLATE, LAYER_FLAGS_OPAQUE},    {GM_CTL_ITEM_ART_DIGITS, LAYER_FLAGS_BLEND},
    {GM_CTL_ITEM_ART_KEYS, LAYER_FLAGS_OPAQUE},     {GM_CTL_ITEM_ART_FIXED, LAYER_FLAGS_BLEND},
    {GM_CTL_ITEM_ART_MARKER_B, LAYER_FLAGS_BLEND},  {GM_CTL_ITEM_ART_FRAME, LAYER_FLAGS_OPAQUE},
    {GM_CTL_ITEM_ART_DIGITS, LAYER_FLAGS_OPAQUE},
};

// Filled at class start, emptied at class shutdown and shared by the controls in between. A
// control that needs a handle it can close takes a duplicate.
HGrMaterial s_materials[MATERIALS];
HFrameImageList s_loadingImages;

// State of one control. The defaults describe an empty one: item 0 and a type past the last valid
// kind, so creation without a parameter still paints the frame layer.
struct ItemImage {
    FrameId frameId = 0;
    uint32_t styles = 0;
    uint32_t keyCode = 0;
    // 0 means empty. CheckItem also resets it to 0 when a PvP item or unlock cannot be shown.
    uint32_t itemId = 0;
    FrameSize preferred{1.0f, 1.0f};
    uint32_t extra = 0;
    // GM_CTL_ITEM_COUNT_NONE means no override, and the quantity is then asked from the item
    // client.
    uint32_t countOverride = GM_CTL_ITEM_COUNT_NONE;
    uint32_t type = GM_CTL_ITEM_TYPES;
};

// State of the loading child. The material is its own duplicate and is closed when the child is
// destroyed, so it does not depend on the handle Paint closes.
struct Loading {
    FrameId frameId;
    uint32_t itemId;
    HGrMaterial material;
    uint32_t type;
};

// Gives the caller a second handle that must be closed separately; the one passed in stays open.
HGrMaterial DuplicateMaterial(HGrMaterial material) {
    return HandleFromRec<HGrMaterial>(HandleDuplicate(HandleToRec(material)));
}

// Accepts null, so a handle can be passed straight from AddModel without a test.
void CloseModel(HGrModel model) {
    if (model)
        HandleClose(HandleToRec(model));
}

// Builds a one-layer material, which is why the texture, operation and flags can be passed as
// addresses of single values.
HGrMaterial MaterialFromTexture(HGrTexture texture, uint32_t layerFlags) {
    return GrMaterialCreate(1, &texture, &TEX_OP, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
}

void ClassInit() {
    for (uint32_t i = 0; i < MATERIALS; ++i) {
        ASSERTMSG(!s_materials[i], "!s_materials[i]");
        char16_t path[3];
        BuildArchiveFilePath(MATERIAL_ART[i].fileId, path);
        HGrTexture texture = GrTextureCreateFromFile(path, TEX_FLAGS);
        ASSERTMSG(texture, "texture");
        s_materials[i] = MaterialFromTexture(texture, MATERIAL_ART[i].layerFlags);
        // The texture handle was needed only to build the material, which is what the class keeps.
        GrTextureClose(texture);
    }
}

// Setting the handles back to null lets the assertion in ClassInit hold if the class starts again.
void ClassShutdown() {
    for (HGrMaterial &material : s_materials) {
        ASSERTMSG(material, "s_materials[i]");
        GrMaterialClose(material);
        material = nullptr;
    }
}

// The flags word of the item, and its icon file reference: kind 0 from the
// item client, kind 1 the PvP record, kind 2 the unlock record. False when
// the item is unknown (the server may have taken it away).
bool ItemFacts(uint32_t itemId, uint32_t type, uint32_t *fileId, uint32_t *flags) {
    *fileId = 0;
    *flags = 0;
    // Both outputs are already 0 here, so a caller that ignores a false result, as PlateTint does,
    // goes on with no flags set.
    switch (type) {
    case GM_CTL_ITEM_TYPE_ITEM: {
        // The id is checked first, since the item may be gone by the time a repaint or a poll asks
        // about it.
        if (!ItemCliValidate(itemId))
            return false;
        const ItemCliData *data = ItemCliGetItemData(itemId);
        *fileId = data->fileId;
        *flags = data->flags;
        return true;
    }
    case GM_CTL_ITEM_TYPE_PVP: {
        if (itemId >= ITEM_PVP_ITEM_COUNT)
            return false;
        const ConstItemPvp &record = ConstItemPvpGet(itemId);
        *fileId = record.fileId;
        *flags = record.itemFlags;
        return true;
    }
    case GM_CTL_ITEM_TYPE_UNLOCK: {
        if (itemId >= ITEM_PVP_UNLOCK_COUNT)
            return false;
        const ConstItemPvpUnlock &record = ConstItemPvpGetUnlock(itemId);
        *fileId = record.fileId;
        *flags = record.itemFlags;
        return true;
    }
    default:
        return false;
    }
}

// For a composite item the stored id names the composite, so the file to look for comes from its
// geometry. A file id of 0 passes through without that lookup and means there is no file.
uint32_t IconFile(uint32_t fileId, uint32_t flags) {
    if (fileId && (flags & ITEM_FLAG_COMPOSITE))
        return CompositeGetGeometry(fileId);
    return fileId;
}

// Picks the tooltip that matches the current item. It has to run after CheckItem, which may have
// emptied the control, so that the tooltip is then cleared.
void RefreshTooltip(ItemImage *image) {
    const FrameId id = image->frameId;
    if (image->styles & (GM_CTL_ITEM_STYLE_DIM | GM_CTL_ITEM_STYLE_NO_TIP))
        return;
    // This test also keeps the type inside the bounds of the procs table below.
    if (!image->itemId || image->type >= GM_CTL_ITEM_TYPES) {
        FrameClearTooltip(id);
        return;
    }
    // An overridden count needs the extended tooltip, which takes the count as a parameter. The
    // override applies to real items and not to the PvP kinds.
    if (image->type == GM_CTL_ITEM_TYPE_ITEM && image->countOverride != GM_CTL_ITEM_COUNT_NONE) {
        const GmTipItemExParam param{image->itemId, image->countOverride, TIP_TEXT_FLAGS};
        FrameSetTooltip(id, TIP_STYLE, GmTipItemExProc, &param, sizeof(param));
    } else {
        const GmTipItemParam param{image->itemId, TIP_TEXT_FLAGS};
        // Indexed by type, so the order must match the type constants: item, PvP item, unlock.
        const FrameProc procs[GM_CTL_ITEM_TYPES] = {GmTipItemProc, GmTipPvpItemProc, GmTipUnlockItemProc};
        FrameSetTooltip(id, TIP_STYLE, procs[image->type], &param, sizeof(param));
    }
    if (image->styles & GM_CTL_ITEM_STYLE_TIP_ABOVE)
        FrameSetTooltipPlacement(id, 10, 5, {0, 0});
    else
        FrameSetTooltipPlacement(id, 12, 3, {0, 0});
}

// A PvP item without an icon file empties the control. Indexes of PvP
// items and unlocks reach here from the server's templates: one past its
// table empties the control too, with a log line.
void CheckItem(ItemImage *image) {
    // Real items are left alone even if the client does not know them; the code that looks them up
    // copes with that itself.
    if (!image->itemId || image->type == GM_CTL_ITEM_TYPE_ITEM || image->type >= GM_CTL_ITEM_TYPES)
        return;
    uint32_t fileId = 0, flags = 0;
    if (!ItemFacts(image->itemId, image->type, &fileId, &flags)) {
        LogMsgA(2, "Item image: %s %u out of range", image->type == GM_CTL_ITEM_TYPE_PVP ? "PvP item" : "unlock",
                image->itemId);
        image->itemId = 0;
    } else if (image->type == GM_CTL_ITEM_TYPE_PVP && !IconFile(fileId, flags)) {
        image->itemId = 0;
    }
}

void SetItem(ItemImage *image, const GmCtlItemImageSet *set) {
    ASSERTMSG(set, "data");
    image->itemId = set->itemId;
    image->extra = set->extra;
    image->type = set->type;
    if (image->type == GM_CTL_ITEM_TYPE_PVP)
        ASSERTMSG(image->itemId && image->type < GM_CTL_ITEM_TYPES, "itemId && type < GM_CTL_ITEM_TYPES");
    // Comes before the repaint request and the tooltip, so both work with the id that was finally
    // accepted.
    CheckItem(image);
    FrameInvalidate(image->frameId);
    // A loading child polls for the item it was created with, so it goes away with the old item.
    // The next paint adds a new one if the new icon is missing too.
    if (const FrameId child = FrameGetChild(image->frameId, GM_CTL_ITEM_CHILD_LOADING))
        FrameDestroy(child);
    RefreshTooltip(image);
}

// Model rectangle in the frame's coordinates.
FrameRect Place(uint32_t model, float s) {
    const FrameRect &p = MODELS[model].pos;
    return {p.x0 * s, p.y0 * s, p.x1 * s, p.y1 * s};
}

// Adds one textured rectangle to a layer. The size of the texture area comes from MODELS, while ds
// and dt move it to the wanted cell, so one table row serves a whole sheet of cells. The caller
// must close the returned model handle.
HGrModel AddModel(FrameId id, uint32_t model, float s, HGrMaterial material, float ds, float dt, uint32_t layer) {
    const FrameRect rect = Place(model, s);
    const GmCtlItemImageCell &tex = MODELS[model].tex;
    HGrModel out = nullptr;
    FrameContentAddMaterial(id, &rect, material, {tex.s1 - tex.s0, tex.t1 - tex.t0}, {tex.s0 + ds, tex.t0 + dt},
                            layer, &out);
    return out;
}

// Returns a material that the caller owns and must close, whichever branch made it.
HGrMaterial IconMaterial(const ItemImage *image) {
    // Duplicated because Paint closes what it gets; handing out the class material itself would
    // close it for the other controls.
    if (image->styles & GM_CTL_ITEM_STYLE_FIXED_ICON)
        return DuplicateMaterial(s_materials[MAT_FIXED]);
    HGrTexture texture = nullptr;
    switch (image->type) {
    case GM_CTL_ITEM_TYPE_ITEM:
        texture = UiIconGetItemTexture(image->itemId);
        break;
    case GM_CTL_ITEM_TYPE_PVP:
        texture = UiIconGetPvpItemTexture(image->itemId, image->extra);
        break;
    case GM_CTL_ITEM_TYPE_UNLOCK:
        texture = UiIconGetUnlockTexture(image->itemId);
        break;
    default:
        break;
    }
    // Paint calls this only for a non-zero id with a valid type, so the icon service is expected
    // to supply a texture, if need be a substitute.
    ASSERTMSG(texture, "iconTexture");
    HGrMaterial material = MaterialFromTexture(texture, LAYER_FLAGS_BLEND);
    GrTextureClose(texture);
    return material;
}

// The first matching style wins, so PLATE2 beats CELL3 when both are set. Cell 0 is the one that
// PlateTint may colour.
uint32_t PlateCell(uint32_t styles) {
    return (styles & GM_CTL_ITEM_STYLE_PLATE2) ? 2 : (styles & GM_CTL_ITEM_STYLE_CELL3) ? 3 : 0;
}

// Tested in order of precedence: CELL3, then DIM, then FRAME1, with cell 0 for none of them.
uint32_t FrameCell(uint32_t styles) {
    return (styles & GM_CTL_ITEM_STYLE_CELL3)    ? 3
         : (styles & GM_CTL_ITEM_STYLE_DIM)      ? 2
         : (styles & GM_CTL_ITEM_STYLE_FRAME1)   ? 1
                                                 : 0;
}

// White leaves the plate art as it is. A tint needs an item, the ordinary plate cell and the
// player's preference switched on.
uint32_t PlateTint(const ItemImage *image, uint32_t cell) {
    if (!image->itemId || cell != 0 || !PrefGetFlag(GM_CTL_ITEM_PREF_TINT))
        return 0xFFFFFFFF;
    uint32_t fileId = 0, flags = 0;
    // Unlocks skip the lookup, so their flags stay 0 and the plate stays white.
    if (image->type != GM_CTL_ITEM_TYPE_UNLOCK)
        ItemFacts(image->itemId, image->type, &fileId, &flags);
    return GmCtlItemImageTint(flags);
}

// The override comes first and applies even to an empty control. Without one, an empty control, a
// PvP kind or an item unknown to the client counts as 0, which draws no digits.
uint32_t ShownCount(const ItemImage *image) {
    if (image->countOverride != GM_CTL_ITEM_COUNT_NONE)
        return image->countOverride;
    if (!image->itemId || image->type != GM_CTL_ITEM_TYPE_ITEM || !ItemCliValidate(image->itemId))
        return 0;
    return ItemCliGetItemQuantity(image->itemId);
}

// Builds the models for the layers named in the paint message and leaves the others as they are.
// The frame is drawn even when the control is empty; the plate, icon, marks and digits need an
// item.
void Paint(ItemImage *image, const FrameMsgPaint *paint) {
    const FrameId id = image->frameId;
    const uint32_t layers = paint->layers;
    // At a height of 72 the unit is 80, so the plate is 0.734375 * 80 = 58.75 wide and
    // neighbouring digits lie 15 apart.
    const float s = paint->height * SCALE;
    const bool item = image->itemId != 0 && image->type < GM_CTL_ITEM_TYPES;
    // The layers value is a bit mask indexed by layer number.
    auto rebuilt = [layers](uint32_t layer) { return (layers & (1u << layer)) != 0; };

    if (rebuilt(GM_CTL_ITEM_LAYER_PLATE) && item &&
        !(image->styles & (GM_CTL_ITEM_STYLE_NO_PLATE | GM_CTL_ITEM_STYLE_NO_PLATE2))) {
        const uint32_t cell = PlateCell(image->styles);
        // The art is 128 by 128 with cells of 52 by 64, so two fit in a row. Cell 3 starts at
        // pixel 52, 64, giving offsets of 52.5 / 128 and 64.5 / 128 after the half-pixel inset.
        const GmCtlItemImageCell c = GmCtlItemImageInsetCell(cell, 128, 128, 52, 64);
        HGrModel model = AddModel(id, MODEL_PLATE, s, s_materials[MAT_PLATE], c.s0, c.t0, GM_CTL_ITEM_LAYER_PLATE);
        const uint32_t tint = PlateTint(image, cell);
        GrModelSetColor(model, &tint);
        CloseModel(model);
    }
    if (rebuilt(GM_CTL_ITEM_LAYER_FRAME)) {
        const GmCtlItemImageCell c = GmCtlItemImageInsetCell(FrameCell(image->styles), 128, 128, 52, 64);
        CloseModel(AddModel(id, MODEL_FRAME, s, s_materials[MAT_FRAME], c.s0, c.t0, GM_CTL_ITEM_LAYER_FRAME));
    }
    if (!item)
        return;
    // Stays null unless the icon layer is rebuilt, so the search for a missing file at the end
    // runs only along with a fresh icon.
    HGrMaterial icon = nullptr;
    if (rebuilt(GM_CTL_ITEM_LAYER_ICON)) {
        // Made again at every repaint, so an icon that changed shows.
        icon = IconMaterial(image);
        HGrModel model = AddModel(id, MODEL_ICON, s, icon, 0, 0, GM_CTL_ITEM_LAYER_ICON);
        GrModelSetAlpha(model, (image->styles & GM_CTL_ITEM_STYLE_DIM) ? ALPHA_DIM : 255);
        CloseModel(model);
    }
    if (rebuilt(GM_CTL_ITEM_LAYER_MARKS)) {
        // Both markers use the same layer, and marker B wins if both styles are set.
        if (image->styles & GM_CTL_ITEM_STYLE_MARKER_B)
            CloseModel(AddModel(id, MODEL_MARKER_B, s, s_materials[MAT_MARKER_B], 0, 0, GM_CTL_ITEM_LAYER_MARKS));
        else if (image->styles & GM_CTL_ITEM_STYLE_MARKER_A)
            CloseModel(AddModel(id, MODEL_MARKER_A, s, s_materials[MAT_MARKER_A], 0, 0, GM_CTL_ITEM_LAYER_MARKS));
        const int32_t cell = GmCtlItemImageKeyCell(image->keyCode);
        // Key codes without a picture give -1, which has to be caught before the conversion to
        // unsigned.
        if (cell >= 0) {
            const GmCtlItemImageCell c = GmCtlItemImageInsetCell(uint32_t(cell), 128, 128, 24, 24);
            CloseModel(AddModel(id, MODEL_KEY, s, s_materials[MAT_KEY], c.s0, c.t0, GM_CTL_ITEM_LAYER_MARKS));
        }
    }
    if (rebuilt(GM_CTL_ITEM_LAYER_DIGITS) && (image->styles & GM_CTL_ITEM_STYLE_COUNT)) {
        uint32_t digits[4];
        const uint32_t n = GmCtlItemImageDigits(ShownCount(image), digits);
        // Digits run from the left, the first using the leftmost rectangle. A count of 250 gives
        // 2, 5 and 0 in the first three places, and the fourth gets no model.
        for (uint32_t i = 0; i < n; ++i) {
            const GmCtlItemImageCell c = GmCtlItemImagePlainCell(digits[i], 128, 64, 20, 20);
            CloseModel(AddModel(id, MODEL_DIGIT0 + i, s, s_materials[MAT_DIGITS], c.s0, c.t0,
                                  GM_CTL_ITEM_LAYER_DIGITS));
        }
    }
    if (icon) {
        // An existing child is kept, so repaints while the file is missing do not pile up loading
        // frames. One that is fading out after the file arrived is not replaced either, as the
        // file is then present.
        if (!GmCtlItemImageIconFilePresent(image->itemId, image->type) &&
            !FrameGetChild(id, GM_CTL_ITEM_CHILD_LOADING)) {
            // The parameter may live on the stack because the child reads it during creation and
            // duplicates the material.
            const GmCtlItemImageLoadingCreate param{image->itemId, icon, image->type};
            const FrameId child = FrameCreate(id, LOADING_STYLE, GM_CTL_ITEM_CHILD_LOADING, GmCtlItemImageLoadingProc,
                                              reinterpret_cast<uintptr_t>(&param), nullptr);
            if (FrameIsValid(child))
                FrameSetMouseFlags(child, 0, ~0u);
        }
        // Closed last, after the child has had its chance to duplicate it.
        GrMaterialClose(icon);
    }
}

// Returns 0 for a message it handled and -1 otherwise, which tells the control procedure to fall
// through to the default. The two getters write through out without a test, so the sender must
// supply it.
int32_t ClassMessage(ItemImage *image, uint32_t msgId, const void *msg, void *out) {
    switch (msgId) {
    case GM_CTL_ITEM_MSG_GET_ITEM:
        *static_cast<uint32_t *>(out) = image->itemId;
        return 0;
    case GM_CTL_ITEM_MSG_GET_COUNT:
        *static_cast<uint32_t *>(out) = ShownCount(image);
        return 0;
    case GM_CTL_ITEM_MSG_SET_COUNT:
        image->countOverride = uint32_t(FrameMsgValue(msg));
        // The override is either a real stack size or the value for none; zero is allowed and
        // simply shows no digits.
        ASSERTMSG(image->countOverride <= ITEM_STACK_SIZE_MAX || image->countOverride == GM_CTL_ITEM_COUNT_NONE,
                  "m_stackCountOverride <= ITEM_STACK_SIZE_MAX || m_stackCountOverride == (unsigned)-1");
        RefreshTooltip(image);
        return 0;
    case GM_CTL_ITEM_MSG_SET_STYLE:
        image->styles = uint32_t(FrameMsgValue(msg));
        FrameInvalidate(image->frameId);
        return 0;
    case GM_CTL_ITEM_MSG_SET_KEY:
        image->keyCode = uint32_t(FrameMsgValue(msg));
        FrameInvalidate(image->frameId);
        return 0;
    case GM_CTL_ITEM_MSG_SET:
        SetItem(image, static_cast<const GmCtlItemImageSet *>(msg));
        return 0;
    case GM_CTL_ITEM_MSG_SET_SIZE: {
        const auto *size = static_cast<const GmCtlItemImageSize *>(msg);
        ASSERTMSG(size, "data");
        image->preferred = {size->w, size->h};
        // The new size takes effect when the frame is measured again, where it replaces the
        // default measurement.
        FrameInvalidateSize(image->frameId);
        return 0;
    }
    default:
        return -1;
    }
}

}  // namespace

// Gives the texture rectangle of one cell, numbered row by row, pulled in by half a pixel on each
// side so that filtering does not pick up the neighbouring cell. Cell 1 of 52 by 64 in 128 by 128
// runs from 52.5 / 128 to 103.5 / 128 across and from 0.5 / 128 to 63.5 / 128 down.
GmCtlItemImageCell GmCtlItemImageInsetCell(uint32_t index, uint32_t artW, uint32_t artH, uint32_t cellW,
                                           uint32_t cellH) {
    const uint32_t perRow = artW / cellW, rows = artH / cellH;
    ASSERTMSG(index < perRow * rows, "imageIndex < (imageCounts.x * imageCounts.y)");
    const float x = float(index % perRow * cellW), y = float(index / perRow * cellH);
    const float w = float(artW), h = float(artH);
    return {x / w + 0.5f / w, y / h + 0.5f / h, (x + float(cellW)) / w - 0.5f / w, (y + float(cellH)) / h - 0.5f / h};
}

// As the inset version, but using the full cell edges and without a check of the index. In the
// digit art, six cells of 20 fit across 128, so digit 7 is column 1 of row 1 and starts at 20 /
// 128 and 20 / 64.
GmCtlItemImageCell GmCtlItemImagePlainCell(uint32_t index, uint32_t artW, uint32_t artH, uint32_t cellW,
                                           uint32_t cellH) {
    const uint32_t perRow = artW / cellW;
    const float x = float(index % perRow * cellW), y = float(index / perRow * cellH);
    const float w = float(artW), h = float(artH);
    return {x / w, y / h, (x + float(cellW)) / w, (y + float(cellH)) / h};
}

// Maps a key code to its cell in the key art, or to -1 when it has none. Two separate ranges share
// cells 0 to 8: code 51 and code 98 both give cell 2. Codes 32 to 43 follow at cells 10 to 21,
// which stays within the 25 cells of 24 pixels that Paint's 128 by 128 sheet holds.
int32_t GmCtlItemImageKeyCell(uint32_t keyCode) {
    if (keyCode >= 49 && keyCode <= 57)
        return int32_t(keyCode - 49);
    if (keyCode >= 96 && keyCode <= 104)
        return int32_t(keyCode - 96);
    if (keyCode == 48 || keyCode == 95)
        return 9;
    if (keyCode >= 32 && keyCode <= 43)
        return int32_t(keyCode - 32 + 10);
    return -1;
}

// Splits a count into decimal digits, highest first, and returns how many were written. 0 and 1
// write none, so a single item shows no number, while 105 writes 1, 0, 5. The array has four
// places, so the cap must stay below 10000.
uint32_t GmCtlItemImageDigits(uint32_t count, uint32_t digits[4]) {
    const uint32_t n = std::min(count, GM_CTL_ITEM_COUNT_SHOWN_MAX);
    uint32_t used = 0;
    if (n >= 1000)
        digits[used++] = n / 1000;
    if (n >= 100)
        digits[used++] = n % 1000 / 100;
    // Tests the whole number and not the tens digit, so the zero inside 105 is written.
    if (n > 9)
        digits[used++] = n % 100 / 10;
    if (n > 1)
        digits[used++] = n % 10;
    return used;
}

// The tests run in order of precedence: bit 0x10 decides before 0x400000, and that before 0x20000.
// Bit 0x10000000 matters only together with 0x10, where it swaps one colour for the other.
uint32_t GmCtlItemImageTint(uint32_t itemFlags) {
    if (itemFlags & 0x10)
        return (itemFlags & 0x10000000) ? 0xFFED1C24 : 0xFF00FF00;
    if (itemFlags & 0x400000)
        return 0xFFAF78FF;
    if (itemFlags & 0x20000)
        return 0xFFFFD232;
    return 0xFFFFFFFF;
}

// Needs a non-zero id and a valid type. Paint asks whether a loading child is needed, and that
// child asks again on its timer.
bool GmCtlItemImageIconFilePresent(uint32_t itemId, uint32_t type) {
    ASSERTMSG(itemId && type < GM_CTL_ITEM_TYPES, "itemId && type < GM_CTL_ITEM_TYPES");
    uint32_t fileId = 0, flags = 0;
    if (!ItemFacts(itemId, type, &fileId, &flags))
        return true;  // nothing to wait for: the icon shows the fallback
    // A file id of 0 counts as not present, so the loading frame stays until the lookup gives an
    // id whose file exists.
    const uint32_t file = IconFile(fileId, flags);
    return file && FileExists(nullptr, file, 0);
}

uint32_t GmCtlItemImageGetItem(FrameId frameId) {
    uint32_t item = 0;
    FrameSendMsg(frameId, GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &item);
    return item;
}

int32_t GmCtlItemImageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        ClassInit();
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        ClassShutdown();
        return 0;
    case FRAME_MSG_CREATE: {
        ItemImage *image = CtlInstanceCreate<ItemImage>(hdr);
        image->frameId = hdr->frameId;
        // The parameter is optional; without it the instance keeps its empty defaults.
        if (const auto *param = reinterpret_cast<const GmCtlItemImageCreate *>(*static_cast<const uintptr_t *>(msg))) {
            image->styles = param->styles;
            image->extra = param->extra;
            image->itemId = param->itemId;
            image->type = param->type;
            CheckItem(image);
        }
        break;
    }
    case FRAME_MSG_DESTROY:
        // The slot can be empty if no instance was made, and there is then nothing to free.
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<ItemImage>(hdr));
        break;
    case FRAME_MSG_PAINT:
        Paint(CtlInstanceGet<ItemImage>(hdr), static_cast<const FrameMsgPaint *>(msg));
        break;
    // The loading child reports that the file has arrived, and the repaint builds the icon
    // material again from it. Other notifications go on to the default procedure.
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *notify = static_cast<const FrameMsgNotify *>(msg);
        if (notify->childCode == GM_CTL_ITEM_CHILD_LOADING && notify->notifyCode == NOTIFY_ARRIVED) {
            FrameInvalidate(hdr->frameId);
            return 0;
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The default runs first and its result is returned, but its size is then overwritten, so
        // the preferred size is the one that counts.
        const int32_t result = FrameDefProc(hdr, msg, out);
        const ItemImage *image = CtlInstanceGet<ItemImage>(hdr);
        const auto *measure = static_cast<const FrameMsgMeasure *>(msg);
        measure->size[0] = image->preferred.w;
        measure->size[1] = image->preferred.h;
        return result;
    }
    default:
        // Messages from the control's own range need an instance to act on; without one they go to
        // the default procedure.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
            if (ClassMessage(CtlInstanceGet<ItemImage>(hdr), hdr->msgId, msg, out) == 0)
                return 0;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Runs the loading child: it shows a picture over the control and looks for the icon file on a
// timer. When the file appears, it starts to fade out and tells the parent.
int32_t GmCtlItemImageLoadingProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        ASSERTMSG(!s_loadingImages, "!sm_imageList");
        char16_t path[3];
        BuildArchiveFilePath(GM_CTL_ITEM_ART_LOADING, path);
        s_loadingImages = FrameImageListCreate(GR_FORMAT_DXT5, TEX_OP, LAYER_FLAGS_BLEND, {56, 56}, {64, 64}, path, 1);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(s_loadingImages, "sm_imageList");
        FrameImageListClose(s_loadingImages);
        s_loadingImages = nullptr;
        return 0;
    case FRAME_MSG_CREATE: {
        // The instance slot must still be empty, as it is about to receive the Loading record.
        ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
        const auto *param =
            reinterpret_cast<const GmCtlItemImageLoadingCreate *>(*static_cast<const uintptr_t *>(msg));
        ASSERTMSG(param, "msg.createParam");
        auto *material = static_cast<HGrMaterial>(param->material);
        Loading *loading = CtlInstanceCreate<Loading>(
            hdr, Loading{hdr->frameId, param->itemId, material ? DuplicateMaterial(material) : nullptr, param->type});
        ASSERTMSG(loading->itemId, "m_itemId");
        ASSERTMSG(loading->type < GM_CTL_ITEM_TYPES, "m_type < GM_CTL_ITEM_TYPES");
        ASSERTMSG(loading->material, "m_material");
        // Starts the polling; the timer handler sets the timer again after each miss.
        FrameSetTimer(hdr->frameId, LOADING_TIMER, GM_CTL_ITEM_LOADING_POLL);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            Loading *loading = CtlInstanceGet<Loading>(hdr);
            ASSERTMSG(loading->material, "m_material");
            // Closes the duplicate taken at creation, before the record that holds its handle is
            // freed.
            GrMaterialClose(loading->material);
            CtlInstanceFree(hdr, loading);
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & 1u) {
            const FrameRect rect{0, 0, paint->width, paint->height};
            FrameContentAddImage(hdr->frameId, &rect, s_loadingImages, 0, 0, nullptr);
        }
        break;
    }
    case FRAME_MSG_TIMER: {
        const Loading *loading = CtlInstanceGet<Loading>(hdr);
        if (static_cast<const FrameMsgTimer *>(msg)->code != LOADING_TIMER)
            return 0;
        if (GmCtlItemImageIconFilePresent(loading->itemId, loading->type)) {
            // The fade is started with the destroy flag, so the child needs no further clean-up
            // from the parent. The timer is not set again on this path, which ends the polling.
            FrameFade(hdr->frameId, 1, 0, GM_CTL_ITEM_LOADING_FADE, FRAME_FADE_DESTROY);
            FrameNotifyParent(hdr->frameId, NOTIFY_ARRIVED, 0, 0);
        } else {
            FrameSetTimer(hdr->frameId, LOADING_TIMER, GM_CTL_ITEM_LOADING_POLL);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
