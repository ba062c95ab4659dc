/*
 * Starts the interface inside an event context on a recording graphics back-end and checks which
 * display modes it asked for, which alerts opened and which settings ended up in force. SetUp
 * installs the fakes, a test fills s_options, s_accept, s_before and s_after, and Start creates a
 * context whose create handler runs s_before, UiInitialize and s_after in that order. The handlers
 * are plain functions, so they share these file-level variables with the test and hand the result
 * back through s_result. Stop drains the context and resets the frame side, so a test can start
 * again with the preferences it left.
 */
#include "ui/uiapi.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/os/install/ininstall.h"
#include "agentview/avprefs.h"
#include "agentview/avshadow.h"
#include "base/os/install/testsupport/intestroot.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "base/rtl/rtlprop.h"
#include "base/services/url.h"
#include "download/dldlg.h"
#include "download/testsupport/dltestdlg.h"
#include "engine/event/evtapi.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frinit.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/dx9/record/dxrec.h"
#include "engine/map/mapapi.h"
#include "main/maincli.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "net/cli/gcapi.h"
#include "engine/text/textapi.h"
#include "pref/print.h"
#include "ui/uidefs.h"
#include "ui/uilanguage.h"

namespace {
// The prefix tells which preference accessor takes the number: FLAG goes with PrefSetFlag, ENUM
// with PrefSetEnum and VALUE with PrefSetValue.
constexpr uint32_t FLAG_WINDOWED = 46;
constexpr uint32_t FLAG_VERTICAL_SYNC = 65;
constexpr uint32_t FLAG_WINDOWED_FULLSCREEN = 83;
constexpr uint32_t ENUM_FPS_LIMIT = 7;
constexpr uint32_t VALUE_LAST_DEVICE = 12;
constexpr uint32_t VALUE_SCREEN_BORDERLESS = 38;

// What the display was asked for, in order (repeats of one set collapsed).
struct Tried {
    // For a windowed attempt Filter stores 0 as width, height and format, so two windowed attempts
    // compare equal whatever size the window had.
    bool windowed;
    uint32_t width, height, format;
    bool operator==(const Tried &o) const {
        return windowed == o.windowed && width == o.width && height == o.height && format == o.format;
    }
};
std::vector<Tried> s_tried;
// Null accepts every mode. It is a plain function pointer, so a lambda assigned to it cannot
// capture.
bool (*s_accept)(const Tried &);
ClientOptions s_options;
// Start sets this to -1 first, which tells a create handler that did not run from a start-up that
// failed with 0.
int32_t s_result;
// Run inside the context before and after the start-up (the preferences
// are set on the context's thread).
std::function<void()> s_before, s_after;

// googletest finds this overload through the argument's namespace and uses it in failure messages:
// a full-screen attempt prints as F1024x768/22, a windowed one as W0x0/0.
void PrintTo(const Tried &t, std::ostream *os) {
    *os << (t.windowed ? "W" : "F") << t.width << "x" << t.height << "/" << t.format;
}

// The recording back-end asks this about the presentation parameters; returning false refuses the
// mode and pushes the start-up on to its next choice.
bool Filter(const D3DPRESENT_PARAMETERS &pp) {
    Tried t{pp.Windowed != 0, pp.Windowed ? 0 : pp.BackBufferWidth, pp.Windowed ? 0 : pp.BackBufferHeight,
            pp.Windowed ? 0 : pp.BackBufferFormat};
    // Only a repeat of the last entry is dropped. A mode tried again after a different one is
    // listed a second time, so the order of the chain stays visible.
    if (s_tried.empty() || !(s_tried.back() == t))
        s_tried.push_back(t);
    return !s_accept || s_accept(t);
}

// This also runs after a failed start-up, because UiInitialize posts the exit event then, so
// UiDestroy has to cope with an interface that came up only in part.
void OnExit(const EventInfo *, const void *) {
    UiDestroy();
}
void OnCreate(const EventInfo *, const void *) {
    // Registered before UiInitialize so that an exit posted during a failing start-up finds its
    // handler.
    EventRegister(EVENT_EXIT, OnExit, 0);
    if (s_before)
        s_before();
    s_result = UiInitialize(nullptr, &s_options);
    if (s_after)
        s_after();
}

// Start-ups of the interface on the recording back-end, each in an event
// context of its own; the preferences live across the starts of a test.
class UiStart : public testing::Test {
protected:
    void SetUp() override {
        ParamReset();
        InstallResetForTest();
        ClientInstallInit();
        UrlSetLanguage(0);  // the alerts' links
        EvtFakeInstall();
        EventSchedulerReset();
        // The preferences are opened here and closed in TearDown, not in Start and Stop. That is
        // what lets a second start see what the first one stored.
        PrefInitialize();
        DxRecReset();
        // A renderer that reports no PCI ids (as a software one does).
        SetAdapter(0, 0);
        DxRecSetPresentFilter(Filter);
        // The recording system takes the place of the real display. HeadlessStartOpensNoAlert
        // swaps in the OpenGL one after this point.
        DxSetSystemFactory(DxRecCreateSystem);
        GrDeviceSetDriverProc(DdiProc);
        s_tried.clear();
        s_accept = nullptr;
        s_options = ClientOptions{};
        s_options.volMaster = 100;
        s_before = s_after = nullptr;
    }
    void TearDown() override {
        // Stop comes first so that UiDestroy, run by the exit event, still finds the preferences,
        // the fake events and the back-end in place. Tests that stopped by themselves come through
        // here again, so Stop must also work with no context left.
        Stop();
        PrefDestroy();
        EventSchedulerReset();
        EvtFakeRemove();
        DxRecSetPresentFilter(nullptr);
        GrDeviceSetDriverProc(nullptr);
        DxSetSystemFactory(nullptr);
        ParamReset();
        InstallResetForTest();
        s_before = s_after = nullptr;
    }
    InTestRoot m_root;  // registry and user folders of the test's own
    // Copies the default adapter, changes just the two PCI ids and makes the copy the sole adapter
    // of the recording system.
    static void SetAdapter(uint32_t vendor, uint32_t device) {
        DxRecAdapter adapter = DxRecDefaultAdapter();
        adapter.id.VendorId = vendor;
        adapter.id.DeviceId = device;
        DxRecSetAdapters({adapter});
    }
    int32_t Start() {
        s_result = -1;
        s_tried.clear();
        EventContextCreate(OnCreate, 0, nullptr, nullptr);
        // The creation handler reports through s_result, so the value is read only after the fake
        // event system has gone idle.
        EvtFakeIdle();
        return s_result;
    }
    void Stop() {
        // The quit is drained before the resets, so UiDestroy meets the fonts, form and frames as
        // the start-up left them.
        EvtFakeQuitAndDrain();
        PropContextSet(nullptr);
        EventSchedulerReset();
        FrameFontResetAll();
        FrameFormReset();
        FrameTestResetAll();
        UiLanguageReset();
    }
};

TEST_F(UiStart, RefusedModesWalkTheFallbackChain) {
    using T = Tried;
    const T windowed = {true, 0, 0, 0};
    struct Case {
        const char *what;
        bool windowedPref;
        uint32_t safeDisplay;
        bool (*accept)(const T &);
        std::vector<T> tried;
    };
    // In the fourth case the filter takes nothing but full screen 800 wide in 16-bit colour. The
    // window is refused, then 1024x768 in 32 and 16 bits, then 800x600 in 32 bits, and the fifth
    // attempt succeeds. The last case goes the other way: one refused full-screen mode leads
    // straight to a window.
    const Case cases[] = {
        {"windowed", true, 0, nullptr, {windowed}},
        {"full screen", false, 0, nullptr, {{false, 1024, 768, D3DFMT_X8R8G8B8}}},
        {"held modifier keys: the safe size", false, 1, nullptr, {{false, 800, 600, D3DFMT_X8R8G8B8}}},
        {"no window: full screen after all",
         true,
         0,
         [](const T &t) { return !t.windowed && t.width == 800 && t.format == D3DFMT_R5G6B5; },
         {windowed,
          {false, 1024, 768, D3DFMT_X8R8G8B8},
          {false, 1024, 768, D3DFMT_R5G6B5},
          {false, 800, 600, D3DFMT_X8R8G8B8},
          {false, 800, 600, D3DFMT_R5G6B5}}},
        {"no full screen: a window",
         false,
         0,
         [](const T &t) { return t.windowed; },
         {{false, 1024, 768, D3DFMT_X8R8G8B8}, windowed}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The lambda refers to c, which lives to the end of this turn of the loop; Start runs it
        // before returning.
        s_before = [&] { PrefSetFlag(FLAG_WINDOWED, c.windowedPref); };
        // Held modifier keys make the start-up begin at the safe 800x600 instead of 1024x768.
        s_options.modifierKeysHeld = c.safeDisplay;
        s_accept = c.accept;
        EXPECT_EQ(Start(), 1);
        EXPECT_EQ(s_tried, c.tried);
        EXPECT_TRUE(FrameIsInitialized());
        Stop();
    }
}

TEST_F(UiStart, NoModeAtAllShowsTheAlertAndExits) {
    DownloadTestDialogs dialogs;
    if (!dialogs.Begin({[](CDownloadDlg *dlg) {
            DownloadTestPress(dlg, 0x0D);  // Enter: OK
            return true;
        }}))
        GTEST_SKIP() << "no video driver";
    s_accept = [](const Tried &) { return false; };
    EXPECT_EQ(Start(), 0);
    // No scripted answer is left over, so the alert did open and was dismissed.
    EXPECT_EQ(dialogs.Left(), 0u);
    // The chain ends at 640x480 in 16-bit colour; the alert comes only after that has been refused
    // too.
    EXPECT_EQ(s_tried.back(), (Tried{false, 640, 480, D3DFMT_R5G6B5}));
    EXPECT_FALSE(FrameIsInitialized());
    EXPECT_EQ(g_evtFake.shutdownRequests.load(), 0u);
    EvtFakeQuitAndDrain();  // the exit the interface posted ends the context
}

TEST_F(UiStart, OldBorderlessFullScreenBecomesBorderless) {
    s_before = [] {
        PrefSetFlag(FLAG_WINDOWED_FULLSCREEN, 1);
        PrefSetValue(VALUE_SCREEN_BORDERLESS, 0);
    };
    ASSERT_EQ(Start(), 1);
    // The old flag is turned into value 2 of the newer preference and then cleared, so the next
    // start finds only the new form. The device's windowed mode must carry the same 2.
    EXPECT_EQ(PrefGetValue(VALUE_SCREEN_BORDERLESS), 2u);
    EXPECT_EQ(PrefGetFlag(FLAG_WINDOWED_FULLSCREEN), 0u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAMELESS), 2u);
}

TEST_F(UiStart, DefinesFontsStylesAndSettings) {
    // SetUp leaves this volume unset, so reading 50 back at the end shows that the record given to
    // UiInitialize was taken over.
    s_options.volMusic = 50;
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(FrameFindTextStyle(u"BannerSub"), 9);
    EXPECT_EQ(FrameFindTextStyle(u"header2"), 8);
    const FrameTextStyle style = FrameGetTextStyle(14);
    EXPECT_EQ(style.font, 4u);
    EXPECT_EQ(style.color, 0xFF001547u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_REDUCTION), 0u);
    EXPECT_STREQ(GrDeviceGetTitle(nullptr), "Kestrune");
    EXPECT_EQ(UiGetClientOptions()->volMusic, 50u);
}

