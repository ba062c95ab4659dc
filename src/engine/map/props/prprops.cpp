// The props object: its tables, placement, lazy model creation and the
// per-prop settings the game reaches through the map.
#include "engine/map/props/prapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/mapint.h"
#include "engine/services/postproc/postproc.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Read only by PropsCreate, so a new factor reaches props objects made afterwards and leaves
// existing ones at the distance they were created with.
uint32_t s_detailFactor = 1;

// Must stay a power of two: PropsFindById picks the slot by masking the hash with the count minus
// one, here 7.
constexpr uint32_t PROPS_HASH_SLOTS = 8;

// The model effect of the vis mode; leaving mode 5 first restores the
// normal texture mode.
void s_SetEffect(const CProps *props, IProps::Prop *prop, uint32_t previousMode) {
    const uint32_t f = prop->flags;
    // props->visMode already holds the new mode at this point, so the old one has to come in as a
    // parameter. A freshly made model has no texture mode to undo, which is why PropModelCreate
    // passes 6.
    if (previousMode == 5)
        ModelSetTextureMode(prop->model, 0);
    uint32_t effect = 0;
    switch (props->visMode) {
    // A prop with PROP_FLAG_NO_OUTLINE gets effect 0 in mode 0, keeps effect 1 in mode 1 and gets
    // 0 in mode 2, where either flag is enough to suppress the effect. Modes 3 and 4 ignore both
    // flags.
    case 0: effect = (f & PROP_FLAG_NO_OUTLINE) ? 0 : 2; break;
    case 1: effect = (f & PROP_FLAG_NO_EFFECT_1) ? 0 : 1; break;
    case 2: effect = (f & (PROP_FLAG_NO_OUTLINE | PROP_FLAG_NO_EFFECT_1)) ? 0 : 3; break;
    case 3: effect = 9; break;
    case 4: effect = 10; break;
    case 5:
        ModelSetTextureMode(prop->model, 2);
        effect = 0;
        break;
    case 6: effect = 0; break;
    default: ASSERTMSG(false, "No valid case for switch variable 'props->visMode'");
    }
    // Modes 5 and 6 come here with effect 0 too, which takes away the effect of the mode before.
    ModelSetEffect(prop->model, effect);
}

// Blit texture 2 of the model, else 1; which slot is written to *slot.
HGrTexture s_BlitSource(HModel model, uint32_t *slot) {
    for (uint32_t id : {2u, 1u}) {
        HGrTexture instance = nullptr, file = nullptr;
        ModelGetBlitTexture(model, int32_t(id), &instance, &file);
        // The file's texture is not used, but the call hands out a handle for it, so it is closed
        // on each pass, whether or not the instance was found.
        HandleCloseSafe(HandleToRec(file));
        if (instance) {
            *slot = id;
            // The caller owns this handle and has to close it.
            return instance;
        }
    }
    return nullptr;
}

// Step 3 of model creation: the callback, else the colour adjustment.
void s_ApplyBlit(const CProps *props, IProps::Prop *prop) {
    uint32_t slot = 0;
    // The callback takes precedence: while a prop has one, its colour adjustment is kept but not
    // applied.
    if (prop->blitCallback) {
        HGrTexture texture = s_BlitSource(prop->model, &slot);
        if (!texture)
            return;
        // Going back to the source first keeps changes from piling up when the callback runs again
        // on the same model.
        ModelResetBlitTexture(prop->model, int32_t(slot));
        const PropBlitCallback &entry = props->blitCallbacks[prop->blitCallback];
        if (entry.callback)
            entry.callback(texture, entry.parameter, slot == 2);
        HandleClose(HandleToRec(texture));
    } else if (prop->colorAdjust) {
        HGrTexture texture = s_BlitSource(prop->model, &slot);
        if (!texture)
            return;
        // Same reason as for the callback: five new values apply to the source colours, not to the
        // result of the previous adjustment.
        ModelResetBlitTexture(prop->model, int32_t(slot));
        const float *v = props->colorAdjust[prop->colorAdjust].values;
        GrTextureAdjust(texture, v[0], v[1], v[2], v[3], v[4]);
        HandleClose(HandleToRec(texture));
    }
}

