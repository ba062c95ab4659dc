/*
 * Builds the payloads of the collision chunks as flat byte buffers and packs them into one chunk
 * file. Each chunk builder starts with its version word and appends field after field through the
 * Mdlw helpers. MdlwBoxPlanes makes a group for MdlwPlaneGroupsChunk, and MdlwCollisionStream
 * takes the finished buffers last.
 */
#include "engine/model/write/mdlcollwrite.h"

MdlBytes MdlwClassFlagsChunk(uint32_t geomClassFlags, uint32_t skelClassFlags, uint32_t version) {
    MdlBytes b;
    MdlwU32(&b, version);
    MdlwU32(&b, geomClassFlags);
    MdlwU32(&b, skelClassFlags);
    return b;
}

MdlBytes MdlwCollisionRecordsChunk(const std::vector<MdlwCollisionRecord> &records, uint32_t version,
                                   uint32_t countOverride) {
    MdlBytes b;
    MdlwU32(&b, version);
    // An override replaces the count word alone; the loop below still writes the real records, 16
    // bytes each.
    MdlwU32(&b, countOverride != ~0u ? countOverride : uint32_t(records.size()));
    for (const MdlwCollisionRecord &r : records) {
        MdlwU8(&b, 0);
        MdlwU8(&b, r.flags);
        MdlwU8(&b, r.pathKind);
        MdlwU8(&b, 0);
        MdlwF32(&b, r.x);
        MdlwF32(&b, r.y);
        MdlwF32(&b, r.z);
    }
    return b;
}

MdlBytes MdlwCylindersChunk(const std::vector<MdlwCylinder> &cylinders, uint32_t version, uint32_t countOverride) {
    MdlBytes b;
    MdlwU32(&b, version);
    MdlwU32(&b, countOverride != ~0u ? countOverride : uint32_t(cylinders.size()));
    for (const MdlwCylinder &c : cylinders) {  // as the skeleton stores them
        MdlwU32(&b, c.word);
        MdlwF32(&b, c.radius);
        MdlwF32(&b, c.top);
        MdlwF32(&b, c.bottom);
    }
    return b;
}

MdlBytes MdlwPlaneGroupsChunk(const std::vector<MdlwPlaneGroup> &groups, uint32_t version) {
    MdlBytes b;
    MdlwU32(&b, version);
    MdlwU32(&b, uint32_t(groups.size()));
    for (const MdlwPlaneGroup &g : groups) {
        MdlwU32(&b, g.kind);
        // Four floats make a plane. The division rounds down while the loop writes every float, so
        // planes must hold whole quadruples.
        MdlwU32(&b, uint32_t(g.planes.size() / 4));
        for (float f : g.planes)
            MdlwF32(&b, f);
    }
    return b;
}

MdlwPlaneGroup MdlwBoxPlanes(uint32_t kind, const float minPoint[3], const float maxPoint[3]) {
    MdlwPlaneGroup g;
    g.kind = kind;
    for (int axis = 0; axis < 3; ++axis) {
        float n[3] = {0, 0, 0};
        n[axis] = 1;  // x <= max: n·p - max <= 0
        // For x from -1 to 2 the pair is (1, 0, 0, -2) and (-1, 0, 0, -1).
        g.planes.insert(g.planes.end(), {n[0], n[1], n[2], -maxPoint[axis]});
        n[axis] = -1;  // x >= min: -x + min <= 0
        g.planes.insert(g.planes.end(), {n[0], n[1], n[2], minPoint[axis]});
    }
    return g;
}

MdlBytes MdlwCollisionStream(const MdlBytes &classFlags, const MdlBytes &records, const MdlBytes &cylinders,
                             const MdlBytes &groups, uint8_t type) {
    std::vector<std::pair<uint32_t, MdlBytes>> chunks;
    // A built chunk holds at least its version word, so a chunk is left out by passing an empty
    // buffer, not one built from no records.
    if (!classFlags.empty())
        chunks.emplace_back(4012, classFlags);
    if (!records.empty())
        chunks.emplace_back(4004, records);
    if (!cylinders.empty())
        chunks.emplace_back(4007, cylinders);
    if (!groups.empty())
        chunks.emplace_back(4011, groups);
    return MdlwChunkFile(type, chunks);
}
