/*
 * Runs the root frame of the interface, which holds the game view, window buttons, dialogs and
 * notices. UiRootProc handles its messages and hands many of them to small helpers, while
 * UiRootKeysProc, pushed onto the same frame, handles the quit and options keys and dialogs. Which
 * messages are registered is part of the state: a group of them is dropped when the game view
 * comes up and restored when the player leaves. File-wide variables hold the graphs, the hidden
 * flag and the address waiting for an answer, so the code relies on a single root.
 */
#include "ui/uiroot.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osdialog.h"
#include "base/os/oswindow.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlstr.h"
#include "base/services/url.h"
#include "char/cli/charcliplayer.h"
#include "chat/ctapi.h"
#include "comm/commcli.h"
#include "const/programmer/constkey.h"
#include "const/programmer/consttime.h"
#include "download/dlapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnonclient.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscligame.h"
#include "mission/cli/mscliobserve.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgchannel.h"
#include "pref/prapi.h"
#include "ui/dialog/dlgoptions.h"
#include "ui/controls/uictldlg.h"
#include "ui/uicontext.h"
#include "ui/uidefs.h"
#include "ui/uiscreenshot.h"
#include "ui/uiservices.h"

namespace {

// Preferences by number.
constexpr uint32_t FLAG_RATING_NOTICE = 18;
constexpr uint32_t FLAG_WINDOWED = 46;
constexpr uint32_t FLAG_WARN_URL_GENERIC = 67;
constexpr uint32_t FLAG_WARN_URL_WIKI = 68;
constexpr uint32_t VALUE_SCREEN_SIZE_X = 14;
constexpr uint32_t VALUE_SCREEN_SIZE_Y = 15;
constexpr uint32_t VALUE_WINDOW_POS_X = 30;
constexpr uint32_t VALUE_WINDOW_POS_Y = 31;
constexpr uint32_t VALUE_WINDOW_SIZE_X = 32;
constexpr uint32_t VALUE_WINDOW_SIZE_Y = 33;
constexpr uint32_t VALUE_SCREEN_BORDERLESS = 38;
constexpr uint32_t ENUM_UI_SCALE = 6;

// Key modifier bits of FrameMsgKey and registration flags.
constexpr uint32_t MOD_CTRL = 2, MOD_SHIFT = 4;  // (1 is Alt)
constexpr uint32_t KEY_FLAGS_ANY = FRAME_KEY_BEATS_FOCUS | FRAME_KEY_ANY_MODIFIERS;
constexpr uint32_t KEY_FLAGS_CTRL_SHIFT = FRAME_KEY_BEATS_FOCUS | FRAME_KEY_CTRL | FRAME_KEY_SHIFT;
constexpr uint32_t KEY_FLAGS_SHIFT = FRAME_KEY_BEATS_FOCUS | FRAME_KEY_SHIFT;

// Timers of the root.
constexpr int32_t TIMER_RATING = 0;
constexpr int32_t TIMER_PLAY_TIME = 1;
constexpr float PLAY_TIME_PERIOD = 300;
constexpr float RATING_PERIOD = 3600;
constexpr uint32_t PLAY_TIME_NOTICE_MINUTES = 60;
constexpr uint32_t PLAY_TIME_LONG_MINUTES = 120;
constexpr uint32_t TEXT_PLAY_TIME = 31476;
constexpr uint32_t TEXT_PLAY_TIME_LONG = 31477;
constexpr uint32_t CHAT_CHANNEL_NOTICE = 2;
constexpr uint32_t CHAT_CHANNEL_OBSERVE = 11;

constexpr uint32_t TEXT_CHAT_LINE = 1643;
constexpr uint32_t TEXT_CHAT_LINE_OBSERVER = 1644;
constexpr uint32_t TEXT_CHAT_NAME_SUFFIX = 2067;

// Quit dialog and options window.
constexpr uint32_t QUIT_STYLES = 0x354000;
constexpr uint32_t TEXT_QUIT = 1145;
constexpr uint32_t TEXT_QUIT_EXIT = 25;
constexpr uint32_t TEXT_QUIT_CANCEL = 26;
constexpr uint32_t TEXT_QUIT_TO_SELECTION = 58772;
constexpr uint32_t OPTIONS_STYLES_GAME = 0x20;
constexpr uint32_t OPTIONS_STYLES_GAME_193 = 0x2020;
constexpr uint32_t OPTIONS_STYLES = 0x1020;
constexpr uint32_t OPTIONS_DIALOG_FLAGS = 89;

// URL warning box.
constexpr uint32_t URL_WARNING_STYLES = 0x2B000;
constexpr uint32_t TEXT_URL_WARNING = 68604;
constexpr uint32_t TEXT_URL_WARNING_JOIN = 7;
constexpr uint32_t TEXT_URL_WARNING_WIKI = 69099;
constexpr uint32_t TEXT_URL_WARNING_CHECK = 68605;
constexpr uint32_t TEXT_URL_CONTINUE = 23;
constexpr uint32_t TEXT_URL_CANCEL = 24;

// Art.
constexpr uint32_t ART_MSG_ICONS = 144535;
constexpr uint32_t ART_WINDOW_BUTTONS = 143762;
constexpr uint32_t ART_RATING = 106033;
constexpr uint32_t ARCHIVE_FILE_APP = 4;

// Network, ping and server-CPU graphs.
enum { GRAPH_NETWORK, GRAPH_PING, GRAPH_CPU, GRAPHS };

int32_t s_count;
// Tells whether the display is on, not whether graphs exist: switching off leaves the graphs and
// their timer alive, and GraphsDestroy is what removes them.
bool s_perfOn;
bool s_uiHidden;
HGrPerfGraph s_graphs[GRAPHS];
FrameId s_root;

std::string s_warningUrl;

// Shared by the three window buttons: each takes it on creation and gives it back on destruction,
// so the two calls must stay paired.
UiSharedImageList s_buttons;

void Send(FrameId frameId, uint32_t msgId, const void *msg) {
    FrameSendMsg(frameId, msgId, msg, nullptr);
}

void SendText(FrameId frameId, uint32_t msgId, uint32_t textId) {
    Send(frameId, msgId, TextEncodeId(textId));
}

// ------------------------------------------------------------ window state

void OnWindowMoved(const EventInfo *, const void *) {
    // The position is stored only in windowed mode, so a move reported in full screen does not
    // overwrite the remembered window place. The device check comes first because the mode is read
    // from the device.
    if (GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED) {
        PrefSetValue(VALUE_WINDOW_POS_X, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_X));
        PrefSetValue(VALUE_WINDOW_POS_Y, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y));
    }
}

