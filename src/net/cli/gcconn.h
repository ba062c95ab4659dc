// Finding the login server, choosing one of its addresses, opening the login
// client's TCP connections (login server and game servers) with a fixed
// number of retries, and turning socket notifications into network events
// for the client's event context.
#pragma once
#include <cstdint>

#include "base/os/exe/exelookup.h"

struct ExeSocket;
struct GcConn;

enum : uint32_t {
    GC_CONN_TYPE_GAME = 0,
    GC_CONN_TYPE_AUTH = 3,
};

inline constexpr uint32_t GC_BUILD = 37043;
inline constexpr uint32_t GC_PROGRAM_ID = 1;
inline constexpr uint32_t GC_DEFAULT_PORT = 6112;
inline constexpr uint32_t GC_LOGIN_HELLO_BYTES = 16;
inline constexpr uint32_t GC_GAME_HELLO_BYTES = 64;
inline constexpr uint32_t GC_LAST_ADDRESS_MAX_AGE = 43200;  // seconds

// Network events posted to the client's event context.
enum : uint32_t {
    GC_NET_CONNECT_FAILED = 4,  // data: u32 type
    GC_NET_CONNECTED = 5,       // data: GcConnectedRecord
    GC_NET_CLOSED = 6,          // origin: connection id
    GC_NET_DESTROY = 7,         // origin: connection id (posted by the event handler)
    GC_NET_DATA = 8,            // origin: connection id; data: the bytes
    GC_NET_LOOKUP_DONE = 9,
};

// Status of GcConnGetStatus besides 0.
inline constexpr int GC_STATUS_PENDING = -1;
inline constexpr int GC_ERROR_NO_ADDRESS = 26;
inline constexpr int GC_ERROR_UNREACHABLE = 58;

// Posted with code 5. In-process only: it carries pointers.
struct GcConnectedRecord {
    ExeSocket *sock;
    GcConn *conn;
    ExeAddr addr;
    uint32_t type;
    uint32_t connId;
    uint8_t random[20];
};

void GcConnInit(uint32_t port);
// Group 1 keeps the current group; a null address keeps the remembered one.
bool GcConnSelectGroup(uint32_t group, const ExeAddr *lastAddr);
void GcConnAuthStart();
void GcConnGameStart(uint32_t type, const ExeAddr &addr, const void *hello, uint32_t bytes);
int GcConnGetStatus();
// The last login-server connection attempt connected: a status of 58 then
// means its connection ended (refused bytes, a close), not that no server
// answered.
bool GcConnAuthWasReached();
void GcConnClose(uint32_t type);
void GcConnRelease(GcConn *conn);
// The connected announcement reached the event handler, which now holds the
// record's reference.
void GcConnSetBound(GcConn *conn);
// Drops the references of announcements that were never handled (shutdown).
void GcConnReleaseUnbound();
void GcConnShutdown();
void GcConnWait();
// Received bytes a connection may have waiting in the event queue before
// reading stops; reading resumes when half of them have been handled.
inline constexpr uint32_t GC_CONN_UNDELIVERED_MAX = 1u << 20;
// A data event of the connection was handled (or dropped).
void GcConnDelivered(uint32_t connId, uint32_t bytes);
uint32_t GcConnGetId(const GcConn *conn);
// A connection made but never keyed counts as a failed attempt. True when a
// retry has started (a new record to the same address with the same initial
// data, which takes over the retries left); otherwise code 4 is posted and the
// remembered address forgotten. The caller closes the connection either way.
bool GcConnKeyFailed(GcConn *conn);
uint32_t GcConnGetPort();
// The login server the client tries, for messages: the address named by
// the authsrv option, else the name looked up and the port.
void GcConnDescribeServer(char16_t *out, uint32_t chars);

// The authsrv option: a dotted address with an optional port.
bool GcApiSetServerAddress(const char16_t *text);
// The fqdn option (trailing dot on the looked-up name).
void GcConnSetFqdn(bool on);

// The stored last login-server address: zero when absent, unreadable or
// 12 hours old.
ExeAddr GcConnLoadLastAddress();
void GcConnStoreLastAddress(const ExeAddr &addr);
void GcConnForgetLastAddress();

// Test hooks.
uint32_t GcConnGetLiveCount();
void GcConnSetNextId(uint32_t id);
// The stored address is read again at the next load.
void GcConnReloadLastAddressForTest();
// Takes a connection id the way a record does (skipping ids in use and 0).
uint32_t GcConnTakeIdForTest();
