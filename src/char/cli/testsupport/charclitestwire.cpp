/*
 * Encodes records from message definitions and runs a client and a server connection against each
 * other in memory. Send passes a record to the server connection, whose output Write collects in
 * m_toClient; Deliver then feeds those bytes to the client, which runs its handlers. What the
 * client sends collects in m_toServer until Received feeds it to the server, where Dispatch stores
 * each message. Nothing moves between the two sides outside these calls.
 */
#include "char/cli/testsupport/charclitestwire.h"

#include <atomic>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "char/cli/charclimsg.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"

namespace {

// Each wire takes its own owner number, so its channel registration is kept apart from that of
// another wire.
std::atomic<uint32_t> s_nextOwner{0x7000};

void PutU32(CharTestRecord *r, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        r->push_back(uint8_t(v >> (8 * i)));
}

int Callback(void *, uint32_t) {
    return 1;
}

}  // namespace

// Gives a float field the integer form a CharTestValue holds: 1.0f becomes 0x3F800000. Copying the
// bytes avoids a numeric conversion.
uint32_t CharTestBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

CharTestRecord CharTestEncode(const MsgSendDef *defs, uint32_t count, uint32_t id,
                              std::initializer_list<CharTestValue> values) {
    const MsgSendDef *def = nullptr;
    // The loop has no early exit, so with duplicate ids the last definition is used;
    // CharTestEncodeRecv takes the first.
    for (uint32_t i = 0; i < count; ++i) {
        if (defs[i].cmds[0] == id)
            def = &defs[i];
    }
    CharTestRecord r;
    if (!def)
        return r;
    PutU32(&r, id);
    const CharTestValue *v = values.begin();
    static const CharTestValue s_zero(0u);
    // Values are consumed strictly in field order, and missing ones at the end count as zero,
    // empty text or an empty block.
    auto next = [&]() -> const CharTestValue & { return v < values.end() ? *v++ : s_zero; };
    const std::vector<uint32_t> *block = &s_zero.block;
    uint32_t blockShift = 2;
    auto field = [&](const uint32_t *cmd) {
        uint32_t word = *cmd;
        uint32_t n = MSG_FIELD_COUNT_GET(word);
        switch (MSG_FIELD_TYPE_GET(word)) {
        case MSG_FIELD_DWORD2:
            PutU32(&r, next().value);
            PutU32(&r, next().value);
            break;
        case MSG_FIELD_DWORD3:
            for (int k = 0; k < 3; ++k)
                PutU32(&r, next().value);
            break;
        case MSG_FIELD_DATA:
        case MSG_FIELD_DATA_ALT: {
            // A fixed block from a block value's elements, one byte each.
            const std::vector<uint32_t> &bytes = next().block;
            for (uint32_t i = 0; i < n; ++i)
                r.push_back(i < bytes.size() ? uint8_t(bytes[i]) : 0);
            break;
        }
        case MSG_FIELD_STRING: {
            const CharTestValue &t = next();
            // Exactly n characters are written: shorter text is filled with zeros, while text of n
            // or more characters is cut and has no terminator.
            for (uint32_t i = 0; i < n; ++i) {
                char16_t c = i < t.text.size() ? t.text[i] : 0;
                r.push_back(uint8_t(c));
                r.push_back(uint8_t(c >> 8));
            }
            break;
        }
        case MSG_FIELD_VAR_COUNT:
            block = &next().block;
            blockShift = MSG_FIELD_INDEX_GET(word);
            PutU32(&r, uint32_t(block->size()));
            break;
        case MSG_FIELD_VAR_DATA:
        case MSG_FIELD_VAR_DATA_ALT: {
            // Room in bytes: a count field with room 8 and shift 1 gives 16, so two elements fill
            // 4 bytes and 12 zeros follow.
            uint32_t room = MSG_FIELD_COUNT_GET(cmd[-1]) << blockShift;
            size_t start = r.size();
            for (uint32_t e : *block) {
                // Elements of 1 << blockShift bytes, little-endian.
                for (uint32_t b = 0; b < (1u << blockShift); ++b)
                    r.push_back(uint8_t(e >> (8 * b)));
            }
            // Only ever grows the record; a block with more elements than its room stays at full
            // length.
            if (r.size() < start + room)
                r.resize(start + room, 0);
            break;
        }
        default:
            // Narrow integers land here too: they take a whole four-byte slot and are not cut to
            // their width.
            PutU32(&r, next().value);
            break;
        }
    };
    const uint32_t *end = def->cmds + def->count;
    for (const uint32_t *cmd = def->cmds + 1; cmd < end; ++cmd) {
        if (MSG_FIELD_TYPE_GET(*cmd) != MSG_FIELD_STRUCT) {
            field(cmd);
            continue;
        }
        // A structure array: the element count, then each element's fields;
        // the room of the absent elements is zero.
        uint32_t items = next().value;
        PutU32(&r, items);
        size_t start = r.size();
        for (uint32_t e = 0; e < items; ++e) {
            for (const uint32_t *f = cmd + 1; f < end; ++f)
                field(f);
        }
        size_t room = size_t(MsgDefElementBytes(cmd, end)) * MSG_FIELD_COUNT_GET(*cmd);
        if (r.size() < start + room)
            r.resize(start + room, 0);
        // The words after the array's own describe its elements and have been used by the inner
        // loop, so the walk must stop.
        break;
    }
    return r;
}

