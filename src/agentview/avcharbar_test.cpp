#include "agentview/avcharbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avprefs.h"
#include "agentview/avselect.h"
#include "base/rtl/rtlarray.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/model/testsupport/mdlpixtest.h"

namespace {

TEST(AvCharBarTest, QuadsOfTheShownValue) {
    const float c = CHAR_BAR_CAP;
    struct Case {
        float value;
        CharBarQuad quads[CHAR_BAR_QUADS];
    };
    const Case cases[] = {
        {1.0f, {{0, 0, c, 2}, {c, c, 1 - 2 * c, 2}, {1 - c, 1 - c, c, 2}, {1, 1, 0, 3}}},
        {0.5f, {{0, 0, c, 2}, {c, c, 0.5f - 2 * c, 2}, {0.5f - c, 1 - c, c, 2}, {0.5f, 0.5f, 0.5f, 3}}},
        // Exactly two ends long: full ends and no middle.
        {CHAR_BAR_CAP_MIN_VALUE, {{0, 0, c, 2}, {c, c, 0, 2}, {c, 1 - c, c, 2}, {2 * c, 2 * c, 1 - 2 * c, 3}}},
        // Shorter: two halves of the value as ends, a middle of width 0.
        {0.02f, {{0, 0, 0.01f, 2}, {0.01f, 0.01f, 0, 2}, {0.01f, 0.99f, 0.01f, 2}, {0.02f, 0.02f, 0.98f, 3}}},
        // Nothing left: the whole bar is the empty row.
        {0.0f, {{0, 0, 0, 2}, {0, 0, 0, 2}, {0, 1, 0, 2}, {0, 0, 1, 3}}},
    };
    for (const Case &k : cases) {
        CharBarQuad quads[CHAR_BAR_QUADS];
        HealthBarLayout(k.value, quads);
        for (uint32_t i = 0; i < CHAR_BAR_QUADS; ++i) {
            SCOPED_TRACE(testing::Message() << "value " << k.value << " quad " << i);
            EXPECT_NEAR(quads[i].x0, k.quads[i].x0, 1e-6f);
            EXPECT_NEAR(quads[i].u0, k.quads[i].u0, 1e-6f);
            EXPECT_NEAR(quads[i].w, k.quads[i].w, 1e-6f);
            EXPECT_EQ(quads[i].row, k.quads[i].row);
        }
    }
}

TEST(AvCharBarTest, QuadVerticesAndIndices) {
    // The empty half of a bar at 0.5 in the highlighted mode.
    CharBarVertex v[4];
    HealthBarWriteQuad({0.5f, 0.5f, 0.5f, CHAR_BAR_ROW_EMPTY}, CHAR_BAR_MODE_HIGHLIGHT, v);
    const float u = 128.0f / 256, du = 126.0f / 256;
    const CharBarVertex want[4] = {
        {{0, 0, 1.5f}, {u, 98.0f / 128}, {u, 34.0f / 128}},
        {{0, 0, -1.5f}, {u, 98.0f / 128 + 0.21875f}, {u, 34.0f / 128 + 0.21875f}},
        {{0, 13.5f, 1.5f}, {u + du, 98.0f / 128}, {u + du, 34.0f / 128}},
        {{0, 13.5f, -1.5f}, {u + du, 98.0f / 128 + 0.21875f}, {u + du, 34.0f / 128 + 0.21875f}},
    };
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(v[k].position[i], want[k].position[i]);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(v[k].uv1[i], want[k].uv1[i]);
            EXPECT_FLOAT_EQ(v[k].uv2[i], want[k].uv2[i]);
        }
    }
    // The right end takes the art's right end but sits at its place in the
    // frame (set 2 follows the bar, not the art).
    HealthBarWriteQuad({0.25f, 1 - CHAR_BAR_CAP, CHAR_BAR_CAP, CHAR_BAR_ROW_FILLED}, CHAR_BAR_MODE_NORMAL, v);
    EXPECT_FLOAT_EQ(v[0].uv1[0], (252 * (1 - CHAR_BAR_CAP) + 2) / 256);
    EXPECT_FLOAT_EQ(v[0].uv2[0], (252 * 0.25f + 2) / 256);
    EXPECT_FLOAT_EQ(v[0].uv2[1], 2.0f / 128);
    EXPECT_FLOAT_EQ(v[0].position[1], 27 * 0.25f - 13.5f);

    uint16_t indices[CHAR_BAR_INDICES];
    HealthBarWriteIndices(indices);
    const uint16_t quad3[6] = {12, 14, 13, 13, 14, 15};
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(std::vector<uint16_t>(indices + 18, indices + 24), std::vector<uint16_t>(quad3, quad3 + 6));
}