// Finds or makes the record shared by the props of one model file. Hash and comparison both ignore
// case and have to stay that way together, or "Art\Tree.mdl" and "art\tree.MDL" could land in
// different slots and get two records. Records stay until PropsDestroy, so props can hold plain
// pointers to them.
PropModelData *s_ModelData(CProps *props, const char16_t *name) {
    const uint32_t slot = StrHashI(name) & (props->modelSlots.Count() - 1);
    for (PropModelData *d = props->modelSlots[slot]; d; d = d->next)
        if (!StrCmpI(d->fileName, name))
            return d;
    // The record owns its copy of the name. Radius and flags start at zero, meaning the bounding
    // cylinder has not been read yet.
    auto *d = new PropModelData{StrDup(name), 0, 0, 0, 0, props->modelSlots[slot]};
    props->modelSlots[slot] = d;
    ++props->modelDataCount;
    return d;
}

IProps::Prop *s_Prop(const CProps *props, uint32_t propIndex) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex < props->propArray.Count(), "propIndex < props->propArray.Count()");
    return props->propArray[propIndex];
}

void s_Enter(CProps *props, IProps::Prop *prop, float radius) {
    // Always-visible props are listed by the view update every frame; filing
    // them in the partition as well would list them twice.
    if (prop->flags & PROP_FLAG_ALWAYS_VISIBLE)
        return;
    // A prop can be filed already, since PropModelCreate comes here again with the real radius
    // after PropsPlace filed it with a provisional one. Removing it first keeps it from being
    // filed twice.
    PartitionRemove(&props->partition, &prop->entry);
    PartitionInsertCircle(&props->partition, &prop->entry, prop->position[0], prop->position[1], radius);
}

// The map's rectangle comes from its file: one the partition cannot hold
// (a side of 255 cells or more, or not finite) leaves the props unfiled.
PartitionRect s_PartitionRect(const MapRect &rect) {
    const float cell = float(PROPS_PARTITION_TILES) * PARTITION_TILE_SIZE;
    const float w = (rect.x1 - rect.x0) / cell, h = (rect.y1 - rect.y0) / cell;
    // Testing x0 and y0 for being finite is enough: an infinite or NaN x1 or y1 makes w or h fail
    // its range test. A side of 15360 units with cells of 1536 gives 10 and passes.
    if (std::isfinite(rect.x0) && std::isfinite(rect.y0) && w >= 0 && w < 255.0f && h >= 0 && h < 255.0f)
        return {rect.x0, rect.y0, rect.x1, rect.y1};
    LogMsgA(2, "Props ignore the map rectangle (%g, %g, %g, %g)", double(rect.x0), double(rect.y0), double(rect.x1),
            double(rect.y1));
    return {0, 0, 0, 0};
}

}  // namespace

CProps *PropsCreate(const MapRect &rect) {
    auto *props = new CProps{};
    // Entry 0 of both tables is a neutral one, so index 0 in a prop can mean "none". The searches
    // in the setters therefore start at 1.
    props->colorAdjust.Add(PropColorAdjust{});
    props->blitCallbacks.Add(PropBlitCallback{});
    props->idSlots.SetCount(PROPS_HASH_SLOTS);
    // Also a power of two, for the mask in s_ModelData.
    props->modelSlots.SetCount(64);
    for (uint32_t i = 0; i < props->idSlots.Count(); ++i)
        props->idSlots[i] = nullptr;
    for (uint32_t i = 0; i < props->modelSlots.Count(); ++i)
        props->modelSlots[i] = nullptr;
    // With factor 1 this is 21504; factor 2 would give 43008 and is capped at 36864.
    props->maxVisDistance = std::min(float(s_detailFactor) * PROPS_VIS_DISTANCE, PROPS_VIS_DISTANCE_MAX);
    // Mode 6 shows no effect, and the first PropsCycleVisMode wraps from it to 0.
    props->visMode = 6;
    PartitionInit(&props->partition);
    PartitionCreate(&props->partition, s_PartitionRect(rect), PROPS_PARTITION_TILES);
    // The view distance in whole cells, rounded up: 21504 / 1536 = 14. It has to follow
    // PartitionCreate because it uses the partition's cell size.
    props->queryRange = uint32_t(std::ceil(props->maxVisDistance * props->partition.m_invCell));
    props->visLevel = PROPS_VIS_LEVEL;
    SparePoolInit(&props->pool);
    props->frameCounter = 1;
    return props;
}

