/*
 * Drives the root frame with key messages, broadcasts and dialog notifications, then checks the
 * frames, preferences and announcements that result. Work that needs an event context goes to
 * InContext, which parks a closure in s_action and pumps the system until OnTick has run it.
 * StartRoot comes first in each test, since the root and the tick handler exist only after it. A
 * small frame answers the UI-state question from s_state, so assigning that variable moves a test
 * between pre-game, loading and game. Web addresses are collected in s_opened instead of reaching
 * a browser.
 */
#include "ui/uiroot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frsystest.h"
#include "mission/cli/mscligame.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/dialog/dlgoptions.h"
#include "ui/testsupport/uiuserdatatest.h"
#include "ui/uidefs.h"
#include "ui/uiscreenshot.h"

namespace {

// Holds at most one waiting closure; InContext takes an empty slot as the sign that it has run.
std::function<void()> s_action;
FrameId s_root;
uint32_t s_state = UI_STATE_PREGAME;
std::vector<std::string> s_opened;

void OnTick(const EventInfo *, const void *) {
    if (s_action) {
        std::function<void()> action = std::move(s_action);
        // A moved-from std::function has an unspecified state, so the slot is emptied explicitly.
        // Doing so before the call means another tick cannot run the same action twice.
        s_action = nullptr;
        action();
    }
}

// Stands for the Game frame's answer to the UI-state question.
int32_t StateProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // s_state is read when the question arrives, so a change counts from the next key without
    // rebuilding any frame.
    if (hdr->msgId == UI_MSG_GET_UI_STATE) {
        *static_cast<uint32_t *>(out) = s_state;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class UiRootTest : public UiUserDataTest {
protected:
    void SetUp() override {
        UiUserDataTest::SetUp();
        ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
        s_state = UI_STATE_PREGAME;
        s_opened.clear();
        // The lambda captures nothing, so the list it fills has to live at file scope.
        UrlSetOpenProc([](const char *address) { s_opened.push_back(address); });
    }
    void TearDown() override {
        if (m_started) {
            InContext([] {
                // The root goes before the preferences are destroyed, and the id is zeroed so that
                // a later test cannot destroy a stale frame.
                if (s_root)
                    FrameDestroy(s_root);
                s_root = 0;
                PrefDestroy();
            });
        }
        UrlSetOpenProc(nullptr);
        UiUserDataTest::TearDown();
    }
    // The frame system on the recording device, and the root made inside an
    // event context of its own (as the client core's create handler does).
    void StartRoot(uint32_t width = 1024, uint32_t height = 768, bool keepGame = false) {
        // A fatal assertion returns from the function it stands in, so the helpers that use one
        // must return void.
        ASSERT_TRUE(Start(width, height));
        EventContextCreate([](const EventInfo *, const void *) { EventRegister(EVENT_TICK, OnTick, 0); }, 0,
                           nullptr, nullptr);
        Run(20);
        InContext([keepGame] {
            PrefInitialize();
            // The answering frame is made and registered before the root, so the state question
            // has an answer from the root's creation onward.
            const FrameId answer = FrameCreate(0, 0, 0, StateProc, 0, nullptr);
            FrameRegisterMsg(answer, UI_MSG_GET_UI_STATE);
            s_root = UiCreateRootFrame();
            // The root's own behaviour is under test: the Game frame (tested
            // on its own) would answer the state question too.
            if (s_root && !keepGame)
                FrameDestroy(FrameGetChild(s_root, 2));
        });
        ASSERT_TRUE(s_root);
    }
    // Pumps up to 50 rounds and stops as soon as OnTick has emptied the slot; if no tick came by
    // then, the assertion fails. On success the closure has finished before this returns, which is
    // why callers may capture their locals by reference.
    void InContext(std::function<void()> fn) {
        s_action = std::move(fn);
        for (int i = 0; i < 50 && s_action; ++i)
            Run(4);
        ASSERT_FALSE(s_action);
    }
    // Sends straight to the root frame, whichever frame has the focus. The tests rely on the
    // key-down default.
    void Key(uint32_t code, uint32_t modifiers, uint32_t msgId = FRAME_MSG_KEY_DOWN) {
        InContext([=] {
            const FrameMsgKey key{code, 0, modifiers};
            IFrameSend(FrameLookup(s_root), msgId, &key, nullptr);
        });
    }
    // UiScale asks for step 2; the display decides whether it may have it.
    void SetScale() {
        // The preference is stored before the broadcast, because the scale is worked out again in
        // answer to the screen-size message.
        InContext([] {
            PrefSetEnum(6, 2);
            FrameBroadcastSystemMsg(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
        });
    }
};

// keepGame is true because StartRoot otherwise destroys child 2, the very frame looked up here.
// The death check runs its statement in a child process, so this test's own root survives it.
TEST_F(UiRootTest, CreatesGameWindowButtonsAndKeys) {
    StartRoot(1024, 768, true);
    const FrameId game = FrameGetChild(s_root, UI_ROOT_CHILD_GAME);
    ASSERT_TRUE(game);
    EXPECT_EQ(FrameGetParent(s_root), FrameGetRoot());
    for (int32_t code : {UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN})
        EXPECT_TRUE(FrameGetChild(s_root, code)) << code;
    // A second root is a caller error.
    EXPECT_DEATH(InContext([] { UiCreateRootFrame(); }), "s_count");
}

TEST_F(UiRootTest, ScreenshotKeyHidesTheInterfaceOnlyWithShift) {
    StartRoot();
    // Only bit 4 decides: 6 & 4 is 4, so Ctrl with Shift still hides the interface, while 0 & 4
    // leaves it shown.
    for (uint32_t modifiers : {0u, 4u, 6u}) {
        const bool hidden = modifiers & 4;
        Key(UI_KEY_SCREENSHOT, modifiers);
        EXPECT_TRUE(UiScreenshotIsPending());
        EXPECT_EQ(!FrameIsUiShown(), hidden) << modifiers;
        Run(40);  // the frame ends: the shot is taken
        EXPECT_FALSE(UiScreenshotIsPending());
        EXPECT_TRUE(FrameIsUiShown());
    }
    struct stat st;
    // Three shots into an empty folder take the numbers 1 to 3. Either extension passes, since
    // saving falls back to a bitmap when the JPEG cannot be written.
    for (const char *name : {"ks001", "ks002", "ks003"}) {
        const std::string base = m_screens + name;
        EXPECT_TRUE(stat((base + ".jpg").c_str(), &st) == 0 || stat((base + ".bmp").c_str(), &st) == 0) << name;
    }
}

TEST_F(UiRootTest, GraphAndHideKeysNeedTheirExactModifiers) {
    StartRoot();
    struct Case {
        uint32_t key, modifiers;
        bool graphs, hidden;
    };
    // Modifier bits: 1 Alt, 2 Ctrl, 4 Shift.
    const Case cases[] = {
        {UI_KEY_PERF_GRAPHS, 4 | 2, false, false}, {UI_KEY_PERF_GRAPHS, 4 | 1, false, false},
        {UI_KEY_PERF_GRAPHS, 0, false, false},     {UI_KEY_PERF_GRAPHS, 4, true, false},
        {UI_KEY_HIDE_UI, 4, true, false},          {UI_KEY_HIDE_UI, 2, true, false},
        {UI_KEY_HIDE_UI, 6, true, true},           {UI_KEY_PERF_GRAPHS, 4, false, true},
        {UI_KEY_HIDE_UI, 7, false, true},          {UI_KEY_HIDE_UI, 6, false, false},
    };
    // The rows share one root, so each starts from the state the previous one left and their order
    // matters. Shift alone (4) turns the graphs on in row four and off again in row eight;
    // Ctrl+Shift (6) hides the interface in row seven and shows it in row ten. Row nine adds Alt
    // (7) and must change nothing.
    for (const Case &c : cases) {
        Key(c.key, c.modifiers);
        EXPECT_EQ(UiRootArePerfGraphsOn(), c.graphs) << c.key << " " << c.modifiers;
        EXPECT_EQ(UiRootIsUiHidden(), c.hidden) << c.key << " " << c.modifiers;
        EXPECT_EQ(bool(FrameIsUiShown()), !c.hidden);
    }
    Run(1100);  // the graph update re-arms itself
}

TEST_F(UiRootTest, DisplayBelow801By601ForcesTheSmallestScale) {
    StartRoot(800, 600);
    SetScale();
    EXPECT_EQ(FrameGetUiScale(), -1);
}

// The width is ample here; the height of 600 alone is enough to force the scale down.
TEST_F(UiRootTest, NarrowDisplayForcesTheSmallestScale) {
    StartRoot(1024, 600);
    SetScale();
    EXPECT_EQ(FrameGetUiScale(), -1);
}

// The smallest size that passes both limits, so the stored step 2 stands.
TEST_F(UiRootTest, DisplayOf801By601TakesThePreferredScale) {
    StartRoot(801, 601);
    SetScale();
    EXPECT_EQ(FrameGetUiScale(), 2);
}

TEST_F(UiRootTest, DecliningTheUrlWarningOpensNothing) {
    StartRoot();
    const std::string url = "http://example.test/page";
    // The recorder keeps this many bytes of each message; the extra one holds the terminating
    // null, which lets the bytes be read back as a C string below.
    FrameTestRecorder recorder({UI_MSG_URL_DECLINED, UI_MSG_URL_LAUNCHED}, url.size() + 1);
    InContext([&] { FrameBroadcastMsg(UI_MSG_LAUNCH_URL, url.c_str(), nullptr); });
    const FrameId box = FrameGetChild(s_root, UI_ROOT_CHILD_URL_WARNING);
    ASSERT_TRUE(box);
    // Plays the part of the dialog, which reports a pressed button to its parent; button 2
    // declines.
    InContext([&] { FrameNotifyParent(box, DLG_MSG_NOTIFY_BTN_2, 0, 0); });
    EXPECT_TRUE(s_opened.empty());
    ASSERT_EQ(recorder.Ids(), std::vector<uint32_t>{UI_MSG_URL_DECLINED});
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(recorder.notices[0].bytes.data())), url);
}

TEST_F(UiRootTest, AcceptingWithTheBoxCheckedNeverWarnsAgainForThatKind) {
    StartRoot();
    const std::string wiki = "http://wiki.example.test/a", other = "http://example.test/b";
    FrameTestRecorder recorder({UI_MSG_URL_LAUNCHED}, 4);
    auto launch = [&](const std::string &url) {
        InContext([&] { FrameBroadcastMsg(UI_MSG_LAUNCH_URL, url.c_str(), nullptr); });
    };
    launch(wiki);
    FrameId box = FrameGetChild(s_root, UI_ROOT_CHILD_URL_WARNING);
    ASSERT_TRUE(box);
    // A second launch replaces the box.
    launch(wiki);
    const FrameId second = FrameGetChild(s_root, UI_ROOT_CHILD_URL_WARNING);
    // Holds when the first box is gone or another frame has taken its child code.
    EXPECT_FALSE(FrameIsValid(box) && FrameGetChild(s_root, UI_ROOT_CHILD_URL_WARNING) == box);
    // The check mark is set before the button is reported, so that the answer arrives with the box
    // already checked.
    InContext([&] {
        FrameSendMsg(second, DLG_MSG_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
        FrameNotifyParent(second, DLG_MSG_NOTIFY_BTN_5, 0, 0);
    });
    EXPECT_EQ(s_opened, std::vector<std::string>{wiki});
    // Any box still open is removed, so that a box found after the next launch can only be a new
    // one.
    InContext([&] {
        if (FrameIsValid(second))
            FrameDestroy(second);
    });
    // The wiki no longer warns; other pages still do.
    launch(wiki);
    EXPECT_FALSE(FrameGetChild(s_root, UI_ROOT_CHILD_URL_WARNING));
    EXPECT_EQ(s_opened.size(), 2u);
    launch(other);
    EXPECT_TRUE(FrameGetChild(s_root, UI_ROOT_CHILD_URL_WARNING));
    // The other page is still waiting for an answer, so the count stays at the two wiki launches.
    EXPECT_EQ(s_opened.size(), 2u);
    EXPECT_EQ(recorder.Ids().size(), 2u);
    EXPECT_DEATH(InContext([] { FrameBroadcastMsg(UI_MSG_LAUNCH_URL, "", nullptr); }), "url");
}

TEST_F(UiRootTest, OptionsKeyTogglesTheWindowAndGameKeyOnlyInTheGame) {
    StartRoot();
    // SetUp left the state at pre-game, where this key must do nothing.
    Key(UI_KEY_OPTIONS_GAME, 0);
    EXPECT_FALSE(FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS));
    Key(UI_KEY_OPTIONS, 0);
    const FrameId options = FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS);
    ASSERT_TRUE(options);
    EXPECT_TRUE(FrameHasClass(options, DlgOptionsProc));
    EXPECT_TRUE(FrameHasTitle(options));
    EXPECT_TRUE(FrameGetChild(options, DLG_OPTIONS_CHILD_PAGES));
    EXPECT_TRUE(FrameTestStyles(options, 0x1000));
    Key(UI_KEY_OPTIONS, 0);
    EXPECT_FALSE(FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS));
    // In the game the second key opens it too; loading ignores both.
    s_state = UI_STATE_GAME;
    Key(UI_KEY_OPTIONS_GAME, 0);
    ASSERT_TRUE(FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS));
    // The style differs with the state the window was opened in: 0x1000 before the game, 0x2000
    // inside it.
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS), 0x2000));
    // The window is still open from the step above; had loading not blocked the key, the toggle
    // would have closed it.
    s_state = UI_STATE_LOADING;
    Key(UI_KEY_OPTIONS, 0);
    EXPECT_TRUE(FrameGetChild(s_root, UI_ROOT_CHILD_OPTIONS));
}

