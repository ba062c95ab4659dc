// One shore strip drawn on the OpenGL back-end at phase 0.5 (a still chain):
// both models of its cell blend the texture, modulated by the fading
// vertex alpha and the strip's alpha of 0.9, over a flat clear colour. The
// texture's two bands show where the texture offset of 0.0625 puts them.
#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/shore/shrapi.h"
#include "engine/map/shore/shrbuild.h"
#include "engine/map/write/mapshorewrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t W = 64, H = 64;
constexpr uint32_t BACKGROUND = 0xFF203040;
// The texture: 4 texels wide, 32 high; its top half (v < 0.5) NEAR, the
// rest FAR.
constexpr uint32_t TEX_W = 4, TEX_H = 32;
constexpr uint32_t NEAR = 0xFFE0A040, FAR = 0xFF40A0E0;
// The chain runs along +x at y = SHORE_Y, right across the view; the strip
// reaches K to +y. Height 41: the shore side at z 40, the outer edge at 20.
constexpr float SHORE_Y = 16;
constexpr float K = TEX_H * SHORE_TEXEL_UNITS / SHORE_TEXEL_TEXELS;
constexpr float HEIGHT = 41;

int Channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}

class ShoreGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, true);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContext(1, 0);  // the device reads the context's clock
        MapVisInit();
        MapVisSetAllVisible();
        char dir[64];
        std::snprintf(dir, sizeof dir, "%s/ksshglXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        m_dir = mkdtemp(dir);
        GrTestGlPixelView(W, H, 100);
    }
    void TearDown() override {
        if (!m_device)
            return;
        ShoreDestroy(m_shore);
        ExeFileTaskDrain();
        GrTextureUpdateFrame();
        MapVisShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        std::filesystem::remove_all(m_dir);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTestGlDeviceDestroy(m_device);
    }
    // The banded texture file written by the image writer; its path followed
    // by the empty name that ends a dependency list.
    std::u16string BandedTexture() {
        constexpr Coord2u dims{TEX_W, TEX_H};
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
        for (uint32_t i = 0; i < TEX_W * TEX_H; ++i)
            static_cast<uint32_t *>(bits[0])[i] = i / TEX_W < TEX_H / 2 ? NEAR : FAR;
        char16_t path[600];
        OsPathFromNative(path, (m_dir + "/foam.tga").c_str(), 600);
        EXPECT_TRUE(GrImageWriteFile(path, bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
        GrImageFree(bits);
        ExeFileTaskDrain();
        return std::u16string(path) + u'\0';
    }
    HGrDevice m_device = nullptr;
    PropContext *m_context = nullptr;
    std::string m_dir;
    CShore *m_shore = nullptr;
};

TEST_F(ShoreGlTest, AStillStripShowsItsTextureAtPhaseOneHalfOverTheClearColour) {
    const std::u16string deps = BandedTexture();
    // Points 1 and 2 lie either side of the view, so the shore side is
    // opaque all across it.
    const MapwBytes chunk =
        MapwShoreChunk({{0, HEIGHT, 1, 0, {{-200, SHORE_Y}, {-100, SHORE_Y}, {100, SHORE_Y}, {200, SHORE_Y}}, 0}});
    m_shore = ShoreCreate(MapRect{-3072, -3072, 3072, 3072}, uint32_t(chunk.size()), chunk.data(), deps.c_str());
    ASSERT_NE(m_shore, nullptr);
    ShoreUpdate(m_shore, 0, 0, MathVec3{0, 0, -100});
    EXPECT_EQ(m_shore->map.materialMode, SHORE_MATERIAL_PASSES);
    TArray<HGrModel> list;
    ShoreRender(m_shore, &list);
    const std::vector<HGrModel> models(list.Ptr(), list.Term());
    ASSERT_EQ(models.size(), 4u);  // two cells hold a segment each
    ASSERT_TRUE(GrTestGlWaitForMaterials(models));
    GrModelArraySetFrustum(list.Count(), list.Ptr());
    const std::vector<uint32_t> frame =
        GrTestGlFrame(m_device, W, H, BACKGROUND, [&] { GrDeviceRenderModels(m_device, list.Count(), list.Ptr(), 0); });

    // Across the strip v runs 0..1 and the texture is read at v + 0.0625:
    // its bands meet at v = 0.4375.
    const float boundary = SHORE_Y + 0.4375f * K, outer = SHORE_Y + K;
    uint32_t wrong = 0, compared = 0, bands[2] = {0, 0};
    for (uint32_t py = 0; py < H; ++py) {
        // Pixel centres sit at whole coordinates, rows counted from the bottom.
        const float y = float(py) + 1;
        if (std::fabs(y - SHORE_Y) < 2 || std::fabs(y - boundary) < 2 || std::fabs(y - outer) < 2)
            continue;
        for (uint32_t px = 0; px < W; ++px) {
            int want[3];
            if (y < SHORE_Y || y > outer) {
                for (int k = 0; k < 3; ++k)
                    want[k] = Channel(BACKGROUND, 16 - 8 * k);
            } else {
                const float v = (y - SHORE_Y) / K;
                const uint32_t texel = y < boundary ? NEAR : FAR;
                ++bands[y < boundary ? 0 : 1];
                // Each model: texel × vertex colour × strip colour, blended by
                // its alpha (1 − v) · 229 / 255 over what lies below.
                const float a = (1 - v) * 229 / 255, keep = (1 - a) * (1 - a);
                for (int k = 0; k < 3; ++k)
                    want[k] = int(std::lround(Channel(texel, 16 - 8 * k) * (1 - keep) +
                                              Channel(BACKGROUND, 16 - 8 * k) * keep));
            }
            ++compared;
            const uint32_t got = frame[size_t(H - 1 - py) * W + px];
            bool ok = true;
            for (int k = 0; k < 3; ++k)
                ok = ok && std::abs(Channel(got, 16 - 8 * k) - want[k]) <= 4;
            if (!ok && wrong++ < 5)
                ADD_FAILURE() << "pixel " << px << "," << py << ": got " << std::hex << got << std::dec << " want "
                              << want[0] << "," << want[1] << "," << want[2];
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << compared;
    EXPECT_GT(bands[0], 8 * W);
    EXPECT_GT(bands[1], 8 * W);
}

}  // namespace
