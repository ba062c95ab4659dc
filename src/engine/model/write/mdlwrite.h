// Writer of compressed model and animation files: chunks 3000-3009,
// 4003 and 4010, field by field, little-endian, with the delta codes,
// packed normals and coordinate runs the expansion decodes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using MdlBytes = std::vector<uint8_t>;

void MdlwU8(MdlBytes *b, uint8_t v);
void MdlwU16(MdlBytes *b, uint16_t v);
void MdlwU32(MdlBytes *b, uint32_t v);
void MdlwF32(MdlBytes *b, float v);
void MdlwBytes(MdlBytes *b, const MdlBytes &more);

// Codes: non-decreasing u32 values; one u16 against the previous one.
void MdlwEncodeUnsignedDeltas(MdlBytes *b, const std::vector<uint32_t> &values);
void MdlwEncodeSignedDelta(MdlBytes *b, uint16_t value, uint16_t previous);
// A unit vector as {u16 x code, u16 y code | z sign}.
void MdlwPackNormal(MdlBytes *b, const float n[3]);
// A unit quaternion (x, y, z, w) as the three angle codes of M = Rx·Ry·Rz.
void MdlwRotationCodes(const float q[4], uint16_t codes[3]);

// A section of records stored as given, announced by its count.
struct MdlwRecords {
    uint32_t count = 0;
    MdlBytes bytes;
};

struct MdlwGeoset {
    uint32_t flags = 0;
    uint32_t material = 0;
    std::vector<uint16_t> indexes;
    std::vector<float> positions;  // three per vertex
    std::vector<float> normals;    // three per vertex (unit)
    std::vector<float> tangents;   // with flag 0x8
    std::vector<float> bitangents;  // with flag 0x10
    uint32_t setCount = 0;
    std::vector<float> coords;  // u, v per vertex, set after set
    std::vector<uint16_t> groupVertices{0};
    std::vector<uint8_t> groupWords{1};
    std::vector<uint8_t> transformIds{0};
    std::vector<uint32_t> seams;  // three words per entry
};

struct MdlwCloth {
    std::vector<uint32_t> groupCounts{1};
    std::vector<uint32_t> transforms{0};
    uint32_t material = 0;
    uint8_t flags = 0;
    float weight = 1;
    uint8_t rigidness = 8;
    uint8_t bending = 0;
    uint8_t setCount = 0;
    std::vector<float> vertices;  // (3 + 2 × setCount) floats per vertex
    std::vector<uint16_t> indexes;
    uint16_t lockCount = 0;
    std::vector<uint32_t> words;     // per locked vertex, or every vertex with 0x40
    MdlBytes colliders;              // 36 bytes each
    std::vector<std::pair<uint16_t, uint8_t>> softLocks;
};

struct MdlwGeometry {
    uint32_t sectionFlags = 0;  // 0x1 skinned; the section bits are added by what is given
    uint32_t signature = 0x51;
    uint32_t visSignature = 0x52;
    uint32_t classFlags = 0;
    float lod1 = 0;
    float lod2 = 0;
    MdlBytes header24;  // bytes 24-35 (material counts); zero when empty
    MdlBytes lights;    // count × 28
    MdlwRecords lightAnims;
    MdlBytes materials;  // the material sections as stored
    std::vector<MdlwCloth> cloths;
    std::vector<MdlwGeoset> geosets;
    MdlBytes lightnings;  // {systems, sources, targets} then records, when not empty
    MdlBytes meshes;      // {count, records}, when not empty
    MdlBytes leadMeshes;
    MdlBytes streaks;
    MdlBytes visLists;
    MdlBytes clouds;
};

struct MdlwBone {
    uint8_t record[16] = {};
    std::vector<uint32_t> posTimes;
    std::vector<float> posValues;
    std::vector<uint32_t> rotTimes;
    std::vector<uint16_t> rotCodes;  // three angle codes per key
    std::vector<float> rotations;    // or x, y, z, w per key, coded by the writer
    std::vector<uint32_t> scaleTimes;
    std::vector<float> scaleValues;
};

struct MdlwSequence {
    uint32_t id;
    uint32_t start = 0;
    uint32_t end = 1000;
    uint8_t first = 0;
    uint8_t last = 0;
    float parameter = 0;
    uint32_t loop = 0;
};

struct MdlwSound {
    int32_t time;
    uint32_t seqId;
    uint8_t index;
    uint8_t name;
    float distance = 1;
    int16_t offset[3] = {0, 0, 0};
};

struct MdlwTexAnim {
    uint8_t head[20] = {};
    std::vector<uint32_t> transTimes;
    std::vector<float> transValues;
    std::vector<uint32_t> scaleTimes;
    std::vector<float> scaleValues;
};

struct MdlwSkeleton {
    uint32_t flags = 0;  // section bits are added by what is given
    uint32_t signature = 0x51;
    uint32_t visSignature = 0x52;
    uint32_t classFlags = 0;
    float impostorDistance = 0;
    uint32_t attachKey = 0;
    float scale = 1;
    MdlBytes cylinders;  // 16 bytes each
    MdlwRecords actionPoints;
    bool hasBones = true;
    uint32_t boneWord = 0;
    std::vector<MdlwBone> bones;
    std::vector<uint32_t> timeTicks;
    std::vector<uint8_t> timeCodes;
    std::vector<MdlwSequence> sequences;
    std::vector<MdlwSound> sounds;
    MdlBytes soundFiles;  // 12 bytes each
    std::vector<uint32_t> eventTimes;
    std::vector<uint8_t> eventTypes;
    std::vector<uint8_t> eventIndexes;
    MdlwRecords transformLists;  // {16-byte head with n at 12, n words}
    MdlwRecords colourTracks;    // {key, n, n times, n × 4 bytes}
    std::vector<MdlwTexAnim> texAnims;
    uint32_t texAnimWord = 0;
    MdlwRecords floatTracks;       // as colour tracks
    MdlwRecords byteTracks;        // {key, n, n times, n bytes}
    MdlwRecords vectorTracks;      // {key, n, n times, n × 16 bytes}
    MdlwRecords visTracks;         // {gate, n, initial state, n times}
    MdlwRecords cloudScaleTracks;  // as colour tracks
};

// A unit square of two triangles, one texture coordinate set, one group.
MdlwGeoset MdlwQuadGeoset();
// One bone turning over half a second, two time keys and sequence 100.
MdlwSkeleton MdlwSampleSkeleton();

MdlBytes MdlwGeometryChunk(const MdlwGeometry &g);
MdlBytes MdlwSkeletonChunk(const MdlwSkeleton &s);
// Compressed name list: version word, count, zero-terminated u16 names.
MdlBytes MdlwNameList(const std::vector<std::u16string> &names, uint32_t version = 1);

// A chunk file of the given type from {id, bytes} pairs, in order.
MdlBytes MdlwChunkFile(uint8_t type, const std::vector<std::pair<uint32_t, MdlBytes>> &chunks);
