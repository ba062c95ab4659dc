#include "engine/map/neighbours/mapnbelem.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbrecord.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/img/imgmem.h"
#include "engine/model/mdlapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

struct CProps {
    std::vector<MapNbElemProp> props;  // each model a handle of our own
};
struct CZones {
    CTerrain *terrain = nullptr;
    CEnvironment *environment = nullptr;
};

namespace {

MapNbStandIn<MapNbElemSettings> s_nb;
uint32_t s_live;

bool ChunkAccepted(uint32_t element, uint32_t bytes, const void *data) {
    return MapNbChunkAccepted(s_nb.settings.failImports, element, bytes, data);
}

uint32_t ChunkCopy(uint32_t element, uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    return MapNbChunkCopy(s_nb.settings.failImports, element, bytes, data, dest);
}

template <class T>
T *Born(T *object) {
    ++s_live;
    return object;
}

template <class T>
void Die(T *object) {
    if (!object)
        return;
    ASSERT(s_live);
    --s_live;
    delete object;
}

CProps *PropsMake() {
    auto *props = Born(new CProps);
    props->props = s_nb.settings.props;
    for (MapNbElemProp &prop : props->props)
        if (prop.model)
            prop.model = HandleFromRec<HModel>(HandleDuplicate(HandleToRec(prop.model)));
    return props;
}

const char *Flag(const void *object) {
    return object ? "1" : "0";
}

}  // namespace

// ---------------------------------------------------------------------------
// Props.

CProps *PropsCreate(const MapRect &) {
    s_nb.Record("PropsCreate");
    return PropsMake();
}

CProps *PropsImport(const MapRect &, uint32_t bytes, const void *data, const char16_t *, uint32_t inBloat) {
    s_nb.Record("PropsImport %u %u", bytes, inBloat);
    return ChunkAccepted(MAP_ELEMENT_PROPS, bytes, data) ? PropsMake() : nullptr;
}

uint32_t PropsBloat(uint32_t bytes, const void *data, const char16_t *, MsProgress *, TArray<uint8_t> *dest) {
    s_nb.Record("PropsBloat %u", bytes);
    return ChunkCopy(MAP_ELEMENT_PROPS, bytes, data, dest);
}

void PropsDestroy(CProps *props) {
    s_nb.Record("PropsDestroy");
    if (!props)
        return;
    for (MapNbElemProp &prop : props->props)
        HandleCloseSafe(HandleToRec(prop.model));
    Die(props);
}

void PropsSetActive(CProps *props, uint32_t active) {
    ASSERT(props);
    s_nb.Record("PropsSetActive %u", active);
}

void PropsSetDetailLevel(uint32_t level) {
    s_nb.Record("PropsSetDetailLevel %u", level);
}

void PropsUpdate(CProps *props, const MathVec3 &eye, const MathVec3 &target, float farDistance) {
    ASSERT(props);
    s_nb.Record("PropsUpdate %g %g %g %g %g %g %g", eye.x, eye.y, eye.z, target.x, target.y, target.z, farDistance);
}

void PropsRenderGather(CProps *props, uint32_t pass, float, uint32_t updateCount, TArray<HGrModel> *models,
                       TArray<HGrModel> *) {
    ASSERT(props);
    ASSERT(models);
    s_nb.Record("PropsRenderGather %u %u", pass, updateCount);
}

void PropsExport(const CProps *props, TArray<PropsExportRecord> *out) {
    ASSERT(props && out);
    s_nb.Record("PropsExport");
    for (uint32_t i = 0; i < props->props.size(); ++i) {
        const MapNbElemProp &p = props->props[i];
        PropsExportRecord r{};
        r.modelName = p.modelName.empty() ? nullptr : p.modelName.c_str();
        std::memcpy(r.position, p.position, sizeof r.position);
        std::memcpy(r.forward, p.forward, sizeof r.forward);
        std::memcpy(r.up, p.up, sizeof r.up);
        r.scale = p.scale;
        r.id = p.id ? p.id : 0xFFFFFFFF;
        r.flags = p.flags;
        r.propIndex = i;
        out->Add(r);
    }
}

