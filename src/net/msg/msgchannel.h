// Protocols described as data: per message id a word array naming the id and
// then each field's type, element size and count. A channel collects the
// send and receive definitions of one protocol.
#pragma once
#include <atomic>
#include <cstdint>

// Field word: bits 0-3 type, bits 4-7 element size shift, bits 8-31 count.
#define MSG_FIELD_TYPE_GET(w) ((w) & 0xFu)
#define MSG_FIELD_INDEX_GET(w) (((w) >> 4) & 0xFu)
#define MSG_FIELD_COUNT_GET(w) ((w) >> 8)
#define MSG_FIELD(type, shift, count) (uint32_t(type) | (uint32_t(shift) << 4) | (uint32_t(count) << 8))

enum MsgFieldType : uint32_t {
    MSG_FIELD_DWORD = 0,
    MSG_FIELD_DWORD_ALT = 1,
    MSG_FIELD_DWORD2 = 2,
    MSG_FIELD_DWORD3 = 3,
    MSG_FIELD_INTEGER = 4,      // count bytes (1-4) in a u32 slot
    MSG_FIELD_DATA = 5,         // fixed block of count bytes
    MSG_FIELD_VAR_DATA = 6,     // block sized by the type-11 field before it
    MSG_FIELD_STRING = 7,       // 16-bit characters, at most count - 1
    MSG_FIELD_INTEGER_ALT = 8,
    MSG_FIELD_DATA_ALT = 9,
    MSG_FIELD_VAR_DATA_ALT = 10,
    MSG_FIELD_VAR_COUNT = 11,   // element count of the block that follows
    MSG_FIELD_STRUCT = 12,      // array of the fields after it, at most count
};

inline constexpr uint32_t MSG_MAX_BUFFER_SIZE = 8192;
inline constexpr uint32_t MSG_FIELD_MAX_STRUCT_COUNT = 128;

// A packed record handed to a dispatch procedure; `param` is the one given
// to MsgConnReceive. Returns non-zero to go on, 0 to drop the connection.
using MsgDispatchProc = int (*)(const void *record, void *param);

struct MsgSendDef {
    const uint32_t *cmds;  // message id, then field words
    uint32_t count;        // words, id included
};

struct MsgRecvDef {
    const uint32_t *cmds;
    uint32_t count;
    MsgDispatchProc dispatch;
};

struct MsgChannel;

// Record size of a definition; invalid definitions fail assertions.
uint32_t MsgDefValidate(const uint32_t *cmds, uint32_t count, uint32_t maxFieldBytes);
// Bytes of one element of the structure array that starts after `field`
// (the type-12 word), up to `end`.
uint32_t MsgDefElementBytes(const uint32_t *field, const uint32_t *end);

void MsgChannelRegister(uint32_t protocolId, uint32_t owner, const MsgSendDef *sendDefs, uint32_t sendCount,
                        const MsgRecvDef *recvDefs, uint32_t recvCount);
MsgChannel *MsgChannelAcquire(uint32_t protocolId, uint32_t owner, uint32_t *maxRecvBytes);
void MsgChannelRelease(MsgChannel *channel);
void MsgChannelUnregister(uint32_t protocolId, uint32_t owner);
const MsgSendDef *MsgChannelGetSendDef(const MsgChannel *channel, uint32_t messageId);
const MsgRecvDef *MsgChannelGetRecvDef(const MsgChannel *channel, uint32_t messageId);
uint32_t MsgChannelGetRefCount(const MsgChannel *channel);
uint32_t MsgChannelGetSendLimit(uint32_t protocolId, uint32_t owner);
uint32_t MsgChannelGetRecvLimit(uint32_t protocolId, uint32_t owner);

// Traffic counters: 0 received, 1 sent.
inline constexpr uint32_t MSG_PERF_RECV = 0;
inline constexpr uint32_t MSG_PERF_SEND = 1;
void MsgPerfAddBytes(uint32_t counter, uint32_t bytes);
uint32_t MsgPerfGetBytes(uint32_t counter);
// One counter: running totals in the last eight 512 ms buckets. The process
// keeps one per direction; a test can keep its own, safe from the traffic
// of other threads.
struct MsgPerfSlot {
    uint32_t bucket = 0;
    std::atomic<uint32_t> total{0};
};
struct MsgPerfTable {
    std::atomic<uint32_t> index{0};
    MsgPerfSlot slots[8];
};
void MsgPerfTableAdd(MsgPerfTable *table, uint32_t nowMs, uint32_t bytes);
// Bytes per second over the buckets of the last 4096 ms before the current one.
uint32_t MsgPerfTableGet(MsgPerfTable *table, uint32_t nowMs);
// Test hook: the clock the counters read (null restores TimeGetMs).
void MsgPerfSetClock(uint32_t (*clock)());

// Per-context record in property slot 9.
struct MsgConn;
struct MsgProp;
void MsgPropRegister();
// Entry `playerId` of the current context's connection array (null when none).
MsgConn **MsgPropGetConnSlot(uint32_t playerId);
