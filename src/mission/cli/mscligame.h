// Travel between maps: travel requests to the login client, the connection
// to the game server its answer names, the map information and map load,
// the ready message, the reconnect record (archive file 11) and the
// teardown of every client library when the game connection ends.
#pragma once
#include <cstdint>

inline constexpr uint32_t UI_MSG_MISSION_MAP_LOAD = 0x10000096;
inline constexpr uint32_t UI_MSG_MISSION_DISCONNECTED = 0x1000010e;
inline constexpr uint32_t UI_MSG_MISSION_TRANSFER_BEGIN = 0x1000010f;
inline constexpr uint32_t UI_MSG_MISSION_CONNECT_RESULT = 0x10000110;

inline constexpr uint32_t MISSION_RECONNECT_FILE_ID = 11;
inline constexpr uint32_t MISSION_RECONNECT_BYTES = 73;
inline constexpr uint32_t MISSION_RECONNECT_VERSION = 1;
inline constexpr uint32_t MISSION_RECONNECT_MAX_MINUTES = 10;
inline constexpr float MISSION_RECONNECT_REFRESH_SECONDS = 60.0f;
inline constexpr int32_t MISSION_TERRITORY_CURRENT = -3;
// Login-client request types that cancel a travel and a connect.
inline constexpr uint32_t MISSION_REQUEST_TRAVEL = 15;
inline constexpr uint32_t MISSION_REQUEST_CONNECT = 16;
// Event codes of the login client's results.
inline constexpr uint32_t MISSION_EVENT_TRAVEL = 29;
inline constexpr uint32_t MISSION_EVENT_CONNECT = 30;
inline constexpr uint32_t MISSION_EVENT_DISCONNECT = 31;

struct MissionCliTransferBegin {
    uint32_t missionId;
    uint32_t samePlace;
    uint32_t announce;
};

struct MissionCliConnectResult {
    uint32_t result;
    uint32_t server[6];
    uint32_t value;
};

// UI_MSG_MISSION_MAP_LOAD: the game screen loads the map and writes a
// nonzero result on success.
struct MissionCliMapLoad {
    const char16_t *path;  // archive-id path of the map file
    uint32_t missionId;
    uint32_t map;
    float x, y;
    float angle;  // radians
    uint32_t mapValue;
    uint32_t *result;
};

// The login client as travel uses it; tests substitute their own.
struct MissionCliLoginProcs {
    void (*travel)(uint32_t gameType, uint32_t missionId, uint32_t district, int32_t territory, const char16_t *name,
                   const uint8_t characterId[16], const uint8_t value[16], uint32_t extra);
    void (*connect)(uint32_t gameType, uint32_t missionId, const uint32_t server[6], uint32_t extra,
                    uint32_t guildValue, uint32_t flag);
    void (*cancel)(uint32_t requestType);
    void (*disconnect)();
    void (*sessionId)(uint8_t out[16]);
    void (*setTerritory)(int32_t territory);
    uint32_t (*preference)(uint32_t pref);
    // The 60-second refresh of the reconnect record.
    void (*timerAdd)(float seconds, void (*proc)());
    void (*timerRemove)(void (*proc)());
};
// Null restores the login client.
void MissionCliSetLoginProcs(const MissionCliLoginProcs *procs);
const MissionCliLoginProcs *MissionCliGetLoginProcs();
// Called before each library's reset of the teardown with its name (tests).
void MissionCliSetTeardownObserver(void (*observer)(const char *step));

void MissionCliRegisterEvents();
void MissionCliUnregisterEvents();
// A result of the login client (event 35): its code and payload.
void MissionCliOnLoginEvent(uint32_t code, const void *data, uint32_t bytes);

void MissionCliTravelDefault(uint32_t flag);
void MissionCliTravelByType(uint32_t gameType, const uint8_t value[16]);
// False, with nothing sent, for a game type the client has no travel for.
bool MissionCliRedirect(uint32_t gameType, uint32_t missionId, int32_t territory, uint32_t district, uint32_t extra);
void MissionCliTravelRetry();
void MissionCliCancelTravel();
void MissionCliCancelConnect();
// Leaves the game: says goodbye to the game server and closes the connection.
void MissionCliEndSession();

bool MissionCliReconnect();
bool MissionCliReconnectMatches(const uint8_t characterId[16]);
void MissionCliReconnectGetServer(uint32_t server[6]);
void MissionCliReconnectForget();
void MissionCliGetTransferServer(uint32_t server[6]);

// The reconnect record's bytes for the transfer target and the given time;
// and the check of a stored record against the build and the time now.
void MissionCliReconnectBuild(uint32_t minutes, uint8_t out[MISSION_RECONNECT_BYTES]);
bool MissionCliReconnectValid(const uint8_t *bytes, uint32_t count, uint32_t nowMinutes);
