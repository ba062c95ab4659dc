/*
 * Generates vertex and index lists for simple shapes and turns them into geosets, or into models
 * with one material. The model builders check the material before making any geometry, then pass
 * the geoset to a helper that gives it to the model and closes the local handle. Bad arguments
 * raise an assertion and, if execution goes on, yield null, which passes through the helper.
 * Triangles are wound so that the cross product of their edges points along the vertex normals.
 * Indices are 16 bits wide, which limits the segment counts.
 */
#include "engine/gr/grbuild.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grmatint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The array is handed over as raw memory, so the field order must match GR_BUILD_FVF: position,
// normal, one texture pair, eight floats without padding.
struct BuildVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(BuildVertex) == 32);

HGrGeoset MakeGeoset(const std::vector<BuildVertex> &vertices, const std::vector<uint16_t> &indices) {
    return GrGeosetCreate(uint32_t(vertices.size()), GR_BUILD_FVF, vertices.data(), uint32_t(indices.size()),
                          indices.data(), 0);
}

// The model keeps its own reference on the geoset.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material) {
    // A refused build arrives here as null and becomes a null model, with no handle to close.
    if (!geoset)
        return nullptr;
    HandleRec *geometry[1] = {HandleToRec(geoset)};
    HGrMaterial materials[1] = {material};
    HGrModel model = GrModelCreate(1, geometry, materials, nullptr, nullptr);
    // Closed whether or not the model was created, so callers must not use the geoset afterwards.
    HandleClose(HandleToRec(geoset));
    return model;
}

// The handle is resolved only when it is not null. The result lets the builders return null if the
// assertion does not end the program.
bool CheckMaterial(HGrMaterial material) {
    CIGrMaterial *materialPtr = material ? IGrMaterialFromHandle(material) : nullptr;
    ASSERTMSG(materialPtr, "materialPtr");
    return materialPtr != nullptr;
}

}  // namespace

// Corners are repeated because each face needs its own normal and texture coordinates: 5 vertices
// for each z face (centre and corners) and 4 for each of the four sides make 26. Around the sides
// u advances by 0.25 per face, while v runs from 0.25 at the bottom to 0.75 at the top.
HGrGeoset GrBuildBoxGeoset(const MathVec3 &minPoint, const MathVec3 &maxPoint) {
    ASSERTMSG(maxPoint.x >= minPoint.x, "maxPoint.x >= minPoint.x");
    ASSERTMSG(maxPoint.y >= minPoint.y, "maxPoint.y >= minPoint.y");
    ASSERTMSG(maxPoint.z >= minPoint.z, "maxPoint.z >= minPoint.z");
    // Negating the whole condition also refuses NaN, for which >= is false. Equal coordinates pass
    // and give a flat box.
    if (!(maxPoint.x >= minPoint.x && maxPoint.y >= minPoint.y && maxPoint.z >= minPoint.z))
        return nullptr;
    const float x0 = minPoint.x, y0 = minPoint.y, z0 = minPoint.z;
    const float x1 = maxPoint.x, y1 = maxPoint.y, z1 = maxPoint.z;
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const std::vector<BuildVertex> v = {
        {cx, cy, z0, 0, 0, -1, 0, 0},         {x0, y0, z0, 0, 0, -1, 0, 0.25f},
        {x1, y0, z0, 0, 0, -1, 0.25f, 0.25f}, {x1, y1, z0, 0, 0, -1, 0.5f, 0.25f},
        {x0, y1, z0, 0, 0, -1, 0.75f, 0.25f}, {cx, cy, z1, 0, 0, 1, 0, 1},
        {x0, y0, z1, 0, 0, 1, 0, 0.75f},      {x1, y0, z1, 0, 0, 1, 0.25f, 0.75f},
        {x1, y1, z1, 0, 0, 1, 0.5f, 0.75f},   {x0, y1, z1, 0, 0, 1, 0.75f, 0.75f},
        {x0, y0, z0, 0, -1, 0, 0, 0.25f},     {x1, y0, z0, 0, -1, 0, 0.25f, 0.25f},
        {x0, y0, z1, 0, -1, 0, 0, 0.75f},     {x1, y0, z1, 0, -1, 0, 0.25f, 0.75f},
        {x1, y0, z0, 1, 0, 0, 0.25f, 0.25f},  {x1, y1, z0, 1, 0, 0, 0.5f, 0.25f},
        {x1, y0, z1, 1, 0, 0, 0.25f, 0.75f},  {x1, y1, z1, 1, 0, 0, 0.5f, 0.75f},
        {x1, y1, z0, 0, 1, 0, 0.5f, 0.25f},   {x0, y1, z0, 0, 1, 0, 0.75f, 0.25f},
        {x1, y1, z1, 0, 1, 0, 0.5f, 0.75f},   {x0, y1, z1, 0, 1, 0, 0.75f, 0.75f},
        {x0, y1, z0, -1, 0, 0, 0.75f, 0.25f}, {x0, y0, z0, -1, 0, 0, 1, 0.25f},
        {x0, y1, z1, -1, 0, 0, 0.75f, 0.75f}, {x0, y0, z1, -1, 0, 0, 1, 0.75f},
    };
    // Two fans around vertices 0 and 5 run in opposite directions so that they face -z and +z. The
    // sides follow with two triangles each, starting at vertices 10, 14, 18 and 22.
    const std::vector<uint16_t> i = {0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,  5,  6,  7,  5,
                                     7,  8,  5,  8,  9,  5,  9,  6,  10, 11, 12, 12, 11, 13, 14, 15,
                                     16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25};
    return MakeGeoset(v, i);
}

