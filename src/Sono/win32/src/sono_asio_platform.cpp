// ASIO drivers on Linux: there are none. The platform's table lists nothing,
// and objects come from the component-object emulation, whose in-process
// server is the maker of the table in use (one a test set).
#include <cstdint>

#include "Sono/win32/src/sono_asiolist.h"
#include "Sono/win32/src/sono_com.h"

namespace {

bool NoKey(int32_t, char *, size_t) {
    return false;
}
bool NoValue(const char *, const char *, char *, size_t) {
    return false;
}
bool NoPath(const char *, char *, size_t) {
    return false;
}
bool NoFile(const char *) {
    return false;
}
int32_t NoObject(const uint8_t *, CAsioDriver **out) {
    *out = nullptr;
    return -1;
}

const AsioPlatform s_none = {NoKey, NoValue, NoKey, NoPath, NoFile, NoObject};

int32_t AsioHost(const uint8_t classId[16], const uint8_t *, void **out) {
    CAsioDriver *driver = nullptr;
    const int32_t r = AsioCurrentPlatform().create(classId, &driver);
    *out = driver;
    return r;
}

}  // namespace

const AsioPlatform *AsioSystemPlatform() {
    return &s_none;
}

int32_t AsioCreateDriver(const uint8_t classId[16], CAsioDriver **out) {
    SonoComSetServer(AsioHost);
    void *object = nullptr;
    const int32_t r = CoCreateInstance(classId, nullptr, SONO_COM_INPROC_SERVER, classId, &object);
    *out = static_cast<CAsioDriver *>(object);
    return r;
}
