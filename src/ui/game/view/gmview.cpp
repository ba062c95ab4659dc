/*
 * Runs the game view: the frame that shows the world and carries the HUD. GmViewProc receives the
 * frame's messages and hands them to the handlers here or to the select, notify, item and dialog
 * parts. All of them work on one shared state, s_view, which create clears and fills and destroy
 * detaches from the frame. Each update moves the camera, stores eye, target and fov, and lets the
 * world follow; a fov of 0 means there is no camera yet. HUD windows are made from a table, placed
 * from preferences and shown while no reason to hide them is set.
 */
#include "ui/game/view/gmview.h"

#include <cmath>
#include <cstring>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charcliplayer.h"
#include "chat/ctapi.h"
#include "comm/commcli.h"
#include "const/constmission.h"
#include "guild/cli/gucliapi.h"
#include "const/programmer/constkey.h"
#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliobserve.h"
#include "net/cli/gcapi.h"
#include "pref/prapi.h"
#include "ui/game/controls/gmctlsklistcontext.h"
#include "ui/game/chat/gmchat.h"
#include "ui/game/agents/gmcoreaction.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/view/gmviewitems.h"
#include "ui/game/agenttext/atavoid.h"
#include "ui/game/view/gmviewnotify.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/game/chat/gmblurb.h"
#include "ui/game/hud/gmbundle.h"
#include "ui/game/chat/gmhint.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/missions/gmcinematic.h"
#include "ui/game/dialogs/gmdialogue.h"
#include "ui/game/hud/gmdmgmonitor.h"
#include "ui/game/hud/gmeffects.h"
#include "ui/game/dialogs/gmhelp.h"
#include "ui/game/hud/gmlevelprogress.h"
#include "ui/game/missions/gmmissionstatus.h"
#include "ui/game/hud/gmstartmenubar.h"
#include "ui/game/chat/gmperson.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/skills/gmskbar.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/skills/gmskmonitor.h"
#include "ui/game/skills/gmskwarmup.h"
#include "ui/game/hud/gmstatus.h"
#include "ui/game/hud/gmtarget.h"
#include "ui/game/camera/gmwalk.h"
#include "ui/game/chat/gmlabel.h"
#include "ui/game/chat/gmnotifytext.h"
#include "ui/game/hud/gmweaponbar.h"
#include "ui/game/view/gmperf.h"
#include "ui/game/missions/gmmatch.h"
#include "ui/game/missions/gmmsnprogress.h"
#include "param/param.h"
#include "ui/game/view/gmworld.h"
#include "ui/game/compass/compass.h"
#include "ui/game/map/worldmap.h"
#include "ui/game/party/ptobserve.h"
#include "ui/game/observe/obobserveauto.h"
#include "ui/controls/uictldistrict.h"
#include "ui/controls/uictlsmall.h"
#include "ui/uidownload.h"
#include "ui/uidefs.h"
#include "ui/uiicon.h"
#include "ui/uiservices.h"

