/*
 * Runs message connections over a socket or a write callback. A client connection sends a
 * key-exchange hello and waits for the reply, while a server connection starts encrypted with a
 * key it is given. Sending packs a record or an array of values by its definition into a plain
 * buffer, which is encrypted when it fills or is flushed. Receiving decrypts in pieces and feeds a
 * parser that can stop at any byte and resume, calling the definition's handler once a record is
 * complete. Flush queues list the connections with data to send, so one call can flush them
 * together.
 */
#include "net/msg/msgconn.h"

#include <cstdio>
#include <cstring>

#include "base/crypt/cptsha.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exesock.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtltime.h"
#include "base/services/bignum.h"
#include "net/gamelib/gmrandom.h"

namespace {

// The key-exchange parameters: version, generator, a 512-bit prime and the
// server's public value, all least significant byte first.
constexpr uint8_t kPrime[64] = {
    0xa1, 0x3e, 0x15, 0x82, 0x24, 0x5f, 0x20, 0x26, 0x84, 0xf4, 0x85, 0xa1, 0xb0, 0xf4, 0x78, 0xf1,
    0x7d, 0x39, 0xdc, 0x23, 0xbd, 0x7e, 0xda, 0xf9, 0xd3, 0x40, 0x23, 0x4c, 0x08, 0x9c, 0x0e, 0xa2,
    0x5a, 0xc9, 0x65, 0xb4, 0x60, 0x6e, 0xb1, 0xbb, 0x6d, 0xbf, 0xac, 0xc9, 0x7f, 0x17, 0x33, 0x46,
    0xd3, 0xbf, 0xf3, 0x1f, 0x26, 0x72, 0xe2, 0xfb, 0xf3, 0xc1, 0x37, 0xb7, 0x3c, 0xeb, 0x5a, 0xf8
};
constexpr uint8_t kServerPublic[64] = {
    0xc6, 0x7a, 0xf4, 0x8d, 0xc6, 0x7a, 0x8a, 0x0d, 0xe7, 0xa6, 0xb2, 0x56, 0xd9, 0xe2, 0x3c, 0xec,
    0xac, 0xe8, 0x5a, 0xd3, 0x9a, 0x2d, 0x3e, 0x9a, 0x3d, 0xb4, 0xa7, 0x81, 0xfc, 0x7d, 0xc8, 0x53,
    0xdc, 0x37, 0x2f, 0x9a, 0x05, 0xf8, 0x6e, 0x74, 0x01, 0x14, 0xb7, 0x0f, 0x0e, 0x62, 0xfc, 0xe5,
    0x54, 0x71, 0x4e, 0x5e, 0x3b, 0x9e, 0xfd, 0x32, 0xce, 0x86, 0xd1, 0x08, 0x45, 0x41, 0x97, 0x45
};
constexpr uint32_t kGenerator = 5;

// Layout that KeyExchange reads back: version at 0, generator at 4, prime at 8 and public value at
// 72.
struct KeyParams {
    uint8_t bytes[MSG_KEY_PARAMS_BYTES];
    KeyParams() {
        bytes[0] = 1;
        bytes[1] = bytes[2] = bytes[3] = 0;
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = uint8_t(kGenerator >> (8 * i));
        memcpy(bytes + 8, kPrime, 64);
        memcpy(bytes + 72, kServerPublic, 64);
    }
};
const KeyParams s_keyParams;

uint32_t LoadLe32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

struct MsgConn {
    // May be null; a write callback, when set, is used instead of the socket.
    ExeSocket *sock;
    uint32_t protocolId;
    MsgChannel *channel;
    MsgConn *queuePrev;  // self-linked when in no queue
    MsgConn *queueNext;
    // Where the connection gets linked after a send. The links above tell whether it is in the
    // list at present.
    MsgQueue *queue;

    // Receive parse state; all zero between fields.
    const MsgRecvDef *recvDef;
    // The definition word being read. It stays put when input runs out, so the next call resumes
    // with the same field.
    const uint32_t *recvField;
    const uint32_t *structStart;
    // Elements still to read, the current one included.
    uint32_t recvStructCount;
    // Progress inside the current field: finished values for the fixed u32 types, bytes for blocks
    // and strings.
    uint32_t recvFieldOffset;
    // Bytes arriving for the current block or string; the next member is the size of its slot in
    // the record, which may be larger.
    uint32_t recvFieldBytes;
    uint32_t recvFieldMaxBytes;
    // Cleared by the first failure; after that MsgConnReceive returns 0 at once.
    uint32_t recvEnabled;
    uint8_t *recvWrite;
    uint32_t sendBytes;

    // Byte reader over the decrypted bytes of one receive call.
    const uint8_t *readCur;
    const uint8_t *readEnd;
    // A value whose bytes have partly arrived, kept across receive calls together with its number
    // of bits.
    uint32_t pendingValue;
    uint32_t pendingBits;

    uint32_t mode;
    MsgConnCallback callback;
    // Holds the seed at first, then the result of the key exchange, which is combined with the
    // server's reply to make the cipher key.
    uint8_t key[MSGCONN_KEY_BYTES];
    MsgCipherState recvCipher;
    MsgCipherState sendCipher;
    // Unencrypted bytes; encryption happens in WriteBuffer, so the cipher advances in the order of
    // the writes.
    uint8_t sendBuffer[MSGCONN_SEND_BUFFER_BYTES];