void MinimizeDeviceWindow() {
    auto *window = static_cast<OsWindow *>(GrDeviceGetWindow(nullptr));
    if (window && !OsWindowIsHeadless(window))
        OsWindowMinimize(OsWindowGetSdl(window));
}

// Besides showing or hiding the buttons, this writes the current mode and size to the preferences.
// A framed 1280 x 720 window hides the three buttons, sets the windowed flag, stores 0 for
// borderless and puts 1280 and 720 in the window-size pair. The full-screen pair keeps its old
// values, so each mode remembers its own size.
void Layout(FrameId root) {
    const uint32_t mode = GrDeviceGetMode(nullptr);
    const uint32_t borderless = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_FRAMELESS);
    const int32_t showButtons = mode == GR_MODE_FULLSCREEN || borderless;
    // The loop needs the button codes to be consecutive from exit to minimize. A button that does
    // not exist is skipped.
    for (int32_t code = UI_ROOT_CHILD_BTN_EXIT; code <= UI_ROOT_CHILD_BTN_MIN; ++code) {
        if (const FrameId button = FrameGetChild(root, code))
            FrameShow(button, showButtons);
    }
    PrefSetFlag(FLAG_WINDOWED, mode == GR_MODE_WINDOWED);
    PrefSetValue(VALUE_SCREEN_BORDERLESS, borderless);
    const uint32_t w = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
    const uint32_t h = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    PrefSetValue(mode == GR_MODE_FULLSCREEN ? VALUE_SCREEN_SIZE_X : VALUE_WINDOW_SIZE_X, w);
    PrefSetValue(mode == GR_MODE_FULLSCREEN ? VALUE_SCREEN_SIZE_Y : VALUE_WINDOW_SIZE_Y, h);
}

// An 800 x 600 screen gets -1, 1920 x 600 fails on height alone and also gets -1, and 801 x 601 is
// the smallest size that uses the preference. The preference itself is not changed, so a later,
// larger screen brings the chosen scale back.
void ScreenSizeChanged() {
    const uint32_t w = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t h = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // Below 801 x 601 the interface cannot be scaled up.
    const int32_t scale = (w < 801 || h < 601) ? -1 : PrefGetEnum(ENUM_UI_SCALE);
    if (scale != FrameGetUiScale())
        FrameSetUiScale(scale);
}

// -------------------------------------------------------- performance graphs

void GraphUpdate(const EventInfo *, const EventTimerInfo *) {
    // Each graph must be given as many values as the series count it was created with: two for
    // network and ping, one for CPU. Graphs that GraphsCreate left out stay null and are skipped.
    if (s_graphs[GRAPH_NETWORK]) {
        const float bytes[2] = {float(MsgPerfGetBytes(0)), float(MsgPerfGetBytes(1))};
        GrPerfGraphAddValues(s_graphs[GRAPH_NETWORK], bytes);
    }
    if (s_graphs[GRAPH_PING]) {
        uint32_t current = 0, average = 0;
        GcApiGetServerStats(&current, &average);
        const float ping[2] = {float(current), float(average)};
        GrPerfGraphAddValues(s_graphs[GRAPH_PING], ping);
    }
    if (s_graphs[GRAPH_CPU]) {
        // The load is multiplied to fit the graph's 0 to 100 range: 0.25 becomes 25.
        const float cpu[1] = {GcApiGetServerLoad() * 100};
        GrPerfGraphAddValues(s_graphs[GRAPH_CPU], cpu);
    }
    EventTimerAdd(1, GraphUpdate, 0);
}

