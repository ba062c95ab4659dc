// The outputs the library offers on Windows: DirectSound on the system's
// dsound.dll, WinMM and WASAPI on the system's own calls, ASIO on the drivers
// the registry lists, and the OpenAL runtime when one is installed.
#include "Sono/src/sono_output_openal.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/win32/src/sono_output_asio.h"
#include "Sono/win32/src/sono_output_dsound.h"
#include "Sono/win32/src/sono_output_wasapi.h"
#include "Sono/win32/src/sono_output_winmm.h"

namespace {

const void *BuildDSound() {
    return DSoundGetDescription();
}

const void *BuildWinmm() {
    return WinmmGetDescription();
}

const void *BuildWasapi() {
    return WasapiGetDescription();
}

const void *BuildAsio() {
    return AsioGetDescription();
}

const void *BuildOpenAl() {
    return OpenAlGetDescription();
}

}  // namespace

const SonoBuiltinPlugin g_sonoPlatformOutputs[] = {
    {SONO_PLUGIN_OUTPUT, "Sono DirectSound Output", 6, BuildDSound},
    {SONO_PLUGIN_OUTPUT, "Sono WinMM Output", 7, BuildWinmm},
    {SONO_PLUGIN_OUTPUT, "Sono WASAPI Output", 9, BuildWasapi},
    {SONO_PLUGIN_OUTPUT, "Sono ASIO Output", 10, BuildAsio},
    {SONO_PLUGIN_OUTPUT, "Sono OpenAL Output", 8, BuildOpenAl},
};
const int32_t g_sonoPlatformOutputCount = sizeof(g_sonoPlatformOutputs) / sizeof(g_sonoPlatformOutputs[0]);