TEST(AvCharBarTest, TheBarFacesTheCamera) {
    // Whatever the camera's heading, the bar's face (its local x) points back
    // at the eye, its length lies across the view and its top is up (-z).
    const MathVec2 headings[] = {{1, 0}, {0, 1}, {-0.6f, 0.8f}};
    for (const MathVec2 &c : headings) {
        float rows[3][4];
        HealthBarTransform(c, {10, 20, 30}, rows);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_FLOAT_EQ(rows[0][0], -c.x);
        EXPECT_FLOAT_EQ(rows[1][0], -c.y);
        EXPECT_FLOAT_EQ(rows[2][0], 0);
        EXPECT_FLOAT_EQ(rows[0][1] * c.x + rows[1][1] * c.y, 0);  // across the view
        EXPECT_FLOAT_EQ(rows[2][2], -1);
        EXPECT_FLOAT_EQ(rows[0][3], 10);
        EXPECT_FLOAT_EQ(rows[1][3], 20);
        EXPECT_FLOAT_EQ(rows[2][3], 30);
    }
}

// Real bars over the shared material, on character views the manager keeps.
class AvCharBarViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestLoadDefault();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        CharViewStartup();
        AvSetViewPoint({1000, 500, -116}, {1000, 1000, -116});
        m_view = new CCharView(0, AV_VIEW_CHAR, 0, 6, 0);
        m_view->m_agentId = 7;
        m_view->m_position[0] = 1000;
        m_view->m_position[1] = 1000;
        m_view->m_position[2] = 0;
        m_view->m_cylinder[1][1] = 100;
        ManagerAddView(m_view);
    }
    void TearDown() override {
        m_models.Free();
        ManagerDestroyView(m_view);
        CharViewShutdown();
        ManagerShutdown();
        SelectShutdown();
        AvMapUnload();
        MapTestUnload();
    }
    // The view's part of a render pass (no device here); the bar's and
    // pointer's placements when drawn.
    void Render(float seconds) {
        m_models.Clear();
        CharViewRenderPrepare(seconds);
        m_view->m_renderCount = 1;
        m_view->AddRenderModels(false, seconds, &m_models);
        m_bar = m_pointer = nullptr;
        for (uint32_t i = 0; i < m_models.Count(); ++i) {
            if (m_models[i] == m_view->m_healthBar.bar)
                m_bar = IGrModelGetWorldTransform(IGrModelFromHandle(m_models[i]), 0);
            if (m_models[i] == m_view->m_healthBar.pointer)
                m_pointer = IGrModelGetWorldTransform(IGrModelFromHandle(m_models[i]), 0);
        }
    }
    // The set-2 v of the bar's first vertex: the frame row of the mode.
    float FrameV() const {
        auto *set = static_cast<CIGrDynasetBuffer *>(IGrDynasetFromHandle(m_view->m_healthBar.vertexSet));
        CharBarVertex v;
        std::memcpy(&v, set->m_vertices.Ptr(), sizeof(v));
        return v.uv2[1];
    }
    static float Scale(const GrMatrix *m) {
        return std::sqrt(m->m[0][0] * m->m[0][0] + m->m[1][0] * m->m[1][0] + m->m[2][0] * m->m[2][0]);
    }

    AgentTestWorld m_world;
    CCharView *m_view = nullptr;
    TArray<HGrModel> m_models;
    const GrMatrix *m_bar = nullptr;
    const GrMatrix *m_pointer = nullptr;
};