TEST_F(UiRootTest, QuitDialogInTheGameLeavesForSelectionOrLogsOut) {
    StartRoot();
    FrameTestRecorder recorder({UI_MSG_GAME_LEAVE}, 8);
    s_state = UI_STATE_PREGAME_LOGIN;
    Key(UI_KEY_QUIT, 0);
    EXPECT_FALSE(FrameGetChild(s_root, UI_ROOT_CHILD_QUIT));
    s_state = UI_STATE_GAME;
    // Leaving ends the mission session: the game connection says goodbye.
    static uint32_t s_goodbyes;
    s_goodbyes = 0;
    static MissionCliLoginProcs procs;
    // Clearing first makes the copy below start from the default table, of which only disconnect
    // is then replaced.
    MissionCliSetLoginProcs(nullptr);
    procs = *MissionCliGetLoginProcs();
    procs.disconnect = [] { ++s_goodbyes; };
    MissionCliSetLoginProcs(&procs);
    struct Case {
        int32_t notify;
        bool leaves;
        uint32_t toSelection;
    };
    // Button 2 stays in the game, button 4 leaves for the selection and button 6 logs out.
    for (const Case &c : {Case{DLG_MSG_NOTIFY_BTN_2, false, 0}, Case{DLG_MSG_NOTIFY_BTN_4, true, 1},
                          Case{DLG_MSG_NOTIFY_BTN_6, true, 0}}) {
        // Emptied for each case, so the count checked below belongs to this button alone.
        recorder.notices.clear();
        const uint32_t goodbyes = s_goodbyes;
        Key(UI_KEY_QUIT, 0);
        const FrameId box = FrameGetChild(s_root, UI_ROOT_CHILD_QUIT);
        ASSERT_TRUE(box);
        EXPECT_TRUE(FrameTestStyles(box, 0x1000));
        InContext([&] { FrameNotifyParent(box, c.notify, 0, 0); });
        EXPECT_FALSE(FrameGetChild(s_root, UI_ROOT_CHILD_QUIT)) << c.notify;
        ASSERT_EQ(recorder.notices.size(), c.leaves ? 1u : 0u) << c.notify;
        // The 8 recorded bytes are two 32-bit words: the first is 1 for both ways of leaving, the
        // second is 1 for selection and 0 for logging out.
        if (c.leaves) {
            const auto *words = reinterpret_cast<const uint32_t *>(recorder.notices[0].bytes.data());
            EXPECT_EQ(words[0], 1u);
            EXPECT_EQ(words[1], c.toSelection);
        }
        EXPECT_EQ(s_goodbyes, goodbyes + (c.leaves ? 1 : 0)) << c.notify;
    }
    MissionCliSetLoginProcs(nullptr);
}

