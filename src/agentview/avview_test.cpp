/*
 * Checks the agent view in two stages: first the free functions for turning, fading, nearness and
 * tag state, then CAgentView objects through small derived classes. The tag tests change view
 * flags and compare the notices that recorders catch, in order and field by field. The later tests
 * set a view's fields directly and read back hits, frame, scale and opacity. The last one sends a
 * view through the manager's render pass and compares pixels. View point and mode are set outside
 * the view, so they must be in place before UpdateFade runs.
 */
#include "agentview/avview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "agentview/avmanager.h"
#include "agentview/avprefs.h"
#include "base/rtl/rtlarray.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlpixtest.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;

TEST(AvTurnTest, TurnRates) {
    AvTurn t{};
    // Half a turn starts at 20 rad/s.
    ASSERT_TRUE(AvTurnStep(0, {1, 0}, {-1, 0}, 0.01f, &t));
    // The rate is proportional to the angle left: pi x 6.3662 = 20 rad/s, and over 0.01 s that
    // gives 0.2 rad.
    EXPECT_NEAR(t.angle, 0.2f, 1e-4f);
    EXPECT_TRUE(t.left);
    // A small turn runs at the 5 rad/s minimum and never overshoots.
    const MathVec2 target{std::cos(0.1f), std::sin(0.1f)};
    ASSERT_TRUE(AvTurnStep(0, {1, 0}, target, 0.01f, &t));
    // 0.1 rad left would give only 0.64 rad/s, so the 5 rad/s minimum applies: 5 x 0.01 = 0.05. In
    // the next call a full second would allow 5 rad, and the step is cut to the 0.1 that remains.
    EXPECT_NEAR(t.angle, 0.05f, 1e-5f);
    ASSERT_TRUE(AvTurnStep(0, {1, 0}, target, 1.0f, &t));
    EXPECT_NEAR(t.angle, 0.1f, 1e-5f);
    // Below one degree it snaps to the target vector.
    const MathVec2 close{std::cos(-0.01f), std::sin(-0.01f)};
    // 0.01 rad is under the 0.01745 snap limit. At the minimum rate 0.001 s would cover just 0.005
    // rad, so exact equality with the target proves the snap.
    ASSERT_TRUE(AvTurnStep(0, {1, 0}, close, 0.001f, &t));
    EXPECT_EQ(t.facing.x, close.x);
    EXPECT_EQ(t.facing.y, close.y);
    EXPECT_FALSE(t.left);
    // A zero facing means (1, 0); already there, nothing turns.
    EXPECT_FALSE(AvTurnStep(0, {1, 0}, {0, 0}, 0.01f, &t));
    // Facing +y with the default target (1, 0), the angle has to fall from pi/2 to 0, which is a
    // turn to the right.
    ASSERT_TRUE(AvTurnStep(PI / 2, {0, 1}, {0, 0}, 0.01f, &t));
    EXPECT_FALSE(t.left);
    // The shorter way round crosses pi.
    ASSERT_TRUE(AvTurnStep(3.0f, {std::cos(3.0f), std::sin(3.0f)}, {std::cos(-3.0f), std::sin(-3.0f)}, 0.001f, &t));
    // From 3.0 up across pi to -3.0 is 2 pi - 6 = 0.283 rad, against 6 rad the other way. The
    // minimum rate applies again, so the step is 5 x 0.001 = 0.005.
    EXPECT_TRUE(t.left);
    EXPECT_NEAR(t.angle, 3.005f, 1e-4f);
}

TEST(AvTurnTest, FadeByDistance) {
    EXPECT_EQ(AvFadeOpacity(4750, 255), 255);
    // 4875 is the middle of the 4750 to 5000 fade band, so half of the base opacity is left; 127.5
    // comes out as 127.
    EXPECT_EQ(AvFadeOpacity(4875, 255), 127);
    EXPECT_EQ(AvFadeOpacity(4875, 100), 50);
    EXPECT_EQ(AvFadeOpacity(5000, 255), 0);
    EXPECT_EQ(AvFadeOpacity(5000.5f, 255), 0);
    EXPECT_EQ(AvFadeOpacity(100, 80), 80);
}

