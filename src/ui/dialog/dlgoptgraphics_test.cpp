// The graphics options page headless in the running frame system on the
// recording device: the resolution list built from the display's modes, what
// choosing a row does to the device, the confirmation with its count-down
// and the rollbacks, and the quality presets.
#include "ui/dialog/dlgoptgraphics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "agentview/avprefs.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "base/services/url.h"
#include "download/testsupport/dltestdlg.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/gr/grddirec.h"
#include "engine/map/mapapi.h"
#include "engine/services/postproc/postproc.h"
#include "engine/text/testsupport/texttestctx.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/dialog/dlgoptadvanced.h"

namespace {

// The display's modes: repeated sizes at several rates, one listed twice,
// and sizes or depths the page leaves out.
const DdiRecMode MODES[] = {
    {640, 480, 32, 60},    {800, 600, 16, 60},   {1024, 768, 32, 75},  {1024, 768, 32, 60},
    {1024, 768, 32, 60},   {1920, 1080, 32, 144}, {800, 600, 32, 60},  {1280, 1024, 32, 60},
    {1920, 1080, 32, 60},  {1280, 720, 32, 60},  {799, 1200, 32, 60}, {1280, 720, 24, 50},
};
struct Resolution {
    uint32_t width, height;
    std::vector<uint32_t> rates;
};
const Resolution RESOLUTIONS[] = {
    {800, 600, {0, 60}},       {1024, 768, {0, 60, 75}}, {1280, 720, {0, 50, 60}},
    {1280, 1024, {0, 60}},     {1920, 1080, {0, 60, 144}},
};
constexpr int32_t FIRST_FULLSCREEN_ROW = int32_t(DLG_OPT_GRAPHICS_WINDOWED_ROWS);
constexpr int32_t ROW_1920 = FIRST_FULLSCREEN_ROW + 4;

std::function<void()> s_action;
bool s_exited;

// Runs the test's action on a tick, inside the frame system's context.
int32_t ActionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_TICK && s_action) {
        auto action = std::move(s_action);
        s_action = nullptr;
        action();
    }
    return FrameDefProc(hdr, msg, out);
}

class DlgOptGraphicsTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        ASSERT_TRUE(Start(1024, 768));
        // Every multisample level offered.
        for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN})
            GrDeviceSetMetricValue(nullptr, mode, GR_METRIC_CAPS, 0x3C00, false);
        DdiRecSetModes(MODES, uint32_t(std::size(MODES)));
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
        MapPrefSet(MAP_PREF_TEX_QUALITY, 1);
        s_exited = false;
    }
    void TearDown() override {
        if (page && FrameIsValid(page))
            FrameDestroy(page);
        if (PostProcIsInitialised())
            PostProcShutdown();
        TextFlushBuffers();
        PrefDestroy();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        FrameSystemTest::TearDown();
    }
    void Open() { page = FrameCreate(FrameGetRoot(), 0, 1, DlgOptGraphicsProc, 0, u"Graphics"); }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }
    // The player picks a row of a list.
    void Choose(int32_t code, int32_t row) {
        const FrameId list = Child(code);
        FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(row), nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, row, 0);
    }
    int32_t Selected(int32_t code) const { return CtlDropListGetSelection(Child(code)); }
    std::vector<uint32_t> Data(int32_t code) const {
        std::vector<uint32_t> data;
        const FrameId list = Child(code);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            data.push_back(CtlDropListGetItemData(list, i));
        return data;
    }
    static uint32_t Metric(uint32_t mode, uint32_t metric) { return GrDeviceGetModeMetric(nullptr, mode, metric); }
    // Runs the action inside the frame system's event context.
    void InContext(std::function<void()> action) {
        const FrameId runner = FrameCreate(FrameGetRoot(), 0, 99, ActionProc, 0, nullptr);
        FrameRegisterMsg(runner, FRAME_MSG_TICK);
        s_action = std::move(action);
        for (int i = 0; i < 50 && s_action; ++i)
            Run(4);
        ASSERT_FALSE(s_action);
        if (FrameIsValid(runner))
            FrameDestroy(runner);
    }
    static void Click(FrameId box, int32_t button) {
        FrameSendMsg(FrameGetChild(box, button), CTLBTN_MSG_CLICK, nullptr, nullptr);
    }

    FrameId page = 0;
    PropContext *m_prop = nullptr;
    PropContext *m_previous = nullptr;
};

