// The map's environment: one global record and positioned records (circles
// or polygons on the ground plane) whose setting groups are blended every
// frame at the focus point into post-processing, fog, haze, light, wind,
// cloud layers, sky and water. Records point their file names into one
// process-wide, reference-counted name table so that equal names compare as
// equal pointers.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/partition.h"
#include "engine/map/mapapi.h"

#include <atomic>
#include <cstdint>

HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrGeoset);
HANDLE_DECLARE(HGrLight);
HANDLE_DECLARE(HGrLightZone);
HANDLE_DECLARE(HGrMaterialProgram);

struct CTerrain;
struct CMapWater;
struct CEnvFireworks;
struct CEnvironment;

// Setting groups a positioned record overrides (0x10 is never set).
inline constexpr uint32_t ENV_GROUP_CLOUDS = 0x1;
inline constexpr uint32_t ENV_GROUP_POSTPROC = 0x2;
inline constexpr uint32_t ENV_GROUP_FOG = 0x4;
inline constexpr uint32_t ENV_GROUP_LIGHT = 0x8;
inline constexpr uint32_t ENV_GROUP_EXTRA = 0x20;
inline constexpr uint32_t ENV_GROUP_SKY = 0x40;
inline constexpr uint32_t ENV_GROUP_WATER = 0x80;
inline constexpr uint32_t ENV_GROUP_WIND = 0x100;
inline constexpr uint32_t ENV_GROUP_ALL = 0xFFFFFFFF;

inline constexpr uint32_t ENV_TAG_FLAG_NO_BLEND = 0x1;  // the tagged record is left out of the blending

// Far distance of the sky and the water disc, and the cloud disc's radius.
inline constexpr float ENV_FAR_DISTANCE = 33941.0f;
inline constexpr float ENV_CLOUD_RADIUS = 28072.0f;

inline constexpr uint32_t ENV_CLOUD_ALPHA_TEXTURES = 5;
inline constexpr uint32_t ENV_SKY_MAX_LAYERS = 2;  // MAX_LAYERS
inline constexpr uint32_t ENV_WATER_SCALARS = 9;

// ---------------------------------------------------------------------------
// Records. Colours are bytes in the order blue, green, red (and alpha).
// File references are null or point into the shared name table.

struct EnvCloudGroup {
    float opacity;
    float alphaBand;    // depth of the height fade, as a fraction of the height
    float height;       // above the zero plane
    float tiling;       // 1 to 16
    float scrollSpeed;  // 0-1
    const char16_t *texture;
};
struct EnvPostProcGroup {
    float bloom;
    float tintFactor;
    float tintAmount;
    uint8_t tintColor[3];
};
struct EnvFogGroup {
    uint8_t fogColor[3];
    float fogStart;
    float fogEnd;
    float hazeStart;  // heights along the vertical axis
    float hazeEnd;
};
struct EnvLightGroup {
    uint8_t ambientColor[3];
    float ambientIntensity;
    uint8_t sunColor[3];
    float sunIntensity;
};
struct EnvSkyGroup {
    float skyValue0;  // upper-dome size
    float skyValue1;  // haze offset
    float skyValue2;  // haze falloff
    const char16_t *layerTextures[3];  // ramp, cloud, upper cloud
    float cloudScrollU;
    float cloudScrollV;
    float skyValue3;  // sun size (0: no sun)
    const char16_t *texture;  // the sun texture
};
struct EnvWaterGroup {
    uint32_t waterType;   // 0-3
    uint32_t waterFlags;  // bits 0x1, 0x2, 0x4: what the reflection pass may show
    float waterLevel;
    float scalars[ENV_WATER_SCALARS];  // s1-s9
    uint8_t waterColor0[4];
    uint8_t waterColor1[4];
    const char16_t *textures[2];  // pattern, perturbation
};
struct EnvWindGroup {
    float azimuth;
    float elevation;
    float gustiness;
    float strength;
};

