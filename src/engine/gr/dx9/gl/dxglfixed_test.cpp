// Pixel tests of untransformed vertices on the OpenGL back-end: each test
// works out where the transforms put the vertices and what the lights make
// of their colours, draws through the device and reads the back buffer.
#include "engine/gr/dx9/gl/dxglfixed.h"

#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/testsupport/grtestgl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t W = 8;
constexpr uint32_t H = 8;
constexpr uint32_t BLACK = 0xFF000000;

D3DMATRIX Identity() {
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// Scales, then moves (row vectors).
D3DMATRIX ScaleMove(float sx, float sy, float sz, float tx, float ty, float tz) {
    D3DMATRIX m = Identity();
    m.m[0][0] = sx;
    m.m[1][1] = sy;
    m.m[2][2] = sz;
    m.m[3][0] = tx;
    m.m[3][1] = ty;
    m.m[3][2] = tz;
    return m;
}

// Depth from near to far becomes 0 to 1, and w the depth.
D3DMATRIX Perspective(float zn, float zf) {
    D3DMATRIX m = {};
    m.m[0][0] = m.m[1][1] = 1.0f;
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1.0f;
    m.m[3][2] = -zn * zf / (zf - zn);
    return m;
}

struct ColorVertex {
    float x, y, z;
    uint32_t color;
};

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};

class DxGlFixedTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_system = DxGlCreateSystem();
        if (!m_system)
            GR_TEST_NO_GL("no OpenGL 3.3 context here (" << DxGlGetError() << ")");
        ASSERT_EQ(DxTestCreatePixelDevice(m_system, W, H, &m_device), D3D_OK);
        // Colour straight from the vertex stage.
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
    }
    void TearDown() override {
        DxSafeRelease(m_device);
        DxSafeRelease(m_system);
    }

    std::vector<uint32_t> Read() { return DxTestReadBack(m_device, W, H); }

    void SetTransforms(const D3DMATRIX &world, const D3DMATRIX &view, const D3DMATRIX &projection) {
        ASSERT_EQ(m_device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
        ASSERT_EQ(m_device->SetTransform(D3DTS_VIEW, &view), D3D_OK);
        ASSERT_EQ(m_device->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    }

    // A square (x0, y0)-(x1, y1) at depth z, as a strip in the given order.
    void Square(float x0, float y0, float x1, float y1, float z, uint32_t color) {
        const ColorVertex v[4] = {{x0, y0, z, color}, {x1, y0, z, color}, {x0, y1, z, color}, {x1, y1, z, color}};
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
    }

    static std::vector<uint32_t> Picture(uint32_t background, int x0, int y0, int x1, int y1, uint32_t inside) {
        return DxTestPicture(W, H, background, x0, y0, x1, y1, inside);
    }

    IDxSystem *m_system = nullptr;
    IDxDevice *m_device = nullptr;
};

// The screen rectangle (1.5, 2.5)-(5.5, 6.5) of an 8 x 8 viewport (pixel
// centres on integers, so pixels 2-5 by 3-6) is NDC x -0.625..0.375, y
// 0.375..-0.625. The unit square gets there through world, view and
// projection in turn, however the three share the work; at depth 2 the
// perspective divide halves it.
TEST_F(DxGlFixedTest, TheThreeTransformsPlaceTheSquare) {
    struct Case {
        const char *name;
        D3DMATRIX world, view, projection;
        float z;
    };
    const Case cases[] = {
        {"world only", ScaleMove(1, -1, 1, -0.625f, 0.375f, 0), Identity(), Identity(), 0.5f},
        {"view only", Identity(), ScaleMove(1, -1, 1, -0.625f, 0.375f, 0), Identity(), 0.5f},
        {"projection only", Identity(), Identity(), ScaleMove(1, -1, 1, -0.625f, 0.375f, 0), 0.5f},
        {"shared", ScaleMove(2, -2, 1, 0, 0, 0), ScaleMove(0.5f, 0.5f, 1, -0.625f, 0, 0),
         ScaleMove(1, 1, 1, 0, 0.375f, 0), 0.5f},
        {"perspective", ScaleMove(2, -2, 1, -1.25f, 0.75f, 0), Identity(), Perspective(1, 10), 2.0f},
    };
    const uint32_t color = 0xFF20A0E0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_device->SetRenderState(D3DRS_LIGHTING, 0);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
        SetTransforms(c.world, c.view, c.projection);
        Square(0, 0, 1, 1, c.z, color);
        EXPECT_EQ(Read(), Picture(BLACK, 2, 3, 6, 7, color));
    }
}