// The network graph is made unconditionally, the other two only for a game master or for account
// type 1. That makes the network entry the sign that the set exists, and both GraphsToggle and
// GraphsDestroy test it, so it must stay unconditional.
void GraphsCreate() {
    static const char16_t *const networkNames[] = {u"Bytes in", u"Bytes out"};
    static const uint32_t networkColors[] = {0xFFCDCD00, 0xFF00CDCD};
    static const float networkRange[2] = {0, 2000};
    s_graphs[GRAPH_NETWORK] =
        GrPerfGraphCreate(u"Network Traffic", 2, networkNames, networkColors, networkRange, 0, nullptr);
    if (MissionCliIsGameMaster()) {
        static const char16_t *const pingNames[] = {u"Current", u"Average"};
        static const uint32_t pingColors[] = {0xFF00CDCD, 0xFFFFFF00};
        static const float pingRange[2] = {0, 1000};
        s_graphs[GRAPH_PING] = GrPerfGraphCreate(u"Ping (ms)", 2, pingNames, pingColors, pingRange, 0, nullptr);
    }
    if (GcApiGetAccountType() == 1) {
        static const char16_t *const cpuNames[] = {u"Last CPU"};
        static const uint32_t cpuColors[] = {0xFFCDCD00};
        static const float cpuRange[2] = {0, 100};
        s_graphs[GRAPH_CPU] = GrPerfGraphCreate(u"Srv Context Cpu", 1, cpuNames, cpuColors, cpuRange, 0, nullptr);
    }
    EventTimerAdd(0, GraphUpdate, 0);
}

void GraphsToggle() {
    s_perfOn = !s_perfOn;
    GrDeviceSetDebugMode(nullptr, s_perfOn ? 1 : 0);
    // The graphs are made on the first switch-on and kept, so turning the display off and on again
    // leaves them running. Account type and game-master status are therefore read just once per
    // set.
    if (s_perfOn && !s_graphs[GRAPH_NETWORK])
        GraphsCreate();
}

void GraphsDestroy() {
    if (!s_graphs[GRAPH_NETWORK])
        return;
    for (HGrPerfGraph &graph : s_graphs) {
        if (graph)
            GrPerfGraphDestroy(graph);
        graph = nullptr;
    }
    EventTimerRemove(GraphUpdate, 0);
}

// ----------------------------------------------------------------- keys

void ToggleHideUi() {
    s_uiHidden = !s_uiHidden;
    FrameShowUi(s_uiHidden ? 0 : 1);
    if (s_uiHidden)
        AvHideInterface();
    else
        AvShowInterface();
}

