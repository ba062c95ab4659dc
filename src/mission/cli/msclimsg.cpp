/*
 * Turns the mission messages of the game connection into client state and handler calls, and sends
 * the client's own. Two macro lists describe the fields of the messages and expand into the tables
 * the channel is given and into the table of value checks, so one row keeps them in step. A
 * received record runs through Recv: its row is found, its table-indexing fields are checked, the
 * shared mission context is updated, and then the handler set for that id is called. The tables
 * must be registered once for each channel; handlers are kept separately and survive a dropped
 * one.
 */
#include "mission/cli/msclimsg.h"

#include <cstring>
#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtltime.h"
#include "const/constids.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgcheck.h"
#include "net/msg/msgconn.h"

namespace {

// A field word holds the field's kind in its low byte and a size or limit above it: U16 is kind 4
// with size 2. On the wire an integer takes its own size, but in the unpacked record it takes 4
// bytes whatever its width. P2 takes 8 bytes there, which the fixed offsets in Apply depend on.
constexpr uint32_t U8 = 0x104, U16 = 0x204, U32 = 0x404, P2 = 0x12, BLOCK = 0x6;
constexpr uint32_t Bytes(uint32_t n) {
    return (n << 8) | MSG_FIELD_DATA;
}
// n counts 16-bit characters, not bytes. Wstr(20) is 0x1417 and fills 40 bytes of the record.
constexpr uint32_t Wstr(uint32_t n) {
    return (n << 8) | 0x17;
}
// The count of a variable block, at most n. A BLOCK word follows it in the lists and stands for
// the bytes themselves.
constexpr uint32_t Blob(uint32_t n) {
    return (n << 8) | MSG_FIELD_VAR_COUNT;
}
// Starts a repeated group of at most n elements. The words after it describe one element, so
// nothing that belongs outside the group can follow it.
constexpr uint32_t Struct(uint32_t n) {
    return (n << 8) | MSG_FIELD_STRUCT;
}

// Receive definitions: id, the checks of its fields (one letter per field
// word: '-' none, 'm' mission id, 'k' map kind, 'l' district language, 'p'
// player id, 'b' progress bar; on a word after a structure word, that field
// of every element), then the field words.
#define TOURNAMENT U32, U8, U32, U32, U32, U32, U32, U32, U8, U8, U8, U8, U8, U16, U16, U16, U16, U16, U32, U8, U8, U32, U8
// The list is expanded three times: into the word arrays, the check table and the channel's table.
// The id 388 is not in it, so 372 to 439 give 67 rows. The check letters follow the field words by
// position and may stop early: in 415, "pmk-l" checks the player, mission, map kind and language,
// skips the instance and leaves the last field unchecked. In 421, "-m" skips the structure word
// and checks the mission of every element. A field inserted into a row shifts its letters and the
// offsets read in Apply.
#define MISSION_RECV_LIST(X)                                                                                  \
    X(372, "", U8)                                                                                            \
    X(373, "")                                                                                                \
    X(374, "")                                                                                                \
    X(375, "", TOURNAMENT)                                                                                    \
    X(376, "", U32)                                                                                           \
    X(377, "", U32)                                                                                           \
    X(378, "", TOURNAMENT)                                                                                    \
    X(379, "", U32, U16, U8, Wstr(64))                                                                        \
    X(380, "", U32, U16)                                                                                      \
    X(381, "", U32, U16, U8, Wstr(64))                                                                        \
    X(382, "", U16, Wstr(64), Wstr(6), U16, U8, U8, U8, U8, U16, U16, U8, U8, U8, U8, U16, U16, U32, U32, U32, \
      U8)                                                                                                     \
    X(383, "", U32, U16, U8)                                                                                  \
    X(384, "", U8)                                                                                            \
    X(385, "")                                                                                                \
    X(386, "", U8, U8, U8, U8)                                                                                \
    X(387, "", Wstr(20))                                                                                      \
    X(389, "")                                                                                                \
    X(390, "", U32)                                                                                           \
    X(391, "", Wstr(122), U8, U32, U32)                                                                       \
    X(392, "", U32)                                                                                           \
    X(393, "", Wstr(122), U8)                                                                                 \
    X(394, "", Wstr(128), U32)                                                                                \
    X(395, "", Wstr(128), Wstr(256))                                                                          \
    X(396, "", Wstr(128), U32)                                                                                \
    X(397, "", U32)                                                                                           \
    X(398, "", Bytes(16), Wstr(20), U16, Blob(1024), BLOCK)                                                   \
    X(399, "")                                                                                                \
    X(400, "")                                                                                                \
    X(401, "", U32)                                                                                           \
    X(402, "", U8)                                                                                            \
    X(403, "", U16)                                                                                           \
    X(404, "")                                                                                                \
    X(405, "", U16, U16, U32)                                                                                 \
    X(406, "", U8, U32)                                                                                       \
    X(407, "m", U16)                                                                                          \
    X(408, "", U16, U8, U8, U8, U32, Wstr(64), Struct(8), Wstr(20))                                           \
    X(409, "", U16, U8)                                                                                       \
    X(410, "", U8)                                                                                            \
    X(411, "", U32, P2, U16, U8, U8, Bytes(8))                                                                \
    X(412, "", Blob(1024), BLOCK)                                                                             \
    X(413, "", U8, U16, U32)                                                                                  \
    X(414, "", U8)                                                                                            \
    X(415, "pmk-l", U32, U16, U8, U32, U8, U8)                                                                \
    X(416, "", U32)                                                                                           \
    X(417, "", U16)                                                                                           \
    X(418, "", Wstr(122))                                                                                     \
    X(419, "", U32, U16, U16, U8, U8, U8, Struct(2), U8, U8, U8, U8, U8, U8, U8, U16, U8, Wstr(48))           \
    X(420, "")                                                                                                \
    X(421, "-m", Struct(16), U16, U32)                                                                        \
    X(422, "b", U8, Wstr(122), Wstr(122), U8, U32, U32, U32, U32)                                             \
    X(423, "b", U8)                                                                                           \
    X(424, "b", U8, U8, U32, U32, U32, U32)                                                                   \
    X(425, "b", U8, Wstr(122), Wstr(122))                                                                     \
    X(426, "pmk-l", U32, U16, U8, U32, U8, U8, U32, P2, U16, U8, U8, Wstr(20), Bytes(8))                      \
    X(427, "---mk", Bytes(24), U32, U8, U16, U8, U32)                                                         \
    X(428, "", U8, U8, U32, Wstr(122), U32, Wstr(122), U32, U8, U8)                                           \
    X(429, "", U8)                                                                                            \
    X(430, "", U8, U32)                                                                                       \
    X(431, "", U8, U32)                                                                                       \
    X(432, "", U8)                                                                                            \
    X(433, "", U32)                                                                                           \
    X(434, "", U16, U32, U32, Wstr(20))                                                                       \
    X(435, "", U16, U32, U8, U8, U8, Wstr(20))                                                                \
    X(436, "", U16, U8, U8, U8, U8, U8, U16, U8, U32, U32, Wstr(32), Wstr(6))                                 \
    X(437, "", Wstr(122))                                                                                     \
    X(438, "", U32)                                                                                           \
    X(439, "", U16, U8, U32)

// Sent messages have no check letters, since their values come from this client. 150 is not in the
// list, which leaves 15 rows.
#define MISSION_SEND_LIST(X)                                                                                  \
    X(143)                                                                                                    \
    X(144)                                                                                                    \
    X(145)                                                                                                    \
    X(146, Wstr(20), Bytes(8))                                                                                \
    X(147)                                                                                                    \
    X(148, U16, U8)                                                                                           \
    X(149, U32)                                                                                               \
    X(151)                                                                                                    \
    X(152, Bytes(16))                                                                                         \
    X(153, U8, U8)                                                                                            \
    X(154, Blob(112), BLOCK)                                                                                  \
    X(155, U16)                                                                                               \
    X(156, U8)                                                                                                \
    X(157, U8)                                                                                                \
    X(158, U32, U16, U8)

// The message id becomes the first word of its array. __VA_OPT__ adds the comma only when fields
// follow, so 373 becomes {373}. The arrays need names because the tables hold pointers to them.
#define MISSION_RECV_WORDS(id, checks, ...) const uint32_t s_recv##id[] = {id __VA_OPT__(, ) __VA_ARGS__};
#define MISSION_SEND_WORDS(id, ...) const uint32_t s_send##id[] = {id __VA_OPT__(, ) __VA_ARGS__};
MISSION_RECV_LIST(MISSION_RECV_WORDS)
MISSION_SEND_LIST(MISSION_SEND_WORDS)

using RecvInfo = MsgCheckedDef;
// The length includes the id word, as it does in the channel's table.
#define MISSION_RECV_INFO(id, checks, ...) {s_recv##id, uint32_t(std::size(s_recv##id)), checks},
const RecvInfo s_recvInfo[] = {MISSION_RECV_LIST(MISSION_RECV_INFO)};
// Catches a row added or removed without changing the count. A count too large would otherwise
// leave zeroed rows at the end of the channel's table with no compile error.
static_assert(std::size(s_recvInfo) == MISSION_MSG_RECV_COUNT);

// Indexed by the message id itself, which costs some empty slots below 372 but needs no lookup. A
// null slot means that nobody handles the message.
MissionMsgHandler s_handlers[MISSION_MSG_RECV_LAST + 1];
// Tells whether the current channel has the tables; it says nothing about handlers.
bool s_registered = false;

const RecvInfo *Find(uint32_t id) {
    // A linear search, as the table is short and the ids have a gap. An id without a row, such as
    // 388, gives null.
    for (const RecvInfo &info : s_recvInfo) {
        if (info.cmds[0] == id)
            return &info;
    }
    return nullptr;
}

bool Drop(uint32_t id, const char *what, uint32_t value) {
    // Returns false so that a check can be written as "in range, or Drop": the log line is made
    // only when the range test fails.
    LogMsgA(2, "Mission message %u dropped: %s %u out of range", id, what, value);
    return false;
}

bool CheckValue(uint32_t id, char kind, uint32_t v) {
    // Called for a field with a check letter of this module; the value is the unpacked 32-bit one.
    // Returning false drops the whole message, before any of its fields is stored.
    switch (kind) {
    case 'm':
        return v < MISSIONS || Drop(id, "mission", v);
    case 'k':
        return v < MISSION_MAPS || Drop(id, "map kind", v);
    case 'l':
        // This bound is inclusive, unlike the others: LANGUAGES itself passes. Code that uses
        // districtLanguage as an index has to allow for that extra value.
        return v <= LANGUAGES || Drop(id, "district language", v);
    case 'p':
        // The field is 32 bits wide on the wire, so the limit does real work: 65535 passes and
        // 65536 is dropped.
        return v < MISSION_MSG_PLAYER_LIMIT || Drop(id, "player", v);
    case 'b':
        return v < MISSION_PROGRESS_BARS || Drop(id, "progress bar", v);
    default:
        return true;
    }
}

int64_t ServerTimeOffset(const uint8_t *serverTime) {
    uint64_t server;
    // Copied rather than read through a cast, because the time sits at offset 28 or 92 of the
    // record, which is a multiple of 4 but not of 8.
    memcpy(&server, serverTime, 8);
    // The offset is what to add to the local time to get the server's. The unsigned difference
    // wraps and the cast makes it signed, so a server 5 units behind gives -5.
    return int64_t(server - TimeGetFileTime());
}

// Map information of messages 415 and 426: player id, mission, map kind,
// district instance, district language, observer flag.
void StoreMapInfo(MissionCliContext *c, const uint8_t *r) {
    // 415 and 426 begin with the same six fields, so one set of offsets serves both. Their check
    // letters are the same too, so the player, mission, map and language are in range by now.
    c->playerId = MsgReadU32(r + 4);
    c->missionId = MsgReadU32(r + 8);
    c->map = MsgReadU32(r + 12);
    c->districtInstance = int32_t(MsgReadU32(r + 16));
    c->districtLanguage = MsgReadU32(r + 20);
    // An observer's map doesn't replace the played mission and map: these keep the values of the
    // last map entered as a player.
    if (MsgReadU32(r + 24)) {
        c->playerFlags |= PLAYER_FLAG_OBSERVER;
    } else {
        c->playerFlags &= ~PLAYER_FLAG_OBSERVER;
        c->playedMissionId = c->missionId;
        c->playedMap = c->map;
    }
}

// The mission client's own effect of a message.
void Apply(uint32_t id, const uint8_t *r) {
    // Runs after the checks and before the handler, so a handler finds the context already
    // updated. The offsets count from the start of the record, with the id in the first 4 bytes.
    MissionCliContext *c = MissionCliContextGet();
    switch (id) {
    case 372: {
        uint32_t bits = MsgReadU32(r + 4);
        // The message carries the full state, not a change, so all three flags are cleared first.
        // A value of 5 sets SERVER_1 and GAME_MASTER and leaves SERVER_4 off.
        c->playerFlags &= ~(PLAYER_FLAG_SERVER_1 | PLAYER_FLAG_SERVER_4 | PLAYER_FLAG_GAME_MASTER);
        if (bits & 1)
            c->playerFlags |= PLAYER_FLAG_SERVER_1;
        if (bits & 2)
            c->playerFlags |= PLAYER_FLAG_SERVER_4;
        if (bits & 4)
            c->playerFlags |= PLAYER_FLAG_GAME_MASTER;
        // Sent after the flags are stored, so that a frame reading them in response gets the new
        // ones.
        FrameBroadcastMsg(UI_MSG_MISSION_PLAYER_FLAGS, nullptr, nullptr);
        break;
    }
    case 387:
        // The string lies in the record itself, so the pointer is good only as long as the record
        // is.
        MissionCliSetCharacterName(reinterpret_cast<const char16_t *>(r + 4));
        break;
    case 397:
        c->resultParam = MsgReadU32(r + 4);
        break;
    case 399:
        c->gameFlags |= MISSION_GAME_FLAG_1 | MISSION_GAME_FLAG_MAP_INFO;
        break;
    case 411:
        // The 8 bytes of time come after the id, a U32, a P2 and three small integers: 4 + 4 + 8 +
        // 3 * 4 = 28.
        c->serverTimeOffset = ServerTimeOffset(r + 28);
        break;
    case 415:
        StoreMapInfo(c, r);
        // Set once the map fields are stored. 399 sets the same flag without carrying any map
        // data, and 426 stores the data without setting it.
        c->gameFlags |= MISSION_GAME_FLAG_MAP_INFO;
        break;
    case 426:
        StoreMapInfo(c, r);
        // The name follows the id, seven integers, a P2 and three more integers: 4 + 7 * 4 + 8 + 3
        // * 4 = 52. Its 20 characters take 40 bytes, which puts the time below at 92.
        MissionCliSetCharacterName(reinterpret_cast<const char16_t *>(r + 52));
        c->serverTimeOffset = ServerTimeOffset(r + 92);
        break;
    case 433:
        c->itemServiceValue = MsgReadU32(r + 4);
        break;
    case 438:
        c->districtInstance = int32_t(MsgReadU32(r + 4));
        // The number itself travels in the pointer argument; a receiver must convert it back and
        // not follow it.
        FrameBroadcastMsg(UI_MSG_MISSION_DISTRICT, reinterpret_cast<const void *>(uintptr_t(MsgReadU32(r + 4))),
                          nullptr);
        break;
    // The remaining messages have no effect of their own here and matter only to their handlers.
    default:
        break;
    }
}

int Recv(const void *record, void *) {
    const uint8_t *r = static_cast<const uint8_t *>(record);
    uint32_t id = MsgReadU32(r);
    const RecvInfo *info = Find(id);
    // The channel delivers ids from the table built from the same list, so an id without a row
    // means a programming error and not bad data from the server.
    ASSERTMSG(info, "mission receive id");
    // A record with a bad field changes nothing and reaches no handler. The result is still 1, the
    // same as for a good one, so the connection carries on.
    if (!MsgCheckFields(*info, r, MsgCheckKind, CheckValue))
        return 1;
    Apply(id, r);
    // Looked up after Apply, so a handler set or cleared during Apply's own calls already counts.
    if (MissionMsgHandler handler = s_handlers[id])
        handler(record);
    return 1;
}

// Every receive row names Recv as its callback; the id in the record tells the messages apart.
#define MISSION_RECV_DEF(id, checks, ...) {s_recv##id, uint32_t(std::size(s_recv##id)), Recv},
#define MISSION_SEND_DEF(id, ...) {s_send##id, uint32_t(std::size(s_send##id))},

}  // namespace

