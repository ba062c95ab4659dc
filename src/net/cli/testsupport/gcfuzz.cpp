/*
 * Lets a client connection be driven without sockets, by giving a run its own contexts and playing
 * the server's end in memory. The key record hides a chosen session key under the value the client
 * will compute, and a server made with that same key can then talk to it. What the server sends
 * passes through its connection to Capture, which collects the enciphered bytes for Out and
 * Plaintext.
 */
#include "net/cli/testsupport/gcfuzz.h"

#include <cstring>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "base/services/bignum.h"

GcTestFuzzContext::GcTestFuzzContext(bool playback)
    : m_previous(PropContextGet()), m_prop(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) {
    PropContextSet(m_prop);
    TimeSetContext(uint64_t(1) << 40, 0);
    // Interactive: nothing wakes a scheduler for this context.
    m_event.flags = EVENT_CONTEXT_INTERACTIVE | (playback ? EVENT_CONTEXT_PLAYBACK : 0);
    // Read after the switch above, so this is the new context's own pointer, not the previous
    // one's.
    m_own = PropGetValue(PROP_SLOT_EVENT);
    PropSetValue(PROP_SLOT_EVENT, &m_event);
}

GcTestFuzzContext::~GcTestFuzzContext() {
    // The slot is put back while m_prop is still current; otherwise m_prop would be destroyed
    // holding a pointer to our member.
    PropSetValue(PROP_SLOT_EVENT, m_own);
    PropContextSet(m_previous);
    PropContextDestroy(m_prop);
}

std::vector<uint8_t> GcTestFuzzKeyRecord(const uint8_t seed[MSGCONN_KEY_BYTES],
                                         const uint8_t key[MSGCONN_KEY_BYTES]) {
    // The client's shared value: X = B^e mod p, e drawn from the seed.
    uint32_t paramBytes = 0;
    const auto *p = static_cast<const uint8_t *>(MsgGetKeyParams(&paramBytes));
    CBigNum seedNum, e, prime, b, x;
    BigNumInitBytes(&seedNum, MSGCONN_KEY_BYTES, seed);
    BigNumInit(&e);
    // The same seed has to yield the same exponent as on the client, or the key comes out
    // different.
    BigNumRandom(&e, 512, &seedNum);
    BigNumInitBytes(&prime, 64, p + 8);
    BigNumInitBytes(&b, 64, p + 72);
    BigNumInit(&x);
    BigNumPowMod(&x, b, e, prime);
    size_t xBytes = 0;
    const auto *xData = static_cast<const uint8_t *>(BigNumGetBytes(&x, &xBytes));
    std::vector<uint8_t> record = {1, 2 + MSGCONN_KEY_BYTES};
    // XOR undoes itself: key byte 0x5A under 0x0F travels as 0x55, and 0x55 ^ 0x0F is 0x5A again.
    // Where X is shorter than the key, the missing bytes count as zero.
    for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i)
        record.push_back(uint8_t(key[i] ^ (i < xBytes ? xData[i] : 0)));
    for (CBigNum *n : {&seedNum, &e, &prime, &b, &x})
        BigNumDestroy(n);
    return record;
}

namespace {

void Capture(void *context, const void *data, uint32_t bytes) {
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), bytes);
}

}  // namespace

GcTestFuzzServer::GcTestFuzzServer(uint32_t protocol, uint32_t owner, const uint8_t key[MSGCONN_KEY_BYTES])
    : m_conn(MsgConnCreateServer(protocol, owner, key, Capture, &m_out)) {
    memcpy(m_key, key, MSGCONN_KEY_BYTES);
}

GcTestFuzzServer::~GcTestFuzzServer() {
    MsgConnDestroy(m_conn, false, 0);
}

void GcTestFuzzServer::Send(const std::vector<uint8_t> &record) {
    MsgConnSend(m_conn, uint32_t(record.size()), record.data());
}

void GcTestFuzzServer::SendRaw(const void *data, size_t bytes) {
    MsgConnSendRawForTest(m_conn, uint32_t(bytes), data);
}

const std::string &GcTestFuzzServer::Out() {
    // Flushed first so that output still held by the connection is included.
    MsgConnFlush(m_conn);
    return m_out;
}

std::vector<uint8_t> GcTestFuzzServer::Plaintext() {
    const std::string &out = Out();
    MsgCipherState state;
    // The cipher starts afresh on each call, so m_out must keep everything since the first byte.
    MsgCipherInit(&state, MSGCONN_KEY_BYTES, m_key);
    std::vector<uint8_t> plain(out.size());
    MsgCipherApply(&state, uint32_t(out.size()), out.data(), plain.data());
    return plain;
}