TEST(AvTurnTest, NearTheFocusPoint) {
    const float at[3] = {1500, 0, 0}, inside[3] = {1000, 1000, 100}, above[3] = {0, 0, -1499.9f};
    EXPECT_FALSE(AvIsNear(at, {0, 0, 0}));
    // The distance uses all three axes: sqrt(1000² + 1000² + 100²) is about 1418, below 1500.
    EXPECT_TRUE(AvIsNear(inside, {0, 0, 0}));
    EXPECT_TRUE(AvIsNear(above, {0, 0, 0}));
}

TEST(AvTurnTest, TagStates) {
    struct Case {
        uint32_t flags;
        bool shown, dimmed;
    } cases[] = {
        {0, false, false},
        {AV_VIEW_FLAG_HOVER, true, false},
        {AV_VIEW_FLAG_HOVER | AV_VIEW_FLAG_NO_INTERFACE, false, false},
        {AV_VIEW_FLAG_NEAR | AV_VIEW_FLAG_FILTER_B, true, true},
        {AV_VIEW_FLAG_NEAR | AV_VIEW_FLAG_FILTER_B | AV_VIEW_FLAG_NO_PASSIVE_TAG, false, false},
        {AV_VIEW_FLAG_NEAR | AV_VIEW_FLAG_FILTER_B | AV_VIEW_FLAG_FILTER_A, true, false},
        {AV_VIEW_FLAG_NEAR, false, false},
    };
    // The table fixes the precedence: NO_INTERFACE hides even a hovered tag, NEAR needs a filter
    // bit to show anything, FILTER_B alone shows it dimmed, and adding FILTER_A brings full
    // strength.
    for (const Case &c : cases) {
        const AvTagState s = AvGetTagState(c.flags);
        EXPECT_EQ(s.shown, c.shown) << c.flags;
        EXPECT_EQ(s.dimmed, c.dimmed) << c.flags;
    }
}

// A detached view with a name tag of its own.
class TagView : public CAgentView {
public:
    // The base is built with agent id 0 and the id is written afterwards, so notices carry the
    // number the test chose.
    explicit TagView(uint32_t id) : CAgentView(0, AV_VIEW_GADGET) { m_agentId = id; }
    void GetNameTag(AvNameTag *tag, AvNameTag *tip) override {
        // Either pointer may be null when a caller wants only one of the two descriptions.
        if (tag)
            *tag = {u"name", 0, 0xFF00FF00, 0x8000FF00, 3};
        if (tip)
            *tip = {u"tip", 1, 0xFFFFFFFF, 0, 4};
    }
    bool AddRenderModels(bool, float, TArray<HGrModel> *) override { return false; }
};

class AvTagNoticeTest : public ::testing::Test {
protected:
    // Copies the text pointers, not the characters, so the texts must outlive the notice. The
    // string literals of TagView do, which lets a test read them after the view is gone.
    static AvTagNotice Record(const FrameTestNotice &n) {
        AvTagNotice r;
        EXPECT_GE(n.bytes.size(), sizeof(r));
        std::memcpy(&r, n.bytes.data(), sizeof(r));
        return r;
    }
    // The agent id is the first word of the full tag record and the whole content of a hide
    // notice, so this works for all three kinds.
    static uint32_t Word(const FrameTestNotice &n) {
        uint32_t w = 0;
        std::memcpy(&w, n.bytes.data(), sizeof(w));
        return w;
    }
};

