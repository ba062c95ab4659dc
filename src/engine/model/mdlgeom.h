// Geometry chunk (4000) and the shared geometry record of a model file:
// lights and their animation, layered and binary materials, cloths,
// lightnings, geosets, position-only meshes, streaks, visibility lists,
// clouds and their emitters. The loader checks every count, size and index
// against the chunk and the record, converts enumerations and key times, and
// sorts the emitters.
#pragma once

#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/model/mdlfile.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t MDL_GEOM_HEADER_BYTES = 84;

// Section flags of the header word at offset 8.
inline constexpr uint32_t MDL_GEOM_SECTION_CLOTHS = 0x20;
inline constexpr uint32_t MDL_GEOM_SECTION_LIGHTNINGS = 0x80;

// Record sizes.
inline constexpr uint32_t MDL_LIGHT_BYTES = 28;
inline constexpr uint32_t MDL_LIGHT_ANIM_HEAD_BYTES = 24;
inline constexpr uint32_t MDL_MATERIAL_BYTES = 8;
inline constexpr uint32_t MDL_BINARY_MATERIAL_BYTES = 9;
inline constexpr uint32_t MDL_CLOTH_EXPANDED_HEAD_BYTES = 46;
inline constexpr uint32_t MDL_LIGHTNING_SYSTEM_BYTES = 48;
inline constexpr uint32_t MDL_LIGHTNING_SOURCE_BYTES = 24;
inline constexpr uint32_t MDL_LIGHTNING_TARGET_BYTES = 16;
inline constexpr uint32_t MDL_GEOSET_HEAD_BYTES = 36;
inline constexpr uint32_t MDL_SEAM_BYTES = 12;
inline constexpr uint32_t MDL_STREAK_SYSTEM_BYTES = 16;
inline constexpr uint32_t MDL_STREAK_BYTES = 84;
inline constexpr uint32_t MDL_CLOUD_BYTES = 88;
inline constexpr uint32_t MDL_EMITTER_BYTES = 80;
inline constexpr uint32_t MDL_PLANE_BYTES = 16;

// Geometry flags.
inline constexpr uint32_t MODEL_GEOMETRY_FLAG_ROOT_BONE = 0x1;  // bone -1 in use, or lightnings
inline constexpr uint32_t MODEL_GEOMETRY_FLAG_EFFECTS = 0x2;    // clouds, cloths or lightnings
inline constexpr uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x4;
inline constexpr uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x8;
inline constexpr uint32_t MODEL_GEOMETRY_FLAG_CLASS_1000 = 0x20;
inline constexpr uint32_t MODEL_GEOMETRY_FLAG_OS_PATH = 0x40;

// Blit slots of layers: 0-5, or none.
inline constexpr uint32_t MODEL_NUM_TEX_BLITIDS = 6;
inline constexpr uint8_t MDLEXP_PIXELSHADER_AMAT = 8;

// Visibility entry kinds.
enum MdlVisKind : uint32_t {
    MDL_VIS_GEOSET = 0,
    MDL_VIS_LIGHT = 1,
    MDL_VIS_CLOUD = 2,
    MDL_VIS_ACTION_POINT = 3,
    MDL_VIS_CLOTH = 4,
    MDL_VIS_GEOSET_2 = 5,
};

struct MdlLightAnim {
    uint32_t lightId = 0;  // 1-based
    uint32_t word = 0;
    uint32_t keyCount[4] = {};       // colour, intensity, range start, range end
    const int32_t *times[4] = {};    // ticks
    const uint8_t *colours = nullptr;  // 3 bytes per key
    const float *values[3] = {};     // intensity, range start, range end
};

struct MdlMaterial {
    uint32_t renderFlags = 0;
    uint32_t stateBits = 0;
    uint32_t layerCount = 0;
    uint32_t modeCode = 0;
    uint32_t colourTrackKey = 0;
    uint32_t colourTrackRow = 0;
    uint32_t pixelShaderId = 0;
};