void KeyDown(FrameId root, const FrameMsgKey &key) {
    switch (key.code) {
    case UI_KEY_PERF_GRAPHS:
        if (key.modifiers == MOD_SHIFT)
            GraphsToggle();
        break;
    case UI_KEY_HIDE_UI:
        if (key.modifiers == (MOD_CTRL | MOD_SHIFT))
            ToggleHideUi();
        break;
    case UI_KEY_SCREENSHOT:
        // Without Shift the argument is true, with Shift it is false, whatever other modifiers are
        // held. The capture itself waits for the end of a render: the message registered here
        // calls UiScreenshotTake once and is then unregistered.
        UiScreenshotBegin(!(key.modifiers & MOD_SHIFT));
        FrameRegisterMsg(root, FRAME_MSG_RENDER_END);
        break;
    case UI_KEY_LANGUAGE:
        UiLanguageHoldAlternate();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- web pages

FrameId UrlWarningCreate(FrameId root, const char *url) {
    // The old box must go before the new address is stored, because its destroying notification
    // clears s_warningUrl and would wipe the new one.
    if (const FrameId old = FrameGetChild(root, UI_ROOT_CHILD_URL_WARNING))
        FrameDestroy(old);
    const FrameId box = FrameCreate(root, URL_WARNING_STYLES, UI_ROOT_CHILD_URL_WARNING, UiCtlMsgDlgProc, 0, nullptr);
    FramePushClass(box, UiCtlDlgProc, 0);
    Send(box, DLG_MSG_MSG_SET_CHECKED, FrameMsgFromValue(0));
    // The frame's user data is one word: the box's URL is kept here until
    // the box goes (there is one box at a time).
    s_warningUrl = url;
    const char16_t *text = TextEncodeId(TEXT_URL_WARNING);
    if (UiUrlIsWiki(url)) {
        text = TextConcatId(text, TEXT_URL_WARNING_JOIN);
        text = TextConcatId(text, TEXT_URL_WARNING_WIKI);
    }
    Send(box, DLG_MSG_MSG_SET_TEXT, text);
    SendText(box, DLG_MSG_MSG_SET_CHECK_TEXT, TEXT_URL_WARNING_CHECK);
    SendText(box, DLG_MSG_MSG_SET_BTN_5, TEXT_URL_CONTINUE);
    SendText(box, DLG_MSG_MSG_SET_BTN_2, TEXT_URL_CANCEL);
    return box;
}

void UrlWarningNotify(FrameId box, int32_t code) {
    switch (code) {
    case DLG_MSG_NOTIFY_BTN_5: {
        // A local copy is launched, so the address stays valid if a listener to the launch
        // broadcast closes the box and s_warningUrl is cleared.
        const std::string url = s_warningUrl;
        uint32_t checked = 0;
        FrameSendMsg(box, DLG_MSG_MSG_IS_CHECKED, nullptr, &checked);
        // The flag is cleared only on continue; cancelling with the box ticked leaves the warning
        // on.
        if (checked)
            PrefSetFlag(UiUrlIsWiki(url.c_str()) ? FLAG_WARN_URL_WIKI : FLAG_WARN_URL_GENERIC, 0);
        UiRootLaunchUrl(url.c_str());
        break;
    }
    case DLG_MSG_NOTIFY_BTN_2:
        FrameBroadcastMsg(UI_MSG_URL_DECLINED, s_warningUrl.c_str(), nullptr);
        break;
    case FRAME_NOTIFY_DESTROYING:
        s_warningUrl.clear();
        break;
    default:
        break;
    }
}

// The address must not be null or empty. Its kind picks the flag, and a zero flag opens it
// directly; otherwise nothing opens until the player presses continue in the box.
void LaunchUrl(FrameId root, const char *url) {
    ASSERTMSG(url && url[0], "url && url[0]");
    const uint32_t flag = UiUrlIsWiki(url) ? FLAG_WARN_URL_WIKI : FLAG_WARN_URL_GENERIC;
    if (!PrefGetFlag(flag))
        UiRootLaunchUrl(url);
    else
        UrlWarningCreate(root, url);
}

// --------------------------------------------------------------- chat log

constexpr uint32_t s_chatFeed[] = {UI_MSG_CHAT_TEXT, UI_MSG_CHAT_NAMED, UI_MSG_CHAT_SUFFIXED, UI_MSG_CHAT_PLAYER};
// Messages the root hears only outside the game view. The two view messages drop the whole group
// and UI_MSG_GAME_LEAVE registers it again. The update message is part of it, so while the view is
// up the root does not run its own per-frame work.
constexpr uint32_t s_gameViewMsgs[] = {FRAME_MSG_UPDATE, UI_MSG_AGENT_INIT_REPORTING, UI_MSG_GAME_VIEW_NONE};

// Shuts the old session down first in every case, then prepares for a new one if either word is
// nonzero; {0, 0} therefore just ends it. The play-time timer is killed before it is set, so a new
// session starts with a full period.
void ChatSession(FrameId root, const uint32_t *words) {
    CommShutdown();
    FrameKillTimer(root, TIMER_PLAY_TIME);
    if (words[0] || words[1]) {
        // Lines wait until the game view is up.
        ChatLogPause();
        for (uint32_t msg : s_chatFeed)
            FrameRegisterMsg(root, msg);
        FrameSetTimer(root, TIMER_PLAY_TIME, PLAY_TIME_PERIOD);
    }
}

// Turns each kind of chat message into one coded line and adds it to the log under the message's
// channel. Apart from ready-made text, the forms differ in how the name comes: already coded, as
// plain text with an optional suffix, or as a player id to look up.
void ChatFeed(uint32_t msgId, const void *msg) {
    switch (msgId) {
    case UI_MSG_CHAT_TEXT: {
        const auto *m = static_cast<const UiChatText *>(msg);
        ChatLogAdd(m->codedText, m->channel);
        break;
    }
    case UI_MSG_CHAT_NAMED: {
        const auto *m = static_cast<const UiChatNamed *>(msg);
        ChatLogAdd(TextEncode(TEXT_CHAT_LINE, TEXT_PARAM_CODED1, m->codedName, TEXT_PARAM_CODED1 + 1, m->codedText,
                              TEXT_PARAM_NONE),
                   m->channel);
        break;
    }
    case UI_MSG_CHAT_SUFFIXED: {
        const auto *m = static_cast<const UiChatSuffixed *>(msg);
        const char16_t *name = m->name ? m->name : u"";
        const char16_t *line;
        // With a suffix, name and suffix are first encoded together, and that result goes into the
        // line as a coded parameter. Without one, null or empty, the plain name goes in as a
        // string parameter, so the parameter kind must follow the branch.
        if (m->suffix && m->suffix[0]) {
            const char16_t *namePart = TextEncode(TEXT_CHAT_NAME_SUFFIX, TEXT_PARAM_STR1, name, TEXT_PARAM_STR1 + 1,
                                                  m->suffix, TEXT_PARAM_NONE);
            line = TextEncode(TEXT_CHAT_LINE, TEXT_PARAM_CODED1, namePart, TEXT_PARAM_CODED1 + 1, m->codedText,
                              TEXT_PARAM_NONE);
        } else {
            line = TextEncode(TEXT_CHAT_LINE, TEXT_PARAM_STR1, name, TEXT_PARAM_CODED1 + 1, m->codedText,
                              TEXT_PARAM_NONE);
        }
        ChatLogAdd(line, m->channel);
        break;
    }
    case UI_MSG_CHAT_PLAYER: {
        const auto *m = static_cast<const UiChatPlayer *>(msg);
        const uint32_t textId = (m->channel == CHAT_CHANNEL_OBSERVE && MissionCliIsObserver())
                                    ? TEXT_CHAT_LINE_OBSERVER
                                    : TEXT_CHAT_LINE;
        const char16_t *name = CharCliPlayerGetName(m->playerId);
        ChatLogAdd(TextEncode(textId, TEXT_PARAM_STR1, name ? name : u"", TEXT_PARAM_CODED1 + 1, m->codedText,
                              TEXT_PARAM_NONE),
                   m->channel);
        break;
    }
    default:
        break;
    }
}

// ----------------------------------------------------------------- timers

void PlayTimeNotice(FrameId root) {
    // Set again before the early return, so the checks go on whether or not a notice is due.
    FrameSetTimer(root, TIMER_PLAY_TIME, PLAY_TIME_PERIOD);
    const uint32_t now = TimeGetMinutes();
    UiContext *context = UiContextGet();
    // With the last notice at minute 100, minute 159 returns and minute 160 posts.
    if (now - context->lastNoticeMinutes < PLAY_TIME_NOTICE_MINUTES)
        return;
    context->lastNoticeMinutes = now;
    const uint32_t played = now - context->startMinutes;
    // The long text starts above 120 minutes: 120 played still uses the normal one, 121 the long
    // one. Minutes are multiplied by 60 for the formatter, so 121 becomes 7260 seconds.
    const uint32_t textId = played > PLAY_TIME_LONG_MINUTES ? TEXT_PLAY_TIME_LONG : TEXT_PLAY_TIME;
    CommPostCodedText(CHAT_CHANNEL_NOTICE, TextEncode(textId, TEXT_PARAM_CODED1, ConstTimeFormatElapsed(played * 60),
                                                      TEXT_PARAM_NONE));
}

void RatingNotice(FrameId root) {
    FrameSetTimer(root, TIMER_RATING, RATING_PERIOD);
    if (GcApiGetAccountTerritory() != 1 || !PrefGetFlag(FLAG_RATING_NOTICE))
        return;
    FrameId notice = FrameGetChild(root, UI_ROOT_CHILD_RATING);
    if (!notice)
        notice = FrameCreate(root, FRAME_STYLE_POPUP, UI_ROOT_CHILD_RATING, UiRatingNoticeProc, 0, u"RatingKorea");
    FrameSetLayer(notice, 1);
    FrameFade(notice, 0, 1, 0.25f, 0);
    FrameSetForm(root, u"UiRoot");
}

// ----------------------------------------------------------------- create

void RootCreate(FrameId root) {
    ASSERTMSG(!s_count++, "!s_count++");
    s_root = root;
    s_perfOn = false;
    s_uiHidden = false;
    EventRegister(EVENT_WINDOW_MOVED, OnWindowMoved, 0);
    OsSetAppTitle(u"Kestrune", FileExists(nullptr, ARCHIVE_FILE_APP, 0));

    char16_t path[3];
    HFrameImageList icons = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, {64, 64}, {256, 64},
                                                 UiArtPath(ART_MSG_ICONS, path), 3);
    DlgMsgSetImageList(icons);
    FrameImageListClose(icons);

    FrameSetSysCursorArt(0, UiArtPath(8957, path), {0, 0});
    FrameSetSysCursorArt(1, UiArtPath(134682, path), {8, 0});
    const uint32_t sizingCursors[] = {134688, 134690, 134692, 134694};
    for (uint32_t i = 0; i < 4; ++i)
        FrameSetSysCursorArt(2 + i, UiArtPath(sizingCursors[i], path), {16, 16});

    FrameRegisterKey(root, UI_KEY_SCREENSHOT, KEY_FLAGS_ANY);
    FrameRegisterKey(root, UI_KEY_LANGUAGE, KEY_FLAGS_ANY);
    FrameRegisterKey(root, UI_KEY_HIDE_UI, KEY_FLAGS_CTRL_SHIFT);
    FrameRegisterKey(root, UI_KEY_PERF_GRAPHS, KEY_FLAGS_SHIFT);

    // The three messages of s_gameViewMsgs are among these, so the root starts in the same state
    // that leaving a game restores.
    for (uint32_t msg : {UI_MSG_AGENT_INIT_REPORTING, UI_MSG_GAME_VIEW_NONE, UI_MSG_CHAT_SESSION, UI_MSG_GAME_LEAVE,
                         UI_MSG_RATING_START, UI_MSG_RATING_STOP, FRAME_MSG_UPDATE})
        FrameRegisterMsg(root, msg);

    UiDownloadStatusEnable(1);

    FrameCreate(root, 0x20000, UI_ROOT_CHILD_BTN_EXIT, UiWindowButtonProc, 0, u"BtnExit");
    FrameCreate(root, 0x1020000, UI_ROOT_CHILD_BTN_RESTORE, UiWindowButtonProc, 0, u"BtnRestore");
    FrameCreate(root, 0x820000, UI_ROOT_CHILD_BTN_MIN, UiWindowButtonProc, 0, u"BtnMin");
    const FrameId game = FrameCreate(root, 0, UI_ROOT_CHILD_GAME, UiGameProc, 0, u"Game");
    FrameSetLayer(game, -1);

    FramePushClass(root, UiRootKeysProc, 0);
    FrameSetForm(root, u"UiRoot");

    // The eight plain numbers must match the cases in UiRootProc that lead to
    // ChatEditRebuildNames, so a change to one list needs the same change in the other.
    for (uint32_t msg : {0x100000C9u, 0x100000CAu, 0x100000D6u, 0x100000D7u, 0x100000D8u, 0x10000112u, 0x10000121u,
                         0x10000126u, UI_MSG_LAUNCH_URL, FRAME_MSG_SCREEN_SIZE})
        FrameRegisterMsg(root, msg);
}

// Undoes the effects that reach past the root frame itself: the window event, the chat state, the
// graphs with their timer, and the hidden interface. The hidden flag is turned back by
// ToggleHideUi and not simply cleared, because the frame system and the agent view also have to be
// told.
void RootDestroy() {
    ASSERTMSG(!--s_count, "!--s_count");
    EventUnregister(EVENT_WINDOW_MOVED, OnWindowMoved);
    // Back to the state of the login page: lines and edit hooks cleared.
    ChatStartup();
    GraphsDestroy();
    s_perfOn = false;
    if (s_uiHidden)
        ToggleHideUi();
    s_root = 0;
}

void ChildNotify(FrameId root, const FrameMsgNotify &n) {
    switch (n.childCode) {
    case UI_ROOT_CHILD_BTN_EXIT:
    case UI_ROOT_CHILD_BTN_RESTORE:
    case UI_ROOT_CHILD_BTN_MIN:
        if (n.notifyCode != CTLBTN_NOTIFY_CLICK)
            break;
        if (n.childCode == UI_ROOT_CHILD_BTN_EXIT) {
            EventQuit();
        } else if (n.childCode == UI_ROOT_CHILD_BTN_RESTORE) {
            // Layout shows the buttons only in full screen or in a frameless window. So windowed
            // mode here means frameless, and restoring gives the frame back; from full screen it
            // switches to windowed mode.
            if (GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED)
                GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_FRAMELESS, 0);
            else
                GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
        } else {
            MinimizeDeviceWindow();
        }
        break;
    case UI_ROOT_CHILD_URL_WARNING:
        UrlWarningNotify(n.childId, n.notifyCode);
        break;
    default:
        (void)root;
        break;
    }
}

}  // namespace

