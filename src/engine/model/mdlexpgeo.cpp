/*
 * Expands a packed geometry chunk by walking its optional sections in a fixed order.
 * MdlExpandGeometry copies the head, appends zeros for the new fields and hands one shared cursor
 * and output array to a helper per section. A helper appends its records and, where the head has a
 * field for it, patches its count in at an absolute offset, so the output has to start empty.
 * Geosets take the most work: their streams are decoded, interleaved and optionally reduced. A
 * section that fails stops the expansion and can leave partial output behind.
 */
#include "engine/model/mdlexpgeo.h"

#include <vector>

#include "engine/model/mdlcloth.h"
#include "engine/model/mdlfvf.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "engine/services/meshreduce/meshreduceadj.h"

namespace {

constexpr float MDL_GEOSET_WELD = 0.1f;

// One reduced level: kept only when it drops more than a tenth of the
// indexes and stays below the index limit.
bool Reduce(uint32_t grFvf, uint32_t vertexCount, const uint8_t *vertices, uint32_t indexCount,
            const uint16_t *indexes, const std::vector<uint16_t> &locks, const MeshAdjacency &adj, float factor,
            TArray<uint16_t> *out) {
    MeshReduceToError(grFvf, vertexCount, vertices, indexCount, indexes, uint32_t(locks.size()), locks.data(), adj,
                      factor, 100, 100, out);
    // Both tests count indexes, not triangles, whatever the constant is called. With 294 indexes
    // the threshold is 264.6, so a result of 264 is kept and one of 267 is refused; the caller
    // then falls back to the finer level.
    return float(out->Count()) < 0.9f * float(indexCount) && out->Count() < MDLEXP_GEOSET_MAX_TRIS;
}

bool Lights(MdlCursor *in, TArray<uint8_t> *out) {
    uint32_t count;
    // The count word itself is not copied: it moves to byte 48, the first of the zeroed head
    // bytes. A count of zero is accepted.
    if (!MdlReadU32(in, &count) || count > 4 || !MdlCursorCopy(in, 28ull * count, out))
        return false;
    MdlSetU8(out, 48, uint8_t(count));
    return true;
}

bool LightAnims(MdlCursor *in, TArray<uint8_t> *out) {
    uint32_t count;
    if (!MdlReadU32(in, &count) || count > 0xffff)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *head = in->at;
        if (MdlCursorLeft(*in) < 24)
            return false;
        // The first count is of 7-byte items, the other three of 8-byte items. Counts of 2, 1, 0
        // and 1 give 24 + 14 + 16 = 54 bytes. The sum is 64-bit, so huge counts cannot wrap round
        // to a small size.
        uint64_t size = 24 + 7ull * MdlGetU32(head + 8) +
                        8ull * (uint64_t(MdlGetU32(head + 12)) + MdlGetU32(head + 16) + MdlGetU32(head + 20));
        if (!MdlCursorCopy(in, size, out))
            return false;
    }
    MdlSetU16(out, 80, uint16_t(count));
    return true;
}

// Runs without a section flag: the counts sit in the packed head, which is already copied, and
// zero materials mean that the section is absent and the cursor stays put.
bool LayeredMaterials(const uint8_t *head, MdlCursor *in, TArray<uint8_t> *out) {
    uint32_t mtlCount = head[24], layerCount = head[28], blitFlag = MdlGetU32(head + 32);
    if (!mtlCount)
        return true;
    if (mtlCount == 255 || layerCount >= 128 || blitFlag >= 8)
        return false;
    // Two materials with three layers take 16 + 27 = 43 bytes, and 3 more when the flag word is
    // set, one per layer.
    return MdlCursorCopy(in, 8ull * mtlCount + 9ull * layerCount + (blitFlag ? layerCount : 0), out);
}