TEST_F(AvTagNoticeTest, FlagChangesRaiseNoticesInOrder) {
    // The hide notice carries the agent id only.
    FrameTestRecorder order({AV_MSG_TAG_SHOW, AV_MSG_TAG_HIDE, AV_MSG_TAG_UPDATE}, sizeof(uint32_t));
    // Hide notices are left out here because they are shorter than the record this recorder
    // copies.
    FrameTestRecorder rec({AV_MSG_TAG_SHOW, AV_MSG_TAG_UPDATE}, sizeof(AvTagNotice));
    {
        // The inner scope destroys the view while both recorders are still listening, so the
        // destructor's hide notice is caught too.
        TagView view(42);
        view.SetFlags(AV_VIEW_FLAG_NEAR, true);  // hidden still: nothing
        EXPECT_TRUE(order.notices.empty());
        view.SetFlags(AV_VIEW_FLAG_FILTER_B, true);  // shown dimmed
        view.SetFlags(AV_VIEW_FLAG_FILTER_B, true);  // no change: nothing
        view.SetFlags(AV_VIEW_FLAG_HOVER, true);     // full strength, hovered
        view.SetFlags(AV_VIEW_FLAG_NO_INTERFACE | AV_VIEW_FLAG_TARGET, true);  // hidden, though the style changed
        view.SetFlags(AV_VIEW_FLAG_NO_INTERFACE, false);  // shown again
    }  // the destructor takes the shown tag away
    ASSERT_EQ(order.Ids(), (std::vector<uint32_t>{AV_MSG_TAG_SHOW, AV_MSG_TAG_UPDATE, AV_MSG_TAG_HIDE,
                                                  AV_MSG_TAG_SHOW, AV_MSG_TAG_HIDE}));
    for (const FrameTestNotice &n : order.notices)
        EXPECT_EQ(Word(n), 42u);
    // Show, update and the second show; the two hides went only to the other recorder.
    ASSERT_EQ(rec.notices.size(), 3u);
    const AvTagNotice dimmed = Record(rec.notices[0]);
    EXPECT_EQ(dimmed.agentId, 42u);
    EXPECT_EQ(dimmed.strong, 0u);
    EXPECT_EQ(dimmed.strongAgain, 0u);
    EXPECT_EQ(std::u16string(dimmed.text), u"name");
    EXPECT_EQ(dimmed.style, -6);
    EXPECT_EQ(dimmed.colour, 0x8000FF00u);
    EXPECT_EQ(dimmed.extra, 3u);
    EXPECT_EQ(dimmed.hovered, 0u);
    // The tip travels only with a hovered tag; the next record, sent after HOVER was set, carries
    // it.
    EXPECT_EQ(dimmed.tipText, nullptr);

    const AvTagNotice hovered = Record(rec.notices[1]);
    EXPECT_EQ(hovered.strong, 1u);
    EXPECT_EQ(hovered.style, -4);
    EXPECT_EQ(hovered.colour, 0xFF00FF00u);
    EXPECT_EQ(hovered.hovered, 0x100u);
    EXPECT_EQ(std::u16string(hovered.tipText), u"tip");
    EXPECT_EQ(hovered.tipColour, 0xFFFFFFFFu);
    EXPECT_EQ(hovered.tipExtra, 4u);

    // TARGET and HOVER are both set by now, and hover decides the style: -4, not the -5 of a tag
    // that is only targeted.
    EXPECT_EQ(Record(rec.notices[2]).style, -4);
}

TEST_F(AvTagNoticeTest, ForcedRefreshResendsAnUnchangedTag) {
    FrameTestRecorder order({AV_MSG_TAG_SHOW, AV_MSG_TAG_HIDE, AV_MSG_TAG_UPDATE}, sizeof(uint32_t));
    FrameTestRecorder rec({AV_MSG_TAG_SHOW, AV_MSG_TAG_UPDATE}, sizeof(AvTagNotice));
    TagView view(7);
    view.SetFlags(AV_VIEW_FLAG_TARGET, true);
    // Equal old and new flags send nothing unless force is set, so only the second call adds an
    // update.
    view.RefreshNameTag(view.m_viewFlags, view.m_viewFlags, false);
    view.RefreshNameTag(view.m_viewFlags, view.m_viewFlags, true);
    EXPECT_EQ(rec.Ids(), (std::vector<uint32_t>{AV_MSG_TAG_SHOW, AV_MSG_TAG_UPDATE}));
    EXPECT_EQ(Record(rec.notices[1]).style, -5);
    // TARGET was the only bit showing this tag, so clearing it must hide the tag.
    view.SetFlags(AV_VIEW_FLAG_TARGET, false);
    EXPECT_EQ(order.Ids().back(), AV_MSG_TAG_HIDE);
}

TEST(AvViewTest, RayTestUsesTheMainCylinderAndOpacity) {
    TagView view(3);
    view.m_position[0] = 100;
    view.m_position[1] = 0;
    view.m_position[2] = -10;
    // Row 1 of the cylinders is the one the ray test uses: radius 20 and height 80. Up is negative
    // z, so it reaches from z -10 to z -90.
    view.m_cylinder[1][0] = 20;
    view.m_cylinder[1][1] = 80;
    float d = 1000;
    EXPECT_TRUE(view.HitTestRay({0, 0, -50}, {1, 0, 0}, &d));
    // The ray along x meets the near side at 100 - 20 = 80. A hit overwrites d, so it is set again
    // before each call.
    EXPECT_NEAR(d, 80, 1e-3f);
    d = 1000;
    EXPECT_FALSE(view.HitTestRay({0, 0, -100}, {1, 0, 0}, &d));  // above the top at z -90
    view.m_opacity = 0;
    d = 1000;
    EXPECT_FALSE(view.HitTestRay({0, 0, -50}, {1, 0, 0}, &d));
    float weight = 1;
    // This mask contains the gadget bit 0x200 and the later one does not. Zero opacity stops the
    // ray test but not the filter match.
    EXPECT_TRUE(view.MatchesFilter(0x301FE80, &weight));
    EXPECT_EQ(weight, 0.0f);
    EXPECT_FALSE(view.MatchesFilter(0x1F808, &weight));
}