FrameId UiCreateRootFrame() {
    const FrameId root = FrameCreate(0, 0, 0, UiRootProc, 0, u"Root");
    FrameSetForm(FrameGetRoot(), u"SCREEN");
    return root;
}

int32_t UiRootProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId root = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        RootCreate(root);
        break;
    case FRAME_MSG_DESTROY:
        RootDestroy();
        break;
    case FRAME_MSG_KEY_DOWN:
        KeyDown(root, *static_cast<const FrameMsgKey *>(msg));
        return 0;
    case FRAME_MSG_KEY_UP:
        if (static_cast<const FrameMsgKey *>(msg)->code == UI_KEY_LANGUAGE) {
            UiLanguageReleaseAlternate();
            return 0;
        }
        break;
    case FRAME_MSG_UPDATE: {
        const float seconds = static_cast<const FrameMsgUpdate *>(msg)->smoothed;
        DownloadPump();
        // The text code takes whole milliseconds, so the frame time is rounded: 0.0166 becomes 17.
        TextUpdate(uint32_t(std::lround(seconds * 1000)));
        TextFlushBuffers();
        GcApiFlushMessages(uint32_t(MissionCliGetNamedValue("MsgQueueFlushMs", 16)));
        SndUpdate();
        return 0;
    }
    case FRAME_MSG_RENDER_END:
        UiScreenshotTake();
        // Unregistering makes this a one-time job per key press; otherwise UiScreenshotTake would
        // run at the end of every render.
        FrameUnregisterMsg(root, FRAME_MSG_RENDER_END);
        return 0;
    case FRAME_MSG_SCREEN_SIZE:
        ScreenSizeChanged();
        return 0;
    case FRAME_MSG_SIZE:
        Layout(root);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        ChildNotify(root, *static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_TIMER: {
        const int32_t code = static_cast<const FrameMsgTimer *>(msg)->code;
        if (code == TIMER_PLAY_TIME)
            PlayTimeNotice(root);
        else if (code == TIMER_RATING)
            RatingNotice(root);
        return 0;
    }
    case UI_MSG_CHAT_SESSION:
        ChatSession(root, static_cast<const uint32_t *>(msg));
        return 0;
    case UI_MSG_CHAT_TEXT:
    case UI_MSG_CHAT_NAMED:
    case UI_MSG_CHAT_SUFFIXED:
    case UI_MSG_CHAT_PLAYER:
        ChatFeed(hdr->msgId, msg);
        return 0;
    case UI_MSG_AGENT_INIT_REPORTING:
    case UI_MSG_GAME_VIEW_NONE:
        // Either message ends the wait for the view. The group is dropped, so neither arrives
        // again before the next leave, and the log paused by ChatSession or by the last leave is
        // set ready.
        for (uint32_t m : s_gameViewMsgs)
            FrameUnregisterMsg(root, m);
        ChatLogSetReady();
        return 0;
    case UI_MSG_GAME_LEAVE:
        ChatLogPause();
        MissionCliEndSession();
        for (uint32_t m : s_gameViewMsgs)
            FrameRegisterMsg(root, m);
        return 0;
    case UI_MSG_RATING_START:
        // The short first delay brings the first check up soon; RatingNotice then sets the timer
        // to the full period of 3600.
        FrameSetTimer(root, TIMER_RATING, 1);
        return 0;
    case UI_MSG_RATING_STOP:
        FrameKillTimer(root, TIMER_RATING);
        return 0;
    case UI_MSG_LAUNCH_URL:
        LaunchUrl(root, static_cast<const char *>(msg));
        return 0;
    case 0x100000C9:
    case 0x100000CA:
    case 0x100000D6:
    case 0x100000D7:
    case 0x100000D8:
    case 0x10000112:
    case 0x10000121:
    case 0x10000126:
        ChatEditRebuildNames();
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Both routes, direct and through the warning box, end here. A full-screen window is minimized
// before the address is opened, and the launch is broadcast last, after UrlOpenStringA has run.
void UiRootLaunchUrl(const char *url) {
    if (GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN)
        MinimizeDeviceWindow();
    UrlOpenStringA(url);
    FrameBroadcastMsg(UI_MSG_URL_LAUNCHED, url, nullptr);
}

bool UiRootArePerfGraphsOn() {
    return s_perfOn;
}

bool UiRootIsUiHidden() {
    return s_uiHidden;
}

// ------------------------------------------------------- quit and options

namespace {

// Reached from the quit key and from UI_MSG_QUIT. It does nothing in four states, or while the
// dialog is already open, so repeated presses do not stack dialogs.
void QuitDialogOpen(FrameId root) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_ACCOUNT_EDIT || state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING ||
        state == UI_STATE_GAME_LEAVING)
        return;
    if (FrameGetChild(root, UI_ROOT_CHILD_QUIT))
        return;
    const bool inGame = state == UI_STATE_GAME;
    const FrameId box = FrameCreate(root, QUIT_STYLES | (inGame ? DLG_MSG_STYLE_DEFAULT_CANCEL : 0),
                                    UI_ROOT_CHILD_QUIT, UiCtlMsgDlgProc, 0, nullptr);
    FramePushClass(box, UiCtlDlgProc, 0);
    SendText(box, DLG_MSG_MSG_SET_TEXT, TEXT_QUIT);
    SendText(box, DLG_MSG_MSG_SET_BTN_6, TEXT_QUIT_EXIT);
    // Button 4 changes its role with the state: in game it quits to the selection and button 2
    // cancels, elsewhere it cancels and button 2 gets no text. QuitDialogNotify has to decode it
    // the same way.
    if (inGame) {
        SendText(box, DLG_MSG_MSG_SET_BTN_4, TEXT_QUIT_TO_SELECTION);
        SendText(box, DLG_MSG_MSG_SET_BTN_2, TEXT_QUIT_CANCEL);
    } else {
        SendText(box, DLG_MSG_MSG_SET_BTN_4, TEXT_QUIT_CANCEL);
    }
}

