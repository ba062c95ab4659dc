// Impostors on the OpenGL back-end: a captured cell holds what a direct
// render of the model from the capture camera shows, and a far model shows
// its quad, handing over to the model over 1.5 s once the eye comes near.
#include "engine/model/mdlimp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/exe/exefilemgr.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlpixtest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

constexpr uint32_t CELL = 64;

class MdlImpPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(CELL, CELL, false);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        // One draw per capture: the second, coverage-only pass is the
        // material system's.
        GrDeviceDisableCaps(m_device, 0x8000);
        m_files.Open("ksmdlimppix");
        ModelSetKeepUnusedFiles(0);
    }
    void TearDown() override {
        ImpostorsRelease();
        ModelShutdown();
        m_files.Close();
        GrTestGlDeviceDestroy(m_device);
    }
    // A standing quad across the model's y axis, 120 high and 100 wide (a
    // 64 x 64 cell), whose vertices shade it from red at the bottom to blue
    // at the top.
    std::u16string Write(uint32_t id) {
        const float v[4][5] = {{0, -50, 0, 0, 1}, {0, 50, 0, 1, 1}, {0, 50, -120, 1, 0}, {0, -50, -120, 0, 0}};
        MdlExpGeometry g = MdlTestTexturedQuad(0x1, v);
        g.geosets.push_back(g.geosets[0]);
        return MdlTestPutModel(id, MdlTestModelFile(g, ImpostorSkeleton(), {Texture()}));
    }
    // Asks for an impostor of the bounding cylinder the test's views frame.
    static MdlExpSkeleton ImpostorSkeleton() {
        MdlExpSkeleton k;
        k.flags = 0x2;
        k.impostorDistance = 1000;
        k.cylinders = {{0, 50, 120, 0}};
        return k;
    }
    // A pattern of many colours, as an ATEX file in the test's folder.
    std::u16string Texture() {
        const std::string dir = m_files.Dir() + "/imp.atex";
        const std::u16string path(dir.begin(), dir.end());
        constexpr uint32_t TEX = 16;
        uint32_t *palette = nullptr;
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{TEX, TEX}, 1, &palette);
        auto *texels = static_cast<uint32_t *>(bits[0]);
        for (uint32_t y = 0; y < TEX; ++y)
            for (uint32_t x = 0; x < TEX; ++x)
                texels[y * TEX + x] = 0xFF000000 | ((x * 15 + 30) & 0xFF) << 16 | ((y * 13 + 60) & 0xFF) << 8 | 0x80;
        ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{TEX, TEX}, 1, &palette);
        GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, bits, nullptr, GR_FORMAT_ARGB8888, Coord2u{TEX, TEX}, 1, 0);
        GrImageFree(bits);
        EXPECT_TRUE(GrImageWriteFile(path.c_str(), dxt, nullptr, GR_FORMAT_DXT1, Coord2u{TEX, TEX}, 1));
        GrImageFree(dxt);
        return path;
    }
    // A wall of one colour standing `behind` units back from the model's
    // origin along -toward (a horizontal unit vector), 2 * half wide and
    // high, centred `centre` units above the origin.
    std::u16string WriteWall(uint32_t id, const float toward[2], float behind, float half, float centre,
                             uint32_t colour, uint32_t *texel) {
        const float right[2] = {toward[1], -toward[0]};
        const float cx = -behind * toward[0], cy = -behind * toward[1];
        const float corner[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        float quad[4][5];
        for (int i = 0; i < 4; ++i) {
            quad[i][0] = cx + corner[i][0] * right[0];
            quad[i][1] = cy + corner[i][0] * right[1];
            quad[i][2] = -(centre + corner[i][1]);
            quad[i][3] = quad[i][4] = 0;
        }
        MdlExpGeometry g = MdlTestTexturedQuad(0x1, quad);
        MdlExpGeoset s = g.geosets[0];
        // A single geoset is never made an impostor: the second is a small
        // square far off to the side, out of every view of the test.
        for (size_t i = 0; i < 4; ++i) {
            float v[5];
            std::memcpy(v, s.vertices.data() + i * sizeof(v), sizeof(v));
            v[0] = 5000 + v[0] / 100;
            v[1] = 5000 + v[1] / 100;
            std::memcpy(s.vertices.data() + i * sizeof(v), v, sizeof(v));
        }
        g.geosets.push_back(s);
        return MdlTestPutModel(id, MdlTestModelFile(g, ImpostorSkeleton(), {Solid(colour, texel)}));
    }
    // A texture of one colour; `texel` is that colour as the device gets it.
    std::u16string Solid(uint32_t colour, uint32_t *texel) {
        const std::string dir = m_files.Dir() + "/solid.atex";
        const std::u16string path(dir.begin(), dir.end());
        constexpr uint32_t TEX = 8;
        uint32_t *palette = nullptr;
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{TEX, TEX}, 1, &palette);
        std::fill_n(static_cast<uint32_t *>(bits[0]), TEX * TEX, colour);
        ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{TEX, TEX}, 1, &palette);
        GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, bits, nullptr, GR_FORMAT_ARGB8888, Coord2u{TEX, TEX}, 1, 0);
        EXPECT_TRUE(GrImageWriteFile(path.c_str(), dxt, nullptr, GR_FORMAT_DXT1, Coord2u{TEX, TEX}, 1));
        GrImageBlt(bits, nullptr, GR_FORMAT_ARGB8888, dxt, nullptr, GR_FORMAT_DXT1, Coord2u{TEX, TEX}, 1, 0);
        *texel = static_cast<uint32_t *>(bits[0])[0];
        GrImageFree(dxt);
        GrImageFree(bits);
        return path;
    }
    std::vector<uint32_t> Read(uint32_t w, uint32_t h) {
        std::vector<uint32_t> pixels(size_t(w) * h, 0);
        const uint32_t size[2] = {w, h};
        GrDeviceReadBack(m_device, 0, size, pixels.data());
        return pixels;
    }

    HGrDevice m_device = nullptr;
    CRtlTestArchive m_files;
};

