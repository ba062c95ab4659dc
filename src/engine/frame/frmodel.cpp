/*
 * Turns rectangles into small indexed meshes and wraps them in models through one common helper,
 * Build. Art textures come from a cache that lasts until it is flushed, while materials are
 * created per call. The art quad, outline and nine-grid close their own material once the model
 * exists; the plain quad leaves the caller's material open. Positions have y growing upward and
 * texture v growing downward, so each builder pairs a rectangle's bottom edge with the bottom of
 * the picture.
 */
#include "engine/frame/frmodel.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlmem.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"

#include <cmath>
#include <vector>

namespace {

// Handed over as raw memory, so the order and size of the fields must agree with FVF.
struct Vertex {
    float x, y, z, u, v;
};
constexpr uint32_t FVF = 0x101;  // position and one texture pair
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;

// Art textures by file name; a name is found by its hash, then compared.
struct ArtEntry {
    uint32_t hash;
    // A private copy, freed when the cache is flushed.
    char16_t *name;
    HGrTexture texture;
};
std::vector<ArtEntry> s_art;
// Counts cache misses; flushing leaves it alone and reading it resets it.
uint32_t s_artLoads;

// The returned handle belongs to the cache, so callers must not close it.
HGrTexture ArtTexture(const char16_t *file) {
    const uint32_t hash = StrHashI(file);
    for (const ArtEntry &e : s_art) {
        // The hash rejects most entries cheaply; the name comparison settles two files that share
        // a hash.
        if (e.hash == hash && !StrCmpI(e.name, file))
            return e.texture;
    }
    HGrTexture texture = GrTextureCreateFromFile(file, 48);
    ASSERTMSG(texture, "texture");
    ++s_artLoads;
    s_art.push_back({hash, StrDup(file), texture});
    return texture;
}

// Closes its own geometry reference after the model is made, but leaves the material to the
// caller.
HGrModel Build(const Vertex *vertices, uint32_t vertexCount, const uint16_t *indices, uint32_t indexCount,
               HGrMaterial material) {
    HGrGeoset geoset = GrGeosetCreate(vertexCount, FVF, vertices, indexCount, indices, 0);
    HandleRec *geometry = HandleToRec(geoset);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    ASSERTMSG(model, "model");
    HandleCloseSafe(geometry);
    GrModelSetTag(model, FRAME_MODEL_TAG);
    GrModelSetCategory(model, FRAME_MODEL_CATEGORY);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

}  // namespace

HGrMaterial FrameModelArtMaterial(const char16_t *artFile, uint32_t texOp, uint32_t layerFlags) {
    HGrTexture texture = ArtTexture(artFile);
    // Flags with bit 0x100000 pass unchanged; others gain 0x12, so 0x180 becomes 0x192.
    if (!(layerFlags & 0x100000))
        layerFlags |= 0x12;
    return GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS, texOp < 13 ? 0 : 12);
}

HGrModel FrameModelQuad(const FrameRect &r, FrameTexPoint texPos, FrameTexPoint texEnd, HGrMaterial material) {
    // Vertices run bottom-left, bottom-right, top-left, top-right. Both triangles wind clockwise
    // with y up, and a new vertex order needs new indices to keep that.
    const Vertex v[4] = {{r.x0, r.y0, 0, texPos.u, texEnd.v},
                         {r.x1, r.y0, 0, texEnd.u, texEnd.v},
                         {r.x0, r.y1, 0, texPos.u, texPos.v},
                         {r.x1, r.y1, 0, texEnd.u, texPos.v}};
    static const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return Build(v, 4, indices, 6, material);
}

HGrModel FrameModelArtQuad(const FrameRect &r, const char16_t *artFile, FramePixelSize artDims, FramePixelSize srcPos,
                           FramePixelSize srcSize, uint32_t texOp, uint32_t flags) {
    HGrMaterial material = FrameModelArtMaterial(artFile, texOp, flags | 0x180);
    const float W = float(artDims.x), H = float(artDims.y);
    // Half a pixel is taken off each side so that filtering does not pull in neighbouring art. A
    // 32 pixel source at 0 in art 64 wide spans 0.5/64 to 31.5/64. The art dimensions must not be
    // zero.
    const float uL = (float(srcPos.x) + 0.5f) / W, vT = (float(srcPos.y) + 0.5f) / H;
    const float uR = (float(srcPos.x + srcSize.x) - 0.5f) / W, vB = (float(srcPos.y + srcSize.y) - 0.5f) / H;
    const Vertex v[4] = {
        {r.x0, r.y0, 0, uL, vB}, {r.x1, r.y0, 0, uR, vB}, {r.x1, r.y1, 0, uR, vT}, {r.x0, r.y1, 0, uL, vT}};
    static const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    HGrModel model = Build(v, 4, indices, 6, material);
    GrMaterialClose(material);
    return model;
}

