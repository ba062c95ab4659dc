// The "Game" frame (child 2 of the root): the state machine of the whole
// interface. It holds one screen at a time plus a few boxes, moves between
// them on its children's notifications and the libraries' broadcasts,
// answers the UI-state query, travels, and uploads the character summary.
// UiGetState and UiGameProc are declared in ui/uidefs.h.
#pragma once
#include <cstdint>

#include "ui/uidefs.h"

// Children of the Game frame.
inline constexpr int32_t UI_GAME_CHILD_LOADING = 0;
inline constexpr int32_t UI_GAME_CHILD_ACCOUNT_CREATE = 1;
inline constexpr int32_t UI_GAME_CHILD_ACCOUNT_EDIT = 2;
inline constexpr int32_t UI_GAME_CHILD_CHAR_CREATE = 3;
inline constexpr int32_t UI_GAME_CHILD_STORE = 4;
inline constexpr int32_t UI_GAME_CHILD_PREGAME = 5;
inline constexpr int32_t UI_GAME_CHILD_GAME_VIEW = 6;
inline constexpr int32_t UI_GAME_CHILD_NOTICE = 7;
inline constexpr int32_t UI_GAME_CHILD_CREATE_FLOW = 8;
inline constexpr int32_t UI_GAME_CHILD_RECONNECT = 9;
inline constexpr int32_t UI_GAME_CHILD_RECONNECT_LOGIN = 10;
inline constexpr int32_t UI_GAME_CHILD_INFO_BOX = 11;
inline constexpr int32_t UI_GAME_CHILD_YES_NO_BOX = 12;
inline constexpr int32_t UI_GAME_CHILD_NET_WAIT = 13;
inline constexpr int32_t UI_GAME_CHILD_CONNECT_BOX = 14;
inline constexpr int32_t UI_GAME_CHILD_BOX_15 = 15;
inline constexpr int32_t UI_GAME_CHILD_CONNECT_ERROR = 16;
inline constexpr int32_t UI_GAME_CHILD_ERROR = 17;

// Download modes given to the download system two ticks after being set.
inline constexpr uint32_t UI_DOWNLOAD_MODE_PREGAME = 1;
inline constexpr uint32_t UI_DOWNLOAD_MODE_SCREEN = 2;
inline constexpr uint32_t UI_DOWNLOAD_MODE_LOADING = 3;
inline constexpr uint32_t UI_DOWNLOAD_MODE_STOPPED = 4;

inline constexpr uint32_t UI_MISSION_NONE = 877;
inline constexpr int32_t UI_TERRITORY_INTERNATIONAL = -2;

enum : uint32_t {
    UI_TRAVEL_BY_KEY = 0,
    UI_TRAVEL_BY_MISSION = 1,
    UI_TRAVEL_OWN_PLACE = 2,
    UI_TRAVEL_NONE = 3,
};

struct UiTravelRequest {
    uint32_t key[4];
    uint32_t district;
    int32_t language;
    uint32_t mission;
    int32_t territory;
    uint32_t kind;
};
// The defaults: no place.
UiTravelRequest UiTravelRequestDefault();

// The pre-game scene's record for its notification 11 (login done); its
// notification 12 (play) passes on the select page's CharPlayRecord.
struct UiLoginRecord {
    uint8_t accountKey[16];
    const char16_t *email;
    int32_t territory;
    uint32_t values[4];  // all zero with territory -1: the account needs editing
    uint8_t reconnectKey[16];
};
// Notification 10 of the pre-game scene: the store's create parameter.
struct UiStoreParam {
    uint32_t a, b, c;
};

// Travels as the request says (in-game message when connected, else a new
// connection behind the network-wait box).
void UiGameTravel(const UiTravelRequest &request, uint32_t value);
// Enters the game with the character chosen or created.
void UiGameEnter(uint32_t mission, const uint8_t key[16], uint32_t status, uint32_t summaryBytes,
                 const uint8_t *summary);
// Uploads the controlled character's summary (mission 877: the current one).
void UiGameUploadSummary(uint32_t mission, uint32_t value);