void PropsDestroy(CProps *props) {
    if (!props)
        return;
    // The partition's entries are embedded in the props, so they are unlinked before the props go
    // back to the pool.
    PartitionClear(&props->partition);
    for (uint32_t i = 0; i < props->idSlots.Count(); ++i)
        for (PropIdRecord *r = props->idSlots[i]; r;) {
            PropIdRecord *next = r->next;
            delete r;
            r = next;
        }
    for (uint32_t i = 0; i < props->modelSlots.Count(); ++i)
        for (PropModelData *d = props->modelSlots[i]; d;) {
            PropModelData *next = d->next;
            MemFree(d->fileName);
            delete d;
            d = next;
        }
    // Only props listed in propArray have their model handle and texture name released here.
    for (uint32_t i = 0; i < props->propArray.Count(); ++i) {
        IProps::Prop *prop = props->propArray[i];
        HandleCloseSafe(HandleToRec(prop->model));
        MemFree(prop->textureName);
        SparePoolFree(&props->pool, prop);
    }
    SparePoolFreeAll(&props->pool);
    PartitionFree(&props->partition);
    HandleCloseSafe(HandleToRec(props->reflectionTexture));
    delete props;
}

// Places a prop without making its model; PropModelCreate does that later. The prop is returned
// but not added to propArray, which the index-based functions and PropsDestroy use, so listing it
// is up to the caller.
IProps::Prop *PropsPlace(CProps *props, uint32_t index, const char16_t *modelName, const float position[3],
                         const float up[3], const float forward[3], float scale, float radius, uint32_t flags) {
    auto *prop = static_cast<IProps::Prop *>(SparePoolAlloc(&props->pool, sizeof(IProps::Prop), "IProps::Prop"));
    *prop = IProps::Prop{};
    // Leads from the embedded partition entry back to its prop.
    prop->entry.object = prop;
    prop->viewStamp = prop->reflectionStamp = -1;
    prop->index = index;
    for (int k = 0; k < 3; ++k) {
        prop->position[k] = position[k];
        prop->up[k] = up[k];
        prop->forward[k] = forward[k];
    }
    prop->scale = scale;
    prop->modelData = s_ModelData(props, modelName);
    prop->flags = flags;
    prop->opacity = 1.0f;
    prop->fadeTimer = 1.5f;
    // A stored radius is used as it is. Without one, the model record helps if an earlier prop of
    // the same file has had its model made: a record radius of 100 at scale 2 gives 200. Otherwise
    // the default stands in until PropModelCreate refiles the prop.
    if (radius == 0)
        radius = prop->modelData->radius != 0 ? prop->modelData->radius * scale : PROPS_DEFAULT_RADIUS;
    if (flags & PROP_FLAG_ALWAYS_VISIBLE)
        props->alwaysVisible.Add(prop);
    else
        s_Enter(props, prop, radius);
    return prop;
}

// Returns the start index of count consecutive entries in footprints. The first free range that is
// large enough is used, taken from its front; the array grows only when none fits.
uint32_t PropsFootprintAlloc(CProps *props, uint32_t count) {
    for (uint32_t i = 0; i < props->footprintFree.Count(); ++i) {
        PropFreeRange &r = props->footprintFree[i];
        if (r.count < count)
            continue;
        const uint32_t start = r.start;
        // Taking 3 from a range with start 10 and count 8 returns 10 and leaves start 13, count 5.
        // A range used up completely is deleted.
        r.start += count;
        r.count -= count;
        if (!r.count)
            props->footprintFree.Delete(i);
        return start;
    }
    const uint32_t start = props->footprints.Count();
    props->footprints.SetCount(start + count);
    return start;
}

