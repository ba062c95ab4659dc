// Pixel tests on the OpenGL back-end: each test works out the pixels it
// expects, draws them through the device and reads the back buffer.
#include "engine/gr/dx9/gl/dxgl.h"

#include "base/os/oswindow.h"

#include "engine/gr/dx9/testsupport/dxasm.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/dx9/dx9enum.h"
#include "engine/gr/dx9/dx9tex.h"
#include "engine/gr/grint.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/testsupport/grtestgl.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The 8 x 8 target is built into the numbers below: the -0.5 and 7.5 corners, the 1/16 offsets and
// the 4 x 4 textures spread two pixels to a texel assume it, so a change of W or H means working
// those out again.
constexpr uint32_t W = 8;
constexpr uint32_t H = 8;

// Each test gets its own system and device from SetUp, so render states, stage states and bound
// textures left by one test do not reach the next. The helpers return pixels as row-major 32-bit
// ARGB words, top row first, which lets a test compare whole pictures with one vector.
class DxGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_system = DxGlCreateSystem();
        if (!m_system)
            GR_TEST_NO_GL("no OpenGL 3.3 context here (" << DxGlGetError() << ")");
        ASSERT_EQ(DxTestCreatePixelDevice(m_system, W, H, &m_device), D3D_OK);
    }
    // gtest calls this even when SetUp stopped early, so either pointer may still be null here.
    // The device goes before the system that made it.
    void TearDown() override {
        DxSafeRelease(m_device);
        DxSafeRelease(m_system);
    }

    std::vector<uint32_t> Read() { return DxTestReadBack(m_device, W, H); }
    // A 4 x 4 texture target's pixels, read back through a memory texture of
    // the same format.
    std::vector<uint32_t> ReadTarget4(IDxSurface *target) {
        std::vector<uint32_t> drawn(16);
        IDxTexture *staging = nullptr;
        // An empty vector marks failure: it can never equal the 16 pixels a caller expects, so the
        // caller's comparison fails without a check of its own.
        if (m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging) != D3D_OK)
            return {};
        IDxSurface *copy = nullptr;
        staging->GetSurfaceLevel(0, &copy);
        // A render target in the default pool cannot be locked for reading, so its pixels are
        // first copied into a system-memory surface. Source and copy have to agree in size and
        // format, which is why the staging texture is 4 x 4 A8R8G8B8.
        if (m_device->GetRenderTargetData(target, copy) == D3D_OK) {
            D3DLOCKED_RECT locked = {};
            copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
            // The rows are copied one at a time because the locked pitch may be larger than the 16
            // bytes that four pixels take.
            for (uint32_t y = 0; y < 4; ++y)
                std::memcpy(&drawn[y * 4], static_cast<uint8_t *>(locked.pBits) + y * size_t(locked.Pitch), 16);
            copy->UnlockRect();
        } else {
            // Without this a failed copy would hand back 16 zero words, which look like a
            // transparent black picture.
            drawn.clear();
        }
        copy->Release();
        staging->Release();
        return drawn;
    }

    // The field order is the one the vertex format in Quad prescribes: position with rhw (16
    // bytes), diffuse colour (4), one pair of texture coordinates (8), so 28 bytes a vertex.
    // Changing a field means changing that format too.
    struct Vertex {
        float x, y, z, rhw;
        uint32_t color;
        float u, v;
    };
    // A rectangle of pixels [x0, x1) x [y0, y1) as two triangles.
    void Quad(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0, float v0 = 0, float u1 = 1,
              float v1 = 1) {
        // With rhw the positions are already in pixels. Direct3D 9 puts pixel centres at whole
        // coordinates, and the top-left rule takes a centre on the left or top edge but not one on
        // the right or bottom: x0 = 1, x1 = 6 covers columns 1 to 5. The corners run in strip
        // order, so the two triangles share the edge from top right to bottom left.
        const Vertex v[4] = {{x0, y0, 0, 1, color, u0, v0},
                             {x1, y0, 0, 1, color, u1, v0},
                             {x0, y1, 0, 1, color, u0, v1},
                             {x1, y1, 0, 1, color, u1, v1}};
        // The format stays set on the device after the draw. The ASSERTs here leave only this
        // helper; the test that called it goes on with the failure recorded.
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1u << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    }
    // Works like Quad's rectangle: x1 and y1 are one past the last pixel inside.
    static std::vector<uint32_t> Picture(uint32_t background, int x0, int y0, int x1, int y1, uint32_t inside) {
        return DxTestPicture(W, H, background, x0, y0, x1, y1, inside);
    }

    IDxSystem *m_system = nullptr;
    IDxDevice *m_device = nullptr;
};

// Texture render targets work here, so the adapter offers render to texture.
TEST_F(DxGlTest, AdapterReportsRenderToTexture) {
    DxEnumAdapters(m_system);
    DxAdapterInfo info = {};
    ASSERT_TRUE(DxAdapterGet(0, &info));
    EXPECT_TRUE(info.caps & DX_CAPS_RENDER_TEXTURE);
    DxAdaptersClear();
}

TEST_F(DxGlTest, ClearFillsTheViewport) {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Read(), std::vector<uint32_t>(W * H, 0xFF336699));
    // The viewport is given as x, y, width, height, so {2, 1, 3, 4} means columns 2 to 4 and rows
    // 1 to 4. Clear without rectangles fills just that part, and the first colour has to survive
    // around it.
    D3DVIEWPORT9 vp = {2, 1, 3, 4, 0, 1};
    m_device->SetViewport(&vp);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    EXPECT_EQ(Read(), Picture(0xFF336699, 2, 1, 5, 5, 0xFFFF0000));
}

TEST_F(DxGlTest, FlatQuadCoversItsPixelsExactly) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Stage 0 passes the vertex colour and alpha straight through, so the texture coordinates that
    // Quad sends have no influence and the picture depends on coverage alone. The quad must fill
    // columns 1 to 5 and rows 2 to 6.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Quad(1, 2, 6, 7, 0xFF20A0E0);
    EXPECT_EQ(Read(), Picture(0xFF000000, 1, 2, 6, 7, 0xFF20A0E0));
}

