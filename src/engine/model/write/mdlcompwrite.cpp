/*
 * Generates grid-shaped character parts and a small skeleton, and serialises them as model files.
 * MdlCompRow lays out part descriptions, MdlCompPartGeometry turns one description into vertices,
 * seams and triangles, and MdlCompSkeleton builds the bones. The two file functions encode these
 * results as chunks and wrap them with MdlwChunkFile. The bone numbers a part's callback returns
 * must exist in the skeleton it is paired with.
 */
#include "engine/model/write/mdlcompwrite.h"

#include "engine/gr/grfvf.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/write/mdlwrite.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

std::vector<MdlCompPart> MdlCompRow(uint32_t count, float x0, float y0, float z, float width, float height,
                                    uint32_t columns, uint32_t rows) {
    std::vector<MdlCompPart> parts(count);
    for (uint32_t i = 0; i < count; ++i) {
        MdlCompPart &p = parts[i];
        p.x0 = x0 + float(i) * width;
        p.y0 = y0;
        p.z = z;
        p.width = width;
        p.height = height;
        p.columns = columns;
        p.rows = rows;
        // With four parts, part 1 spans u 0.25 to 0.5. Neighbours compute the shared border from
        // the same quotient, so both sides get the identical float.
        p.u0 = float(i) / float(count);
        p.u1 = float(i + 1) / float(count);
        // Part i's right key equals part i + 1's left key: of three parts, the middle one has
        // MDLCOMP_SEAM_KEY on its left and MDLCOMP_SEAM_KEY + 1 on its right. The outer edges of
        // the row get 0, no seam.
        p.seamLeft = i ? MDLCOMP_SEAM_KEY + i - 1 : 0;
        p.seamRight = i + 1 < count ? MDLCOMP_SEAM_KEY + i : 0;
    }
    return parts;
}

