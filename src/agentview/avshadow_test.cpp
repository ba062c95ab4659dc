#include "agentview/avshadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "agentview/testsupport/avtestchar.h"
#include "base/rtl/rtlarray.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/testsupport/mapovltest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlcomptest.h"
#include "engine/model/testsupport/mdlpixtest.h"
#include "pref/print.h"

namespace {

// The user's shadow preference, put back after the test.
struct UserShadowPref {
    explicit UserShadowPref(uint32_t value) : saved(PrefGetEnumChoice(SHADOW_PREF_ENUM)) {
        PrefSetEnumChoiceInternal(SHADOW_PREF_ENUM, value, false);
    }
    ~UserShadowPref() { PrefSetEnumChoiceInternal(SHADOW_PREF_ENUM, saved, false); }
    uint32_t saved;
};

const float ORIGIN[3] = {0, 0, 0};

TEST(AvShadowTest, StrengthFadesWithDistanceUpToTheFarLimitOfThePreference) {
    struct Case {
        uint32_t pref;
        float distance;
        float limit;
    };
    const Case cases[] = {
        {4, 2000, (2500.0f - 2000.0f) / 1500.0f},  // 0.33
        {4, 1000, 1.0f},
        {4, 1750, 0.5f},
        {4, 2500, 0.0f},
        {3, 1250, 0.5f},
        {3, 2000, -1.0f},  // a negative limit: invisible
        {0, 400, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pref " << c.pref << " at " << c.distance);
        UserShadowPref pref(c.pref);
        EXPECT_EQ(ShadowGetDistanceMax(), c.pref == 4 ? 2500.0f : 1500.0f);
        HShadow s = ShadowCreate(nullptr, ORIGIN, false);
        EXPECT_FALSE(ShadowUpdate(s, nullptr, ORIGIN, 0, 0.1f, 1.0f, c.distance));
        const ShadowInfo info = ShadowGetInfo(s);
        EXPECT_NEAR(info.limit, c.limit, 1e-5f);
        // No map: full ambient light, darkness 0, so the colour is the
        // strength itself.
        const long want = c.limit > 0 ? std::lround(255.0f * c.limit) : 0;
        EXPECT_EQ(info.colour[0], want);
        EXPECT_EQ(info.colour[3], 255);
        ShadowRelease(&s);
        EXPECT_EQ(s, nullptr);
    }
}

TEST(AvShadowTest, FadeRunsOutAtItsRateAndStops) {
    HShadow s = ShadowCreate(nullptr, ORIGIN, false);
    ShadowSetFade(s, 2.0f);
    EXPECT_FLOAT_EQ(ShadowGetInfo(s).fadeRate, 0.5f);
    ShadowUpdate(s, nullptr, ORIGIN, 0, 1.0f, 1.0f, 100);
    EXPECT_FLOAT_EQ(ShadowGetInfo(s).fade, 0.5f);
    EXPECT_FLOAT_EQ(ShadowGetInfo(s).limit, 0.5f);
    ShadowUpdate(s, nullptr, ORIGIN, 0, 1.5f, 1.0f, 100);
    EXPECT_EQ(ShadowGetInfo(s).fade, 0.0f);
    EXPECT_EQ(ShadowGetInfo(s).fadeRate, 0.0f);  // stopped at 0
    EXPECT_EQ(ShadowGetInfo(s).colour[0], 0);
    // A fade of 0 seconds keeps the shadow at full strength.
    ShadowSetFade(s, 0);
    ShadowUpdate(s, nullptr, ORIGIN, 0, 5.0f, 1.0f, 100);
    EXPECT_EQ(ShadowGetInfo(s).fade, 1.0f);
    ShadowRelease(&s);
}

TEST(AvShadowTest, AnUnknownDetailIsFatal) {
    EXPECT_DEATH(ShadowSetDetail(5), "No valid case for switch variable 'value'");
}

// ---- On the OpenGL back-end: render targets, ground overlays and pixels.

// One texel of a 128 x 128 shadow target per pixel.
constexpr uint32_t GL_W = 128, GL_H = 128;
constexpr uint32_t GROUND = 0xFFC08040;
// Pixel (px, py) shows ground point (px + 100, py + 1 + 200); the ground
// lies 10 units in front of the eye.
constexpr float VIEW_SHIFT[3] = {-100, -200, 10};
constexpr float BOX_HALF = 20, BOX_HEIGHT = 40;

class AvShadowGlTest : public MdlTestGlFixture {
protected:
    // The map's one ground overlay drawn over the ground colour, seen from
    // above through the pixel view.
    std::vector<uint32_t> DrawGround() {
        GrTestGlPixelView(GL_W, GL_H, 100);
        GrTransformTranslate(GR_TRANSFORM_VIEW, VIEW_SHIFT);
        TArray<HGrModel> models;
        MapOverlayRender(m_map->map, 0, &models);
        EXPECT_EQ(models.Count(), 1u);
        if (models.Count() != 1) {
            models.Free();
            return {};
        }
        EXPECT_TRUE(GrTestGlWaitForMaterials({models[0]}));
        GrModelArraySetFrustum(models.Count(), models.Ptr());
        std::vector<uint32_t> frame = GrTestGlFrame(
            m_device, GL_W, GL_H, GROUND, [&] { GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0); });
        models.Free();
        return frame;
    }
    AvShadowGlTest() : MdlTestGlFixture(GL_W, GL_H, 100, "ksavshadowgl") {}
    void SetUp() override {
        MdlTestGlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_map = new MapOvlTestMap;
        // Ambient light of full white at intensity 1: darkness 0, so a
        // shadow's strength is its limit. The sun stands at 60 degrees.
        m_env = EnvCreateDefault(MapRect{0, 0, 6144, 6144});
        m_env->applied.light = {{255, 255, 255}, 1.0f, {255, 255, 255}, 1.0f};
        m_env->applied.sunAngle = 1.0471976f;
        m_map->map->environment = m_env;
        ShadowInit();
    }
    void TearDown() override {
        if (m_map) {
            for (HShadow &s : m_shadows)
                ShadowRelease(&s);
            ShadowShutdown();
            ShadowSetDetail(0);
            m_map->map->environment = nullptr;
            EnvDestroy(m_env);
            delete m_map;
        }
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        MdlTestGlFixture::TearDown();
    }
    // A standing quad whose cylinder 0 is radius x height and cylinder 1
    // (the blob's) of the same radius.
    HModel Model(uint32_t fileId, float radius, float height) {
        AvTestChar c;
        c.radius = radius;
        c.height = height;
        MdlExpSkeleton skeleton = AvTestCharSkeleton(c);
        skeleton.cylinders.push_back(MdlExpSkeleton::Cylinder{1, radius, height, 0.0f});
        MdlCompPart part;
        part.twoSided = true;
        part.height = height;
        const std::u16string path = MdlTestPutModel(fileId, MdlCompPartFile(part, skeleton));
        HModel h = ModelCreate(path.c_str(), ORIGIN);
        m_models.push_back(h);
        return h;
    }
    // A closed box of half-width BOX_HALF and height BOX_HEIGHT standing at
    // the origin, its textures ready.
    HModel Box(uint32_t fileId) {
        constexpr float B = BOX_HALF, HEIGHT = BOX_HEIGHT;
        AvTestChar c;
        c.radius = B;
        c.height = HEIGHT;
        MdlExpSkeleton skeleton = AvTestCharSkeleton(c);
        // Six faces, each drawn both ways; z grows downwards.
        const float z0 = 0, z1 = -HEIGHT;
        const float faces[6][4][3] = {
            {{-B, -B, z1}, {B, -B, z1}, {B, B, z1}, {-B, B, z1}},  {{-B, -B, z0}, {B, -B, z0}, {B, B, z0}, {-B, B, z0}},
            {{-B, -B, z0}, {B, -B, z0}, {B, -B, z1}, {-B, -B, z1}}, {{-B, B, z0}, {B, B, z0}, {B, B, z1}, {-B, B, z1}},
            {{-B, -B, z0}, {-B, B, z0}, {-B, B, z1}, {-B, -B, z1}}, {{B, -B, z0}, {B, B, z0}, {B, B, z1}, {B, -B, z1}},
        };
        MdlExpGeometry box;
        for (const auto &face : faces) {
            float v[4][5];
            for (int k = 0; k < 4; ++k) {
                for (int i = 0; i < 3; ++i)
                    v[k][i] = face[k][i];
                v[k][3] = float(k == 1 || k == 2);
                v[k][4] = float(k >= 2);
            }
            MdlExpGeometry quad = MdlTestTexturedQuad(0x6, v);
            if (box.geosets.empty())
                box = quad;
            else
                box.geosets.push_back(quad.geosets[0]);
        }
        const std::u16string path = MdlTestPutModel(fileId, MdlTestModelFile(box, skeleton, {u"t0"}));
        HModel model = ModelCreate(path.c_str(), ORIGIN);
        m_models.push_back(model);
        MdlTestPrepareTextures(model);
        TArray<HGrModel> parts;
        ModelUpdate(model, 0, &parts, 0);
        EXPECT_TRUE(GrTestGlWaitForMaterials(std::vector<HGrModel>(parts.Ptr(), parts.Ptr() + parts.Count())));
        parts.Free();
        return model;
    }
    HShadow Shadow(HModel model, float x, float y, bool primary = false) {
        const float at[3] = {x, y, 0};
        m_shadows.push_back(ShadowCreate(model, at, primary));
        return m_shadows.back();
    }

    MapOvlTestMap *m_map = nullptr;
    CEnvironment *m_env = nullptr;
    std::vector<HShadow> m_shadows;
};

TEST_F(AvShadowGlTest, AtDetailTwoOnlyTheNearestGetsTheTextureAfterACrossFade) {
    ASSERT_TRUE(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & 0x80000);
    ShadowSetDetail(2);
    ASSERT_EQ(ShadowGetGroupCount(), 1u);
    HModel model = Model(0x3000, 10, 72);
    // The first shadow takes the one texture; the others are blobs.
    const float far[3] = {900, 0, 0}, near[3] = {100, 0, 0}, mid[3] = {500, 0, 0};
    HShadow a = ShadowCreate(model, far, false);
    HShadow b = ShadowCreate(model, near, false);
    HShadow c = ShadowCreate(model, mid, false);
    m_shadows = {a, b, c};
    EXPECT_EQ(ShadowGetInfo(a).group, 0);
    EXPECT_NE(ShadowGetInfo(a).texture, nullptr);
    EXPECT_EQ(ShadowGetInfo(b).group, -1);
    EXPECT_EQ(ShadowGetInfo(b).texture, nullptr);
    EXPECT_NE(ShadowGetInfo(b).overlay, nullptr);

    // Ranking by distance to the origin: the nearest (b) goes to the group,
    // a to a blob, each fading out first.
    ShadowRankAll(0);
    EXPECT_EQ(ShadowGetTransitionCount(), 2u);
    EXPECT_TRUE(ShadowGetInfo(a).inTransition);
    EXPECT_EQ(ShadowGetInfo(a).targetGroup, -1);
    EXPECT_EQ(ShadowGetInfo(b).targetGroup, 0);
    EXPECT_FLOAT_EQ(ShadowGetInfo(b).fadeRate, SHADOW_CROSSFADE_RATE);
    EXPECT_FALSE(ShadowGetInfo(c).inTransition);
    // While the cross-fade runs no new ranking starts, and nothing swaps.
    const float swapped[3] = {10, 0, 0};
    ShadowUpdate(c, nullptr, swapped, 0, 0.1f, 1.0f, 100);
    ShadowRankAll(0);
    EXPECT_EQ(ShadowGetTransitionCount(), 2u);
    ShadowCompleteTransitions();
    EXPECT_EQ(ShadowGetInfo(a).group, 0);

    // A quarter second fades them out; the swap follows and they fade in.
    ShadowUpdate(a, nullptr, far, 0, 0.25f, 1.0f, 100);
    ShadowUpdate(b, nullptr, near, 0, 0.25f, 1.0f, 100);
    EXPECT_FALSE(ShadowGetInfo(a).inTransition);
    ShadowCompleteTransitions();
    EXPECT_EQ(ShadowGetTransitionCount(), 0u);
    EXPECT_EQ(ShadowGetInfo(a).group, -1);
    EXPECT_EQ(ShadowGetInfo(a).index, -1);
    EXPECT_EQ(ShadowGetInfo(a).texture, nullptr);
    EXPECT_EQ(ShadowGetInfo(b).group, 0);
    EXPECT_EQ(ShadowGetInfo(b).index, 0);
    EXPECT_FALSE(ShadowGetInfo(b).needsBlob);
    EXPECT_EQ(ShadowGetInfo(b).fade, 0.0f);
    EXPECT_FLOAT_EQ(ShadowGetInfo(b).fadeRate, -SHADOW_CROSSFADE_RATE);
    ShadowUpdate(b, nullptr, near, 0, 0.125f, 1.0f, 100);
    EXPECT_FLOAT_EQ(ShadowGetInfo(b).fade, 0.5f);
    ShadowUpdate(b, nullptr, near, 0, 0.5f, 1.0f, 100);
    EXPECT_FLOAT_EQ(ShadowGetInfo(b).fade, 1.0f);
    EXPECT_EQ(ShadowGetInfo(b).fadeRate, 0.0f);

    // A primary shadow ranks at once, first, without a cross-fade.
    HShadow p = ShadowCreate(model, far, true);
    m_shadows.push_back(p);
    EXPECT_EQ(ShadowGetInfo(p).group, 0);
    EXPECT_NE(ShadowGetInfo(p).texture, nullptr);
    EXPECT_EQ(ShadowGetInfo(b).group, -1);
    EXPECT_EQ(ShadowGetTransitionCount(), 0u);

    // Detail 0 makes every shadow a blob.
    ShadowSetDetail(0);
    EXPECT_EQ(ShadowGetGroupCount(), 0u);
    EXPECT_EQ(ShadowGetInfo(p).group, -1);
    EXPECT_EQ(ShadowGetInfo(p).texture, nullptr);
}

// A primary shadow that arrives while a cross-fade runs ranks at once and
// ends the cross-fade: its target, chosen from the old order, would take a
// texture the primary now holds.
TEST_F(AvShadowGlTest, APrimaryArrivingDuringACrossFadeEndsIt) {
    ShadowSetDetail(2);
    ASSERT_EQ(ShadowGetGroupCount(), 1u);
    HModel model = Model(0x3001, 10, 72);
    const float far[3] = {900, 0, 0}, near[3] = {100, 0, 0};
    HShadow a = Shadow(model, far[0], far[1]);
    HShadow b = Shadow(model, near[0], near[1]);
    ShadowRankAll(0);
    ASSERT_EQ(ShadowGetTransitionCount(), 2u);
    ASSERT_EQ(ShadowGetInfo(b).targetGroup, 0);
    HShadow p = Shadow(model, 500, 0, true);
    EXPECT_EQ(ShadowGetTransitionCount(), 0u);
    EXPECT_FALSE(ShadowGetInfo(a).inTransition);
    EXPECT_FALSE(ShadowGetInfo(b).inTransition);
    EXPECT_EQ(ShadowGetInfo(p).group, 0);
    EXPECT_EQ(ShadowGetInfo(p).index, 0);
    ShadowUpdate(a, nullptr, far, 0, 0.25f, 1.0f, 100);
    ShadowUpdate(b, nullptr, near, 0, 0.25f, 1.0f, 100);
    ShadowCompleteTransitions();
    EXPECT_EQ(ShadowGetInfo(p).group, 0);
    EXPECT_EQ(ShadowGetInfo(a).group, -1);
    EXPECT_EQ(ShadowGetInfo(b).group, -1);
    EXPECT_EQ(ShadowGetInfo(b).fade, 1.0f);
    // The next ranking starts from the order the primary made.
    ShadowRankAll(0);
    EXPECT_EQ(ShadowGetTransitionCount(), 0u);
}

TEST_F(AvShadowGlTest, AModelOneHundredFiftyWideNeverGetsARenderedShadow) {
    ShadowSetDetail(4);
    struct Case {
        float radius, height;
        bool large;
    };
    const Case cases[] = {{150, 72, true}, {149.5f, 72, false}, {10, 200, true}, {10, 199, false}};
    uint32_t fileId = 0x3100;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " x " << c.height);
        HShadow s = Shadow(Model(fileId++, c.radius, c.height), 0, 0);
        EXPECT_EQ(ShadowGetInfo(s).large, c.large);
        EXPECT_EQ(ShadowGetInfo(s).group, c.large ? -1 : 0);
    }
    // Ranking never hands a large model a texture, even nearest the focus.
    ShadowRankAll(0);
    ShadowCompleteTransitions();
    EXPECT_EQ(ShadowGetInfo(m_shadows[0]).group, -1);
    EXPECT_EQ(ShadowGetInfo(m_shadows[2]).group, -1);
}