// Adapters the game does not support: the always-warn list at every start,
// an unknown vendor on the first start with it, a known vendor's other
// devices never. No ends the start-up.
TEST_F(UiStart, UnsupportedAdaptersAreWarnedAbout) {
    struct Case {
        const char *what;
        uint32_t vendor, device;
        std::vector<bool> warned;  // per start, each answered Yes
        uint32_t remembered;       // LastDevice afterwards
    };
    // In the second row the first start asks and stores 0x5678 as the last device; the second
    // start finds the same device and stays silent. The first row leaves 0 stored, so it asks
    // again.
    const Case cases[] = {
        {"always warn", 0x10DE, 0x2B, {true, true}, 0},
        {"unknown vendor", 0x1234, 0x5678, {true, false}, 0x5678},
        {"known vendor, warned once", 0x8086, 0x7125, {true, false}, 0x7125},
        {"known vendor", 0x8086, 0x1234, {false, false}, 0x1234},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s_before = [] { PrefSetValue(VALUE_LAST_DEVICE, 0); };
        SetAdapter(c.vendor, c.device);
        for (bool warned : c.warned) {
            int asked = 0;
            DownloadTestDialogs dialogs;
            // The first step counts the dialog and the next one clicks control 2, the Yes of the
            // table.
            if (!dialogs.Begin({[&](CDownloadDlg *) {
                                   ++asked;
                                   return true;
                               },
                                DownloadTestClickId(2)}))
                GTEST_SKIP() << "no video driver";
            EXPECT_EQ(Start(), 1);
            EXPECT_EQ(asked, warned ? 1 : 0);
            EXPECT_EQ(PrefGetValue(VALUE_LAST_DEVICE), c.remembered);
            Stop();
            // Only the first start clears the remembered device; the next one has to see what this
            // one stored.
            s_before = nullptr;
        }
    }
    s_before = [] { PrefSetValue(VALUE_LAST_DEVICE, 0); };
    SetAdapter(0x10DE, 0x20);
    DownloadTestDialogs dialogs;
    // Control 3 answers No, and the start-up then fails without bringing up the frame system.
    if (!dialogs.Begin({DownloadTestClickId(3)}))
        GTEST_SKIP() << "no video driver";
    EXPECT_EQ(Start(), 0);
    EXPECT_FALSE(FrameIsInitialized());
}