TEST_F(DlgOptGraphicsTest, EachResolutionIsOneRowWithItsRatesAscendingAfterTheDefault) {
    Open();
    ASSERT_TRUE(page);
    const std::vector<uint32_t> rows = Data(DLG_OPT_GRAPHICS_CHILD_RESOLUTION);
    ASSERT_EQ(rows.size(), DLG_OPT_GRAPHICS_WINDOWED_ROWS + std::size(RESOLUTIONS));
    // The windowed variants first, each with only the default rate (the
    // first is the device's variant already).
    for (int32_t row : {1, 2, 0}) {
        Choose(DLG_OPT_GRAPHICS_CHILD_RESOLUTION, row);
        EXPECT_EQ(Data(DLG_OPT_GRAPHICS_CHILD_REFRESH), std::vector<uint32_t>{0});
        EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_GRAPHICS_CHILD_REFRESH)));
        EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_FRAMELESS), uint32_t(row));
        EXPECT_EQ(PrefGetValue(DLG_OPT_GFX_VALUE_SCREEN_BORDERLESS), uint32_t(row));
        EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_WINDOWED);
        EXPECT_FALSE(Child(DLG_OPT_GRAPHICS_CHILD_CONFIRM));
    }
    // Then the sizes in order, each asking for confirmation.
    for (uint32_t i = 0; i < std::size(RESOLUTIONS); ++i) {
        const Resolution &r = RESOLUTIONS[i];
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
        Choose(DLG_OPT_GRAPHICS_CHILD_RESOLUTION, FIRST_FULLSCREEN_ROW + int32_t(i));
        EXPECT_EQ(Data(DLG_OPT_GRAPHICS_CHILD_REFRESH), r.rates);
        EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_GRAPHICS_CHILD_REFRESH)));
        EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_FULLSCREEN);
        EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), r.width);
        EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT), r.height);
        const FrameId box = Child(DLG_OPT_GRAPHICS_CHILD_CONFIRM);
        ASSERT_TRUE(box);
        Click(box, DLG_MSG_CODE_BTN_6);
        EXPECT_FALSE(Child(DLG_OPT_GRAPHICS_CHILD_CONFIRM));
    }
}

TEST_F(DlgOptGraphicsTest, TheListsShowTheDeviceAndAModeOfNoRowShowsRowZero) {
    struct Case {
        const char *what;
        uint32_t mode, variant, width, height, rate;
        int32_t row, refreshRow;
    };
    const Case cases[] = {
        {"windowed, filling the work area", GR_MODE_WINDOWED, 1, 1024, 768, 0, 1, 0},
        {"full screen at a listed size and rate", GR_MODE_FULLSCREEN, 0, 1024, 768, 75, FIRST_FULLSCREEN_ROW + 1, 2},
        {"full screen at an unlisted rate", GR_MODE_FULLSCREEN, 0, 1024, 768, 85, FIRST_FULLSCREEN_ROW + 1, 0},
        {"full screen at an unlisted size", GR_MODE_FULLSCREEN, 0, 1600, 900, 60, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GrDeviceSetModeMetric(nullptr, c.mode, GR_METRIC_FRAMELESS, c.variant);
        GrDeviceSetModeMetric(nullptr, c.mode, GR_METRIC_WIDTH, c.width);
        GrDeviceSetModeMetric(nullptr, c.mode, GR_METRIC_HEIGHT, c.height);
        GrDeviceSetModeMetric(nullptr, c.mode, GR_METRIC_REFRESH_RATE, c.rate);
        GrDeviceSetMode(nullptr, c.mode);
        Open();
        EXPECT_EQ(Selected(DLG_OPT_GRAPHICS_CHILD_RESOLUTION), c.row);
        EXPECT_EQ(Selected(DLG_OPT_GRAPHICS_CHILD_REFRESH), c.refreshRow);
        EXPECT_EQ(FrameIsEnabled(Child(DLG_OPT_GRAPHICS_CHILD_REFRESH)) != 0, c.mode == GR_MODE_FULLSCREEN && c.row);
        FrameDestroy(page);
        page = 0;
    }
}

TEST_F(DlgOptGraphicsTest, AMultisampleChangeAppliesAtOnceWithoutConfirmation) {
    Open();
    EXPECT_EQ(Data(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    Choose(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE, 3);
    EXPECT_FALSE(Child(DLG_OPT_GRAPHICS_CHILD_CONFIRM));
    EXPECT_FALSE(Child(DLG_OPT_GRAPHICS_CHILD_REFUSED));
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS), 3u);
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS), 3u);
    EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_MULTI_SAMPLE), 3);
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), 0u);
    // Kept as the row a later rollback returns to.
    EXPECT_EQ(FrameGetUserData(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE)), 3);
}