// A blob of known radius under a character: the overlay darkens the ground
// by the strength inside the disc and leaves it alone outside.
TEST_F(AvShadowGlTest, BlobDarkensTheDiscUnderTheCharacter) {
    ShadowSetDetail(0);
    // Blob radius = 0.75 x cylinder 1's radius: 15.
    HModel model = Model(0x3200, 20, 72);
    const float at[3] = {148, 248, 0};
    HShadow s = Shadow(model, at[0], at[1]);
    const ShadowInfo first = ShadowGetInfo(s);
    ASSERT_NE(first.overlay, nullptr);
    const float radius = 15.0f;
    EXPECT_FLOAT_EQ(first.blobSize, radius);
    EXPECT_FLOAT_EQ(MapOvlTestObject(first.overlay)->radius, radius);
    // At 1750 units with the far preference: strength one half.
    UserShadowPref pref(4);
    ShadowUpdate(s, model, at, 0, 0, 1.0f, 1750);
    const ShadowInfo info = ShadowGetInfo(s);
    ASSERT_NEAR(info.limit, 0.5f, 1e-6f);

    const std::vector<uint32_t> frame = DrawGround();
    ASSERT_FALSE(frame.empty());
    // Black at alpha a over the ground: each channel times (1 - a / 255).
    const float keep = 1.0f - float(info.colour[0]) / 255.0f;
    // Tolerance: 3 levels per channel; a band of 1.5 pixels around the
    // disc's edge (sampling of the texture's rim) is not compared.
    uint32_t inside = 0, outside = 0, wrong = 0;
    for (uint32_t py = 0; py < GL_H; ++py)
        for (uint32_t px = 0; px < GL_W; ++px) {
            const float x = float(px) - VIEW_SHIFT[0], y = float(py) + 1.0f - VIEW_SHIFT[1];
            const float r = std::hypot(x - at[0], y - at[1]);
            const uint32_t got = frame[size_t(GL_H - 1 - py) * GL_W + px];
            uint32_t want = GROUND;
            if (r < radius - 1.5f) {
                want = 0xFF000000;
                for (int shift : {0, 8, 16})
                    want |= uint32_t(std::lround(float(GROUND >> shift & 0xFF) * keep)) << shift;
                ++inside;
            } else if (r > radius + 1.5f) {
                ++outside;
            } else {
                continue;
            }
            bool ok = true;
            for (int shift : {0, 8, 16})
                ok = ok && std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) <= 3;
            if (!ok && wrong++ < 5)
                ADD_FAILURE() << "pixel " << px << "," << py << " r " << r << std::hex << ": got 0x" << got
                              << ", want 0x" << want;
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(inside, 100u);
    EXPECT_GT(outside, 1000u);
}