// Uses the word arrays that the check table uses, so the layout the channel unpacks is the one the
// checks walk through.
const MsgRecvDef g_missionRecvDefs[MISSION_MSG_RECV_COUNT] = {MISSION_RECV_LIST(MISSION_RECV_DEF)};
const MsgSendDef g_missionSendDefs[MISSION_MSG_SEND_COUNT] = {MISSION_SEND_LIST(MISSION_SEND_DEF)};

void MissionCliMsgSetHandler(uint32_t id, MissionMsgHandler handler) {
    // The assertion also guards the index below, since an id that has a row is within the array.
    // An id has one handler: a second call replaces the first, and null removes it.
    ASSERTMSG(Find(id), "mission receive id");
    s_handlers[id] = handler;
}

void MissionCliMsgClearHandlers() {
    // Leaves the registration alone: messages still arrive and update the context, but no handler
    // is called.
    memset(s_handlers, 0, sizeof(s_handlers));
}

void MissionCliMsgRegister() {
    // A second call for the same channel would add the same tables again.
    if (s_registered)
        return;
    s_registered = true;
    MsgChannelRegister(MISSION_MSG_PROTOCOL, 0, g_missionSendDefs, MISSION_MSG_SEND_COUNT, g_missionRecvDefs,
                       MISSION_MSG_RECV_COUNT);
}

