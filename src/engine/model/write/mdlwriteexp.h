// Writes expanded geometry (4000) and skeleton (4001) chunks and name lists
// field by field, little-endian, from plain descriptions, for the loaders'
// tests, fuzz seeds, benchmarks and packed data. Counts in the headers
// follow the descriptions; tests that need other counts patch the written
// bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MdlExpLight {
    uint8_t type = 0;
    uint8_t colour[3] = {255, 255, 255};
    float intensity = 1, rangeStart = 0, rangeEnd = 100;
    float vector[3] = {0, 0, 1};
};

// Key times in seconds.
struct MdlExpLightAnim {
    uint32_t lightId = 1;
    uint32_t word = 0;
    std::vector<float> colourTimes;
    std::vector<uint8_t> colours;  // 3 per key
    std::vector<float> times[3];   // intensity, range start, range end
    std::vector<float> values[3];
};

struct MdlExpMaterial {
    uint8_t flags = 0, mode = 0;
    uint32_t colourKey = 0;
    uint8_t pixelShader = 0, layerCount = 1;
};

struct MdlExpLayer {
    uint16_t flags = 0x1 | 0x4;  // enabled, with a blend bit
    int8_t source = 0;
    uint32_t hash = 0;
    uint8_t op = 0, slot = 0, blit = 0;
};

struct MdlExpBinaryMaterial {
    uint8_t flags = 0, amat = 0;
    uint32_t colourKey = 0;
    uint8_t layerCount = 0, constCount = 0, refCount = 0;
};

struct MdlExpConst {
    uint32_t flags = 0, key = 0;
    std::string name = "c";
};

struct MdlExpGeoset {
    uint16_t mtl = 0, flags = 0;
    std::vector<uint16_t> indexes[3];  // levels 1 and 2 empty: same as the level above
    uint32_t vertexCount = 0;
    uint32_t mdlFvf = 0x1;
    std::vector<uint8_t> vertices;  // vertexCount x stride of the format
    std::vector<uint32_t> groups = {1};
    std::vector<uint32_t> boneRefs = {0};
    std::vector<uint32_t> seams;  // three words per entry
};

struct MdlExpMesh {
    uint32_t word = 0;  // written only for meshes with a lead word
    std::vector<uint16_t> indexes;
    std::vector<float> positions;  // three per vertex
};

struct MdlExpStreakSystem {
    uint32_t mtl = 0;
    int32_t bone = -1;
};

struct MdlExpCloud {
    int32_t bone = -1;
    uint32_t mtl = 0, scaleKey = 0;
    float scale = 1;
    uint32_t emitterCount = 1, planeCount = 0;
};

struct MdlExpEmitter {
    uint8_t key = 0;
    uint32_t kind = 0;
};

struct MdlExpPlane {
    float plane[4] = {0, 0, 1, 0};
    float drag = 0;
    uint32_t type = 0;
};

// A cloth record as the expansion writes it: the head's counts follow the
// arrays given.
struct MdlExpCloth {
    uint32_t mtl = 0;
    uint8_t flags = 0x2;
    float weight = 1;
    uint8_t rigidness = 8, bending = 0, sets = 0;
    uint32_t lockCount = 0;
    std::vector<uint32_t> groupCounts, transforms, vertexWords;
    std::vector<float> vertices;  // (3 + 2 x sets) per vertex
    std::vector<uint16_t> indexes;
    uint32_t colliderCount = 0;
    std::vector<float> softWeights;
    std::vector<uint16_t> edges0;
    std::vector<float> lengths0;
    std::vector<uint16_t> edges1;
    std::vector<float> lengths1;
    uint16_t vertexCount1 = 0;
    std::vector<uint16_t> indexes1;
    std::vector<float> barycentric;     // three per transition
    std::vector<uint16_t> baryVertices;  // three per transition
};

struct MdlExpLightningSystem {
    uint32_t mtl = 0, sources = 1, targets = 1;
};

struct MdlExpGeometry {
    uint32_t modelSignature = 0x11223344, visSignature = 0x55667788, classFlags = 0;
    uint32_t blitSlotFlag = 0;
    std::vector<MdlExpLight> lights;
    std::vector<MdlExpLightAnim> lightAnims;
    std::vector<MdlExpMaterial> materials;
    std::vector<MdlExpLayer> layers;
    std::vector<MdlExpBinaryMaterial> binaryMaterials;
    std::vector<MdlExpLayer> binaryLayers;  // flags, slot, blit used
    std::vector<MdlExpConst> consts;
    std::vector<uint32_t> refFlags, refHashes;
    bool hasCloths = false;
    std::vector<MdlExpCloth> cloths;
    std::vector<MdlExpLightningSystem> lightnings;  // a section when not empty
    std::vector<MdlExpGeoset> geosets;
    std::vector<MdlExpMesh> meshes;
    std::vector<MdlExpMesh> leadMeshes;
    std::vector<MdlExpStreakSystem> streakSystems;
    std::vector<uint32_t> streaks;  // the streak system of each streak
    std::vector<std::vector<uint32_t>> visLists;  // kind, index pairs
    std::vector<MdlExpCloud> clouds;
    std::vector<MdlExpEmitter> emitters;
    std::vector<MdlExpPlane> planes;
};

