// Instanced models drawn on the OpenGL back-end: one unit quad placed three
// times by its instances' world rows (a move, a stretch, a quarter turn) and
// coloured by their texture rows, each picking one column of the texture.
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmerge.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t W = 32, H = 32;
constexpr uint32_t TEXELS = 4;
constexpr uint32_t BACKGROUND = 0xFF000000;
// Texture column k has colour COLUMN[k].
constexpr uint32_t COLUMN[TEXELS] = {0xFFE02020, 0xFF20E020, 0xFF2020E0, 0xFFE0E020};

struct Rect {
    float x0, y0, x1, y1;
};

int Channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > 6)
            return false;
    return true;
}

class GrMergeGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, false);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        uint32_t *palette = nullptr;
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{TEXELS, TEXELS}, 1, &palette);
        for (uint32_t y = 0; y < TEXELS; ++y)
            for (uint32_t x = 0; x < TEXELS; ++x)
                static_cast<uint32_t *>(bits[0])[y * TEXELS + x] = COLUMN[x];
        m_texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{TEXELS, TEXELS}, 1, 0);
        GrImageFree(bits);
        GrTestGlPixelView(W, H, 100);
    }
    void TearDown() override {
        if (!m_device)
            return;
        HandleCloseSafe(HandleToRec(m_model));
        HandleCloseSafe(HandleToRec(m_material));
        HandleCloseSafe(HandleToRec(m_texture));
        GrTestGlDeviceDestroy(m_device);
    }
    // The unit square in z = 0 with u along x and v along y, both windings,
    // so that culling cannot hide it.
    static HGrGeoset Quad() {
        GrTestMesh mesh(GR_FVF_POSITION | GR_FVF_TEXCOORDS(1));
        const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto &c : corner) {
            GrTestVertex v;
            v.pos[0] = c[0];
            v.pos[1] = c[1];
            v.uv[0][0] = c[0];
            v.uv[0][1] = c[1];
            mesh.Add(v);
        }
        mesh.Triangle(0, 1, 2);
        mesh.Triangle(0, 2, 3);
        mesh.Triangle(0, 2, 1);
        mesh.Triangle(0, 3, 2);
        return GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                              mesh.indices.data(), 0);
    }

    HGrDevice m_device = nullptr;
    HGrTexture m_texture = nullptr;
    HGrMaterial m_material = nullptr;
    HGrModel m_model = nullptr;
};

TEST_F(GrMergeGlTest, InstancesAppearAtTheirTransformsWithTheirTextureColumns) {
    const uint32_t op = 0, texFlags = 0;
    m_material = GrMaterialCreate(1, &m_texture, &op, &texFlags, nullptr, nullptr, 0, 0);
    ASSERT_NE(m_material, nullptr);

    // World rows of three instances 10 units in front; the texture rows
    // collapse each quad onto the centre of one column (u' = c).
    const float x[3][4] = {{6, 0, 0, 2}, {10, 0, 0, 12}, {0, -8, 0, 27}};
    const float y[3][4] = {{0, 6, 0, 2}, {0, 4, 0, 4}, {8, 0, 0, 14}};
    const float z[3][4] = {{0, 0, 1, 10}, {0, 0, 1, 10}, {0, 0, 1, 10}};
    const float u[3][3] = {{0, 0, 0.125f}, {0, 0, 0.375f}, {0, 0, 0.625f}};
    const float v[3][3] = {{0, 0, 0.5f}, {0, 0, 0.5f}, {0, 0, 0.5f}};
    HGrGeoset quad = Quad();
    ASSERT_NE(quad, nullptr);
    const HGrGeoset geosets[3] = {quad, quad, quad};
    m_model = GrModelCreateInstanced(3, geosets, m_material, x, y, z, u, v, 0);
    // The model keeps what it drew from; the source geoset may go.
    HandleClose(HandleToRec(quad));
    ASSERT_NE(m_model, nullptr);

    // The model's own transform moves every instance.
    const float shift[3] = {1, 2, 0};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, shift);
    GrModelSetTransform(m_model, 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetFrustum(m_model);
    ASSERT_TRUE(GrTestGlWaitForMaterials({m_model}));
    const std::vector<uint32_t> frame =
        GrTestGlFrame(m_device, W, H, BACKGROUND, [&] { GrDeviceRenderModels(m_device, 1, &m_model, 0); });
    ASSERT_EQ(frame.size(), size_t(W) * H);

    const Rect placed[3] = {{3, 4, 9, 10}, {13, 6, 23, 10}, {20, 16, 28, 24}};
    uint32_t inside[3] = {}, wrong = 0;
    for (uint32_t py = 0; py < H; ++py)
        for (uint32_t px = 0; px < W; ++px) {
            // Pixel (px, py), rows counted from the bottom, shows about
            // (px, py + 1); a unit's margin keeps clear of the edges.
            const float wx = float(px), wy = float(py) + 1;
            const uint32_t got = frame[size_t(H - 1 - py) * W + px];
            bool nearEdge = false;
            for (uint32_t i = 0; i < 3; ++i) {
                const Rect &r = placed[i];
                const bool in = wx >= r.x0 + 1 && wx <= r.x1 - 1 && wy >= r.y0 + 1 && wy <= r.y1 - 1;
                const bool near = wx >= r.x0 - 2 && wx <= r.x1 + 1 && wy >= r.y0 - 2 && wy <= r.y1 + 1;
                if (in) {
                    ++inside[i];
                    if (!Near(got, COLUMN[i]) && wrong++ < 5)
                        ADD_FAILURE() << "instance " << i << " pixel " << px << "," << py << ": " << std::hex << got;
                }
                nearEdge = nearEdge || near;
            }
            if (!nearEdge && !Near(got, BACKGROUND) && wrong++ < 5)
                ADD_FAILURE() << "background pixel " << px << "," << py << ": " << std::hex << got;
        }
    EXPECT_EQ(wrong, 0u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_GE(inside[i], 12u) << "instance " << i;
}

}  // namespace