// Frames presented one after another: the vertices of the small draws stay
// with the GL and only a draw that changed sends its own; a large draw goes
// up every time; each frame's picture is the one asked for.
TEST_F(DxGlTest, PresentedFramesSendOnlyTheVerticesThatChanged) {
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The large draw: one quad's triangles many times over, well past what
    // goes into a frame's buffer.
    std::vector<Vertex> large;
    // Two triangles over the full width and rows 0 and 1. Repeating them makes the vertex data
    // larger without changing the picture.
    const Vertex corners[6] = {{0, 0, 0, 1, 0xFF0000FF, 0, 0}, {8, 0, 0, 1, 0xFF0000FF, 0, 0},
                               {0, 2, 0, 1, 0xFF0000FF, 0, 0}, {0, 2, 0, 1, 0xFF0000FF, 0, 0},
                               {8, 0, 0, 1, 0xFF0000FF, 0, 0}, {8, 2, 0, 1, 0xFF0000FF, 0, 0}};
    // One round adds 6 vertices of 28 bytes, 168 bytes. The loop ends after 6242 rounds with 37452
    // vertices, or 1048656 bytes, just past 1 MiB.
    while (large.size() * sizeof(Vertex) < (size_t(1) << 20))
        large.insert(large.end(), std::begin(corners), std::end(corners));
    // The frame lambda captures this by reference, so assigning a new colour later changes the
    // vertices of the first quad and the expected picture together.
    uint32_t top = 0xFFFF0000;
    // One frame is a small draw, the large draw and another small draw, in that order, so the
    // second small one has to keep its place among the held vertices although a large upload came
    // between.
    auto frame = [&] {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        Quad(0, 6, 8, 8, top);
        // This draw sets no vertex format of its own: it relies on the one the Quad before it left
        // on the device.
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(large.size() / 3), large.data(),
                                            sizeof(Vertex)), D3D_OK);
        Quad(0, 3, 8, 5, 0xFF00FF00);
        // Rows 2 and 5 are touched by no draw and keep the black of the clear, so a draw that
        // reaches a row too far shows up.
        std::vector<uint32_t> want(W * H, 0xFF000000);
        for (uint32_t x = 0; x < W; ++x) {
            for (uint32_t y : {0u, 1u})
                want[y * W + x] = 0xFF0000FF;
            for (uint32_t y : {3u, 4u})
                want[y * W + x] = 0xFF00FF00;
            for (uint32_t y : {6u, 7u})
                want[y * W + x] = top;
        }
        EXPECT_EQ(Read(), want);
        // The picture is read before this call, while the back buffer still holds the frame just
        // drawn.
        m_device->Present();
    };
    // Four frames run before anything is counted: the small draws' vertices have to go up at least
    // once before later frames can draw from them. Their pictures are checked, their uploads are
    // not.
    for (int i = 0; i < 4; ++i)
        frame();
    // The counters run from the start of the process and include other tests, so only differences
    // between two readings mean anything.
    DxGlStats before = DxGlGetStats();
    frame();
    DxGlStats after = DxGlGetStats();
    // Three draws bring vertices in a frame: the two quads and the large list.
    EXPECT_EQ(after.vertexDraws - before.vertexDraws, 3u);
    EXPECT_EQ(after.vertexUploads - before.vertexUploads, 1u);  // the large draw
    top = 0xFFFFFF00;
    before = after;
    frame();
    after = DxGlGetStats();
    // The large draw and the first quad, whose colour went from red to yellow. The green quad
    // after them is unchanged and must not be sent again, even though the draw before it was.
    EXPECT_EQ(after.vertexUploads - before.vertexUploads, 2u);
    // These frames check pictures only: if an older copy of the first quad's vertices were still
    // in use somewhere, rows 6 and 7 would come out red again.
    for (int i = 0; i < 3; ++i)
        frame();
}