TEST(AvViewTest, GroundAlignedFrame) {
    TagView view(3);
    view.m_facing[0] = 0;
    view.m_facing[1] = 1;
    view.m_viewFlags |= AV_VIEW_FLAG_GROUND_ALIGN;
    const float s = std::sqrt(0.5f);
    // With up at negative z, level forward (0, 1, 0) should tilt to about (0, 0.707, -0.707), at
    // right angles to the normal.
    view.UpdateFrame({0, -s, -s});  // the ground rises towards +y
    EXPECT_EQ(view.m_up.y, -s);
    const MathVec3 &f = view.m_forward;
    EXPECT_NEAR(f.x * view.m_up.x + f.y * view.m_up.y + f.z * view.m_up.z, 0, 1e-2f);
    EXPECT_NEAR(f.x * f.x + f.y * f.y + f.z * f.z, 1, 2e-2f);
    EXPECT_LT(f.z, 0);  // it looks up the slope
    view.m_viewFlags &= ~AV_VIEW_FLAG_GROUND_ALIGN;
    view.UpdateFrame({0, -s, -s});  // level without a model that follows the slope
    EXPECT_EQ(view.m_up.z, -1);
    EXPECT_EQ(view.m_forward.y, 1);
}

TEST(AvViewTest, ScaleAndFadeWithCameraDistance) {
    TagView view(3);
    view.m_cylinder[1][0] = 10;
    view.m_cylinder[1][1] = 50;
    view.SetScale(2, false);
    // Scaling replaces the previous factor instead of adding to it: the height goes from 50 to 100
    // at scale 2, then back to 50 at scale 1.
    EXPECT_EQ(view.m_cylinder[1][0], 20);
    view.SetScale(0, false);  // 0 means 1.0
    EXPECT_EQ(view.m_cylinder[1][1], 50);

    view.SetBaseOpacity(200);
    struct Case {
        float distance;
        uint8_t opacity;
    } cases[] = {{4750, 200}, {4875, 100}, {5001, 0}, {100, 200}};
    // The last case comes after the view has faded out fully, which shows that opacity is worked
    // out from the base each time and not from its last value.
    for (const Case &c : cases) {
        AvSetViewPoint({c.distance, 0, 0}, {0, 0, 0});
        view.UpdateFade();
        EXPECT_EQ(view.m_opacity, c.opacity) << c.distance;
    }
    float d = 10000;
    AvSetViewPoint({5001, 0, 0}, {0, 0, 0});
    view.UpdateFade();
    // The ray runs through the middle of the cylinder, so only the zero opacity can make it miss.
    EXPECT_FALSE(view.HitTestRay({-50, 0, -1}, {1, 0, 0}, &d));
    // In a cut-scene a view without its own fade shows at full strength.
    ManagerSetMode(AV_MODE_CUTSCENE);
    AvSetViewPoint({0, 0, 0}, {1, 0, 0});
    view.UpdateFade();
    // The base opacity of 200 is ignored here as well; it counts again once the view has its own
    // fade.
    EXPECT_EQ(view.m_opacity, 255);
    view.SetOwnFade(true);
    view.UpdateFade();
    EXPECT_EQ(view.m_opacity, 200);
    // The mode belongs to the manager and outlives this view, so it must be cleared for the tests
    // that follow.
    ManagerClearMode(AV_MODE_CUTSCENE);
}

}  // namespace

