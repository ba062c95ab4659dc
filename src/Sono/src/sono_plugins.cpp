// The built-in plug-ins in the order a system registers them: outputs first,
// then codecs, then DSP units, then the user reader codec. The order of the
// codecs is the order in which sound creation tries them.
#include "Sono/src/sono_output_nosound.h"
#include "Sono/src/sono_output_wavwriter.h"
#include "Sono/src/sono_pluginfactory.h"

namespace {

const void *BuildWavWriter() {
    return SonoOutputWavWriterGetDescription();
}

const void *BuildNoSound() {
    return SonoOutputNoSoundGetDescription();
}

const void *BuildNoSoundNrt() {
    return SonoOutputNoSoundNrtGetDescription();
}

}  // namespace

// DirectSound and ASIO have no counterpart on this platform and are never
// offered; the other entries without a builder are filled in as their
// plug-ins are built.
const SonoBuiltinPlugin g_sonoBuiltinPlugins[] = {
    {SONO_PLUGIN_OUTPUT, "Sono DirectSound Output", 6, nullptr},
    {SONO_PLUGIN_OUTPUT, "Sono WinMM Output", 7, nullptr},
    {SONO_PLUGIN_OUTPUT, "Sono WASAPI Output", 9, nullptr},
    {SONO_PLUGIN_OUTPUT, "Sono ASIO Output", 10, nullptr},
    {SONO_PLUGIN_OUTPUT, "Sono OpenAL Output", 8, nullptr},
    {SONO_PLUGIN_OUTPUT, "Sono WavWriter Output - Non real-time", 5, BuildWavWriter},
    {SONO_PLUGIN_OUTPUT, "Sono NoSound Output", 2, BuildNoSound},
    {SONO_PLUGIN_OUTPUT, "Sono NoSound Output - Non real-time", 4, BuildNoSoundNrt},
    {SONO_PLUGIN_CODEC, "Sono Tag Reader Codec", 1000, nullptr},
    {SONO_PLUGIN_CODEC, "Sono Wav Codec", 20, nullptr},
    {SONO_PLUGIN_CODEC, "Sono Raw Codec", 16, nullptr},
    {SONO_PLUGIN_DSP, "Sono Oscillator", 2, nullptr},
    {SONO_PLUGIN_DSP, "Sono Lowpass", 3, nullptr},
    {SONO_PLUGIN_DSP, "Sono IT Lowpass", 4, nullptr},
    {SONO_PLUGIN_DSP, "Sono Lowpass Simple", 19, nullptr},
    {SONO_PLUGIN_DSP, "Sono Highpass", 5, nullptr},
    {SONO_PLUGIN_DSP, "Sono Echo", 6, nullptr},
    {SONO_PLUGIN_DSP, "Sono Flange", 7, nullptr},
    {SONO_PLUGIN_DSP, "Sono Distortion", 8, nullptr},
    {SONO_PLUGIN_DSP, "Sono Normalize", 9, nullptr},
    {SONO_PLUGIN_DSP, "Sono ParamEQ", 10, nullptr},
    {SONO_PLUGIN_DSP, "Sono Pitch Shifter", 11, nullptr},
    {SONO_PLUGIN_DSP, "Sono Chorus", 12, nullptr},
    {SONO_PLUGIN_DSP, "Sono Reverb", 13, nullptr},
    {SONO_PLUGIN_DSP, "Sono IT Echo", 16, nullptr},
    {SONO_PLUGIN_DSP, "Sono Compressor", 17, nullptr},
    {SONO_PLUGIN_DSP, "SFX Reverb", 18, nullptr},
    {SONO_PLUGIN_CODEC, "Sono User Reader Codec", 19, nullptr},
};
const int32_t g_sonoBuiltinPluginCount = sizeof(g_sonoBuiltinPlugins) / sizeof(g_sonoBuiltinPlugins[0]);