// The settings of a record: copied as one block.
struct EnvSettings {
    MathVec2 centre;
    float innerRadiusSq;  // circle: full weight inside; polygon: squared fade distance (0: no fade)
    float outerRadiusSq;  // circle: no weight outside; also the partition radius squared
    uint32_t flags;       // ENV_GROUP_ bits
    EnvCloudGroup clouds;
    EnvPostProcGroup postProc;
    EnvFogGroup fog;
    EnvLightGroup light;
    float sunAngle;  // radians
    const char16_t *extraFile;
    EnvSkyGroup sky;
    EnvWaterGroup water;
    EnvWindGroup wind;
};

struct EnvRecord;

// A record's tag, keyed by the tag id (m_value) in the environment's tag table.
struct EnvTag : THashKeyVal {
    int32_t index = -1;  // into envArray; -1 = envGlobal
    uint32_t flags = 0;  // ENV_TAG_FLAG_
    THashLink link;
};

struct EnvRecord : EnvSettings {
    int32_t index;  // position in envArray; -1 for envGlobal
    PartitionEntry partition;
    EnvTag *tag;
    TArray<MathVec2> polygon;  // empty for circles
};

// Weighted environment indices (-1 = envGlobal) of the cloud and sky selections.
struct EnvSelection {
    int32_t index;
    float weight;
};
// An index already listed adds its weight to that entry.
void EnvSelectionAdd(TArray<EnvSelection> *list, int32_t index, float weight);
void EnvSelectionScale(TArray<EnvSelection> *list, float x);  // every weight times 1/x
// Heaviest first (ties keep their order); past `keep` entries the rest go and
// the kept weights are divided by their sum.
void EnvSelectionKeepHeaviest(TArray<EnvSelection> *list, uint32_t keep);

// ---------------------------------------------------------------------------
// Members of the environment object.

struct CEnvClouds {
    HGrTexture alphaTextures[ENV_CLOUD_ALPHA_TEXTURES];
    float alphaHeights[ENV_CLOUD_ALPHA_TEXTURES];
    int32_t selectionKey;  // -2: invalid, rebuild
    float scroll[2];
    CEnvironment *environment;
    HGrGeoset dome;
    HGrModel layerModels[2];
    TArray<EnvSelection> selection;
    uint32_t layerUsesAlpha[2];
};

struct EnvSkyTextureEntry : THashKeyStr {
    HGrTexture texture = nullptr;
    THashLink link;
};

struct CEnvSky {
    CEnvSky();
    uint32_t blendWeightRegisters[2] = {};
    int32_t selectionKey = -2;
    uint32_t cloudScrollRegisters[2] = {};
    uint32_t hasUpperLayer = 1;
    CEnvironment *m_env = nullptr;
    float domeRadius = 0;
    float m_farDist = 0;
    uint32_t hazeScaleRegister = 0;
    uint32_t initialised = 0;
    HGrModel domeModels[2] = {};
    HGrMaterialProgram layerPrograms[4] = {};
    HGrTexture m_placeHolderTexture = nullptr;
    THashTable<EnvSkyTextureEntry, THashKeyStr> textureCache;
    float cloudScroll[2] = {};
    TArray<EnvSelection> m_selectArray;
    HGrModel sunModel = nullptr;
    uint32_t m_useShaders = 0;
    HGrMaterialProgram vertexPrograms[2] = {};
    // The full key of the selection the materials were built for: every
    // ordered pair of indices differs here, while selectionKey holds its low
    // bits and -2 from anyone who invalidates the selection.
    int64_t selectionKeyWide = -2;
};

struct CEnvLight {
    HGrLight cameraLight;
    HGrLightZone cameraZone;
    HGrLight sunLight;
    MathVec3 sunDirection;
    HGrLight zoneLight;
    HGrLightZone secondZone;
};

struct CEnvironment {
    CEnvironment();
    CEnvironment(const CEnvironment &) = delete;
    CEnvironment &operator=(const CEnvironment &) = delete;

    CEnvClouds clouds{};
    CEnvFireworks *fireworks = nullptr;
    CEnvLight light{};
    CEnvSky sky;
    EnvSettings applied{};
    uint32_t waterReflects = 0;
    float appliedFogScale = 1.0f;
    MathVec3 windDirection{1, 0, 0};
    EnvRecord envGlobal;
    TArray<EnvRecord *> envArray;
    EnvSettings savedGlobal{};
    IPartition partition;
    THashTable<EnvTag, THashKeyVal> tags;
};