struct MdlLayeredMtls {
    uint32_t mtlCount = 0;
    uint32_t layerCount = 0;
    uint32_t blitSlotFlag = 0;
    std::vector<MdlMaterial> mtls;
    // Parallel layer arrays.
    std::vector<uint32_t> blitSlot;
    std::vector<uint32_t> flags;
    std::vector<int32_t> coordSource;
    std::vector<uint32_t> texTransformHash;
    std::vector<uint32_t> texTransformIndex;
    std::vector<uint32_t> texOp;
    std::vector<uint32_t> texSlot;
};

struct MdlBinaryMtl {
    uint32_t renderFlags = 0;
    uint32_t stateBits = 0;
    uint32_t amatIndex = 0;
    uint32_t layerCount = 0;
    uint32_t colourTrackKey = 0;
    uint32_t colourTrackRow = 0;
    uint32_t firstConst = 0;
    uint32_t endConst = 0;
    uint32_t transformRefCount = 0;
};

struct MdlBinaryLayer {
    uint32_t flags = 0;
    uint32_t texSlot = 0;
    uint32_t blitSlot = 0;
};

struct MdlMtlConst {
    uint32_t flags = 0;
    uint32_t trackKey = 0;
    uint32_t trackRow = 0;
    uint32_t reg = 0;
    const char *name = nullptr;
};

struct MdlTransformRef {
    uint32_t flags = 0;
    uint32_t texTransformSlot = 0;
    uint32_t hash = 0;
};

struct MdlBinaryMtls {
    uint32_t mtlCount = 0;
    uint32_t layerCount = 0;
    uint32_t constCount = 0;
    uint32_t transformRefCount = 0;
    uint32_t blitSlotFlag = 0;
    std::vector<MdlBinaryMtl> mtls;
    std::vector<MdlBinaryLayer> layers;
    std::vector<MdlMtlConst> consts;
    std::vector<MdlTransformRef> transformRefs;
    std::vector<char> constNames;
};

// A geoset: its head (vertex format already converted to the graphics
// format) and its data in the record's copy.
struct MdlGeoset {
    uint32_t mtlIndex = 0;
    uint32_t flags = 0;
    uint32_t indexCount[3] = {};
    uint32_t vertexCount = 0;
    uint32_t fvf = 0;  // graphics format
    uint32_t stride = 0;
    uint32_t groupCount = 0;
    uint32_t boneRefCount = 0;
    uint32_t seamCount = 0;
    const uint16_t *indexes[3] = {};  // levels sharing a list share the pointer
    const uint8_t *vertices = nullptr;
    const uint32_t *groups = nullptr;
    const uint32_t *boneRefs = nullptr;
    const uint32_t *seams = nullptr;  // three words per entry
};

// Position-only meshes, and meshes with a lead word (word 0 without one).
struct MdlMesh {
    uint32_t word = 0;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    const uint16_t *indexes = nullptr;
    const float *positions = nullptr;
};

struct MdlVisList {
    uint32_t count = 0;
    const uint32_t *entries = nullptr;  // {kind, index} pairs
};

struct CModelGeometry : CModelFile {
    CModelGeometry() { m_kind = MDL_FILE_KIND_GEOMETRY; }
    ~CModelGeometry();
    CModelGeometry(const CModelGeometry &) = delete;
    CModelGeometry &operator=(const CModelGeometry &) = delete;

    uint32_t m_geometryFlags = 0;
    uint32_t m_modelSignature = 0;
    uint32_t m_visSignature = 0;
    uint32_t m_classFlags = 0;
    uint32_t m_neededTransforms = 0;

    uint32_t m_lightCount = 0;
    const uint8_t *m_lights = nullptr;  // 28 bytes each
    uint32_t m_lightAnimCount = 0;
    std::vector<MdlLightAnim> m_lightAnims;

    MdlLayeredMtls m_layeredMtls;
    MdlBinaryMtls m_binaryMtls;

    uint32_t m_clothCount = 0;
    std::vector<const uint8_t *> m_clothHdrs;  // 46-byte head and its arrays

