/*
 * Drives model tests against a real OpenGL device: it brings up the device and archive, makes test
 * content and hands back pixels. A test can go by file, with a quad written as model geometry and
 * a texture whose decoded texels it keeps for comparison, or skip the file and build a ready
 * device model directly. Textures are prepared before the draw, and the frame read back is
 * compared by the test. Teardown runs in reverse dependency order, models first and device last.
 */
#include "engine/model/testsupport/mdlpixtest.h"

#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlint.h"

#include <cstring>

void MdlTestGlFixture::SetUp() {
    m_device = GrTestGlDeviceCreate(m_width, m_height, false);
    if (!m_device)
        GR_TEST_NO_GL("no OpenGL here");
    GrTestGlPixelView(m_width, m_height, m_depth);
    m_files.Open(m_archive);
    ModelSetKeepUnusedFiles(0);
}

void MdlTestGlFixture::TearDown() {
    for (HModel h : m_models)
        HandleClose(HandleToRec(h));
    // Unused records, the effect tables' textures and the built-in materials
    // go before the device.
    ModelShutdown();
    m_files.Close();
    GrTestGlDeviceDestroy(m_device);
}

MdlExpGeometry MdlTestTexturedQuad(uint16_t layerFlags, const float vertices[4][5]) {
    MdlExpGeometry g;
    g.materials.push_back(MdlExpMaterial{});
    MdlExpLayer layer;
    layer.flags = layerFlags;
    g.layers.push_back(layer);
    MdlExpGeoset s;
    // The format bits must describe the same five floats that are copied below, 20 bytes a vertex
    // and 80 for the quad.
    s.mdlFvf = 0x1 | 0x10;
    s.vertexCount = 4;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 5; ++k) {
            uint8_t b[4];
            std::memcpy(b, &vertices[i][k], 4);
            s.vertices.insert(s.vertices.end(), b, b + 4);
        }
    // Triangles 0 1 2 and 0 2 3, then the same two reversed. The other index levels stay empty, so
    // the geometry writer gives them this level's count.
    s.indexes[0] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    g.geosets.push_back(s);
    return g;
}

std::vector<uint32_t> MdlTestWriteAtex(const std::u16string &path, uint32_t size,
                                       const std::function<uint32_t(uint32_t, uint32_t)> &texel) {
    uint32_t *palette = nullptr;
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{size, size}, 1, &palette);
    auto *texels = static_cast<uint32_t *>(bits[0]);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            texels[y * size + x] = texel(x, y);
    // The round trip through DXT1 loses colour, so expected values have to come from the decoded
    // file and not from `texel`.
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{size, size}, 1, &palette);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, bits, nullptr, GR_FORMAT_ARGB8888, Coord2u{size, size}, 1, 0);
    GrImageFree(bits);
    const bool written = GrImageWriteFile(path.c_str(), dxt, nullptr, GR_FORMAT_DXT1, Coord2u{size, size}, 1);
    GrImageFree(dxt);
    // EXPECT_TRUE does not leave the function, so `written` is tested again below, and a failed
    // write never loads a file already at the path.
    EXPECT_TRUE(written);
    ImgBits loaded = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{};
    uint32_t levels = 0;
    if (!written || !GrImageLoad(path.c_str(), &loaded, nullptr, &format, &dims, &levels))
        return {};
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, &palette);
    GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, loaded, nullptr, format, dims, 1, 0);
    // Copies size * size texels of level 0 before the buffer is freed, which relies on the file
    // having kept the written dimensions.
    std::vector<uint32_t> image(static_cast<uint32_t *>(argb[0]),
                                static_cast<uint32_t *>(argb[0]) + size_t(size) * size);
    GrImageFree(loaded);
    GrImageFree(argb);
    return image;
}

void MdlTestPrepareTextures(HModel h) {
    // Empty texture slots are passed over.
    for (HGrTexture t : MODEL_FROM_HANDLE(h)->m_geom->m_baseTexs)
        if (t)
            GrTextureViewPrepare(GrTextureViewFromHandle(t));
}

std::vector<uint32_t> MdlTestDrawList(HGrDevice device, uint32_t width, uint32_t height, uint32_t background,
                                      uint32_t count, HGrModel *models) {
    GrModelArraySetFrustum(count, models);
    return GrTestGlFrame(device, width, height, background,
                         [&] { GrDeviceRenderModels(device, count, models, 0); });
}

HGrModel MdlTestViewQuad(uint32_t width, uint32_t height, uint32_t fvf, uint32_t diffuse, HGrMaterial material,
                         uint32_t color, HandleRec **geometry) {
    // Position and texture coordinate come from the same corner: with width 640, x = 640 gives u =
    // 1. The triangles use the indices that Add answered.
    GrTestMesh mesh(fvf);
    const float corners[4][2] = {{0, 0}, {0, float(height)}, {float(width), float(height)}, {float(width), 0}};
    uint16_t at[4];
    for (int k = 0; k < 4; ++k) {
        GrTestVertex v;
        v.pos[0] = corners[k][0];
        v.pos[1] = corners[k][1];
        v.pos[2] = 20;
        v.diffuse = diffuse;
        v.uv[0][0] = corners[k][0] / float(width);
        v.uv[0][1] = corners[k][1] / float(height);
        at[k] = mesh.Add(v);
    }
    mesh.Triangle(at[0], at[1], at[2]);
    mesh.Triangle(at[0], at[2], at[3]);
    HGrGeoset geoset = GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                                      mesh.indices.data(), 0);
    *geometry = HandleToRec(geoset);
    // `geometry` doubles as the model's list of one geoset, so it must be filled before this call.
    HGrModel model = GrModelCreate(1, geometry, &material, nullptr, &color);
    GrModelSetTransform(model, 0);
    GrModelSetFrustum(model);
    return model;
}