// A box of half-width 20 and height 40 at detail 2: its shadow renders into
// the one 128 x 128 target, looking from the light (60 degrees up, along
// +x). Seen on the screen one texel per pixel, the lit texels fill the box's
// silhouette: 40 units across the light by 2 x 20 sin e + 40 cos e along
// it, out of a square of 2 (half + margin + height cos e) units a side.
TEST_F(AvShadowGlTest, ProjectedTargetAtDetailTwoHoldsTheBoxSilhouette) {
    ShadowSetDetail(2);
    constexpr float B = BOX_HALF, HEIGHT = BOX_HEIGHT;
    HModel model = Box(0x3300);
    HShadow s = Shadow(model, 0, 0, true);
    const ShadowInfo info = ShadowGetInfo(s);
    ASSERT_EQ(info.group, 0);
    ASSERT_NE(info.texture, nullptr);

    constexpr uint32_t N = GL_W;
    GrTestGlPixelView(N, N, 100);
    const uint32_t op = 0, white = 0xFFFFFFFF;
    HGrMaterial material = GrMaterialCreate(1, &info.texture, &op, nullptr, nullptr, nullptr, 0, 2);
    HandleRec *geometry = nullptr;
    HGrModel quad = MdlTestViewQuad(N, N, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), white, material, white, &geometry);
    bool drawn = false;
    const std::vector<uint32_t> frame = GrTestGlFrame(m_device, N, N, 0xFF0000FF, [&] {
        const float at[3] = {0, 0, 0};
        drawn = ShadowUpdate(s, model, at, 0, 0, 1.0f, 100);
        GrTestGlPixelView(N, N, 100);
        GrDeviceRenderModels(m_device, 1, &quad, 0);
    });
    HandleClose(HandleToRec(quad));
    HandleClose(geometry);
    GrMaterialClose(material);
    EXPECT_TRUE(drawn);

    // Lit: any colour; clear: black (the target's clear colour, opaque
    // over the blue background where its alpha is 0 the quad shows black
    // too, since the material does not blend).
    uint32_t lit = 0, x0 = N, x1 = 0, y0 = N, y1 = 0;
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x)
            if (frame[size_t(y) * N + x] & 0x00FFFFFF && (frame[size_t(y) * N + x] & 0x00FFFFFF) != 0x0000FF) {
                ++lit;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
    const float e = ShadowGetElevation();
    const float half = B + 10, height = HEIGHT + 10;
    const float extent = half + height * std::cos(e);
    const float texelsPerUnit = N / (2 * extent);
    const float across = 2 * B * texelsPerUnit;
    const float along = (2 * B * std::sin(e) + HEIGHT * std::cos(e)) * texelsPerUnit;
    const float w = float(x1 - x0), h = float(y1 - y0);
    SCOPED_TRACE(testing::Message() << "lit box " << x0 << ".." << x1 << " x " << y0 << ".." << y1 << ", " << lit
                                    << " texels; want " << across << " by " << along);
    // Tolerance: two texels on each side, 6 % of the area (rasterising
    // the edges).
    const bool acrossIsX = std::abs(w - across) <= std::abs(h - across);
    EXPECT_NEAR(acrossIsX ? w : h, across, 2.0f);
    EXPECT_NEAR(acrossIsX ? h : w, along, 2.0f);
    EXPECT_NEAR(float(lit), across * along, 0.06f * across * along);
}