// Headless on the OpenGL back-end: the software renderer reports no PCI ids,
// the device fresh preferences remember, so no alert opens.
TEST_F(UiStart, HeadlessStartOpensNoAlert) {
    IDxSystem *probe = DxGlCreateSystem();
    // Without OpenGL the recording back-end stays in use. Its adapter also reports ids of 0, so
    // the checks hold either way.
    if (probe) {
        probe->Release();
        DxSetSystemFactory(DxGlCreateSystem);
    }
    int alerts = 0;
    DownloadTestDialogs dialogs;
    const bool video = dialogs.Begin({[&](CDownloadDlg *) {
        ++alerts;
        return true;
    }});
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(alerts, 0);
    if (video) {
        // The one scripted step must still be waiting. Without a video driver no script could be
        // set up, and only the alert count is checked.
        EXPECT_EQ(dialogs.Left(), 1u);
    }
    EXPECT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_VENDOR_ID), 0u);
    EXPECT_EQ(PrefGetValue(VALUE_LAST_DEVICE), 0u);
}

TEST_F(UiStart, FrameRateLimit) {
    struct Case {
        int32_t fpsLimit;
        const char16_t *commandLine;
        uint32_t vsync;
        uint32_t asked;
        uint32_t rate;
    };
    // The results are held between 15 and 400: asked 10 gives 15, and -fps 1000 gives 400. Limit 1
    // caps at 30, so 400 becomes 30 while 20 stays 20. Limit 3 caps at the display's 60, except
    // that with vertical sync on the tick rate becomes 0 and the display does the pacing.
    const Case cases[] = {
        {2, u"", 0, 40, 40},       // the preference only lowers
        {1, u"", 0, 400, 30},
        {1, u"", 0, 20, 20},
        {0, u"", 0, 10, 15},
        {0, u"-fps 1000", 0, 0, 400},
        {0, u"-fps 5", 0, 0, 15},
        {2, u"-fps 100", 0, 0, 100},  // the command line wins
        {3, u"", 1, 0, 0},         // vertical sync on the 60 Hz display paces
        {3, u"", 0, 0, 60},
        {0, u"", 1, 59, 59},
    };
    s_before = [] { PrefSetFlag(FLAG_VERTICAL_SYNC, 0); };
    s_after = [&] {
        // The rows for limit 3 rest on this refresh rate, so a display with another one stops the
        // cases here.
        ASSERT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_DISPLAY_REFRESH), 60u);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "FpsLimit " << c.fpsLimit << " asked " << c.asked);
            // Drops the -fps of the previous case, which would otherwise win over the preference
            // again.
            ParamReset();
            ParamParseCommandLineText(c.commandLine);
            PrefSetEnum(ENUM_FPS_LIMIT, c.fpsLimit);
            GrDeviceSetModeMetric(nullptr, GrDeviceGetMode(nullptr), GR_METRIC_VSYNC, c.vsync);
            // No case expects this rate, so a call that leaves the rate alone fails the check.
            EventSetTickRate(12345);
            UiSetFrameRateLimit(c.asked);
            EXPECT_EQ(EventGetTickRate(), c.rate);
        }
    };
    ASSERT_EQ(Start(), 1);
}
}  // namespace

