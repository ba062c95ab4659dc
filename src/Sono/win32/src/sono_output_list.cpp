// The outputs the library offers on Linux. DirectSound and ASIO have no
// counterpart here and are never offered; the WinMM and WASAPI outputs play
// through ALSA, the OpenAL output through the OpenAL runtime loaded when
// first asked for.
#include "Sono/src/sono_output_openal.h"
#include "Sono/src/sono_pluginfactory.h"
#include "Sono/win32/src/sono_output_wasapi.h"
#include "Sono/win32/src/sono_output_winmm.h"

namespace {

const void *BuildWinmm() {
    return WinmmGetDescription();
}

const void *BuildWasapi() {
    return WasapiGetDescription();
}

const void *BuildOpenAl() {
    return OpenAlGetDescription();
}

}  // namespace

const SonoBuiltinPlugin g_sonoPlatformOutputs[] = {
    {SONO_PLUGIN_OUTPUT, "Sono DirectSound Output", 6, nullptr},
    {SONO_PLUGIN_OUTPUT, "Sono WinMM Output", 7, BuildWinmm},
    {SONO_PLUGIN_OUTPUT, "Sono WASAPI Output", 9, BuildWasapi},
    {SONO_PLUGIN_OUTPUT, "Sono ASIO Output", 10, nullptr},
    {SONO_PLUGIN_OUTPUT, "Sono OpenAL Output", 8, BuildOpenAl},
};
const int32_t g_sonoPlatformOutputCount = sizeof(g_sonoPlatformOutputs) / sizeof(g_sonoPlatformOutputs[0]);
