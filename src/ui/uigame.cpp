/*
 * Runs the client's top frame and swaps its children: pre-game screens, character creation, store,
 * loading screen and game view. UiGameProc takes frame messages, hands child notifications to
 * OnChildNotify and registered broadcasts to OnUiMessage. Choosing a character leads through Play
 * and UiGameEnter, which picks the destination, to UiGameTravel, which sends it. The answers come
 * back as broadcasts that open the loading screen, load the map and create the game view, until
 * OnGameLeft tears the game down and picks the next screen. The state sits in file-level
 * variables, so one such frame may exist at a time.
 */
#include "ui/uigame.h"

#include <cstring>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/edmail.h"
#include "base/os/install/ininstall.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "chat/ctapi.h"
#include "engine/map/mapapi.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliplayer.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agctx.h"
#include "composite/cpsapi.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "download/dlapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmodel.h"
#include "engine/gr/grfont.h"
#include "engine/sound/sndmain.h"
#include "engine/text/textapi.h"
#include "friend/friendapi.h"
#include "guild/cli/gucliapi.h"
#include "lang/langapi.h"
#include "main/maincli.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/mscligame.h"
#include "mission/cli/mscliman.h"
#include "net/cli/gcapi.h"
#include "net/gamelib/gmrules.h"
#include "param/param.h"
#include "party/cli/pycliguide.h"
#include "pref/prapi.h"
#include "ui/dialog/dlgnetcancel.h"
#include "ui/dialog/dlgreconnect.h"
#include "ui/dialog/uierror.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/controls/gmctlskimage.h"
#include "ui/account/actdefs.h"
#include "ui/char/uicharselect.h"
#include "ui/game/view/gmview.h"
#include "ui/game/view/gmworld.h"
#include "ui/account/actcreate.h"
#include "ui/account/actedit.h"
#include "ui/char/charsummary.h"
#include "ui/game/charcreate/crframe.h"
#include "ui/store/storewindow.h"
#include "ui/loading/ldframe.h"
#include "ui/uipregame.h"

