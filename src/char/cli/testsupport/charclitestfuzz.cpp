/*
 * Turns fuzz input into game server messages and, in the other direction, chosen messages into
 * fuzz input. CharTestFuzzSend reads a word to pick a definition, then CharTestFuzzRecord walks it
 * while Field draws values from the same cursor. CharTestFuzzSeedAdd and SeedField write words in
 * the order those readers take them, so a change to one side needs the matching change on the
 * other.
 */
#include "char/cli/testsupport/charclitestfuzz.h"

#include <cstring>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "param/param.h"
#include "pref/prapi.h"

namespace {

void Put(CharTestRecord *r, uint32_t v, uint32_t bytes = 4) {
    for (uint32_t i = 0; i < bytes; ++i)
        r->push_back(uint8_t(v >> (8 * i)));
}

uint32_t Mask(uint32_t v, uint32_t bytes) {
    // Four bytes bypass the mask because shifting a 32-bit value by 32 is undefined; Mask(0x12345,
    // 2) gives 0x2345.
    return bytes >= 4 ? v : v & ((1u << (8 * bytes)) - 1);
}

// One field (not a structure array) from the input.
void Field(CharTestRecord *r, const uint32_t *cmd, CharFuzzInput *in, uint32_t *blockCount, uint32_t *blockShift) {
    uint32_t word = *cmd;
    uint32_t n = MSG_FIELD_COUNT_GET(word);
    switch (MSG_FIELD_TYPE_GET(word)) {
    case MSG_FIELD_DWORD2:
        Put(r, in->Next());
        Put(r, in->Next());
        break;
    case MSG_FIELD_DWORD3:
        for (int k = 0; k < 3; ++k)
            Put(r, in->Next());
        break;
    case MSG_FIELD_INTEGER:
    case MSG_FIELD_INTEGER_ALT:
        Put(r, Mask(in->Value(), n));
        break;
    case MSG_FIELD_DATA:
    case MSG_FIELD_DATA_ALT:
        // One value is drawn for every fourth byte and the rest are zero: a 16-byte block takes
        // values for bytes 0, 4, 8 and 12.
        for (uint32_t i = 0; i < n; ++i)
            r->push_back(uint8_t(i % 4 ? 0 : in->Value()));
        break;
    case MSG_FIELD_STRING: {
        // The remainder keeps chars below n, which leaves room for the terminator: with n = 20, a
        // word of 25 gives 5 characters. A zero n must not reach the division.
        uint32_t chars = n ? in->Next() % n : 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t c = 0;
            if (i < chars) {
                uint32_t v = in->Next();
                c = (v & 0x80000000) ? (v & 0xFFFF) : 'a' + v % 26;
                if (!c)
                    c = ' ';
            }
            Put(r, c, 2);
        }
        break;
    }
    case MSG_FIELD_VAR_COUNT:
        *blockCount = in->Next() % (n + 1);
        *blockShift = MSG_FIELD_INDEX_GET(word);
        Put(r, *blockCount);
        break;
    case MSG_FIELD_VAR_DATA:
    case MSG_FIELD_VAR_DATA_ALT: {
        // The room is in the definition word just before, so a data field must directly follow its
        // count field. All of it is written: room 8, shift 1 and count 3 give 6 bytes of input and
        // 10 zeros.
        uint32_t room = MSG_FIELD_COUNT_GET(cmd[-1]);
        uint32_t bytes = 1u << *blockShift;
        for (uint32_t i = 0; i < room; ++i)
            Put(r, i < *blockCount ? Mask(in->Value(), bytes) : 0, bytes);
        break;
    }
    default:
        Put(r, in->Value());
        break;
    }
}

}  // namespace

uint32_t CharFuzzInput::Next() {
    uint32_t w = 0;
    if (at + 4 <= size)
        memcpy(&w, data + at, 4);
    // The cursor moves even past the end, so More stays false; a tail shorter than four bytes
    // reads as zero.
    at += 4;
    return w;
}

