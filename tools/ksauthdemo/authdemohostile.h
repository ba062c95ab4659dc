// The demo servers' hostile mode: records on their way out to the client are
// changed at a given rate, each choice drawn from a seeded generator, so that
// a seed replays the same mutations in the same order. Each server (login,
// game, file) draws from its own stream: what one server's n-th record gets
// does not depend on the other servers' timing. Every mutation is logged
// with the server, the record's number and id, and what was done.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/msg/msgchannel.h"

struct AuthDemo;

enum AuthDemoHostileKind : uint32_t {
    AUTH_DEMO_HOSTILE_BIT_FLIP,
    AUTH_DEMO_HOSTILE_WORD_ZERO,      // a value field set to 0
    AUTH_DEMO_HOSTILE_WORD_ONES,      // ... to 0xFFFFFFFF
    AUTH_DEMO_HOSTILE_WORD_MAX_INT,   // ... to 0x7FFFFFFF
    AUTH_DEMO_HOSTILE_TRUNCATE,       // the record cut short (the stream goes on after it)
    AUTH_DEMO_HOSTILE_DUPLICATE,      // the record sent twice
    AUTH_DEMO_HOSTILE_PAST_LIMIT,     // a length or count field past its limit
    AUTH_DEMO_HOSTILE_ID_SWAP,        // another message id (packet type) over the same fields
    AUTH_DEMO_HOSTILE_KINDS,
};

// Which servers are hostile.
inline constexpr uint32_t AUTH_DEMO_HOSTILE_LOGIN = 0x1;
inline constexpr uint32_t AUTH_DEMO_HOSTILE_GAME = 0x2;
inline constexpr uint32_t AUTH_DEMO_HOSTILE_FILE = 0x4;
inline constexpr uint32_t AUTH_DEMO_HOSTILE_ALL = 0x7;

struct AuthDemoHostileOptions {
    uint32_t seed = 0;
    double rate = 0;  // share of the records mutated (0: the mode is off)
    uint32_t servers = AUTH_DEMO_HOSTILE_ALL;
    // Records each server sends untouched first (a login's key record, say).
    uint32_t spare = 0;
    FILE *log = nullptr;  // where each mutation is said as it happens, besides the kept log
};

// Parses "SEED:RATE[:SERVERS]" (servers as letters l, g, f); false, with a
// reason, for anything else.
bool AuthDemoHostileParse(const char *text, AuthDemoHostileOptions *out, std::string *why);

// One server's stream of mutations.
class AuthDemoHostileStream {
public:
    AuthDemoHostileStream(const char *server, uint32_t salt, const AuthDemoHostileOptions &options);
    // A message record's plain wire bytes: 16-bit id, then the fields as
    // `defs` (the tables the server sends by) lay them out.
    void MutateRecord(const std::vector<MsgSendDef> &defs, std::vector<uint8_t> *wire);
    // A write of whole file-server packets: {sequence, type, u16 length} and
    // the body.
    void MutatePackets(std::vector<uint8_t> *bytes);

    uint32_t Records();
    uint32_t Mutations();
    std::vector<std::string> Log();

private:
    uint32_t Next();
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
    bool Roll();
    void Say(uint32_t id, const std::string &what);

    std::string m_server;
    AuthDemoHostileOptions m_options;
    uint64_t m_state;
    std::mutex m_lock;
    uint32_t m_records = 0;
    uint32_t m_mutations = 0;
    std::vector<std::string> m_log;
};

struct AuthDemoHostile {
    AuthDemoHostileOptions options;
    std::shared_ptr<AuthDemoHostileStream> login, game, file;
};

// Puts the streams on the started demo's servers (those the options name).
std::shared_ptr<AuthDemoHostile> AuthDemoHostileInstall(AuthDemo *demo, const AuthDemoHostileOptions &options);