// ---------------------------------------------------------------------------
// Records, defaults and the shared name table (envapi.cpp).

extern EnvSettings EnvDefaultSettings;

void EnvRecordInit(EnvRecord *record);
void EnvRecordFree(EnvRecord *record);
EnvRecord *EnvRecordNew();  // a record initialised by EnvRecordInit
// The record of a selection or tag index: envGlobal for -1.
EnvRecord *EnvGetRecord(CEnvironment *env, int32_t index);
void EnvRecordAcquireFiles(EnvSettings *record);
void EnvRecordReleaseFiles(EnvSettings *record);
const char16_t *EnvFileAcquire(const char16_t *name);
void EnvFileRelease(const char16_t *name);
uint32_t EnvFileTableCount();  // live entries (tests)
PartitionRect EnvFitPartitionRect(const MapRect &rect, uint32_t chunkTiles);  // logs and empties a rectangle that does not fit
void EnvColorToBytes3(float b, float g, float r, uint8_t out[3]);
void EnvColorToBytes4(float b, float g, float r, float a, uint8_t out[4]);
// Adds a tag for the record at index (-1: envGlobal) and links it both ways.
EnvTag *EnvAddTag(CEnvironment *env, uint32_t tagId, int32_t index, uint32_t flags);

// The element procedures and the map facade's calls.
CEnvironment *EnvCreateDefault(const MapRect &rect);
CEnvironment *EnvLoad(const MapRect &rect, uint32_t bytes, const void *data, const char16_t *deps, CTerrain *terrain,
                      CMapWater *water);
void EnvInit(CEnvironment *env, const MapRect &rect, CTerrain *terrain, CMapWater *water);
void EnvDestroy(CEnvironment *env);
// Frees the object's members: the tag hash's table, the partition, the local
// records' storage, the global record, the sky, light and cloud state (not
// the object, its local records or its tag records).
void EnvObjectFreeMembers(CEnvironment *env);
// Frees every tag record and local record (releasing the local records'
// names when they were taken), then the members and the object.
void EnvObjectFree(CEnvironment *env, bool releaseNames);
void EnvFade(CEnvironment *env, uint32_t fromTag, uint32_t toTag, float seconds);
void EnvFireworksStart(CEnvironment *env, const char16_t *file1, const char16_t *file2, const char16_t *file3,
                       const char16_t *file4, const char16_t *skyFile, const char16_t *file6, uint32_t kind);
void EnvFireworksStop(CEnvironment *env);
void EnvRender(CEnvironment *env, const MathVec3 &point, TArray<HGrModel> *list);

float EnvGetWaterLevel(const CEnvironment *env);
uint32_t EnvGetWaterType(const CEnvironment *env);
uint32_t EnvGetWaterFlags(const CEnvironment *env);
void EnvGetFogColor(const CEnvironment *env, uint8_t out[3]);
// Five words: ambient colour, ambient intensity, sun colour, sun intensity, sun angle.
struct EnvLightColors {
    uint8_t ambientColor[4];  // b, g, r, 0
    float ambientIntensity;
    uint8_t sunColor[4];  // b, g, r, 0
    float sunIntensity;
    float sunAngle;
};
void EnvGetLightColors(const CEnvironment *env, EnvLightColors *out);
void EnvGetGlobalLightColors(const CEnvironment *env, EnvLightColors *out);
const MathVec3 *EnvGetSunDirection(const CEnvironment *env);
float EnvGetWindStrength(const CEnvironment *env);
uint32_t EnvGetWaterReflects(const CEnvironment *env);
float EnvGetFarDistance(const CEnvironment *env);
void EnvSelectLightZone(CEnvironment *env, uint32_t zone);
void EnvSetFogScale(float scale);
float EnvGetFogScale();

// ---------------------------------------------------------------------------
// Per-frame update (envupdate.cpp).

void EnvUpdate(CEnvironment *env, CMapWater *water, float seconds, const MathVec3 &focusPoint,
               const MathVec3 &viewDirection);
// Whether p lies in the record and its weight there.
bool EnvRecordWeight(const EnvRecord *record, const MathVec2 &p, float *weight);
// Appends each object of the partition's last query once to list.
void PartitionCollectObjects(IPartition *partition, TArray<EnvRecord *> *list);
void EnvResetWindClock();  // tests