// Vertices and indices from device buffers draw as the same list would.
TEST_F(DxGlTest, IndexedTrianglesFromBuffers) {
    const Vertex quad[4] = {{2, 1, 0, 1, 0xFF00FF80, 0, 0},
                            {6, 1, 0, 1, 0xFF00FF80, 0, 0},
                            {2, 5, 0, 1, 0xFF00FF80, 0, 0},
                            {6, 5, 0, 1, 0xFF00FF80, 0, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    IDxVertexBuffer *vb = nullptr;
    IDxIndexBuffer *ib = nullptr;
    // There is room for five vertices, 140 bytes, of which the first is left unwritten. The draw
    // has to skip it by its base vertex.
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(quad) + sizeof(Vertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer(sizeof(indices), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib),
              D3D_OK);
    void *data = nullptr;
    ASSERT_EQ(vb->Lock(sizeof(Vertex), sizeof(quad), &data, 0), D3D_OK);  // after one unused vertex
    std::memcpy(data, quad, sizeof(quad));
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, sizeof(indices), &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1u << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, vb, 0, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(m_device->SetIndices(ib), D3D_OK);
    // The base vertex 1 is added to each index, so indices 0 to 3 fetch vertices 1 to 4, the ones
    // written above. If it were ignored the unwritten vertex would be drawn as a corner. With the
    // base of 10 used below, the same indices would mean vertices 10 to 13 of a buffer that holds
    // five.
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(Read(), Picture(0xFF000000, 2, 1, 6, 5, 0xFF00FF80));
    // An index past the buffer is refused, not read.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 10, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // The buffers are taken off the device before the test gives up its references, so nothing
    // bound is left to a later draw.
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

TEST_F(DxGlTest, PointSampledTextureAtTexelCentres) {
    IDxTexture *texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // One row is two texels, 8 bytes. The locked pitch may be larger, so the second row starts at
    // the pitch and not at byte 8.
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch, &texels[y * 2], 8);
    texture->UnlockRect(0);
    m_device->SetTexture(0, texture);
    // Two texels stretch over eight pixels, which is magnification, so this is the filter that
    // decides. A linear filter would mix neighbouring texels and spoil the exact comparison.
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
    // Whole-number division finds the texel: pixel (5, 2) gives (2 / 4) * 2 + 5 / 4 = 1, the green
    // one at the top right.
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            expect[y * W + x] = texels[(y / 4) * 2 + x / 4];
    EXPECT_EQ(Read(), expect);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// Texel (x, y) of level l of the mip tests.
uint32_t LevelTexel(uint32_t level, uint32_t x, uint32_t y) {
    // Level 1, texel (2, 3) gives 0xFF5080C0. On the 8 x 8 level x and y go up to 7 and their
    // products pass 0xFF, so the extra bit lands in the next channel: (5, 0) at level 0 gives
    // 0xFF014000. The lowest bit of those channels is otherwise clear, so the texels stay
    // distinct.
    return 0xFF000000u | (level * 0x50u) << 16 | (x * 0x40u) << 8 | (y * 0x40u);
}

// Writes a level through its lock, taking the size from the level itself, so the caller need not
// work out how it shrinks. The texel function gets level, x and y, and the texture must have a
// 32-bit format because whole words are stored. A failed lock ends this helper, not the test that
// called it.
void FillLevel(IDxTexture *texture, uint32_t level, uint32_t (*texel)(uint32_t, uint32_t, uint32_t)) {
    D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < desc.Height; ++y)
        for (uint32_t x = 0; x < desc.Width; ++x)
            reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(locked.pBits) + y * size_t(locked.Pitch))[x] =
                texel(level, x, y);
    ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
}

// Each level holds its own texels; with its level of detail set to a level
// the point-sampled texture shows exactly that level.
TEST_F(DxGlTest, EveryLevelIsUploadedAndSampledBack) {
    IDxTexture *texture = nullptr;
    // Four levels are the full chain of an 8 x 8 texture: 8, 4, 2 and 1 texels wide.
    ASSERT_EQ(m_device->CreateTexture(8, 8, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    for (uint32_t level = 0; level < 4; ++level)
        FillLevel(texture, level, LevelTexel);
    m_device->SetTexture(0, texture);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (uint32_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        // The quad maps the largest level one texel to a pixel, so sampling would pick level 0 by
        // itself. Raising the texture's level of detail makes the given level the most detailed
        // one that may be used, and it is then magnified over the target.
        texture->SetLOD(level);
        Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);  // pixel x samples u = (x + 0.5) / 8
        std::vector<uint32_t> expect(W * H);
        // The number of pixels a texel of this level covers in each direction. At level 2 it is 4,
        // so pixel (5, 2) shows texel (1, 0).
        uint32_t step = 1u << level;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                expect[y * W + x] = LevelTexel(level, x / step, y / step);
        EXPECT_EQ(Read(), expect);
        std::vector<uint32_t> held;
        // Reads the level from the GL without sampling, which separates a wrong upload from a
        // wrong choice of level in the draw above.
        ASSERT_TRUE(DxGlReadTexture(texture, 0, level, &held));
        EXPECT_EQ(held[0], LevelTexel(level, 0, 0));
    }
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// Compressed blocks reach the GL as they are where it has S3TC and decoded
// by the image library otherwise; either way the GL holds the texels the
// decoder gives.
TEST_F(DxGlTest, DxtBlocksAreTakenCompressedOrDecoded) {
    struct Case {
        uint32_t format, alphaCoding;
    };
    // DXT2 has the same block layout as DXT3, with explicit alpha, and differs in that its colours
    // count as already multiplied by alpha. It therefore shares the alpha coding, but the check
    // further down asks for an exact match from it on both routes.
    const Case cases[] = {{D3DFMT_DXT1, IMG_DXT_ALPHA_1BIT},
                          {D3DFMT_DXT3, IMG_DXT_ALPHA_EXPLICIT},
                          {D3DFMT_DXT5, IMG_DXT_ALPHA_INTERP},
                          {D3DFMT_DXT2, IMG_DXT_ALPHA_EXPLICIT}};
    // The switch holds for the whole back-end and not for one texture, so it is set before the
    // textures of a pass are created and put back after the loops.
    for (bool decode : {false, true}) {
        DxGlSetForceDecode(decode);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.format) + (decode ? " decoded" : " as is"));
            // Two blocks across: a gradient of opaque colours and alphas.
            uint32_t words[2][4] = {}, count = 0;
            for (uint32_t b = 0; b < 2; ++b) {
                uint32_t pixels[16];
                // Along a block alpha and red rise while green falls, and blue tells the two
                // blocks apart: pixel 2 of the first block is 0x2220D020. For DXT1 alpha stays
                // 0xFF, because with one bit of alpha the low values would turn texels
                // transparent.
                for (uint32_t i = 0; i < 16; ++i)
                    pixels[i] = (c.format == D3DFMT_DXT1 ? 0xFFu : 0x11u * i) << 24 | (0x10u * i) << 16 |
                                (0xF0u - 0x10u * i) << 8 | (b ? 0x80u : 0x20u);
                ImgDxtEncodeBlock(words[b], &count, pixels, c.alphaCoding, IMG_DXT_COLOR_PLAIN);
            }
            // A DXT1 block is 8 bytes, the others 16. Each words entry has room for 16, of which
            // DXT1 uses the first half.
            uint32_t blockBytes = c.format == D3DFMT_DXT1 ? 8 : 16;
            IDxTexture *texture = nullptr;
            ASSERT_EQ(m_device->CreateTexture(8, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
            // For compressed formats the pitch counts a row of blocks, not of pixels: 8 pixels
            // across are two blocks, so 16 or 32 bytes.
            ASSERT_EQ(uint32_t(locked.Pitch), 2 * blockBytes);
            for (uint32_t b = 0; b < 2; ++b)
                std::memcpy(static_cast<uint8_t *>(locked.pBits) + b * blockBytes, words[b], blockBytes);
            texture->UnlockRect(0);
            std::vector<uint32_t> expect(8 * 4);
            // The expected picture comes from decoding the blocks again and not from the gradient,
            // since the compression loses detail. A block's texels are spread over an 8-wide
            // picture: texel 6 of block 1 is row 1, column 4 + 2, index 14.
            for (uint32_t b = 0; b < 2; ++b) {
                uint32_t texels[16];
                ImgDxtDecodeBlock(texels, words[b], c.alphaCoding, IMG_DXT_COLOR_PLAIN);
                for (uint32_t i = 0; i < 16; ++i)
                    expect[(i / 4) * 8 + b * 4 + i % 4] = texels[i];
            }
            std::vector<uint32_t> held;
            ASSERT_TRUE(DxGlReadTexture(texture, 0, 0, &held));
            ASSERT_EQ(held.size(), expect.size());
            // The CPU route is the decoder's own; a GL's decoder may round
            // the interpolated colours and alphas one step differently.
            int tolerance = decode || c.format == D3DFMT_DXT2 ? 0 : 1;
            // The channels are compared apart, because a difference of one step in a high byte
            // would be a huge one between whole words.
            for (size_t i = 0; i < held.size(); ++i)
                for (int shift = 0; shift < 32; shift += 8)
                    ASSERT_NEAR(int((held[i] >> shift) & 0xFF), int((expect[i] >> shift) & 0xFF), tolerance) << i;
            texture->Release();
        }
    }
    // Later tests expect the normal route, and the switch would outlive this test's device.
    DxGlSetForceDecode(false);
}

TEST_F(DxGlTest, RenderTargetTextureIsDrawnIntoReadBackAndSampled) {
    IDxTexture *target = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDxSurface *surface = nullptr, *back = nullptr;
    // Both calls give the test a reference of its own, which it releases at the end. The back
    // buffer's is needed to put the device back on it after the texture has been drawn into.
    target->GetSurfaceLevel(0, &surface);
    m_device->GetBackBuffer(&back);
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    D3DVIEWPORT9 vp = {0, 0, 4, 4, 0, 1};
    m_device->SetViewport(&vp);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Quad(0, 0, 2, 4, 0xFFFF8000);  // left half
    std::vector<uint32_t> expect(16, 0xFF0000FF);
    // The quad ends at x = 2, so columns 0 and 1 take its colour and columns 2 and 3 keep the
    // clear's.
    for (uint32_t y = 0; y < 4; ++y)
        expect[y * 4] = expect[y * 4 + 1] = 0xFFFF8000;
    EXPECT_EQ(ReadTarget4(surface), expect);
    // Back on the back buffer, the target samples as a texture.
    ASSERT_EQ(m_device->SetRenderTarget(0, back), D3D_OK);
    vp = {0, 0, W, H, 0, 1};
    m_device->SetViewport(&vp);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The texture is bound for sampling only after the back buffer has become the target again:
    // reading from a surface while drawing into it gives undefined results.
    m_device->SetTexture(0, target);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    std::vector<uint32_t> sampled = Read();
    // Four texels cover eight pixels. Pixel 0 samples u = 1/16, inside texel 0 of the orange half;
    // pixel 7 samples u = 15/16, inside texel 3 of the blue half.
    EXPECT_EQ(sampled[0], 0xFFFF8000u);
    EXPECT_EQ(sampled[7], 0xFF0000FFu);
    m_device->SetTexture(0, nullptr);
    back->Release();
    surface->Release();
    target->Release();
}

// A texture target draws with the depth surface that is set, as the back
// buffer does: a far plane drawn after a near one stays behind it. Without a
// depth surface the later plane covers the earlier.
TEST_F(DxGlTest, RenderTargetTextureDrawsWithTheDepthSurfaceSet) {
    IDxTexture *target = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDxSurface *surface = nullptr, *back = nullptr, *depth = nullptr;
    target->GetSurfaceLevel(0, &surface);
    m_device->GetBackBuffer(&back);
    // The test's own reference keeps the depth surface alive through the pass that sets none, so
    // it can be set again afterwards.
    m_device->GetDepthStencilSurface(&depth);
    // Hides the fixture's vertex type: these positions have no rhw and pass through the
    // transforms, 16 bytes a vertex in the order of the format set in plane.
    struct Vertex {
        float x, y, z;
        uint32_t color;
    };
    // The transforms are left at their identity defaults, so the corners at -1 and 1 cover the
    // whole viewport and z is the depth that gets compared and stored.
    auto plane = [&](float z, uint32_t color) {
        const Vertex v[4] = {{-1, 1, z, color}, {1, 1, z, color}, {-1, -1, z, color}, {1, -1, z, color}};
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    };
    m_device->SetRenderState(D3DRS_ZENABLE, 1);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // The depth test stays enabled in both passes. What changes is whether there is a surface to
    // test against.
    for (IDxSurface *with : {depth, static_cast<IDxSurface *>(nullptr)}) {
        SCOPED_TRACE(with ? "with depth" : "without depth");
        ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
        ASSERT_EQ(m_device->SetDepthStencilSurface(with), D3D_OK);
        D3DVIEWPORT9 vp = {0, 0, 4, 4, 0, 1};
        m_device->SetViewport(&vp);
        // The depth flag goes in only together with a surface, since Direct3D 9 refuses to clear a
        // depth buffer that is not there.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | (with ? D3DCLEAR_ZBUFFER : 0), 0xFF000000, 1.0f, 0);
        plane(0.25f, 0xFFFF0000);
        plane(0.75f, 0xFF00FF00);
        // With depth the green plane at 0.75 fails against the stored 0.25 and red stays. Without
        // it green, drawn last, wins.
        EXPECT_EQ(ReadTarget4(surface), std::vector<uint32_t>(16, with ? 0xFFFF0000u : 0xFF00FF00u));
    }
    // The back buffer keeps its own depth once it is set again.
    ASSERT_EQ(m_device->SetRenderTarget(0, back), D3D_OK);
    // Setting the render target does not bring the depth surface back: the last pass left none, so
    // it has to be set by hand. The clear below then wipes the depths of the earlier pass.
    ASSERT_EQ(m_device->SetDepthStencilSurface(depth), D3D_OK);
    D3DVIEWPORT9 vp = {0, 0, W, H, 0, 1};
    m_device->SetViewport(&vp);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    plane(0.25f, 0xFFFF0000);
    plane(0.75f, 0xFF00FF00);
    EXPECT_EQ(Read(), std::vector<uint32_t>(W * H, 0xFFFF0000u));
    depth->Release();
    back->Release();
    surface->Release();
    target->Release();
}

// Face 3, level 1, column 2 gives 0xFF604002. Face, level and column each have a channel of their
// own, so a mismatch shows which of them went wrong. The row is left out, so the rows of a level
// are alike.
uint32_t FaceTexel(uint32_t face, uint32_t level, uint32_t x) {
    return 0xFF000000u | (face * 0x20u) << 16 | (level * 0x40u) << 8 | x;
}

TEST_F(DxGlTest, CubeFacesAreUploadedFaceByFace) {
    IDxCubeTexture *cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 2; ++level) {
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(cube->LockRect(face, level, &locked, nullptr, 0), D3D_OK);
            uint32_t edge = 4 >> level;
            for (uint32_t y = 0; y < edge; ++y)
                for (uint32_t x = 0; x < edge; ++x)
                    reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(locked.pBits) + y * size_t(locked.Pitch))[x] =
                        FaceTexel(face, level, x);
            ASSERT_EQ(cube->UnlockRect(face, level), D3D_OK);
        }
    }
    // Reading starts when all twelve images have been written, so a face or level that landed on
    // top of another is caught.
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 2; ++level) {
            std::vector<uint32_t> held;
            ASSERT_TRUE(DxGlReadTexture(cube, face, level, &held));
            uint32_t edge = 4 >> level;
            ASSERT_EQ(held.size(), edge * edge);
            for (uint32_t i = 0; i < held.size(); ++i)
                ASSERT_EQ(held[i], FaceTexel(face, level, i % edge)) << face << " " << level << " " << i;
        }
    }
    cube->Release();
}