// ---- On the OpenGL back-end: a view fading with the camera distance.
namespace {

constexpr uint32_t GL_W = 16, GL_H = 16;
constexpr uint32_t GL_BACKGROUND = 0xFF204060;

// A gadget view at (8, 8) holding a wide flat quad; it fades and collects its
// model as every derived view does.
class GlView : public CAgentView {
public:
    GlView() : CAgentView(0, AV_VIEW_GADGET) {
        m_agentId = 1;
        m_position[0] = 8;
        m_position[1] = 8;
        m_position[2] = 100;
    }
    bool AddRenderModels(bool, float seconds, TArray<HGrModel> *models) override {
        UpdateFade();
        // Leaving before ModelUpdate keeps a fully faded view out of the model list, so nothing of
        // it is drawn.
        if (!m_opacity || !m_model)
            return false;
        ModelUpdate(m_model, seconds, models, 0);
        return true;
    }
};

class AvViewGlTest : public MdlTestGlFixture {
protected:
    AvViewGlTest() : MdlTestGlFixture(GL_W, GL_H, 200, "ksavviewgl") {}
    void SetUp() override {
        MdlTestGlFixture::SetUp();
        // The manager starts after the base fixture and shuts down before it. The rectangle has to
        // contain the view's position (8, 8).
        ManagerStartupRect(MapRect{-8192, -8192, 8192, 8192});
    }
    void TearDown() override {
        ManagerShutdown();
        MdlTestGlFixture::TearDown();
    }
    // The frame's centre pixel with the camera `distance` from the view.
    uint32_t CentreAt(const CAgentView *view, float distance) {
        const float z = view->m_position[2];
        // The eye is moved along x alone, at the view's height, so the fade sees exactly
        // `distance`.
        AvSetViewPoint({8 + distance, 8, z}, {8, 8, z});
        TArray<HGrModel> models;
        // The pass calls the view's AddRenderModels, which refreshes m_opacity; the test reads
        // that field after each CentreAt. Zero seconds keep time from advancing.
        const uint32_t count = ManagerRenderPass(0.0f, &models);
        const std::vector<uint32_t> frame = GrTestGlFrame(m_device, GL_W, GL_H, GL_BACKGROUND, [&] {
            GrModelArraySetFrustum(count, models.Ptr());
            GrDeviceRenderModels(m_device, count, models.Ptr(), 0);
        });
        // The drawing callback uses the array's pointer, so the array is freed only after the
        // frame is done.
        models.Free();
        return frame.at((GL_H / 2) * GL_W + GL_W / 2);
    }
};

uint32_t Channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

TEST_F(AvViewGlTest, AViewAt4875UnitsIsDrawnAtHalfOpacity) {
    const std::string dir = m_files.Dir() + "/white.atex";
    const std::u16string texture(dir.begin(), dir.end());
    MdlTestWriteAtex(texture, 8, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    // Far wider than the view, at the view's own height whichever way the
    // placement turns it.
    const float v[4][5] = {{-500, -500, 0, 0, 1}, {500, -500, 0, 1, 1}, {500, 500, 0, 1, 0}, {-500, 500, 0, 0, 0}};
    const std::u16string path =
        MdlTestPutModel(0x7401, MdlTestModelFile(MdlTestTexturedQuad(0x6, v), MdlExpSkeleton{}, {texture}));
    const float origin[3] = {0, 0, 0};
    HModel model = ModelCreate(path.c_str(), origin);
    m_models.push_back(model);
    MdlTestPrepareTextures(model);
    auto *view = new GlView;
    ManagerAddView(view);
    view->SetModel(model);

    ASSERT_NE(CentreAt(view, 4750), GL_BACKGROUND);
    EXPECT_EQ(view->m_opacity, 255);
    // One unit further the model is drawn blended (opacity 254): the colour
    // that blends.
    const uint32_t full = CentreAt(view, 4751);
    EXPECT_EQ(view->m_opacity, 254);
    const uint32_t half = CentreAt(view, 4875);
    EXPECT_EQ(view->m_opacity, 127);
    for (int shift : {0, 8, 16}) {
        // Source-over blending at opacity 127: a channel of 255 over the background's 0x60 gives
        // (255 x 127 + 96 x 128) / 255, about 175. The tolerance of 4 covers rounding and the fact
        // that `full` was itself drawn at 254.
        const float want = (float(Channel(full, shift)) * 127 + float(Channel(GL_BACKGROUND, shift)) * 128) / 255;
        EXPECT_NEAR(float(Channel(half, shift)), want, 4.0f) << shift;
    }
    EXPECT_EQ(CentreAt(view, 5001), GL_BACKGROUND);
    EXPECT_EQ(view->m_opacity, 0);
}

}  // namespace
