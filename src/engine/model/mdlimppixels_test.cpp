// Impostors on the OpenGL back-end: a captured cell holds what a direct
// render of the model from the capture camera shows.
#include "engine/model/mdlimp.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/model/testsupport/mdlwriteexp.h"

namespace {

constexpr uint32_t CELL = 64;

class MdlImpPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrTransformResetAll();
        GrDeviceSetDriverProc(DdiProc);
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, CELL);
        GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, CELL);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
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
        GrFrustumRelease();
        if (m_device)
            GrDeviceDestroy(m_device);
        GrDeviceSetDriverProc(nullptr);
    }
    // A standing quad across the model's y axis, 120 high and 100 wide (a
    // 64 x 64 cell), whose vertices shade it from red at the bottom to blue
    // at the top.
    std::u16string Write(uint32_t id) {
        MdlExpGeometry g;
        g.materials.push_back(MdlExpMaterial{});
        MdlExpLayer layer;
        layer.flags = 0x1;
        g.layers.push_back(layer);
        MdlExpGeoset s;
        s.mdlFvf = 0x1 | 0x10;
        s.vertexCount = 4;
        const float v[4][5] = {{0, -50, 0, 0, 1}, {0, 50, 0, 1, 1}, {0, 50, -120, 1, 0}, {0, -50, -120, 0, 0}};
        for (const auto &vert : v)
            for (float f : vert) {
                uint8_t b[4];
                std::memcpy(b, &f, 4);
                s.vertices.insert(s.vertices.end(), b, b + 4);
            }
        s.indexes[0] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        g.geosets.push_back(s);
        g.geosets.push_back(s);
        MdlExpSkeleton k;
        k.flags = 0x2;
        k.impostorDistance = 1000;
        k.cylinders = {{0, 50, 120, 0}};
        const MdlBytes file = MdlwChunkFile(MDL_FILE_TYPE_MODEL, {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                                  {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(k)},
                                                                  {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({Texture()})}});
        return MdlTestPutModel(id, file);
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
    static void PrepareTextures(HModel h) {
        for (HGrTexture t : MODEL_FROM_HANDLE(h)->m_geom->m_baseTexs)
            if (t)
                GrTextureViewPrepare(GrTextureViewFromHandle(t));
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
    PrepareTextures(far);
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

}  // namespace
