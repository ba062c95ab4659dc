// The advanced graphics panel headless in the running frame system on the
// recording device: gamma's slider scale, automatic detection, which
// settings a change rewrites, and the frame-rate list under the command
// line's limit.
#include "ui/dialog/dlgoptadvanced.h"

#include <gtest/gtest.h>

#include <vector>

#include "agentview/avprefs.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/gr/grdev.h"
#include "engine/map/mapapi.h"
#include "engine/services/postproc/postproc.h"
#include "engine/text/textapi.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "pref/print.h"

namespace {

// Notices the parent received, in order. It lives at file scope because ParentProc is a plain
// function without access to the fixture, so each test has to start from a cleared list.
std::vector<int32_t> s_heard;

// Stands in for the graphics page. Resize notices are left out, as they depend on layout and would
// blur the exact comparisons with {6}.
int32_t ParentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode != FRAME_NOTIFY_RESIZED)
            s_heard.push_back(n->notifyCode);
    }
    return FrameDefProc(hdr, msg, out);
}

// Gives each test its own frame system, property context and preferences, with a recording parent.
// A test calls Open to build the panel, and calls it again to see what a fresh panel reads back.
class DlgOptAdvancedTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        // A failed start leaves SetUp here with parent still 0, which is why TearDown checks it
        // before destroying.
        ASSERT_TRUE(Start(1024, 768));
        // The earlier context is kept so that TearDown can make it current again before destroying
        // this one.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
        // The terrain list has rows for 1 to 3, so this gives Load a row to select, and it differs
        // from the 2 and 3 the tests expect later.
        MapPrefSet(MAP_PREF_TEX_QUALITY, 1);
        parent = FrameCreate(FrameGetRoot(), 0, 1, ParentProc, 0, nullptr);
        s_heard.clear();
    }
    void TearDown() override {
        if (parent)
            FrameDestroy(parent);
        // Automatic detection may have started post-processing, which would otherwise stay on for
        // the next test.
        if (PostProcIsInitialised())
            PostProcShutdown();
        ParamReset();
        TextFlushBuffers();
        // Preferences go while the test's own property context is still current, the reverse of
        // the order in SetUp.
        PrefDestroy();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        FrameSystemTest::TearDown();
    }
public:
    // Replaces any earlier panel, so the new one runs its creation again and loads the current
    // device and preference values.
    void Open() {
        if (panel)
            FrameDestroy(panel);
        panel = FrameCreate(parent, 0, 0, DlgOptAdvancedProc, 0, u"Advanced");
    }
    FrameId Child(int32_t code) const { return FrameGetChild(panel, code); }
    // Acts like a player picking the row with this value. The select message sets the list, and
    // the notice, sent by hand, is what makes the panel apply it. A missing value fails the test
    // without stopping it.
    void Choose(int32_t code, uint32_t value) {
        const FrameId list = Child(code);
        for (uint32_t row = 0; row < CtlDropListGetCount(list); ++row) {
            if (CtlDropListGetItemData(list, row) == value) {
                FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(int32_t(row)), nullptr);
                FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, int32_t(row), 0);
                return;
            }
        }
        ADD_FAILURE() << "no row of value " << value;
    }
    // Moves the slider, then sends the change notice by hand, as Choose does for lists.
    void SlideGamma(int32_t value) {
        const FrameId slider = Child(DLG_OPT_ADVANCED_CHILD_GAMMA);
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, FrameMsgFromValue(value), nullptr);
        FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGE, 0, 0);
    }
    int32_t GammaSlider() const {
        // Starts at -1, a position outside the slider's range, so an unanswered message cannot
        // pass for position 0.
        int32_t value = -1;
        FrameSendMsg(Child(DLG_OPT_ADVANCED_CHILD_GAMMA), CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    // The value of a metric in both modes, or ~0 when they differ.
    static uint32_t Both(uint32_t metric) {
        // No test expects ~0, so two modes that differ fail the comparison.
        const uint32_t windowed = GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, metric);
        return windowed == GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric) ? windowed : ~0u;
    }
    static void SetBoth(uint32_t metric, uint32_t value) {
        for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN})
            GrDeviceSetModeMetric(nullptr, mode, metric, value);
    }

    FrameId parent = 0;
    FrameId panel = 0;
    PropContext *m_prop = nullptr;
    PropContext *m_previous = nullptr;
};