// The viewport maps NDC -1..1 onto its own pixels only.
TEST_F(DxGlFixedTest, TheViewportMapsTheSquare) {
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DVIEWPORT9 vp = {2, 1, 4, 4, 0, 1};
    ASSERT_EQ(m_device->SetViewport(&vp), D3D_OK);
    SetTransforms(Identity(), Identity(), Identity());
    // Screen x = 2 + (ndc + 1) * 2: ndc -0.75..0.25 is 2.5..4.5, pixels 3-4;
    // y = 1 + (1 - ndc) * 2: ndc 0.75..-0.25 is 1.5..3.5, pixels 2-3. The
    // square that overflows the viewport is cut at its edges.
    Square(-0.75f, 0.75f, 0.25f, -0.25f, 0.5f, 0xFF00FF00);
    EXPECT_EQ(Read(), Picture(BLACK, 3, 2, 5, 4, 0xFF00FF00));
    Square(-3, 3, 3, -3, 0.5f, 0xFF0000FF);
    EXPECT_EQ(Read(), Picture(BLACK, 2, 1, 6, 5, 0xFF0000FF));
}

// A nearer square drawn first keeps its pixels against a farther one drawn
// after it while the depth test is on; culling drops the triangles that
// wind the culled way on the screen.
TEST_F(DxGlFixedTest, DepthTestAndCulling) {
    m_device->SetRenderState(D3DRS_LIGHTING, 0);
    SetTransforms(Identity(), Identity(), Identity());
    struct Case {
        const char *name;
        uint32_t zenable, zfunc, cull;
        bool clockwise;  // the square's first triangle on the screen
        uint32_t expected;
    };
    const uint32_t near = 0xFFFF0000, far = 0xFF00FF00;
    const Case cases[] = {
        {"depth on: the nearer stays", 1, D3DCMP_LESSEQUAL, D3DCULL_NONE, true, near},
        {"depth off: the last wins", 0, D3DCMP_LESSEQUAL, D3DCULL_NONE, true, far},
        {"always passes", 1, D3DCMP_ALWAYS, D3DCULL_NONE, true, far},
        {"counter-clockwise culled: clockwise drawn", 0, D3DCMP_ALWAYS, D3DCULL_CCW, true, far},
        {"counter-clockwise culled: nothing drawn", 0, D3DCMP_ALWAYS, D3DCULL_CCW, false, BLACK},
        {"clockwise culled", 0, D3DCMP_ALWAYS, D3DCULL_CW, true, BLACK},
        {"clockwise culled: counter-clockwise drawn", 0, D3DCMP_ALWAYS, D3DCULL_CW, false, far},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
        m_device->SetRenderState(D3DRS_ZENABLE, c.zenable);
        m_device->SetRenderState(D3DRS_ZFUNC, c.zfunc);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        if (c.expected == near || c.name[0] == 'd')
            Square(-2, 2, 2, -2, 0.25f, near);
        m_device->SetRenderState(D3DRS_CULLMODE, c.cull);
        // (-2, 2) top left, (2, 2) top right, (-2, -2) bottom left: clockwise
        // on the screen (y up in NDC, down on the screen).
        if (c.clockwise)
            Square(-2, 2, 2, -2, 0.75f, far);
        else
            Square(-2, -2, 2, 2, 0.75f, far);
        EXPECT_EQ(Read(), std::vector<uint32_t>(W * H, c.expected));
    }
}