// Closes the options window if it is open, whichever key opened it, and otherwise opens it.
// Outside a game the game key does nothing, not even close the window, because that check comes
// first.
void OptionsToggle(FrameId root, uint32_t key) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE)
        return;
    const bool inGame = state == UI_STATE_GAME;
    if (key == UI_KEY_OPTIONS_GAME && !inGame)
        return;
    if (const FrameId options = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS)) {
        FrameDestroy(options);
        return;
    }
    // There are three style sets: OPTIONS_STYLES outside a game, and in game 0x20 for the general
    // key and 0x2020 for the game key. UI_MSG_OPTIONS counts as the general key.
    uint32_t styles = OPTIONS_STYLES;
    if (inGame)
        styles = key == UI_KEY_OPTIONS_GAME ? OPTIONS_STYLES_GAME_193 : OPTIONS_STYLES_GAME;
    const FrameId options = FrameCreate(root, styles, UI_ROOT_CHILD_OPTIONS, DlgOptionsProc, 0, u"Options");
    FramePushClass(options, UiCtlDlgProc, OPTIONS_DIALOG_FLAGS);
    FrameSetTitle(options, TextEncodeId(DLG_OPTIONS_TEXT_TITLE));
    uint32_t index = 0, osKey = 0;
    if (FrameKeyFindOsKey(UI_KEY_OPTIONS, &index, &osKey))
        FrameSetTitleHotkey(options, ConstKeyGetName(osKey));
    FrameSetForm(root, u"UiOptions");
}