TEST_F(DlgOptAdvancedTest, TheGammaSliderSpansHalfToThreeAndAHalfAndReadsBackWhereItWasSet) {
    struct Case {
        int32_t slider;
        uint32_t fixed;
    };
    // Fixed-point gammas worked out from the scale: 0 is 0.5, 1000 is 3.5, 500 is 32768 + 98304 =
    // 131072 (2.0), and 166 is 65404, just under 1.0.
    const Case cases[] = {{0, 32768}, {1000, 229376}, {DLG_OPT_ADVANCED_GAMMA_DETECTED, 65404}, {500, 131072}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slider);
        Open();
        s_heard.clear();
        SlideGamma(c.slider);
        EXPECT_EQ(Both(GR_METRIC_GAMMA), c.fixed);
        EXPECT_EQ(PrefGetValue(DLG_OPT_GFX_VALUE_FULLSCREEN_GAMMA), c.fixed);
        EXPECT_EQ(s_heard, std::vector<int32_t>{6});
        // The second panel has only the device to read from, so this checks the way back from
        // gamma to slider position.
        Open();
        EXPECT_EQ(GammaSlider(), c.slider);
    }
    // A device without gamma shows 1.0.
    SetBoth(GR_METRIC_GAMMA, 0);
    Open();
    // No position gives exactly 1.0: the nearest, 167, gives 65601. Dropping the low eight bits
    // leaves 256 on both sides.
    EXPECT_EQ(DlgOptAdvancedGammaFromSlider(GammaSlider()) >> 8, 0x10000u >> 8);
}

TEST_F(DlgOptAdvancedTest, AutomaticDetectionRewritesEverySettingOnceWithVerticalSyncAndGammaOfOne) {
    // A device with 256 MB, post-processing and both compatibility levels 2.
    for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN}) {
        GrDeviceSetMetricValue(nullptr, mode, GR_METRIC_CAPS, 0x88C100, false);
        GrDeviceSetMetricValue(nullptr, mode, GR_METRIC_VIDEO_MEMORY, 256u << 20, false);
        GrDeviceSetMetricValue(nullptr, mode, GR_METRIC_COMPAT_LEVEL_A, 2, false);
        GrDeviceSetMetricValue(nullptr, mode, GR_METRIC_COMPAT_LEVEL_B, 2, false);
    }
    // Starting values are chosen to differ from the expected result, so a setting that detection
    // fails to write shows up. The shader level is the exception: it starts at 2 and must remain
    // 2.
    SetBoth(GR_METRIC_VSYNC, 0);
    SetBoth(GR_METRIC_GAMMA, 0x20000);
    SetBoth(GR_METRIC_SHADER_LEVEL, 2);
    SetBoth(GR_METRIC_TEXTURE_REDUCTION, 2);
    PrefSetFlag(DLG_OPT_GFX_FLAG_PLAYER_RESOLUTION, 1);
    PrefSetFlag(DLG_OPT_GFX_FLAG_NO_LOD, 1);
    Open();
    s_heard.clear();
    // Goes through the button itself, so its click notice takes the same path as a player's click.
    FrameSendMsg(Child(DLG_OPT_ADVANCED_CHILD_AUTO_DETECT), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // One notice, although many controls changed: detection fills them all before a single apply.
    EXPECT_EQ(s_heard, std::vector<int32_t>{6});
    EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), 3u);
    EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_TERRAIN_QUALITY), 3);
    EXPECT_EQ(MapPrefGet(MAP_PREF_REFLECTIONS), 3u);
    EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_REFLECTIONS), 3);
    EXPECT_EQ(AvPrefGet(AV_PREF_SHADOW_DETAIL), 2u);
    EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_SHADOW_QUALITY), 2);
    EXPECT_EQ(Both(GR_METRIC_TEXTURE_REDUCTION), 0u);
    EXPECT_EQ(PrefGetValue(DLG_OPT_GFX_VALUE_TEXTURE_LOD), 0u);
    // Detection picks no shader level; the value already in the list is written again and also
    // reaches the preference.
    EXPECT_EQ(Both(GR_METRIC_SHADER_LEVEL), 2u);
    EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_SHADER_QUALITY), 2);
    EXPECT_EQ(Both(GR_METRIC_ANISOTROPIC), 1u);
    EXPECT_EQ(PrefGetValue(DLG_OPT_GFX_VALUE_TEX_FILTER_MODE), 1u);
    EXPECT_TRUE(PostProcIsInitialised());
    EXPECT_EQ(PrefGetFlag(DLG_OPT_GFX_FLAG_POST_PROCESS), 1u);
    EXPECT_EQ(Both(GR_METRIC_VSYNC), 1u);
    EXPECT_EQ(PrefGetFlag(DLG_OPT_GFX_FLAG_VERTICAL_SYNC), 1u);
    // 0.998 in 16.16.
    EXPECT_EQ(Both(GR_METRIC_GAMMA), uint32_t(0.998 * 65536));
    EXPECT_EQ(PrefGetValue(DLG_OPT_GFX_VALUE_FULLSCREEN_GAMMA), uint32_t(0.998 * 65536));
    EXPECT_EQ(PrefGetFlag(DLG_OPT_GFX_FLAG_PLAYER_RESOLUTION), 0u);
    EXPECT_EQ(PrefGetFlag(DLG_OPT_GFX_FLAG_NO_LOD), 0u);
}