    bool server;  // sends ids without the client flag, receives ids with it
    MsgConnWriteProc writeProc;
    void *writeContext;
    // Size of the record last given to a handler, set just before the call so that the handler can
    // ask for it.
    uint32_t dispatchBytes;

    uint32_t recordBytes;
    uint8_t *record;  // the unpacked receive record (tail of the allocation)
};

struct MsgQueue {
    MsgConn head;  // terminator of the list of connections with unsent bytes
    uint32_t lastFlush;
    uint32_t interval;
};

// ---- Stream cipher ----

void MsgCipherInit(MsgCipherState *state, uint32_t bytes, const void *key) {
    ASSERTMSG(bytes <= MSGCONN_KEY_BYTES, "init");
    if (bytes > MSGCONN_KEY_BYTES)
        bytes = MSGCONN_KEY_BYTES;
    // A key shorter than the buffer is padded with zeros.
    uint8_t k[MSGCONN_KEY_BYTES] = {};
    const uint8_t *src = static_cast<const uint8_t *>(key);
    for (uint32_t n = 0; n < bytes; ++n)
        k[n] ^= src[n];
    uint32_t w[5];
    // The bytes are taken as five words, least significant byte first, and written back in the
    // same order, so the result does not depend on the host.
    for (int n = 0; n < 5; ++n)
        w[n] = LoadLe32(k + 4 * n);
    CptSha1MixKey(w);
    for (int n = 0; n < 5; ++n) {
        for (int b = 0; b < 4; ++b)
            k[4 * n + b] = uint8_t(w[n] >> (8 * b));
    }
    CptRc4Init(state, MSGCONN_KEY_BYTES, k);
}

void MsgCipherApply(MsgCipherState *state, uint32_t bytes, const void *in, void *out) {
    // RC4 combines data with a key stream by exclusive or, so the same call encrypts and decrypts.
    // The state advances with the bytes, hence both ends must process the same bytes in the same
    // order.
    CptRc4Apply(state, bytes, in, out);
}

// The result points to static storage and must not be freed.
const void *MsgGetKeyParams(uint32_t *bytes) {
    *bytes = MSG_KEY_PARAMS_BYTES;
    return s_keyParams.bytes;
}

// ---- Creation and the key exchange ----

namespace {

// Builds what client and server connections have in common. Null means that no channel is
// registered for the pair, and then no reference is held.
MsgConn *Allocate(uint32_t protocolId, uint32_t owner) {
    uint32_t maxRecvBytes = 0;
    MsgChannel *channel = MsgChannelAcquire(protocolId, owner, &maxRecvBytes);
    if (!channel)
        return nullptr;
    // The connection and its receive record share one block, so the record goes away with the
    // connection's MemFree.
    size_t bytes = sizeof(MsgConn) + maxRecvBytes + 4;
    // The memory is zeroed and no constructor runs, so zero must be a valid start for the members
    // not set below.
    MsgConn *mc = static_cast<MsgConn *>(MemAlloc(bytes, MEM_FLAG_ZERO, __FILE__, __LINE__));
    mc->protocolId = protocolId;
    mc->channel = channel;
    // Linking the connection to itself lets QueueUnlink run on it before it has ever been queued.
    mc->queuePrev = mc->queueNext = mc;
    mc->recvEnabled = 1;
    mc->mode = MSGCONN_MODE_HANDSHAKE;
    mc->recordBytes = maxRecvBytes + 4;
    mc->record = reinterpret_cast<uint8_t *>(mc + 1);
    mc->recvWrite = mc->record;
    return mc;
}

// For a connection that is in no list these writes touch just the connection itself, so a repeated
// call does no harm.
void QueueUnlink(MsgConn *mc) {
    mc->queuePrev->queueNext = mc->queueNext;
    mc->queueNext->queuePrev = mc->queuePrev;
    mc->queuePrev = mc->queueNext = mc;
}

void QueueLinkTail(MsgQueue *q, MsgConn *mc) {
    // Unlinking first moves a connection that is already queued to the tail instead of entering it
    // twice.
    QueueUnlink(mc);
    mc->queuePrev = q->head.queuePrev;
    mc->queueNext = &q->head;
    q->head.queuePrev->queueNext = mc;
    q->head.queuePrev = mc;
}

// Diffie-Hellman step: an exponent e is drawn with mc->key as seed, y receives g^e mod prime for
// the peer, and x becomes b^e mod prime. On return mc->key holds the start of x in place of the
// seed.
void KeyExchange(MsgConn *mc, uint32_t paramBytes, const void *params, CBigNum *y) {
    const uint8_t *p = static_cast<const uint8_t *>(params);
    CBigNum x;
    BigNumInit(&x);
    // Parameters of another size or version skip the computation and leave y as the caller
    // initialised it.
    if (p && paramBytes == MSG_KEY_PARAMS_BYTES && LoadLe32(p) == 1) {
        CBigNum seed, e, g, prime, b;
        BigNumInitBytes(&seed, MSGCONN_KEY_BYTES, mc->key);
        BigNumInit(&e);
        BigNumRandom(&e, 512, &seed);
        BigNumInitValue(&g, LoadLe32(p + 4));
        BigNumInitBytes(&prime, 64, p + 8);
        BigNumInitBytes(&b, 64, p + 72);
        if (prime.count) {
            BigNumPowMod(&x, b, e, prime);
            BigNumPowMod(y, g, e, prime);
        }
        BigNumDestroy(&seed);
        BigNumDestroy(&e);
        BigNumDestroy(&g);
        BigNumDestroy(&prime);
        BigNumDestroy(&b);
    }
    // Done after the seed has been used, so that no seed bytes remain behind a short result.
    memset(mc->key, 0, sizeof(mc->key));
    size_t xBytes = 0;
    const uint8_t *xData = static_cast<const uint8_t *>(BigNumGetBytes(&x, &xBytes));
    // Excess bytes of the result are dropped.
    if (xBytes)
        memcpy(mc->key, xData, xBytes < MSGCONN_KEY_BYTES ? xBytes : MSGCONN_KEY_BYTES);
    BigNumDestroy(&x);
}

}  // namespace

// The connection starts in handshake mode, where sends are ignored until MsgConnReceive has
// processed the server's type 1 record. Null is returned if the protocol is not registered.
MsgConn *MsgConnCreate(ExeSocket *sock, uint32_t protocolId, MsgConnCallback callback, uint32_t paramBytes,
                       const void *params, uint32_t seedBytes, const void *seed) {
    MsgConn *mc = Allocate(protocolId, 0);
    if (!mc)
        return nullptr;
    mc->sock = sock;
    mc->callback = callback;
    if (seedBytes) {
        // A seed shorter than the key material leaves the rest zero.
        memcpy(mc->key, seed, seedBytes < MSGCONN_KEY_BYTES ? seedBytes : MSGCONN_KEY_BYTES);
    } else {
        // Without a seed from the caller the key material is random.
        GmRandomGet(MSGCONN_KEY_BYTES, mc->key);
    }
    CBigNum y;
    BigNumInit(&y);
    KeyExchange(mc, paramBytes, params, &y);
    if (sock) {
        size_t n = 0;
        const uint8_t *yData = static_cast<const uint8_t *>(BigNumGetBytes(&y, &n));
        // Keeps the copy inside hello, which has two header bytes and room for 64 more.
        ASSERTMSG(n <= 64, "bytes <= 64");
        uint8_t hello[66];
        hello[0] = 0;
        // The length byte counts the two header bytes as well: a full 64-byte value gives 66.
        hello[1] = uint8_t(n + 2);
        memcpy(hello + 2, yData, n);
        ExeSocketWrite(sock, hello, uint32_t(n + 2));
    }
    BigNumDestroy(&y);
    return mc;
}

// No handshake takes place here: the caller supplies the finished key, and the connection can send
// and receive at once.
MsgConn *MsgConnCreateServer(uint32_t protocolId, uint32_t owner, const uint8_t key[MSGCONN_KEY_BYTES],
                             MsgConnWriteProc writeProc, void *writeContext) {
    MsgConn *mc = Allocate(protocolId, owner);
    if (!mc)
        return nullptr;
    mc->server = true;
    mc->writeProc = writeProc;
    mc->writeContext = writeContext;
    memcpy(mc->key, key, MSGCONN_KEY_BYTES);
    MsgCipherInit(&mc->recvCipher, MSGCONN_KEY_BYTES, mc->key);
    // Both directions start from the same state but advance as separate copies.
    mc->sendCipher = mc->recvCipher;
    mc->mode = MSGCONN_MODE_ENCRYPTED;
    return mc;
}

void MsgConnSetWriteProc(MsgConn *conn, MsgConnWriteProc writeProc, void *writeContext) {
    conn->writeProc = writeProc;
    conn->writeContext = writeContext;
}

// Unsent bytes are dropped, so a caller that wants them delivered flushes first. A playerId of 0
// means that no entry of the context's array refers to the connection.
void MsgConnDestroy(MsgConn *conn, bool destroySocket, uint32_t playerId) {
    ASSERTMSG(conn, "mc");
    MsgChannelRelease(conn->channel);
    if (destroySocket && conn->sock)
        ExeSocketDestroy(conn->sock);
    if (playerId) {
        MsgConn **slot = MsgPropGetConnSlot(playerId);
        // The entry must belong to this connection; clearing it keeps later lookups from finding
        // freed memory.
        ASSERTMSG(slot && *slot == conn, "prop->msgConns[playerId] == msgConn");
        *slot = nullptr;
    }
    // Must come before the free, or the queue's list would still lead to this connection.
    QueueUnlink(conn);
    MemFree(conn);
}

uint32_t MsgConnGetMode(const MsgConn *conn) {
    return conn->mode;
}

uint32_t MsgConnGetRecvRecordBytes(const MsgConn *conn) {
    return conn->dispatchBytes;
}

void MsgConnSetNagle(MsgConn *conn, bool enable) {
    if (conn->sock)
        ExeSocketSetNagle(conn->sock, enable);
}

// The connection leaves its old list now and enters the new queue's list with its next send.
void MsgConnSetQueue(MsgConn *conn, MsgQueue *queue) {
    QueueUnlink(conn);
    conn->queue = queue;
}

// ---- Sending ----

namespace {

// Encrypts and hands over what the buffer holds, then empties it. Needs encrypted mode, because
// the send cipher is not set up earlier.
void WriteBuffer(MsgConn *mc) {
    ASSERTMSG(mc->mode == MSGCONN_MODE_ENCRYPTED, "mc->mode == MSGCONN_MODE_ENCRYPTED");
    uint8_t out[MSGCONN_SEND_BUFFER_BYTES];
    uint32_t bytes = mc->sendBytes;
    MsgCipherApply(&mc->sendCipher, bytes, mc->sendBuffer, out);
    // The callback takes precedence over the socket. With neither, the bytes are dropped although
    // the cipher has advanced.
    if (mc->writeProc)
        mc->writeProc(mc->writeContext, out, bytes);
    else if (mc->sock)
        ExeSocketWrite(mc->sock, out, bytes);
    mc->sendBytes = 0;
    if (PropIsInteractive())
        MsgPerfAddBytes(MSG_PERF_SEND, bytes + 52);
}

void Append(MsgConn *mc, uint32_t bytes, const void *data) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    while (bytes) {
        // Room is at least one byte here, since a full buffer is written out at once. A message
        // larger than the buffer therefore leaves in several writes.
        uint32_t room = MSGCONN_SEND_BUFFER_BYTES - mc->sendBytes;
        uint32_t take = bytes < room ? bytes : room;
        memcpy(mc->sendBuffer + mc->sendBytes, p, take);
        mc->sendBytes += take;
        p += take;
        bytes -= take;
        if (mc->sendBytes == MSGCONN_SEND_BUFFER_BYTES)
            WriteBuffer(mc);
    }
}

void AppendValue(MsgConn *mc, uint32_t value, uint32_t bytes) {
    // Least significant byte first, so cutting to `bytes` keeps the low part: 0x12345 in two bytes
    // is sent as 45 23.
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    Append(mc, bytes, b);
}

[[noreturn]] void DefError(uint32_t messageId) {
    static char text[32];
    snprintf(text, sizeof(text), "MsgDefErr: %u", messageId & ~MSG_CLIENT_ID_FLAG);
    ErrAssert(text, __FILE__, __LINE__);
}

[[noreturn]] void BadSendField() {
    ErrAssert("No valid case for switch variable '*cmd'", __FILE__, __LINE__);
}

// Reads a packed record against its definition.
struct RecordReader {
    const uint8_t *pos;
    const uint8_t *end;
    uint32_t id;
    const uint8_t *Take(uint32_t bytes) {
        // Checked before the position moves, so a record shorter than its definition ends in
        // DefError instead of a read past its end.
        if (uint64_t(end - pos) < bytes)
            DefError(id);
        const uint8_t *at = pos;
        pos += bytes;
        return at;
    }
    uint32_t TakeU32() {
        const uint8_t *p = Take(4);
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
};

// Sends the fields [field, end) of one record or structure element.
void SendRecordFields(MsgConn *mc, RecordReader *in, const uint32_t *field, const uint32_t *end) {
    // For a block, varBytes is what gets sent and varSlot what the record reserves. Both come from
    // the count word before it.
    uint32_t varBytes = 0, varSlot = 0;
    for (const uint32_t *cmd = field; cmd < end; ++cmd) {
        uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
        uint32_t shift = MSG_FIELD_INDEX_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_ALT:
            Append(mc, 4, in->Take(4));
            break;
        case MSG_FIELD_DWORD2:
            Append(mc, 8, in->Take(8));
            break;
        case MSG_FIELD_DWORD3:
            Append(mc, 12, in->Take(12));
            break;
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT:
            // The record holds a full u32, of which the first `count` bytes are sent; on a
            // little-endian host these are the low ones.
            Append(mc, count, in->Take(4));
            break;
        case MSG_FIELD_DATA:
        case MSG_FIELD_DATA_ALT:
            Append(mc, count, in->Take(count));
            break;
        case MSG_FIELD_VAR_COUNT: {
            // With word 0x82b and a count of 3, the count goes out in two bytes, then 12 bytes of
            // the block, while the reader passes over 32.
            uint32_t n = in->TakeU32();
            ASSERTMSG(n <= count, "varBytes <= maxVarBytes");
            AppendValue(mc, n, 2);
            varBytes = n << shift;
            varSlot = count << shift;
            break;
        }
        case MSG_FIELD_VAR_DATA:
        case MSG_FIELD_VAR_DATA_ALT: {
            const uint8_t *block = in->Take(varSlot);
            Append(mc, varBytes, block);
            varBytes = varSlot = 0;
            break;
        }
        case MSG_FIELD_STRING: {
            const uint8_t *slot = in->Take(count * 2);
            uint32_t len = 0;
            // The search for the terminator stops at the end of the slot, and a string that fills
            // its slot without one asserts.
            while (len < count && (slot[2 * len] | slot[2 * len + 1]))
                ++len;
            ASSERTMSG(len < count, "strLen < MSG_FIELD_COUNT_GET(*cmd)");
            // The length travels in front of the characters, so the terminator is not sent.
            AppendValue(mc, len, 2);
            Append(mc, len * 2, slot);
            break;
        }
        case MSG_FIELD_STRUCT: {
            uint32_t n = in->TakeU32();
            ASSERTMSG(n <= count, "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
            AppendValue(mc, n, 1);
            // With no elements the rest of the record is ignored, whatever its length.
            if (!n) {
                in->pos = in->end;
                return;
            }
            uint32_t itemBytes = MsgDefElementBytes(cmd, end);
            const uint8_t *start = in->pos;
            for (uint32_t k = 0; k < n; ++k)
                SendRecordFields(mc, in, cmd + 1, end);
            // The record must reserve room for the maximum number of elements, not just those in
            // use: with 3 of 64 eight-byte elements, 24 bytes are sent and 512 passed over.
            in->pos = start;
            in->Take(itemBytes * count);
            return;
        }
        default:
            BadSendField();
        }
    }
}

// Same wire format as SendRecordFields, but the values come from an array of pointer-sized
// entries: numbers by value, blocks and strings as pointers. The position is shared through msg,
// so elements of a structure continue where the previous one stopped.
void SendDwordFields(MsgConn *mc, const uintptr_t **msg, const uintptr_t *msgEnd, uint32_t id,
                     const uint32_t *field, const uint32_t *end) {
    auto take = [&]() -> uintptr_t {
        // Running out of entries means that the call does not match the definition.
        if (*msg >= msgEnd)
            DefError(id);
        return *(*msg)++;
    };
    uint32_t varBytes = 0;
    for (const uint32_t *cmd = field; cmd < end; ++cmd) {
        uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
        uint32_t shift = MSG_FIELD_INDEX_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_ALT:
            AppendValue(mc, uint32_t(take()), 4);
            break;
        case MSG_FIELD_DWORD2:
            for (int k = 0; k < 2; ++k)
                AppendValue(mc, uint32_t(take()), 4);
            break;
        case MSG_FIELD_DWORD3:
            for (int k = 0; k < 3; ++k)
                AppendValue(mc, uint32_t(take()), 4);
            break;
        case MSG_FIELD_INTEGER:
        case MSG_FIELD_INTEGER_ALT:
            AppendValue(mc, uint32_t(take()), count);
            break;
        case MSG_FIELD_DATA:
        case MSG_FIELD_DATA_ALT:
            Append(mc, count, reinterpret_cast<const void *>(take()));
            break;
        case MSG_FIELD_VAR_COUNT: {
            uintptr_t n = take();
            ASSERTMSG(n <= count, "*msg <= MSG_FIELD_COUNT_GET(*cmd)");
            AppendValue(mc, uint32_t(n), 2);
            // Kept for the block word, which takes the next entry as a pointer and sends this many
            // bytes from it.
            varBytes = uint32_t(n) << shift;
            break;
        }
        case MSG_FIELD_VAR_DATA:
        case MSG_FIELD_VAR_DATA_ALT:
            Append(mc, varBytes, reinterpret_cast<const void *>(take()));
            varBytes = 0;
            break;
        case MSG_FIELD_STRING: {
            const char16_t *str = reinterpret_cast<const char16_t *>(take());
            uint32_t len = StrLen(str);
            ASSERTMSG(len < count, "strLen < MSG_FIELD_COUNT_GET(*cmd)");
            AppendValue(mc, len, 2);
            for (uint32_t k = 0; k < len; ++k)
                AppendValue(mc, str[k], 2);
            break;
        }
        case MSG_FIELD_STRUCT: {
            uintptr_t n = take();
            ASSERTMSG(n <= count, "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
            AppendValue(mc, uint32_t(n), 1);
            // Just n elements are expected in the array; unlike in a packed record, unused ones
            // take no entries.
            for (uintptr_t k = 0; k < n; ++k)
                SendDwordFields(mc, msg, msgEnd, id, cmd + 1, end);
            return;
        }
        default:
            BadSendField();
        }
    }
}

const MsgSendDef *BeginSend(MsgConn *mc, uint32_t id) {
    // Looked up before anything is appended, so an undefined id asserts with the buffer unchanged.
    const MsgSendDef *def = MsgChannelGetSendDef(mc->channel, id);
    // The id takes two bytes, and a client marks its ids with the flag that Parse demands on the
    // server side.
    AppendValue(mc, mc->server ? id : (id | MSG_CLIENT_ID_FLAG), 2);
    return def;
}

void EndSend(MsgConn *mc) {
    // The bytes wait in the buffer until the queue is flushed. Without a queue they wait for
    // MsgConnFlush or a full buffer.
    if (mc->queue)
        QueueLinkTail(mc->queue, mc);
}

}  // namespace

void MsgConnSend(MsgConn *conn, uint32_t bytes, const void *record) {
    ASSERTMSG(conn, "mc");
    ASSERTMSG(record, "data");
    ASSERTMSG(bytes >= 4, "bytes >= sizeof(dword)");
    // A send before the handshake has finished is dropped without notice.
    if (conn->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    RecordReader in{static_cast<const uint8_t *>(record), static_cast<const uint8_t *>(record) + bytes, 0};
    // The first four bytes of a record are its message id, kept in the reader for error reports.
    in.id = in.TakeU32();
    const MsgSendDef *def = BeginSend(conn, in.id);
    SendRecordFields(conn, &in, def->cmds + 1, def->cmds + def->count);
    // Bytes left over mean that the record and its definition disagree in size.
    if (in.pos != in.end)
        DefError(in.id);
    EndSend(conn);
}

void MsgConnSendDwords(MsgConn *conn, const uintptr_t *dwords, uint32_t count) {
    ASSERTMSG(conn, "mc");
    ASSERTMSG(dwords, "msg");
    ASSERTMSG(count, "count");
    if (conn->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    uint32_t id = uint32_t(dwords[0]);
    const MsgSendDef *def = BeginSend(conn, id);
    const uintptr_t *msg = dwords + 1;
    SendDwordFields(conn, &msg, dwords + count, id, def->cmds + 1, def->cmds + def->count);
    // Entries left over are an error too, just like missing ones.
    if (msg != dwords + count)
        DefError(id);
    EndSend(conn);
}

void MsgConnFlush(MsgConn *conn) {
    ASSERTMSG(conn, "mc");
    // The connection stays in its queue's list; MsgQueueFlush then finds the buffer empty and just
    // unlinks it.
    if (conn->sendBytes)
        WriteBuffer(conn);
}

// ---- Receiving ----

namespace {

// Collects `width` bytes, least significant first. If input ends early it returns false and keeps
// the part it has: after three of four bytes pendingBits is 24, and the next call places one more
// byte on top. The caller must then ask for the same width again.
bool ReadValue(MsgConn *mc, uint32_t width, uint32_t *value) {
    while (mc->pendingBits < width * 8) {
        if (mc->readCur == mc->readEnd)
            return false;
        mc->pendingValue |= uint32_t(*mc->readCur++) << mc->pendingBits;
        mc->pendingBits += 8;
    }
    *value = mc->pendingValue;
    mc->pendingValue = 0;
    mc->pendingBits = 0;
    return true;
}

bool ReadByte(MsgConn *mc, uint8_t *byte) {
    if (mc->readCur == mc->readEnd)
        return false;
    *byte = *mc->readCur++;
    return true;
}

void WriteU32(MsgConn *mc, uint32_t value) {
    memcpy(mc->recvWrite, &value, 4);
    mc->recvWrite += 4;
}

// FIELD_MORE means that input ran out and the same field must be resumed; FIELD_END_MESSAGE means
// that a structure count of zero leaves nothing more to read.
enum FieldResult { FIELD_DONE, FIELD_MORE, FIELD_FAIL, FIELD_END_MESSAGE };

FieldResult ReadField(MsgConn *mc) {
    const uint32_t word = *mc->recvField;
    const uint32_t count = MSG_FIELD_COUNT_GET(word);
    const uint32_t shift = MSG_FIELD_INDEX_GET(word);
    // The record begins with the id that Parse stored, used here for the log lines.
    const uint32_t id = *reinterpret_cast<const uint32_t *>(mc->record);
    uint32_t value;
    switch (MSG_FIELD_TYPE_GET(word)) {
    case MSG_FIELD_DWORD:
    case MSG_FIELD_DWORD_ALT:
    case MSG_FIELD_DWORD2:
    case MSG_FIELD_DWORD3: {
        uint32_t type = MSG_FIELD_TYPE_GET(word);
        uint32_t values = type == MSG_FIELD_DWORD2 ? 2 : type == MSG_FIELD_DWORD3 ? 3 : 1;
        // The offset counts finished values, so a type 3 field cut off after one value goes on
        // with the second.
        while (mc->recvFieldOffset < values) {
            if (!ReadValue(mc, 4, &value))
                return FIELD_MORE;
            WriteU32(mc, value);
            ++mc->recvFieldOffset;
        }
        mc->recvFieldOffset = 0;
        return FIELD_DONE;
    }
    case MSG_FIELD_INTEGER:
    case MSG_FIELD_INTEGER_ALT:
        if (!ReadValue(mc, count, &value))
            return FIELD_MORE;
        // A width of four is passed through unmasked, because a shift by 32 bits is undefined.
        WriteU32(mc, count < 4 ? value & ((1u << (8 * count)) - 1) : value);
        return FIELD_DONE;
    case MSG_FIELD_DATA:
    case MSG_FIELD_DATA_ALT:
        while (mc->recvFieldOffset < count) {
            // recvWrite stays at the start of the slot until the block is whole; recvFieldOffset
            // alone marks the progress.
            if (!ReadByte(mc, mc->recvWrite + mc->recvFieldOffset))
                return FIELD_MORE;
            ++mc->recvFieldOffset;
        }
        mc->recvWrite += count;
        mc->recvFieldOffset = 0;
        return FIELD_DONE;
    case MSG_FIELD_VAR_COUNT:
        if (!ReadValue(mc, 2, &value))
            return FIELD_MORE;
        // The count comes from the peer. Refusing one above the maximum keeps the block inside the
        // slot reserved for it.
        if (value > count) {
            LogMsgA(2, "Msg: protocol %u message %u: element count %u above %u", mc->protocolId, id, value, count);
            return FIELD_FAIL;
        }
        WriteU32(mc, value);
        // With word 0x82b and a count of 3, 12 bytes will be read and the slot is 32.
        mc->recvFieldBytes = value << shift;
        mc->recvFieldMaxBytes = count << shift;
        return FIELD_DONE;
    case MSG_FIELD_VAR_DATA:
    case MSG_FIELD_VAR_DATA_ALT:
        while (mc->recvFieldOffset < mc->recvFieldBytes) {
            if (!ReadByte(mc, mc->recvWrite + mc->recvFieldOffset))
                return FIELD_MORE;
            ++mc->recvFieldOffset;
        }
        // Passes the whole slot, so later fields keep fixed offsets. Bytes behind the elements
        // received are not cleared, so a handler must go by the count.
        mc->recvWrite += mc->recvFieldMaxBytes;
        mc->recvFieldOffset = mc->recvFieldBytes = mc->recvFieldMaxBytes = 0;
        return FIELD_DONE;
    case MSG_FIELD_STRING:
        // A nonzero slot size shows that the length was read in an earlier call, so a resumed
        // string does not read it twice.
        if (!mc->recvFieldMaxBytes) {
            if (!ReadValue(mc, 2, &value))
                return FIELD_MORE;
            // Equality is refused as well, since the terminator needs a place in the slot.
            if (value >= count) {
                LogMsgA(2, "Msg: protocol %u message %u: string length %u not below %u", mc->protocolId, id,
                        value, count);
                return FIELD_FAIL;
            }
            mc->recvFieldBytes = value * 2;
            mc->recvFieldMaxBytes = count * 2;
        }
        while (mc->recvFieldOffset < mc->recvFieldBytes) {
            if (!ReadByte(mc, mc->recvWrite + mc->recvFieldOffset))
                return FIELD_MORE;
            ++mc->recvFieldOffset;
        }
        ASSERTMSG(mc->recvFieldOffset + 2 <= mc->recvFieldMaxBytes,
                  "mc->recvFieldOffset + sizeof(wchar) <= mc->recvFieldMaxBytes");
        mc->recvWrite[mc->recvFieldOffset] = 0;
        mc->recvWrite[mc->recvFieldOffset + 1] = 0;
        mc->recvWrite += mc->recvFieldMaxBytes;
        mc->recvFieldOffset = mc->recvFieldBytes = mc->recvFieldMaxBytes = 0;
        return FIELD_DONE;
    case MSG_FIELD_STRUCT:
        if (!ReadValue(mc, 1, &value))
            return FIELD_MORE;
        if (value > count) {
            LogMsgA(2, "Msg: protocol %u message %u: structure count %u above %u", mc->protocolId, id, value,
                    count);
            return FIELD_FAIL;
        }
        WriteU32(mc, value);
        mc->structStart = mc->recvField + 1;
        // The structure's words are the last of the definition, so without elements the message
        // ends here.
        if (!value)
            return FIELD_END_MESSAGE;
        mc->recvStructCount = value;
        return FIELD_DONE;
    default:
        ErrAssert("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
    }
}

// The offset and size members are not touched: ReadField clears them with each finished field, and
// Parse asserts that before a new message.
void ResetParse(MsgConn *mc) {
    mc->recvDef = nullptr;
    mc->recvField = nullptr;
    mc->structStart = nullptr;
    mc->recvStructCount = 0;
    mc->recvWrite = mc->record;
}

// 1 to go on (possibly in the middle of a message), 0 on failure.
int Parse(MsgConn *mc, void *param) {
    while (mc->readCur != mc->readEnd || mc->pendingBits) {
        if (!mc->recvDef) {
            uint32_t id;
            if (!ReadValue(mc, 2, &id))
                return 1;
            if (mc->server) {
                // A server refuses ids without the flag and strips it before the lookup, as
                // definitions are stored under the plain id.
                if (!(id & MSG_CLIENT_ID_FLAG)) {
                    LogMsgA(2, "Msg: protocol %u: message id %u without the client flag", mc->protocolId, id);
                    return 0;
                }
                id &= ~MSG_CLIENT_ID_FLAG;
            }
            const MsgRecvDef *def = MsgChannelGetRecvDef(mc->channel, id);
            // An unknown id gives no way to tell where the next message starts, so receiving
            // cannot go on.
            if (!def) {
                LogMsgA(2, "Msg: protocol %u: no receive definition for message %u", mc->protocolId, id);
                return 0;
            }
            ASSERTMSG(!mc->recvFieldOffset, "!mc->recvFieldOffset");
            ASSERTMSG(!mc->recvFieldBytes, "!mc->recvFieldBytes");
            ASSERTMSG(!mc->recvFieldMaxBytes, "!mc->recvFieldMaxBytes");
            ASSERTMSG(!mc->recvStructCount, "!mc->recvStructCount");
            mc->recvDef = def;
            mc->recvWrite = mc->record;
            WriteU32(mc, id);
            mc->recvField = def->cmds + 1;
        }
        const uint32_t *end = mc->recvDef->cmds + mc->recvDef->count;
        bool complete = false;
        // Runs on even when no input is left, so a message that ends with the last byte, or has no
        // fields, is dispatched right away.
        while (!complete) {
            if (mc->recvField == end) {
                // Returns to the first word of the element while more remain. The count includes
                // the element just finished: with 3 elements it goes from 3 to 2 to 1, which makes
                // two returns.
                if (mc->recvStructCount > 1) {
                    --mc->recvStructCount;
                    mc->recvField = mc->structStart;
                    continue;
                }
                complete = true;
                break;
            }
            FieldResult r = ReadField(mc);
            if (r == FIELD_MORE)
                return 1;
            if (r == FIELD_FAIL)
                return 0;
            if (r == FIELD_END_MESSAGE) {
                complete = true;
                break;
            }
            ++mc->recvField;
        }
        // Kept locally because ResetParse clears recvDef and the log line below still needs the
        // id.
        const MsgRecvDef *def = mc->recvDef;
        mc->dispatchBytes = uint32_t(mc->recvWrite - mc->record);
        mc->recvStructCount = 0;
        mc->structStart = nullptr;
        // The record is valid during this call; the next message overwrites it. The connection is
        // used again right after, so a handler must not destroy it but return 0 to refuse.
        int go = def->dispatch(mc->record, param);
        ResetParse(mc);
        if (!go) {
            LogMsgA(2, "Msg: protocol %u: message %u refused by its handler", mc->protocolId, def->cmds[0]);
            return 0;
        }
    }
    return 1;
}

int ReceiveEncrypted(MsgConn *mc, const uint8_t *data, uint32_t bytes, void *param) {
    // The decrypted copy lives on the stack in pieces, so a large receive
    // allocates nothing.
    uint8_t plain[4096];
    while (bytes) {
        uint32_t take = bytes < sizeof(plain) ? bytes : uint32_t(sizeof(plain));
        MsgCipherApply(&mc->recvCipher, take, data, plain);
        mc->readCur = plain;
        mc->readEnd = plain + take;
        int ok = Parse(mc, param);
        // The reader pointed into the local buffer, which the next piece overwrites and which ends
        // with this function.
        mc->readCur = mc->readEnd = nullptr;
        if (!ok) {
            // After a failure the position in the stream is unknown, so nothing further is
            // accepted.
            mc->recvEnabled = 0;
            return 0;
        }
        data += take;
        bytes -= take;
    }
    return 1;
}

}  // namespace

// Returns 1 while the connection may go on and 0 once it should be dropped. Data may be split at
// any point in encrypted mode, but not during the handshake.
int MsgConnReceive(MsgConn *conn, const void *data, uint32_t bytes, void *param) {
    ASSERTMSG(conn, "mc");
    if (PropIsInteractive())
        MsgPerfAddBytes(MSG_PERF_RECV, bytes + 52);
    if (!conn->recvEnabled)
        return 0;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    if (conn->mode == MSGCONN_MODE_ENCRYPTED)
        return ReceiveEncrypted(conn, p, bytes, param);

    // Handshake records {type, length, body}; each must arrive whole.
    while (bytes) {
        // The length includes the two header bytes and must fit in what arrived; a zero length
        // would keep the loop in place.
        if (bytes < 2 || p[1] > bytes || p[1] == 0 || p[0] >= 3) {
            LogMsgA(2, "Msg: protocol %u: malformed handshake record", conn->protocolId);
            conn->recvEnabled = 0;
            return 0;
        }
        uint32_t type = p[0], length = p[1];
        // Stays 0 unless a valid type 1 record is accepted, so a record of another type, size or
        // mode ends the handshake.
        int result = 0;
        if (type == 1) {
            if (conn->mode == MSGCONN_MODE_HANDSHAKE && length == 2 + MSGCONN_KEY_BYTES) {
                uint8_t key[MSGCONN_KEY_BYTES];
                // The reply is combined with the key-exchange result to form the cipher key.
                for (uint32_t n = 0; n < MSGCONN_KEY_BYTES; ++n)
                    key[n] = p[2 + n] ^ conn->key[n];
                // Set before the callback so that the callback can already send.
                conn->mode = MSGCONN_MODE_ENCRYPTED;
                MsgCipherInit(&conn->recvCipher, MSGCONN_KEY_BYTES, key);
                conn->sendCipher = conn->recvCipher;
                result = conn->callback ? conn->callback(param, 0) : 1;
            }
        } else if (type == 2) {
            // Passes the record's code to the callback; the result stays 0, so the connection ends
            // after the report.
            if (conn->mode == MSGCONN_MODE_HANDSHAKE && length >= 6 && conn->callback)
                conn->callback(param, LoadLe32(p + 2));
        }
        if (!result) {
            LogMsgA(2, "Msg: protocol %u: handshake ended (record type %u)", conn->protocolId, type);
            conn->recvEnabled = 0;
            return 0;
        }
        p += length;
        bytes -= length;
        // Bytes behind the type 1 record in the same call are already encrypted and go straight to
        // the parser.
        if (conn->mode == MSGCONN_MODE_ENCRYPTED)
            return bytes ? ReceiveEncrypted(conn, p, bytes, param) : 1;
    }
    // Reached when the call brought no bytes, as an accepted record returns above.
    return 1;
}

// ---- Flush queues ----

MsgQueue *MsgQueueCreate(uint32_t intervalMs) {
    MsgQueue *q = new MsgQueue{};
    // The head linked to itself marks an empty list.
    q->head.queuePrev = q->head.queueNext = &q->head;
    q->interval = intervalMs;
    // Makes the queue due at once: the delay computes to -1 ms until the first flush.
    q->lastFlush = TimeGetMs() - intervalMs - 1;
    return q;
}

void MsgQueueDestroy(MsgQueue *queue) {
    if (!queue)
        return;
    while (queue->head.queueNext != &queue->head) {
        MsgConn *mc = queue->head.queueNext;
        // Each connection found in the list is detached and forgets the queue, so its next send
        // does not use freed memory. Its unsent bytes stay in its buffer.
        QueueUnlink(mc);
        mc->queue = nullptr;
    }
    delete queue;
}

void MsgQueueSetInterval(MsgQueue *queue, uint32_t ms) {
    queue->interval = ms;
}

// Seconds until the next flush is due: infinite when nothing is waiting, negative when overdue.
float MsgQueueGetDelay(const MsgQueue *queue) {
    if (queue->head.queueNext == &queue->head)
        return __builtin_huge_valf();
    // The signed difference stays right when the millisecond clock wraps.
    int32_t ms = int32_t(queue->lastFlush + queue->interval - TimeGetMs());
    return float(ms) * 0.001f;
}

// Flushes without looking at the interval; the caller decides the time with MsgQueueGetDelay. An
// empty queue leaves lastFlush as it was.
void MsgQueueFlush(MsgQueue *queue) {
    ASSERTMSG(queue, "msgQ");
    if (queue->head.queueNext == &queue->head)
        return;
    queue->lastFlush = TimeGetMs();
    while (queue->head.queueNext != &queue->head) {
        MsgConn *mc = queue->head.queueNext;
        // The buffer may already be empty, if it filled up exactly or MsgConnFlush ran since the
        // send.
        if (mc->sendBytes)
            WriteBuffer(mc);
        // Shortens the list by one, which is what ends the loop.
        QueueUnlink(mc);
    }
}

// Appends bytes without id or definition, so a test can produce malformed messages. The connection
// is not queued, so MsgConnFlush has to follow.
void MsgConnSendRawForTest(MsgConn *conn, uint32_t bytes, const void *data) {
    ASSERTMSG(conn, "mc");
    if (conn->mode == MSGCONN_MODE_ENCRYPTED)
        Append(conn, bytes, data);
}