// Channels of two colours within the stated tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

D3DCOLORVALUE Bytes(int r, int g, int b, int a = 255) {
    return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f};
}

// Per-vertex lighting of a square facing the camera (normal -z), lit from
// in front. The square's corners are all at distance 1 from the point
// light 0.6 in front of its centre, so every corner gets the same light
// and the square is one colour: N.L = 0.6 there. Colours are k/255 so the
// result is exact up to the GL's rounding (tolerance 1 per channel).
TEST_F(DxGlFixedTest, LightsAndMaterialColourTheSquare) {
    const float s = std::sqrt(0.32f);  // half the square's side
    D3DLIGHT9 sun = {};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1, 1, 1, 1};
    sun.Direction = {0, 0, 1};
    D3DLIGHT9 slanted = sun;
    slanted.Direction = {0, std::sqrt(3.0f), 1};  // 60 degrees off the normal: N.L = 0.5
    D3DLIGHT9 behind = sun;
    behind.Direction = {0, 0, -1};
    D3DLIGHT9 lamp = {};
    lamp.Type = D3DLIGHT_POINT;
    lamp.Diffuse = {1, 1, 1, 1};
    lamp.Position = {0, 0, 0.4f};
    lamp.Range = 10;
    lamp.Attenuation1 = 0.5f;  // 1 / (0.5 x 1) = 2 at distance 1
    D3DLIGHT9 shortLamp = lamp;
    shortLamp.Range = 0.9f;
    D3DLIGHT9 spot = lamp;
    spot.Type = D3DLIGHT_SPOT;
    spot.Direction = {0, 0, 1};
    spot.Theta = 2.0f;  // inner cone of about 57 degrees each side: the corners at 53 are inside
    spot.Phi = 2.5f;
    D3DLIGHT9 narrowSpot = spot;
    narrowSpot.Theta = 0.5f;
    narrowSpot.Phi = 1.0f;  // the corners are outside the outer cone

    struct Case {
        const char *name;
        std::vector<D3DLIGHT9> lights;
        D3DCOLORVALUE diffuse, ambient, emissive;
        uint32_t globalAmbient;
        uint32_t expected;
    };
    const D3DCOLORVALUE none = {0, 0, 0, 0};
    const Case cases[] = {
        {"head-on", {sun}, Bytes(102, 51, 204), none, none, 0, 0xFF6633CC},
        {"slanted", {slanted}, Bytes(200, 100, 60), none, none, 0, 0xFF64321E},
        {"from behind: ambient and emissive only", {behind}, Bytes(200, 200, 200), Bytes(255, 255, 255),
         Bytes(16, 16, 16), 0xFF202020, 0xFF303030},
        {"two lights add up", {sun, slanted}, Bytes(100, 60, 20), none, none, 0, 0xFF965A1E},
        {"point light, attenuated", {lamp}, Bytes(100, 50, 25), none, none, 0, 0xFF783C1E},
        {"point light out of range", {shortLamp}, Bytes(100, 50, 25), none, none, 0, BLACK},
        {"spot, inside the cone", {spot}, Bytes(100, 50, 25), none, none, 0, 0xFF783C1E},
        {"spot, outside the cone", {narrowSpot}, Bytes(100, 50, 25), none, none, 0, BLACK},
        {"saturates", {sun, sun}, Bytes(200, 100, 10), none, none, 0, 0xFFFFC814},
    };
    // The camera at the origin looking along +z; the square at depth 1
    // fills the screen.
    SetTransforms(Identity(), Identity(), ScaleMove(2 / s, 2 / s, 0.5f, 0, 0, 0));
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const LitVertex v[4] = {{-s, s, 1, 0, 0, -1}, {s, s, 1, 0, 0, -1}, {-s, -s, 1, 0, 0, -1}, {s, -s, 1, 0, 0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, BLACK, 1.0f, 0);
        D3DMATERIAL9 material = {};
        material.Diffuse = c.diffuse;
        material.Ambient = c.ambient;
        material.Emissive = c.emissive;
        ASSERT_EQ(m_device->SetMaterial(&material), D3D_OK);
        m_device->SetRenderState(D3DRS_AMBIENT, c.globalAmbient);
        for (uint32_t i = 0; i < 3; ++i)
            m_device->LightEnable(i, 0);
        for (uint32_t i = 0; i < c.lights.size(); ++i) {
            ASSERT_EQ(m_device->SetLight(i, &c.lights[i]), D3D_OK);
            ASSERT_EQ(m_device->LightEnable(i, 1), D3D_OK);
        }
        ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL), D3D_OK);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
        const std::vector<uint32_t> pixels = Read();
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_TRUE(Near(pixels[i] | 0xFF000000, c.expected, 1))
                << "pixel " << i << ": " << std::hex << pixels[i] << " for " << c.expected;
    }
}