namespace {
uint32_t s_state = UI_STATE_NONE;
// Answers the interface's state query with s_state, which lets a test place the interface in the
// store, in a game or at login without those screens. Other messages take the default route.
int32_t StateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == UI_MSG_GET_UI_STATE) {
        *static_cast<uint32_t *>(out) = s_state;
        return 1;
    }
    return FrameDefProc(hdr, msg, out);
}

// Languages with the interface up: the state comes from a frame that
// answers the state query, as the Game frame does.
TEST_F(UiStart, LanguageRules) {
    s_after = [] {
        const FrameId frame = FrameCreate(0, 0, 0, StateProc, 0, nullptr);
        // The query is delivered to frames registered for it, so the rules below would not see
        // s_state without this.
        FrameRegisterMsg(frame, UI_MSG_GET_UI_STATE);
        uint32_t reason = 99;
        // 7 is never a text language: the start-up took the first accepted.
        EXPECT_FALSE(UiLanguageSet(7, LANGUAGE_USE_TEXT, &reason));
        EXPECT_EQ(reason, UI_LANGUAGE_REFUSED_INVALID);
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0u);

        // French chosen: the language key shows English until released.
        EXPECT_TRUE(UiLanguageSet(2, LANGUAGE_USE_TEXT, &reason));
        EXPECT_EQ(PrefGetValue(10), 2u);
        UiLanguageHoldAlternate();
        EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 0u);
        EXPECT_EQ(TextGetLanguage(), 0u);
        UiLanguageReleaseAlternate();
        EXPECT_EQ(UiLanguageGetEffective(LANGUAGE_USE_TEXT), 2u);
        EXPECT_EQ(TextGetLanguage(), 2u);

        struct Case {
            uint32_t state, territory, language, use;
            bool allowed;
            uint32_t reason;
        };
        // The same language can pass for one use and fail for the other: in territory 5, language
        // 0 is refused as text but allowed as audio. Language 7 as audio passes in territory 6 and
        // is refused in territory 0.
        const Case cases[] = {
            {UI_STATE_STORE, 0, 6, LANGUAGE_USE_TEXT, false, UI_LANGUAGE_REFUSED_STORE},
            {UI_STATE_STORE, 0, 11, LANGUAGE_USE_TEXT, false, UI_LANGUAGE_REFUSED_STORE},
            {UI_STATE_STORE, 0, 3, LANGUAGE_USE_TEXT, true, 0},
            {UI_STATE_GAME, 5, 0, LANGUAGE_USE_TEXT, false, UI_LANGUAGE_REFUSED_ACCOUNT_TERRITORY},
            {UI_STATE_GAME, 5, 0, LANGUAGE_USE_AUDIO, true, 0},
            {UI_STATE_GAME, 6, 7, LANGUAGE_USE_AUDIO, true, 0},
            {UI_STATE_GAME, 0, 7, LANGUAGE_USE_AUDIO, false, UI_LANGUAGE_REFUSED_SEVEN_OUTSIDE},
            {UI_STATE_GAME, 0, 6, LANGUAGE_USE_AUDIO, false, UI_LANGUAGE_REFUSED_INVALID},
            {UI_STATE_PREGAME_LOGIN, 5, 3, LANGUAGE_USE_TEXT, true, 0},  // the install territory rules
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "state " << c.state << " territory " << c.territory << " language "
                                            << c.language << " use " << c.use);
            s_state = c.state;
            GcApiTestSetAccountTerritory(c.territory);
            // An allowed language must write 0, so a reason still at 99 shows a call that did not
            // set it.
            reason = 99;
            EXPECT_EQ(UiLanguageIsAllowed(c.language, c.use, &reason), c.allowed ? 1 : 0);
            EXPECT_EQ(reason, c.reason);
        }
        // The state and the account territory outlive this context, so they are put back for the
        // tests that follow.
        s_state = UI_STATE_NONE;
        GcApiTestSetAccountTerritory(0);
        FrameDestroy(frame);
    };
    ASSERT_EQ(Start(), 1);
}