void QuitDialogNotify(FrameId root, FrameId box, int32_t code) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING || state == UI_STATE_GAME_LEAVING)
        return;
    const bool inGame = state == UI_STATE_GAME;
    if (code == DLG_MSG_NOTIFY_BTN_2 || (code == DLG_MSG_NOTIFY_BTN_4 && !inGame)) {
        FrameDestroy(box);
    } else if (code == DLG_MSG_NOTIFY_BTN_4 || code == DLG_MSG_NOTIFY_BTN_6) {
        FrameDestroy(box);
        // The second word tells an exit from a return to the selection: button 6 sends {1, 0} and
        // button 4 in game sends {1, 1}.
        const uint32_t leave[2] = {1, code != DLG_MSG_NOTIFY_BTN_6};
        FrameBroadcastMsg(UI_MSG_GAME_LEAVE, leave, nullptr);
        if (const FrameId options = FrameGetChild(root, UI_ROOT_CHILD_OPTIONS))
            FrameDestroy(options);
    }
}

constexpr uint32_t s_rootKeys[] = {UI_KEY_OPTIONS_GAME, UI_KEY_OPTIONS, UI_KEY_QUIT};

}  // namespace

int32_t UiRootKeysProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId root = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        for (uint32_t key : s_rootKeys)
            FrameRegisterKey(root, key, FRAME_KEY_ANY_MODIFIERS);
        for (uint32_t m : {UI_MSG_LOADING_START, UI_MSG_QUIT, UI_MSG_OPTIONS})
            FrameRegisterMsg(root, m);
        break;
    case FRAME_MSG_DESTROY:
        for (uint32_t key : s_rootKeys)
            FrameUnregisterKey(root, key, FRAME_KEY_ANY_MODIFIERS);
        break;
    case FRAME_MSG_KEY_DOWN: {
        const uint32_t key = static_cast<const FrameMsgKey *>(msg)->code;
        if (key == UI_KEY_QUIT) {
            QuitDialogOpen(root);
            return 0;
        }
        if (key == UI_KEY_OPTIONS || key == UI_KEY_OPTIONS_GAME) {
            OptionsToggle(root, key);
            return 0;
        }
        break;
    }
    case UI_MSG_QUIT:
        QuitDialogOpen(root);
        return 0;
    case UI_MSG_OPTIONS:
        OptionsToggle(root, UI_KEY_OPTIONS);
        return 0;
    case UI_MSG_LOADING_START:
        // Both dialogs are closed when loading starts, a state in which neither can be opened. The
        // message then goes on to FrameDefProc, unlike the quit and options requests above.
        for (int32_t code : {UI_ROOT_CHILD_QUIT, UI_ROOT_CHILD_OPTIONS}) {
            if (const FrameId child = FrameGetChild(root, code))
                FrameDestroy(child);
        }
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        // The quit box is answered here because ChildNotify has no case for it. Codes below
        // UI_NOTIFY_CANCEL are passed on to FrameDefProc.
        if (n->childCode == UI_ROOT_CHILD_QUIT && n->notifyCode >= UI_NOTIFY_CANCEL) {
            QuitDialogNotify(root, n->childId, n->notifyCode);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ window buttons

int32_t UiWindowButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    // Naming CtlBtnProc as the base makes this a standard button, which supplies the click and the
    // pushed state; only the art is added here.
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CREATE:
        UiSharedImageListTake(&s_buttons, {21, 21}, {128, 32}, ART_WINDOW_BUTTONS, 6);
        break;
    case FRAME_MSG_DESTROY:
        UiSharedImageListGive(&s_buttons);
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << UI_ART_LAYER)) {
            const FrameId id = hdr->frameId;
            // Each button has two neighbouring images, normal then pushed, in the order of the
            // child codes. The second button when pushed gives 2 * 1 + 1 = 3, and the three
            // buttons together use images 0 to 5.
            const uint32_t base = 2 * uint32_t(FrameGetChildCode(id) - UI_ROOT_CHILD_BTN_EXIT);
            uint32_t pushed = 0;
            FrameSendMsg(id, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
            const uint32_t index = base + (pushed ? 1 : 0);
            // The 21 x 21 art is the whole button: the frame, not the
            // client inside the standard button's insets.
            FrameContentAddImage(id, &paint->frame, s_buttons.list, index, UI_ART_LAYER, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// ------------------------------------------------------------ rating notice

int32_t UiRatingNoticeProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The notice fades itself out: this timer is set at creation, and its message runs the
        // fade from 1 to 0.
        FrameSetTimer(hdr->frameId, 0, 3.5f);
        break;
    case FRAME_MSG_HIT_TEST:
        return 0;
    case FRAME_MSG_TIMER:
        FrameFade(hdr->frameId, 1, 0, 0.25f, 0);
        return 0;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << UI_ART_LAYER)) {
            char16_t path[3];
            FrameContentAddArt(hdr->frameId, &paint->frame, UiArtPath(ART_RATING, path), {256, 128}, {0, 0},
                               {256, 128}, 0, 0, UI_ART_LAYER, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