// The vertex's own colour is the diffuse material while colour-vertex is on
// (the default), the material's once it is off; unlit, the vertex colour
// passes as it is.
TEST_F(DxGlFixedTest, VertexColourAsTheDiffuseMaterial) {
    D3DLIGHT9 sun = {};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    sun.Direction = {0, 0, 1};
    ASSERT_EQ(m_device->SetLight(0, &sun), D3D_OK);
    ASSERT_EQ(m_device->LightEnable(0, 1), D3D_OK);
    D3DMATERIAL9 material = {};
    material.Diffuse = Bytes(0, 0, 200);
    ASSERT_EQ(m_device->SetMaterial(&material), D3D_OK);
    SetTransforms(Identity(), Identity(), ScaleMove(1, 1, 0.5f, 0, 0, 0));
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct NormalColorVertex {
        float x, y, z, nx, ny, nz;
        uint32_t color;
    };
    const uint32_t vertexColor = 0xFFC86432;
    const NormalColorVertex v[4] = {{-2, 2, 1, 0, 0, -1, vertexColor},
                                    {2, 2, 1, 0, 0, -1, vertexColor},
                                    {-2, -2, 1, 0, 0, -1, vertexColor},
                                    {2, -2, 1, 0, 0, -1, vertexColor}};
    struct Case {
        const char *name;
        uint32_t lighting, colorVertex;
        uint32_t expected;
    };
    const Case cases[] = {
        {"lit by the vertex colour", 1, 1, 0xFF643219},
        {"lit by the material", 1, 0, 0xFF000064},
        {"unlit", 0, 1, vertexColor},
    };
    ASSERT_EQ(m_device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE), D3D_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_device->SetRenderState(D3DRS_LIGHTING, c.lighting);
        m_device->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(NormalColorVertex)), D3D_OK);
        const std::vector<uint32_t> pixels = Read();
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_TRUE(Near(pixels[i], c.expected, 1)) << "pixel " << i << ": " << std::hex << pixels[i];
    }
}

// At most eight lights at once; bad transforms, lights and indexes are refused.
TEST_F(DxGlFixedTest, RefusedCalls) {
    for (uint32_t i = 0; i < DX_MAX_ACTIVE_LIGHTS; ++i)
        EXPECT_EQ(m_device->LightEnable(i * 3, 1), D3D_OK) << i;
    EXPECT_EQ(m_device->LightEnable(100, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->LightEnable(3, 1), D3D_OK);  // already on
    EXPECT_EQ(m_device->LightEnable(3, 0), D3D_OK);
    EXPECT_EQ(m_device->LightEnable(100, 1), D3D_OK);
    D3DLIGHT9 bad = {};
    bad.Type = 4;
    EXPECT_EQ(m_device->SetLight(0, &bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetLight(0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->LightEnable(0xFFFFFFFF, 1), D3DERR_INVALIDCALL);
    const D3DMATRIX m = Identity();
    EXPECT_EQ(m_device->SetTransform(D3DTS_TEXTURE0 + 8, &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetTransform(D3DTS_WORLD, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetMaterial(nullptr), D3DERR_INVALIDCALL);
}

}  // namespace