// Handles a section whose length does not follow from its counts alone, because strings sit in the
// middle. The cursor walks over the fixed tables, the strings and the transforms, and the whole
// span is then copied in one piece.
bool BinaryMaterials(const uint8_t *head, MdlCursor *in, TArray<uint8_t> *out) {
    uint32_t mtlCount = head[25], constCount = MdlGetU16(head + 26), layerCount = head[29];
    uint32_t transformCount = MdlGetU16(head + 30), blitFlag = MdlGetU32(head + 32);
    if (!mtlCount)
        return true;
    if (mtlCount == 255 || constCount >= 256 || transformCount >= 256)
        return false;
    const uint8_t *start = in->at;
    uint64_t fixed = 9ull * mtlCount + layerCount * (3ull + (blitFlag ? 1 : 0)) + 8ull * constCount;
    if (!MdlCursorTake(in, fixed))
        return false;
    for (uint32_t i = 0; i < constCount; ++i) {
        // One zero-terminated string per constant. The search is bounded by what is left of the
        // chunk, so a missing terminator fails instead of running past the end; an empty string
        // still takes its one byte.
        const uint8_t *zero = static_cast<const uint8_t *>(memchr(in->at, 0, MdlCursorLeft(*in)));
        if (!zero)
            return false;
        in->at = zero + 1;
    }
    if (!MdlCursorTake(in, 8ull * transformCount))
        return false;
    MdlPutBytes(out, start, uint32_t(in->at - start));
    return true;
}

bool Cloths(MdlCursor *in, TArray<uint8_t> *out) {
    uint32_t bytes, count;
    if (!MdlReadU32(in, &bytes) || !MdlReadU32(in, &count) || !count)
        return false;
    const uint8_t *records = MdlCursorTake(in, bytes);
    return records && MdlExpandCloth(bytes, count, records, out);
}

bool Lightnings(MdlCursor *in, TArray<uint8_t> *out) {
    uint32_t systems, sources, targets;
    if (!MdlReadU32(in, &systems) || !MdlReadU32(in, &sources) || !MdlReadU32(in, &targets))
        return false;
    if (!systems || !sources || !targets || systems > 0xffff)
        return false;
    const uint8_t *records = in->at;
    if (!MdlCursorCopy(in, 48ull * systems + 24ull * sources + 16ull * targets, out))
        return false;
    // The loader sizes the sources and targets from the systems' own counts.
    uint64_t a = 0, b = 0;
    for (uint32_t i = 0; i < systems; ++i) {
        a += MdlGetU32(records + 48 * i + 40);
        b += MdlGetU32(records + 48 * i + 44);
    }
    // The sums are 64-bit, so large counts cannot wrap round to a match.
    if (a != sources || b != targets)
        return false;
    MdlSetU16(out, 82, uint16_t(systems));
    return true;
}

bool Geosets(MdlCursor *in, TArray<uint8_t> *out, const uint8_t *head) {
    uint32_t count;
    if (!MdlReadU32(in, &count) || count > 254)
        return false;
    const bool skinned = MdlGetU32(head + 8) & MDL_GEOM_SKINNED;
    const float lod1 = MdlGetF32(head + 40), lod2 = MdlGetF32(head + 44);
    for (uint32_t i = 0; i < count; ++i)
        if (!MdlExpandGeoset(in, out, skinned, lod1, lod2))
            return false;
    MdlSetU32(out, 68, count);
    return true;
}

// Position-only meshes, with (leadWord) or without a lead word.
bool Meshes(MdlCursor *in, TArray<uint8_t> *out, bool leadWord, uint32_t field) {
    uint32_t count;
    if (!MdlReadU32(in, &count) || count > 0xffff)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t headBytes = leadWord ? 12 : 8;
        if (MdlCursorLeft(*in) < headBytes)
            return false;
        // The two counts end the record head in both forms: offsets 0 and 4 of 8 bytes, or 4 and 8
        // of 12.
        uint32_t indexCount = MdlGetU32(in->at + headBytes - 8), vertexCount = MdlGetU32(in->at + headBytes - 4);
        if (!indexCount || !vertexCount || !MdlCursorCopy(in, headBytes + 2ull * indexCount + 12ull * vertexCount, out))
            return false;
    }
    MdlSetU16(out, field, uint16_t(count));
    return true;
}

