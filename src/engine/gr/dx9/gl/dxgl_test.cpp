// Pixel tests on the OpenGL back-end: each test works out the pixels it
// expects, draws them through the device and reads the back buffer.
#include "engine/gr/dx9/gl/dxgl.h"

#include "engine/gr/dx9/testsupport/dxtestcore.h"

#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t W = 8;
constexpr uint32_t H = 8;

class DxGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_system = DxGlCreateSystem();
        if (!m_system)
            GTEST_SKIP() << "no OpenGL 3.3 context here (" << DxGlGetError() << "); pixel tests skipped";
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = W;
        pp.BackBufferHeight = H;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(m_system->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                         &m_device),
                  D3D_OK);
    }
    void TearDown() override {
        DxSafeRelease(m_device);
        DxSafeRelease(m_system);
    }

    std::vector<uint32_t> Read() {
        IDxSurface *back = nullptr;
        IDxSurface *copy = nullptr;
        EXPECT_EQ(m_device->GetBackBuffer(&back), D3D_OK);
        EXPECT_EQ(m_device->CreateOffscreenPlainSurface(W, H, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
        EXPECT_EQ(m_device->GetRenderTargetData(back, copy), D3D_OK);
        D3DLOCKED_RECT locked = {};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> pixels(W * H);
        for (uint32_t y = 0; y < H; ++y)
            std::memcpy(&pixels[y * W], static_cast<uint8_t *>(locked.pBits) + y * size_t(locked.Pitch), W * 4);
        copy->UnlockRect();
        copy->Release();
        back->Release();
        return pixels;
    }

    struct Vertex {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    // A rectangle of pixels [x0, x1) x [y0, y1) as two triangles.
    void Quad(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0, float v0 = 0, float u1 = 1,
              float v1 = 1) {
        const Vertex v[4] = {{x0, y0, 0, 1, color, u0, v0},
                             {x1, y0, 0, 1, color, u1, v0},
                             {x0, y1, 0, 1, color, u0, v1},
                             {x1, y1, 0, 1, color, u1, v1}};
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1u << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    }
    // The expected picture: a background with a rectangle of another colour.
    static std::vector<uint32_t> Picture(uint32_t background, int x0, int y0, int x1, int y1, uint32_t inside) {
        std::vector<uint32_t> p(W * H, background);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                p[size_t(y) * W + size_t(x)] = inside;
        return p;
    }

    IDxSystem *m_system = nullptr;
    IDxDevice *m_device = nullptr;
};

TEST_F(DxGlTest, ClearFillsTheViewport) {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Read(), std::vector<uint32_t>(W * H, 0xFF336699));
    D3DVIEWPORT9 vp = {2, 1, 3, 4, 0, 1};
    m_device->SetViewport(&vp);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    EXPECT_EQ(Read(), Picture(0xFF336699, 2, 1, 5, 5, 0xFFFF0000));
}

TEST_F(DxGlTest, FlatQuadCoversItsPixelsExactly) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Quad(1, 2, 6, 7, 0xFF20A0E0);
    EXPECT_EQ(Read(), Picture(0xFF000000, 1, 2, 6, 7, 0xFF20A0E0));
}

TEST_F(DxGlTest, PointSampledTextureAtTexelCentres) {
    IDxTexture *texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch, &texels[y * 2], 8);
    texture->UnlockRect(0);
    m_device->SetTexture(0, texture);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Each texel covers a 4 x 4 block of the 8 x 8 target; the half-pixel
    // shift puts pixel x at u = (x + 0.5) / 8, clear of texel edges. White
    // diffuse leaves the texels as they are.
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    std::vector<uint32_t> expect(W * H);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            expect[y * W + x] = texels[(y / 4) * 2 + x / 4];
    EXPECT_EQ(Read(), expect);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DxGlTest, AlphaBlendingOfTwoKnownColours) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Quad(0, 0, 8, 8, 0x40FF0000);  // red at alpha 64 over blue
    // red = 255 * 64/255 = 64, blue = 255 * 191/255 = 191; the blender's
    // rounding may differ by one step.
    for (uint32_t p : Read()) {
        int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        EXPECT_NEAR(r, 64, 1);
        EXPECT_EQ(g, 0);
        EXPECT_NEAR(b, 191, 1);
    }
}

TEST_F(DxGlTest, ViewportAndScissorClipDrawing) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    D3DVIEWPORT9 vp = {1, 1, 6, 6, 0, 1};
    m_device->SetViewport(&vp);
    DxRect scissor = {0, 3, 5, 8};
    m_device->SetScissorRect(&scissor);
    m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    Quad(0, 0, 8, 8, 0xFFFFFF00);
    EXPECT_EQ(Read(), Picture(0xFF000000, 1, 3, 5, 7, 0xFFFFFF00));
}

// The whole layer: requests through the driver entry on the OpenGL device.
class DxGlLayerTest : public DxTest {};

TEST_F(DxGlLayerTest, ClearAndReadBackThroughTheDriverEntry) {
    IDxSystem *probe = DxGlCreateSystem();
    if (!probe)
        GTEST_SKIP() << "no OpenGL 3.3 context here (" << DxGlGetError() << "); pixel tests skipped";
    probe->Release();
    DxSetSystemFactory(DxGlCreateSystem);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 16);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 8);
    ASSERT_EQ(CreateLive(0), DDI_OK);
    ASSERT_EQ(Clear(0, 0xFF102030), DDI_OK);
    DdiCmdSetViewport vp{};
    vp.x0 = 0.5f;
    vp.y0 = 0;
    vp.x1 = 1;
    vp.y1 = 0.5f;
    vp.applyNow = 1;
    ASSERT_EQ(Send(0, vp, DDI_CMD_SET_VIEWPORT), DDI_OK);
    ASSERT_EQ(Clear(0, 0xFFFFFFFF), DDI_OK);
    static std::vector<uint32_t> s_pixels;
    s_pixels.clear();
    DdiCmdReadBack cmd{};
    cmd.callback = [](void *, uint32_t, const uint32_t *, uint32_t pitch, uint32_t, const uint32_t *size,
                      const void *bits) {
        for (uint32_t y = 0; bits && y < size[1]; ++y) {
            auto *row = reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(bits) + y * pitch);
            s_pixels.insert(s_pixels.end(), row, row + size[0]);
        }
    };
    ASSERT_EQ(Send(0, cmd, DDI_CMD_READ_BACK), DDI_OK);
    // The viewport's lower right quarter (y fractions count from the bottom).
    std::vector<uint32_t> expect(16 * 8, 0xFF102030);
    for (uint32_t y = 4; y < 8; ++y)
        for (uint32_t x = 8; x < 16; ++x)
            expect[y * 16 + x] = 0xFFFFFFFF;
    EXPECT_EQ(s_pixels, expect);
    EXPECT_EQ(EndFrame(0), DDI_OK);
}

}  // namespace