MdlExpGeometry MdlCompPartGeometry(const MdlCompPart &part) {
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    MdlExpLayer layer;
    layer.flags = part.layerFlags;
    if (part.blitSlot >= 0) {
        g.blitSlotFlag = 1;
        layer.blit = uint8_t(part.blitSlot + 1);  // the file's byte: 0 none, 1-6 slots 0-5
    }
    g.layers.push_back(layer);

    // Grid index is c * up + r. Stored places and triangle indexes are 16 bits wide, so n must not
    // exceed 65536; columns and rows must be at least 1 because the position step divides by them.
    const uint32_t across = part.columns + 1, up = part.rows + 1, n = across * up;
    // One group per bone, in ascending bone order; vertices group after
    // group, in column-major order within a group.
    std::map<uint32_t, uint32_t> groupOf;
    std::vector<uint32_t> bones(n);
    for (uint32_t c = 0; c < across; ++c)
        for (uint32_t r = 0; r < up; ++r)
            groupOf[bones[c * up + r] = part.bone(c, r)] = 0;
    MdlExpGeoset s;
    s.mdlFvf = MDLCOMP_FVF;
    s.vertexCount = n;
    s.groups.clear();
    s.boneRefs.clear();
    uint32_t group = 0;
    // The map iterates in ascending bone order, so the numbers handed out here match the positions
    // in boneRefs.
    for (auto &[bone, index] : groupOf) {
        index = group++;
        s.groups.push_back(1);
        s.boneRefs.push_back(bone);
    }
    std::vector<uint32_t> order(n);  // grid index of each stored vertex
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    // Stability keeps the column-major order inside a group. With two columns, one row and bones
    // 1, 0, 0 by column, order becomes 2, 3, 4, 5, 0, 1 and its inverse, at, becomes 4, 5, 0, 1,
    // 2, 3.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return groupOf[bones[a]] < groupOf[bones[b]]; });
    std::vector<uint16_t> at(n);  // stored place of each grid vertex
    for (uint32_t i = 0; i < n; ++i)
        at[order[i]] = uint16_t(i);

    const uint32_t gr = MdlFvfToGrFvf(s.mdlFvf), stride = GrFvfGetVertexSize(gr);
    // The normal follows position and group, so its offset is the size of a vertex that has only
    // those two.
    const uint32_t normalAt = GrFvfGetVertexSize(gr & (GR_FVF_POSITION | GR_FVF_GROUP));
    const uint32_t uvAt = GrFvfGetTexCoordOffset(gr, 0);
    s.vertices.assign(size_t(stride) * n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        // Undoes c * up + r, since i counts stored vertices and not grid vertices.
        const uint32_t c = order[i] / up, r = order[i] % up;
        const float fc = float(c) / float(part.columns), fr = float(r) / float(part.rows);
        uint8_t *v = s.vertices.data() + size_t(i) * stride;
        constexpr float DIAGONAL = 0.70710678f;
        const float along = fc * part.width;
        // Scaling both x and y by 1 / sqrt 2 keeps the strip's length equal to width when it
        // stands diagonally.
        const float pos[3] = {part.x0 + (part.upright ? along * DIAGONAL : along),
                              part.y0 + (part.upright ? along * DIAGONAL : fr * part.height),
                              part.upright ? part.z - fr * part.height : part.z};
        const uint32_t groupWord = groupOf[bones[order[i]]];
        const float normal[3] = {part.upright ? DIAGONAL : 0.0f, part.upright ? -DIAGONAL : 0.0f,
                                 part.upright ? 0.0f : -1.0f};
        const float uv[2] = {part.u0 + fc * (part.u1 - part.u0), part.v0 + fr * (part.v1 - part.v0)};
        std::memcpy(v, pos, 12);
        std::memcpy(v + 12, &groupWord, 4);
        std::memcpy(v + normalAt, normal, 12);
        std::memcpy(v + uvAt, uv, 8);
    }
    // Seam entries, ascending by stored vertex index.
    std::vector<std::array<uint32_t, 3>> seams;
    // Each entry is stored vertex index, key0, row. Both parts number rows from 0, so matching
    // vertices agree in both keys; the index comes first so that the plain array sort orders by
    // it.
    for (uint32_t r = 0; r < up; ++r) {
        if (part.seamLeft)
            seams.push_back({at[0 * up + r], part.seamLeft, r});
        if (part.seamRight)
            seams.push_back({at[part.columns * up + r], part.seamRight, r});
    }
    std::sort(seams.begin(), seams.end());
    for (const auto &e : seams)
        s.seams.insert(s.seams.end(), e.begin(), e.end());

    for (uint32_t c = 0; c < part.columns; ++c)
        for (uint32_t r = 0; r < part.rows; ++r) {
            const uint16_t a = at[c * up + r], b = at[(c + 1) * up + r], d = at[c * up + r + 1],
                           e = at[(c + 1) * up + r + 1];
            // The quad is split along a-e. The two-sided copy swaps the last two corners of each
            // triangle, which reverses the winding.
            s.indexes[0].insert(s.indexes[0].end(), {a, b, e, a, e, d});
            if (part.twoSided)
                s.indexes[0].insert(s.indexes[0].end(), {a, e, b, a, d, e});
        }
    if (part.reducedLevels) {
        const size_t tris = s.indexes[0].size() / 3;
        // Dividing before multiplying by 3 keeps whole triangles: six triangles give 9 indexes at
        // level 1 and 3 at level 2, while a single one-sided quad leaves level 2 empty.
        s.indexes[1].assign(s.indexes[0].begin(), s.indexes[0].begin() + std::ptrdiff_t(tris / 2 * 3));
        s.indexes[2].assign(s.indexes[0].begin(), s.indexes[0].begin() + std::ptrdiff_t(tris / 4 * 3));
    }
    g.geosets.push_back(std::move(s));

    // Number 3 makes three lists and fills only the last; the ones before it keep their default
    // contents.
    if (part.visList)
        g.visLists.resize(part.visList);
    if (part.visList)
        g.visLists[part.visList - 1] = {0, 0};
    if (part.cloud) {
        MdlExpCloud cloud;
        cloud.bone = part.cloudBone;
        g.clouds.push_back(cloud);
        g.emitters.push_back(MdlExpEmitter{});
    }
    return g;
}

MdlExpSkeleton MdlCompSkeleton(const MdlCompBones &b, bool composited) {
    MdlExpSkeleton s;
    // Even a request for no bones yields the root.
    s.bones.resize(std::max(b.bones, 1u));
    for (uint32_t i = 1; i < s.bones.size(); ++i) {
        MdlExpBone &bone = s.bones[i];
        std::copy(b.pivot, b.pivot + 3, bone.pivot);
        // Children of bone 0: the parent's 1-based number, or, walked, the
        // first child stays on top of the root and each later one pops its
        // elder sibling.
        bone.flags = composited ? 1 : (i > 1 ? 1 : 0);
        // The loop starts at 1, so a moving value of 0 or one past the last bone matches nothing
        // and the keys go unused.
        if (i == b.moving) {
            bone.posTimes = b.posTimes;
            bone.positions = b.positions;
            bone.rotTimes = b.rotTimes;
            bone.rotations = b.rotations;
        }
    }
    if (composited)
        s.flags |= 0x1;
    s.boneWord = s.bones.size() > 1 ? 2 : 1;
    for (uint32_t i = 0; i < b.visTracks; ++i)
        s.visTracks.push_back({31, 1, {}});
    return s;
}

std::vector<uint8_t> MdlCompPartFile(const MdlCompPart &part, const MdlExpSkeleton &skeleton) {
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL,
                         {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(MdlCompPartGeometry(part))},
                          {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(skeleton)},
                          {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({part.texture})}});
}

std::vector<uint8_t> MdlCompSkeletonFile(const MdlExpSkeleton &skeleton) {
    return MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(skeleton)}});
}
