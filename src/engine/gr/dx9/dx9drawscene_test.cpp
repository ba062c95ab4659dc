// Whole frames from the graphics core to the device: models through the
// render queue, the render pass and the draw batches into the OpenGL
// back-end (read back and compared with pixels the test works out) and into
// the recording back-end (the order of the sort groups' draws).
#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestgl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The world's x and y are pixels: x to the right, y up from the bottom
// row; the view looks along +z.
constexpr uint32_t W = 32;
constexpr uint32_t H = 32;
constexpr float DEPTH = 100;

// The layer's texel modulated by the vertex colour, which lighting gives.
constexpr uint32_t LIT = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE;
constexpr uint32_t OPAQUE_OP = 0;
constexpr uint32_t BLEND_OP = 7;

struct Box {
    float x0, y0, z0, x1, y1, z1;
};

class DxDrawSceneTest : public DxTest {
protected:
    void SetUp() override {
        DxTest::SetUp();
        GrLightSystemReset();
        GrTransformResetAll();
    }
    void TearDown() override {
        for (HGrModel m : m_models)
            HandleClose(HandleToRec(m));
        for (HandleRec *h : m_owned)
            HandleClose(h);
        for (HGrLight light : m_lights)
            HandleClose(HandleToRec(light));
        GrFrustumRelease();
        if (m_device)
            GrDeviceDestroy(m_device);
        GrDeviceSetDriverProc(nullptr);
        GrLightSystemReset();
        DxTest::TearDown();
    }
    void CreateDevice() {
        GrDeviceSetDriverProc(DdiProc);
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, W);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, H);
        const float rect[4] = {0, 0, float(W), float(H)};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, DEPTH);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    }
    // A box of flat faces (each with its own normal) as one model; with
    // fewer faces, those across x, then y, then z.
    HGrModel AddBox(const Box &b, uint32_t argb, uint32_t op, uint32_t texFlags, uint32_t sortOrder,
                    int faces = 6) {
        GrTestMesh mesh(GR_FVF_POSITION | GR_FVF_NORMAL);
        const float lo[3] = {b.x0, b.y0, b.z0}, hi[3] = {b.x1, b.y1, b.z1};
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2 && axis * 2 + side < faces; ++side) {
                // The face's corners go round counter-clockwise seen from
                // outside, so that they are clockwise on the screen.
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                uint16_t corner[4];
                const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (int k = 0; k < 4; ++k) {
                    GrTestVertex vert;
                    float p[3];
                    p[axis] = side ? hi[axis] : lo[axis];
                    p[u] = order[k][side ? 0 : 1] ? hi[u] : lo[u];
                    p[v] = order[k][side ? 1 : 0] ? hi[v] : lo[v];
                    std::copy(p, p + 3, vert.pos);
                    vert.normal[0] = vert.normal[1] = vert.normal[2] = 0;
                    vert.normal[axis] = side ? 1.0f : -1.0f;
                    corner[k] = mesh.Add(vert);
                }
                mesh.Triangle(corner[0], corner[1], corner[2]);
                mesh.Triangle(corner[0], corner[2], corner[3]);
            }
        HGrGeoset geoset = GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                                          mesh.indices.data(), 0);
        HGrTexture texture = GrTextureCreateSolid(&argb);
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, sortOrder);
        GrTextureClose(texture);
        m_owned.push_back(HandleToRec(geoset));
        m_owned.push_back(HandleToRec(material));
        HandleRec *geometry = HandleToRec(geoset);
        HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        GrModelSetTransform(model, 0);
        GrModelSetFrustum(model);
        m_models.push_back(model);
        return model;
    }
    // A directional light shining along dir, in the default zone.
    void AddLight(uint32_t argb, uint32_t ambient, const float dir[3]) {
        HGrLight light = GrLightCreate(GR_LIGHT_DIRECTIONAL, &argb, 1.0f);
        GrLightSetAmbient(light, &ambient, 1.0f);
        GrLightSetDirection(light, dir, false);
        m_lights.push_back(light);
    }
    void RenderFrame(uint32_t background, const std::vector<HGrModel> &models) {
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &background);
        GrDeviceRenderModels(m_device, uint32_t(models.size()), models.data(), 0);
        GrDeviceFlush(m_device);
    }

    HGrDevice m_device = nullptr;
    std::vector<HGrModel> m_models;
    std::vector<HGrLight> m_lights;
    std::vector<HandleRec *> m_owned;
};

uint32_t Channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

// Per channel: a * fa + b * fb, rounded and saturated (alpha left 0xFF).
uint32_t Mix(uint32_t a, float fa, uint32_t b, float fb) {
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16}) {
        const float v = float(Channel(a, shift)) * fa + float(Channel(b, shift)) * fb;
        out |= uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f) << shift;
    }
    return out;
}

// The picture differs from the expected one by more than tolerance in a
// channel: where (first such pixel) and by how much.
std::string Compare(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want, int tolerance) {
    for (size_t i = 0; i < want.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(int(Channel(got[i], shift)) - int(Channel(want[i], shift))) > tolerance) {
                char text[96];
                std::snprintf(text, sizeof(text), "pixel (%zu, %zu): got %08X, want %08X", i % W, i / W, got[i],
                              want[i]);
                return text;
            }
    return "";
}