TEST_F(DlgOptGraphicsTest, AConfirmationKeptStaysAndOneRefusedOrTimedOutRollsBack) {
    struct Case {
        const char *what;
        std::function<void(FrameId box)> answer;
        bool kept;
    };
    const Case cases[] = {
        {"kept", [](FrameId box) { Click(box, DLG_MSG_CODE_BTN_6); }, true},
        {"refused", [](FrameId box) { Click(box, DLG_MSG_CODE_BTN_4); }, false},
        {"timed out",
         [](FrameId box) {
             for (uint32_t s = 1; s < DLG_OPT_GRAPHICS_CONFIRM_SECONDS; ++s)
                 FrameTimersAdvance(1);
             // Still open a second before the end, the new mode in place.
             EXPECT_TRUE(FrameIsValid(box));
             EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_FULLSCREEN);
             FrameTimersAdvance(1);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 0);
        Open();
        ASSERT_EQ(Selected(DLG_OPT_GRAPHICS_CHILD_RESOLUTION), 0);
        Choose(DLG_OPT_GRAPHICS_CHILD_RESOLUTION, ROW_1920);
        const FrameId box = Child(DLG_OPT_GRAPHICS_CHILD_CONFIRM);
        ASSERT_TRUE(box);
        EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_FULLSCREEN);
        FrameTimersAdvance(1.0f / 64);  // the count-down starts
        c.answer(box);
        EXPECT_FALSE(Child(DLG_OPT_GRAPHICS_CHILD_CONFIRM));
        EXPECT_EQ(GrDeviceGetMode(nullptr), c.kept ? GR_MODE_FULLSCREEN : GR_MODE_WINDOWED);
        EXPECT_EQ(Selected(DLG_OPT_GRAPHICS_CHILD_RESOLUTION), c.kept ? ROW_1920 : 0);
        EXPECT_EQ(FrameGetUserData(Child(DLG_OPT_GRAPHICS_CHILD_RESOLUTION)), c.kept ? ROW_1920 : 0);
        EXPECT_EQ(FrameIsEnabled(Child(DLG_OPT_GRAPHICS_CHILD_REFRESH)) != 0, c.kept);
        EXPECT_EQ(GrDeviceGetPendingState(nullptr), 0u);
        FrameDestroy(page);
        page = 0;
    }
}

TEST_F(DlgOptGraphicsTest, ClosingThePageWhileTheConfirmationWaitsRollsBack) {
    Open();
    Choose(DLG_OPT_GRAPHICS_CHILD_RESOLUTION, ROW_1920);
    ASSERT_TRUE(Child(DLG_OPT_GRAPHICS_CHILD_CONFIRM));
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_FULLSCREEN);
    FrameDestroy(page);
    page = 0;
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), 0u);
}