// The same box at (150, 260) on flat ground: the ground shows its shadow
// cast along the light (60 degrees up, along +x), the rectangle from -B to
// B + H cos e / sin e down-light and from -B to B across, darkened by the
// strength; the ground around it is untouched.
TEST_F(AvShadowGlTest, ProjectedShadowLiesOnTheGroundAlongTheLight) {
    ShadowSetDetail(2);
    constexpr float B = BOX_HALF, HEIGHT = BOX_HEIGHT;
    HModel model = Box(0x3400);
    const float at[3] = {150, 260, 0};
    ModelSetPositionOnly(model, at);
    HShadow s = Shadow(model, at[0], at[1], true);
    ASSERT_EQ(ShadowGetInfo(s).group, 0);
    // At 1750 units with the far preference: strength one half.
    UserShadowPref pref(4);
    bool drawn = false;
    GrTestGlFrame(m_device, GL_W, GL_H, GROUND, [&] { drawn = ShadowUpdate(s, model, at, 0, 0, 1.0f, 1750); });
    ASSERT_TRUE(drawn);
    const ShadowInfo info = ShadowGetInfo(s);
    ASSERT_NEAR(info.limit, 0.5f, 1e-6f);

    const std::vector<uint32_t> frame = DrawGround();
    ASSERT_FALSE(frame.empty());

    const float e = ShadowGetElevation();
    const float x0 = at[0] - B, x1 = at[0] + B + HEIGHT * std::cos(e) / std::sin(e);
    const float y0 = at[1] - B, y1 = at[1] + B;
    const float keep = 1.0f - float(info.colour[0]) / 255.0f;
    // Tolerance: 3 levels per channel; a band of 2 pixels along the
    // rectangle's edges (texels of about one unit, filtered) is not
    // compared. The dark area is within 6 % of the rectangle's.
    uint32_t inside = 0, outside = 0, wrong = 0, dark = 0;
    for (uint32_t py = 0; py < GL_H; ++py)
        for (uint32_t px = 0; px < GL_W; ++px) {
            const float x = float(px) + 0.5f - VIEW_SHIFT[0], y = float(py) + 1.5f - VIEW_SHIFT[1];
            const uint32_t got = frame[size_t(GL_H - 1 - py) * GL_W + px];
            dark += (got & 0xFF) < (GROUND & 0xFF) * 3 / 4;
            uint32_t want = GROUND;
            if (x > x0 + 2 && x < x1 - 2 && y > y0 + 2 && y < y1 - 2) {
                want = 0xFF000000;
                for (int shift : {0, 8, 16})
                    want |= uint32_t(std::lround(float(GROUND >> shift & 0xFF) * keep)) << shift;
                ++inside;
            } else if (x < x0 - 2 || x > x1 + 2 || y < y0 - 2 || y > y1 + 2) {
                ++outside;
            } else {
                continue;
            }
            bool ok = true;
            for (int shift : {0, 8, 16})
                ok = ok && std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) <= 3;
            if (!ok && wrong++ < 5)
                ADD_FAILURE() << "pixel " << px << "," << py << " at " << x << "," << y << std::hex << ": got 0x"
                              << got << ", want 0x" << want;
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(inside, 1500u);
    EXPECT_GT(outside, 8000u);
    const float area = (x1 - x0) * (y1 - y0);
    EXPECT_NEAR(float(dark), area, 0.06f * area);
}

}  // namespace