namespace {

// Set when the pre-game frame asks for a new character, before the travel to creation is sent.
// While it is set, OnLoadingStart opens no loading screen, OnCharCreateReady may open the creation
// screen, and LeaveCleanUp stores no summary.
constexpr uint32_t FLAG_CREATE_PENDING = 0x1;
constexpr uint32_t FLAG_CREATE_PVP = 0x2;
constexpr uint32_t FLAG_LOG_OUT = 0x4;
// Changes nothing but the answer to UI_MSG_GET_UI_STATE, which becomes UI_STATE_GAME_LEAVING
// instead of UI_STATE_GAME while the game view is still alive. It goes away when s_flags is reset
// for the next screen.
constexpr uint32_t FLAG_LEAVING = 0x8;
constexpr uint32_t CONNECT_FLAG_NO_LOADING = 0x1;

constexpr uint32_t STYLE_SCREEN = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t STYLE_ACCOUNT_REQUIRED = 0x4000;
constexpr uint32_t STYLE_INFO_BOX = 0x288000;
constexpr uint32_t STYLE_YES_NO_BOX = 0x294000;

constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t TEXT_ACCOUNT_REQUIRED = 1260;
// "The server could not complete the request. Please try again later."
constexpr uint32_t TEXT_SERVER_GAVE_UP = 1262;
constexpr uint32_t TEXT_LANGUAGE_REFUSED = 1382;
constexpr uint32_t TEXT_RECONNECT_LOST = 47342;
constexpr uint32_t TEXT_RECONNECT_FAILED = 47343;
constexpr uint32_t TEXT_RECONNECT_LOGIN = 47344;
constexpr uint32_t TEXT_RECONNECT_NONE = 47358;

constexpr uint32_t URL_ACCOUNT_EDIT = 48;
constexpr uint32_t URL_ACCOUNT_CREATE_LOCAL = 26;

constexpr uint32_t PREF_FLAG_AFTER_LOGIN_NOTICE = 37;
constexpr uint32_t PREF_DISTRICT_LANGUAGE = 3;
constexpr uint32_t PREF_DISTRICT_TERRITORY = 4;
constexpr uint32_t PREF_DISTRICT_LANGUAGE_NATIONAL = 5;
constexpr uint32_t PREF_DISTRICT_TERRITORY_NATIONAL = 6;
constexpr uint32_t PREF_TERRITORY = 21;

constexpr uint32_t PARAM_VALUE_MAP = 54;
constexpr uint32_t MISSION_HOME_TOWN = 549;
constexpr uint32_t MISSION_TYPE_GUILD_HALL = 4;
constexpr uint32_t MISSION_TYPE_NO_DISTRICT = 19;
constexpr uint32_t MISSION_TYPE_NOT_A_START = 21;
constexpr uint32_t GAME_TYPE_BY_KEY = 2;
constexpr uint32_t GAME_TYPE_OWN_PLACE = 1;
constexpr uint32_t DISTRICT_LANGUAGES = 18;
constexpr uint32_t FRIEND_OFFLINE = 0;
constexpr uint32_t FRIEND_ONLINE = 1;
constexpr uint32_t CONNECT_RECONNECT_LOST = 5;
constexpr uint32_t CONNECT_RECONNECT_FAILED = 187;
constexpr uint32_t CONNECT_ACCOUNT_A = 106;
constexpr uint32_t CONNECT_ACCOUNT_B = 116;
constexpr uint32_t LEFT_DISCONNECTED = 7;
constexpr uint32_t MISSION_FLAGS_NO_RETURN = 0x220;
constexpr uint32_t SOUND_FADE_MS = 500;
// The appearance word's profession slot.
constexpr uint32_t APPEARANCE_PROFESSION_SHIFT = 20;
// Applied after the shift, so the other bits of the word do not matter: 0x12A34567 >> 20 is 0x12A,
// and masked with 0xF that leaves 0xA, or 10.
constexpr uint32_t APPEARANCE_PROFESSION_MASK = 0xF;

// OnCreate registers the frame for each of these and OnUiMessage has a case for each. A new
// broadcast needs both an entry here and a case there.
constexpr uint32_t s_broadcasts[] = {
    UI_MSG_AGENT_INIT_REPORTING, UI_MSG_GAME_VIEW_NONE, UI_MSG_LOADING_FADE,      UI_MSG_END_SESSION,
    UI_MSG_CHAR_CREATE_READY,    UI_MSG_MAP_LOAD,       UI_MSG_UPLOAD_SUMMARY,    UI_MSG_GAME_LEAVE,
    UI_MSG_GAME_LEFT,            UI_MSG_CONNECT_RESULT, UI_MSG_LOADING_START,     UI_MSG_SKILL_IMAGE,
    UI_MSG_YES_NO_BOX,           UI_MSG_INFO_BOX,       UI_MSG_GET_UI_STATE,      UI_MSG_TRAVEL_HOME_TOWN,
    UI_MSG_TRAVEL_BY_KEY,        UI_MSG_TRAVEL_LAST_MISSION, UI_MSG_TRAVEL_OWN_PLACE, UI_MSG_TRAVEL_TO,
};

uint32_t s_instance;
// Set first thing in OnCreate, after its asserts, and zeroed near the end of OnDestroy. The
// helpers below find, create and destroy children through it, so they are meant to run between
// those two points.
FrameId s_frame;
uint32_t s_flags;
uint32_t s_missionConnectFlags;
// The loading screen gave up on a server (LD_STALLED_*): the game is left
// and the box says which wait failed.
intptr_t s_loadingStalled;
// The value of the map last loaded: the summary's location code.
uint32_t s_mapValue;
// The destination of the latest UiGameTravel call, kept so that the yes/no box can send the same
// journey again.
UiTravelRequest s_lastRequest = UiTravelRequestDefault();
// Ticks seen since the last SetDownloadMode; DownloadModeTick applies s_downloadMode when this
// reaches 2.
uint32_t s_downloadModeFrameCount;
uint32_t s_downloadMode;
// The summary of the character played: read on entering, compared and
// stored again on leaving.
CharSummary s_summary;

// May return a child that is already being destroyed; LiveChild is the one to use where that
// matters, as in the state query.
FrameId Child(int32_t code) {
    return FrameGetChild(s_frame, code);
}

// A child that exists and is not on its way out.
FrameId LiveChild(int32_t code) {
    const FrameId child = Child(code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

void DestroyChild(int32_t code) {
    if (const FrameId child = Child(code))
        FrameDestroy(child);
}

// Both ends are included and codes with no frame are passed over. Callers depend on the numeric
// order of the UI_GAME_CHILD codes, so a new code placed inside a range is destroyed along with
// the rest.
void DestroyChildren(int32_t first, int32_t last) {
    for (int32_t code = first; code <= last; ++code)
        DestroyChild(code);
}

// Switched off while the network wait box is up, so that the screens beneath take no input, and
// switched on again when that box is cancelled or destroyed.
void EnableScreens(int32_t enable) {
    for (int32_t code : {UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_GAME_VIEW}) {
        if (const FrameId child = Child(code))
            FrameEnable(child, enable);
    }
}

// Without a pre-game frame the message is dropped and 0 comes back, so callers need not check
// whether that frame exists.
int32_t SendPregame(uint32_t msgId, const void *msg, void *out = nullptr) {
    const FrameId pregame = Child(UI_GAME_CHILD_PREGAME);
    return pregame ? FrameSendMsg(pregame, msgId, msg, out) : 0;
}

void PregameShowPage(uint32_t shown) {
    SendPregame(PREGAME_MSG_SHOW_PAGE, &shown);
}

void BroadcastChatSession(uint32_t a) {
    const uint32_t words[2] = {a, 0};
    FrameBroadcastMsg(UI_MSG_CHAT_SESSION, words, nullptr);
}

// The answer starts at zero, so a question that no listener answers counts as a no.
uint32_t Ask(uint32_t msgId) {
    uint32_t answer = 0;
    FrameBroadcastMsg(msgId, nullptr, &answer);
    return answer;
}

// Does not switch at once: it notes the mode and asks for ticks, and DownloadModeTick does the
// switch on the second one. A further call before that replaces the noted mode and starts the
// count again, so only the last mode asked for takes effect.
void SetDownloadMode(uint32_t mode) {
    s_downloadMode = mode;
    s_downloadModeFrameCount = 0;
    FrameRegisterMsg(s_frame, FRAME_MSG_TICK);
}

// Traced from SetDownloadMode: the count goes from 0 to 1 on the first tick and the function
// returns; on the second it is 2, the mode is applied and the tick is unregistered. Without that
// last step a third tick would make it 3 and trip the assert.
void DownloadModeTick() {
    ++s_downloadModeFrameCount;
    ASSERTMSG(s_downloadModeFrameCount <= 2, "s_downloadModeFrameCount < 2");
    if (s_downloadModeFrameCount < 2)
        return;
    DownloadSetMode(s_downloadMode);
    if (s_downloadMode == UI_DOWNLOAD_MODE_PREGAME)
        DownloadRequestExtraManifests();
    FrameUnregisterMsg(s_frame, FRAME_MSG_TICK);
}

// Keeps the mission client's account name and the error mail's sender the same. A null address
// becomes an empty string for both.
void SetMissionEmail(const char16_t *email) {
    MissionCliSetAccountName(email ? email : u"");
    ErrSetMailSender(email ? email : u"");
}

// Rebuilds the frame from nothing: flags cleared, children destroyed, and a pre-game frame created
// with the account name the mission client still holds. Whatever box a caller wants to show must
// be created after this call, or it is destroyed with the other children.
void ShowPregameAfterLogout() {
    s_flags = 0;
    SetDownloadMode(UI_DOWNLOAD_MODE_PREGAME);
    FrameDestroyChildren(s_frame);
    const char16_t *email = MissionCliGetAccountName();
    const FrameId pregame = FrameCreate(s_frame, STYLE_SCREEN, UI_GAME_CHILD_PREGAME, UiPregameProc,
                                        reinterpret_cast<uintptr_t>(email), nullptr);
    if (const ClientOptions *options = UiGetClientOptions()) {
        // An automatic log-in needs the address, the password and the character name together;
        // with one of them empty the player is left at the ordinary pre-game screen. The null test
        // on email has to come before it is read.
        if (email && *email && options->password[0] && options->characterName[0]) {
            const char16_t *login[3] = {email, options->password, options->characterName};
            FrameSendMsg(pregame, PREGAME_MSG_AUTO_LOGIN, login, nullptr);
        }
    }
    FrameBroadcastMsg(UI_MSG_RATING_STOP, nullptr, nullptr);
}

// Returns to the pre-game screen without GcApiLogout, so the account's log-in is kept. Unlike
// ShowPregameAfterLogout it passes no account name and sends no automatic log-in. It too destroys
// the children, so boxes come after it.
void BackToPregame() {
    FriendSetPlayerStatus(FRIEND_OFFLINE);
    BroadcastChatSession(0);
    s_flags = 0;
    SetDownloadMode(UI_DOWNLOAD_MODE_PREGAME);
    FrameDestroyChildren(s_frame);
    FrameCreate(s_frame, STYLE_SCREEN, UI_GAME_CHILD_PREGAME, UiPregameProc, 0, nullptr);
}

// Sets the friend status while the log-in still stands and only then logs out. The screens are
// rebuilt last, which also clears s_flags.
void LogOut() {
    ChatStartup();  // the chat log starts afresh: no lines of this log-in
    FriendSetPlayerStatus(FRIEND_OFFLINE);
    GcApiLogout();
    BroadcastChatSession(0);
    ShowPregameAfterLogout();
}

// Shared by the normal departure, a stalled loading screen without a connection, and the frame's
// destruction. The summary goes first because UiGameUploadSummary reads the controlled player's
// composite, which the next step lets go. It is skipped for creation, pending or cancelled, where
// there is no played character to store. The world is unloaded only if loaded, so a second run
// finds nothing to unload.
void LeaveCleanUp() {
    if (!(s_flags & FLAG_CREATE_PENDING) && !Ask(UI_MSG_CREATE_CANCELLED))
        UiGameUploadSummary(UI_MISSION_NONE, 0);
    CompositeSetControlledPlayer(nullptr);
    if (GmWorldIsLoaded())
        GmWorldUnload();
    // The glyphs of the game's texts go with it.
    GrFontEvictRanges();
}

// With language 7 and territory 5 or 6 a URL is launched and the pre-game page stays visible. In
// the other cases the page is hidden before the creation frame opens, and the frame's
// UI_NOTIFY_DONE shows it again.
void OpenAccountCreate(uint32_t style, uintptr_t param) {
    if (UiLanguageGetEffective(0) == 7) {
        const int32_t territory = int32_t(InstallGetTerritory());
        if (territory == 5 || territory == 6) {
            UiLaunchUrlId(URL_ACCOUNT_CREATE_LOCAL);
            return;
        }
    }
    PregameShowPage(0);
    FrameCreate(s_frame, style, UI_GAME_CHILD_ACCOUNT_CREATE, ActCreateProc, param, nullptr);
}

void OpenAccountEdit(uint32_t style) {
    PregameShowPage(0);
    FrameCreate(s_frame, style, UI_GAME_CHILD_ACCOUNT_EDIT, ActEditProc, 0, nullptr);
}

// The parameter lives on this function's stack, so the dialog has to take what it needs while it
// is being created.
FrameId OpenReconnect(int32_t code, uint32_t countdown, uint32_t textId) {
    const DlgReconnectCreate param{countdown, TextEncodeId(textId)};
    return FrameCreate(s_frame, FRAME_STYLE_POPUP, code, DlgReconnectProc, reinterpret_cast<uintptr_t>(&param),
                       nullptr);
}

// A reconnect record belongs to one character. Comparing it with the key of the current one keeps
// another character's lost game from being offered.
bool ReconnectPendingForCurrent() {
    uint8_t key[16];
    MissionCliGetCharacterId(key);
    return MissionCliReconnectMatches(key);
}

void ReconnectFailedBox() {
    UiMsgBoxCreate(s_frame, UI_GAME_CHILD_ERROR, TextEncodeId(TEXT_RECONNECT_NONE), 0, 0);
}

// ----------------------------------------------------------------- messages

void OnGameViewEntered() {
    // One game view at a time: UI_MSG_GAME_VIEW_NONE checks for an existing view before it calls
    // here, while UI_MSG_AGENT_INIT_REPORTING relies on there being none.
    ASSERTMSG(!Child(UI_GAME_CHILD_GAME_VIEW), "!gameView");
    // Closes whatever boxes and screens have codes in this range, both ends included. The loading
    // screen is looked up further down and must stay outside the range.
    DestroyChildren(UI_GAME_CHILD_ACCOUNT_CREATE, UI_GAME_CHILD_ERROR);
    const FrameId view = FrameCreate(s_frame, STYLE_SCREEN, UI_GAME_CHILD_GAME_VIEW, CONTROL_GAME_VIEW,
                                     s_missionConnectFlags, nullptr);
    // The loading screen has layer 0 and can still be up at this moment, so the view takes a
    // different place in the layer order.
    FrameSetLayer(view, -1);
    if (!(s_missionConnectFlags & CONNECT_FLAG_NO_LOADING)) {
        if (const FrameId loading = Child(UI_GAME_CHILD_LOADING)) {
            FrameSendMsg(loading, 70, nullptr, nullptr);
        } else {
            // The game view goes on regardless: the player is in the game.
            LogMsgA(2,
                    "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
                    "(s_missionConnectFlags = %u)",
                    s_flags, s_missionConnectFlags);
        }
    }
    UiDownloadStatusEnable(1);

    // From here on the function only remembers the district for later journeys, which makes sense
    // for outposts alone. The two mission types tested next are left out, so a visit to one of
    // them does not replace the remembered district.
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return;
    const uint32_t type = MissionCliGetMissionType();
    if (type == MISSION_TYPE_GUILD_HALL || type == MISSION_TYPE_NO_DISTRICT)
        return;
    // The server's district is not trusted: a value out of range is logged
    // and the last good one stays.
    const uint32_t language = MissionCliGetDistrictLanguage();
    const int32_t territory = int32_t(GcApiGetCurrentTerritory());
    // Languages run from 0 to DISTRICT_LANGUAGES - 1: 17 passes, 18 is refused. The territory is
    // read as signed, with UI_TERRITORY_INTERNATIONAL accepted as a value outside the normal
    // range.
    const bool languageOk = language < DISTRICT_LANGUAGES;
    const bool territoryOk =
        (territory >= 0 && uint32_t(territory) < GM_TERRITORIES) || territory == UI_TERRITORY_INTERNATIONAL;
    if (!languageOk || !territoryOk) {
        LogMsgA(2, "District out of range: language %u, territory %d", language, territory);
        return;
    }
    PrefSetValue(PREF_DISTRICT_LANGUAGE, language);
    PrefSetValue(PREF_DISTRICT_TERRITORY, uint32_t(territory));
    // An international district updates only the general pair of preferences. The national pair
    // keeps the last district that was not international, so that choice survives a visit to an
    // international one.
    if (territory != UI_TERRITORY_INTERNATIONAL) {
        PrefSetValue(PREF_DISTRICT_LANGUAGE_NATIONAL, language);
        PrefSetValue(PREF_DISTRICT_TERRITORY_NATIONAL, uint32_t(territory));
    }
}

// The flow box closes in any case, but the screen opens only if creation is still pending; a late
// broadcast after the flag was cleared does nothing more.
void OnCharCreateReady() {
    DestroyChild(UI_GAME_CHILD_CREATE_FLOW);
    if (!(s_flags & FLAG_CREATE_PENDING))
        return;
    DownloadCancelAll();
    SetDownloadMode(UI_DOWNLOAD_MODE_SCREEN);
    SendPregame(PREGAME_MSG_CREATE_OPENS, nullptr);
    ASSERTMSG(!Child(UI_GAME_CHILD_CHAR_CREATE), "!createFrame");
    // Character creation reuses the store's private codes: the store goes first.
    DestroyChild(UI_GAME_CHILD_STORE);
    // UiGetState broadcasts back into this frame, where a live store, game view or loading screen
    // would answer before the pre-game frame. That is why the store is destroyed and
    // PREGAME_MSG_CREATE_OPENS is sent before this check.
    ASSERTMSG(UiGetState() == UI_STATE_PREGAME_CHAR_CREATE_PREPARE,
              "UiGetState() == UI_STATE_PREGAME_CHAR_CREATE_PREPARE");
    // Carries the kind of character chosen at notification 14, and the pre-game frame, which stays
    // alive behind the creation screen so that a cancelled creation can return to it.
    const CharCreateParam param{(s_flags & FLAG_CREATE_PVP) ? 1u : 0u, Child(UI_GAME_CHILD_PREGAME)};
    const FrameId create = FrameCreate(s_frame, STYLE_SCREEN, UI_GAME_CHILD_CHAR_CREATE, CharCreateProc,
                                       reinterpret_cast<uintptr_t>(&param), nullptr);
    FrameSetLayer(create, 1);
}

// The tick is unregistered first: a mode change still waiting for its second tick would otherwise
// replace UI_DOWNLOAD_MODE_STOPPED during the load. After a failed load the function stops early,
// and s_mapValue keeps the value of the map loaded before.
void OnMapLoad(const MissionCliMapLoad *load) {
    FrameUnregisterMsg(s_frame, FRAME_MSG_TICK);
    DownloadSetMode(UI_DOWNLOAD_MODE_STOPPED);
    SndStopAll(SOUND_FADE_MS);
    const bool loaded = GmWorldLoad(load->path);
    // Written before the failure return, so the sender learns of both outcomes. A sender that does
    // not want the answer passes a null pointer.
    if (load->result)
        *load->result = loaded ? 1 : 0;
    if (!loaded)
        return;
    // The mission client's record names no connect flags nor music flag:
    // the loading screen is expected and the map's music plays.
    s_missionConnectFlags = 0;
    s_mapValue = load->mapValue;
    SndSetMusicMap(int32_t(load->mapValue));
    SndSetMusicMode(1, 0);
    // The camera and the preparation of the world use the same point and angle, so what is
    // prepared is what surrounds the first view.
    const float point[2] = {load->x, load->y};
    GmViewPlaceCamera(point, load->angle);
    GmWorldPrepareAround(point, load->angle);
}

// The box for a loading screen that gave up: the download's own failure
// text, or the server's for a game server that sent nothing more.
void ShowLoadingStalled(intptr_t stalled) {
    UiMsgBoxCreate(s_frame, UI_GAME_CHILD_ERROR,
                   TextEncodeId(stalled == LD_STALLED_DOWNLOAD ? LD_TEXT_FAILED : TEXT_SERVER_GAVE_UP), 0, 0);
}

// First tears the game down, then picks the next screen. A creation being committed or a no-return
// flag leaves the screens as they are; a cancelled creation goes back to its pre-game frame; a
// lost connection with a matching record offers to reconnect; a log-out or pending creation logs
// out; anything else returns to the pre-game screen still logged in. The order of the tests
// decides when several apply.
void OnGameLeft(uint32_t errorCode) {
    // Taken and cleared at once, because several paths below return early. A value left behind
    // would block the next stall notification, which is accepted only while this is zero, and
    // would show its box after an unrelated departure.
    const intptr_t stalled = s_loadingStalled;
    s_loadingStalled = 0;
    DestroyChild(UI_GAME_CHILD_GAME_VIEW);
    GmCtlSkillImageCacheTrim(GM_CTL_SKILL_IMAGE_CACHE_TRIM_LIMIT);
    DistrictCountsPurge();
    LeaveCleanUp();
    if (Ask(UI_MSG_CREATE_COMMIT_PENDING))
        return;
    // The mask is 0x200 | 0x20, so either bit alone is enough to keep the current screens.
    if (MissionCliContextGet()->gameFlags & MISSION_FLAGS_NO_RETURN)
        return;
    // The pre-game frame was kept alive behind the creation screen, so only the creation screen is
    // destroyed and the frame underneath is told to carry on.
    if (Ask(UI_MSG_CREATE_CANCELLED)) {
        const FrameId create = Child(UI_GAME_CHILD_CHAR_CREATE);
        ASSERTMSG(create, "createFrame");
        FrameDestroy(create);
        ASSERTMSG(Child(UI_GAME_CHILD_PREGAME), "pregameFrame");
        SendPregame(PREGAME_MSG_BACK_FROM_CREATE, nullptr);
        SetDownloadMode(UI_DOWNLOAD_MODE_PREGAME);
    } else if (errorCode == LEFT_DISCONNECTED && ReconnectPendingForCurrent()) {
        // Returns without an error box, since the dialog itself tells the player what happened.
        // Its answer arrives in OnChildNotify, which logs out on cancel and calls ReconnectChosen
        // on done.
        OpenReconnect(UI_GAME_CHILD_RECONNECT, 0, TEXT_RECONNECT_LOST);
        return;
    } else if (s_flags & (FLAG_CREATE_PENDING | FLAG_LOG_OUT)) {
        s_flags &= ~(FLAG_CREATE_PENDING | FLAG_LOG_OUT);
        LogOut();
    } else {
        BackToPregame();
    }
    // The box comes last because LogOut and BackToPregame destroy the children. A stalled loading
    // screen has its own text and wins over the error code; codes 0 and 1 show no box.
    if (stalled)
        ShowLoadingStalled(stalled);
    else if (errorCode != 0 && errorCode != 1)
        UiMsgBoxCreateForError(s_frame, UI_GAME_CHILD_ERROR, UI_ERROR_CONTEXT_GAME_LEFT, &errorCode);
}

// During pending creation this must not run on: destroying the children would take away the
// pre-game frame that creation needs. Otherwise the flags are cleared, so a log-out or leaving
// mark from an earlier departure does not reach the next one.
void OnLoadingStart(const MissionCliTransferBegin *begin) {
    if (s_flags & FLAG_CREATE_PENDING)
        return;
    s_flags = 0;
    UiDownloadStatusEnable(0);
    FrameDestroyChildren(s_frame);
    // Passed by address from this stack, so LdFrameProc has to read it during its creation.
    const LdFrameCreate param{begin->missionId, begin->samePlace, begin->announce};
    const FrameId loading = FrameCreate(s_frame, STYLE_SCREEN, UI_GAME_CHILD_LOADING, LdFrameProc,
                                        reinterpret_cast<uintptr_t>(&param), nullptr);
    FrameSetLayer(loading, 0);
    SetDownloadMode(UI_DOWNLOAD_MODE_LOADING);
}

// Zero means the connection succeeded, and only the wait box is taken down. With another result
// the flow box closes too and the player gets a reconnect offer, a log-out, the account editor or
// an error box.
void OnConnectResult(const MissionCliConnectResult *result) {
    DestroyChild(UI_GAME_CHILD_NET_WAIT);
    if (result->result == 0)
        return;
    DestroyChild(UI_GAME_CHILD_CREATE_FLOW);
    // Tested before MissionCliReconnectForget, which would drop the very record that
    // ReconnectPendingForCurrent compares. Results 5 and 187 without a matching record fall
    // through to the plain error box.
    if ((result->result == CONNECT_RECONNECT_LOST || result->result == CONNECT_RECONNECT_FAILED) &&
        ReconnectPendingForCurrent()) {
        OpenReconnect(UI_GAME_CHILD_RECONNECT, 1, TEXT_RECONNECT_FAILED);
        return;
    }
    MissionCliReconnectForget();
    if (result->result == 1) {
        if (!(s_flags & FLAG_CREATE_PENDING))
            LogOut();
    } else if (result->result == CONNECT_ACCOUNT_A || result->result == CONNECT_ACCOUNT_B) {
        OpenAccountEdit(STYLE_ACCOUNT_REQUIRED);
        UiMsgBoxCreate(s_frame, UI_GAME_CHILD_CONNECT_BOX, TextEncodeId(TEXT_ACCOUNT_REQUIRED), 0, 0);
    } else {
        // This box answers through UI_GAME_CHILD_CONNECT_ERROR, where done logs out and cancel
        // tries the journey again.
        UiMsgBoxCreateForError(s_frame, UI_GAME_CHILD_CONNECT_ERROR, UI_ERROR_CONTEXT_CONNECT, result);
    }
}

// The child code also decides the buttons: the info box gets the single TEXT_OK label through
// message 77, other codes get TEXT_NO and TEXT_YES through 76 and 78.
void CreateBox(int32_t code, uint32_t styles, const char16_t *text) {
    const FrameId box = FrameCreate(s_frame, styles, code, UiCtlMsgDlgProc, 0, nullptr);
    FrameSendMsg(box, 72, text, nullptr);
    if (code == UI_GAME_CHILD_INFO_BOX) {
        FrameSendMsg(box, 77, TextEncodeId(TEXT_OK), nullptr);
    } else {
        FrameSendMsg(box, 76, TextEncodeId(TEXT_NO), nullptr);
        FrameSendMsg(box, 78, TextEncodeId(TEXT_YES), nullptr);
    }
}

// What belonged to the previous account is reset first, then this account's preferences are
// loaded, and only then does the pre-game frame hear of the log-in. The notice flag at the end is
// also read after the load, so it is this account's flag.
void LoginDone(const UiLoginRecord *record) {
    UiContextReset(record->accountKey);
    PrefResetServerLocations();
    GuildCliReset();
    SetMissionEmail(record->email);
    TArray<uint8_t> prefs;
    GcApiGetAuthData(&prefs);
    PrefLoadAccountData(prefs.Count(), prefs.Ptr());
    SendPregame(PREGAME_MSG_LOGIN_DONE, record);
    // A territory of -1 together with four zero values marks an account with no details filled in,
    // and the editor opens in its required style. One value other than zero is enough to skip it.
    if (record->territory == -1 && !record->values[0] && !record->values[1] && !record->values[2] &&
        !record->values[3])
        OpenAccountEdit(STYLE_ACCOUNT_REQUIRED);
    InstallSetTerritory(uint32_t(record->territory));
    PrefSetValue(PREF_TERRITORY, uint32_t(record->territory));
    uint32_t reason = 0;
    // The name is looked up after UiLanguageApplyAllowed, so the box names the language now in
    // use, not the refused one. Refusals with a reason other than 1 change the language without a
    // box.
    if (!UiLanguageIsAllowed(UiLanguageGet(0), 0, &reason)) {
        UiLanguageApplyAllowed();
        if (reason == 1) {
            const char16_t *name = TextEncodeId(LangGetNameTextId(UiLanguageGet(0)));
            UiMsgBoxCreate(0, 0, TextEncode(TEXT_LANGUAGE_REFUSED, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE), 0, 0);
        }
    }
    // A zero key names no character: nothing to reconnect to (the mission
    // client's key is zero too before the first play).
    static const uint8_t s_noKey[16] = {};
    uint8_t current[16];
    MissionCliGetCharacterId(current);
    // memcmp gives zero for equal blocks, so this reads: the server's key is not all zero, and it
    // equals the current character's key.
    if (memcmp(record->reconnectKey, s_noKey, 16) && !memcmp(record->reconnectKey, current, 16))
        OpenReconnect(UI_GAME_CHILD_RECONNECT_LOGIN, 0, TEXT_RECONNECT_LOGIN);
    if (PrefGetFlag(PREF_FLAG_AFTER_LOGIN_NOTICE))
        FrameCreate(s_frame, 0, UI_GAME_CHILD_NOTICE, ActDlgConciseSkillTextOfferProc, 0, nullptr);
}

// The key and name go to the mission client before the journey starts, because the reconnect test
// and the summary upload read them back from there. The zero key means no destination by key, so
// with UI_MISSION_NONE the choice is left to UiGameEnter's later rules.
void Play(const uint8_t key[16], const char16_t *name, uint32_t mission, uint32_t status, uint32_t summaryBytes,
          const uint8_t *summary) {
    MissionCliSetCharacterId(key);
    MissionCliSetCharacterName(name);
    static const uint8_t s_zero[16] = {};
    UiGameEnter(mission, s_zero, status, summaryBytes, summary);
}

// At log-in a failed reconnect leaves the player logged in with a box on top. After a lost game
// there is no screen to fall back on, so failure logs out and rebuilds the pre-game frame; the box
// follows, since the rebuild destroys the children.
void ReconnectChosen(bool atLogin) {
    DestroyChild(atLogin ? UI_GAME_CHILD_RECONNECT_LOGIN : UI_GAME_CHILD_RECONNECT);
    if (atLogin) {
        GcCharacter character;
        GcApiGetCharacterByName(nullptr, &character);
        MissionCliSetCharacterId(character.id);
        MissionCliSetCharacterName(character.name);
        BroadcastChatSession(1);
        FriendSetPlayerStatus(FRIEND_ONLINE);
        if (!MissionCliReconnect())
            ReconnectFailedBox();
        return;
    }
    if (MissionCliReconnect())
        return;
    ChatStartup();  // the chat log starts afresh: no lines of this log-in
    FriendSetPlayerStatus(FRIEND_OFFLINE);
    GcApiLogout();
    BroadcastChatSession(0);
    ShowPregameAfterLogout();
    ReconnectFailedBox();
}

// A code has a meaning only together with the child that sent it: 11 from the pre-game frame is a
// finished log-in, 11 from the yes/no box confirms a journey. The type behind param1 depends on
// the same pair, so the child must be sorted out before the cast.
void OnChildNotify(const FrameMsgNotify *n) {
    const int32_t code = n->notifyCode;
    switch (n->childCode) {
    case UI_GAME_CHILD_ACCOUNT_CREATE:
        if (code == UI_NOTIFY_DONE)
            PregameShowPage(1);
        break;
    case UI_GAME_CHILD_ACCOUNT_EDIT:
        if (code == UI_NOTIFY_DONE)
            PregameShowPage(1);
        else if (code == UI_NOTIFY_CANCEL)
            UiLaunchUrlId(URL_ACCOUNT_EDIT);
        break;
    case UI_GAME_CHILD_CHAR_CREATE:
        if (code == CHAR_CREATE_NOTIFY_ENDED) {
            LogOut();
        } else if (code == CHAR_CREATE_NOTIFY_CANCELLED) {
            // Creation is no longer pending from here on. The two zero words make this frame's own
            // UI_MSG_GAME_LEAVE case do nothing; the return to the pre-game frame happens in
            // OnGameLeft, when the departure is announced.
            s_flags &= ~FLAG_CREATE_PENDING;
            const uint32_t words[2] = {0, 0};
            FrameBroadcastMsg(UI_MSG_GAME_LEAVE, words, nullptr);
        } else if (code == CHAR_CREATE_NOTIFY_PLAYING) {
            // Cleared before Play, since OnLoadingStart ignores transfers while creation is
            // pending and the new character would enter without a loading screen.
            s_flags &= ~FLAG_CREATE_PENDING;
            const auto *r = reinterpret_cast<const CharCreateResult *>(n->param1);
            Play(r->key, r->name, r->mission, 4, r->summaryBytes, r->summary);
        }
        break;
    case UI_GAME_CHILD_STORE:
        if (code == UI_NOTIFY_DONE) {
            if (const FrameId pregame = Child(UI_GAME_CHILD_PREGAME))
                FrameSuppressRender(pregame, 1);
            PregameShowPage(1);
            SendPregame(PREGAME_MSG_STORE_CLOSED, nullptr);
        }
        break;
    case UI_GAME_CHILD_PREGAME:
        switch (code) {
        case 6:
            OpenAccountCreate(0, uintptr_t(n->param1));
            break;
        case 7:
            OpenAccountEdit(0);
            break;
        case 8:
            OpenAccountCreate(0x8000, 0);
            break;
        case 9:
            OpenAccountEdit(0x2000);
            break;
        case 10: {
            // The store's private codes mean other things to character
            // creation: the two never run side by side.
            if (LiveChild(UI_GAME_CHILD_CHAR_CREATE)) {
                LogMsgA(2, "Game: store asked for during character creation");
                break;
            }
            DownloadCancelAll();
            SetDownloadMode(UI_DOWNLOAD_MODE_SCREEN);
            if (const FrameId pregame = Child(UI_GAME_CHILD_PREGAME))
                FrameSuppressRender(pregame, 0);
            PregameShowPage(0);
            // The store copies its record while it is created.
            const StoreCreateRecord store{uint32_t(n->param1), 0, 0};
            FrameCreate(s_frame, FRAME_STYLE_CLIP_CHILDREN, UI_GAME_CHILD_STORE, StoreWndProc,
                        reinterpret_cast<uintptr_t>(&store), nullptr);
            break;
        }
        case 11:
            LoginDone(reinterpret_cast<const UiLoginRecord *>(n->param1));
            break;
        case 12: {
            const auto *r = reinterpret_cast<const CharPlayRecord *>(n->param1);
            // A size larger than the record's array is passed on as zero bytes, so nothing is read
            // past the array and no cut-off summary is parsed.
            const uint32_t bytes = r->summaryBytes <= sizeof(r->summary) ? r->summaryBytes : 0;
            Play(r->characterId, r->name, UI_MISSION_NONE, r->statusOverride, bytes, r->summary);
            break;
        }
        case 13:
            SetMissionEmail(reinterpret_cast<const char16_t *>(n->param1));
            break;
        case 14:
            DestroyChild(UI_GAME_CHILD_CREATE_FLOW);
            // Both flags are settled before the travel is sent, so that the broadcasts it leads to
            // find creation pending. For values other than 1 the PvP flag is cleared explicitly,
            // or the choice of an earlier attempt would stick.
            s_flags = n->param1 == 1 ? (s_flags | FLAG_CREATE_PENDING | FLAG_CREATE_PVP)
                                     : ((s_flags | FLAG_CREATE_PENDING) & ~FLAG_CREATE_PVP);
            MissionCliTravelDefault(uint32_t(n->param1));
            break;
        default:
            break;
        }
        break;
    case UI_GAME_CHILD_CREATE_FLOW:
        if (code == UI_NOTIFY_CANCEL) {
            MissionCliCancelTravel();
            EnableScreens(1);
            DestroyChild(UI_GAME_CHILD_CREATE_FLOW);
        } else if (code == FRAME_NOTIFY_DESTROYING) {
            EnableScreens(1);
        }
        break;
    case UI_GAME_CHILD_RECONNECT:
        if (code == UI_NOTIFY_CANCEL) {
            MissionCliReconnectForget();
            LogOut();
        } else if (code == UI_NOTIFY_DONE) {
            // The done answer keeps the record, which MissionCliReconnect needs; the cancel answer
            // above forgets it before logging out.
            ReconnectChosen(false);
        }
        break;
    case UI_GAME_CHILD_RECONNECT_LOGIN:
        if (code == UI_NOTIFY_CANCEL) {
            DestroyChild(UI_GAME_CHILD_RECONNECT_LOGIN);
            MissionCliReconnectForget();
        } else if (code == UI_NOTIFY_DONE) {
            ReconnectChosen(true);
        }
        break;
    case UI_GAME_CHILD_YES_NO_BOX:
        if (code == 11)
            UiGameTravel(s_lastRequest, 0);
        else if (code == 9)
            FrameBroadcastMsg(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
        break;
    case UI_GAME_CHILD_LOADING:
        // Further notifications are ignored while a departure is under way, so the session is
        // ended once. The value is set before MissionCliEndSession because OnGameLeft reads it
        // when the departure is announced.
        if (code == LD_NOTIFY_STALLED && !s_loadingStalled) {
            // Left as the player would leave; with no game connection to
            // close there is no departure to wait for.
            s_loadingStalled = n->param1;
            MissionCliCancelTravel();
            if (GcGetGameConn()) {
                MissionCliEndSession();
            } else {
                // With no departure to come, the steps of OnGameLeft are done here: the mark is
                // taken back, the game cleaned up, the screen changed, and the box shown last so
                // that BackToPregame does not destroy it.
                s_loadingStalled = 0;
                LeaveCleanUp();
                BackToPregame();
                ShowLoadingStalled(n->param1);
            }
        }
        break;
    case UI_GAME_CHILD_NET_WAIT:
        if (code == UI_NOTIFY_CANCEL) {
            MissionCliCancelTravel();
            EnableScreens(1);
            DestroyChild(UI_GAME_CHILD_NET_WAIT);
            FrameBroadcastMsg(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
        } else if (code == FRAME_NOTIFY_DESTROYING) {
            // Covers the ways the box can vanish without a cancel, such as a connect result or a
            // refused travel. Without it the screens would stay disabled.
            EnableScreens(1);
        }
        break;
    case UI_GAME_CHILD_BOX_15:
        if (code == UI_NOTIFY_DONE)
            LogOut();
        else if (code == UI_NOTIFY_CANCEL)
            BackToPregame();
        break;
    case UI_GAME_CHILD_CONNECT_ERROR:
        if (code == UI_NOTIFY_DONE) {
            LogOut();
            FrameBroadcastMsg(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
        } else if (code == UI_NOTIFY_CANCEL) {
            // Cancel on this box means try again: the journey is repeated instead of given up. The
            // done answer is the one that logs out and tells listeners the travel is cancelled.
            DestroyChild(UI_GAME_CHILD_NET_WAIT);
            MissionCliTravelRetry();
        }
        break;
    default:
        break;
    }
}

// Fields other than kind and mission keep the defaults of UiTravelRequestDefault, so the journey
// asks for no particular district.
void TravelTo(uint32_t kind, uint32_t mission, uint32_t value) {
    UiTravelRequest request = UiTravelRequestDefault();
    request.kind = kind;
    request.mission = mission;
    UiGameTravel(request, value);
}

// Returns 1 for a message handled here, which UiGameProc turns into 0 for the sender, and 0 for an
// unknown one, which then goes to FrameDefProc.
int32_t OnUiMessage(uint32_t msgId, const void *msg, void *out) {
    switch (msgId) {
    case UI_MSG_GET_UI_STATE: {
        auto *state = static_cast<uint32_t *>(out);
        ASSERTMSG(state, "state");
        // The order is the precedence. Creation and the store keep the pre-game frame alive behind
        // them, so it is asked last; the game view wins over a loading screen that is still up. If
        // nothing is alive the answer is left untouched, so UiGetState returns UI_STATE_NONE.
        if (LiveChild(UI_GAME_CHILD_CHAR_CREATE))
            *state = UI_STATE_CHAR_CREATE;
        else if (LiveChild(UI_GAME_CHILD_STORE))
            *state = UI_STATE_STORE;
        else if (LiveChild(UI_GAME_CHILD_GAME_VIEW))
            *state = (s_flags & FLAG_LEAVING) ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
        else if (LiveChild(UI_GAME_CHILD_LOADING))
            *state = UI_STATE_LOADING;
        else if (LiveChild(UI_GAME_CHILD_ACCOUNT_EDIT))
            *state = UI_STATE_ACCOUNT_EDIT;
        else if (const FrameId pregame = LiveChild(UI_GAME_CHILD_PREGAME))
            FrameSendMsg(pregame, PREGAME_MSG_GET_STATE, nullptr, state);
        return 1;
    }
    case UI_MSG_AGENT_INIT_REPORTING:
        OnGameViewEntered();
        return 1;
    case UI_MSG_GAME_VIEW_NONE:
        if (!Child(UI_GAME_CHILD_GAME_VIEW))
            OnGameViewEntered();
        return 1;
    case UI_MSG_LOADING_FADE:
        if ((s_missionConnectFlags & CONNECT_FLAG_NO_LOADING) && Child(UI_GAME_CHILD_LOADING))
            FrameSendMsg(Child(UI_GAME_CHILD_LOADING), 70, nullptr, nullptr);
        return 1;
    case UI_MSG_END_SESSION:
        MissionCliEndSession();
        return 1;
    case UI_MSG_CHAR_CREATE_READY:
        OnCharCreateReady();
        return 1;
    case UI_MSG_MAP_LOAD:
        OnMapLoad(static_cast<const MissionCliMapLoad *>(msg));
        return 1;
    case UI_MSG_UPLOAD_SUMMARY: {
        const auto *words = static_cast<const uint32_t *>(msg);
        UiGameUploadSummary(words[0], words[2]);
        return 1;
    }
    case UI_MSG_GAME_LEAVE: {
        const auto *words = static_cast<const uint32_t *>(msg);
        // The first word says whether to mark a departure, the second whether the log-in is kept.
        // From zero flags, {1, 0} gives 0xC, log out and leaving, while {1, 1} gives 0x8, leaving
        // alone; OnGameLeft later chooses between LogOut and BackToPregame by that bit.
        if (words[0])
            s_flags = words[1] ? ((s_flags & ~FLAG_LOG_OUT) | FLAG_LEAVING) : (s_flags | FLAG_LOG_OUT | FLAG_LEAVING);
        return 1;
    }
    case UI_MSG_INFO_BOX: {
        const auto *text = static_cast<const char16_t *>(msg);
        if (text)
            CreateBox(UI_GAME_CHILD_INFO_BOX, STYLE_INFO_BOX, text);
        return 1;
    }
    case UI_MSG_YES_NO_BOX: {
        // The words are pointer-sized because the second one holds the address of the text. A null
        // message or null text opens no box.
        const auto *words = static_cast<const uintptr_t *>(msg);
        if (words && words[1])
            CreateBox(UI_GAME_CHILD_YES_NO_BOX, STYLE_YES_NO_BOX, reinterpret_cast<const char16_t *>(words[1]));
        return 1;
    }
    case UI_MSG_GAME_LEFT:
        // A departure announced without data counts as error 0, which shows no box.
        OnGameLeft(msg ? *static_cast<const uint32_t *>(msg) : 0);
        return 1;
    case UI_MSG_LOADING_START:
        OnLoadingStart(static_cast<const MissionCliTransferBegin *>(msg));
        return 1;
    case UI_MSG_CONNECT_RESULT:
        OnConnectResult(static_cast<const MissionCliConnectResult *>(msg));
        return 1;
    case UI_MSG_SKILL_IMAGE: {
        const auto *files = static_cast<const MissionCliSkillFiles *>(msg);
        GmCtlSkillImageCachePreload(files->count, files->fileIds);
        return 1;
    }
    case UI_MSG_TRAVEL_HOME_TOWN:
        TravelTo(UI_TRAVEL_BY_MISSION, MISSION_HOME_TOWN, 1);
        return 1;
    case UI_MSG_TRAVEL_BY_KEY: {
        UiTravelRequest request = UiTravelRequestDefault();
        request.kind = UI_TRAVEL_BY_KEY;
        memcpy(request.key, msg, sizeof(request.key));
        UiGameTravel(request, 1);
        return 1;
    }
    case UI_MSG_TRAVEL_LAST_MISSION: {
        // An id outside the mission table means there is no last mission to return to, and the
        // request is dropped.
        const uint32_t mission = MissionCliGetPlayedMissionId();
        if (mission < MISSIONS)
            TravelTo(UI_TRAVEL_BY_MISSION, mission, 0);
        return 1;
    }
    case UI_MSG_TRAVEL_OWN_PLACE:
        TravelTo(UI_TRAVEL_OWN_PLACE, 0, 1);
        return 1;
    case UI_MSG_TRAVEL_TO: {
        const auto *words = static_cast<const uint32_t *>(msg);
        UiTravelRequest request = UiTravelRequestDefault();
        request.kind = UI_TRAVEL_BY_MISSION;
        request.mission = words[0];
        // The words arrive unsigned and are turned back into signed fields, so 0xFFFFFFFF becomes
        // -1, the default request's mark for no chosen language.
        request.territory = int32_t(words[1]);
        request.language = int32_t(words[2]);
        request.district = words[3];
        UiGameTravel(request, 1);
        return 1;
    }
    default:
        return 0;
    }
}

// The events and broadcasts are registered before the first screen appears. The address must be
// set before ShowPregameAfterLogout, which reads it back from the mission client for the pre-game
// frame and the automatic log-in.
void OnCreate(FrameId id) {
    ASSERTMSG(!s_instance++, "!s_instance++");
    ASSERTMSG(!GmWorldIsLoaded(), "!GmWorldIsLoaded()");
    s_frame = id;
    s_flags = 0;
    s_missionConnectFlags = 0;
    s_lastRequest = UiTravelRequestDefault();
    FriendStart();
    MissionCliRegisterEvents();
    GmCtlSkillImageCacheAcquire();
    for (uint32_t msgId : s_broadcasts)
        FrameRegisterMsg(id, msgId);
    const ClientOptions *options = UiGetClientOptions();
    SetMissionEmail(options ? options->email : nullptr);
    ShowPregameAfterLogout();
}

// LeaveCleanUp has to run while the mission client is still registered, since the summary upload
// asks it for the mission, key and name. The stops and releases match the starts in OnCreate, and
// s_frame is cleared after the calls that may still use it.
void OnDestroy() {
    LeaveCleanUp();
    // Also resets the game libraries when a game was joined and forgets the
    // reconnect record.
    MissionCliUnregisterEvents();
    FriendStop();
    GmCtlSkillImageCacheRelease();
    s_frame = 0;
    ASSERTMSG(!--s_instance, "!--s_instance");
}

}  // namespace

// Callers start from this and fill in the kind and the fields that kind uses. The values are given
// by position, so a change in the order of the struct's members has to be matched here.
UiTravelRequest UiTravelRequestDefault() {
    return {{0, 0, 0, 0}, 0, -1, UI_MISSION_NONE, MISSION_TERRITORY_CURRENT, UI_TRAVEL_NONE};
}

// The broadcast is answered before it returns, by OnUiMessage. With no frame to answer, or one
// being destroyed, the initial UI_STATE_NONE stands.
uint32_t UiGetState() {
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMsg(UI_MSG_GET_UI_STATE, nullptr, &state);
    return state;
}

// Two routes: a player already in a game, not observing and without game flag 1, travels through
// the party calls and gets no wait box. Everyone else is redirected by the mission client behind a
// wait box. The value argument matters only on the party route.
void UiGameTravel(const UiTravelRequest &request, uint32_t value) {
    if (Child(UI_GAME_CHILD_PREGAME))
        FrameFlushArtCache();
    s_lastRequest = request;
    if (MissionCliIsConnected() && !MissionCliIsObserver() && !MissionCliHasGameFlag1()) {
        const auto *key = reinterpret_cast<const uint8_t *>(request.key);
        switch (request.kind) {
        case UI_TRAVEL_BY_KEY:
            PartyCliTravelByGuid(key, value);
            break;
        case UI_TRAVEL_BY_MISSION:
            PartyCliTravelToMission(request.mission, uint32_t(request.territory), request.district,
                                    uint32_t(request.language), value);
            break;
        case UI_TRAVEL_OWN_PLACE:
            PartyCliTravelByValue(value);
            break;
        default:
            break;
        }
        return;
    }
    // Created before the request is sent, so that a connect result finds the box to take down; its
    // destruction is what enables the screens again.
    FrameCreate(s_frame, 0, UI_GAME_CHILD_NET_WAIT, DlgNetCancelProc, 0, nullptr);
    EnableScreens(0);
    bool sent = true;
    switch (request.kind) {
    case UI_TRAVEL_BY_MISSION: {
        const uint32_t type = ConstMissionGetClientData(request.mission).type;
        // Mission types 2, 14 and 18 ask MissionCliGetGameType for its alternative answer by
        // passing 1; other types pass 0.
        const bool alternative = type == 2 || type == 14 || type == 18;
        sent = MissionCliRedirect(MissionCliGetGameType(request.mission, alternative ? 1 : 0), request.mission,
                                  request.territory, request.district, uint32_t(request.language));
        break;
    }
    case UI_TRAVEL_BY_KEY:
        MissionCliTravelByType(GAME_TYPE_BY_KEY, reinterpret_cast<const uint8_t *>(request.key));
        break;
    case UI_TRAVEL_OWN_PLACE:
        sent = MissionCliRedirect(GAME_TYPE_OWN_PLACE, 0, MISSION_TERRITORY_CURRENT, 0, uint32_t(-1));
        break;
    default:
        break;
    }
    // A travel the mission client refused to send gets no answer: the wait
    // box would stay up over screens that take no input.
    if (!sent) {
        // Destroying the box also enables the screens, through its FRAME_NOTIFY_DESTROYING case in
        // OnChildNotify, so no separate call is needed here.
        DestroyChild(UI_GAME_CHILD_NET_WAIT);
        FrameBroadcastMsg(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
    }
}

// The first rule that applies picks the destination: an explicit mission, a key other than zero,
// the reset flag, the map parameter, the stored map, the stored guild hall, and finally mission 0.
// A by-mission choice is then checked against the mission table before it is sent.
void UiGameEnter(uint32_t mission, const uint8_t key[16], uint32_t status, uint32_t summaryBytes,
                 const uint8_t *summary) {
    BroadcastChatSession(1);
    FriendSetPlayerStatus(status == 4 ? FRIEND_ONLINE : status);
    // Read even when the destination comes from elsewhere, because UiGameUploadSummary later takes
    // the chapter and other kept fields from s_summary and compares the new state with it.
    const bool valid = CharSummaryRead(&s_summary, summaryBytes, summary, nullptr);
    static const uint8_t s_zero[16] = {};
    UiTravelRequest request = UiTravelRequestDefault();
    const uint32_t mapValue = ParamGetValue(PARAM_VALUE_MAP);
    if (mission != UI_MISSION_NONE) {
        request.kind = UI_TRAVEL_BY_MISSION;
        request.mission = mission;
    } else if (memcmp(key, s_zero, 16)) {
        request.kind = UI_TRAVEL_BY_KEY;
        memcpy(request.key, key, 16);
    } else if (ParamGetFlag(PARAM_RESETMAP)) {
        request.kind = UI_TRAVEL_BY_MISSION;
        request.mission = 0;
    } else if (mapValue && mapValue != UI_MISSION_NONE) {
        request.kind = UI_TRAVEL_BY_MISSION;
        request.mission = mapValue;
    } else if (valid && !CharSummaryHasGuildHall(s_summary)) {
        request.kind = UI_TRAVEL_BY_MISSION;
        request.mission = s_summary.map;
        int32_t territory = MISSION_TERRITORY_CURRENT, language = -1;
        // The preferred district can be looked up only for a known map, and is used only if its
        // territory is open to the account's own. Otherwise the request keeps the current
        // territory and no chosen language.
        if (s_summary.map < MISSIONS) {
            UiGetPreferredDistrict(s_summary.map, &territory, &language);
            if (GmRegionIsAvailable(GcApiGetAccountTerritory(), territory)) {
                request.territory = territory;
                request.language = language;
            }
        }
    } else if (valid) {
        request.kind = UI_TRAVEL_BY_KEY;
        memcpy(request.key, s_summary.guildHallId, 16);
    } else {
        request.kind = UI_TRAVEL_BY_MISSION;
        request.mission = 0;
    }
    // A stored map the client does not know, or one no player may start in,
    // sends the player to the first map.
    if (request.kind == UI_TRAVEL_BY_MISSION &&
        (request.mission >= MISSIONS ||
         ConstMissionGetClientData(request.mission).type == MISSION_TYPE_NOT_A_START)) {
        // Starts over from the default so that a district picked for the refused map does not go
        // along to mission 0.
        request = UiTravelRequestDefault();
        request.kind = UI_TRAVEL_BY_MISSION;
        request.mission = 0;
    }
    UiGameTravel(request, 0);
}

// Builds a new state from the live character, merges it into s_summary and sends it only if
// CharSummaryUpdate reports something to store. A caller either names a mission, with value as its
// location code, or passes UI_MISSION_NONE to have both taken from the current game.
void UiGameUploadSummary(uint32_t mission, uint32_t value) {
    // The controlled player's composite gives the live appearance and the
    // worn items; before any is built there is nothing to store.
    CompositeSummary live;
    if (!CompositeGetSummary(nullptr, &live))
        return;
    // Layout as used below: word 0 is the appearance, word 1 the item count, and from words 2, 7
    // and 12 start three parallel arrays with room for five entries each.
    const uint32_t *w = live.words;
    // Both come from what the server sent: a summary the select screen
    // could not show is not stored.
    const uint32_t profession = (w[0] >> APPEARANCE_PROFESSION_SHIFT) & APPEARANCE_PROFESSION_MASK;
    if (profession >= CHAR_PROFESSION_NONE) {
        LogMsgA(2, "Character summary profession invalid: %u", profession);
        return;
    }
    // The count is capped at the array's size before it is used as a loop bound or stored.
    const uint32_t partCount = w[1] <= COMPOSITE_SUMMARY_ITEMS ? w[1] : COMPOSITE_SUMMARY_ITEMS;
    // One unknown item gives up the whole upload, so the summary stored before stays as it was.
    for (uint32_t i = 0; i < partCount; ++i) {
        if (!CompositeIsItem(w[2 + i])) {
            LogMsgA(2, "Character summary item invalid: %u", w[2 + i]);
            return;
        }
    }
    uint32_t storeLocation = 1;
    uint32_t location = value;
    uint8_t guildHall[16] = {};
    if (mission == UI_MISSION_NONE) {
        mission = MissionCliGetMissionId();
        if (mission >= MISSIONS)
            return;
        const uint32_t type = MissionCliGetMissionType();
        // Zero on a MISSION_MAP_GAME map or with mission type 0, which keeps such places from
        // being marked as a location to store. A mission named by the caller keeps the 1 set
        // above.
        storeLocation = (MissionCliGetMap() != MISSION_MAP_GAME && type != 0) ? 1 : 0;
        location = s_mapValue;
        if (type == MISSION_TYPE_GUILD_HALL) {
            const uint32_t guild = GuildCliGetPlayerGuildId();
            const uint8_t *guid = GuildCliAllianceGetGuid(guild);
            // Copied only for a guild that has an id, has reached GUILD_HALL_LEVEL and lacks flag
            // 4. Otherwise the id stays all zero, meaning no guild hall.
            if (guid && GuildCliGuildGetLevel(guild) >= GUILD_HALL_LEVEL && !GuildCliGuildHasFlag4(guild))
                memcpy(guildHall, guid, 16);
        }
    }
    // The character client's record of the controlled character; the
    // campaign is the character's own and never changes in play.
    const uint32_t agent = CharCliAgentGetControlled();
    uint32_t def = 0;
    void *charData = nullptr;
    // On the way out of a game the agent may already be gone. The level and second profession then
    // come from the last summary, so they are not overwritten with empty values.
    const bool known = agent && AgentGetClientData(agent, &def, &charData) && charData && def == KS_AGENTDEF_CHAR;
    uint32_t guildHallId[4];
    memcpy(guildHallId, guildHall, sizeof(guildHallId));
    CharSummaryState state{};
    state.isPvp = CharCliControlledHasPlayerFlag11() ? 1 : 0;
    state.storeLocation = storeLocation;
    state.map = mission;
    state.locationCode = location;
    // This pointer and the part pointers below refer to local arrays, so the state is good only
    // until this function returns.
    state.guildHallId = guildHallId;
    state.appearance = w[0];
    state.chapter = s_summary.chapter;
    state.partCount = partCount;
    state.partIds = w + 2;
    state.partColors = w + 7;
    state.partThirds = w + 12;
    state.level = known ? CharCliAgentGetLevel(agent) : s_summary.level;
    state.profSecondary = known ? CharCliAgentGetProfessionSecondary(agent) : s_summary.profSecondary;
    state.showParts = s_summary.showParts;
    if (!CharSummaryUpdate(&s_summary, state))
        return;
    std::vector<uint8_t> bytes;
    bytes.reserve(256);
    CharSummaryWrite(s_summary, &bytes);
    uint8_t key[16];
    // The key and name are the ones Play gave the mission client, so the summary is sent for the
    // character being played.
    MissionCliGetCharacterId(key);
    GcApiSendCharacterSummary(MissionCliGetCharacterName(), key, uint32_t(bytes.size()), bytes.data());
}

int32_t UiGameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OnCreate(hdr->frameId);
        return 0;
    case FRAME_MSG_DESTROY:
        OnDestroy();
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_TICK:
        DownloadModeTick();
        return 0;
    default:
        // Our own destroy ends the mission client's game, which announces
        // that the game was left: a frame on its way out opens no screens.
        if (hdr->msgId >= FRAME_MSG_EX && FrameIsDestroying(hdr->frameId))
            return FrameDefProc(hdr, msg, out);
        // Only ids from FRAME_MSG_EX upward are offered to OnUiMessage; lower ones without a case
        // above go straight to FrameDefProc.
        if (hdr->msgId >= FRAME_MSG_EX && OnUiMessage(hdr->msgId, msg, out))
            return 0;
        return FrameDefProc(hdr, msg, out);
    }
}