// The layer above caches the texture factor as the device default (white)
// from creation and from every reset, and sets it only when a draw's colour
// differs: the device must hold that default too.
TEST_F(DxGlTest, TextureFactorStartsWhiteAndAResetRestoresIt) {
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    // The quad's own colour is black, so a stage that took the vertex colour instead of the
    // texture factor would leave nothing visible on the black background.
    auto drawn = [this] {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        Quad(1, 1, 7, 7, 0xFF000000);
        return Read();
    };
    EXPECT_EQ(drawn(), Picture(0xFF000000, 1, 1, 7, 7, 0xFFFFFFFF));
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF4080C0);
    EXPECT_EQ(drawn(), Picture(0xFF000000, 1, 1, 7, 7, 0xFF4080C0));
    // Repeats the size of the target and asks for a depth buffer again. The comparison after the
    // reset needs the same W x H pixels.
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = W;
    pp.BackBufferHeight = H;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    EXPECT_EQ(drawn(), Picture(0xFF000000, 1, 1, 7, 7, 0xFFFFFFFF));
}

TEST_F(DxGlTest, AlphaBlendingOfTwoKnownColours) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // The result is source * a + destination * (1 - a), with a taken from the quad's vertex
    // colour.
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Quad(0, 0, 8, 8, 0x40FF0000);  // red at alpha 64 over blue
    // red = 255 * 64/255 = 64, blue = 255 * 191/255 = 191; the blender's
    // rounding may differ by one step.
    for (uint32_t p : Read()) {
        // Alpha goes through the same two factors and ends up below 0xFF, so it is unpacked by
        // none of these and not compared.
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
    // The scissor rectangle is given by its edges, not by a size: columns 0 to 4, rows 3 to 7. The
    // viewport {1, 1, 6, 6} allows columns and rows 1 to 6. What both let through is columns 1 to
    // 4 and rows 3 to 6, so each of them cuts the quad on some side.
    DxRect scissor = {0, 3, 5, 8};
    m_device->SetScissorRect(&scissor);
    m_device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
    Quad(0, 0, 8, 8, 0xFFFFFF00);
    EXPECT_EQ(Read(), Picture(0xFF000000, 1, 3, 5, 7, 0xFFFFFF00));
}