// Expects a prop without a model, since the handle is overwritten without closing an old one.
// Settings stored on the prop beforehand, such as sequence, colour adjustment and callback, are
// applied here.
void PropModelCreate(CProps *props, IProps::Prop *prop) {
    ASSERTMSG(prop->modelData, "prop->modelData");
    HGrTexture slots[6] = {};
    if (prop->textureName)
        slots[3] = GrTextureCreateFromFile(prop->textureName, 0);
    if ((prop->flags & PROP_FLAG_CUBE_MAP) && MapGetCurrent()) {
        HGrTextureCube cube = MapGetCubeMapAt(prop->position[0], prop->position[1], prop->position[2]);
        // Duplicated so that each filled slot holds a handle of its own and the loop below can
        // close them all alike, leaving the map's cube map and the shared reflection texture open.
        if (cube)
            slots[4] = HandleFromRec<HGrTexture>(HandleDuplicate(HandleToRec(cube)));
    }
    if ((prop->flags & PROP_FLAG_REFLECTIVE) && props->reflectionTexture)
        slots[5] = HandleFromRec<HGrTexture>(HandleDuplicate(HandleToRec(props->reflectionTexture)));
    prop->model = ModelCreateEx(prop->modelData->fileName, prop->position,
                                (prop->flags & PROP_FLAG_IMPOSTOR) ? MODEL_CREATE_IMPOSTOR_FLAG : 0, slots);
    ModelSetSequence(prop->model, prop->sequenceId, prop->sequenceParam);
    s_ApplyBlit(props, prop);
    if (prop->flags & (PROP_FLAG_ALWAYS_VISIBLE | PROP_FLAG_HAS_ID))
        ModelSetVisibleDistance(prop->model, std::numeric_limits<float>::infinity());
    s_SetEffect(props, prop, 6);
    for (HGrTexture t : slots)
        HandleCloseSafe(HandleToRec(t));
    PropModelData *data = prop->modelData;
    // The cylinder belongs to the model file, so the first model made from it fills the record for
    // all its props. The radius is stored unscaled; each prop applies its own scale when it is
    // filed.
    if (!(data->flags & PROP_MODEL_CYLINDER_READ)) {
        ModelGetBoundingCylinder(prop->model, 0, &data->radius, &data->top, &data->bottom);
        data->flags |= PROP_MODEL_CYLINDER_READ;
        if (ModelGetClassFlags(prop->model) & 0x40)
            data->flags |= PROP_MODEL_NO_FADE;
    }
    ModelSetPositionEx(prop->model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1.0f)
        ModelSetScale(prop->model, prop->scale);
    // A model without a bounding cylinder keeps the prop filed at the
    // default radius, as at placement: at radius 0 it would leave every cell
    // of the partition and never be drawn again.
    s_Enter(props, prop, data->radius != 0 ? data->radius * prop->scale : PROPS_DEFAULT_RADIUS);
    ModelSetLayer(prop->model, 3);
}

uint32_t PropsGetCount(const CProps *props) {
    ASSERTMSG(props, "props");
    return props->propArray.Count();
}

const char16_t *PropsGetModelName(const CProps *props, uint32_t propIndex) {
    const IProps::Prop *prop = s_Prop(props, propIndex);
    // Null until the model exists, although the name is known from placement on. The string
    // belongs to the model record and must not be freed.
    return prop->model ? prop->modelData->fileName : nullptr;
}

HModel PropsGetModel(const CProps *props, uint32_t index) {
    HModel model = s_Prop(props, index)->model;
    // The caller gets its own handle and has to close it.
    return model ? HandleFromRec<HModel>(HandleDuplicate(HandleToRec(model))) : nullptr;
}

int32_t PropsFindById(const CProps *props, uint32_t id) {
    ASSERTMSG(props, "props");
    const uint32_t slot = HashUnsigned(id) & (props->idSlots.Count() - 1);
    for (const PropIdRecord *r = props->idSlots[slot]; r; r = r->next)
        if (r->id == id)
            return int32_t(r->propIndex);
    return -1;
}

void PropsSetBlitTexture(CProps *props, uint32_t propIndex, uint32_t blitTextureId) {
    IProps::Prop *prop = s_Prop(props, propIndex);
    if (prop->model)
        ModelResetBlitTexture(prop->model, int32_t(blitTextureId));
}

void PropsSetSequence(CProps *props, uint32_t propIndex, uint32_t sequenceId, uint32_t parameter) {
    IProps::Prop *prop = s_Prop(props, propIndex);
    // Stored even without a model, so that PropModelCreate can apply it later.
    prop->sequenceId = sequenceId;
    prop->sequenceParam = parameter;
    if (prop->model)
        ModelSetSequence(prop->model, sequenceId, parameter);
}

void PropsSetColorAdjust(CProps *props, uint32_t propIndex, float brightness, float contrast, float hue,
                         float saturation, float intensity) {
    IProps::Prop *prop = s_Prop(props, propIndex);
    const float values[5] = {brightness, contrast, hue, saturation, intensity};
    // The key only speeds up the search. XOR ignores order, so 1, 2, 3, 4, 5 and 5, 4, 3, 2, 1
    // share a key, and equal keys still need the comparison of values below.
    uint32_t key = 0;
    for (float v : values)
        key ^= std::bit_cast<uint32_t>(v);
    uint32_t index = 0;
    for (uint32_t i = 1; i < props->colorAdjust.Count() && !index; ++i) {
        const PropColorAdjust &e = props->colorAdjust[i];
        if (e.key != key)
            continue;
        bool same = true;
        for (int k = 0; k < 5; ++k)
            same = same && e.values[k] == values[k];
        if (same)
            index = i;
    }
    if (!index) {
        PropColorAdjust e{key, {brightness, contrast, hue, saturation, intensity}};
        index = props->colorAdjust.Add(e);
    }
    // Same entry as before: the texture already shows it, or will once the model is made.
    if (prop->colorAdjust == index)
        return;
    prop->colorAdjust = uint16_t(index);
    if (prop->model)
        s_ApplyBlit(props, prop);
}