TEST_F(DlgOptGraphicsTest, AModeTheDeviceRefusesRollsBackAtOnceAndSaysSo) {
    DdiRecRefuseFullscreenSize(1920, 1080);
    Open();
    Choose(DLG_OPT_GRAPHICS_CHILD_RESOLUTION, ROW_1920);
    EXPECT_FALSE(Child(DLG_OPT_GRAPHICS_CHILD_CONFIRM));
    EXPECT_EQ(GrDeviceGetMode(nullptr), GR_MODE_WINDOWED);
    EXPECT_EQ(GrDeviceGetPendingState(nullptr), 0u);
    EXPECT_EQ(Selected(DLG_OPT_GRAPHICS_CHILD_RESOLUTION), 0);
    const FrameId box = Child(DLG_OPT_GRAPHICS_CHILD_REFUSED);
    ASSERT_TRUE(box);
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_CODE_TEXT)), &coded);
    EXPECT_EQ(TextWords(coded.Ptr()), TextWords(TextEncodeId(DLG_OPT_GRAPHICS_TEXT_REFUSED)));
    coded.Free();
    // The size that works is still there to choose.
    Click(box, DLG_MSG_CODE_BTN_5);
    Choose(DLG_OPT_GRAPHICS_CHILD_RESOLUTION, FIRST_FULLSCREEN_ROW + 1);
    EXPECT_TRUE(Child(DLG_OPT_GRAPHICS_CHILD_CONFIRM));
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH), 1024u);
}

TEST_F(DlgOptGraphicsTest, ARollbackThatFailsShowsTheAlertAndPostsTheExit) {
    UrlSetLanguage(0);  // the alert's link
    DownloadTestDialogs dialogs;
    ASSERT_TRUE(dialogs.Begin({[](CDownloadDlg *dlg) {
        DownloadTestPress(dlg, 0x0D);  // Enter: OK
        return true;
    }}));
    Open();
    InContext([this] {
        EventRegister(
            EVENT_EXIT, [](const EventInfo *, const void *) { s_exited = true; }, 0);
        DdiRecSetFaults(DDI_REC_FAULT_DEVICE_LOST);
        Choose(DLG_OPT_GRAPHICS_CHILD_RESOLUTION, ROW_1920);
    });
    EXPECT_EQ(dialogs.Left(), 0u);
    Run(20);
    EXPECT_TRUE(s_exited);
    DdiRecSetFaults(0);
}

TEST_F(DlgOptGraphicsTest, EachQualityPresetWritesItsSettingsAndReadsBackAsItself) {
    struct Case {
        int32_t quality;
        uint32_t terrain, reflections, shaders, filtering, shadows, texture;
        bool postProcess, playerResolution;
    };
    const Case cases[] = {
        {0, 1, 0, 1, 0, 1, 1, false, false},
        {1, 2, 1, 2, 0, 2, 0, false, false},
        {2, 3, 2, 3, 0, 3, 0, true, false},
        {3, 3, 3, 3, 1, 4, 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quality);
        Open();
        const FrameId slider = Child(DLG_OPT_GRAPHICS_CHILD_QUALITY);
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, FrameMsgFromValue(c.quality), nullptr);
        FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGE, 0, 0);
        EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), c.terrain);
        EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_TERRAIN_QUALITY), int32_t(c.terrain));
        EXPECT_EQ(MapPrefGet(MAP_PREF_REFLECTIONS), c.reflections);
        EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_REFLECTIONS), int32_t(c.reflections));
        EXPECT_EQ(AvPrefGet(AV_PREF_SHADOW_DETAIL), c.shadows);
        EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_SHADOW_QUALITY), int32_t(c.shadows));
        EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_SHADER_QUALITY), int32_t(c.shaders));
        EXPECT_EQ(PrefGetValue(DLG_OPT_GFX_VALUE_TEX_FILTER_MODE), c.filtering);
        EXPECT_EQ(PrefGetValue(DLG_OPT_GFX_VALUE_TEXTURE_LOD), c.texture);
        for (uint32_t mode : {GR_MODE_WINDOWED, GR_MODE_FULLSCREEN}) {
            EXPECT_EQ(Metric(mode, GR_METRIC_SHADER_LEVEL), c.shaders);
            EXPECT_EQ(Metric(mode, GR_METRIC_ANISOTROPIC), c.filtering);
            EXPECT_EQ(Metric(mode, GR_METRIC_TEXTURE_REDUCTION), c.texture);
        }
        EXPECT_EQ(PostProcIsInitialised(), c.postProcess);
        EXPECT_EQ(PrefGetFlag(DLG_OPT_GFX_FLAG_POST_PROCESS), uint32_t(c.postProcess));
        EXPECT_EQ(PrefGetFlag(DLG_OPT_GFX_FLAG_PLAYER_RESOLUTION), uint32_t(c.playerResolution));
        // The advanced panel was told to show the preset.
        const FrameId advanced = Child(DLG_OPT_GRAPHICS_CHILD_ADVANCED);
        const FrameId terrain = FrameGetChild(advanced, DLG_OPT_ADVANCED_CHILD_TERRAIN);
        EXPECT_EQ(CtlDropListGetItemData(terrain, uint32_t(CtlDropListGetSelection(terrain))), c.terrain);
        FrameDestroy(page);
        // A page opened afresh reads the preset back from the settings.
        Open();
        int32_t shown = -1;
        FrameSendMsg(Child(DLG_OPT_GRAPHICS_CHILD_QUALITY), CTL_SLIDER_MSG_GET_VALUE, nullptr, &shown);
        EXPECT_EQ(shown, c.quality);
        FrameDestroy(page);
        page = 0;
    }
}