HGrModel GrBuildDiscModel(const MathVec3 &centre, float radius, uint32_t segments, uint32_t uvMode,
                          HGrMaterial material) {
    ASSERTMSG(segments >= 3, "rings >= 3");
    if (segments < 3 || !CheckMaterial(material))
        return nullptr;
    std::vector<BuildVertex> v;
    v.push_back({centre.x, centre.y, centre.z, 0, 0, -1, uvMode == 1 ? 0.5f : 0.0f, uvMode == 1 ? 0.5f : 0.0f});
    const float step = 2.0f * float(M_PI) / float(segments);
    float a = 0.0f;
    for (uint32_t k = 0; k < segments; ++k, a += step) {
        const float c = std::cos(a), s = std::sin(a);
        const float u = uvMode == 1 ? 0.5f + 0.5f * c : c;
        // Mode 1 flips the second coordinate: the ring point at +y has s = 1 and gets 0.
        const float w = uvMode == 1 ? 0.5f - 0.5f * s : s;
        v.push_back({centre.x + radius * c, centre.y + radius * s, centre.z, 0, 0, -1, u, w});
    }
    std::vector<uint16_t> idx;
    for (uint32_t i = 1; i <= segments; ++i) {
        idx.push_back(0);
        // The modulo closes the ring by index, so rounding in the summed angle cannot open a gap:
        // with 4 segments, i = 4 gives vertex 1. Listing the next vertex before the current one
        // makes the disc face -z.
        idx.push_back(uint16_t(i % segments + 1));
        idx.push_back(uint16_t(i));
    }
    return ModelOf(MakeGeoset(v, idx), material);
}

