// The sky drawn on the OpenGL back-end from the dome's centre. Expected
// pixels come from the sky's formulas worked out here: the dome's rings and
// grey levels by casting each pixel's ray at the triangles, the two-layer
// mix by the weights, and the sun's square by its angular size.
#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/environment/envskyint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t W = 64, H = 64;
constexpr float DEPTH = 60000;  // beyond the middle ring (sqrt 2 x the radius)
constexpr float SLOPE = 0.5f;  // tangent of the half field of view
constexpr uint32_t BACKGROUND = 0xFF008000;

struct V3 {
    float x, y, z;
};
V3 Sub(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Unit(V3 a) {
    const float l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

int Channel(uint32_t argb, int shift) {
    return int(argb >> shift & 0xFF);
}

// The view from the origin towards `forward`: what each pixel's ray is.
struct View {
    V3 s, u, f;
    V3 Ray(uint32_t px, uint32_t row) const {
        // Pixel centres sit at whole device coordinates.
        const float x = (2.0f * float(px) / W - 1) * SLOPE, y = (1 - 2.0f * float(row) / H) * SLOPE;
        return Unit({s.x * x + u.x * y + f.x, s.y * x + u.y * y + f.y, s.z * x + u.z * y + f.z});
    }
};

class EnvSkyGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, true);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        char tmpl[64];
        std::snprintf(tmpl, sizeof(tmpl), "%s/ksskyXXXXXX", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        m_dir = mkdtemp(tmpl);
        m_env = new CEnvironment;
        m_env->sky.m_farDist = ENV_FAR_DISTANCE;
    }
    void TearDown() override {
        if (!m_device)
            return;
        EnvSkyDestroy(&m_env->sky);
        for (uint32_t i = 0; i < m_env->envArray.Count(); ++i)
            delete m_env->envArray[i];
        delete m_env;
        ExeFileTaskDrain();
        std::filesystem::remove_all(m_dir);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTestGlDeviceDestroy(m_device);
    }
    // Device capabilities as the test wants them.
    void Caps(uint32_t bits) { GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, bits); }
    // The shader path: the device layer translates vertex programs whether
    // or not its adapter reports the shader-model bit.
    void ShaderCaps() { Caps(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) | 0x808000); }
    // The path, kept by the fixture for as long as records point at it.
    const std::u16string &WriteImage(const char *name, uint32_t argb) {
        const std::u16string path = GrTestWriteSolidImage(m_dir, name, argb);
        m_names.emplace_back(path);
        return m_names.back();
    }
    EnvRecord *Add(const std::u16string &ramp) {
        auto *r = new EnvRecord();
        r->flags = ENV_GROUP_SKY;
        r->sky.layerTextures[0] = ramp.c_str();
        r->index = int32_t(m_env->envArray.Count());
        m_env->envArray.Add(r);
        return r;
    }
    void Update(std::initializer_list<EnvSelection> selection) {
        m_env->sky.m_selectArray.Clear();
        for (const EnvSelection &e : selection)
            EnvSkyAddWeight(&m_env->sky, e.index, e.weight);
        EnvSkyUpdate(&m_env->sky, 0, m_env, m_result);
        m_env->applied = m_result;
        // Textures read from files arrive on the file workers.
        for (int i = 0; i < 1000 && GrTextureGetPendingFileCount(); ++i) {
            ExeFileTaskDrain();
            GrTextureUpdateFrame();
        }
        EXPECT_EQ(GrTextureGetPendingFileCount(), 0u);
    }
    View Look(V3 forward, V3 up) {
        View v;
        v.f = Unit(forward);
        v.s = Unit(Cross(up, v.f));
        v.u = Cross(v.f, v.s);
        const float rect[4] = {-SLOPE * DEPTH, -SLOPE * DEPTH, SLOPE * DEPTH, SLOPE * DEPTH};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, rect, DEPTH);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const float eye[3] = {0, 0, 0}, target[3] = {v.f.x, v.f.y, v.f.z}, upv[3] = {up.x, up.y, up.z};
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, upv);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        return v;
    }
    std::vector<uint32_t> Draw() {
        TArray<HGrModel> models;
        EnvSkyRender(&m_env->sky, m_env->applied.sky, &models);
        GrModelArraySetFrustum(models.Count(), models.Ptr());
        return GrTestGlFrame(m_device, W, H, BACKGROUND,
                             [&] { GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0); });
    }

    HGrDevice m_device = nullptr;
    std::string m_dir;
    std::deque<std::u16string> m_names;
    CEnvironment *m_env = nullptr;
    EnvSettings m_result{};
};

