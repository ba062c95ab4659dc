// The game server's side of the character protocol for tests: an encoder
// that lays out records from the client's own definitions, and an in-process
// keyed connection pair whose server sends those records through the
// message layer to a client connection that dispatches them, and records
// what the client sends on the game connection.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "net/msg/msgchannel.h"

struct MsgConn;

// One field's value for the encoder: an integer (two or three values for
// 0x12 and 0x3 fields), a text, or a block (a counted block's elements, or a
// fixed block's bytes). A structure array takes its element count, then
// every element's fields as values of their own.
struct CharTestValue {
    CharTestValue(uint32_t v) : value(v) {}
    CharTestValue(int v) : value(uint32_t(v)) {}
    CharTestValue(const char16_t *t) : text(t), isText(true) {}
    CharTestValue(std::vector<uint32_t> b) : block(std::move(b)), isBlock(true) {}
    uint32_t value = 0;
    std::u16string text;
    std::vector<uint32_t> block;
    bool isText = false;
    bool isBlock = false;
};

using CharTestRecord = std::vector<uint8_t>;

// The record {id, fields in slot layout} of a definition in `defs`.
CharTestRecord CharTestEncode(const MsgSendDef *defs, uint32_t count, uint32_t id,
                              std::initializer_list<CharTestValue> values);
// A server message laid out by the client's own receive definition of it.
CharTestRecord CharTestEncodeRecv(const MsgRecvDef *defs, uint32_t count, uint32_t id,
                                  std::initializer_list<CharTestValue> values);
template <size_t N>
CharTestRecord CharTestEncodeRecv(const MsgRecvDef (&defs)[N], uint32_t id, std::initializer_list<CharTestValue> values) {
    return CharTestEncodeRecv(defs, uint32_t(N), id, values);
}
// A received character message.
CharTestRecord CharTestRecv(uint32_t id, std::initializer_list<CharTestValue> values);
uint32_t CharTestBits(float value);

class CharTestWire {
public:
    struct Message {
        uint32_t id;
        std::vector<uint8_t> record;
    };
    // The server speaks these receive tables of the client (the character
    // tables are always among them) and receives these send tables.
    CharTestWire(std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>> recv = {},
                 std::initializer_list<std::pair<const MsgSendDef *, uint32_t>> send = {});
    ~CharTestWire();
    CharTestWire(const CharTestWire &) = delete;
    CharTestWire &operator=(const CharTestWire &) = delete;

    // Sends one record as the server; false when the client dropped the
    // connection on it (and on anything after).
    bool Send(const CharTestRecord &record);
    // Bytes through the cipher without framing.
    bool SendRaw(const std::vector<uint8_t> &bytes);
    // The client's messages so far, in order (sends are flushed first).
    std::vector<Message> Received();
    MsgConn *Client() const { return m_client; }
    // Lines logged since construction (or the last call).
    std::vector<std::string> TakeLog();

private:
    static int Dispatch(const void *record, void *param);
    static void Write(void *context, const void *data, uint32_t bytes);
    bool Deliver();

    struct LogQueue *m_log = nullptr;
    uint32_t m_owner;
    std::vector<MsgSendDef> m_serverSend;
    std::vector<MsgRecvDef> m_serverRecv;
    MsgConn *m_client = nullptr;
    MsgConn *m_server = nullptr;
    std::string m_toClient;
    std::string m_toServer;
    bool m_dropped = false;
    std::vector<Message> m_received;
};