HGrModel FrameModelOutline(const FrameRect &r, uint32_t argb, uint32_t pattern) {
    const Coord2u dims{32, 32};
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto *pixels = static_cast<uint32_t *>(bits[0]);
    // Bit 0 is the first pixel of the row, and clear bits become fully transparent.
    for (uint32_t i = 0; i < 32; ++i)
        pixels[i] = (pattern >> i) & 1 ? argb : 0;
    // All rows are equal, so the outline can leave v at 0.
    for (uint32_t row = 1; row < 32; ++row)
        MemCopy(pixels + row * 32, pixels, 32 * sizeof(uint32_t));
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 48);
    GrImageFree(bits);
    const uint32_t op = 7, layerFlags = 0x400312;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    GrTextureClose(texture);
    // An edge 80 units long gets a coordinate of 2.5, so the pattern runs two and a half times.
    const float w = (r.x1 - r.x0) / 32, h = (r.y1 - r.y0) / 32;
    // Each corner appears twice, because horizontal edges take u from the width and vertical ones
    // from the height.
    const Vertex v[8] = {{r.x0, r.y0, 0, 0, 0}, {r.x1, r.y0, 0, w, 0}, {r.x0, r.y1, 0, 0, 0}, {r.x1, r.y1, 0, w, 0},
                         {r.x0, r.y0, 0, 0, 0}, {r.x0, r.y1, 0, h, 0}, {r.x1, r.y0, 0, 0, 0}, {r.x1, r.y1, 0, h, 0}};
    // Each triangle repeats a vertex, so it has no area and spans just one edge.
    static const uint16_t indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    HGrModel model = Build(v, 8, indices, 12, material);
    GrMaterialClose(material);
    return model;
}

namespace {

// The four edges and texture coordinates of one axis of a nine-grid.
void NineAxis(float e0, float e1, float nearB, float farB, float artSize, float half, float edges[4], float tex[4]) {
    const bool forward = e0 < e1;
    float in0 = forward ? e0 + nearB : e0 - nearB;
    float in1 = forward ? e1 - farB : e1 + farB;
    float t0 = half + (1 - 2 * half) * nearB / artSize;
    float t1 = half + (1 - 2 * half) * (1 - farB / artSize);
    // The borders do not fit, so they share the length in proportion and the middle cell vanishes.
    // Borders 30 and 10 over a length of 20 meet at 15; the art is cropped to 15 and 5 pixels
    // instead of being squeezed.
    if (forward ? in0 > in1 : in0 < in1) {
        const float total = nearB + farB;
        const float s = total > 0 ? e0 + nearB / total * (e1 - e0) : (e0 + e1) / 2;
        in0 = in1 = s;
        t0 = std::fabs(s - e0) / artSize;
        t1 = 1 - std::fabs(e1 - s) / artSize;
    }
    edges[0] = e0;
    edges[1] = in0;
    edges[2] = in1;
    edges[3] = e1;
    tex[0] = half;
    tex[1] = t0;
    tex[2] = t1;
    tex[3] = 1 - half;
}

}  // namespace

HGrModel FrameModelNineGrid(const FrameRect &r, const FrameBorders &b, const char16_t *artFile,
                            FramePixelSize artDims, uint32_t texOp, uint32_t flags) {
    HGrMaterial material = FrameModelArtMaterial(artFile, texOp, flags | 0x180);
    const float W = float(artDims.x), H = float(artDims.y);
    float xs[4], us[4], ys[4], vs[4];
    NineAxis(r.x0, r.x1, b.left, b.right, W, 0.5f / W, xs, us);
    // y grows upward while v grows downward: the bottom edge takes the
    // bottom of the art.
    float vUp[4];
    NineAxis(r.y0, r.y1, b.bottom, b.top, H, 0.5f / H, ys, vUp);
    for (int i = 0; i < 4; ++i)
        vs[i] = 1 - vUp[i];
    // Neighbouring cells share vertices, stored row by row from r.y0, so one row further adds 4 to
    // an index. The middle cell uses 5, 6, 9 and 10.
    Vertex v[16];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col)
            v[row * 4 + col] = {xs[col], ys[row], 0, us[col], vs[row]};
    }
    // Nine cells of two triangles each: 9 * 6 = 54.
    uint16_t indices[54];
    uint32_t n = 0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Same corners and winding as the plain quad.
            const auto c0 = uint16_t(row * 4 + col), c1 = uint16_t(c0 + 1), c2 = uint16_t(c0 + 4),
                       c3 = uint16_t(c0 + 5);
            const uint16_t quad[6] = {c0, c2, c1, c1, c2, c3};
            for (uint16_t q : quad)
                indices[n++] = q;
        }
    }
    HGrModel model = Build(v, 16, indices, 54, material);
    GrMaterialClose(material);
    return model;
}

// Closes the cache's texture handles and frees the copied names before the entries go, as the
// entries do not release them themselves.
void FrameFlushArtCache() {
    for (ArtEntry &e : s_art) {
        GrTextureClose(e.texture);
        MemFree(e.name);
    }
    s_art.clear();
    s_art.shrink_to_fit();
}

// Reading clears the count, so a second call returns 0 unless a file was loaded in between.
uint32_t FrameModelArtLoads() {
    const uint32_t loads = s_artLoads;
    s_artLoads = 0;
    return loads;
}