namespace {

// There is one state, so one view at a time. Its frame is 0 while no view is up, and the rest may
// then hold values of the last view until the next create clears it.
GmViewState s_view;

constexpr uint32_t STYLE_NORMALISED_MOUSE = FRAME_STYLE_CLIP_CHILDREN;
constexpr uint32_t MOUSE_FLAGS = 0x2f;
constexpr uint32_t TEARDOWN_SOUND = 265626;
constexpr uint32_t TEARDOWN_SOUND_FLAGS = 0x41;
constexpr uint32_t UI_MSG_VIEW_CLOSED = 0x1000009b;
// On create the last trade time is set this far into the past, so a full minute already lies
// behind it when the view opens.
constexpr uint32_t TRADE_QUIET_MS = 60000;
constexpr float FRUSTUM_LIMIT = float(GM_VIEW_FRUSTUM_LIMIT);
// Up is negative z, so heights fall as z grows.
constexpr float UP[3] = {0, 0, -1};

constexpr uint32_t MISSION_TYPE_NO_LABELS = 4;
constexpr uint32_t MISSION_FLAG_MAP_MODELS = 0x20000;
constexpr uint32_t MISSION_FLAG_BARS = 0x40000;
// Hero notices at start: chat channel, texts and the keys they name.
constexpr uint32_t GM_HERO_NOTICE_CHANNEL = 11;
// The comparison includes the limit: 9 points stay quiet, 10 are the first that can bring a
// notice.
constexpr uint32_t GM_HERO_POINTS_QUIET = 9;  // fewer unspent points are not worth a notice
constexpr uint32_t GM_TEXT_HERO_NOTICE = 1643;
constexpr uint32_t GM_TEXT_HERO_POINTS = 56362;
constexpr uint32_t GM_TEXT_HERO_NO_SKILLS = 56560;
constexpr uint32_t GM_TEXT_HERO_NO_WEAPON = 56561;
constexpr uint32_t GM_TEXT_HERO_GUIDE = 82876;
constexpr uint32_t GM_TEXT_HERO_GUIDE_NAME = 82779;
constexpr uint32_t GM_KEY_HERO_PANEL = 143;
constexpr uint32_t GM_KEY_INVENTORY = 139;
// The guild's texts posted on arriving in an outpost, in order: the guild's
// name, the message of the day, its author.
constexpr uint32_t GM_GUILD_TEXT_CHANNEL = 10;
constexpr struct {
    uint32_t textId;
    uint32_t guildText;
} GM_GUILD_TEXTS[] = {{32923, GUILD_TEXT_GUILD_NAME}, {32921, GUILD_TEXT_MOTD}, {32922, GUILD_TEXT_MOTD_AUTHOR}};
constexpr uint32_t GM_HERO_MISSION_GUIDE = 16;
constexpr uint32_t CHAPTER_5 = 5;

// When a HUD window is made.
enum HudWhen : uint8_t {
    HUD_ALWAYS,
    HUD_OBSERVER,
    HUD_PLAYER,
    HUD_WEAPON_BAR,  // playing, and not on a game map of a chapter-5 mission
    HUD_DISTRICT,    // an outpost with a district instance
    HUD_PERF,        // started with the performance option
};

// What the window is told once made.
enum HudTell : uint8_t {
    TELL_NONE,
    TELL_AGENT_70,  // message 70 with the controlled agent
    TELL_AGENT_71,  // message 71 with the controlled agent
    TELL_DISTRICT,  // message 70 with the district record
};

// Marks a row whose window keeps the layer it was created with; 0 cannot serve, as layers on both
// sides of it are in use.
constexpr int32_t NO_LAYER = 0x7fffffff;
constexpr uint32_t TRADE_BUTTON_TEXT = 1094;

// One HUD window. Its code is the child code and also the index into s_view.hidden, so it must lie
// below CONTROL_DIRECTLY_MAPPED_TERM.
struct HudChild {
    int32_t code;
    const char16_t *name;
    uint32_t style;
    int32_t layer;
    uint32_t title;  // 0: none
    HudWhen when;
    HudTell tell;
    FrameProc proc;
    uint32_t paramText = 0;  // a text id given as the coded-text create parameter
};

// In creation order.
constexpr HudChild HUD_CHILDREN[] = {
    {86, u"ObserveAuto", 0, NO_LAYER, 743, HUD_OBSERVER, TELL_NONE, ObserveAutoProc},
    {88, u"ObservedPartiesHud", 0, -3, 744, HUD_OBSERVER, TELL_NONE, PtObservedPartiesHudProc},
    {92, u"NpcDialogue1", 0, NO_LAYER, 731, HUD_PLAYER, TELL_NONE, GmDialogueQueueProc},
    {93, u"NpcDialogue2", 0, NO_LAYER, 732, HUD_PLAYER, TELL_NONE, GmDialogueQueueProc},
    {11, u"Bundle", 0, 2, 734, HUD_PLAYER, TELL_NONE, GmBundleProc},
    {13, u"Compass", 0, -1, 735, HUD_PLAYER, TELL_NONE, CompassProc},
    {75, u"Effects", GM_EFFECT_STYLE_HUD_EFFECTS, -2, 737, HUD_PLAYER, TELL_AGENT_70, GmEffectProc},
    {95, u"Hint", 0, NO_LAYER, 741, HUD_PLAYER, TELL_NONE, GmHintQueueProc},
    {79, u"LevelProgress", 0, NO_LAYER, 739, HUD_PLAYER, TELL_NONE, GmLevelProgressProc},
    {84, u"MissionProgress", 0, NO_LAYER, 742, HUD_PLAYER, TELL_NONE, GmMissionProgressProc},
    {101, u"SkillBar", 0xc000, NO_LAYER, 745, HUD_PLAYER, TELL_AGENT_71, GmSkillBarProc},
    {104, u"SkillWarmup", 0, 1, 747, HUD_PLAYER, TELL_NONE, GmSkillWarmupProc},
    {103, u"SkillUpkeep", GM_EFFECT_STYLE_HUD_UPKEEP, NO_LAYER, 748, HUD_PLAYER, TELL_AGENT_70, GmEffectProc},
    {108, u"StatEnergy", 0x92000, 1, 738, HUD_PLAYER, TELL_AGENT_70, GmAgentStatusProc},
    {109, u"StatHealth", 0xa2000, 1, 740, HUD_PLAYER, TELL_AGENT_70, GmAgentStatusProc},
    {112, u"BtnTrade", 0x20000, NO_LAYER, 39368, HUD_PLAYER, TELL_NONE, UiCtlFramedBtnProc, TRADE_BUTTON_TEXT},
    {113, u"WeaponBar", 0, NO_LAYER, 752, HUD_WEAPON_BAR, TELL_NONE, GmWeaponBarProc},
    {94, u"Blurb", 0, NO_LAYER, 733, HUD_ALWAYS, TELL_NONE, GmBlurbQueueProc},
    {12, u"Chat", 0, NO_LAYER, 845, HUD_ALWAYS, TELL_NONE, GmChatProc},
    {14, u"DamageMonitor", 0, 1, 51742, HUD_ALWAYS, TELL_NONE, GmDmgMonitorProc},
    {76, u"District", 0x2000, NO_LAYER, 736, HUD_DISTRICT, TELL_DISTRICT, UiCtlDistrictProc},
    {77, u"DnStat", 0, NO_LAYER, 57883, HUD_ALWAYS, TELL_NONE, UiDownloadStatusProc},
    {15, u"StClock", 0x800, 9, 78872, HUD_ALWAYS, TELL_NONE, UiClockTextProc},
    {85, u"MissionStatus", 0, 4, 59866, HUD_ALWAYS, TELL_NONE, GmMissionStatusContainerProc},
    {96, u"NotifyText", 0, NO_LAYER, 51771, HUD_ALWAYS, TELL_NONE, GmNotifyTextQueueProc},
    {GM_PERF_CHILD, u"Perf", 0, 8, 0, HUD_PERF, TELL_NONE, GmPerfProc},
    {102, u"SkillMonitor", 0, 1, 746, HUD_ALWAYS, TELL_NONE, GmSkillMonitorProc},
    {110, u"StartMenuBar", 0x20, 7, 749, HUD_ALWAYS, TELL_NONE, GmStartMenuBarProc},
    {111, u"Target", 0, NO_LAYER, 750, HUD_ALWAYS, TELL_NONE, GmTargetProc},
};
constexpr int32_t HUD_CODE_SKILL_BAR = 101;
// The table's 0xc000 with 0x2000 added; it replaces the table's style when the map is an outpost.
constexpr uint32_t SKILL_BAR_STYLE_OUTPOST = 0xe000;
constexpr int32_t HUD_CODE_TRADE_BUTTON = 112;
constexpr int32_t HUD_CODE_LEVEL_PROGRESS = 79;
constexpr uint32_t DIALOG_DECK_BUILDER = 10;

// The HUD customisation entries: observer 9, player 26.
constexpr int32_t CUSTOM_OBSERVER_CODES[] = {12, 14, 85, 86, 88, 102, 104, 110, 111};
// Runs parallel to the codes: the single 1 at index 7 belongs to code 110, which the preferences
// therefore cannot hide.
constexpr uint8_t CUSTOM_OBSERVER_FORCED[] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
constexpr uint32_t CUSTOM_OBSERVER_PREFS[] = {5, 9, 16, 18, 19, 22, 25, 27, 32};
// Three parallel arrays: index 4, for example, is code 15, not forced, with window preference 6.
// The forced entries are at 0, 10 and 20, which are codes 11, 85 and 110. Neither codes nor
// preferences are in rising order, so insert a new entry at the same index in all three.
constexpr int32_t CUSTOM_PLAYER_CODES[] = {11, 12, 13, 14, 15, 76, 77, 75, 79, 84, 85, 92, 93,
                                           94, 95, 96, 101, 102, 103, 104, 110, 108, 109, 111, 112, 113};
constexpr uint8_t CUSTOM_PLAYER_FORCED[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
constexpr uint32_t CUSTOM_PLAYER_PREFS[] = {3, 4,  7,  8,  6,  10, 11, 12, 29, 14, 15, 0,  1,
                                            2, 13, 17, 20, 21, 23, 24, 26, 28, 30, 31, 33, 34};
// The arrays take their length from their initialisers, so these checks catch an entry added to
// one array and forgotten in another.
static_assert(std::size(CUSTOM_PLAYER_CODES) == 26 && std::size(CUSTOM_PLAYER_FORCED) == 26 &&
              std::size(CUSTOM_PLAYER_PREFS) == 26);
static_assert(std::size(CUSTOM_OBSERVER_CODES) == 9 && std::size(CUSTOM_OBSERVER_FORCED) == 9 &&
              std::size(CUSTOM_OBSERVER_PREFS) == 9);

// Window preference anchor bits to frame anchor bits.
uint32_t AnchorsFromPref(uint32_t flags) {
    // Starts empty and adds bit by bit, dropping unknown bits. A plain shift would not do, because
    // 0x8 and 0x20 change places: 0x0A gives 0x1 and 0x10, so 0x11, where a shift would give 0x05.
    uint32_t out = 0;
    if (flags & 0x2)
        out |= 0x1;
    if (flags & 0x4)
        out |= 0x2;
    if (flags & 0x8)
        out |= 0x10;
    if (flags & 0x10)
        out |= 0x8;
    if (flags & 0x20)
        out |= 0x4;
    return out;
}

bool IsOutpost() {
    return s_view.map == MISSION_MAP_OUTPOST;
}

bool IsGameMap() {
    return s_view.map == MISSION_MAP_GAME;
}

// Asked once per table row while the view is created; a later change of role or map does not add
// or remove windows through it.
bool MakesHud(HudWhen when) {
    const bool observing = GmViewIsObserving();
    switch (when) {
    case HUD_ALWAYS:
        return true;
    case HUD_OBSERVER:
        return observing;
    case HUD_PLAYER:
        return !observing;
    case HUD_WEAPON_BAR:
        // The chapter counts on a game map alone; in an outpost of the same chapter a player still
        // gets the bar.
        return !observing && !(IsGameMap() && s_view.mission->chapter == CHAPTER_5);
    case HUD_DISTRICT:
        return IsOutpost() && MissionCliGetDistrictInstance() != 0;
    case HUD_PERF:
        return ParamGetFlag(PARAM_PERF) != 0;
    }
    return false;
}

// Makes the windows in table order. For each one the steps are: decide, adjust style and hiding,
// create, then layer, title and first message. The state's map and mission must be set before,
// since both steer the choice.
void CreateHudChildren(FrameId frame) {
    const uint32_t controlled = CharCliAgentGetControlled();
    for (const HudChild &hud : HUD_CHILDREN) {
        if (!MakesHud(hud.when))
            continue;
        uint32_t style = hud.style;
        if (hud.code == HUD_CODE_SKILL_BAR && IsOutpost())
            style = SKILL_BAR_STYLE_OUTPOST;
        // Sets one reason to hide before the window exists, and the check after creation acts on
        // it. The button stays hidden until that bit is cleared, even if the customisation shows
        // it.
        if (hud.code == HUD_CODE_TRADE_BUTTON)
            s_view.hidden[hud.code] |= 1u << GM_SHOW_TYPE_VIEW;
        const uintptr_t param = hud.paramText ? reinterpret_cast<uintptr_t>(TextEncodeId(hud.paramText)) : 0;
        const FrameId child = FrameCreate(frame, style, hud.code, hud.proc, param, hud.name);
        // A window that cannot be made is left out and the rest of the HUD is still built.
        if (!child)
            continue;
        if (s_view.hidden[hud.code])
            FrameShow(child, 0);
        if (hud.layer != NO_LAYER)
            FrameSetLayer(child, hud.layer);
        if (hud.title)
            FrameSetTitle(child, TextEncodeId(hud.title));
        switch (hud.tell) {
        case TELL_AGENT_70:
            FrameSendMsg(child, 70, FrameMsgFromValue(int32_t(controlled)), nullptr);
            break;
        case TELL_AGENT_71:
            FrameSendMsg(child, 71, FrameMsgFromValue(int32_t(controlled)), nullptr);
            break;
        case TELL_DISTRICT: {
            // Lives on the stack, so the pointer sent is good for the length of this message.
            const District district = {s_view.missionId, GcApiGetCurrentTerritory(), MissionCliGetDistrictLanguage(),
                                       uint32_t(MissionCliGetDistrictInstance())};
            FrameSendMsg(child, UI_CTL_DISTRICT_MSG_SET, &district, nullptr);
            break;
        }
        case TELL_NONE:
            break;
        }
    }
}

// The HUD children's requests: the quit confirmation leaves the game, the
// trade button asks the current target to trade, the experience bar's hint opens the deck
// builder; the start button and the icons carry out and place items.
bool HudChildNotify(FrameId frame, const FrameMsgNotify &notify) {
    // Returning true claims the notification, whatever button it was, and keeps it from the
    // dialogs. Leaving the game hangs on button 6 alone.
    if (notify.childCode == GM_CHILD_QUIT) {
        if (notify.notifyCode == DLG_MSG_NOTIFY_BTN_6)
            FrameBroadcastMsg(UI_MSG_TRAVEL_LAST_MISSION, nullptr, nullptr);
        return true;
    }
    if (notify.childCode == HUD_CODE_TRADE_BUTTON) {
        // A window may still notify while the view is being torn down; the click is then claimed
        // but nothing is sent.
        if (notify.notifyCode == CTLBTN_NOTIFY_CLICK && !FrameIsDestroying(frame)) {
            const uint32_t target = AvSelectGetTarget();
            FrameBroadcastMsg(UI_MSG_TRADE_REQUEST, &target, nullptr);
        }
        return true;
    }
    if (notify.childCode == HUD_CODE_LEVEL_PROGRESS) {
        if (notify.notifyCode == GM_LEVEL_PROGRESS_NOTIFY_HINT && !FrameIsDestroying(frame))
            DialogShow(frame, DIALOG_DECK_BUILDER, 1, 0);
        return true;
    }
    // From here on a view being destroyed claims nothing, so no menu item is run for it.
    if (FrameIsDestroying(frame))
        return false;
    return GmStartMenuViewNotify(frame, notify, GmViewRunStartMenuItem);
}

void RegisterNotifications(FrameId frame) {
    GmDialogRegister(frame);
    GmViewSelectRegister(frame);
    GmViewNotifyWorldRegister(frame);
    // The other interface messages are registered by the three parts above; this one is answered
    // in OnNotification.
    FrameRegisterMsg(frame, UI_MSG_CONTROLLED_CHANGED);
    for (uint32_t msg : {FRAME_MSG_UPDATE, FRAME_MSG_TICK, FRAME_MSG_KEY_REMAP, FRAME_MSG_RENDER_BEGIN})
        FrameRegisterMsg(frame, msg);
}

// Posts those of the guild's texts that exist; a text from the server is
// made fit to be a literal first.
void PostGuildTexts() {
    for (const auto &entry : GM_GUILD_TEXTS) {
        const char16_t *text = GuildCliGetText(entry.guildText);
        if (!text)
            continue;
        // Cleaning changes the text in place, so it works on a copy. The copy is cut to
        // GUILD_MOTD_CHARS for each of the three texts, the name and author included.
        char16_t literal[GUILD_MOTD_CHARS];
        StrCopy(literal, text, GUILD_MOTD_CHARS);
        TextCleanLiteral(literal);
        CommPostCodedText(GM_GUILD_TEXT_CHANNEL, TextEncode(entry.textId, TEXT_PARAM_STR1, literal, TEXT_PARAM_NONE));
    }
}

// Builds the whole view, and the order carries weight. Map and mission come first because most
// later choices read them; the HUD windows come before the customisation, which skips windows that
// do not exist; the cinematic choice comes before the labels and the match introduction, which
// wait while a cinematic runs. The create parameter is a set of flags.
void OnCreate(FrameId frame, uintptr_t param) {
    // Clears hide masks, flags and camera together, so nothing of an earlier view leaks in. It has
    // to be the first step, as everything after it writes into the state.
    std::memset(&s_view, 0, sizeof(s_view));
    s_view.frame = frame;
    // 1. The map and its mission.
    s_view.missionId = MissionCliGetMissionId();
    s_view.map = MissionCliGetMap();
    // Before the server names a mission (877) the view reads an empty record.
    static const ConstMission noMission{};
    // An id outside the table selects the empty record, so the mission pointer is set from here on
    // and later code reads its type and flags without a null test. The record is static because
    // the state keeps its address.
    s_view.mission = s_view.missionId < MISSIONS ? &ConstMissionGetClientData(s_view.missionId) : &noMission;
    ChatEditActivate();
    FrameSetUiHideable(frame, 0);
    // Each render is cleared to black behind the world.
    FrameSetClearColor(0xFF000000);
    const bool observing = GmViewIsObserving();

    // 2. The view state, agent view options, camera and walker.
    s_view.lastTradeMs = TimeGetMs() - TRADE_QUIET_MS;
    // Automatic targets in combat (flag 57) and out of it (flag 58).
    SelectSetAutoOptionA(PrefGetFlag(57));
    SelectSetAutoOptionB(PrefGetFlag(58));
    // The name flags are still clear here, so the name filter becomes 0 and just the bar filter
    // gets its value. The same call comes again further down, once the preferences have set those
    // flags.
    GmViewApplyNameMasks();
    if (!FrameIsUiShown())
        AvHideInterface();
    // Released again in OnDestroy, as the agent text is shut down there; keep the two ends paired.
    UiIconCreateSkillOverlays();
    AtInitialize();
    GmCamSetAgent(CharCliAgentGetControlled());
    GmCamReset();
    GmCamSetMode(7, observing ? 1 : 0);
    // Mode 8 needs both an observer and the follow preference. Without the preference an observer
    // also starts with no focus agent.
    GmCamSetMode(8, observing && PrefGetFlag(GM_PREF_OBSERVER_FOLLOW) ? 1 : 0);
    GmCamSetMode(9, IsOutpost() ? 1 : 0);
    if (observing && !PrefGetFlag(GM_PREF_OBSERVER_FOLLOW))
        AvSetFocusAgent(0);
    GmCamSetInvertY(PrefGetFlag(GM_PREF_INVERT_CAMERA));
    GmCtlSkillListContext().RefreshAll();
    GmWalkReset();
    GmWalkSetDoubleTap(PrefGetFlag(GM_PREF_DOUBLE_TAP) != 0);
    // The walker is told the player after its reset: the server may have
    // named the controlled character before the view came up.
    if (!observing)
        GmWalkSetPlayer(MissionCliGetPlayerId());
    // These two flags are set when the preference is off, so the cleared state stands for the
    // permissive case.
    if (!PrefGetFlag(GM_PREF_CLICK_TO_MOVE))
        s_view.flags |= GM_VIEW_NO_CLICK_WALK;
    if (!PrefGetFlag(GM_PREF_SINGLE_CLICK_ACTS))
        s_view.flags |= GM_VIEW_DOUBLE_CLICK_ONLY;
    if (IsGameMap() && (s_view.mission->flags & MISSION_FLAG_MAP_MODELS))
        s_view.flags |= GM_VIEW_MAP_MODELS;

    // 3-5. Party floaters and the HUD.
    ASSERTMSG(!FrameGetChild(frame, CONTROL_PARTY_MAIN), "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");
    // Floaters need an outpost whose mission is in a world other than 1 and not of type 19 or 13.
    // Either of the flag bits 0x80000 and 0x10 is enough to rule them out.
    const uint32_t missionType = s_view.mission->type;
    if (s_view.mission->world != 1 && IsOutpost() && missionType != 19 && missionType != 13 &&
        !(s_view.mission->flags & (0x80000 | 0x10)))
        GmViewPartyFloatersCreate(frame, observing ? 0x100 : 0x2000100);
    CreateHudChildren(frame);
    GmStartMenuIconsCreate(frame);

    // 6-8. Dialogs, the form, customisation, keys and notifications.
    GmDialogRestoreAtStart(frame);
    // A first form name; OnSize replaces it by the full-screen or the windowed one.
    FrameSetForm(frame, u"GmView");
    GmViewHudCustomize custom;
    // Fetched here for the count; each apply call below looks its own entry up again.
    GmViewHudCustomizeGet(frame, &custom);
    for (uint32_t i = 0; i < custom.count; ++i)
        GmViewHudApplyCustomize(frame, i);
    GmViewKeysRegister(frame);
    RegisterNotifications(frame);
    FrameSetMouseFlags(frame, MOUSE_FLAGS, 0);

    // 9-13. Cinematic mode, labels and the map's notices.
    if (missionType == MISSION_TYPE_NO_LABELS)
        s_view.flags |= GM_VIEW_LABELS_OFF;
    FrameId cinematic;
    // A cinematic start hides the interface before the cinematic frame is made and holds back the
    // labels. The level progress setup is not run here either, and its done flag stays clear.
    if (param & GM_VIEW_CREATE_CINEMATIC) {
        s_view.flags |= GM_VIEW_CINEMATIC | GM_VIEW_LABELS_WAIT;
        GmViewHudShowAll(frame, GM_SHOW_TYPE_INTERFACE, false);
        cinematic = FrameCreate(frame, 0x1080, GM_CHILD_CINEMATIC, GmCinematicProc, 0, nullptr);
    } else {
        s_view.flags &= ~GM_VIEW_LABELS_WAIT;
        if (!(s_view.flags & GM_VIEW_LEVEL_PROGRESS_DONE)) {
            // Marked before the call, so the setup runs once per view even if it is reached again.
            s_view.flags |= GM_VIEW_LEVEL_PROGRESS_DONE;
            GmLevelProgressSetup(frame);
        }
        cinematic = FrameCreate(frame, FRAME_STYLE_FILL_PARENT, GM_CHILD_CINEMATIC, GmCinematicProc, 0, nullptr);
    }
    if (PrefGetFlag(GM_PREF_NAMES_A))
        s_view.flags |= GM_VIEW_NAMES_A;
    if (PrefGetFlag(GM_PREF_NAMES_B))
        s_view.flags |= GM_VIEW_NAMES_B;
    // Now the name flags are known and the filters get their real values.
    GmViewApplyNameMasks();
    FrameSetLayer(cinematic, 5);
    if (!(s_view.flags & (GM_VIEW_LABELS_WAIT | GM_VIEW_LABELS_OFF)))
        GmLabelShowArea(frame);
    // During a cut-scene the teams are introduced once it has ended.
    if (!(s_view.flags & GM_VIEW_LABELS_WAIT))
        GmMatchShow(frame);
    if (IsOutpost())
        PostGuildTexts();
    // Reads the state's map and the mission's flags, which were set at the top.
    GmViewPostHeroNotices();
    if (missionType != 14)
        GmHelpGuideReactToMap();
}

// Undoes what create started. The frame id is cleared last, so listeners to the closing broadcast
// still find the view in the state; after that GmViewProc treats further messages as not live.
void OnDestroy() {
    if (!GmViewIsObserving()) {
        char16_t soundPath[3];
        SndPlay(UiArtPath(TEARDOWN_SOUND, soundPath), TEARDOWN_SOUND_FLAGS);
    }
    ChatEditDeactivate();
    GmWalkReset();
    GmCamReset();
    AtShutdown();
    UiIconReleaseSkillOverlays();
    const uint32_t closed[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_VIEW_CLOSED, closed, nullptr);
    s_view.screen[0] = s_view.screen[1] = 0;
    s_view.frame = 0;
}

// One step of the view: network flush, camera, projection, then text placement and the world, so
// that the latter two work with this step's camera. The camera takes the smoothed time, the world
// and the persons the raw time.
void OnUpdate(FrameId frame, const FrameMsgUpdate *update, void *out) {
    // The interface root flushes the game connection's queued messages only
    // while no view is up: without this they would wait for some other flush.
    GcApiFlushMessages(uint32_t(MissionCliGetNamedValue("MsgQueueFlushMs", 16)));
    // The camera works on plain arrays, loaded with the last values so that whatever it leaves
    // untouched carries over.
    float eye[3] = {s_view.eye.x, s_view.eye.y, s_view.eye.z};
    float target[3] = {s_view.target.x, s_view.target.y, s_view.target.z};
    float fov = s_view.fov;
    GmCamUpdate(update->smoothed, eye, target, &fov);
    // Until the controlled character is in the world to follow, the map is
    // seen from where its load placed the camera.
    if (fov == 0.0f && GmWorldIsLoaded() && GmCamGetState()->rig.fov != 0.0f)
        GmCamGetView(eye, target, &fov);
    s_view.eye = {eye[0], eye[1], eye[2]};
    s_view.target = {target[0], target[1], target[2]};
    s_view.fov = fov;
    // GmViewSetProjection asserts on a fov of 0, so without a camera it is skipped, and so are the
    // world's update and its render begin.
    if (s_view.fov != 0.0f) {
        GmViewSetProjection(frame, s_view.eye, s_view.target, s_view.fov);
        AvSetCamera(s_view.eye, s_view.target);
    }
    AtAvoidUpdate();
    if (s_view.fov != 0.0f)
        GmWorldUpdate(update->raw, s_view.eye, s_view.target);
    GmPersonTick(update->raw);
    // A caller that passes a result buffer must have room for two words.
    if (out) {
        uint32_t *words = static_cast<uint32_t *>(out);
        words[0] = RandomUnsigned();
        words[1] = 0;
    }
}

void OnTick(const FrameMsgTick *tick) {
    if (!GmViewIsObserving())
        GmWalkTick(tick->smoothed);
    // Runs down with raw time and stops at 0: 0.3 less a step of 0.5 gives 0, not a negative rest.
    s_view.attackClicks = std::max(0.0f, s_view.attackClicks - tick->raw);
}

// Returns the art id for the cursor, or 0 for no art of the view's own. The allegiance is looked
// up just for definition 219; any other agent gets the plain 9075.
uint32_t CursorKind(uint32_t agent) {
    if (!agent)
        return 0;
    const uint32_t def = AvGetAgentDef(agent);
    // Characters of allegiance 3 (foes) get their own art.
    return (def == 219 && AvCharGetAllegiance(agent) == 3) ? 9077 : 9075;
}

void OnRenderBegin(FrameId frame, const FrameMsgRenderBegin *render) {
    if (s_view.flags & GM_VIEW_CINEMATIC) {
        // The stored kind is reset along with the cursor, so after the cinematic an agent under
        // the mouse counts as a change and sets its art again.
        FrameClearCursor(frame);
        s_view.cursorKind = 0;
    } else if ((s_view.renderPasses++ & 3) == 0) {
        // Picking runs on one render begin in four, on counts 0, 4, 8 and so on. The counter
        // stands still during a cinematic. With the mouse elsewhere the pick stays 0, which clears
        // hover and cursor.
        uint32_t picked = 0;
        if (s_view.flags & GM_VIEW_MOUSE_OVER) {
            // A drag over the view only looks for what takes a drop.
            const bool drag = (s_view.flags & GM_VIEW_DRAG_OVER) != 0;
            // A player's masks are the observer's with 0x2000000 added: 0x200 becomes 0x2000200
            // and 0x40026db becomes 0x60026db.
            const uint32_t mask = GmViewIsObserving() ? (drag ? 0x200 : 0x40026db) : (drag ? 0x2000200 : 0x60026db);
            picked = AvPickAgent(mask, s_view.mouse[0], s_view.mouse[1]);
        }
        const bool buttons = FrameIsButtonDown(0) || FrameIsButtonDown(1) || FrameIsButtonDown(2);
        // The hover follows the mouse, not agents walking under a resting one. While a button is
        // down or the hover is forced the moved flag stays set, so the move takes effect on a
        // later pick.
        if ((s_view.flags & GM_VIEW_MOUSE_MOVED) && !(s_view.flags & GM_VIEW_HOVER_FORCED) && !buttons) {
            AvSelectSetHover(picked);
            s_view.flags &= ~GM_VIEW_MOUSE_MOVED;
        }
        const uint32_t kind = CursorKind(picked);
        // The art is touched on a change alone, not on each pick.
        if (kind != s_view.cursorKind) {
            s_view.cursorKind = kind;
            if (kind) {
                char16_t path[3];
                FrameSetCursorArt(frame, UiArtPath(kind, path), {0, 0});
            } else {
                // Nothing under the mouse: the view's own art goes.
                FrameClearCursor(frame);
            }
        }
    }
    // Outside the one-in-four rule: the world is prepared on each render begin once there is a
    // camera.
    if (s_view.fov != 0.0f)
        GmWorldRenderBegin(render->seconds, s_view.eye, s_view.target);
}

void OnRender(FrameId frame, const FrameMsgRender *render) {
    if (s_view.flags & GM_VIEW_CINEMATIC)
        return;
    if (s_view.flags & GM_VIEW_WORLD_MAP_OPEN) {
        const FrameId worldMap = FrameGetChild(frame, GM_CHILD_WORLD_MAP);
        // The world is left out only if the map is open, its frame exists and no hide reason is
        // set on it. A hidden map must not leave the screen without a world.
        if (worldMap && s_view.hidden[GM_CHILD_WORLD_MAP] == 0)
            return;
    }
    GmWorldRender(render->elapsed);
}

void OnSize(FrameId frame, const FrameMsgSize *size) {
    if (const FrameId score = FrameGetChild(frame, GM_CHILD_SCORE_SUMMARY)) {
        // Centres the score summary and puts its upper edge 95 units below the view's, or 195 in a
        // cinematic. In a 1000 by 800 view a 300 by 200 summary gets x 350 and y 505, since 800 -
        // 95 - 200 is 505 and y grows upwards.
        const FrameSize preferred = FrameGetPreferredSize(score, size->width * 0.4f, size->height);
        const float top = size->height - ((s_view.flags & GM_VIEW_CINEMATIC) ? 195.0f : 95.0f);
        FrameSetRect(score, {(size->width - preferred.w) / 2, top - preferred.h}, preferred);
    }
    // Without a graphics device the windowed form is used, and the mode is not asked for.
    const bool fullScreen = GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN;
    FrameSetForm(frame, fullScreen ? u"GmView-FullScreen" : u"GmView-Windowed");
    s_view.screen[0] = size->width;
    s_view.screen[1] = size->height;
}

void OnTimer(FrameId frame, const FrameMsgTimer *timer) {
    if (timer->code == GM_VIEW_TIMER_ERROR) {
        const FrameId error = FrameGetChild(frame, GM_CHILD_ERROR_TEXT);
        ASSERTMSG(error, "error");
        // Flags of 0 mean the text is faded out but not destroyed by the fade, so the frame can be
        // used again.
        FrameFade(error, 1.0f, 0.0f, 1.5f, 0);
    } else if (timer->code == GM_VIEW_TIMER_WORLD_MAP) {
        // Stopped before anything else, so the opening is carried out once. The map frame must
        // exist by now.
        FrameKillTimer(frame, GM_VIEW_TIMER_WORLD_MAP);
        const FrameId worldMap = FrameGetChild(frame, GM_CHILD_WORLD_MAP);
        ASSERTMSG(worldMap, "worldMapFrameId");
        // This value is what GmViewWorldMapIsOpen reads; the flag below is what rendering tests.
        // Set both together, then hide the HUD under the world map's own reason.
        FrameSetUserData(worldMap, GM_WORLD_MAP_OPEN);
        s_view.flags |= GM_VIEW_WORLD_MAP_OPEN;
        GmViewHudShowAll(frame, GM_SHOW_TYPE_WORLD_MAP, false);
    }
}

void OnMouseMove(const FrameMsgMouse &mouse) {
    // A message that repeats the old position does not count as a move, so it cannot trigger a new
    // hover pick.
    if (mouse.x != s_view.mouse[0] || mouse.y != s_view.mouse[1]) {
        s_view.mouse[0] = mouse.x;
        s_view.mouse[1] = mouse.y;
        s_view.flags |= GM_VIEW_MOUSE_MOVED;
    }
    if (mouse.over)
        s_view.flags |= GM_VIEW_MOUSE_OVER;
    else
        s_view.flags &= ~GM_VIEW_MOUSE_OVER;
    // A plain move means no drag is over the view any more, so picking returns to the full mask.
    s_view.flags &= ~GM_VIEW_DRAG_OVER;
    if (!GmViewIsObserving())
        GmWalkMouseMove(s_view.mouse);
}

void OnWheel(const FrameMsgMouse &mouse) {
    if (GmViewWorldMapIsOpen() || GmViewCinematicRuns())
        return;
    // The wheel amount arrives in the button field. It is made signed before dividing, so -120
    // gives -1 step; 240 gives 2, and a part step such as 60 gives 0.
    GmCamMouseWheel(int32_t(mouse.button) / 120);
}

void OnAnalog(const float *words) {
    // {a first word not read here, move x, move y, look x, look y}
    float look[2] = {words[3], words[4]};
    // The look words reach the camera for observers as well; the move words steer the walker,
    // which an observer does not have.
    GmCamSetRotateVector(look);
    if (!GmViewIsObserving())
        GmWalkSetAnalog(words[1], words[2]);
}

void OnNotification(FrameId frame, uint32_t msgId, const void *msg, void *out) {
    // The handlers are asked in this order and the first to return true ends the matter, so a
    // message claimed by a dialog never reaches the selection or the world notices.
    if (GmDialogNotify(frame, msgId, msg, out) || GmViewSelectNotify(frame, msgId, msg, out) ||
        GmViewNotifyWorld(frame, msgId, msg, out))
        return;
    // Every notification handled here leads with an id word.
    const uint32_t value = GmMsgWord(msg);
    switch (msgId) {
    case UI_MSG_CONTROLLED_CHANGED:
        // Covers a change while the view is up; the character named before that is passed on in
        // OnCreate.
        GmWalkSetPlayer(value);
        break;
    default:
        break;
    }
}

}  // namespace

// Tells the player what each active hero still lacks: unspent attribute
// points, and on a game map an empty skill bar or weapon slot.
void GmViewPostHeroAttribNotice(const CharCliHeroActive &active) {
    const uint32_t agent = active.agent;
    if (!CharCliAttribHasState(agent))
        return;
    const uint32_t avail = CharCliAttribGetPointsAvail(agent);
    // Posts when more than half of all points are unspent. Of 200 points, 100 are still quiet
    // since 100 * 2 is not above 200, and 101 bring the notice. The doubling is done in 64 bits so
    // that it cannot overflow.
    if (avail <= GM_HERO_POINTS_QUIET || uint64_t(avail) * 2 <= CharCliAttribGetPointsTotal(agent))
        return;
    // One element longer than a full name and zeroed, so a copied name of HERO_NAME_CHARS still
    // ends in a terminator. The hero's record comes first; the agent's name serves if that is
    // missing or empty.
    char16_t name[HERO_NAME_CHARS + 1] = {};
    const CharCliHeroData *data = CharCliHeroDataGet(active.hero);
    if (data && data->name[0])
        std::memcpy(name, data->name, sizeof(data->name));
    else if (const char16_t *agentName = CharCliAgentGetName(agent))
        for (uint32_t i = 0; i < HERO_NAME_CHARS && agentName[i]; ++i)
            name[i] = agentName[i];
    // The name goes into the text as a literal, so it is cleaned first.
    TextCleanLiteral(name);
    // The inner text is coded on its own and then placed inside the notice beside the name.
    const char16_t *points = TextEncode(GM_TEXT_HERO_POINTS, TEXT_PARAM_NUM1, avail, TEXT_PARAM_CODED1,
                                        ConstKeyGetName(GM_KEY_HERO_PANEL), TEXT_PARAM_NONE);
    CommPostCodedText(GM_HERO_NOTICE_CHANNEL,
                      TextEncode(GM_TEXT_HERO_NOTICE, TEXT_PARAM_STR1, name, TEXT_PARAM_CODED1 + 1, points, TEXT_PARAM_NONE));
}

void GmViewPostHeroNotices() {
    uint32_t cursor = 0;
    // The cursor holds the place in the enumeration and must start at 0; a null result ends it.
    while (const CharCliHeroActive *active = CharCliHeroEnum(&cursor)) {
        const uint32_t agent = active->agent;
        GmViewPostHeroAttribNotice(*active);
        if (s_view.map == MISSION_MAP_GAME) {
            bool barEmpty = true;
            for (uint32_t hotKey = 0; hotKey < 8 && barEmpty; ++hotKey) {
                // Starts at 0, so a slot that yields nothing counts as empty. The loop stops at
                // the first skill found among the eight slots.
                uint32_t skill = 0, copy = 0;
                CharCliSkillbarGetSkill(agent, hotKey, &skill, &copy);
                barEmpty = skill == 0;
            }
            if (barEmpty)
                CommPostCodedText(GM_HERO_NOTICE_CHANNEL, TextEncode(GM_TEXT_HERO_NO_SKILLS, TEXT_PARAM_CODED1,
                                                                     ConstKeyGetName(GM_KEY_HERO_PANEL), TEXT_PARAM_NONE));
            const CCharCliChar *character = CharCliCharGet(agent);
            // Without a character record nothing is said about the weapon, as its absence does not
            // prove an empty slot.
            if (character && !character->equipment[0])
                CommPostCodedText(GM_HERO_NOTICE_CHANNEL, TextEncode(GM_TEXT_HERO_NO_WEAPON, TEXT_PARAM_CODED1,
                                                                     ConstKeyGetName(GM_KEY_INVENTORY), TEXT_PARAM_NONE));
        }
        // Tested apart from the map, so this notice can come in an outpost too.
        if (active->hero == GM_HERO_MISSION_GUIDE && (s_view.mission->flags & MISSION_FLAG_BARS))
            CommPostCodedText(GM_HERO_NOTICE_CHANNEL, TextEncode(GM_TEXT_HERO_GUIDE, TEXT_PARAM_CODED1,
                                                                 TextEncodeId(GM_TEXT_HERO_GUIDE_NAME), TEXT_PARAM_NONE));
    }
}

// Hands out the live state itself, not a copy: callers can change it, and the address stays the
// same from view to view.
GmViewState *GmViewGetState() {
    return &s_view;
}

bool GmViewIsObserving() {
    return MissionCliIsObserver();
}

bool GmViewCinematicRuns() {
    return (s_view.flags & GM_VIEW_CINEMATIC) != 0;
}

bool GmViewWorldMapIsOpen() {
    // Asks for the child only while a view is up. An existing map frame is not enough, as its user
    // data tells whether it is open.
    const FrameId worldMap = s_view.frame ? FrameGetChild(s_view.frame, GM_CHILD_WORLD_MAP) : 0;
    return worldMap && FrameGetUserData(worldMap) == GM_WORLD_MAP_OPEN;
}

// Sets the view transform and the projection, then checks the eight corners of the visible volume.
// Needs a fov other than 0 and an eye apart from the target, since a look direction cannot come
// from two equal points; GmViewProc tests both before calling.
void GmViewSetProjection(FrameId frame, const MathVec3 &eye, const MathVec3 &target, float fov) {
    ASSERTMSG(fov != 0.0f, "fov != 0.0f");
    const float e[3] = {eye.x, eye.y, eye.z};
    const float t[3] = {target.x, target.y, target.z};
    // Starts from the identity, so nothing of an earlier transform is left in the new one.
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, e, t, UP);
    const uint32_t mode = (s_view.flags & GM_VIEW_CINEMATIC) ? GR_PERSPECTIVE_DIAGONAL : GR_PERSPECTIVE_VERTICAL;
    FrameSetProjection(frame, fov, GM_VIEW_FAR_PLANE, mode);