// The dome laid out from its ring table, with each vertex's grey level.
struct Dome {
    std::vector<V3> points;
    std::vector<float> grey;
    std::vector<uint32_t> triangles;
    explicit Dome(float r) {
        const float table[11][3] = {{0, 1, 1},        {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},
                                    {0.125f, 1, 0.875f}, {0.25f, 1, 0.75f},    {1, 1, 0.25f},
                                    {1, 0.5f, 0.125f}, {1, 0.25f, 0.0625f},   {1, 0.125f, 0.03125f},
                                    {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f}};
        for (const auto &ring : table)
            for (uint32_t s = 0; s < 24; ++s) {
                const float angle = 2 * std::numbers::pi_v<float> * float(s) / 23;
                points.push_back({ring[1] * r * std::cos(angle), ring[1] * r * std::sin(angle), -ring[0] * r});
                grey.push_back(std::floor(std::max(255 * (1 - ring[2]) * (1 - ring[2]), 1.0f)));
            }
        for (uint32_t k = 0; k < 10; ++k)
            for (uint32_t s = 0; s < 23; ++s) {
                const uint32_t a = 24 * k + s;
                for (uint32_t i : {a, a + 25, a + 1, a, a + 24, a + 25})
                    triangles.push_back(i);
            }
    }
    // The grey level where a ray from the centre meets the dome (the
    // perspective-correct interpolation of the vertex colours), or -1.
    float Grey(V3 dir) const {
        float best = 1e30f, value = -1;
        for (size_t t = 0; t < triangles.size(); t += 3) {
            const V3 a = points[triangles[t]], b = points[triangles[t + 1]], c = points[triangles[t + 2]];
            const V3 e1 = Sub(b, a), e2 = Sub(c, a), p = Cross(dir, e2);
            const float det = Dot(e1, p);
            if (std::fabs(det) < 1e-3f)
                continue;
            const V3 q = Sub({0, 0, 0}, a);
            const float u = Dot(q, p) / det;
            const V3 qe = Cross(q, e1);
            const float v = Dot(dir, qe) / det, dist = Dot(e2, qe) / det;
            if (u < -1e-4f || v < -1e-4f || u + v > 1 + 1e-4f || dist <= 0 || dist >= best)
                continue;
            best = dist;
            value = (1 - u - v) * grey[triangles[t]] + u * grey[triangles[t + 1]] + v * grey[triangles[t + 2]];
        }
        return value;
    }
};

// The layer programs fade the cloud by the dome's grey level: a white,
// opaque cloud over a black ramp without haze (offset -1, falloff 0: scale
// 1e8) shows the interpolated grey at every pixel. Looking up at the top
// rings, across the middle ones and out at the horizon.
TEST_F(EnvSkyGlTest, DomeShowsItsRingGreyLevelsFromTheCentre) {
    m_env->envGlobal.sky.layerTextures[0] = WriteImage("black.tga", 0xFF000000).c_str();
    m_env->envGlobal.sky.layerTextures[1] = WriteImage("white.tga", 0xFFFFFFFF).c_str();
    m_result.sky.skyValue1 = -1;
    m_result.sky.skyValue2 = 0;
    ShaderCaps();
    Update({{-1, 1}});
    ASSERT_EQ(m_env->sky.m_useShaders, 1u);
    const Dome dome(ENV_FAR_DISTANCE);
    const struct {
        V3 forward, up;
    } views[] = {{{0, 0, -1}, {0, 1, 0}}, {{1, 0, -0.2f}, {0, 0, -1}}, {{-0.3f, -1, -1}, {0, 0, -1}}};
    uint32_t seen[256] = {};
    for (const auto &v : views) {
        const View view = Look(v.forward, Unit(v.up));
        const std::vector<uint32_t> frame = Draw();
        uint32_t wrong = 0;
        for (uint32_t row = 0; row < H; ++row)
            for (uint32_t px = 0; px < W; ++px) {
                const float want = dome.Grey(view.Ray(px, row));
                const uint32_t got = frame[row * W + px];
                // Below the horizon there is no dome: the background stays.
                const bool ok = want < 0 ? (got & 0xFFFFFF) == (BACKGROUND & 0xFFFFFF)
                                         : std::abs(Channel(got, 16) - want) <= 4 &&
                                               std::abs(Channel(got, 8) - want) <= 4 &&
                                               std::abs(Channel(got, 0) - want) <= 4;
                if (!ok && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << px << "," << row << ": got " << std::hex << got << std::dec
                                  << " want grey " << want;
                if (want >= 0)
                    seen[std::min(255, int(want))] = 1;
            }
        EXPECT_EQ(wrong, 0u);
    }
    // The views cover the top, the middle and the horizon rings.
    EXPECT_TRUE(seen[253] || seen[254]);
    EXPECT_TRUE(seen[143] || seen[144]);
    EXPECT_TRUE(seen[1] || seen[2]);
}

// Fixed function, two ramps at 0.7 and 0.3: the second ramp (white) comes
// in at the dome colour's alpha 255 - floor(255 x 0.7) = 77 over the first
// (black).
TEST_F(EnvSkyGlTest, FixedFunctionTwoLayersMixByTheDomeColour) {
    Caps(0x80000);
    Add(WriteImage("black.tga", 0xFF000000));
    Add(WriteImage("white.tga", 0xFFFFFFFF));
    Update({{0, 0.7f}, {1, 0.3f}});
    ASSERT_EQ(m_env->sky.m_useShaders, 0u);
    Look({0, 0, -1}, {0, 1, 0});
    const std::vector<uint32_t> frame = Draw();
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < W * H; ++i) {
        const uint32_t got = frame[i];
        const bool ok = std::abs(Channel(got, 16) - 77) <= 1 && std::abs(Channel(got, 8) - 77) <= 1 &&
                        std::abs(Channel(got, 0) - 77) <= 1;
        if (!ok && wrong++ < 5)
            ADD_FAILURE() << "pixel " << i % W << "," << i / W << ": got " << std::hex << got;
    }
    EXPECT_EQ(wrong, 0u);
}

