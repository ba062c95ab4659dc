// A text model drawn on the OpenGL back-end: its band quads with the glyph
// sheet they sample, alpha-blended over black, read back and compared with
// the glyph bitmaps the font rasterised.
#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfontint.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/gr/testsupport/grtestgl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t W = 64;
constexpr uint32_t H = 32;

struct Placed {
    std::vector<GrFontPlaced> glyphs;
};

bool Keep(void *context, const GrFontPlaced &p) {
    static_cast<Placed *>(context)->glyphs.push_back(p);
    return true;
}

class GrFontGlTest : public GrTexTest {
protected:
    void SetUp() override {
        GrTexTest::SetUp();
        m_system = DxGlCreateSystem();
        if (!m_system)
            GR_TEST_NO_GL("no OpenGL 3.3 context here (" << DxGlGetError() << ")");
        ASSERT_EQ(DxTestCreatePixelDevice(m_system, W, H, &m_device), D3D_OK);
    }
    void TearDown() override {
        DxSafeRelease(m_device);
        DxSafeRelease(m_system);
        GrTexTest::TearDown();
    }
    IDxSystem *m_system = nullptr;
    IDxDevice *m_device = nullptr;
};

TEST_F(GrFontGlTest, ARenderedLineShowsEachGlyphsBitmapWithinItsInkBounds) {
    HGrFont font = GrFontCreateDefault();
    const char16_t *text = u"Hi, Kx!";
    const uint32_t count = 7;
    const float pos[3] = {4, 5, 0}, clip[4] = {0, 0, float(W), float(H)};
    const uint32_t white = 0xFFFFFFFF;
    HGrModel model = GrFontBuildModel(font, text, count, 21, pos, clip, &white, 0);

    // The glyph bitmaps where the pen put them, in text pixels (rows from
    // the top of the line), at the 4 bits of alpha the sheets keep.
    CGrFont *f = IGrFontFromHandle(font);
    Placed placed;
    uint32_t textWidth = IGrFontWalk(f, text, count, UINT64_MAX, 0, nullptr, Keep, &placed);
    const uint32_t lineHeight = 21;
    std::vector<uint8_t> coverage(size_t(textWidth) * lineHeight, 0);
    uint32_t glyphs = 0;
    for (const GrFontPlaced &p : placed.glyphs) {
        if (!p.glyph)
            continue;
        FontDims dims;
        FontGlyphDims(p.glyph, p.bytes, &dims);
        // Blank side-bearing columns may reach past the text's measured end.
        uint32_t columns = std::min(dims.x, textWidth - p.x);
        FontGlyphBlit(p.glyph, coverage.data() + p.x, p.bytes, textWidth, {0, 0, columns, lineHeight});
        ++glyphs;
    }
    ASSERT_EQ(glyphs, 6u);
    auto quantised = [](uint8_t a) {
        uint32_t four = ImgFmtConvertColor(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, uint32_t(a) << 24);
        return ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, four) >> 24;
    };

    // Draw the model's quads as the device layer draws pre-transformed
    // vertices: y flipped, the sheet point-sampled, blended over black.
    CIGrModel *m = IGrModelFromHandle(model);
    ASSERT_EQ(m->m_submodel.size(), 1u);
    const GrSubmodel &s = m->m_submodel[0];
    uint32_t vertexCount, fvf;
    const void *data;
    GrGeosetGetVertexData(uint32_t(s.geosetId), &vertexCount, &data, &fvf);
    GrMaterialDrawInfo info;
    GrMaterialGetDrawInfo(s.material, &info);
    uint32_t layers;
    const uint32_t *ids;
    GrTextureSetGetLayers(info.textureSetId, &layers, &ids);
    Coord2u sheetDims;
    std::vector<uint32_t> sheet = DriverRead(ids[0], 0, &sheetDims);

    IDxTexture *texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(sheetDims.x, sheetDims.y, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < sheetDims.y; ++y)
        std::memcpy(static_cast<uint8_t *>(locked.pBits) + y * size_t(locked.Pitch), &sheet[y * sheetDims.x],
                    sheetDims.x * 4);
    texture->UnlockRect(0);
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    const float *in = static_cast<const float *>(data);
    Vertex quad[4];
    for (uint32_t i = 0; i < 4; ++i)
        quad[i] = {in[i * 5], float(H) - in[i * 5 + 1], 0, 1, in[i * 5 + 3], in[i * 5 + 4]};
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_device->SetTexture(0, texture);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZRHW | (1u << D3DFVF_TEXCOUNT_SHIFT)), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    std::vector<uint32_t> screen = DxTestReadBack(m_device, W, H);
    m_device->SetTexture(0, nullptr);
    texture->Release();

    // Texel centres land on pixel centres: text column c shows at x = 5 + c
    // (the band's first column is the blank one left of the text), text row
    // r at the line's top row, H - (5 + 21) + r.
    const int left = 5, top = int(H) - 26;
    int ink[4] = {int(W), int(H), -1, -1};
    for (int y = 0; y < int(H); ++y) {
        for (int x = 0; x < int(W); ++x) {
            if ((screen[size_t(y) * W + x] & 0xFF) == 0)
                continue;
            ink[0] = std::min(ink[0], x);
            ink[1] = std::min(ink[1], y);
            ink[2] = std::max(ink[2], x);
            ink[3] = std::max(ink[3], y);
        }
    }
    int want[4] = {int(W), int(H), -1, -1};
    for (uint32_t r = 0; r < lineHeight; ++r) {
        for (uint32_t c = 0; c < textWidth; ++c) {
            if (!quantised(coverage[r * textWidth + c]))
                continue;
            want[0] = std::min(want[0], left + int(c));
            want[1] = std::min(want[1], top + int(r));
            want[2] = std::max(want[2], left + int(c));
            want[3] = std::max(want[3], top + int(r));
        }
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ink[i], want[i]) << i;
    EXPECT_LT(want[2] - want[0], int(textWidth));
    // Each glyph's pixels: white at the bitmap's alpha over black.
    for (const GrFontPlaced &p : placed.glyphs) {
        if (!p.glyph)
            continue;
        FontDims dims;
        FontGlyphDims(p.glyph, p.bytes, &dims);
        for (uint32_t r = 0; r < lineHeight; ++r) {
            for (uint32_t c = p.x; c < std::min(p.x + dims.x, textWidth); ++c) {
                uint32_t got = screen[size_t(top + int(r)) * W + size_t(left) + c];
                EXPECT_NEAR(int(got & 0xFF), int(quantised(coverage[r * textWidth + c])), 1)
                    << "glyph at " << p.x << " row " << r << " column " << c;
                EXPECT_EQ((got >> 8) & 0xFF, got & 0xFF);
            }
        }
    }
    HandleClose(HandleToRec(model));
    GrFontClose(font);
}

}  // namespace
