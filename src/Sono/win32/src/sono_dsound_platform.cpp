// The DirectSound runtime of this platform: there is no DirectSound here, so
// nothing loads and the output reports the library as missing.
#include "Sono/win32/src/sono_dsound_api.h"

namespace {

void *NoLoad(const char *) {
    return nullptr;
}
void *NoResolve(void *, const char *) {
    return nullptr;
}
void NoFree(void *) {}
const char *NoDirectory() {
    return "";
}
const DSoundRuntime s_none = {NoLoad, NoResolve, NoFree, NoDirectory, nullptr};

}  // namespace

const DSoundRuntime *DSoundPlatformRuntime() {
    return &s_none;
}