    static constexpr float CORNERS[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    float points[8][3];
    bool valid = true;
    for (uint32_t i = 0; i < 8; ++i) {
        // The first four points lie at one depth end and the last four at the other: i = 6 is
        // corner 2, at (1, -1), with the last argument true.
        GrTransformScreenToWorld(points[i], CORNERS[i % 4][0], CORNERS[i % 4][1], i >= 4);
        // The range test is written as a negated "inside", so a coordinate that is not a number
        // also counts as invalid; testing for "outside" would let it through.
        for (float c : points[i])
            if (!(c >= -FRUSTUM_LIMIT && c <= FRUSTUM_LIMIT))
                valid = false;
    }
    if (valid)
        return;
    // A bad volume is reported but not corrected: the transform and projection set above stay in
    // force.
    LogMsgA(2, "Invalid frustum:");
    LogMsgA(2, "Fov = %f", double(fov));
    LogMsgA(2, "Position = %f, %f, %f", double(eye.x), double(eye.y), double(eye.z));
    LogMsgA(2, "Target = %f, %f, %f", double(target.x), double(target.y), double(target.z));
    for (uint32_t i = 0; i < 8; ++i)
        LogMsgA(2, "Point %u: %f, %f, %f", i, double(points[i][0]), double(points[i][1]), double(points[i][2]));
}

// Turns the two name flags, the map kind and the role into filter masks. Call it again after
// changing any of them, as the masks are not derived anywhere else here.
void GmViewApplyNameMasks() {
    const bool observing = GmViewIsObserving();
    uint32_t names = 0;
    if (s_view.flags & GM_VIEW_NAMES_B)
        names = IsGameMap() ? 0x2008 : 0x2000001;
    // Added to the other group's bits, not put in their place: a player on a game map with both
    // groups on gets 0x2008 | 0xa000693 = 0xa00269b.
    if (s_view.flags & GM_VIEW_NAMES_A)
        names |= !IsGameMap() ? 0x6a0 : observing ? 0x8000693 : 0xa000693;
    uint32_t bars = 0x404;
    // The mission is null before the first view is created, hence the test. Both larger masks
    // contain the default 0x404, so they add bars and take none away.
    if (IsGameMap() && s_view.mission && (s_view.mission->flags & MISSION_FLAG_BARS) && PrefGetFlag(GM_PREF_BARS))
        bars = observing ? 0x800249f : 0xa00249f;
    AvSetHighlightFilterA(names);
    AvSetHighlightFilterB(bars);
}

// Each show type owns one bit of the window's hide mask, and the window is visible only when all
// bits are clear. With 0x06 set, showing under type 1 leaves 0x04 and the window stays hidden.
// Different callers can thus hide and show without undoing each other.
void GmViewHudSetShown(FrameId frame, int32_t code, bool show, uint32_t showType) {
    ASSERTMSG(code >= 0 && code < CONTROL_DIRECTLY_MAPPED_TERM, "code < CONTROL_DIRECTLY_MAPPED_TERM");
    ASSERTMSG(showType < SHOW_TYPES, "showType < SHOW_TYPES");
    uint8_t &hidden = s_view.hidden[code];
    if (show)
        hidden = uint8_t(hidden & ~(1u << showType));
    else
        hidden = uint8_t(hidden | (1u << showType));
    // The mask is changed even if the window does not exist; CreateHudChildren honours it when it
    // makes one.
    if (const FrameId child = FrameGetChild(frame, code))
        FrameShow(child, hidden == 0 ? 1 : 0);
}

// Applies one reason to a whole range of codes, with or without a window behind them. Both ends
// are included, and the interface range is wider than the world map's by code 10 and codes 132 and
// 133.
void GmViewHudShowAll(FrameId frame, uint32_t showType, bool show) {
    int32_t first, last;
    if (showType == GM_SHOW_TYPE_INTERFACE) {
        first = 10;
        last = 133;
    } else {
        ASSERTMSG(showType == GM_SHOW_TYPE_WORLD_MAP, "showType == SHOW_TYPE_WORLD_MAP");
        first = 11;
        last = 131;
    }
    for (int32_t code = first; code <= last; ++code)
        GmViewHudSetShown(frame, code, show, showType);
    if (!GmViewIsObserving())
        return;
    // Spawned party windows share a single child code and have no hide mask of their own, so the
    // children are walked and each follows the main party window's mask.
    const bool partyShown = s_view.hidden[CONTROL_PARTY_MAIN] == 0;
    for (FrameId child = FrameGetRelation(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelation(frame, FRAME_RELATION_NEXT_CHILD, child))
        if (FrameGetChildCode(child) == CONTROL_PARTY_SPAWNED)
            FrameShow(child, partyShown ? 1 : 0);
}

// Hands out pointers to constant tables that last for the whole run, so the caller frees nothing.
// The role picks the table, so an index is good for that role alone.
void GmViewHudCustomizeGet(FrameId frame, GmViewHudCustomize *out) {
    out->frame = frame;
    out->codeTerm = CONTROL_DIRECTLY_MAPPED_TERM + 1;
    if (GmViewIsObserving()) {
        out->count = uint32_t(std::size(CUSTOM_OBSERVER_CODES));
        out->codes = CUSTOM_OBSERVER_CODES;
        out->forced = CUSTOM_OBSERVER_FORCED;
        out->prefs = CUSTOM_OBSERVER_PREFS;
    } else {
        out->count = uint32_t(std::size(CUSTOM_PLAYER_CODES));
        out->codes = CUSTOM_PLAYER_CODES;
        out->forced = CUSTOM_PLAYER_FORCED;
        out->prefs = CUSTOM_PLAYER_PREFS;
    }
}

void GmViewHudApplyCustomize(FrameId frame, uint32_t index) {
    GmViewHudCustomize custom;
    GmViewHudCustomizeGet(frame, &custom);
    ASSERTMSG(index < custom.count, "index < count");
    const int32_t code = custom.codes[index];
    const FrameId child = FrameGetChild(frame, code);
    // A window not made for this role or map is skipped, and its hide mask is left as it was.
    if (!child)
        return;
    PrefWindow window;
    PrefGetWindow(custom.prefs[index], &window);
    const FramePosition position{AnchorsFromPref(window.flags), window.coord1, window.coord2, window.coord3,
                                 window.coord4};
    FrameSetPosition(child, &position);
    // A forced window ignores its shown preference, but it can still be hidden under another show
    // type.
    const bool shown = custom.forced[index] || PrefGetWindowShown(custom.prefs[index]);
    GmViewHudSetShown(frame, code, shown, GM_SHOW_TYPE_CUSTOMIZE);
}

// Makes a child whose code is the range's start plus the value, replacing any that has that code:
// 0x02000000 and 5 give 0x02000005. The value must stay below 0x01000000, or the code would fall
// into a neighbouring range; the lower bound catches a sum that wrapped round.
FrameId GmViewCreateChild(FrameId frame, uint32_t rangeStart, uint32_t value, FrameProc proc, uintptr_t param) {
    const uint32_t code = rangeStart + value;
    ASSERTMSG(code >= rangeStart && code < rangeStart + 0x01000000,
              "code >= rangeBegin && code < rangeBegin + 0x01000000");
    while (const FrameId old = FrameGetChild(frame, int32_t(code)))
        FrameDestroy(old);
    return FrameCreate(frame, 0, int32_t(code), proc, param, nullptr);
}

void GmViewPlaceCamera(const float point[2], float facing) {
    // Until a controller makes a view, the camera answers this one.
    float eye[3], target[3];
    // Works out an eye and a target from a map point and a facing and stores them as the camera's
    // last ones. The view's own eye and target are not touched here.
    GmCamViewFromPoint(point, facing, eye, target);
    GmCamState *camera = GmCamGetState();
    camera->lastPosition = {eye[0], eye[1], eye[2]};
    camera->lastTarget = {target[0], target[1], target[2]};
}

// Receives all messages of the view's frame. Cases that return 1 are finished here; those that
// break go on to FrameDefProc as well.
int32_t GmViewProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId frame = hdr->frameId;
    // False for a frame the state does not know, such as before create has stored it or after
    // destroy has cleared it.
    const bool live = s_view.frame == frame && frame != 0;
    // The camera is put back before each message except destroy, so handlers that pick or project
    // work with this view's transform whatever was set in between.
    if (live && s_view.fov != 0.0f && hdr->msgId != FRAME_MSG_DESTROY &&
        (s_view.eye.x != s_view.target.x || s_view.eye.y != s_view.target.y || s_view.eye.z != s_view.target.z))
        GmViewSetProjection(frame, s_view.eye, s_view.target, s_view.fov);
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->styles |= STYLE_NORMALISED_MOUSE;
        break;
    case FRAME_MSG_CREATE:
        OnCreate(frame, *static_cast<const uintptr_t *>(msg));
        break;
    case FRAME_MSG_DESTROY:
        if (live)
            OnDestroy();
        break;
    // Carries the five floats that OnAnalog takes apart.
    case 16:
        OnAnalog(static_cast<const float *>(msg));
        return 1;
    case FRAME_MSG_KEY_DOWN:
        GmViewKeyDown(frame, *static_cast<const FrameMsgKey *>(msg));
        return 1;
    case FRAME_MSG_KEY_UP:
        GmViewKeyUp(frame, *static_cast<const FrameMsgKey *>(msg));
        return 1;
    case FRAME_MSG_MOUSE_DOWN:
        GmViewMouseDown(frame, *static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        OnMouseMove(*static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_MOUSE_DELTA: {
        const auto *mouse = static_cast<const FrameMsgMouse *>(msg);
        // Relative movement for turning the camera, sent with the buttons held; the position used
        // for picking comes from the move message.
        const float delta[2] = {mouse->x, mouse->y};
        GmCamMouseDrag(mouse->buttonState, delta);
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        GmViewMouseUp(frame, *static_cast<const FrameMsgMouse *>(msg));
        break;
    case FRAME_MSG_DRAG_OVER:
        GmViewDragOver(frame, *static_cast<const FrameMsgDrag *>(msg));
        return 1;
    case FRAME_MSG_DROP:
        GmViewDrop(frame, *static_cast<const FrameMsgDrag *>(msg));
        return 1;
    case FRAME_MSG_MOUSE_WHEEL:
        OnWheel(*static_cast<const FrameMsgMouse *>(msg));
        return 1;
    case FRAME_MSG_RENDER:
        OnRender(frame, static_cast<const FrameMsgRender *>(msg));
        break;
    case FRAME_MSG_SIZE:
        OnSize(frame, static_cast<const FrameMsgSize *>(msg));
        break;
    case FRAME_MSG_TIMER:
        OnTimer(frame, static_cast<const FrameMsgTimer *>(msg));
        return 1;
    case FRAME_MSG_UPDATE:
        OnUpdate(frame, static_cast<const FrameMsgUpdate *>(msg), out);
        return 1;
    case FRAME_MSG_TICK:
        OnTick(static_cast<const FrameMsgTick *>(msg));
        return 1;
    case FRAME_MSG_CHILD_NOTIFY:
        // The world map screen's close button.
        if (live && static_cast<const FrameMsgNotify *>(msg)->childCode == GM_CHILD_WORLD_MAP) {
            // Closing goes through the toggle, so a map that is already closed is left alone;
            // toggling it would open it again.
            if (static_cast<const FrameMsgNotify *>(msg)->notifyCode == WORLD_MAP_NOTIFY_CLOSE &&
                FrameGetUserData(static_cast<const FrameMsgNotify *>(msg)->childId) != GM_WORLD_MAP_CLOSED)
                GmViewToggleWorldMap(frame);
            break;
        }
        // Items are asked first, then the HUD windows, and dialogs get what neither claimed.
        if (live && !GmViewItemsChildNotify(*static_cast<const FrameMsgNotify *>(msg)) &&
            !HudChildNotify(frame, *static_cast<const FrameMsgNotify *>(msg)))
            GmDialogChildNotify(frame, *static_cast<const FrameMsgNotify *>(msg));
        break;
    case FRAME_MSG_KEY_REMAP:
        GmDialogRelabel(frame);
        return 1;
    case FRAME_MSG_RENDER_BEGIN:
        OnRenderBegin(frame, static_cast<const FrameMsgRenderBegin *>(msg));
        return 1;
    default:
        // Numbers from 0x10000000 up are interface notifications. They end here, claimed or not,
        // and do not reach FrameDefProc.
        if (hdr->msgId >= 0x10000000) {
            OnNotification(frame, hdr->msgId, msg, out);
            return 1;
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
