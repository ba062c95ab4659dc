// The map's props: placed model instances, their stored data, the per-frame
// choice of what is near and visible, fading and ray tests.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlpool.h"
#include "engine/gr/partition.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"

#include <cstdint>

struct MsProgress;

inline constexpr uint32_t PROPS_MAGIC = 0x39583392;
inline constexpr uint32_t PROPS_VERSION = 17;
inline constexpr uint32_t PROPS_VERSION_NEWER = 18;
inline constexpr uint32_t PROPS_VIS_MODES = 7;
inline constexpr float PROPS_VIS_DISTANCE = 21504.0f;
inline constexpr float PROPS_VIS_DISTANCE_MAX = 36864.0f;
inline constexpr float PROPS_DEFAULT_RADIUS = 200.0f;
inline constexpr uint32_t PROPS_PARTITION_TILES = 16;
inline constexpr uint32_t PROPS_VIS_LEVEL = 3;

// Stored flag byte.
inline constexpr uint32_t PROP_FLAG_NO_OUTLINE = 0x01;
inline constexpr uint32_t PROP_FLAG_ALWAYS_VISIBLE = 0x02;
inline constexpr uint32_t PROP_FLAG_ID_NOT_FAR = 0x04;
inline constexpr uint32_t PROP_FLAG_IMPOSTOR = 0x08;
inline constexpr uint32_t PROP_FLAG_HAS_ID = 0x10;
inline constexpr uint32_t PROP_FLAG_CUBE_MAP = 0x20;
inline constexpr uint32_t PROP_FLAG_REFLECTIVE = 0x40;
inline constexpr uint32_t PROP_FLAG_NO_EFFECT_1 = 0x80;

// PropModelData flags.
inline constexpr uint32_t PROP_MODEL_CYLINDER_READ = 0x1;
inline constexpr uint32_t PROP_MODEL_NO_FADE = 0x2;

struct PropModelData {
    char16_t *fileName;
    float radius, top, bottom;
    uint32_t flags;
    PropModelData *next;  // hash chain
};

struct PropIdRecord {
    uint32_t id;
    uint32_t propIndex;
    PropIdRecord *next;  // hash chain
};

namespace IProps {
struct Prop {
    uint16_t colorAdjust;
    uint16_t blitCallback;
    PartitionEntry entry;
    int32_t viewStamp;
    int32_t reflectionStamp;
    uint32_t index;
    float position[3];
    float forward[3];
    float up[3];
    float scale;
    PropModelData *modelData;
    HModel model;
    uint32_t lastFrame;
    uint32_t drawnCounter;
    uint32_t grIndex, grCount;
    uint32_t sequenceId, sequenceParam;
    uint32_t flags;
    float opacity;
    float fadeTimer;
    uint32_t footprintCount, footprintStart;
    PropIdRecord *idRecord;
    char16_t *textureName;
};
}  // namespace IProps

struct PropColorAdjust {
    uint32_t key;  // XOR of the five value words
    float values[5];
};

using PropsBlitProc = void (*)(HGrTexture texture, uint32_t parameter, uint32_t secondSlot);
struct PropBlitCallback {
    uint32_t parameter;
    PropsBlitProc callback;
};

// Pathing point, also the stored record of tag 1 (24 bytes there).
struct PropPathPoint {
    float x, y, z;
    uint32_t plane;
    uint32_t flags;
    uint16_t link;
    uint16_t linkedPlane;
};
inline constexpr uint32_t PROP_PATH_POINT_BYTES = 24;
inline constexpr uint32_t PROP_PATH_LINKED = 0x04;
inline constexpr uint32_t PROP_PATH_FOOTPRINT_END = 0x02;

struct PropPoint {
    float x, y;
};
struct PropFreeRange {
    uint32_t start, count;
};

struct CProps {
    TArray<IProps::Prop *> propArray;
    TArray<PropIdRecord *> idSlots;  // chains by HashUnsigned(id)
    TArray<PropModelData *> modelSlots;  // chains by StrHashI(name)
    uint32_t modelDataCount;
    TArray<PropColorAdjust> colorAdjust{10};
    TArray<PropBlitCallback> blitCallbacks{32};
    float viewDistance;
    float viewPosition[3];
    float viewDelta[3];
    float viewDirection[3];
    TArray<PropPoint> footprints{32};
    TArray<PropFreeRange> footprintFree{8};
    float maxVisDistance;
    uint32_t fadingOff;
    uint32_t visMode;
    TArray<IProps::Prop *> alwaysVisible{64};
    IPartition partition;
    uint32_t queryRange;
    uint32_t visLevel;
    int32_t queryStamp;
    TArray<uint8_t> visibleMarks;  // scratch of the view update
    SparePool pool;
    TArray<HGrModel> grModels;
    TArray<IProps::Prop *> viewList{64};
    TArray<IProps::Prop *> reflectionList{64};
    uint32_t frameCounter;
    TArray<PropPathPoint> collisionPoints{10};
    TArray<uint16_t> planeTable{128};
    TArray<PropPoint> portalPoints{32};
    HGrTexture reflectionTexture;
};

