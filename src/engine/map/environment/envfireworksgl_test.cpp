// A show's sparks drawn on the OpenGL back-end: each spark is a square of
// its size facing the view, its colour scaled by its alpha and added over
// the black background.
#include "engine/map/environment/envfireworks.h"

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t W = 64, H = 64;
constexpr uint32_t BACKGROUND = 0xFF000000;
// One world unit covers one pixel, so this is the spark's side in pixels.
constexpr float SIZE = 16;

struct SparkCase {
    uint32_t row;
    float px, py;  // pixel of the spark's centre
    uint32_t argb;
};

// A shift of 16 gives red, 8 green and 0 blue.
int Channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}

class FireworksGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a device the test stops here, before a context or directory exists; TearDown
        // checks the same pointer and returns early.
        m_device = GrTestGlDeviceCreate(W, H, false);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContext(1, 0);  // the device reads the context's clock
        RandomSeed(1, 2);
        RandSeed(1);
        char dir[64];
        std::snprintf(dir, sizeof dir, "%s/ksfwXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        m_dir = mkdtemp(dir);
        // The view looks along world +x with world -z up: pixel (px, py)
        // shows world (any, -px, -py).
        GrTestGlPixelView(W, H, 100);
        // The rows give view x = -y, view y = -z and depth = x, so a spark at world (50, -20, -16)
        // shows at pixel (20, 16).
        const float rows[3][4] = {{0, -1, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}};
        GrTransformMultiply(GR_TRANSFORM_VIEW, rows[0], rows[1], rows[2]);
    }
    void TearDown() override {
        if (!m_device)
            return;
        // The show is destroyed while its context and device still exist. File tasks are drained
        // before the directory is removed, and the device goes last.
        FireworksDestroy(m_show);
        ExeFileTaskDrain();
        GrTextureUpdateFrame();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        std::filesystem::remove_all(m_dir);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTestGlDeviceDestroy(m_device);
    }
    // A white texture file written by the image writer.
    std::u16string WhiteTexture() {
        constexpr Coord2u dims{8, 8};
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
        // White texels leave a spark's own colour unchanged, so the expected pixels depend on
        // colour and alpha alone.
        for (uint32_t i = 0; i < dims.x * dims.y; ++i)
            static_cast<uint32_t *>(bits[0])[i] = 0xFFFFFFFF;
        char16_t path[600];
        OsPathFromNative(path, (m_dir + "/white.tga").c_str(), 600);
        EXPECT_TRUE(GrImageWriteFile(path, bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
        GrImageFree(bits);
        ExeFileTaskDrain();
        return path;
    }
    HGrDevice m_device = nullptr;
    PropContext *m_context = nullptr;
    std::string m_dir;
    CEnvFireworks *m_show = nullptr;
};

TEST_F(FireworksGlTest, SparksShowTheirColourTimesAlpha) {
    const std::u16string texture = WhiteTexture();
    m_show = FireworksCreate(texture.c_str(), texture.c_str(), texture.c_str(), texture.c_str(), nullptr, 0);
    // No random event may add light to the picture.
    std::fill(m_show->eventTimers, m_show->eventTimers + FIREWORKS_EVENT_KINDS, 1e9f);
    ASSERT_TRUE(GrTestGlWaitForMaterials({m_show->model}));  // every row's material has its texture

    // Colour times alpha over 255 gives the expected red, green and blue: 200, 100, 40 for the
    // first, 100, 50, 20 for the second and 32, 64, 16 for the third. The squares do not overlap,
    // even with their edge margins.
    const SparkCase sparks[] = {
        {0, 20, 20, 0xFFC86428},  // opaque
        {1, 44, 44, 0x80C86428},  // half alpha
        {3, 44, 16, 0x4080FF40},
    };
    for (const SparkCase &c : sparks) {
        FireworkParticle p{};
        p.position = {50, -c.px, -c.py};
        p.lifetime = 2;
        p.age = 1;
        // Equal sizes make the square's side independent of the spark's age.
        p.startSize = p.endSize = SIZE;
        p.color[0] = uint8_t(c.argb);
        p.color[1] = uint8_t(c.argb >> 8);
        p.color[2] = uint8_t(c.argb >> 16);
        p.color[3] = uint8_t(c.argb >> 24);
        p.hold = 1;  // full fade all its life
        FireworksAddParticle(m_show, c.row, p, false);
    }
    // A step of zero ages nothing but still writes the quads, facing along world +x like the view.
    EnvFireworksUpdate(m_show, 0, MathVec3{0, 0, 0}, MathVec3{1, 0, 0});
    TArray<HGrModel> models;
    FireworksRender(m_show, &models);
    ASSERT_EQ(models.Count(), 1u);
    GrModelArraySetFrustum(models.Count(), models.Ptr());
    const std::vector<uint32_t> frame = GrTestGlFrame(
        m_device, W, H, BACKGROUND, [&] { GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0); });

    uint32_t wrong = 0, compared = 0;
    for (uint32_t py = 0; py < H; ++py)
        for (uint32_t px = 0; px < W; ++px) {
            // Pixel centres sit at whole coordinates, rows counted from the bottom.
            const float x = float(px), y = float(py) + 1;
            int want[3] = {0, 0, 0};
            bool edge = false;
            for (const SparkCase &c : sparks) {
                const float dx = std::abs(x - c.px), dy = std::abs(y - c.py);
                if (dx > SIZE / 2 + 1 || dy > SIZE / 2 + 1)
                    continue;
                // Pixels within one of the border, 7 to 9 from the centre, may be covered or not
                // depending on rasterisation, so they are left out. Further in the spark's colour
                // is expected, further out the background.
                if (dx > SIZE / 2 - 1 || dy > SIZE / 2 - 1) {
                    edge = true;
                    continue;
                }
                const int a = int(c.argb >> 24);
                for (int k = 0; k < 3; ++k)
                    want[k] += Channel(c.argb, 16 - 8 * k) * a / 255;
            }
            if (edge)
                continue;
            ++compared;
            // The frame stores its top row first while py counts from the bottom, so py = 0 reads
            // row 63.
            const uint32_t got = frame[size_t(H - 1 - py) * W + px];
            bool ok = true;
            // Three steps of 255 allow for rounding in the alpha scaling and blending.
            for (int k = 0; k < 3; ++k)
                ok = ok && std::abs(Channel(got, 16 - 8 * k) - want[k]) <= 3;
            // All wrong pixels are counted, but only the first five are printed.
            if (!ok && wrong++ < 5)
                ADD_FAILURE() << "pixel " << px << "," << py << ": got " << std::hex << got << std::dec << " want "
                              << want[0] << "," << want[1] << "," << want[2];
        }
    EXPECT_EQ(wrong, 0u) << "of " << compared;
    // Each spark leaves out 19 x 19 - 15 x 15 = 136 edge pixels, so 3688 of 4096 are compared; the
    // check keeps the test from passing on almost none.
    EXPECT_GT(compared, W * H / 2);
}

}  // namespace