// The whole layer: requests through the driver entry on the OpenGL device.
// Each stage samples at its own coordinates: stage 0 takes texture 0 at
// set 0, stage 1 adds texture 1 at the set its index names, through its own
// transform. The two textures' channels never carry, so every pixel shows
// which texel of each stage it got.
class DxGlStageCoordsTest : public DxGlTest {
protected:
    // The first texture uses steps of 0x20 up to 0x60, the second stays at 15 or below with alpha
    // 0, so their sum can be taken apart again. First texel (2, 1) with second texel (1, 3) gives
    // 0xFF402000 + 0x00010307 = 0xFF412307.
    static uint32_t FirstTexel(uint32_t x, uint32_t y) { return 0xFF000000u | (x * 0x20u) << 16 | (y * 0x20u) << 8; }
    static uint32_t SecondTexel(uint32_t x, uint32_t y) { return x << 16 | y << 8 | (x * 4 + y); }
    // The column or row of a 4-wide texture that a coordinate falls in: 0.6875 * 4 = 2.75 gives 2.
    // The clamp keeps a coordinate outside 0 to 1 at the edge texel.
    static uint32_t Texel(float c) { return uint32_t(std::clamp(int(std::floor(c * 4)), 0, 3)); }
    // Where stage 1 samples, from set 0's (u, v) at a pixel centre.
    using Coords = std::function<void(float u, float v, float *s, float *t)>;

    void SetUp() override {
        DxGlTest::SetUp();
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_textures[i]), D3D_OK);
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(m_textures[i]->LockRect(0, &locked, nullptr, 0), D3D_OK);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    const uint32_t texel = i ? SecondTexel(x, y) : FirstTexel(x, y);
                    std::memcpy(static_cast<uint8_t *>(locked.pBits) + y * size_t(locked.Pitch) + x * 4, &texel, 4);
                }
            m_textures[i]->UnlockRect(0);
            // Both textures stay bound for the whole test, texture i at stage i. The tests change
            // only how stage 1 finds its coordinates.
            m_device->SetTexture(i, m_textures[i]);
        }
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_LIGHTING, 0);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // Stage 1 adds its texel to the result of stage 0, which has selected its texel unchanged.
        // Expected makes the same sum on the CPU.
        m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
        m_device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    }
    void TearDown() override {
        // The device is null when the base SetUp could not make one. Otherwise the textures are
        // unbound and released first, because the base TearDown gives up the device they came
        // from.
        if (m_device) {
            m_device->SetTexture(0, nullptr);
            m_device->SetTexture(1, nullptr);
        }
        for (IDxTexture *&t : m_textures)
            DxSafeRelease(t);
        DxGlTest::TearDown();
    }

    // Pixel centres sit at u = (x + 0.5) / 8, v = (y + 0.5) / 8 of set 0.
    static std::vector<uint32_t> Expected(const Coords &second) {
        std::vector<uint32_t> expect(W * H);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                // Pixel 5 has u = 5.5 / 8 = 0.6875. Centres lie a sixteenth away from the nearest
                // texel edge, so small interpolation errors do not change the texel.
                const float u = (float(x) + 0.5f) / W, v = (float(y) + 0.5f) / H;
                float s = 0, t = 0;
                second(u, v, &s, &t);
                expect[y * W + x] = FirstTexel(Texel(u), Texel(v)) + SecondTexel(Texel(s), Texel(t));
            }
        return expect;
    }
    // Takes up to 16 values row by row, and a shorter list leaves zeros. More than 16 would write
    // past the matrix. Vectors multiply from the left, so a row holds what one input component
    // adds to each output.
    static D3DMATRIX Matrix(std::initializer_list<float> rows) {
        D3DMATRIX m = {};
        std::copy(rows.begin(), rows.end(), &m.m[0][0]);
        return m;
    }
    // Index, flags and matrix all stay on the device between draws, so each case sets the three of
    // them and inherits nothing from the case before.
    void Stage1(uint32_t index, uint32_t flags, const D3DMATRIX &transform) {
        m_device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, index);
        m_device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
        ASSERT_EQ(m_device->SetTransform(D3DTS_TEXTURE0 + 1, &transform), D3D_OK);
    }

    IDxTexture *m_textures[2] = {};
};

const D3DMATRIX IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Pre-transformed vertices with two sets, the second mirrored in u.
TEST_F(DxGlStageCoordsTest, PretransformedStagesTakeTheirOwnSetAndTransform) {
    // Position with rhw, colour and two coordinate sets, 36 bytes, matching the format set below.
    struct Vertex2 {
        float x, y, z, rhw;
        uint32_t color;
        float u0, v0, u1, v1;
    };
    const Vertex2 quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0, 1, 0},
                             {7.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0, 0, 0},
                             {-0.5f, 7.5f, 0, 1, 0xFFFFFFFF, 0, 1, 1, 1},
                             {7.5f, 7.5f, 0, 1, 0xFFFFFFFF, 1, 1, 0, 1}};
    // A 2-D coordinate enters its transform as (u, v, 1, 0).
    const struct {
        const char *name;
        uint32_t index, flags;
        D3DMATRIX transform;
        // The function gives the coordinates that the matrix beside it should produce. For the
        // turned case the rows add up to s = v and t = 0.5u + 0.25, the 0.25 coming from the third
        // row because the third input is 1. Pixel (2, 5) has u = 0.3125, v = 0.6875, so s = 0.6875
        // and t = 0.40625: first texel (1, 2) plus second texel (2, 1), 0xFF224109.
        Coords second;
    } cases[] = {
        {"the second set", 1, 0, IDENTITY, [](float u, float v, float *s, float *t) { *s = 1 - u, *t = v; }},
        {"the first set, turned and moved", 0, D3DTTFF_COUNT2,
         Matrix({0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 0.25f, 1, 0, 0, 0, 0, 1}),
         [](float u, float v, float *s, float *t) { *s = v, *t = 0.5f * u + 0.25f; }},
        {"the second set, doubled and projected", 1, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED,
         Matrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}),
         [](float u, float v, float *s, float *t) { *s = 1 - u, *t = v; }},
        {"the first set again", 0, 0, Matrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         [](float u, float v, float *s, float *t) { *s = u, *t = v; }},
    };
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (2u << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
    // The projected case doubles all three outputs, and dividing by the third cancels that, so a
    // missing divide shows as doubled coordinates. The last case sets a doubling matrix with the
    // flags at 0: the matrix has to be ignored, and the projection of the case before must be
    // gone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stage1(c.index, c.flags, c.transform);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex2)), D3D_OK);
        EXPECT_EQ(Read(), Expected(c.second));
    }
}