void PropsResetColorAdjust(CProps *props, uint32_t propIndex) {
    s_Prop(props, propIndex)->colorAdjust = 0;
}

void PropsSetBlitCallback(CProps *props, uint32_t propIndex, uint32_t parameter, PropsBlitProc callback) {
    IProps::Prop *prop = s_Prop(props, propIndex);
    uint32_t index = 0;
    if (parameter) {
        // The parameter alone identifies an entry. Registering 9 again with another callback, even
        // a null one, finds the first entry and keeps its callback.
        for (uint32_t i = 1; i < props->blitCallbacks.Count() && !index; ++i)
            if (props->blitCallbacks[i].parameter == parameter)
                index = i;
        if (!index)
            index = props->blitCallbacks.Add(PropBlitCallback{parameter, callback});
    }
    if (prop->blitCallback == index)
        return;
    prop->blitCallback = uint16_t(index);
    if (prop->model)
        s_ApplyBlit(props, prop);
}

uint32_t PropsCycleVisMode(CProps *props) {
    ASSERTMSG(props, "props");
    const uint32_t previous = props->visMode;
    // Runs 0 to 6 and back to 0. The new mode is stored before the loop because s_SetEffect reads
    // it from props; props without a model pick it up in PropModelCreate.
    props->visMode = previous >= PROPS_VIS_MODES - 1 ? 0 : previous + 1;
    for (uint32_t i = 0; i < props->propArray.Count(); ++i)
        if (props->propArray[i]->model)
            s_SetEffect(props, props->propArray[i], previous);
    return props->visMode;
}

void PropsSetFading(CProps *props, bool enabled) {
    ASSERTMSG(props, "props");
    props->fadingOff = enabled ? 0 : 1;
}

void PropsSetDetail(uint32_t factor) {
    s_detailFactor = factor ? factor : 1;
}

bool PropsQueryAltitude(const CProps *props, uint32_t propIndex, uint32_t layer, const MathVec3 &point, float limit,
                        float *altitude) {
    const IProps::Prop *prop = s_Prop(props, propIndex);
    ASSERTMSG(altitude, "altitude");
    *altitude = 0;
    if (!prop->model)
        return false;
    const float at[3] = {point.x, point.y, point.z};
    // Layer 0 of the caller is layer 1 of the model. For a prop at z 7 whose layer 1 lies five
    // units up, layer 0 answers 2, as smaller z is higher up the model.
    return ModelGetLayerHeight(prop->model, at, layer + 1, limit, altitude);
}

void PropsExport(const CProps *props, TArray<PropsExportRecord> *out) {
    ASSERTMSG(props, "props");
    for (uint32_t i = 0; i < props->propArray.Count(); ++i) {
        const IProps::Prop *p = props->propArray[i];
        PropsExportRecord r{};
        // Borrowed from the model record, so the exported name is valid until PropsDestroy.
        r.modelName = p->modelData->fileName;
        for (int k = 0; k < 3; ++k) {
            r.position[k] = p->position[k];
            r.forward[k] = p->forward[k];
            r.up[k] = p->up[k];
        }
        r.scale = p->scale;
        // 0xFFFFFFFF marks a prop without an id.
        r.id = p->idRecord ? p->idRecord->id : 0xFFFFFFFF;
        r.flags = p->flags;
        // The index given at placement, not the position in this loop.
        r.propIndex = p->index;
        out->Add(r);
    }
}

const uint16_t *PropsGetPlaneTable(const CProps *props, uint32_t *count) {
    ASSERTMSG(props, "props");
    ASSERTMSG(count, "count");
    *count = props->planeTable.Count();
    // Points into the table itself, so the caller must not free it or use it after PropsDestroy.
    return props->planeTable.Ptr();
}

void PropsGetPathingPoints(const CProps *props, TArray<PropPathPoint> *collisionPoints,
                           TArray<PropPoint> *portalPoints) {
    ASSERTMSG(props, "props");
    ASSERTMSG(collisionPoints, "collisionPoints");
    ASSERTMSG(portalPoints, "portalPoints");
    // Both lists are appended to, so whatever the caller has already collected stays in front.
    collisionPoints->AddArray(props->collisionPoints);
    portalPoints->AddArray(props->portalPoints);
}
