// Fuzz support for the game server's messages: records laid out by the
// client's own receive definitions with every value taken from the fuzz
// input, sent through the message layer as the server would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "char/cli/testsupport/charclitestwire.h"
#include "fuzz/fuzzseed.h"

struct PropContext;

// A fuzz input read as little-endian words; past its end it reads zeros.
struct CharFuzzInput {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool More() const { return at + 4 <= size; }
    uint32_t Next();
    // Small values mostly, so that ids and indexes meet again; any value
    // when the input's word has its top bit set.
    uint32_t Value();
};

// A record of message `id` of `defs`: counts within their room, texts of
// any 16-bit characters (terminated), integers of their field's width.
CharTestRecord CharTestFuzzRecord(const MsgRecvDef *defs, uint32_t count, uint32_t id, CharFuzzInput *in);

// Appends to `seed` the input that makes CharTestFuzzSend send message `id`
// with these values (as CharTestEncodeRecv takes them; a counted block is
// the value of its count field).
void CharTestFuzzSeedAdd(FuzzInput *seed, const MsgRecvDef *defs, uint32_t count, uint32_t id,
                         std::initializer_list<CharTestValue> values);

// The messages of one seed, in order: each id with its values.
using CharTestFuzzMsgs = std::initializer_list<std::pair<uint32_t, std::initializer_list<CharTestValue>>>;

// Adds to `seeds` the input that makes CharTestFuzzSend send these messages.
void CharTestFuzzSeed(std::vector<FuzzInput> *seeds, const MsgRecvDef *defs, uint32_t count, CharTestFuzzMsgs msgs);

// Sends messages of `defs` chosen by the input through `wire` until the
// input ends or the client drops the connection; `between` runs after each
// (what the player or the frame loop does meanwhile). Returns the number sent.
uint32_t CharTestFuzzSend(CharTestWire *wire, const MsgRecvDef *defs, uint32_t count, CharFuzzInput *in,
                          void (*between)(CharFuzzInput *in) = nullptr);

// The usual `between`: the context clock moves on by up to five seconds.
void CharTestFuzzAdvance(CharFuzzInput *in);

// One fuzz run over a wire that speaks `defs` (and receives the `send`
// tables): CharTestFuzzSend over the input, then the client's sends drained.
void CharTestFuzzRun(const uint8_t *data, size_t size, const MsgRecvDef *defs, uint32_t count,
                     std::initializer_list<std::pair<const MsgSendDef *, uint32_t>> send,
                     void (*between)(CharFuzzInput *in));

// A fresh interactive property context, current for the scope of one fuzz
// run, with the context clock set to `realTime` and `ms`; the previous
// context is current again afterwards.
class CharTestFuzzContext {
public:
    explicit CharTestFuzzContext(uint64_t realTime, uint32_t ms = 0);
    ~CharTestFuzzContext();
    CharTestFuzzContext(const CharTestFuzzContext &) = delete;
    CharTestFuzzContext &operator=(const CharTestFuzzContext &) = delete;

private:
    PropContext *m_previous;
    PropContext *m_prop;
};
