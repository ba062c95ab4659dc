// Fuzz support for the game server's messages: records laid out by the
// client's own receive definitions with every value taken from the fuzz
// input, sent through the message layer as the server would.
#pragma once
#include <cstddef>
#include <cstdint>

#include "char/cli/testsupport/charclitestwire.h"
#include "fuzz/fuzzseed.h"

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

// Sends messages of `defs` chosen by the input through `wire` until the
// input ends or the client drops the connection; `between` runs after each
// (what the player or the frame loop does meanwhile). Returns the number sent.
uint32_t CharTestFuzzSend(CharTestWire *wire, const MsgRecvDef *defs, uint32_t count, CharFuzzInput *in,
                          void (*between)(CharFuzzInput *in) = nullptr);