// The vertices are laid out as top centre 0, top ring from 1, bottom centre n + 2, bottom ring
// from n + 3, and side pairs (top, bottom) from 2n + 4, in total 4n + 6. For the indices to fit in
// 16 bits, n may be at most 16382.
HGrGeoset GrBuildCylinderGeoset(float cx, float cy, float radius, float bottom, float top, uint32_t segments) {
    ASSERTMSG(segments >= 3, "rings >= 3");
    if (segments < 3)
        return nullptr;
    const uint32_t n = segments;
    const float h = std::fabs(top - bottom);
    // The rim's elevation seen from the middle of the axis, as a fraction of a half turn. With
    // height 4 and radius 1 it is atan2(2, 1) / pi = 0.352, so the rims get v 0.852 and 0.148.
    const float l = std::atan2(h / 2.0f, radius) / float(M_PI);
    std::vector<BuildVertex> v(4 * n + 6);
    auto angle = [n](uint32_t k) { return float(k) * 2.0f * float(M_PI) / float(n); };
    v[0] = {cx, cy, top, 0, 0, 1, 0.5f, 1.0f};
    v[n + 2] = {cx, cy, bottom, 0, 0, -1, 0.5f, 0.0f};
    // Runs to n inclusive: the last vertex repeats the first position with u = 1, or the final
    // segment would run its texture back to 0.
    for (uint32_t k = 0; k <= n; ++k) {
        const float c = std::cos(angle(k)), s = std::sin(angle(k));
        const float px = cx + radius * c, py = cy + radius * s, u = float(k) / float(n);
        v[1 + k] = {px, py, top, 0, 0, 1, u, 0.5f + l};
        v[n + 3 + k] = {px, py, bottom, 0, 0, -1, u, 0.5f - l};
        v[2 * n + 4 + 2 * k] = {px, py, top, c, s, 0, u, 0.5f + l};
        v[2 * n + 5 + 2 * k] = {px, py, bottom, c, s, 0, u, 0.5f - l};
    }
    std::vector<uint16_t> idx;
    for (uint32_t k = 0; k < n; ++k)
        idx.insert(idx.end(), {0, uint16_t(k + 1), uint16_t(k + 2)});
    // The bottom cap swaps the last two indices of the top cap's order so that it faces down.
    for (uint32_t k = 0; k < n; ++k)
        idx.insert(idx.end(), {uint16_t(n + 2), uint16_t(n + 4 + k), uint16_t(n + 3 + k)});
    for (uint32_t k = 0; k < n; ++k) {
        // t is the top of this edge, t + 1 its bottom, and t + 2 and t + 3 the same for the next
        // edge.
        const uint16_t t = uint16_t(2 * n + 4 + 2 * k);
        idx.insert(idx.end(), {t, uint16_t(t + 1), uint16_t(t + 2), uint16_t(t + 2), uint16_t(t + 1), uint16_t(t + 3)});
    }
    return MakeGeoset(v, idx);
}

HGrModel GrBuildCylinderModel(float cx, float cy, float radius, float bottom, float top, uint32_t segments,
                              HGrMaterial material) {
    if (!CheckMaterial(material))
        return nullptr;
    return ModelOf(GrBuildCylinderGeoset(cx, cy, radius, bottom, top, segments), material);
}

HGrGeoset GrBuildQuadGeoset(float x0, float y0, float x1, float y1, float z, uint32_t uvMode) {
    const bool unit = uvMode == 1;
    const std::vector<BuildVertex> v = {
        {x0, y0, z, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 1.0f : -1.0f},
        {x0, y1, z, 0, 0, -1, unit ? 0.0f : -1.0f, unit ? 0.0f : 1.0f},
        {x1, y0, z, 0, 0, -1, unit ? 1.0f : 1.0f, unit ? 1.0f : -1.0f},
        {x1, y1, z, 0, 0, -1, unit ? 1.0f : 1.0f, unit ? 0.0f : 1.0f},
    };
    // This order faces -z as long as x0 < x1 and y0 < y1.
    return MakeGeoset(v, {0, 1, 2, 2, 1, 3});
}

HGrModel GrBuildQuadModel(float x0, float y0, float x1, float y1, float z, uint32_t uvMode, HGrMaterial material) {
    if (!CheckMaterial(material))
        return nullptr;
    return ModelOf(GrBuildQuadGeoset(x0, y0, x1, y1, z, uvMode), material);
}

HGrModel GrBuildSphereModel(float cx, float cy, float radius, float zFrom, float zTo, uint32_t segments,
                            HGrMaterial material) {
    if (!CheckMaterial(material))
        return nullptr;
    // The heights are sorted because the side triangles face outward only when top is above
    // bottom.
    return ModelOf(GrBuildCylinderGeoset(cx, cy, radius, std::min(zFrom, zTo), std::max(zFrom, zTo), segments),
                   material);
}