uint32_t PropsGetCount(const CProps *props) {
    ASSERT(props);
    s_nb.Record("PropsGetCount");
    return uint32_t(props->props.size());
}

int32_t PropsFindById(const CProps *props, uint32_t id) {
    ASSERT(props);
    s_nb.Record("PropsFindById %u", id);
    for (size_t i = 0; i < props->props.size(); ++i)
        if (props->props[i].id == id)
            return int32_t(i);
    return -1;
}

const char16_t *PropsGetModelName(const CProps *props, uint32_t index) {
    ASSERT(props);
    ASSERTMSG(index < props->props.size(), "propIndex < props->propArray.Count()");
    s_nb.Record("PropsGetModelName %u", index);
    const std::u16string &name = props->props[index].modelName;
    return name.empty() ? nullptr : name.c_str();
}

HModel PropsGetModel(const CProps *props, uint32_t index) {
    ASSERT(props);
    ASSERT(index < props->props.size());
    s_nb.Record("PropsGetModel %u", index);
    HModel model = props->props[index].model;
    return model ? HandleFromRec<HModel>(HandleDuplicate(HandleToRec(model))) : nullptr;
}

bool PropsQueryAltitude(const CProps *props, uint32_t index, uint32_t layer, const MathVec3 &point, float startHeight,
                        float *altitude) {
    ASSERT(props);
    ASSERT(altitude);
    s_nb.Record("PropsQueryAltitude %u %u %g %g %g", index, layer, point.x, point.y, startHeight);
    // The path numbers a prop's one walkable layer 0 (its ray test reports it as 1).
    if (index >= props->props.size() || layer != 0)
        return false;
    const MapNbElemProp &prop = props->props[index];
    // Heights grow downwards: the layer must lie at or below the start.
    if (!prop.hasLayer || prop.layerAltitude < startHeight)
        return false;
    *altitude = prop.layerAltitude;
    return true;
}

bool PropsIntersectBounds(const CProps *props, uint32_t index, const MathVec3 &start, const MathVec3 &direction,
                          float *distance) {
    ASSERT(props);
    ASSERT(distance);
    s_nb.Record("PropsIntersectBounds %u %g %g %g %g %g %g %g", index, start.x, start.y, start.z, direction.x,
                direction.y, direction.z, *distance);
    if (index >= props->props.size() || *distance < 0.1f)
        return false;
    float hit = props->props[index].hitDistance;
    if (hit > *distance)
        return false;
    *distance = hit;
    return true;
}

bool PropsIntersect(const CProps *props, uint32_t index, const MathVec3 &start, const MathVec3 &direction,
                    float *distance) {
    ASSERT(props);
    ASSERT(distance);
    s_nb.Record("PropsIntersect %u %g %g %g %g %g %g %g", index, start.x, start.y, start.z, direction.x, direction.y,
                direction.z, *distance);
    if (index >= props->props.size())
        return false;
    float hit = props->props[index].hitDistance;
    if (hit > *distance)
        return false;
    *distance = hit;
    return true;
}

bool PropsIntersectLayers(const CProps *props, const MathVec3 &start, const MathVec3 &direction, float *distance,
                          uint32_t *propIndex, uint32_t *layer) {
    ASSERT(props);
    ASSERT(distance);
    ASSERT(propIndex);
    ASSERT(layer);
    s_nb.Record("PropsIntersectLayers %g %g %g %g %g %g %g", start.x, start.y, start.z, direction.x, direction.y,
                direction.z, *distance);
    *propIndex = 0;
    *layer = 0;
    bool hit = false;
    for (size_t i = 0; i < props->props.size(); ++i) {
        const MapNbElemProp &prop = props->props[i];
        if (!prop.hasLayer || prop.layerHitDistance > *distance)
            continue;
        *distance = prop.layerHitDistance;
        *propIndex = uint32_t(i);
        *layer = 1;
        hit = true;
    }
    return hit;
}