// Untransformed vertices: stage 1 generates its coordinates from the
// camera-space position and maps them onto the texture with its transform.
TEST_F(DxGlStageCoordsTest, UntransformedStageGeneratesFromCameraSpacePosition) {
    struct Vertex1 {
        float x, y, z;
        float u, v;
    };
    // Pixel x's centre lies at x / 4 - 1 in clip space.
    const float e = 1.0f / 16;
    // Untransformed vertices have their left edge on the centre of pixel 0, so the coordinates
    // start at e and not at 0. Pixel 5 lies at clip x = 0.25 and gets u = 1/16 + 5/8 = 0.6875, the
    // value Expected uses.
    const Vertex1 quad[4] = {
        {-1, 1, 0.5f, e, e}, {1, 1, 0.5f, 1 + e, e}, {-1, -1, 0.5f, e, 1 + e}, {1, -1, 0.5f, 1 + e, 1 + e}};
    const D3DVIEWPORT9 vp = {0, 0, W, H, 0, 1};
    m_device->SetViewport(&vp);
    // (x, y) to (0.5 - x / 2, 0.5 - y / 2) shifted half a pixel: 1 - u and v.
    Stage1(D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2,
           Matrix({-0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f - e, 0.5f + e, 0, 1}));
    // The format has a single coordinate set, which stage 0 uses, so stage 1 can show the mirrored
    // picture only by generating its coordinates. At pixel 5 clip x is 0.25 and s = -0.125 + 0.5 -
    // 0.0625 = 0.3125, which is 1 - u.
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | (1u << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex1)), D3D_OK);
    EXPECT_EQ(Read(), Expected([](float u, float v, float *s, float *t) { *s = 1 - u, *t = v; }));
}

// With a vertex shader each stage samples the output register its index
// names: by default its own, so a second set reaches stage 1.
TEST_F(DxGlStageCoordsTest, ShadedStagesSampleTheRegisterTheirIndexNames) {
    std::string error;
    // The shader copies the position and hands both sets on unchanged, so any difference in the
    // picture comes from the register a stage reads. An empty result means that the text did not
    // assemble, and error then says why.
    const std::vector<uint32_t> tokens =
        DxAsm("vs_1_1; dcl_position v0; dcl_texcoord0 v1; dcl_texcoord1 v2; mov oPos, v0; mov oT0, v1; mov oT1, v2",
              &error);
    ASSERT_FALSE(tokens.empty()) << error;
    IDxVertexShader *vs = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(tokens.data(), tokens.size(), &vs), D3D_OK);
    struct Vertex2 {
        float x, y, z;
        float u0, v0, u1, v1;
    };
    const float e = 1.0f / 16;
    // The second set is mirrored: it runs from 1 - e at the left to -e at the right, so at the
    // centre of pixel x it is 1 - (x + 0.5) / 8.
    const Vertex2 quad[4] = {{-1, 1, 0.5f, e, e, 1 - e, e},
                             {1, 1, 0.5f, 1 + e, e, -e, e},
                             {-1, -1, 0.5f, e, 1 + e, 1 - e, 1 + e},
                             {1, -1, 0.5f, 1 + e, 1 + e, -e, 1 + e}};
    const D3DVIEWPORT9 vp = {0, 0, W, H, 0, 1};
    m_device->SetViewport(&vp);
    m_device->SetVertexShader(vs);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | (2u << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
    const struct {
        uint32_t index;
        Coords second;
    } cases[] = {{1, [](float u, float v, float *s, float *t) { *s = 1 - u, *t = v; }},
                 {0, [](float u, float v, float *s, float *t) { *s = u, *t = v; }}};
    // Index 1 takes stage 1 to the mirrored oT1, and index 0 to oT0, which stage 0 reads as well.
    // The same vertices and shader serve both draws.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        m_device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, c.index);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex2)), D3D_OK);
        EXPECT_EQ(Read(), Expected(c.second));
    }
    // Taken off the device before the test's reference goes, so the device is not left with it as
    // its current shader.
    m_device->SetVertexShader(nullptr);
    vs->Release();
}

// Linear fog: the colour goes towards the fog colour by
// f = clamp((end - d) / (end - start), 0, 1), d the view depth (or, with
// range fog, the distance from the eye), alpha untouched.
class DxGlFogTest : public DxGlTest {
protected:
    // The two colours differ in every colour channel, so the fog's share can be seen in each, and
    // the alphas are equal.
    static constexpr uint32_t COLOUR = 0xFF20C040, FOG = 0xFF8060A0;

    void SetUp() override {
        DxGlTest::SetUp();
        // When the base SetUp gives up it returns only from itself and this function carries on,
        // so the missing device has to be caught here.
        if (!m_device)
            return;
        const D3DVIEWPORT9 vp = {0, 0, W, H, 0, 1};
        m_device->SetViewport(&vp);
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_LIGHTING, 0);
        m_device->SetRenderState(D3DRS_FOGENABLE, 1);
        m_device->SetRenderState(D3DRS_FOGCOLOR, FOG);
        Ramp(0.2f, 0.8f);
    }
    // Keeps the values for Factor as it sends them to the device. A test that set the fog start or
    // end directly would compare against the old ramp.
    void Ramp(float start, float end) {
        m_start = start, m_end = end;
        m_device->SetRenderState(D3DRS_FOGSTART, Bits(start));
        m_device->SetRenderState(D3DRS_FOGEND, Bits(end));
    }
    // Render states are 32-bit integers, and the fog limits are passed as the bit pattern of the
    // float, not its rounded value: 0.5 becomes 0x3F000000.
    static uint32_t Bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
    // 1 means no fog and 0 full fog. With the ramp from 0.2 to 0.8 a depth of 0.45 gives 0.35 /
    // 0.6, about 0.583. End and start must differ, or this divides by zero.
    float Factor(float d) const { return std::clamp((m_end - d) / (m_end - m_start), 0.0f, 1.0f); }
    // Blends channel by channel from the fog colour towards the given one. Red is 0x20 against a
    // fog of 0x80, so f = 0.5 gives 128 + (32 - 128) * 0.5 = 80. Alpha is copied.
    static uint32_t Fogged(uint32_t colour, float f) {
        uint32_t out = colour & 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
            const float c = float((colour >> shift) & 0xFF), fog = float((FOG >> shift) & 0xFF);
            out |= uint32_t(std::lround(fog + (c - fog) * f)) << shift;
        }
        return out;
    }
    // Each channel within one step of the expected (the GL rounds its own way).
    static bool Near(uint32_t got, uint32_t want) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 1)
                return false;
        return true;
    }
    // Goes on after a mismatch, so a failure lists the column and row of every wrong pixel.
    static void ExpectAll(const std::vector<uint32_t> &got, uint32_t want) {
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_PRED2(Near, got[i], want) << "pixel " << i % W << "," << i / W;
    }
    struct Vertex {
        float x, y, z;
        uint32_t color;
    };
    // The whole target at depth z.
    void Plane(float z) {
        // The clear to 0 matters: a pixel the plane missed then reads as 0 and not as the colour
        // of the previous plane.
        const Vertex v[4] = {{-1, 1, z, COLOUR}, {1, 1, z, COLOUR}, {-1, -1, z, COLOUR}, {1, -1, z, COLOUR}};
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
    }
    // Moves z by the given amount. The offset stands in the last row, since vectors multiply from
    // the left.
    static D3DMATRIX Shift(float z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, z, 1}}}; }

    float m_start = 0, m_end = 1;
};