// Within 2 per colour channel; the cell's alpha is the model's coverage.
TEST_F(MdlImpPixelTest, CapturedCellMatchesADirectRender) {
    ASSERT_TRUE(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & 0x100000);
    ImpostorsInitialize();
    ASSERT_TRUE(ImpostorsAvailable());
    const std::u16string path = Write(0x3001);
    const float at[3] = {100, 200, 0};
    HModel far = ModelCreate(path.c_str(), at);
    CModel *m = MODEL_FROM_HANDLE(far);
    ASSERT_NE(m->m_impostor, 0u);
    MdlTestPrepareTextures(far);
    ASSERT_TRUE(ModelIsMaterialReady(far));
    const uint32_t id = ImpostorGet(m->m_impostor)->targetId;
    ImpostorTargetSet *set = ImpostorSetGet(id);
    ASSERT_EQ(set->targets[0].width, CELL);
    ASSERT_EQ(set->targets[0].height, CELL);
    ASSERT_TRUE(ImpostorCellAcquire(id, 0));
    ImpostorCapture(id, 0);
    const ImpostorTarget &t = set->targets[0];
    GrDeviceSetRenderTarget(m_device, t.renderTarget, false);
    const std::vector<uint32_t> sheet = Read(256, 256);
    GrDeviceSetRenderTarget(m_device, nullptr, true);
    GrDeviceEndFrame(m_device);

    // The same model drawn from the same camera into the back buffer.
    HModel direct = ModelCreateEx(path.c_str(), at, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, set->viewRect, set->nearDepth);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float look[3] = {at[0], at[1], at[2] - 76}, up[3] = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, t.camera, look, up);
    TArray<HGrModel> list(4);
    ModelUpdate(direct, 0, &list, 0);
    ASSERT_GT(list.Count(), 0u);
    GrModelArraySetFrustum(list.Count(), &list[0]);
    const uint32_t clear = 0;
    GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &clear);
    GrDeviceRenderModels(m_device, list.Count(), &list[0], 0);
    GrDeviceFlush(m_device);
    const std::vector<uint32_t> want = Read(CELL, CELL);
    GrDeviceEndFrame(m_device);

    // The quad samples the cell upside down (v = 1 - y): that is where the
    // capture must have put the model's picture, upright.
    const uint32_t x0 = uint32_t(t.cell[0] * 256 + 0.5f), top = uint32_t((1 - t.cell[3]) * 256 + 0.5f);
    uint32_t covered = 0, off = 0;
    std::string first;
    for (uint32_t y = 0; y < CELL; ++y)
        for (uint32_t x = 0; x < CELL; ++x) {
            const uint32_t a = want[y * CELL + x], b = sheet[(top + y) * 256 + x0 + x];
            const bool model = (a & 0xFFFFFF) != 0;
            covered += model;
            bool bad = model != ((b >> 24) != 0);  // coverage in the alpha
            for (int shift : {0, 8, 16})
                bad = bad || std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2;
            if (bad && !off++) {
                char text[80];
                std::snprintf(text, sizeof(text), "(%u, %u): cell %08X, direct %08X", x, y, b, a);
                first = text;
            }
        }
    EXPECT_GT(covered, CELL * CELL / 8);  // the model fills a good part of the cell
    EXPECT_EQ(off, 0u) << first;
    HandleClose(HandleToRec(direct));
    HandleClose(HandleToRec(far));
}