uint32_t CharFuzzInput::Value() {
    uint32_t v = Next();
    // From 0xC0000000 up, the word is an escape and the next one is returned whole. Other words
    // with the top bit give their low 30 bits (0x80000123 becomes 0x123); the rest fall below 40
    // (85 becomes 5).
    if (v >= 0xC0000000)
        return Next();
    return v >= 0x80000000 ? v & 0x3FFFFFFF : v % 40;
}

CharTestRecord CharTestFuzzRecord(const MsgRecvDef *defs, uint32_t count, uint32_t id, CharFuzzInput *in) {
    const MsgRecvDef *def = nullptr;
    for (uint32_t i = 0; i < count && !def; ++i) {
        if (defs[i].cmds[0] == id)
            def = &defs[i];
    }
    CharTestRecord r;
    if (!def)
        return r;
    Put(&r, id);
    uint32_t blockCount = 0, blockShift = 2;
    const uint32_t *end = def->cmds + def->count;
    for (const uint32_t *cmd = def->cmds + 1; cmd < end; ++cmd) {
        if (MSG_FIELD_TYPE_GET(*cmd) != MSG_FIELD_STRUCT) {
            Field(&r, cmd, in, &blockCount, &blockShift);
            continue;
        }
        // The element count, each element's fields, zeros for the absent
        // elements' room: the array ends the record.
        uint32_t room = MSG_FIELD_COUNT_GET(*cmd);
        uint32_t items = in->Next() % (room + 1);
        Put(&r, items);
        size_t start = r.size();
        for (uint32_t e = 0; e < items; ++e) {
            for (const uint32_t *f = cmd + 1; f < end; ++f)
                Field(&r, f, in, &blockCount, &blockShift);
        }
        // With 12-byte elements, room for 4 and 1 item, this adds 36 zero bytes after the first
        // 12.
        r.resize(start + size_t(MsgDefElementBytes(cmd, end)) * room, 0);
        break;
    }
    return r;
}

namespace {

void PutWord(FuzzInput *seed, uint32_t w) {
    for (int i = 0; i < 4; ++i)
        seed->push_back(uint8_t(w >> (8 * i)));
}

// The inverse of CharFuzzInput::Value: 5 stays 5, 100 becomes 0x80000064, and 0x40000000 or more
// takes the escape word and then the value.
void PutValue(FuzzInput *seed, uint32_t v) {
    if (v < 40) {
        PutWord(seed, v);
    } else if (v < 0x40000000) {
        PutWord(seed, v | 0x80000000);
    } else {
        PutWord(seed, 0xC0000000);
        PutWord(seed, v);
    }
}

// The words Field reads to lay out one value.
void SeedField(FuzzInput *seed, const uint32_t *cmd, const CharTestValue &v) {
    uint32_t n = MSG_FIELD_COUNT_GET(*cmd);
    switch (MSG_FIELD_TYPE_GET(*cmd)) {
    case MSG_FIELD_DWORD2:
    case MSG_FIELD_DWORD3:
        // Written raw because Field reads these with Next; the caller adds the second and third
        // words.
        PutWord(seed, v.value);
        break;
    case MSG_FIELD_DATA:
    case MSG_FIELD_DATA_ALT:
        for (uint32_t i = 0; i < n; i += 4)
            PutValue(seed, i < v.block.size() ? v.block[i] : 0);
        break;
    case MSG_FIELD_STRING:
        PutWord(seed, uint32_t(v.text.size()));
        for (char16_t c : v.text)
            PutWord(seed, 0x80000000u | c);
        break;
    case MSG_FIELD_VAR_COUNT:
        // The elements can follow at once because Field reads nothing between a count and its
        // data. A count above the field's room would be changed by the remainder there.
        PutWord(seed, uint32_t(v.block.size()));
        for (uint32_t e : v.block)
            PutValue(seed, e);
        break;
    default:
        PutValue(seed, v.value);
        break;
    }
}

}  // namespace

