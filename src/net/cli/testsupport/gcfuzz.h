// Fuzz support for the login client's connections: the contexts a run needs
// and the server's side of the key exchange, without sockets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/event/evtint.h"
#include "net/msg/msgconn.h"

struct PropContext;

// A fresh property context, current for one run, whose event context is a
// record of our own that no scheduler runs: timers are kept, posts queue.
// `playback` makes it read as the playback of an event record.
class GcTestFuzzContext {
public:
    explicit GcTestFuzzContext(bool playback = false);
    ~GcTestFuzzContext();
    GcTestFuzzContext(const GcTestFuzzContext &) = delete;
    GcTestFuzzContext &operator=(const GcTestFuzzContext &) = delete;
    EventContext *Event() { return &m_event; }

private:
    PropContext *m_previous;
    PropContext *m_prop;
    void *m_own;  // the property context's own event context, destroyed with it
    EventContext m_event;
};

// The key record that gives a client connection made with this seed (the
// connected record's random bytes) the session key `key`. Computed from the
// shared key parameters as the connection computes its half.
std::vector<uint8_t> GcTestFuzzKeyRecord(const uint8_t seed[MSGCONN_KEY_BYTES],
                                         const uint8_t key[MSGCONN_KEY_BYTES]);

// The server's side of a keyed connection of `protocol`, whose sending
// tables are registered under `owner`: what it writes is kept in Out().
class GcTestFuzzServer {
public:
    GcTestFuzzServer(uint32_t protocol, uint32_t owner, const uint8_t key[MSGCONN_KEY_BYTES]);
    ~GcTestFuzzServer();
    GcTestFuzzServer(const GcTestFuzzServer &) = delete;
    GcTestFuzzServer &operator=(const GcTestFuzzServer &) = delete;
    // Packed records, encoded by their definitions.
    void Send(const std::vector<uint8_t> &record);
    // Plaintext message bytes as they stand.
    void SendRaw(const void *data, size_t bytes);
    const std::string &Out();
    // The plaintext of what was written so far.
    std::vector<uint8_t> Plaintext();

private:
    MsgConn *m_conn;
    std::string m_out;
    uint8_t m_key[MSGCONN_KEY_BYTES];
};