bool Streaks(MdlCursor *in, TArray<uint8_t> *out) {
    uint32_t systems, streaks;
    if (!MdlReadU32(in, &systems) || !MdlReadU32(in, &streaks))
        return false;
    if (systems < 1 || systems > 32 || streaks < 1 || streaks > 255)
        return false;
    if (!MdlCursorCopy(in, 16ull * systems + 84ull * streaks, out))
        return false;
    MdlSetU8(out, 49, uint8_t(systems));
    MdlSetU8(out, 50, uint8_t(streaks));
    return true;
}

bool VisLists(MdlCursor *in, TArray<uint8_t> *out) {
    uint32_t count;
    if (!MdlReadU32(in, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (MdlCursorLeft(*in) < 4)
            return false;
        if (!MdlCursorCopy(in, 4 + 8ull * MdlGetU32(in->at), out))
            return false;
    }
    MdlSetU32(out, 72, count);
    return true;
}

bool Clouds(MdlCursor *in, TArray<uint8_t> *out) {
    uint32_t bytes, clouds, emitters, planes;
    if (!MdlReadU32(in, &bytes) || !MdlReadU32(in, &clouds) || !MdlReadU32(in, &emitters) ||
        !MdlReadU32(in, &planes))
        return false;
    // The records are copied by their byte size without being looked into, so the four words go to
    // the head as they came. Zero planes are accepted, zero clouds or emitters are not.
    if (!clouds || !emitters || !MdlCursorCopy(in, bytes, out))
        return false;
    MdlSetU32(out, 52, bytes);
    MdlSetU32(out, 56, clouds);
    MdlSetU32(out, 60, emitters);
    MdlSetU32(out, 64, planes);
    return true;
}

}  // namespace