// ---------------------------------------------------------------------------
// Zones.

CZones *ZonesCreate(const MapRect &, uint32_t paramFlags) {
    s_nb.Record("ZonesCreate %#x", paramFlags);
    return Born(new CZones);
}

CZones *ZonesImport(const MapRect &, uint32_t paramFlags, uint32_t bytes, const void *data, const char16_t *) {
    s_nb.Record("ZonesImport %#x %u", paramFlags, bytes);
    return ChunkAccepted(MAP_ELEMENT_ZONES, bytes, data) ? Born(new CZones) : nullptr;
}

uint32_t ZonesBloat(const MapRect &, uint32_t paramFlags, uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    s_nb.Record("ZonesBloat %#x %u", paramFlags, bytes);
    return ChunkCopy(MAP_ELEMENT_ZONES, bytes, data, dest);
}

void ZonesDestroy(CZones *zones) {
    s_nb.Record("ZonesDestroy");
    Die(zones);
}

void ZonesSetTerrain(CZones *zones, CTerrain *terrain) {
    ASSERT(zones);
    s_nb.Record("ZonesSetTerrain %s", Flag(terrain));
    zones->terrain = terrain;
}

void ZonesSetEnvironment(CZones *zones, CEnvironment *environment) {
    ASSERT(zones);
    s_nb.Record("ZonesSetEnvironment %s", Flag(environment));
    zones->environment = environment;
}

void ZonesSetActive(CZones *zones, uint32_t active) {
    ASSERT(zones);
    s_nb.Record("ZonesSetActive %u", active);
}

void ZonesSetDetailLevel(uint32_t level) {
    s_nb.Record("ZonesSetDetailLevel %u", level);
}

void ZonesUpdate(CZones *zones, const MathVec3 &eye, const MathVec3 &target) {
    ASSERT(zones);
    s_nb.Record("ZonesUpdate %g %g %g %g %g %g", eye.x, eye.y, eye.z, target.x, target.y, target.z);
}

void ZonesRenderGather(CZones *zones, uint32_t pass, float, float wind, uint32_t updateCount,
                       TArray<HGrModel> *models) {
    ASSERT(zones);
    ASSERT(models);
    s_nb.Record("ZonesRenderGather %u %g %u", pass, wind, updateCount);
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Test controls.

MapNbElemSettings &MapNbElemGetSettings() {
    return s_nb.settings;
}

std::vector<std::string> MapNbElemRecords() {
    return s_nb.records;
}

void MapNbElemReset() {
    s_nb.Reset();
}

uint32_t MapNbElemLiveObjects() {
    return s_live;
}

// ---------------------------------------------------------------------------
// What the map's frame and its forwards call.

namespace {

void PropCheck(const CProps *props, uint32_t index) {
    ASSERT(props);
    ASSERTMSG(index < props->props.size(), "propIndex < props->propArray.Count()");
}

uint32_t s_visMode;

}  // namespace

void PropsSetTexture(CProps *props, uint32_t index, uint32_t value) {
    PropCheck(props, index);
    s_nb.Record("PropsSetTexture %u %u", index, value);
}

void PropsPlaySequence(CProps *props, uint32_t index, uint32_t sequence, uint32_t flags) {
    PropCheck(props, index);
    s_nb.Record("PropsPlaySequence %u %08X %u", index, sequence, flags);
}

void PropsSetColor(CProps *props, uint32_t index, uint32_t colour) {
    PropCheck(props, index);
    s_nb.Record("PropsSetColor %u %u", index, colour);
}

void PropsSetEventCallback(CProps *props, uint32_t index, uint32_t key, PropsEventProc callback) {
    PropCheck(props, index);
    s_nb.Record("PropsSetEventCallback %u %u %s", index, key, callback ? "1" : "0");
}

uint32_t PropsCycleVisMode(CProps *props) {
    ASSERT(props);
    s_visMode = (s_visMode + 1) % PROPS_VIS_MODES;
    s_nb.Record("PropsCycleVisMode %u", s_visMode);
    return s_visMode;
}

}