CProps *PropsCreate(const MapRect &rect);
void PropsDestroy(CProps *props);
// keepPathing: 1 inside a bloat run (the path build reads the outlines).
CProps *PropsImport(const MapRect &rect, uint32_t dataBytes, const void *data, const char16_t *deps,
                    uint32_t keepPathing);
uint32_t PropsBloat(uint32_t dataBytes, const void *data, const char16_t *deps, MsProgress *progress,
                    TArray<uint8_t> *buffer);

uint32_t PropsGetCount(const CProps *props);
const char16_t *PropsGetModelName(const CProps *props, uint32_t propIndex);
HModel PropsGetModel(const CProps *props, uint32_t index);  // a new handle or null
int32_t PropsFindById(const CProps *props, uint32_t id);
void PropsSetBlitTexture(CProps *props, uint32_t propIndex, uint32_t blitTextureId);
void PropsSetSequence(CProps *props, uint32_t propIndex, uint32_t sequenceId, uint32_t parameter);
void PropsSetColorAdjust(CProps *props, uint32_t propIndex, float brightness, float contrast, float hue,
                         float saturation, float intensity);
// The prop drops its colour adjustment (entry 0); the model's texture is left
// to the caller to reset.
void PropsResetColorAdjust(CProps *props, uint32_t propIndex);
void PropsSetBlitCallback(CProps *props, uint32_t propIndex, uint32_t parameter, PropsBlitProc callback);
uint32_t PropsCycleVisMode(CProps *props);
void PropsSetFading(CProps *props, bool enabled);
void PropsSetDetail(uint32_t factor);
bool PropsQueryAltitude(const CProps *props, uint32_t propIndex, uint32_t layer, const MathVec3 &point, float limit,
                        float *altitude);

// One record per existing prop, in prop order (the sight build reads them).
struct PropsExportRecord {
    const char16_t *modelName;
    float position[3];
    float forward[3];
    float up[3];
    float scale;
    uint32_t id;  // 0xFFFFFFFF without an id
    uint32_t flags;
    uint32_t propIndex;
};
void PropsExport(const CProps *props, TArray<PropsExportRecord> *out);
const uint16_t *PropsGetPlaneTable(const CProps *props, uint32_t *count);
void PropsGetPathingPoints(const CProps *props, TArray<PropPathPoint> *collisionPoints,
                           TArray<PropPoint> *portalPoints);

// Per frame. visMaps: the level-3 bitmaps of the main view and of the water
// reflection (rows of 50 bits in two words) for a window of 25 × 25 tiles
// centred on the view position's tile; null marks everything visible.
void PropsUpdateView(CProps *props, const MathVec3 &position, const MathVec3 &target, float farDistance,
                     const uint32_t *viewMap, const uint32_t *reflectionMap);
void PropsAnimate(CProps *props, uint32_t pass, float elapsed, uint32_t frameNumber, TArray<HGrModel> *models,
                  TArray<HGrModel> *reflective);
bool PropsIntersectBounds(const CProps *props, uint32_t propIndex, const MathVec3 &start, const MathVec3 &direction,
                          float *dist);
bool PropsIntersectModels(const CProps *props, uint32_t propIndex, const MathVec3 &start, const MathVec3 &direction,
                          float *dist);
bool PropsIntersectWalkable(const CProps *props, const MathVec3 &start, const MathVec3 &direction, float *dist,
                            uint32_t *propIndex, uint32_t *propLayer);

// Level-3 bitmap geometry: 25 tiles of 32 visibility cells, 2^(L+1) cells a bit.
inline constexpr uint32_t PROPS_VIS_MAP_BITS = 400 >> PROPS_VIS_LEVEL;
inline constexpr uint32_t PROPS_VIS_MAP_WORDS = (PROPS_VIS_MAP_BITS + 31) / 32;
// Fills the partition's results with the cells to visit; marks: bit 0 view, bit 1 reflection.
void PartitionQueryVisible(IPartition *partition, uint32_t range, uint32_t level, const MathVec3 &point,
                           const uint32_t *viewMap, const uint32_t *reflectionMap, TArray<uint8_t> *marks);

// Internal to the element (import, view).
IProps::Prop *PropsPlace(CProps *props, uint32_t index, const char16_t *modelName, const float position[3],
                         const float up[3], const float forward[3], float scale, float radius, uint32_t flags);
void PropModelCreate(CProps *props, IProps::Prop *prop);
// The fade step of one prop in the view pass (its graphics models of this frame in grModels).
void PropsUpdateOpacity(CProps *props, float elapsed, IProps::Prop *prop);
uint32_t PropsFootprintAlloc(CProps *props, uint32_t count);
