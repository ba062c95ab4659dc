// The character protocol on the game connection: the wire format of every
// character message the game server sends (ids 49-254) and of every
// character command the client sends (ids 14-200), the unpacking of a
// received record into handler arguments, and the per-message handlers the
// character client fills in.
//
// Before a handler runs, every field that indexes a client table is checked:
// agent ids (every field word 0x10), skill ids, hot keys, player ids,
// monster indexes and class words, hero ids, attributes, professions, quest
// ids and statistics. A bad one drops the message with the log line
// "Character message N dropped: ..." and the handler is not called; the
// connection goes on.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/agent/agmove.h"
#include "net/msg/msgchannel.h"

inline constexpr uint32_t CHAR_MSG_PROTOCOL = 0;  // the game server's channel
inline constexpr uint32_t CHAR_MSG_RECV_FIRST = 49;
inline constexpr uint32_t CHAR_MSG_RECV_LAST = 254;
inline constexpr uint32_t CHAR_MSG_RECV_COUNT = 202;
inline constexpr uint32_t CHAR_MSG_SEND_COUNT = 86;
inline constexpr uint32_t CHAR_MSG_MAX_ARGS = 20;
// Items given and items received in one transaction (messages 83 and 84).
inline constexpr uint32_t CHAR_MAX_TRANSACT_ITEM_COUNT = 16;

inline constexpr uint32_t CHAR_SKILL_HOTKEYS = 8;
inline constexpr uint32_t CHAR_CLASS_BASE_MASK = 0xF0000000;
inline constexpr uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
inline constexpr uint32_t CHAR_CLASS_PLAYER_BASE = 0x30000000;
// Quest ids index a bit set that grows on demand; beyond this they are
// refused (players and monsters: the character client's own limits).
inline constexpr uint32_t CHAR_MSG_QUEST_LIMIT = 0x10000;
// Message 120's hero entries.
inline constexpr uint32_t CHAR_MSG_HERO_ENTRY_WORDS = 30;
inline constexpr uint32_t CHAR_MSG_HERO_ENTRIES = 32;

extern const MsgSendDef g_charSendDefs[CHAR_MSG_SEND_COUNT];
extern const MsgRecvDef g_charRecvDefs[CHAR_MSG_RECV_COUNT];

// A received message as the handler's arguments, one machine word each, in
// field order:
// - an integer or 32-bit word: its value (floats as their bit patterns);
//   two or three words (0x2, 0x12, 0x3): two or three arguments;
// - a pair 0x12 followed by 0x204 (x, y, u16 plane): one `const AgentPoint *`
//   {x, y, plane, 0};
// - a wide string: `const char16_t *`, zero-terminated;
// - a counted block: its element count, then a pointer to the elements
//   (messages 75, 149, 212 and 251 give the count in bytes);
// Pointers are valid only during the call. The forms that differ:
// - 59: agent, n = count / 3, then three `const uint32_t *` of n words each
//   (ids, base values, values);
// - 87, 200: the block is a copy;
// - 89: player, agent, `const uint32_t *` data block {0, 0, 0, appearance,
//   flags, primary profession (appearance slot 3), secondary profession, 0},
//   name;
// - 115 reaches the handler of 116 as its long form: 0 as the ninth value,
//   the two groups of five words as null-free pointers to zeros, null name;
//   116: eight values, the ninth, two `const uint32_t *` groups, name;
// - 120: first field, entry count, `const uint32_t *` entries of
//   CHAR_MSG_HERO_ENTRY_WORDS words {a, 0, 20, b, 0, c, d, 0, e ? 2 : 0, 0...};
// - 135: three values, then `const uint32_t *` to the u32, u16 and u8 groups;
// - 146: value, word, knot count, `const int32_t *` knot pairs (x, y);
// - 147: x, y (signed halves of the packed point), value;
// - 160 and 163 reach the handlers of 161 and 164 with source agent 0;
// - 219: agent, skill count, `const uint32_t *` skills[8],
//   `const uint32_t *` copies[8], create flag, copy count. Each block keeps
//   its own count: entries beyond it read 0;
// - 225: 1 when the first field is 2, else 0; count; words.
// Messages 227/228, 132/216 and 217/250 share the handler of the first id;
// `id` is always the id received.
struct CharMsgArgs {
    uint32_t id;
    uint32_t count;
    uintptr_t word[CHAR_MSG_MAX_ARGS];
    // What the pointers above may point at besides the record itself.
    struct {
        AgentPoint points[2];
        uint32_t words[48];
        int32_t pairs[32];
        uint32_t heroes[CHAR_MSG_HERO_ENTRIES * CHAR_MSG_HERO_ENTRY_WORDS];
    } scratch;
};

inline uint32_t CharMsgU32(const CharMsgArgs &args, uint32_t i) {
    return uint32_t(args.word[i]);
}
inline int32_t CharMsgI32(const CharMsgArgs &args, uint32_t i) {
    return int32_t(uint32_t(args.word[i]));
}
inline float CharMsgF32(const CharMsgArgs &args, uint32_t i) {
    uint32_t bits = uint32_t(args.word[i]);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}
inline const char16_t *CharMsgText(const CharMsgArgs &args, uint32_t i) {
    return reinterpret_cast<const char16_t *>(args.word[i]);
}
inline const uint32_t *CharMsgWords(const CharMsgArgs &args, uint32_t i) {
    return reinterpret_cast<const uint32_t *>(args.word[i]);
}
inline const uint8_t *CharMsgBytes(const CharMsgArgs &args, uint32_t i) {
    return reinterpret_cast<const uint8_t *>(args.word[i]);
}
inline const int32_t *CharMsgPairs(const CharMsgArgs &args, uint32_t i) {
    return reinterpret_cast<const int32_t *>(args.word[i]);
}
inline const AgentPoint *CharMsgPoint(const CharMsgArgs &args, uint32_t i) {
    return reinterpret_cast<const AgentPoint *>(args.word[i]);
}

using CharMsgHandler = void (*)(const CharMsgArgs &args);

// The character client's handler of a received id (null: accepted without
// effect). Forms reaching another id's handler (115, 160, 163, 216, 228,
// 250) cannot be given one of their own.
void CharCliMsgSetHandler(uint32_t id, CharMsgHandler handler);
void CharCliMsgClearHandlers();

// Adds the character tables to the game server's channel; later calls do
// nothing until CharCliMsgForgetRegistration (the channel was dropped).
void CharCliMsgRegister();
void CharCliMsgForgetRegistration();
// Checks and unpacks one received record {message id, fields in slot
// layout} and hands it to its handler; returns 1.
int CharCliMsgDispatch(const void *record, void *param);
// The same work without calling a handler: true when the record passes the
// range checks, with the arguments in `out` (valid while the record and
// `out` live).
bool CharCliMsgUnpack(const void *record, CharMsgArgs *out);

// Sends a character command given as values (the id, then one value per
// field, two for a pair; strings and blocks as pointers) on the game
// connection; false when there is none. Counts above a field's room and
// strings too long for it are assertion failures.
bool CharCliMsgSend(const uintptr_t *dwords, uint32_t count);
// A minimap knot of message 50: x in the low and y in the high 16 bits.
inline uint32_t CharCliMsgPackKnot(int32_t x, int32_t y) {
    return (uint32_t(x) & 0xFFFF) | (uint32_t(y) << 16);
}