// The options record of a playback file: a detail level no menu offers is
// logged and the current one kept, the others apply.
TEST(UiClientOptions, OutOfRangeLevelsKeepTheCurrentOnes) {
    struct Case {
        uint32_t reflections, terrain, shadow;
        uint32_t logged;
    };
    // 4 is the first reflection level out of range and 5 the first terrain level. The last row has
    // values that would be negative if read as signed, so a signed comparison would let them
    // through.
    const Case cases[] = {
        {2, 3, 1, 0},
        {4, 3, 1, 1},
        {2, 5, 1, 1},
        {2, 3, 5, 1},
        {0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 3},
    };
    for (const Case &c : cases) {
        // The starting levels 1, 2 and 3 differ from the asked 2, 3 and 1, so a kept level cannot
        // be mistaken for an applied one.
        MapPrefSet(MAP_PREF_REFLECTIONS, 1);
        MapPrefSet(MAP_PREF_TEX_QUALITY, 2);
        AvPrefSet(AV_PREF_SHADOW_DETAIL, 3);
        HLogQueue log = LogQueueCreate(0);
        ClientOptions o{};
        o.reflections = c.reflections;
        o.terrainQuality = c.terrain;
        o.shadowQuality = c.shadow;
        // The sound values are extreme in every row, yet the first row expects no line: they must
        // be handled without an "out of range" message.
        o.volMaster = 0xFFFFFFFFu;
        o.soundQuality = 0x7FFFFFFFu;
        UiApplyClientOptions(o);
        std::vector<std::u16string> lines;
        EXPECT_EQ(RtlTestLogCount(log, &lines, u"out of range"), c.logged) << c.reflections;
        LogQueueDestroy(log);
        EXPECT_EQ(MapPrefGet(MAP_PREF_REFLECTIONS), c.reflections < 4 ? c.reflections : 1u);
        EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), c.terrain < 5 ? c.terrain : 2u);
        EXPECT_EQ(AvPrefGet(AV_PREF_SHADOW_DETAIL), c.shadow <= SHADOW_DETAIL_MAX ? c.shadow : 3u);
    }
    // These levels belong to the process, not to a fixture, so the test leaves fixed values
    // behind.
    MapPrefSet(MAP_PREF_REFLECTIONS, 1);
    MapPrefSet(MAP_PREF_TEX_QUALITY, 2);
    AvPrefSet(AV_PREF_SHADOW_DETAIL, 0);
}

}  // namespace