TEST_F(DlgOptGraphicsTest, TheInterfaceSizeIsChosenOnlyOnAScreenAbove800By600) {
    struct Case {
        uint32_t width, height;
        int32_t scale;
        int32_t row;
        bool enabled;
    };
    // Rows: -1, 0, 1, 2.
    const Case cases[] = {{1024, 768, 1, 2, true}, {1024, 768, -1, 0, true}, {800, 768, 1, 0, false},
                          {1024, 600, 2, 0, false}};
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.scale));
        FrameSetUiScale(c.scale);
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WIDTH, c.width);
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, c.height);
        FrameBroadcastSystemMsg(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
        EXPECT_EQ(Selected(DLG_OPT_GRAPHICS_CHILD_SCALE), c.row);
        EXPECT_EQ(FrameIsEnabled(Child(DLG_OPT_GRAPHICS_CHILD_SCALE)) != 0, c.enabled);
    }
    FrameSetUiScale(0);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1024);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 768);
    FrameBroadcastSystemMsg(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
    Choose(DLG_OPT_GRAPHICS_CHILD_SCALE, 3);
    EXPECT_EQ(FrameGetUiScale(), 2);
    EXPECT_EQ(PrefGetEnum(DLG_OPT_GFX_ENUM_UI_SCALE), 2);
    FrameSetUiScale(0);
}

TEST_F(DlgOptGraphicsTest, FullScreenDialogModeLocksMultisamplingWhenTheInputMethodOpens) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 1024);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, 768);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, 2);
    GrDeviceSetMode(nullptr, GR_MODE_FULLSCREEN);
    Open();
    EXPECT_EQ(Selected(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE), 2);
    EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE)));
    // As the frame system does when the input method's window opens.
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_DIALOG_MODE, 1);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, 0);
    const FrameMsgImeStateChanged other{0, 2};
    FrameBroadcastSystemMsg(FRAME_MSG_IME_STATE_CHANGED, &other, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE)));
    const FrameMsgImeStateChanged open{2, 3};
    FrameBroadcastSystemMsg(FRAME_MSG_IME_STATE_CHANGED, &open, nullptr);
    EXPECT_EQ(Selected(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE), 0);
    EXPECT_FALSE(FrameIsEnabled(Child(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE)));
    // A change then reaches the windowed mode only.
    Choose(DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE, 1);
    EXPECT_EQ(Metric(GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS), 1u);
    EXPECT_EQ(Metric(GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS), 0u);
}

}  // namespace