// ---------------------------------------------------------------------------
// Cloud layers (envclouds.cpp).

void EnvCloudsInit(CEnvClouds *clouds);
void EnvCloudsFree(CEnvClouds *clouds);
void EnvCloudsAddWeight(CEnvClouds *clouds, int32_t index, float weight);
void EnvCloudsScaleWeights(CEnvClouds *clouds, float x);
void EnvCloudsInvalidate(CEnvClouds *clouds);
void EnvCloudsUpdate(CEnvClouds *clouds, float seconds, const MathVec3 &windDirection);
void EnvCloudsRender(CEnvClouds *clouds, const MathVec3 &point, TArray<HGrModel> *list);
void EnvCloudsBuildAlphaTextures(CEnvClouds *clouds, CTerrain *terrain);
HGrGeoset EnvCloudsBuildDome();

inline constexpr uint32_t ENV_CLOUD_DOME_VERTICES = 169;
inline constexpr uint32_t ENV_CLOUD_DOME_INDICES = 900;

// Steps of the above, visible to tests.
void EnvCloudsBuildMaterials(CEnvClouds *clouds);
void EnvCloudsAddAlphaTexture(CEnvClouds *clouds, const EnvRecord *record, const CTerrain *terrain);
HGrTexture EnvCloudsBuildAlphaTexture(float height, const EnvCloudGroup &group, const CTerrain *terrain);
// The alpha texture's size for a terrain (half its height grid, in powers of
// two, at least 4); false for a terrain without heights.
bool EnvCloudsGetAlphaImageDims(const CTerrain *terrain, uint32_t dims[2]);
// Level 0 of the alpha texture as ARGB pixels, rows from the north edge.
void EnvCloudsFillAlphaImage(float height, float alphaBand, const CTerrain *terrain, const uint32_t dims[2],
                             uint32_t *pixels);

// ---------------------------------------------------------------------------
// Sky (envsky.cpp).

void EnvSkyConstruct(CEnvSky *sky);  // what the constructor leaves; also after destruction for reuse
void EnvSkyDestroy(CEnvSky *sky);
void EnvSkyAddWeight(CEnvSky *sky, int32_t index, float weight);
void EnvSkyScaleWeights(CEnvSky *sky, float x);
void EnvSkyInvalidate(CEnvSky *sky);
void EnvSkyUpdate(CEnvSky *sky, float seconds, CEnvironment *env, const EnvSettings &result);
void EnvSkyRender(CEnvSky *sky, const EnvSkyGroup &skyGroup, TArray<HGrModel> *list);
void EnvSkyCacheTexture(CEnvSky *sky, const char16_t *name);
HGrGeoset EnvSkyBuildDome(float radius);
HGrGeoset EnvSkyBuildSunQuad(float h1, float h2, const MathVec3 &direction, float radius);

// ---------------------------------------------------------------------------
// Environment light (envlight.cpp). Zones: 0 default, 1 camera, 2 second.

void EnvLightInit(CEnvLight *light);
void EnvLightSetup(CEnvLight *light, const MapRect &rect, const EnvLightGroup &group, float sunAngle);
void EnvLightUpdate(CEnvLight *light, const MathVec3 &viewDirection, const EnvLightGroup &previous,
                    float previousSunAngle, const EnvLightGroup &group, float sunAngle);
void EnvLightSelectZone(CEnvLight *light, uint32_t zone);
const MathVec3 *EnvLightGetSunDirection(const CEnvLight *light);
void EnvLightFree(CEnvLight *light);

// ---------------------------------------------------------------------------
// Fireworks (envfireworks.cpp); the file names are archive file references.

CEnvFireworks *FireworksCreate(const char16_t *file1, const char16_t *file2, const char16_t *file3,
                               const char16_t *file4, const char16_t *soundFile, uint32_t kind);
void FireworksDestroy(CEnvFireworks *show);
void EnvFireworksUpdate(CEnvFireworks *show, float seconds, const MathVec3 &focusPoint,
                        const MathVec3 &viewDirection);
void FireworksRender(CEnvFireworks *show, TArray<HGrModel> *list);