CharTestRecord CharTestEncodeRecv(const MsgRecvDef *defs, uint32_t count, uint32_t id,
                                  std::initializer_list<CharTestValue> values) {
    for (uint32_t i = 0; i < count; ++i) {
        if (defs[i].cmds[0] == id) {
            // The encoder needs only the field words and their count, so the receive definition
            // can be passed as a send definition without its handler.
            const MsgSendDef def = {defs[i].cmds, defs[i].count};
            return CharTestEncode(&def, 1, id, values);
        }
    }
    return {};
}

CharTestRecord CharTestRecv(uint32_t id, std::initializer_list<CharTestValue> values) {
    return CharTestEncodeRecv(g_charRecvDefs, id, values);
}

CharTestWire::CharTestWire(std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>> recv,
                           std::initializer_list<std::pair<const MsgSendDef *, uint32_t>> send) {
    CharCliMsgRegister();
    m_log = LogQueueCreate(0);
    m_owner = s_nextOwner++;
    // The roles are mirrored: what the client receives the server sends, and the client's send
    // tables become the server's receive tables with Dispatch as the handler.
    auto addRecv = [this](const MsgRecvDef *defs, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            m_serverSend.push_back({defs[i].cmds, defs[i].count});
    };
    auto addSend = [this](const MsgSendDef *defs, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            m_serverRecv.push_back({defs[i].cmds, defs[i].count, Dispatch});
    };
    addRecv(g_charRecvDefs, CHAR_MSG_RECV_COUNT);
    addSend(g_charSendDefs, CHAR_MSG_SEND_COUNT);
    for (auto &p : recv)
        addRecv(p.first, p.second);
    for (auto &p : send)
        addSend(p.first, p.second);
    // Both vectors must be complete by now, because adding to them later could move the arrays
    // whose addresses are passed here. As members they last until the destructor unregisters the
    // channel.
    MsgChannelRegister(CHAR_MSG_PROTOCOL, m_owner, m_serverSend.data(), uint32_t(m_serverSend.size()),
                       m_serverRecv.data(), uint32_t(m_serverRecv.size()));

    uint8_t key[MSGCONN_KEY_BYTES];
    for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i)
        key[i] = uint8_t(0x41 + 5 * i);
    const uint8_t seed[MSGCONN_KEY_BYTES] = {};
    m_client = MsgConnCreate(nullptr, CHAR_MSG_PROTOCOL, Callback, 0, nullptr, MSGCONN_KEY_BYTES, seed);
    MsgConnSetWriteProc(m_client, Write, &m_toServer);
    m_server = MsgConnCreateServer(CHAR_MSG_PROTOCOL, m_owner, key, Write, &m_toClient);
    std::string keyRecord = {1, 22};
    keyRecord.append(reinterpret_cast<const char *>(key), MSGCONN_KEY_BYTES);
    // The client gets its key record directly, before any message. If it refuses, the wire starts
    // out dropped and each Send returns false.
    m_dropped = !MsgConnReceive(m_client, keyRecord.data(), uint32_t(keyRecord.size()), nullptr);
    GcApiTestSetGameConn(m_client);
}

CharTestWire::~CharTestWire() {
    // Client code must lose its pointer to the connection before that connection is destroyed. The
    // channel is unregistered only after both of its connections are gone.
    GcApiTestSetGameConn(nullptr);
    MsgConnDestroy(m_client, false, 0);
    MsgConnDestroy(m_server, false, 0);
    MsgChannelUnregister(CHAR_MSG_PROTOCOL, m_owner);
    LogQueueDestroy(m_log);
}

std::vector<std::string> CharTestWire::TakeLog() {
    std::vector<std::string> lines;
    int severity = 0;
    while (const char16_t *line = LogQueueRead(m_log, &severity)) {
        std::string s;
        // Keeps the low byte of each character, so ASCII text survives unchanged.
        for (const char16_t *c = line; *c; ++c)
            s.push_back(char(*c));
        lines.push_back(s);
    }
    return lines;
}

void CharTestWire::Write(void *context, const void *data, uint32_t bytes) {
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), bytes);
}

int CharTestWire::Dispatch(const void *record, void *param) {
    auto *self = static_cast<CharTestWire *>(param);
    uint32_t id;
    memcpy(&id, record, 4);
    // The callback receives no length, so the size is asked of the server connection while it is
    // dispatching this record. The bytes are then copied to outlast the call.
    uint32_t bytes = MsgConnGetRecvRecordBytes(self->m_server);
    const uint8_t *p = static_cast<const uint8_t *>(record);
    self->m_received.push_back({id, std::vector<uint8_t>(p, p + bytes)});
    return 1;
}

bool CharTestWire::Deliver() {
    MsgConnFlush(m_server);
    std::string bytes;
    // Swapping empties the buffer first, so no byte is delivered twice, and bytes written after a
    // drop are discarded instead of piling up.
    bytes.swap(m_toClient);
    if (!m_dropped && !bytes.empty())
        m_dropped = !MsgConnReceive(m_client, bytes.data(), uint32_t(bytes.size()), nullptr);
    return !m_dropped;
}

bool CharTestWire::Send(const CharTestRecord &record) {
    MsgConnSend(m_server, uint32_t(record.size()), record.data());
    return Deliver();
}

bool CharTestWire::SendRaw(const std::vector<uint8_t> &bytes) {
    MsgConnSendRawForTest(m_server, uint32_t(bytes.size()), bytes.data());
    return Deliver();
}

std::vector<CharTestWire::Message> CharTestWire::Received() {
    MsgConnFlush(m_client);
    std::string bytes;
    bytes.swap(m_toServer);
    if (!bytes.empty())
        MsgConnReceive(m_server, bytes.data(), uint32_t(bytes.size()), this);
    // Returns a copy of the whole history, which is not cleared: after two messages and then one
    // more, the second call returns three.
    return m_received;
}
