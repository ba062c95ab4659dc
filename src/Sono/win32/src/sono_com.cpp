/*
 * Keeps a process-wide server pointer and a per-thread initialisation count; creating an object
 * checks the count first, then passes the request to the server, which fills the result.
 */
#include "Sono/win32/src/sono_com.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Sono/win32/src/sono_asiolist.h"

namespace {

std::atomic<SonoComServer> s_server{nullptr};
thread_local int32_t t_initialised = 0;

}  // namespace

void SonoComSetServer(SonoComServer server) {
    s_server.store(server);
}

int32_t CoInitialize(void *) {
    return t_initialised++ == 0 ? SONO_COM_S_OK : SONO_COM_S_FALSE;
}

void CoUninitialize() {
    // An unmatched call is ignored: a count of -1 would pass the zero test in CoCreateInstance as
    // initialised.
    if (t_initialised > 0)
        --t_initialised;
}

int32_t SonoComInitCount() {
    return t_initialised;
}

int32_t CoCreateInstance(const uint8_t classId[16], void *outer, uint32_t context, const uint8_t interfaceId[16],
                         void **out) {
    if (!out || !classId || !interfaceId)
        return SONO_COM_E_INVALIDARG;
    *out = nullptr;
    if (t_initialised == 0)
        return SONO_COM_E_NOTINITIALISED;
    // Read once, so a server replaced on another thread cannot become null between the test and
    // the call.
    const SonoComServer server = s_server.load();
    if (outer || !(context & SONO_COM_INPROC_SERVER) || !server)
        return SONO_COM_E_NOTREGISTERED;
    return server(classId, interfaceId, out);
}

int32_t CLSIDFromString(const char16_t *text, uint8_t out[16]) {
    std::memset(out, 0, 16);
    if (!text)
        return SONO_COM_E_INVALIDARG;
    char narrow[40];
    size_t n = 0;
    // Stops after 39 characters, leaving room for the terminator; a braced id has 38, and longer
    // text still has a character at text[n].
    for (; text[n] && n < sizeof(narrow) - 1; ++n) {
        // Tested before narrowing, which would turn 0x0130 into 0x30, a valid digit 0.
        if (text[n] > 0x7F)
            return SONO_COM_E_INVALIDARG;
        narrow[n] = char(text[n]);
    }
    if (text[n])
        return SONO_COM_E_INVALIDARG;
    narrow[n] = 0;
    return AsioParseClassId(narrow, out) ? SONO_COM_S_OK : SONO_COM_E_INVALIDARG;
}

void CoTaskMemFree(void *block) {
    std::free(block);
}