// Without a vertex shader: the table's or the vertex mode's linear ramp by
// the view depth (here the plane's z with a view shift the projection takes
// back out), none when fog is off or has no mode.
TEST_F(DxGlFogTest, FixedFogFollowsTheViewDepth) {
    // The two shifts cancel, so the z that reaches the depth range is the vertex's own while the
    // view depth is 0.1 less. That tells the two apart: a plane at z = 0.55 has depth 0.45 and
    // factor 0.583, where fog taken from z itself would give 0.417.
    const float shift = -0.1f;
    const D3DMATRIX view = Shift(shift), projection = Shift(-shift);
    m_device->SetTransform(D3DTS_VIEW, &view);
    m_device->SetTransform(D3DTS_PROJECTION, &projection);
    // Either mode alone is enough to give fog. The last two rows take away one condition each:
    // first both modes, then the enable state.
    const struct {
        uint32_t enable, table, vertex;
        bool fogged;
    } modes[] = {{1, D3DFOG_NONE, D3DFOG_LINEAR, true},
                 {1, D3DFOG_LINEAR, D3DFOG_NONE, true},
                 {1, D3DFOG_NONE, D3DFOG_NONE, false},
                 {0, D3DFOG_LINEAR, D3DFOG_LINEAR, false}};
    // The first plane has a view depth of -0.1 and the last 0.88, both outside the ramp, so the
    // clamp at each end is used as well.
    for (const auto &m : modes) {
        m_device->SetRenderState(D3DRS_FOGENABLE, m.enable);
        m_device->SetRenderState(D3DRS_FOGTABLEMODE, m.table);
        m_device->SetRenderState(D3DRS_FOGVERTEXMODE, m.vertex);
        // Before the start, at it, inside, at the end and past it.
        for (float z : {0.0f, 0.3f, 0.55f, 0.75f, 0.9f, 0.98f}) {
            SCOPED_TRACE(testing::Message() << "enable " << m.enable << " table " << m.table << " vertex "
                                            << m.vertex << " depth " << z + shift);
            Plane(z);
            ExpectAll(Read(), m.fogged ? Fogged(COLOUR, Factor(z + shift)) : COLOUR);
        }
    }
}

// Range fog goes by the distance from the eye: a triangle whose corners all
// lie 1 away at depth 0.8 fogs by 1, where depth fog takes 0.8.
TEST_F(DxGlFogTest, RangeFogGoesByDistance) {
    // This ramp puts both distances inside it: 1.0 gives the factor 0.5 and 0.8 gives 0.7. Red
    // then comes to 80 with range fog and 61 with depth fog, far more than the one step Near
    // allows.
    Ramp(0.5f, 1.5f);
    m_device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // Each corner is sqrt(0.6 * 0.6 + 0.8 * 0.8) = 1 from the eye. As the vertex factors are
    // equal, the factor is the same across the triangle although its inner points are nearer than
    // the corners.
    const Vertex v[3] = {{-0.6f, 0, 0.8f, COLOUR}, {0.6f, 0, 0.8f, COLOUR}, {0, 0.6f, 0.8f, COLOUR}};
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    for (uint32_t range : {0u, 1u}) {
        SCOPED_TRACE(range);
        m_device->SetRenderState(D3DRS_RANGEFOGENABLE, range);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
        const std::vector<uint32_t> got = Read();
        const uint32_t want = Fogged(COLOUR, Factor(range ? 1.0f : 0.8f));
        // Pixels (3, 3) and (4, 3) lie well inside.
        EXPECT_PRED2(Near, got[3 * W + 3], want);
        EXPECT_PRED2(Near, got[3 * W + 4], want);
    }
}

// Through a vertex shader the factor is the shader's fog output (here the
// same ramp by the vertex's depth), applied after the fixed stages or after
// a pixel shader alike.
TEST_F(DxGlFogTest, ShadedFogTakesTheVertexShadersFactor) {
    std::string error;
    const std::vector<uint32_t> vsTokens = DxAsm(
        "vs_1_1; dcl_position v0; dcl_color v1; mov oPos, v0; mov oD0, v1; mad oFog, -v0.z, c0.z, c0.w", &error);
    ASSERT_FALSE(vsTokens.empty()) << error;
    const std::vector<uint32_t> psTokens = DxAsm("ps_2_0; dcl v0; mov oC0, v0", &error);
    ASSERT_FALSE(psTokens.empty()) << error;
    IDxVertexShader *vs = nullptr;
    IDxPixelShader *ps = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(vsTokens.data(), vsTokens.size(), &vs), D3D_OK);
    ASSERT_EQ(m_device->CreatePixelShader(psTokens.data(), psTokens.size(), &ps), D3D_OK);
    // The shader computes -z * c0.z + c0.w, so c0.z = 1 / (end - start) and c0.w = end / (end -
    // start) make it (end - z) / (end - start). With 0.2 and 0.8 a vertex at z = 0.3 gets -0.5 +
    // 1.333 = 0.833.
    const float inv = 1.0f / (m_end - m_start);
    const float ramp[4] = {0, 0, inv, m_end * inv};
    m_device->SetVertexShaderConstantF(0, ramp, 1);
    m_device->SetVertexShader(vs);
    // No fog mode is set in this test, because the factor comes from the shader. The planes at 0.1
    // and 0.9 give it values above 1 and below 0, which have to be clamped before they are used.
    for (IDxPixelShader *pixel : {static_cast<IDxPixelShader *>(nullptr), ps}) {
        m_device->SetPixelShader(pixel);
        // On again after off: a pixel shader's fogged and unfogged draws run apart programs.
        for (uint32_t enable : {1u, 0u, 1u})
            for (float z : {0.1f, 0.3f, 0.5f, 0.9f}) {
                SCOPED_TRACE(testing::Message() << (pixel ? "pixel shader" : "stages") << " enable " << enable
                                                << " depth " << z);
                m_device->SetRenderState(D3DRS_FOGENABLE, enable);
                Plane(z);
                ExpectAll(Read(), enable ? Fogged(COLOUR, Factor(z)) : COLOUR);
            }
    }
    m_device->SetPixelShader(nullptr);
    m_device->SetVertexShader(nullptr);
    ps->Release();
    vs->Release();
}

// These tests have no device of their own to call. They send commands through the helpers of
// DxTest, and the layer makes its device from the factory it is given.
class DxGlLayerTest : public DxTest {};