TEST_F(UiRootTest, LayoutStoresWindowStateAndShowsButtonsOnlyWhenBorderless) {
    StartRoot(900, 700);
    // The root's size comes from its form; the layout message is sent here.
    auto layout = [] {
        const FrameMsgSize size{900, 700, {0, 0, 900, 700}};
        IFrameSend(FrameLookup(s_root), FRAME_MSG_SIZE, &size, nullptr);
    };
    InContext([&] {
        // Cleared beforehand, so that reading 1 afterwards proves the layout stored it.
        PrefSetFlag(46, 0);
        layout();
    });
    EXPECT_FALSE(FrameIsShown(FrameGetChild(s_root, UI_ROOT_CHILD_BTN_EXIT)));
    EXPECT_EQ(PrefGetFlag(46), 1u);
    EXPECT_EQ(PrefGetValue(32), 900u);
    EXPECT_EQ(PrefGetValue(33), 700u);
    InContext([&] {
        // Changing the metric is followed by a second layout message, because the buttons'
        // visibility and the stored window state are checked as results of layout.
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAMELESS, 1);
        layout();
    });
    EXPECT_TRUE(FrameIsShown(FrameGetChild(s_root, UI_ROOT_CHILD_BTN_EXIT)));
    EXPECT_EQ(PrefGetValue(38), 1u);
}

}  // namespace