void MissionCliMsgForgetRegistration() {
    // Only the flag changes. The handlers stay, so after a new MissionCliMsgRegister they work
    // without being set again.
    s_registered = false;
}

int MissionCliMsgDispatch(const void *record, void *param) {
    // Takes the same path as a message from the channel, so the record must be in unpacked form
    // and its id must have a row.
    return Recv(record, param);
}

bool MissionCliMsgSend(const uintptr_t *dwords, uint32_t count) {
    // The count covers the id as well as the fields.
    return GcSendDwords(dwords, count);
}

bool MissionCliSendCreateCharacter(const char16_t *name, const uint8_t value[8]) {
    // One id and two fields make 3 values. The name and the block go in as pointers, so both must
    // stay valid during the call, and value must have all 8 bytes readable.
    uintptr_t msg[] = {146, reinterpret_cast<uintptr_t>(name), reinterpret_cast<uintptr_t>(value)};
    return MissionCliMsgSend(msg, 3);
}

bool MsCliCharCreate(const char16_t *name, const uint32_t record[2]) {
    uint8_t value[8];
    // The two words are copied in memory order: {0x11223344, 0} becomes 44 33 22 11 00 00 00 00 on
    // a little-endian machine.
    memcpy(value, record, sizeof(value));
    return MissionCliSendCreateCharacter(name, value);
}
