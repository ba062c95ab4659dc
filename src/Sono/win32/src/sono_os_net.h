#pragma once
// The sound library's TCP layer: start-up, name look-up with a time-out,
// connect with a time-out, listening and accepting, and loops that send or
// receive a whole buffer, with socket failures turned into result codes.

#include <cstdint>

#include "Sono/src/sono_common.h"

typedef int SonoSocket;
constexpr SonoSocket SONO_SOCKET_NONE = -1;
constexpr uint32_t SONO_NET_DEFAULT_TIMEOUT_MS = 5000;

SonoResult SonoNetStartup();
SonoResult SonoNetCleanup();
// The time-out of look-ups, connects and of every receive and send on a
// connected socket (a peer that stops answering never hangs the caller).
void SonoNetSetTimeout(uint32_t milliseconds);
uint32_t SonoNetGetTimeout();
// Host names are looked up by this function (null: the system's resolver);
// it answers 0 and fills the IPv4 address in network order, or fails.
typedef SonoResult (*SonoNetResolver)(const char *host, uint32_t *outAddress);
void SonoNetSetResolver(SonoNetResolver resolver);

// 42 no socket, 52 look-up timed out, 23 no such host, 50 refused or timed out.
SonoResult SonoNetConnect(const char *host, uint16_t port, SonoSocket *outSocket);
// A non-blocking socket listening on every address (port 0: any free port).
SonoResult SonoNetListen(uint16_t port, SonoSocket *outSocket);
uint16_t SonoNetLocalPort(SonoSocket socket);
// The accepted socket is non-blocking like its listener. 53 with none waiting.
SonoResult SonoNetAccept(SonoSocket listener, SonoSocket *outSocket);
SonoResult SonoNetClose(SonoSocket socket);
// Waits up to the time given for data (or the peer's close) on a socket;
// false when none came.
bool SonoNetWaitReadable(SonoSocket socket, uint32_t milliseconds);
// 53 when a non-blocking socket has no room, 51 for other failures.
SonoResult SonoNetSendAll(SonoSocket socket, const void *data, uint32_t length, uint32_t *outSent);
// 22 when the peer closes first (outReceived counts what came), 53 when a
// non-blocking socket has no data, 51 for other failures and time-outs.
SonoResult SonoNetReceiveAll(SonoSocket socket, void *buffer, uint32_t size, uint32_t *outReceived);
// One line, carriage returns dropped, cut to size - 1 characters and
// terminated; a closed connection or failure ends the line.
SonoResult SonoNetReadLine(SonoSocket socket, char *buffer, uint32_t size);