// The shader path through our material blocks: two ramps mixed by the
// weight constants, the clouds (the placeholder, alpha 0) showing nothing.
TEST_F(EnvSkyGlTest, ShaderLayersMixByTheirWeights) {
    ShaderCaps();
    Add(WriteImage("red.tga", 0xFFFF0000));
    Add(WriteImage("blue.tga", 0xFF0000FF));
    Update({{0, 0.7f}, {1, 0.3f}});
    ASSERT_EQ(m_env->sky.m_useShaders, 1u);
    Look({0.2f, 0.1f, -1}, {0, 1, 0});
    const std::vector<uint32_t> frame = Draw();
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < W * H; ++i) {
        const uint32_t got = frame[i];
        const bool ok = std::abs(Channel(got, 16) - 178) <= 2 && Channel(got, 8) <= 1 &&
                        std::abs(Channel(got, 0) - 77) <= 2;
        if (!ok && wrong++ < 5)
            ADD_FAILURE() << "pixel " << i % W << "," << i / W << ": got " << std::hex << got;
    }
    EXPECT_EQ(wrong, 0u);
}

// The upper dome (shader path, an upper texture selected) blends its
// clouds over the layer dome at their alpha; without haze they keep their
// colour.
TEST_F(EnvSkyGlTest, UpperDomeBlendsItsCloudsOverTheLayers) {
    m_env->envGlobal.sky.layerTextures[0] = WriteImage("black.tga", 0xFF000000).c_str();
    m_env->envGlobal.sky.layerTextures[2] = WriteImage("upper.tga", 0x80FFFFFF).c_str();
    m_result.sky.skyValue0 = 0.5f;
    m_result.sky.skyValue1 = -1;
    m_result.sky.skyValue2 = 0;
    ShaderCaps();
    Update({{-1, 1}});
    ASSERT_NE(m_env->sky.domeModels[1], nullptr);
    ASSERT_EQ(m_env->sky.hasUpperLayer, 1u);
    Look({0.3f, 0.2f, -1}, {0, 1, 0});
    const std::vector<uint32_t> frame = Draw();
    const int want = 128;  // white at alpha 128/255 over black
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < W * H; ++i) {
        const uint32_t got = frame[i];
        const bool ok = std::abs(Channel(got, 16) - want) <= 2 && std::abs(Channel(got, 8) - want) <= 2 &&
                        std::abs(Channel(got, 0) - want) <= 2;
        if (!ok && wrong++ < 5)
            ADD_FAILURE() << "pixel " << i % W << "," << i / W << ": got " << std::hex << got;
    }
    EXPECT_EQ(wrong, 0u);
}

// The sun billboard stands along -sunDirection: looking there shows its
// square (half size 25000 x size at the dome's radius) over the black dome;
// looking along +sunDirection shows none of it.
TEST_F(EnvSkyGlTest, SunBillboardStandsAlongMinusSunDirection) {
    Caps(0x80000);
    m_env->envGlobal.sky.layerTextures[0] = WriteImage("black.tga", 0xFF000000).c_str();
    m_result.sky.texture = WriteImage("sun.tga", 0xFFFFFFFF).c_str();
    m_result.sky.skyValue3 = 0.2f;
    m_env->light.sunDirection = {0, -0.6f, 0.8f};
    Update({{-1, 1}});
    ASSERT_NE(m_env->sky.sunModel, nullptr);
    // Half the square's side in pixels: tan = 5000 / 33941 over the slope.
    const float half = 5000.0f / ENV_FAR_DISTANCE / SLOPE * (W / 2.0f);
    Look({0, 0.6f, -0.8f}, {0, 0, -1});
    std::vector<uint32_t> frame = Draw();
    uint32_t inside = 0, outside = 0, wrong = 0;
    for (uint32_t row = 0; row < H; ++row)
        for (uint32_t px = 0; px < W; ++px) {
            const float dx = std::fabs(float(px) - W / 2.0f), dy = std::fabs(float(row) - H / 2.0f);
            const uint32_t got = frame[row * W + px] & 0xFFFFFF;
            if (dx < half - 1.5f && dy < half - 1.5f) {
                ++inside;
                wrong += got != 0xFFFFFF;
            } else if (dx > half + 1.5f || dy > half + 1.5f) {
                ++outside;
                wrong += got != 0;
            }
        }
    EXPECT_GT(inside, 200u);
    EXPECT_GT(outside, 2000u);
    EXPECT_EQ(wrong, 0u);
    Look({0, -0.6f, 0.8f}, {0, 0, -1});
    frame = Draw();
    for (uint32_t c : frame)
        ASSERT_LT(std::max({Channel(c, 16), Channel(c, 8), Channel(c, 0)}), 200) << std::hex << c;
}

}  // namespace
