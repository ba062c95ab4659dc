// What the shell's files share: the UI states, the UI broadcasts the shell
// sends or answers, the child codes of its screens, and the few calls one
// screen makes into another. Each call is defined in the file of the screen
// that owns it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

struct ClientOptions;

// UI states (UiGetState).
inline constexpr uint32_t UI_STATE_ACCOUNT_EDIT = 0;
inline constexpr uint32_t UI_STATE_PREGAME_LOGIN = 1;
inline constexpr uint32_t UI_STATE_PREGAME_CHAR_SELECT = 2;
inline constexpr uint32_t UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3;
inline constexpr uint32_t UI_STATE_CHAR_CREATE = 4;
inline constexpr uint32_t UI_STATE_PREGAME = 5;
inline constexpr uint32_t UI_STATE_STORE = 6;
inline constexpr uint32_t UI_STATE_LOADING = 7;
inline constexpr uint32_t UI_STATE_GAME = 8;
inline constexpr uint32_t UI_STATE_GAME_LEAVING = 9;
inline constexpr uint32_t UI_STATE_NONE = 10;

// Child notification codes of the shell's screens.
inline constexpr int32_t UI_NOTIFY_DONE = 6;
inline constexpr int32_t UI_NOTIFY_CANCEL = 7;

// UI broadcasts (frame messages sent with FrameBroadcastMsg).
inline constexpr uint32_t UI_MSG_AGENT_INIT_REPORTING = 0x10000013;
inline constexpr uint32_t UI_MSG_CHAT_SESSION = 0x10000050;        // {a, b}
inline constexpr uint32_t UI_MSG_GAME_VIEW_NONE = 0x1000006F;
inline constexpr uint32_t UI_MSG_LOADING_FADE = 0x10000075;
inline constexpr uint32_t UI_MSG_END_SESSION = 0x1000008D;
inline constexpr uint32_t UI_MSG_CHAR_CREATE_READY = 0x10000093;
inline constexpr uint32_t UI_MSG_MAP_LOAD = 0x10000096;
inline constexpr uint32_t UI_MSG_UPLOAD_SUMMARY = 0x10000099;
inline constexpr uint32_t UI_MSG_GAME_LEAVE = 0x1000009B;          // {leave, toSelection}
inline constexpr uint32_t UI_MSG_INFO_BOX = 0x100000A8;
inline constexpr uint32_t UI_MSG_GAME_LEFT = 0x1000010E;           // {error code}
inline constexpr uint32_t UI_MSG_LOADING_START = 0x1000010F;       // {map, a, b}
inline constexpr uint32_t UI_MSG_CONNECT_RESULT = 0x10000110;      // {code, 7 more}
inline constexpr uint32_t UI_MSG_SKILL_IMAGE = 0x10000111;
inline constexpr uint32_t UI_MSG_YES_NO_BOX = 0x1000013C;
inline constexpr uint32_t UI_MSG_DIALOG_PLACED = 0x10000083;      // {frame id}
inline constexpr uint32_t UI_MSG_PREF_FLAG_CHANGED = 0x1000013F;  // {pref, value}
inline constexpr uint32_t UI_MSG_PREF_VALUE_CHANGED = 0x10000140; // {pref}
inline constexpr uint32_t UI_MSG_RATING_START = 0x10000142;
inline constexpr uint32_t UI_MSG_RATING_STOP = 0x10000143;
inline constexpr uint32_t UI_MSG_CREATE_CANCELLED = 0x10000167;   // out value
inline constexpr uint32_t UI_MSG_CREATE_COMMIT_PENDING = 0x10000168;
inline constexpr uint32_t UI_MSG_QUIT = 0x1000016C;
inline constexpr uint32_t UI_MSG_OPTIONS = 0x1000016D;
inline constexpr uint32_t UI_MSG_DISTRICT_COUNTS = 0x1000016E;    // {mission, key}
inline constexpr uint32_t UI_MSG_GET_UI_STATE = 0x10000170;       // out value
inline constexpr uint32_t UI_MSG_TRAVEL_CANCELLED = 0x10000171;
inline constexpr uint32_t UI_MSG_TRAVEL_HOME_TOWN = 0x10000176;
inline constexpr uint32_t UI_MSG_TRAVEL_BY_KEY = 0x10000177;
inline constexpr uint32_t UI_MSG_TRAVEL_LAST_MISSION = 0x10000178;
inline constexpr uint32_t UI_MSG_TRAVEL_OWN_PLACE = 0x10000179;
inline constexpr uint32_t UI_MSG_TRAVEL_TO = 0x1000017A;
inline constexpr uint32_t UI_MSG_LAUNCH_URL = 0x1000017B;         // {narrow URL}
inline constexpr uint32_t UI_MSG_URL_DECLINED = 0x1000017C;
inline constexpr uint32_t UI_MSG_URL_LAUNCHED = 0x1000017D;

// Start-up (uiapi.cpp).
const ClientOptions *UiGetClientOptions();

// UI state (uigame.cpp): broadcasts UI_MSG_GET_UI_STATE.
uint32_t UiGetState();

// Languages (uilanguage.cpp): uses 0 text, 1 audio.
uint32_t UiLanguageGet(uint32_t use);
uint32_t UiLanguageGetEffective(uint32_t use);
int32_t UiLanguageIsAllowed(uint32_t language, uint32_t use, uint32_t *reason);
void UiLanguageApplyAllowed();
void UiLanguageHoldAlternate();
void UiLanguageReleaseAlternate();

// UI context (uicontext.cpp; uicontext.h has the record).
void UiContextReset(const uint8_t key[16]);
void DistrictCountsPurge();

// Shared services (uiservices.cpp; uiservices.h has the rest).
void UiLaunchUrlId(uint32_t urlId);
void UiLaunchUrl(const char *url);
int32_t UiUrlIsWiki(const char *url);
void UiGetPreferredDistrict(uint32_t mission, int32_t *territory, int32_t *language);
uint32_t UiTerritoryGetTextId(int32_t territory);

// Screenshots (uiscreenshot.cpp).
void UiScreenshotBegin(int32_t keepUi);
void UiScreenshotTake();

// Error and message boxes (dialog/uierror.cpp).
FrameId UiMsgBoxCreate(FrameId parent, int32_t childCode, const char16_t *codedText, int32_t wide, int32_t extra);
FrameId UiMsgBoxCreateForError(FrameId parent, int32_t childCode, uint32_t errorContext, const void *errorRecord);
FrameId UiMsgBoxCreateForCode(FrameId parent, int32_t childCode, uint32_t code);

// Network and download indicator (uidownload.cpp).
void UiDownloadStatusEnable(int32_t enable);

// Root frame (uiroot.cpp).
FrameId UiCreateRootFrame();
int32_t UiRootProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Game frame (uigame.cpp).
int32_t UiGameProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Loading screen (loading/ldframe.cpp); create parameter LdFrameCreate.
struct LdFrameCreate {
    uint32_t mission;
    uint32_t mapLoaded;
    uint32_t mapFileSet;
};
int32_t LdFrameProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Reconnect dialog (dialog/dlgreconnect.cpp).
struct DlgReconnectCreate {
    uint32_t countdown;
    const char16_t *message;  // coded
};
int32_t DlgReconnectProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Network-wait box (dialog/dlgnetcancel.cpp).
int32_t DlgNetCancelProc(const FrameMsgHdr *hdr, const void *msg, void *out);