void CharTestFuzzSeedAdd(FuzzInput *seed, const MsgRecvDef *defs, uint32_t count, uint32_t id,
                         std::initializer_list<CharTestValue> values) {
    uint32_t index = 0;
    while (index < count && defs[index].cmds[0] != id)
        ++index;
    if (index == count)
        return;
    // The index goes in, not the id, because CharTestFuzzSend takes this word modulo count.
    PutWord(seed, index);
    const MsgRecvDef &def = defs[index];
    static const CharTestValue s_zero(0u);
    const CharTestValue *v = values.begin();
    auto take = [&]() -> const CharTestValue & { return v < values.end() ? *v++ : s_zero; };
    const uint32_t *end = def.cmds + def.count;
    auto one = [&](const uint32_t *cmd) {
        uint32_t type = MSG_FIELD_TYPE_GET(*cmd);
        if (type == MSG_FIELD_VAR_DATA || type == MSG_FIELD_VAR_DATA_ALT)
            return;  // written with its count
        const CharTestValue &value = take();
        SeedField(seed, cmd, value);
        if (type == MSG_FIELD_DWORD2 || type == MSG_FIELD_DWORD3) {
            for (uint32_t k = 1; k < (type == MSG_FIELD_DWORD2 ? 2u : 3u); ++k)
                PutWord(seed, take().value);
        }
    };
    for (const uint32_t *cmd = def.cmds + 1; cmd < end; ++cmd) {
        if (MSG_FIELD_TYPE_GET(*cmd) != MSG_FIELD_STRUCT) {
            one(cmd);
            continue;
        }
        uint32_t items = take().value;
        PutWord(seed, items);
        for (uint32_t e = 0; e < items; ++e) {
            for (const uint32_t *f = cmd + 1; f < end; ++f)
                one(f);
        }
        break;
    }
}

uint32_t CharTestFuzzSend(CharTestWire *wire, const MsgRecvDef *defs, uint32_t count, CharFuzzInput *in,
                          void (*between)(CharFuzzInput *in)) {
    uint32_t sent = 0;
    while (in->More() && count) {
        uint32_t id = defs[in->Next() % count].cmds[0];
        if (!wire->Send(CharTestFuzzRecord(defs, count, id, in)))
            break;
        ++sent;
        // The callback shares the cursor, so each word it reads shifts what the next message is
        // made from.
        if (between)
            between(in);
    }
    return sent;
}

void CharTestFuzzSeed(std::vector<FuzzInput> *seeds, const MsgRecvDef *defs, uint32_t count, CharTestFuzzMsgs msgs) {
    FuzzInput in;
    for (const auto &m : msgs)
        CharTestFuzzSeedAdd(&in, defs, count, m.first, m.second);
    seeds->push_back(in);
}

void CharTestFuzzAdvance(CharFuzzInput *in) {
    TimeAdvanceContext(in->Next() % 5000);
}

void CharTestFuzzRun(const uint8_t *data, size_t size, const MsgRecvDef *defs, uint32_t count,
                     std::initializer_list<std::pair<const MsgSendDef *, uint32_t>> send,
                     void (*between)(CharFuzzInput *in)) {
    CharTestWire wire({{defs, count}}, send);
    CharFuzzInput in{data, size};
    CharTestFuzzSend(&wire, defs, count, &in, between);
    // Makes the server side decode what the client sent while the wire still exists; the messages
    // themselves are not used.
    wire.Received();
}

CharTestFuzzContext::CharTestFuzzContext(uint64_t realTime, uint32_t ms)
    : m_previous(PropContextGet()), m_prop(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) {
    PropContextSet(m_prop);
    TimeSetContext(realTime, ms);
    // The client always has its preferences: handlers read and store them.
    // No local file is read: a fuzz run starts from the defaults.
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    PrefInitialize();
}

CharTestFuzzContext::~CharTestFuzzContext() {
    // The previous context is made current first, so the one being destroyed is no longer in use.
    PropContextSet(m_previous);
    PropContextDestroy(m_prop);
}