// Reads one packed geoset, rebuilds its vertices in interleaved form and appends the expanded
// record. Nothing is written to out until the input has been read and checked, so a geoset that
// fails adds no bytes.
bool MdlExpandGeoset(MdlCursor *in, TArray<uint8_t> *out, bool skinned, float lod1Factor, float lod2Factor) {
    const uint8_t *head = MdlCursorTake(in, MDL_GEOSET_PACKED_HEAD_BYTES);
    if (!head)
        return false;
    const uint32_t flags = MdlGetU32(head), material = MdlGetU32(head + 4);
    const uint32_t indexCount = MdlGetU32(head + 8), vertexCount = MdlGetU32(head + 12);
    const uint32_t setCount = MdlGetU32(head + 16), groupCount = MdlGetU32(head + 20);
    const uint32_t transformCount = MdlGetU32(head + 24), seamCount = MdlGetU32(head + 28);
    // Indexes are 16 bits: more vertices cannot be reached.
    if (!indexCount || !vertexCount || indexCount % 3 || vertexCount > 0x10000 || setCount > 8)
        return false;
    const bool tangents = flags & MDL_GEOSET_TANGENTS, bitangents = flags & MDL_GEOSET_BITANGENTS;
    // The streams lie back to back, so these calls have to keep their order, and an absent stream
    // must take no bytes. The results are checked together afterwards.
    const uint8_t *indexBytes = MdlCursorTake(in, 2ull * indexCount);
    const uint8_t *positions = MdlCursorTake(in, 12ull * vertexCount);
    const uint8_t *normals = MdlCursorTake(in, 4ull * vertexCount);
    const uint8_t *tangentBytes = tangents ? MdlCursorTake(in, 4ull * vertexCount) : nullptr;
    const uint8_t *bitangentBytes = bitangents ? MdlCursorTake(in, 4ull * vertexCount) : nullptr;
    if (!indexBytes || !positions || !normals || (tangents && !tangentBytes) || (bitangents && !bitangentBytes))
        return false;
    MdlTexRuns runs;
    if (!MdlReadTexRuns(in, &runs))
        return false;
    const uint8_t *fractions = MdlCursorTake(in, 4ull * setCount * vertexCount);
    const uint8_t *groupVertices = MdlCursorTake(in, 2ull * groupCount);
    const uint8_t *groupWords = MdlCursorTake(in, groupCount);
    const uint8_t *transformIds = MdlCursorTake(in, transformCount);
    const uint8_t *seams = MdlCursorTake(in, 12ull * seamCount);
    if ((setCount && !fractions) || (groupCount && (!groupVertices || !groupWords)) ||
        (transformCount && !transformIds) || (seamCount && !seams))
        return false;
    std::vector<uint16_t> indexes(indexCount);
    memcpy(indexes.data(), indexBytes, 2ull * indexCount);
    // Done before the indexes reach the adjacency and the reducer. With the full 65536 vertices,
    // every 16-bit index passes.
    for (uint16_t i : indexes)
        if (i >= vertexCount)
            return false;

    uint32_t mdlFvf, stride;
    MdlFvfBuild(true, tangents, bitangents, skinned, setCount, groupCount, &mdlFvf, &stride);
    const uint32_t grFvf = MdlFvfToGrFvf(mdlFvf);

    std::vector<float> pos(3ull * vertexCount), nrm(3ull * vertexCount), tan, bitan;
    memcpy(pos.data(), positions, 12ull * vertexCount);
    MdlUnpackNormals(vertexCount, normals, nrm.data());
    if (tangents) {
        tan.resize(3ull * vertexCount);
        MdlUnpackNormals(vertexCount, tangentBytes, tan.data());
    }
    if (bitangents) {
        bitan.resize(3ull * vertexCount);
        MdlUnpackNormals(vertexCount, bitangentBytes, bitan.data());
    }
    std::vector<float> coords(2ull * setCount * vertexCount);
    if (setCount && !MdlDecodeTexCoords(runs, setCount * vertexCount, fractions, coords.data()))
        return false;
    const float *sets[8] = {};
    // Coordinates are decoded set after set, two floats per vertex: with 100 vertices, set 1
    // starts at float 200. Unused entries stay null.
    for (uint32_t s = 0; s < setCount; ++s)
        sets[s] = coords.data() + 2ull * s * vertexCount;
    std::vector<uint32_t> groups(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
        groups[g] = MdlGetU16(groupVertices + 2 * g);

    TArray<uint8_t> vertices;
    vertices.SetCount(stride * vertexCount);
    memset(vertices.Ptr(), 0, vertices.Bytes());
    MdlFvfInterleave(vertices.Ptr(), grFvf, stride, vertexCount, pos.data(), nrm.data(),
                     tangents ? tan.data() : nullptr, bitangents ? bitan.data() : nullptr, sets, groupCount,
                     groups.data());

    // A zero factor means that the level is not wanted; a geoset flag overrides the chunk's factor
    // with it.
    const float factor1 = (flags & MDL_GEOSET_NO_LOD1) ? 0 : lod1Factor;
    const float factor2 = (flags & MDL_GEOSET_NO_LOD2) ? 0 : lod2Factor;
    uint32_t lod1Count = indexCount, lod2Count = indexCount;
    TArray<uint16_t> lod1, lod2;
    if (factor1 != 0 || factor2 != 0) {
        MeshAdjacency adj;
        MeshAdjacencyBuild(stride, vertexCount, vertices.Ptr(), indexCount, indexes.data(), MDL_GEOSET_WELD, &adj);
        std::vector<uint16_t> locks(seamCount);
        for (uint32_t s = 0; s < seamCount; ++s)
            locks[s] = uint16_t(MdlGetU32(seams + 12 * s));
        // Both levels are reduced from the full index list, not from one another, and share the
        // adjacency and the locked seam vertices.
        if (factor1 != 0 &&
            Reduce(grFvf, vertexCount, vertices.Ptr(), indexCount, indexes.data(), locks, adj, factor1, &lod1))
            lod1Count = lod1.Count();
        // Level 2 starts from level 1's result, so when it is switched off or refused it repeats
        // that count. With 294 full indexes and 150 in level 1, the counts are then 294, 150, 150.
        lod2Count = lod1Count;
        if (factor2 != 0 &&
            Reduce(grFvf, vertexCount, vertices.Ptr(), indexCount, indexes.data(), locks, adj, factor2, &lod2))
            lod2Count = lod2.Count();
    }

    MdlPutU16(out, uint16_t(material));
    MdlPutU16(out, (flags & MDL_GEOSET_NOT_LOD2) ? 1 : 0);
    MdlPutU32(out, indexCount);
    MdlPutU32(out, lod1Count);
    MdlPutU32(out, lod2Count);
    MdlPutU32(out, vertexCount);
    MdlPutU32(out, mdlFvf);
    MdlPutU32(out, groupCount);
    MdlPutU32(out, transformCount);
    MdlPutU32(out, seamCount);
    MdlPutBytes(out, indexes.data(), 2 * indexCount);
    // A list is stored only when its count differs from that of the level before; equal counts
    // tell the reader that the levels share one list.
    if (lod1Count != indexCount)
        MdlPutBytes(out, lod1.Ptr(), lod1.Bytes());
    if (lod2Count != lod1Count)
        MdlPutBytes(out, lod2.Ptr(), lod2.Bytes());
    MdlPutBytes(out, vertices.Ptr(), vertices.Bytes());
    for (uint32_t g = 0; g < groupCount; ++g)
        MdlPutU32(out, groupWords[g]);
    for (uint32_t b = 0; b < transformCount; ++b)
        MdlPutU32(out, transformIds[b]);
    MdlPutBytes(out, seams, 12 * seamCount);
    return true;
}

// Drives the sections over one cursor. The class flags are set as soon as the head is known to be
// complete, so a caller has them even if a later section fails.
bool MdlExpandGeometry(const uint8_t *chunk, const uint8_t *end, TArray<uint8_t> *out, uint32_t *classFlags) {
    *classFlags = 0;
    const uint32_t bytes = uint32_t(end - chunk);
    if (bytes < 5)
        return true;
    if (bytes < MDL_GEOM_HEAD_BYTES)
        return false;
    *classFlags = MdlGetU32(chunk + 36);
    MdlPutBytes(out, chunk, MDL_GEOM_HEAD_BYTES);
    MdlPutZeros(out, MDL_GEOM_EXPANDED_HEAD_BYTES - MDL_GEOM_HEAD_BYTES);
    const uint32_t flags = MdlGetU32(chunk + 8);
    // Sections follow in the order of these calls, which is not the order of their flag bits:
    // clouds have a low bit but come last.
    MdlCursor in{chunk + MDL_GEOM_HEAD_BYTES, end};
    if ((flags & MDL_GEOM_LIGHTS) && !Lights(&in, out))
        return false;
    if ((flags & MDL_GEOM_LIGHT_ANIMS) && !LightAnims(&in, out))
        return false;
    if (!LayeredMaterials(chunk, &in, out) || !BinaryMaterials(chunk, &in, out))
        return false;
    if ((flags & MDL_GEOM_CLOTHS) && !Cloths(&in, out))
        return false;
    if ((flags & MDL_GEOM_LIGHTNINGS) && !Lightnings(&in, out))
        return false;
    if ((flags & MDL_GEOM_GEOSETS) && !Geosets(&in, out, chunk))
        return false;
    if ((flags & MDL_GEOM_POSITION_MESHES) && !Meshes(&in, out, false, 76))
        return false;
    if ((flags & MDL_GEOM_LEAD_MESHES) && !Meshes(&in, out, true, 78))
        return false;
    if ((flags & MDL_GEOM_STREAKS) && !Streaks(&in, out))
        return false;
    if ((flags & MDL_GEOM_VIS_LISTS) && !VisLists(&in, out))
        return false;
    if ((flags & MDL_GEOM_CLOUDS) && !Clouds(&in, out))
        return false;
    // Bytes left over mean that the sections and the chunk size disagree, which fails the chunk.
    return in.at == end;
}
