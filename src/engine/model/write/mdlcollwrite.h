// Test writer of a model file's collision stream: a plain chunk file of the
// class flags (4012), collision records (4004), bounding cylinders (4007)
// and plane groups (4011), each built field by field, little-endian.
#pragma once
#include "engine/model/write/mdlwrite.h"

#include <cstdint>
#include <vector>

struct MdlwCollisionRecord {
    uint8_t flags = 0;  // 0x1 lone point, 0x2 last point of a path
    uint8_t pathKind = 0;
    float x = 0, y = 0, z = 0;
};
struct MdlwCylinder {
    float radius = 0, top = 0, bottom = 0;
    uint32_t word = 0;  // the slot, written first
};
struct MdlwPlaneGroup {
    uint32_t kind = 0;
    std::vector<float> planes;  // nx, ny, nz, d per plane
};

MdlBytes MdlwClassFlagsChunk(uint32_t geomClassFlags, uint32_t skelClassFlags, uint32_t version = 1);
// countOverride: the count word written when not ~0 (a count that lies).
MdlBytes MdlwCollisionRecordsChunk(const std::vector<MdlwCollisionRecord> &records, uint32_t version = 2,
                                   uint32_t countOverride = ~0u);
MdlBytes MdlwCylindersChunk(const std::vector<MdlwCylinder> &cylinders, uint32_t version = 1,
                            uint32_t countOverride = ~0u);
MdlBytes MdlwPlaneGroupsChunk(const std::vector<MdlwPlaneGroup> &groups, uint32_t version = 1);
// The plane group of an axis-aligned box (outward unit normals).
MdlwPlaneGroup MdlwBoxPlanes(uint32_t kind, const float minPoint[3], const float maxPoint[3]);
// A collision stream of the chunks given (empty ones left out), of chunk-file
// type 2 unless asked otherwise.
MdlBytes MdlwCollisionStream(const MdlBytes &classFlags, const MdlBytes &records, const MdlBytes &cylinders,
                             const MdlBytes &groups, uint8_t type = 2);