// The panel is opened before the device is changed behind its back, so its controls hold older
// values. Any write without a matching dirty bit would put those back and break the expected
// columns.
TEST_F(DlgOptAdvancedTest, AChangeRewritesTheDeviceOnlySettingsWhoseOwnControlChanged) {
    Open();
    // Outside changes the panel must not overwrite.
    SetBoth(GR_METRIC_GAMMA, 0x18000);
    SetBoth(GR_METRIC_VSYNC, 1);
    SetBoth(GR_METRIC_SHADER_LEVEL, 3);
    SetBoth(GR_METRIC_TEXTURE_REDUCTION, 2);
    struct Step {
        const char *what;
        // Receives the fixture as a pointer because a plain function pointer accepts only lambdas
        // without captures. The helpers are public so that they can be called through it.
        void (*change)(DlgOptAdvancedTest *t);
        uint32_t gamma, vsync, shader, texture;
    };
    // The steps build on each other: each row gives the full device state after its change, so
    // shader 1 from the second step stays in the rows that follow. Terrain and filtering have no
    // dirty bit and must leave all four columns alone.
    const Step steps[] = {
        {"terrain", [](DlgOptAdvancedTest *t) { t->Choose(DLG_OPT_ADVANCED_CHILD_TERRAIN, 2); }, 0x18000, 1, 3, 2},
        {"shader", [](DlgOptAdvancedTest *t) { t->Choose(DLG_OPT_ADVANCED_CHILD_SHADER, 1); }, 0x18000, 1, 1, 2},
        {"texture", [](DlgOptAdvancedTest *t) { t->Choose(DLG_OPT_ADVANCED_CHILD_TEXTURE, 1); }, 0x18000, 1, 1, 1},
        {"gamma", [](DlgOptAdvancedTest *t) { t->SlideGamma(0); }, 0x8000, 1, 1, 1},
        {"filtering",
         [](DlgOptAdvancedTest *t) {
             const FrameId box = t->Child(DLG_OPT_ADVANCED_CHILD_CHK_FILTERING);
             FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
             FrameNotifyParent(box, CTLBTN_NOTIFY_CHECKED, 0, 0);
         },
         0x8000, 1, 1, 1},
        {"vertical sync",
         [](DlgOptAdvancedTest *t) {
             const FrameId box = t->Child(DLG_OPT_ADVANCED_CHILD_CHK_VSYNC);
             FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(0), nullptr);
             FrameNotifyParent(box, CTLBTN_NOTIFY_UNCHECKED, 0, 0);
         },
         0x8000, 0, 1, 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.change(this);
        EXPECT_EQ(Both(GR_METRIC_GAMMA), s.gamma);
        EXPECT_EQ(Both(GR_METRIC_VSYNC), s.vsync);
        EXPECT_EQ(Both(GR_METRIC_SHADER_LEVEL), s.shader);
        EXPECT_EQ(Both(GR_METRIC_TEXTURE_REDUCTION), s.texture);
    }
    // Terrain and filtering are checked once at the end, which also shows that later applies kept
    // them.
    EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), 2u);
    EXPECT_EQ(Both(GR_METRIC_ANISOTROPIC), 1u);
}

TEST_F(DlgOptAdvancedTest, TheCommandLinesFrameRateLimitLocksTheList) {
    Open();
    EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_ADVANCED_CHILD_FPS)));
    // Stores a choice of the player's own first, to see below that the command line does not
    // replace it.
    Choose(DLG_OPT_ADVANCED_CHILD_FPS, 2);
    EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_FPS_LIMIT), 2);
    ParamParseCommandLineText(u"-fps=30");
    ASSERT_EQ(ParamGetValue(PARAM_FPS), 30u);
    // The parameter is looked at only while a panel is being created, so the list is locked from
    // the next panel on.
    Open();
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_ADVANCED_CHILD_FPS)));
    // It still shows the player's choice.
    const FrameId list = Child(DLG_OPT_ADVANCED_CHILD_FPS);
    EXPECT_EQ(CtlDropListGetItemData(list, uint32_t(CtlDropListGetSelection(list))), 2u);
}

}  // namespace
