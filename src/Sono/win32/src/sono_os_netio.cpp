/*
 * Builds whole transfers from single socket calls: it sends or receives a full buffer, or reads
 * one text line, by calling SonoNetIoSend or SonoNetIoReceive until done. Interrupted calls are
 * repeated, and other negative codes end the loop through a result code. The progress counts are
 * updated after each piece, so a caller told to try later knows where to go on. It also turns a
 * host into an address, going to the name look-up only when the text is not a dotted address.
 */
#include "Sono/win32/src/sono_os_socket.h"  // Winsock before anything that may bring windows.h

#include "Sono/win32/src/sono_os_netio.h"

#include <mutex>

#include "Sono/win32/src/sono_os_netname.h"

namespace {

std::mutex s_lookupLock;  // look-ups one at a time

SonoResult Failure(int64_t n) {
    return n == SONO_NET_IO_WOULD_BLOCK ? SONO_RESULT_NET_WOULD_BLOCK : SONO_RESULT_NET_SOCKET;
}

}  // namespace

SonoResult SonoNetAddressOf(const char *host, uint32_t *outAddress) {
    in_addr address{};
    // A dotted address needs no look-up, so it neither waits for the lock nor takes a thread.
    if (inet_pton(AF_INET, host, &address) == 1) {
        *outAddress = address.s_addr;
        return SONO_RESULT_OK;
    }
    // Held for the whole look-up, so a caller may wait out the time-out of the one before it as
    // well as its own.
    std::lock_guard<std::mutex> guard(s_lookupLock);
    return SonoNetResolveHost(host, outAddress);
}

SonoResult SonoNetSendAll(SonoSocket socket, const void *data, uint32_t length, uint32_t *outSent) {
    if (outSent)
        *outSent = 0;
    if (socket < 0)
        return SONO_RESULT_NET_SOCKET;
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t sent = 0;
    // One send may take only part of the data: if 300 of 1000 bytes go, the next call starts at p
    // + 300 with 700 left. A length of 0 succeeds without a call.
    while (sent < length) {
        const int64_t n = SonoNetIoSend(socket, p + sent, length - sent);
        if (n == SONO_NET_IO_RETRY)
            continue;
        if (n < 0)
            return Failure(n);
        sent += uint32_t(n);
        if (outSent)
            *outSent = sent;
    }
    return SONO_RESULT_OK;
}

SonoResult SonoNetReceiveAll(SonoSocket socket, void *buffer, uint32_t size, uint32_t *outReceived) {
    if (outReceived)
        *outReceived = 0;
    if (socket < 0)
        return SONO_RESULT_NET_SOCKET;
    if (!buffer || size == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    auto *p = static_cast<uint8_t *>(buffer);
    uint32_t got = 0;
    while (got < size) {
        const int64_t n = SonoNetIoReceive(socket, p + got, size - got);
        if (n == SONO_NET_IO_RETRY)
            continue;
        if (n < 0)
            return Failure(n);
        // Zero bytes means the peer closed. The count in outReceived still tells how much arrived
        // before that.
        if (n == 0)
            return SONO_RESULT_END_OF_DATA;
        got += uint32_t(n);
        if (outReceived)
            *outReceived = got;
    }
    return SONO_RESULT_OK;
}

SonoResult SonoNetReadLine(SonoSocket socket, char *buffer, uint32_t size) {
    if (!buffer || size == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    buffer[0] = 0;
    if (socket < 0)
        return SONO_RESULT_NET_SOCKET;
    uint32_t stored = 0;
    for (;;) {
        char c = 0;
        // Reads one byte at a time so that nothing after the newline is taken from the socket;
        // what follows the line is left for the next reader.
        const int64_t n = SonoNetIoReceive(socket, &c, 1);
        if (n == SONO_NET_IO_RETRY)
            continue;
        if (n == SONO_NET_IO_WOULD_BLOCK)
            return SONO_RESULT_NET_WOULD_BLOCK;
        if (n <= 0 || c == '\n')
            break;
        if (c == '\r')
            continue;
        // Characters past the end are read and dropped, so the rest of a long line does not turn
        // up as the next one.
        if (stored < size)
            buffer[stored++] = c;
    }
    // With size 4 and the line abcdef, stored reaches 4 and the terminator replaces the d, leaving
    // abc.
    buffer[stored < size ? stored : size - 1] = 0;
    return SONO_RESULT_OK;
}