// Key times in ticks.
struct MdlExpBone {
    float pivot[3] = {};
    uint32_t flags = 0;
    std::vector<int32_t> posTimes;
    std::vector<float> positions;  // 3 per key
    std::vector<int32_t> rotTimes;
    std::vector<float> rotations;  // 4 per key
    std::vector<int32_t> scaleTimes;
    std::vector<float> scales;  // 3 per key
};

struct MdlExpSequence {
    uint8_t lineage = 0;
    uint32_t id = 1, start = 0, end = 100000;
    uint8_t first = 0, after = 0;
    uint32_t loop = 0;
    float param = 0;
};

struct MdlExpSoundEvent {
    uint32_t seqIndex = 0x10000;
    int32_t time = 0;
    uint32_t nameIndex = 0;
    float distanceScale = 1;
    int16_t offset[3] = {};
};

struct MdlExpTexAnim {
    float base[3] = {};
    uint32_t flags = 0, id = 0;
    std::vector<int32_t> transTimes;
    std::vector<float> translations;  // 3 per key
    std::vector<int32_t> scaleTimes;
    std::vector<float> scales;
};

// Tracks of tables F, H, I, J and L: the values are bytes of the table's
// value size (4, 4, 4, 1 and 16 per key).
struct MdlExpTrack {
    uint32_t key = 0;
    std::vector<int32_t> times;
    std::vector<uint8_t> values;
};

struct MdlExpTransformList {
    uint32_t word = 0, seqId = 1, deformerId = 1;
    std::vector<uint32_t> bones;
};

struct MdlExpEvent {
    int32_t time = 0;
    uint32_t type = 0, index = 0;
};

struct MdlExpSkeleton {
    uint32_t flags = 0, modelSignature = 0x11223344, visSignature = 0x55667788, classFlags = 0;
    float impostorDistance = 5000;
    uint32_t attachKey = 0;
    float scale = 1;
    int32_t boneWord = 0;
    uint32_t texAnimWord = 0;
    struct Cylinder {
        uint32_t slot;
        float radius, top, bottom;
    };
    std::vector<Cylinder> cylinders;
    struct ActionPoint {
        uint32_t key = 0;
        float position[3] = {};
        uint32_t bone = 0, visTrack = 0;
    };
    std::vector<ActionPoint> actionPoints;
    std::vector<MdlExpBone> bones = {MdlExpBone{}};
    struct VisTrack {
        uint32_t gate = 0, initial = 0;
        std::vector<int32_t> times;
    };
    std::vector<VisTrack> visTracks;
    std::vector<int32_t> timeTicks;
    std::vector<uint8_t> timeCodes;
    std::vector<MdlExpSequence> sequences = {MdlExpSequence{}};
    std::vector<MdlExpTransformList> transformLists;
    std::vector<MdlExpSoundEvent> soundEvents;
    struct SoundFile {
        uint32_t nameIndex = 0, word = 0, key = 0;
    };
    std::vector<SoundFile> soundFiles;
    std::vector<MdlExpTexAnim> texAnims;
    std::vector<MdlExpTrack> colourTracks, cloudScaleTracks, floatTracks, byteTracks, vectorTracks;
    std::vector<MdlExpEvent> events;
};

std::vector<uint8_t> MdlWriteGeometryChunk(const MdlExpGeometry &g);
std::vector<uint8_t> MdlWriteSkeletonChunk(const MdlExpSkeleton &s);
// u32 count, then the names with their terminators (the last one without
// when `terminateLast` is false).
std::vector<uint8_t> MdlWriteNameList(const std::vector<std::u16string> &names, bool terminateLast = true);
// An expanded model file of the geometry, the skeleton and base texture names.
std::vector<uint8_t> MdlWriteModelFile(const MdlExpGeometry &g, const MdlExpSkeleton &s,
                                       const std::vector<std::u16string> &textures);

// A vertex buffer of n vertices in the model format: positions (i, 2i, 3i),
// group words 0, unit z normals, texture coordinates (i / n, 1 - i / n).
std::vector<uint8_t> MdlWriteTestVertices(uint32_t mdlFvf, uint32_t n);

// A geometry that uses every section once or twice (two lights, a light
// animation, two materials, a binary material, a cloth, a lightning, a
// geoset with levels 300/300/120, meshes with and without a lead word,
// streaks, visibility lists, two clouds with emitters keyed 3, 1 and 3, 1).
// It names base textures 0-1 and AMAT file 0.
MdlExpGeometry MdlExpSampleGeometry();
// A skeleton with every section: cylinders, action points, two bones with
// keys, a visibility track, a time table, two sequences (the second of
// lineage member 1), a deformer list, sound events, a texture animation, one
// track in each table and two events. It names sounds 0-1, one lineage
// member and event model 0.
MdlExpSkeleton MdlExpSampleSkeleton();
// A skinned grid of about `triangles` triangles over `bones` bones, split into
// geosets of at most 60000 indexes, and a skeleton of `bones` animated bones.
MdlExpGeometry MdlExpGridGeometry(uint32_t triangles, uint32_t bones);
MdlExpSkeleton MdlExpAnimatedSkeleton(uint32_t bones, uint32_t keys);
