// Fuzz target over geometry from untrusted data: a geoset (format, vertices,
// indices, groups and transform lists) is created from the input; when it is
// accepted it is bounded, converted, put into a model, recombined, merged and
// intersected with rays, cones and cylinders.
#include <cstring>
#include <limits>
#include <vector>

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grgeoray.h"
#include "engine/gr/grmerge.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "fuzz/fuzzreader.h"
#include "fuzz/fuzzseed.h"

namespace {

// The index limit is derived from this: three per vertex, or 12288.
constexpr uint32_t FUZZ_MAX_VERTICES = 4096;

// Header words: vertex count, format, index count, group count, transform
// list count, flags (bit 0: per-group transform counts follow). Then the
// vertices, the indices, the counts and the transform indices.
FuzzInput Encode(const GrTestMesh &mesh, uint32_t groups, const std::vector<uint32_t> &counts,
                 const std::vector<uint32_t> &list) {
    // Writes the same layout that LLVMFuzzerTestOneInput reads, so a change to the order or
    // padding has to be made in both.
    FuzzInput out;
    for (uint32_t w : {mesh.VertexCount(), mesh.fvf, mesh.IndexCount(), groups, uint32_t(list.size()),
                       uint32_t(counts.empty() ? 0 : 1)})
        FuzzPut32(&out, w);
    out.insert(out.end(), mesh.vertices.begin(), mesh.vertices.end());
    const auto *ix = reinterpret_cast<const uint8_t *>(mesh.indices.data());
    out.insert(out.end(), ix, ix + mesh.indices.size() * 2);
    // An odd number of 16-bit indices leaves half a word, so two zero bytes keep the words that
    // follow on a 4-byte boundary. Three indices take 6 bytes and are padded to 8.
    if (mesh.indices.size() & 1)
        out.insert(out.end(), {0, 0});
    for (uint32_t c : counts)
        FuzzPut32(&out, c);
    for (uint32_t t : list)
        FuzzPut32(&out, t);
    return out;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back(Encode(GrTestGrid(GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1), 3, 2, 1), 1, {}, {}));
    // Three groups of three vertices, added group by group because creation refuses any other
    // order. The first triangle, 0, 4, 8, takes one vertex from each group.
    GrTestMesh grouped(GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL);
    for (uint32_t g = 0; g < 3; ++g)
        for (uint32_t i = 0; i < 3; ++i)
            grouped.AddPoint(float(i), float(g), float(i + g), g);
    grouped.Triangle(0, 4, 8);
    grouped.Triangle(2, 1, 0);
    // The counts 1 + 2 + 1 use exactly the four list entries, so this seed gets past the check on
    // the list's length.
    seeds->push_back(Encode(grouped, 3, {1, 2, 1}, {0, 1, 2, 3}));
    // Transform counts with no list: the zeroed list has one index per group.
    seeds->push_back(Encode(grouped, 3, {4, 4, 4}, {}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CFuzzReader r(data, size);
    // The declarators are evaluated from left to right, so the words are read in the order in
    // which Encode wrote them.
    uint32_t vertexCount = r.U32(), fvf = r.U32(), indexCount = r.U32(), groups = r.U32(), listCount = r.U32(),
             flags = r.U32();
    const uint32_t stride = GrGeosetGetStride(fvf);
    // Keeps allocations small and makes sure that the input really holds the vertices. The limits
    // on groups and list length lie above what a geoset can use, 256 groups and 1024 entries, so
    // the checks in creation are still reached.
    if (vertexCount > FUZZ_MAX_VERTICES || indexCount > 3 * FUZZ_MAX_VERTICES || groups > 512 || listCount > 2048 ||
        size_t(vertexCount) * stride > r.Left())
        return 0;
    size_t vertexBytes = size_t(vertexCount) * stride;
    const uint8_t *v = r.Take(&vertexBytes);
    std::vector<uint8_t> vertices(v, v + vertexBytes);
    std::vector<uint16_t> indices(indexCount);
    // The indices are padded to a whole word.
    size_t padded = (size_t(indexCount) * 2 + 3) & ~size_t(3);
    const uint8_t *ip = r.Take(&padded);
    // The smaller size keeps the padding from being written past the vector. Indices that the
    // input does not cover stay zero.
    const size_t indexBytes = std::min(padded, size_t(indexCount) * 2);
    if (indexBytes)
        std::memcpy(indices.data(), ip, indexBytes);
    std::vector<uint32_t> counts, list;
    // One count per group, with zero groups taken as one just as creation does.
    if (flags & 1)
        for (uint32_t g = 0; g < std::max(groups, 1u); ++g)
            counts.push_back(r.U32());
    // Creation reads max(groups, listCount) entries from a list that is not null, so at least that
    // many are supplied even when listCount is smaller.
    for (uint32_t i = 0; i < std::max(listCount, std::max(groups, 1u)); ++i)
        list.push_back(r.U32());

    // No adopt flags: the vectors keep their memory and the geoset copies it. A list count of zero
    // passes a null list, which reaches the path with zeroed indices.
    HGrGeoset g = GrGeosetCreateGrouped(vertexCount, fvf, vertices.data(), indexCount, indices.data(), groups,
                                        counts.empty() ? nullptr : counts.data(), listCount,
                                        listCount ? list.data() : nullptr, 0);
    if (!g)
        return 0;
    CIGrGeoset *geo = IGrGeosetFromHandle(g);
    // Sized from the geoset and not from the input, where a group count of zero stands for one.
    std::vector<GrBound> bounds(IGrGeosetGetGroupCount(geo));
    IGrGeosetGetGroupBounds(geo, bounds.data());

    // The target format is a position and a normal, 12 + 12 = 24 bytes. One spare vertex keeps the
    // buffer from being empty when there are no vertices.
    std::vector<uint8_t> converted(size_t(vertexCount) * 24 + 24);
    // Accepted group words are below 256, so there is an identity matrix for each possible one.
    std::vector<GrMatrix> xf(256, GrMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0});
    if (stride == GrFvfGetVertexSize(fvf))
        ConvertFvf(converted.data(), 0, GR_FVF_POSITION | GR_FVF_NORMAL, vertices.data(), fvf, vertexCount, xf.data(),
                   1);

    const float inf = std::numeric_limits<float>::infinity();
    const float start[3] = {0.5f, 0.5f, 10}, down[3] = {0, 0, -1};
    // Set back to infinity before each query, so that none starts from the result of the one
    // before.
    float dist = inf;
    // The world transform outlasts a single run, so it is set here and reset at the end to keep
    // inputs independent of one another.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrGeosetIntersectCone(g, start, down, 0, &dist);
    dist = inf;
    GrGeosetIntersectCone(g, start, down, 0.5f, &dist);
    dist = inf;
    GrGeosetIntersectCylinder(g, start, down, 1.5f, &dist);
    std::vector<float> points;
    GrGeosetCollectTriangles(g, start, down, 0.75f, &points);

    HGrMaterial material = GrTestMaterialCreate({1, 0, 0, 0, 1}, 1, 1);
    HandleRec *geometry = HandleToRec(g);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    if (model) {
        const float move[3] = {1, 2, 3};
        GrTransformTranslate(GR_TRANSFORM_WORLD, move);
        // An index of 0xFFFF is allowed, which makes 65536 transforms, so the loop stops at 8 to
        // keep each run short.
        for (uint32_t t = 0; t < IGrGeosetGetTransformCount(geo) && t < 8; ++t)
            GrModelSetTransform(model, t);
        dist = inf;
        GrModelIntersectRay(model, start, down, 0, &dist, 0);
        HandleClose(HandleToRec(model));
    }
    if (IGrGeosetGetGroupCount(geo) <= 1) {
        const float x[1][4] = {{1, 0, 0, 0}}, y[1][4] = {{0, 1, 0, 0}}, z[1][4] = {{0, 0, 1, 0}};
        const float u[1][3] = {{1, 0, 0}}, v[1][3] = {{0, 1, 0}};
        HGrModel merged = GrModelCreateMerged(1, &g, material, x, y, z, u, v, 0x21);
        if (merged)
            HandleClose(HandleToRec(merged));
    }
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    HandleClose(HandleToRec(material));
    HandleClose(HandleToRec(g));
    return 0;
}