    uint32_t m_lightningSystemCount = 0;
    uint32_t m_lightningSourceCount = 0;
    uint32_t m_lightningTargetCount = 0;
    const uint8_t *m_lightningSystems = nullptr;
    const uint8_t *m_lightningSources = nullptr;
    const uint8_t *m_lightningTargets = nullptr;

    uint32_t m_geoCount = 0;
    std::vector<MdlGeoset> m_geoHdrs;
    std::vector<HGrGeoset> m_geosets;  // added by the builder

    uint32_t m_meshCount = 0;
    std::vector<MdlMesh> m_meshes;
    std::vector<HGrGeoset> m_meshGeosets;  // one per position-only mesh
    uint32_t m_leadMeshCount = 0;
    std::vector<MdlMesh> m_leadMeshes;

    uint32_t m_streakSystemCount = 0;
    uint32_t m_streakCount = 0;
    const uint8_t *m_streakSystems = nullptr;  // 16 bytes each
    const uint8_t *m_streaks = nullptr;        // 84 bytes each

    uint32_t m_visListCount = 0;
    std::vector<MdlVisList> m_visLists;

    uint32_t m_cloudCount = 0;
    uint32_t m_emitterCount = 0;
    uint32_t m_planeCount = 0;
    const uint8_t *m_sClouds = nullptr;  // start of the copied block: clouds, emitters, planes, drags, types
    const uint8_t *m_planes = nullptr;
    const float *m_planeDrags = nullptr;
    const uint32_t *m_planeTypes = nullptr;
    std::vector<uint8_t> m_emitters;  // in sorted order, 80 bytes each
    std::vector<uint8_t> m_emitterCloud;
    std::vector<uint8_t> m_emitterRank;

    MdlNameList m_baseTexNames;  // chunk 4005
    MdlNameList m_amatNames;     // chunk 4013

    MdlStore m_store;  // the copies the pointers above point into

    // Filled by the instance side, shared by every instance of the file and
    // released with the record.
    bool m_bound = false;                 // first-use binding of the track references done
    std::vector<HGrTexture> m_baseTexs;   // one per base texture name once bound
    HGrTexture m_slotTexs[MODEL_NUM_TEX_BLITIDS] = {};   // blit-slot default textures
    HGrTexture m_slotTexs2[MODEL_NUM_TEX_BLITIDS] = {};  // their second textures
    std::vector<HGrTexture> m_mipViewTexs;  // display mode 1, on first use
    std::vector<struct CModelMtls *> m_lMtls;  // material sets, most recently released first

    // Debug overlay geometry, built on first use and closed with the record.
    int32_t m_hullCount = 0;  // -1 once a load found nothing (not retried)
    std::vector<HGrGeoset> m_hullGeosets;
    std::vector<uint32_t> m_hullColours;  // ARGB
    bool m_pathsBuilt = false;
    HGrGeoset m_pathGeosets[2] = {};      // walls of kind-0 paths, of other paths
    bool m_flatPathsBuilt = false;
    HGrGeoset m_flatPathGeosets[3] = {};  // strips of kind-0 paths, of other paths, point squares
    std::vector<HGrGeoset> m_normalGeosets;  // per geoset, null without positions
    std::vector<HGrGeoset> m_groupGeosets;
};

// Parses chunk 4000 (after its version check) into an empty record whose
// base texture and AMAT names are loaded. 0 or the load code of the first
// failing section; on failure the record is emptied (names kept).
uint32_t MdlLoadGeometryChunk(CModelGeometry *geom, const uint8_t *chunk, const uint8_t *end);
// Frees every section and graphics geoset; names and common fields stay.
void MdlGeometryEmpty(CModelGeometry *geom);

// Conversions of the material fields (shared with binary materials).
uint32_t MdlMtlConvertLayerFlags(uint16_t word);
uint32_t MdlMtlModeCode(uint8_t mode);
uint32_t MdlMtlTexOp(uint8_t op);
uint32_t MdlMtlBlitSlot(uint32_t blitSlotFlag, uint8_t blitByte, uint8_t texSlot);