TEST_F(AvCharBarViewTest, HighlightEnlargesTheBarAndSwapsTheFrameRow) {
    // Hurt, not hovered: a normal bar in the normal frame.
    m_view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].valueB = 0.5f;
    m_view->UpdateHealthBar();
    EXPECT_FLOAT_EQ(m_view->m_healthBar.value, 0.5f);
    Render(0);
    ASSERT_NE(m_bar, nullptr);
    EXPECT_EQ(m_pointer, nullptr);
    EXPECT_NEAR(Scale(m_bar), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m_bar->m[2][3], -116.0f);
    EXPECT_FLOAT_EQ(FrameV(), 2.0f / 128);

    SelectSetHover(7);
    Render(0);
    ASSERT_NE(m_bar, nullptr);
    EXPECT_NEAR(Scale(m_bar), CHAR_BAR_HIGHLIGHT_SCALE, 1e-5f);
    EXPECT_EQ(m_view->m_healthBar.mode, CHAR_BAR_MODE_HIGHLIGHT);
    EXPECT_FLOAT_EQ(FrameV(), 34.0f / 128);
    EXPECT_FLOAT_EQ(m_view->m_healthBar.value, 0.5f);  // the rebuild keeps the value

    SelectSetHover(0);
    Render(0);
    EXPECT_FLOAT_EQ(FrameV(), 2.0f / 128);
}

TEST_F(AvCharBarViewTest, TheTargetPointerBobsAboveTheBar) {
    SelectSetTargets(7, 0);
    // The bob angle runs at 8 rad/s: 0.25 s of rendering gives 2 rad.
    const float steps[] = {0.0f, 0.25f, 0.5f};
    float angle = 0;
    for (float seconds : steps) {
        Render(seconds);
        angle = std::fmod(angle + 8 * seconds, 6.2831855f);
        ASSERT_NE(m_bar, nullptr);
        ASSERT_NE(m_pointer, nullptr) << seconds;
        EXPECT_NEAR(m_pointer->m[2][3], -100 - 29 + 2.5f * std::sin(angle), 1e-4f) << seconds;
        EXPECT_NEAR(Scale(m_pointer), CHAR_POINTER_SCALE, 1e-5f);
        EXPECT_NEAR(Scale(m_bar), CHAR_BAR_HIGHLIGHT_SCALE, 1e-5f);
    }
    // Another target takes the pointer away.
    SelectSetTargets(0, 0);
    Render(0);
    EXPECT_EQ(m_bar, nullptr);
    EXPECT_EQ(m_pointer, nullptr);
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_FALSE(m_view->m_viewFlags & AV_VIEW_FLAG_TARGET);
}

}  // namespace

// ---- On the OpenGL back-end: the bar above a hovered character.
namespace {

// 8 pixels per unit: the highlighted bar (60.75 units) spans 486 pixels.
constexpr uint32_t GL_W = 560, GL_H = 64;
constexpr float GL_PIXELS_PER_UNIT = 8;
constexpr uint32_t GL_BACKGROUND = 0xFF204060;
constexpr float GL_CAMERA_DISTANCE = 500;

class AvCharBarGlTest : public MdlTestGlFixture {
protected:
    AvCharBarGlTest() : MdlTestGlFixture(GL_W, GL_H, 2 * GL_CAMERA_DISTANCE, "ksavcharbargl") {}
    void SetUp() override {
        MdlTestGlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // The agent world's context comes after the archive, which is
        // opened in the default one, and goes before it.
        m_world.emplace();
        MapTestLoadDefault();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        CharViewStartup();
    }
    void TearDown() override {
        if (m_world) {
            CharViewShutdown();
            ManagerShutdown();
            SelectShutdown();
            AvMapUnload();
            MapTestUnload();
            m_world.reset();
        }
        MdlTestGlFixture::TearDown();
    }
    // Looks along +x at the character's bar from GL_CAMERA_DISTANCE: world
    // -y runs right across the frame, -z up it, the bar's centre in the
    // middle; then renders the agent views and reads the frame back.
    std::vector<uint32_t> Frame(const MathVec3 &barCentre) {
        const MathVec3 eye{barCentre.x - GL_CAMERA_DISTANCE, barCentre.y, barCentre.z};
        AvSetViewPoint(eye, barCentre);
        const float w = GL_W / GL_PIXELS_PER_UNIT, h = GL_H / GL_PIXELS_PER_UNIT;
        const float rect[4] = {0, 0, w, h};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 2 * GL_CAMERA_DISTANCE);
        const float row0[4] = {0, -1, 0, barCentre.y + w / 2};
        const float row1[4] = {0, 0, -1, barCentre.z + h / 2};
        const float row2[4] = {1, 0, 0, -eye.x};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformMultiply(GR_TRANSFORM_VIEW, row0, row1, row2);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        TArray<HGrModel> models;
        const uint32_t count = ManagerRenderPass(0, &models);
        const std::vector<HGrModel> list(models.Ptr(), models.Ptr() + count);
        EXPECT_TRUE(GrTestGlWaitForMaterials(list));
        std::vector<uint32_t> frame = GrTestGlFrame(m_device, GL_W, GL_H, GL_BACKGROUND, [&] {
            GrModelArraySetFrustum(count, models.Ptr());
            GrDeviceRenderModels(m_device, count, models.Ptr(), 0);
        });
        models.Free();
        return frame;
    }
    std::optional<AgentTestWorld> m_world;
};

