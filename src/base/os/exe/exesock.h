// Non-blocking TCP client sockets. Every event of every socket is reported
// on the one "W9xSock" thread to the notification procedure its owner gave
// at connect time.
#pragma once
#include <cstdint>

#include "base/os/exe/exelookup.h"

struct ExeSocket;

enum : uint32_t {
    EXE_SOCK_NOTIFY_CONNECT_FAILED = 0,  // socket argument null; the socket is gone
    EXE_SOCK_NOTIFY_CONNECTED = 1,
    EXE_SOCK_NOTIFY_DISCONNECTED = 2,    // no record
    EXE_SOCK_NOTIFY_READ = 4,
    EXE_SOCK_NOTIFY_WRITE_DONE = 5,
};

// Winsock error numbers that callers test.
enum : int {
    EXE_SOCK_EINTR = 10004,
    EXE_SOCK_EACCES = 10013,
    EXE_SOCK_EINVAL = 10022,
    EXE_SOCK_EMFILE = 10024,
    EXE_SOCK_EWOULDBLOCK = 10035,
    EXE_SOCK_EINPROGRESS = 10036,
    EXE_SOCK_EALREADY = 10037,
    EXE_SOCK_EAFNOSUPPORT = 10047,
    EXE_SOCK_EADDRINUSE = 10048,
    EXE_SOCK_EADDRNOTAVAIL = 10049,
    EXE_SOCK_ENETDOWN = 10050,
    EXE_SOCK_ENETUNREACH = 10051,
    EXE_SOCK_ECONNABORTED = 10053,
    EXE_SOCK_ECONNRESET = 10054,
    EXE_SOCK_ENOBUFS = 10055,
    EXE_SOCK_EISCONN = 10056,
    EXE_SOCK_ENOTCONN = 10057,
    EXE_SOCK_ESHUTDOWN = 10058,
    EXE_SOCK_ETIMEDOUT = 10060,
    EXE_SOCK_ECONNREFUSED = 10061,
    EXE_SOCK_EHOSTUNREACH = 10065,
};
int ExeSocketErrorFromErrno(int err);

struct ExeSocketConnectRecord {
    uintptr_t param;
    uint32_t zero;
    uint8_t local[24];  // zero
    ExeAddr peer;       // zero on failure
    uint32_t firstByte; // first byte of the initial data, 0 when none
    int error;          // Winsock error of a failed connect (0 when connected)
};

struct ExeSocketDataRecord {
    uint32_t zero0;
    uint32_t zero1;
    const uint8_t *data;
    uint32_t bytes;
    uint32_t consumed;  // set by the procedure; 0 on entry
};

struct ExeSocketWriteRecord {
    uintptr_t param;
    uint32_t zero0;
    const void *data;
    uint32_t bytes;
    uint32_t zero1;
};

// Returns non-zero to go on, 0 to drop the socket. The user word belongs to
// the procedure; its address comes with every notification.
using ExeSocketNotifyProc = int (*)(ExeSocket *sock, uint32_t code, void *record, uintptr_t *userWord);

// Bytes one read notification carries at most, unless the owner raises it.
inline constexpr uint32_t EXE_SOCK_RECV_BUFFER_BYTES = 2920;
// The most an owner may raise it to.
inline constexpr uint32_t EXE_SOCK_RECV_BUFFER_MAX = 64 * 1024;
// Bytes a socket may hold unsent (the peer is not reading them): a write that
// would pass this drops the connection.
inline constexpr uint32_t EXE_SOCK_SEND_QUEUE_MAX = 8u << 20;

// Returns 0, or the error of the connect call (EXE_SOCK_EWOULDBLOCK is the
// normal case: the outcome arrives as notification 0 or 1). On any other
// error no socket remains and no notification follows.
int ExeSocketConnect(uint32_t *socketId, const ExeAddr *addr, ExeSocketNotifyProc proc, uintptr_t param,
                   const void *initialData, uint32_t initialBytes, uint32_t sendBufferBytes,
                   uint32_t recvBufferBytes);
// Ends the pending connect of socket `socketId`, or with id 0 of every socket of `proc`.
void ExeSocketAbortConnect(ExeSocketNotifyProc proc, uint32_t socketId);
// 1 when accepted (sent or queued), 0 when the socket is disconnected.
int ExeSocketWrite(ExeSocket *sock, const void *data, uint32_t bytes);
// As ExeSocketWrite; notification 5 reports when the bytes before it are handed on.
int ExeSocketWriteNotify(ExeSocket *sock, const void *data, uint32_t bytes, uintptr_t param);
void ExeSocketDisconnect(ExeSocket *sock, bool notify);
void ExeSocketDestroy(ExeSocket *sock);
void ExeSocketSetNagle(ExeSocket *sock, bool enable);
// While paused nothing more is read from the socket, so TCP slows the peer;
// a connection the peer ends is still reported. Any thread may call it.
void ExeSocketPauseRead(ExeSocket *sock, bool paused);
// Lets one read notification carry up to `bytes` (at most
// EXE_SOCK_RECV_BUFFER_MAX): a bulk transfer then costs one receive call per
// several packets. Call from the socket's own notifications.
void ExeSocketSetReadBytes(ExeSocket *sock, uint32_t bytes);
// Not supported.
void ExeSocketSetNotifyProc(ExeSocket *sock, ExeSocketNotifyProc proc);

uint32_t ExeSocketGetId(const ExeSocket *sock);
uint32_t ExeSocketGetMessage(const ExeSocket *sock);

// Stops the "W9xSock" thread (the executive's destroy calls it).
void ExeSocketShutdown();
// True while a live socket still has a notification procedure.
bool ExeSocketHasNotifyProcs();
// Test hook: the next socket id handed out.
void ExeSocketSetNextId(uint32_t id);