// A wall of one colour fills every cell of its impostor, so the quad shows
// as a rectangle of that colour: half the quad's view rectangle scaled out
// to the capture ring, about the middle of the bounding cylinder. Seen
// along the capture direction of angle 0 through an orthographic camera,
// the far model is the quad alone; once the eye comes within the impostor
// distance the quad's alpha falls and the model's rises over 150000 ticks,
// both drawn between, and then the model is drawn alone.
TEST_F(MdlImpPixelTest, FarModelShowsItsQuadAndCrossFadesToTheModel) {
    ImpostorsInitialize();
    ASSERT_TRUE(ImpostorsAvailable());
    const float u[2] = {IMP_ANGLE_TABLE[0][0], IMP_ANGLE_TABLE[0][1]};  // from the model to the eye
    constexpr float CENTRE = 60;  // middle of the cylinder, above the origin
    const float p[3] = {100, 200, 0};
    // The quad's half extents, from the set's camera rectangle.
    const float s0 = 1000 * IMP_RING;
    // The wall is larger than anything the camera can see around it.
    uint32_t texel = 0;
    const std::u16string path = WriteWall(0x3002, u, 20, 400, CENTRE, 0xFFF06020, &texel);
    HModel h = ModelCreate(path.c_str(), p);
    CModel *m = MODEL_FROM_HANDLE(h);
    ASSERT_NE(m->m_impostor, 0u);
    MdlTestPrepareTextures(h);
    ASSERT_TRUE(ModelIsMaterialReady(h));
    const ImpostorTargetSet *set = ImpostorSetGet(ImpostorGet(m->m_impostor)->targetId);
    const float *r = set->viewRect;
    const float halfW = s0 / set->nearDepth * (r[2] - r[0]) / 2, halfH = s0 / set->nearDepth * (r[3] - r[1]) / 2;
    ASSERT_NEAR(r[0], -r[2], 1e-3f);  // the quad is centred across the view
    const float reach = 2 * std::max(halfW, halfH);  // half the screen, in world units

    // The device camera: orthographic, looking back along u at the quad's
    // middle from a fixed point; the impostor logic follows the model view.
    const float rect[4] = {-reach, -reach, reach, reach};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1000);
    const float mid[3] = {p[0], p[1], p[2] - CENTRE};
    const float cam[3] = {mid[0] + 300 * u[0], mid[1] + 300 * u[1], mid[2]}, up[3] = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, cam, mid, up);
    const auto lookFrom = [&](float distance) {
        ModelSetView(mid[0] + distance * u[0], mid[1] + distance * u[1], mid[2], -u[0], -u[1], 0);
    };
    const auto draw = [&](TArray<HGrModel> &list) {
        list.SetCount(0);
        ModelUpdate(h, 0, &list, 0);
        GrModelArraySetFrustum(list.Count(), &list[0]);
        const uint32_t clear = 0xFF000000;
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &clear);
        GrDeviceRenderModels(m_device, list.Count(), &list[0], 0);
        GrDeviceFlush(m_device);
        std::vector<uint32_t> got = Read(CELL, CELL);
        GrDeviceEndFrame(m_device);
        return got;
    };
    // Inside the quad the colour is the texel at a_quad over the model at
    // a_model over black; the model fills the screen. Pixels within a pixel
    // of the quad's edges are not checked.
    const auto check = [&](const std::vector<uint32_t> &got, float aQuad, float aModel) {
        const float pixel = 2 * reach / CELL;
        for (uint32_t y = 0; y < CELL; ++y)
            for (uint32_t x = 0; x < CELL; ++x) {
                const float wx = std::fabs((float(x) + 0.5f) * pixel - reach);
                const float wy = std::fabs((float(y) + 0.5f) * pixel - reach);
                if (std::fabs(wx - halfW) < pixel || std::fabs(wy - halfH) < pixel)
                    continue;
                const bool quad = wx < halfW && wy < halfH;
                const float a = quad ? aQuad + aModel * (1 - aQuad) : aModel;
                for (int shift : {0, 8, 16}) {
                    const int want = int(float((texel >> shift) & 0xFF) * a + 0.5f);
                    const int have = int((got[y * CELL + x] >> shift) & 0xFF);
                    if (std::abs(have - want) > 3)
                        return ::testing::AssertionFailure()
                               << "(" << x << ", " << y << ") " << (quad ? "on" : "off") << " the quad: got "
                               << std::hex << got[y * CELL + x] << ", channel " << std::dec << shift << " wants "
                               << want;
                }
            }
        return ::testing::AssertionSuccess();
    };
    TArray<HGrModel> list(4);
    const ModelImpostor *imp = ImpostorGet(m->m_impostor);

    lookFrom(2000);  // first sight beyond the distance: the quad at once
    EXPECT_TRUE(check(draw(list), 1, 0));
    EXPECT_EQ(imp->fadeWeight, IMP_FADE_FULL);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], imp->quad);

    ModelTick(0.1f);  // a later frame shows the same cell
    EXPECT_TRUE(check(draw(list), 1, 0)) << "a frame later";
    EXPECT_EQ(imp->fadeWeight, IMP_FADE_FULL);

    lookFrom(500);
    const uint32_t start = ModelGetClock();
    for (const uint32_t at : {50000u, 100000u}) {
        ModelTick(float(start + at - ModelGetClock()) / 100000.0f + 0.000001f);
        ASSERT_EQ(ModelGetClock() - start, at);
        const std::vector<uint32_t> got = draw(list);
        const uint32_t quadAlpha = uint32_t(255.0f * float(IMP_FADE_FULL - int32_t(at)) / float(IMP_FADE_FULL));
        EXPECT_EQ(imp->alpha, quadAlpha) << at;
        EXPECT_EQ(m->m_appliedOpacity, 255 - quadAlpha) << at;
        EXPECT_EQ(std::count(&list[0], &list[0] + list.Count(), imp->quad), 1) << at;
        EXPECT_TRUE(check(got, float(quadAlpha) / 255.0f, float(255 - quadAlpha) / 255.0f)) << at;
    }
    ModelTick(float(start + 150000 - ModelGetClock()) / 100000.0f + 0.000001f);
    const std::vector<uint32_t> got = draw(list);
    EXPECT_EQ(imp->fadeWeight, 0);
    EXPECT_EQ(std::count(&list[0], &list[0] + list.Count(), imp->quad), 0);
    EXPECT_TRUE(check(got, 0, 1));
    HandleClose(HandleToRec(h));
}

}  // namespace