class DxDrawScenePixelTest : public DxDrawSceneTest {
protected:
    void SetUp() override {
        DxDrawSceneTest::SetUp();
        IDxSystem *probe = DxGlCreateSystem();
        if (!probe)
            GR_TEST_NO_GL("no OpenGL 3.3 context here (" << DxGlGetError() << ")");
        probe->Release();
        DxSetSystemFactory(DxGlCreateSystem);
        CreateDevice();
    }
    std::vector<uint32_t> Read() {
        DxContext *context = DxGetContext(GrDeviceGetId(m_device));
        EXPECT_NE(context, nullptr);
        return context && context->device ? DxTestReadBack(context->device, W, H) : std::vector<uint32_t>{};
    }
    // Fills the screen rectangle of a box (pixel rows counted from the top).
    static void Paint(std::vector<uint32_t> *picture, const Box &b, uint32_t argb) {
        for (int y = int(H - b.y1); y < int(H - b.y0); ++y)
            for (int x = int(b.x0); x < int(b.x1); ++x)
                if (x >= 0 && y >= 0 && x < int(W) && y < int(H))
                    (*picture)[size_t(y) * W + size_t(x)] = argb;
    }
};

// Opaque unlit boxes, one half outside the view, one wholly outside; a
// blended box over part of an opaque one; a lit box whose front face the
// light meets head-on. Sort groups are handed over out of order.
TEST_F(DxDrawScenePixelTest, TheFramesModelsAppearOnScreen) {
    const uint32_t background = 0xFF000000, red = 0xFFC02010, green = 0xFF10C040, glass = 0x800040FF;
    const uint32_t white = 0xFFB0A090, lightColour = 0xFF808080, ambient = 0xFF202020;
    const float down[3] = {0, 0, 1};
    AddLight(lightColour, ambient, down);
    const Box opaque{2, 2, 20, 12, 12, 30}, edge{26, 20, 20, 38, 28, 30}, outside{40, 2, 20, 48, 10, 30};
    const Box blended{8, 6, 10, 18, 10, 15}, lit{16, 16, 20, 24, 24, 30};
    HGrModel glassBox = AddBox(blended, glass, BLEND_OP, 0, 12);
    HGrModel redBox = AddBox(opaque, red, OPAQUE_OP, 0, 2);
    HGrModel greenBox = AddBox(edge, green, OPAQUE_OP, 0, 2);
    HGrModel hidden = AddBox(outside, green, OPAQUE_OP, 0, 2);
    HGrModel litBox = AddBox(lit, white, OPAQUE_OP, LIT, 3);
    RenderFrame(background, {glassBox, litBox, redBox, greenBox, hidden});

    std::vector<uint32_t> want(W * H, background);
    Paint(&want, opaque, red);
    Paint(&want, edge, green);
    // Lit: texel x (light x cos 0 + ambient), the light meets the face head-on.
    Paint(&want, lit, Mix(white, (0x80 + 0x20) / 255.0f, 0, 0));
    const float alpha = 0x80 / 255.0f;
    Paint(&want, blended, Mix(glass, alpha, background, 1 - alpha));
    Paint(&want, {8, 6, 10, 12, 10, 15}, Mix(glass, alpha, red, 1 - alpha));
    EXPECT_EQ(Compare(Read(), want, 3), "");
    GrDeviceEndFrame(m_device);
}

// Through the recording back-end: the draws reach the device sort group by
// sort group whatever order the models came in, and a model outside the
// view is not drawn. Each group's boxes have their own vertex count.
TEST_F(DxDrawSceneTest, SortGroupsAreDrawnInOrderAndModelsOutsideTheViewAreNot) {
    CreateDevice();
    const float down[3] = {0, 0, 1};
    AddLight(0xFF808080, 0xFF202020, down);
    const Box inside{2, 2, 20, 12, 12, 30}, outside{40, 2, 20, 48, 10, 30}, edge{26, 20, 20, 38, 28, 30};
    HGrModel blended = AddBox(inside, 0x800040FF, BLEND_OP, 0, 12, 4);
    HGrModel lit = AddBox(inside, 0xFFFFFFFF, OPAQUE_OP, LIT, 3, 5);
    HGrModel first = AddBox(inside, 0xFFC02010, OPAQUE_OP, 0, 2);
    HGrModel hidden = AddBox(outside, 0xFFC02010, OPAQUE_OP, 0, 2, 3);
    HGrModel second = AddBox(edge, 0xFF10C040, OPAQUE_OP, 0, 2);
    DxRecClearLog();
    RenderFrame(0xFF000000, {blended, lit, first, hidden, second});
    std::vector<uint32_t> vertexCounts;
    for (const std::string &line : DxRecGetLog()) {
        unsigned type, min, count, start, primitives;
        int base;
        if (std::sscanf(line.c_str(), "DrawIndexedPrimitive %u %d %u %u %u %u", &type, &base, &min, &count, &start,
                        &primitives) == 6)
            vertexCounts.push_back(count);
    }
    EXPECT_EQ(vertexCounts, (std::vector<uint32_t>{24, 24, 20, 16}));
    GrDeviceEndFrame(m_device);
}

}  // namespace
