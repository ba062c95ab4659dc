// The mission protocol on the game connection: the wire format of the
// mission messages (receive 372-439, send 143-158), the handlers that keep
// the mission client's map, player and district state, and the handlers the
// owners of the clock, tournaments, feats, manifests, observable games,
// progress bars, score timers, teams and travel add for theirs.
//
// Fields that index a table (mission ids, map kinds, district languages,
// player ids, progress bar ids) are checked first; a bad one drops the
// message with the log line "Mission message N dropped: ..."; the
// connection goes on.
#pragma once
#include <cstdint>

#include "net/msg/msgchannel.h"

inline constexpr uint32_t MISSION_MSG_PROTOCOL = 0;  // the game server's channel
inline constexpr uint32_t MISSION_MSG_RECV_FIRST = 372;
inline constexpr uint32_t MISSION_MSG_RECV_LAST = 439;
inline constexpr uint32_t MISSION_MSG_RECV_COUNT = 67;
inline constexpr uint32_t MISSION_MSG_SEND_COUNT = 15;
inline constexpr uint32_t MISSION_MSG_PLAYER_LIMIT = 0x10000;
inline constexpr uint32_t MISSION_PROGRESS_BARS = 32;

// UI notifications raised here.
inline constexpr uint32_t UI_MSG_MISSION_PLAYER_FLAGS = 0x1000008a;
inline constexpr uint32_t UI_MSG_MISSION_DISTRICT = 0x100000c3;

extern const MsgSendDef g_missionSendDefs[MISSION_MSG_SEND_COUNT];
extern const MsgRecvDef g_missionRecvDefs[MISSION_MSG_RECV_COUNT];

// A handler of a received id, given the unpacked record {id, one u32 per
// integer field, strings and blocks in place}; it runs after the mission
// client's own effect of that message, if any.
using MissionMsgHandler = void (*)(const void *record);
void MissionCliMsgSetHandler(uint32_t id, MissionMsgHandler handler);
void MissionCliMsgClearHandlers();

// Adds the mission tables to the game server's channel; later calls do
// nothing until MissionCliMsgForgetRegistration (the channel was dropped).
void MissionCliMsgRegister();
void MissionCliMsgForgetRegistration();
int MissionCliMsgDispatch(const void *record, void *param);

// Sends a mission message given as values (id, then one value per field;
// strings, fixed and counted blocks as pointers) on the game connection;
// false when there is none.
bool MissionCliMsgSend(const uintptr_t *dwords, uint32_t count);
// Message 146: a new character's name and the creation screen's 8 bytes.
bool MissionCliSendCreateCharacter(const char16_t *name, const uint8_t value[8]);
// The same from character creation: the 8 bytes are {appearance word, 0}.
bool MsCliCharCreate(const char16_t *name, const uint32_t record[2]);
