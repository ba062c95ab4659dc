// A message connection: one connected socket turned into an RC4-encrypted
// stream of typed messages of one protocol, after a key exchange.
#pragma once
#include "base/crypt/cptrc4.h"
#include <cstddef>
#include <cstdint>

#include "net/msg/msgchannel.h"

struct ExeSocket;
struct MsgConn;
struct MsgQueue;

enum : uint32_t {
    MSGCONN_MODE_HANDSHAKE = 1,
    MSGCONN_MODE_ENCRYPTED = 2,
};

inline constexpr uint32_t MSGCONN_SEND_BUFFER_BYTES = 1460;
inline constexpr uint32_t MSGCONN_KEY_BYTES = 20;
inline constexpr uint32_t MSG_KEY_PARAMS_BYTES = 136;
inline constexpr uint32_t MSG_CLIENT_ID_FLAG = 0x8000;

// Code 0: the server's key arrived and the connection is encrypted; any
// other code is the server's refusal code. Returns non-zero to go on.
using MsgConnCallback = int (*)(void *param, uint32_t code);

// The message cipher is the stream cipher of the crypt module, keyed by the
// mixed session key.
using MsgCipherState = CptRc4State;
void MsgCipherInit(MsgCipherState *state, uint32_t bytes, const void *key);
void MsgCipherApply(MsgCipherState *state, uint32_t bytes, const void *in, void *out);

const void *MsgGetKeyParams(uint32_t *bytes);

MsgConn *MsgConnCreate(ExeSocket *sock, uint32_t protocolId, MsgConnCallback callback, uint32_t paramBytes,
                       const void *params, uint32_t seedBytes, const void *seed);
void MsgConnDestroy(MsgConn *conn, bool destroySocket, uint32_t playerId);
// 1 to go on, 0 when the connection must be dropped.
int MsgConnReceive(MsgConn *conn, const void *data, uint32_t bytes, void *param);
// A packed record whose first u32 is the message id.
void MsgConnSend(MsgConn *conn, uint32_t bytes, const void *record);
// The message as values: the id first, then one value per field (two or
// three for types 2 and 3); blocks and strings are given as pointers.
void MsgConnSendDwords(MsgConn *conn, const uintptr_t *dwords, uint32_t count);
void MsgConnFlush(MsgConn *conn);
void MsgConnSetNagle(MsgConn *conn, bool enable);
void MsgConnSetQueue(MsgConn *conn, MsgQueue *queue);
uint32_t MsgConnGetMode(const MsgConn *conn);
// Bytes of the record being dispatched (valid inside a dispatch procedure).
uint32_t MsgConnGetRecvRecordBytes(const MsgConn *conn);

// Where the encrypted bytes go instead of an executive socket (peers in tests).
using MsgConnWriteProc = void (*)(void *context, const void *data, uint32_t bytes);
void MsgConnSetWriteProc(MsgConn *conn, MsgConnWriteProc writeProc, void *writeContext);
// The server side of a connection, keyed directly: it sends ids without the
// client flag and accepts only ids that carry it.
MsgConn *MsgConnCreateServer(uint32_t protocolId, uint32_t owner, const uint8_t key[MSGCONN_KEY_BYTES],
                             MsgConnWriteProc writeProc, void *writeContext);

MsgQueue *MsgQueueCreate(uint32_t intervalMs);
void MsgQueueDestroy(MsgQueue *queue);
void MsgQueueSetInterval(MsgQueue *queue, uint32_t ms);
float MsgQueueGetDelay(const MsgQueue *queue);
void MsgQueueFlush(MsgQueue *queue);

// Appends bytes to the send buffer without a message frame (test peers use
// it to put malformed bytes on the wire).
void MsgConnSendRawForTest(MsgConn *conn, uint32_t bytes, const void *data);