TEST_F(DxGlLayerTest, ClearAndReadBackThroughTheDriverEntry) {
    // A trial system finds out whether OpenGL can be had before the layer depends on it. It is
    // released at once, since the layer gets its own from the factory.
    IDxSystem *probe = DxGlCreateSystem();
    if (!probe)
        GR_TEST_NO_GL("no OpenGL 3.3 context here (" << DxGlGetError() << ")");
    probe->Release();
    DxSetSystemFactory(DxGlCreateSystem);
    // The size has to be in the metrics before CreateLive, so that the picture compared below is
    // 16 x 8.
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
    // Static because the callback captures nothing and can reach it only that way. It keeps its
    // contents between runs in the same process, hence the clear.
    static std::vector<uint32_t> s_pixels;
    s_pixels.clear();
    DdiCmdReadBack cmd{};
    cmd.callback = [](void *, uint32_t, const uint32_t *, uint32_t pitch, uint32_t, const uint32_t *size,
                      const void *bits) {
        // Without bits nothing is appended, so the comparison after the read-back fails on the
        // size. Rows are taken by pitch, which is in bytes and may be larger than the width.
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

// Device textures through the layer on the GL: uploaded from the core's
// texels, a rectangle updated, and a render-target texture cleared and read
// back by the read-back request.
uint32_t CoreTexel(uint32_t x, uint32_t y) {
    // x goes to the upper half of the red byte and y to that of the blue one: (2, 1) gives
    // 0xFF200010.
    return 0xFF000000u | x << 20 | y << 4;
}

TEST_F(DxGlLayerTest, TexturesUpdatesAndRenderTargetsThroughTheLayer) {
    IDxSystem *probe = DxGlCreateSystem();
    if (!probe)
        GR_TEST_NO_GL("no OpenGL 3.3 context here (" << DxGlGetError() << ")");
    probe->Release();
    DxSetSystemFactory(DxGlCreateSystem);
    // These functions play the core's part: they know textures 1 and 2, both 4 x 4 with one level.
    // They are in place before CreateLive, so whatever the layer asks while starting up already
    // gets these answers.
    s_table.textureGetType = [](uint32_t) { return 0u; };
    s_table.textureExists = [](uint32_t id) { return id == 1 || id == 2; };
    s_table.textureGetInfo = [](uint32_t id, uint32_t dims[2], uint32_t *levels, uint32_t *flags) {
        dims[0] = dims[1] = 4;
        *levels = 1;
        *flags = id == 2 ? 0x10000u : 0u;
    };
    // Answers for index 0 only, so the layer is offered a single 32-bit format.
    s_table.textureGetFormat = [](uint32_t, uint32_t index, uint32_t *format, uint32_t *bpp) {
        *format = 0;
        *bpp = 32;
        return index == 0;
    };
    s_table.textureBlt = [](uint32_t, void *dest, uint32_t, uint32_t pitch, uint32_t) {
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(dest) + y * pitch)[x] = CoreTexel(x, y);
    };
    // The rectangle is left, top, right, bottom with the last two outside it, and positions count
    // from the corner of the level, not of the rectangle. White never comes out of CoreTexel here,
    // so updated texels stand out.
    s_table.textureBltRect = [](uint32_t, void *const *levels, uint32_t, const uint32_t *, const uint32_t *,
                                const uint32_t *pitches, const uint32_t rect[4], uint32_t) {
        for (uint32_t y = rect[1]; y < rect[3]; ++y)
            for (uint32_t x = rect[0]; x < rect[2]; ++x)
                reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(levels[0]) + y * pitches[0])[x] = 0xFFFFFFFF;
    };
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 8);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 8);
    ASSERT_EQ(CreateLive(0), DDI_OK);
    // The ids follow the header as bits of a word, bit n for id n, so the two must lie next to
    // each other in one block.
    struct {
        DdiCmdTextureCreate hdr;
        uint32_t word;
    } preload{};
    preload.hdr.count = 1;
    preload.word = 0x2;  // id 1
    ASSERT_EQ(Send(0, preload, DDI_CMD_TEXTURE_CREATE), DDI_OK);
    DxTexture *t = DxTextureFind(DxGetContext(0), 1);
    ASSERT_NE(t, nullptr);
    std::vector<uint32_t> held, expect(16);
    for (uint32_t i = 0; i < 16; ++i)
        expect[i] = CoreTexel(i % 4, i / 4);
    // Asks the GL directly, so the check covers the upload and does not depend on any draw state.
    ASSERT_TRUE(DxGlReadTexture(t->texture, 0, 0, &held));
    EXPECT_EQ(held, expect);
    DdiCmdTextureUpdate update{};
    update.textureId = 1;
    const uint32_t rect[4] = {1, 1, 3, 2};
    std::memcpy(update.rect, rect, sizeof(rect));
    ASSERT_EQ(Send(0, update, DDI_CMD_TEXTURE_UPDATE), DDI_OK);
    // The rectangle {1, 1, 3, 2} is columns 1 and 2 of row 1, which are texels 5 and 6. The other
    // fourteen must still hold their first values.
    expect[5] = expect[6] = 0xFFFFFFFF;
    ASSERT_TRUE(DxGlReadTexture(t->texture, 0, 0, &held));
    EXPECT_EQ(held, expect);

    DdiCmdSetRenderTarget target{};
    // Texture 2 was not in the create request above. It is named for the first time here, as the
    // target.
    target.textureId = 2;
    ASSERT_EQ(Send(0, target, DDI_CMD_SET_RENDER_TARGET), DDI_OK);
    ASSERT_EQ(Clear(0, 0xFF804020), DDI_OK);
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
    // Sixteen pixels, not 64: the read-back must follow the 4 x 4 target and not the 8 x 8 back
    // buffer.
    EXPECT_EQ(s_pixels, std::vector<uint32_t>(16, 0xFF804020));
    // The texture is taken off as the target before the frame ends.
    target.textureId = DDI_INVALID_ID;
    ASSERT_EQ(Send(0, target, DDI_CMD_SET_RENDER_TARGET), DDI_OK);
    EXPECT_EQ(EndFrame(0), DDI_OK);
}

}  // namespace

// On the OpenGL back-end the gamma metric's ramp goes to the window (the
// display's ramp), and full screen takes a display mode through it.
TEST_F(DxGlLayerTest, GammaRampAndFullScreenModeReachTheWindow) {
    IDxSystem *probe = DxGlCreateSystem();
    ASSERT_TRUE(probe) << "no OpenGL 3.3 context here (" << DxGlGetError() << ")";
    probe->Release();
    DxSetSystemFactory(DxGlCreateSystem);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x8000);  // 0.5: the square of each level
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 16);
    SetMetric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 8);
    ASSERT_EQ(CreateLive(0), DDI_OK);
    OsWindow *window = DxGetContext(0)->devWindow;
    uint16_t ramp[3][256];
    ASSERT_TRUE(OsWindowGetGammaRamp(window, ramp));
    // With the exponent 2 entry 1 is 1, entry 128 is 16512 and entry 254 is 65022, the same in all
    // three channels. The values are rounded down, so rounding to the nearest in the layer would
    // not pass everywhere.
    for (uint32_t i : {0u, 1u, 128u, 254u}) {
        const double x = i / 255.0;
        for (uint32_t channel = 0; channel < 3; ++channel)
            EXPECT_EQ(ramp[channel][i], uint16_t(std::floor(x * x * 65535.0))) << i;
    }
    // The desktop's own mode is one that the display is known to take, so the test does not depend
    // on the screen of the machine it runs on.
    OsDesktopMode desktop;
    OsDesktopGetMode(&desktop);
    SetMetric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, desktop.width);
    SetMetric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, desktop.height);
    // Full screen is asked for by an event to the window, so the whole way from the window through
    // the layer and back to the window is covered.
    EXPECT_TRUE(OsWindowDispatch(window, {OS_WINDOW_EVENT_TOGGLE_FULLSCREEN, 0, 0}));
    EXPECT_EQ(DxGetContext(0)->devMode, GR_MODE_FULLSCREEN);
    EXPECT_TRUE(OsWindowIsFullscreen(window));
    OsDesktopMode taken;
    OsWindowGetFullscreenMode(window, &taken);
    EXPECT_EQ(taken.width, desktop.width);
    EXPECT_EQ(taken.height, desktop.height);
}
