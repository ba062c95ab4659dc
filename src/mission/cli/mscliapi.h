// The mission client: what the client knows about the map instance it is
// in (mission, map kind, district, its player id and flags, the connection
// state) for the current event context, kept in property slot 17. The rest
// of the client asks through these queries; the game server's messages
// change it (msclimsg).
#pragma once
#include <cstdint>

#include "base/os/exe/exelookup.h"
#include "const/constids.h"

inline constexpr uint32_t MISSION_MAP_OUTPOST = 0;
inline constexpr uint32_t MISSION_MAP_GAME = 1;
inline constexpr uint32_t MISSION_MAPS = 2;  // also: no map loaded
inline constexpr uint32_t GAME_TYPES = 17;   // also: no game type
inline constexpr uint32_t MISSION_CHAR_NAME_CHARS = 20;
inline constexpr uint32_t MISSION_ACCOUNT_NAME_CHARS = 64;

// playerFlags.
inline constexpr uint32_t PLAYER_FLAG_SERVER_1 = 0x1;
inline constexpr uint32_t PLAYER_FLAG_CONNECTED = 0x2;
inline constexpr uint32_t PLAYER_FLAG_SERVER_4 = 0x4;
inline constexpr uint32_t PLAYER_FLAG_GAME_MASTER = 0x8;
inline constexpr uint32_t PLAYER_FLAG_OBSERVER = 0x10;

// Game flags.
inline constexpr uint32_t MISSION_GAME_FLAG_1 = 0x1;
inline constexpr uint32_t MISSION_GAME_FLAG_CANCEL_CONNECT = 0x2;
inline constexpr uint32_t MISSION_GAME_FLAG_CANCEL_TRAVEL = 0x4;
inline constexpr uint32_t MISSION_GAME_FLAG_RECONNECT = 0x8;
inline constexpr uint32_t MISSION_GAME_FLAG_TRANSFER_PENDING = 0x10;
inline constexpr uint32_t MISSION_GAME_FLAG_TRANSFER = 0x20;
inline constexpr uint32_t MISSION_GAME_FLAG_CONNECT_RESULT = 0x40;
inline constexpr uint32_t MISSION_GAME_FLAG_MAP_INFO = 0x80;
inline constexpr uint32_t MISSION_GAME_FLAG_TRAVEL = 0x200;

struct MissionCliTransfer {
    uint32_t gameType;
    uint32_t missionId;
    uint32_t map;
    uint32_t server[6];
    uint32_t extra;
    uint32_t guildValue;
    uint32_t flag;
};

struct MissionCliTravelRequest {
    uint32_t kind;
    uint32_t gameType;
    uint32_t missionId;
    uint8_t value[16];
    int32_t territory;
    uint32_t district;
    uint32_t extra;
    uint32_t flag;
};

struct MissionCliTables;  // msclitables.h

struct MissionCliContext {
    uint8_t characterId[16];
    char16_t characterName[MISSION_CHAR_NAME_CHARS];
    uint32_t resultParam;
    uint32_t gameFlags;
    MissionCliTransfer transfer;
    MissionCliTransfer pendingTransfer;
    MissionCliTravelRequest travel;
    int32_t districtInstance;
    uint32_t districtLanguage;
    uint32_t missionId;
    uint32_t playedMissionId;
    uint32_t map;
    uint32_t playedMap;
    uint32_t observeRequestTime;
    uint32_t playerFlags;
    uint32_t playerId;
    int64_t serverTimeOffset;  // 100-ns units, server minus local
    uint32_t itemServiceValue;
    char16_t accountName[MISSION_ACCOUNT_NAME_CHARS];
    // The clock, tournaments, feats, manifests, observable games, progress
    // bars, score timers and teams.
    MissionCliTables *tables;
};

// The current context's record (created with the property context).
MissionCliContext *MissionCliContextGet();
// Back to the state before any map; the played mission and map kind, the
// player id, the character id and the account name survive.
void MissionCliReset();

uint32_t MissionCliGetMap();
uint32_t MissionCliGetMissionId();
uint32_t MissionCliGetPlayedMissionId();
uint32_t MissionCliGetPlayedMap();
int32_t MissionCliGetDistrictInstance();
uint32_t MissionCliGetDistrictLanguage();
uint32_t MissionCliGetPlayerId();
bool MissionCliIsObserver();
bool MissionCliIsGameMaster();
bool MissionCliHasPlayerFlag4();
bool MissionCliIsConnected();
bool MissionCliHasGameFlag1();
bool MissionCliIsTravelling();
// Fields of the current mission's constant record; asked only while a map
// is loaded.
uint32_t MissionCliGetMissionType();
uint32_t MissionCliGetMissionWorld();
uint32_t MissionCliGetMissionFlags();
bool MissionCliIsChapter5Mission();
bool MissionCliIsAltArtTerritory();
bool MissionCliGetChatCheckMode();
// The game type of a travel to a mission, by the mission's type (flag
// non-zero: the destination is a game map); GAME_TYPES when none fits.
uint32_t MissionCliGetGameType(uint32_t missionId, uint32_t flag);
// Local time (100-ns units since 1601) plus the server's offset.
uint64_t MissionCliGetServerTime();
// The game server's address while connected; all zero when none.
void MissionCliGetServerAddress(ExeAddr *out);
void MissionCliGetCharacterId(uint8_t id[16]);
void MissionCliSetCharacterId(const uint8_t id[16]);
const char16_t *MissionCliGetCharacterName();
void MissionCliSetCharacterName(const char16_t *name);
const char16_t *MissionCliGetAccountName();
void MissionCliSetAccountName(const char16_t *name);
uint32_t MissionCliGetItemServiceValue();