// A fill texel tinted by the name colour, as the first layer draws it.
uint32_t Tinted(uint32_t texel, uint32_t colour) {
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16}) {
        const uint32_t c = ((texel >> shift) & 0xFF) * ((colour >> shift) & 0xFF) / 255;
        out |= c << shift;
    }
    return out;
}

void ExpectColour(uint32_t got, uint32_t want, const char *what) {
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 3)
            << what << std::hex << ": got 0x" << got << ", want 0x" << want;
}

TEST_F(AvCharBarGlTest, HoveredCharacterShowsItsBarWithEndsMiddleAndEmptyPart) {
    auto *view = new CCharView(0, AV_VIEW_CHAR, 0, 6, 0);
    view->m_agentId = 7;
    view->m_position[0] = 1000;
    view->m_position[1] = 1000;
    view->m_position[2] = 0;
    view->m_cylinder[1][0] = 20;
    view->m_cylinder[1][1] = 100;
    ManagerAddView(view);
    const uint32_t colour = view->GetNameColour(false);
    HealthBarSetColour(&view->m_healthBar, colour);
    view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].valueB = 0.5f;
    view->UpdateHealthBar();
    SelectSetHover(7);

    const std::vector<uint32_t> frame = Frame({1000, 1000, -116});
    // Fraction f of the bar lies at x = 37 + 486 f (the bar is centred);
    // the middle row of the frame crosses the bar's middle.
    const uint32_t row = GL_H / 2;
    auto at = [&](float f) {
        const float x = (GL_W / 2.0f) + (f - 0.5f) * 27 * CHAR_BAR_HIGHLIGHT_SCALE * GL_PIXELS_PER_UNIT;
        return frame.at(size_t(row) * GL_W + uint32_t(x));
    };
    // The texels the art puts into the ends, the middle and the empty bar.
    const uint32_t cap = HealthBarFillTexel(2 + 1, 64 + 16);
    const uint32_t middle = HealthBarFillTexel(128, 64 + 16);
    const uint32_t empty = HealthBarFillTexel(128, 96 + 16);
    ASSERT_NE(cap, middle);
    // (the left end three texels in, clear of the outline)
    ExpectColour(at(3.0f / 252), Tinted(cap, colour), "left end");
    ExpectColour(at(0.25f), Tinted(middle, colour), "middle");
    ExpectColour(at(0.5f - CHAR_BAR_CAP * 0.5f), Tinted(cap, colour), "right end of the filled part");
    ExpectColour(at(0.75f), Tinted(empty, colour), "empty part");
    // Beyond both ends of the enlarged bar, and above it: the background.
    EXPECT_EQ(at(-0.03f), GL_BACKGROUND);
    EXPECT_EQ(at(1.03f), GL_BACKGROUND);
    EXPECT_EQ(frame.at(2 * GL_W + GL_W / 2), GL_BACKGROUND);
    // The highlighted frame's outline crosses the upper half of the bar: its
    // brightest pixel there is the outline's white, which no fill texel is.
    uint32_t brightest = 0;
    for (uint32_t y = 0; y < row; ++y) {
        const uint32_t c = frame.at(size_t(y) * GL_W + GL_W / 4);
        if ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) >
            (brightest & 0xFF) + (brightest >> 8 & 0xFF) + (brightest >> 16 & 0xFF))
            brightest = c;
    }
    ExpectColour(brightest, HealthBarFrameTexel(128, CHAR_BAR_ART_ROW + 2), "highlighted outline");
}

}  // namespace
