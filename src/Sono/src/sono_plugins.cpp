// The built-in plug-ins every platform has, in the order a system registers
// them after the platform's outputs: the device-less outputs, then codecs,
// then DSP units, then the user reader codec. The order of the codecs is the
// order in which sound creation tries them.
#include "Sono/src/dspdelay.h"
#include "Sono/src/dspdynamics.h"
#include "Sono/src/dspfilter.h"
#include "Sono/src/dsposcillator.h"
#include "Sono/src/dsppitchshift.h"
#include "Sono/src/dspreverb.h"
#include "Sono/src/dspsfxreverb.h"
#include "Sono/src/sono_codec.h"
#include "Sono/src/sono_codec_tag.h"
#include "Sono/src/sono_codec_user.h"
#include "Sono/src/sono_codec_wav.h"
#include "Sono/src/sono_output_nosound.h"
#include "Sono/src/sono_output_wavwriter.h"
#include "Sono/src/sono_pluginfactory.h"

namespace {

// Each builder hands back its description as a plain const void pointer, so functions that
// describe codecs, outputs and DSP units can all sit in the same column of the table below.
const void *BuildRawCodec() {
    return SonoRawCodecGetDescription();
}

const void *BuildTagCodec() {
    return SonoTagCodecGetDescription();
}

const void *BuildWavCodec() {
    return SonoWavCodecGetDescription();
}

const void *BuildUserCodec() {
    return SonoUserReaderCodecGetDescription();
}

const void *BuildWavWriter() {
    return SonoOutputWavWriterGetDescription();
}

const void *BuildNoSound() {
    return SonoOutputNoSoundGetDescription();
}

const void *BuildNoSoundNrt() {
    return SonoOutputNoSoundNrtGetDescription();
}

// The getter is a template argument and not a parameter, so each instantiation is a separate
// function that takes nothing, as the table needs. A pointer to a getter that returns a
// DspDescription has another function type and could not be stored there directly.
template <const DspDescription *(*Get)()>
const void *Dsp() {
    return Get();
}

}  // namespace

// The number in the third column is distinct only within one kind: 2 is both the NoSound output
// and the oscillator, and 19 both the simple lowpass and the user reader codec. A new row needs a
// number its own kind does not use yet. A const array at namespace scope is visible to other files
// only through an earlier extern declaration.
const SonoBuiltinPlugin g_sonoBuiltinPlugins[] = {
    {SONO_PLUGIN_OUTPUT, "Sono WavWriter Output - Non real-time", 5, BuildWavWriter},
    {SONO_PLUGIN_OUTPUT, "Sono NoSound Output", 2, BuildNoSound},
    {SONO_PLUGIN_OUTPUT, "Sono NoSound Output - Non real-time", 4, BuildNoSoundNrt},
    {SONO_PLUGIN_CODEC, "Sono Tag Reader Codec", 1000, BuildTagCodec},
    {SONO_PLUGIN_CODEC, "Sono Wav Codec", 20, BuildWavCodec},
    {SONO_PLUGIN_CODEC, "Sono Raw Codec", 16, BuildRawCodec},
    {SONO_PLUGIN_DSP, "Sono Oscillator", 2, Dsp<SonoDspOscillatorGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Lowpass", 3, Dsp<SonoDspLowpassGetDescription>},
    {SONO_PLUGIN_DSP, "Sono IT Lowpass", 4, Dsp<SonoDspItLowpassGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Lowpass Simple", 19, Dsp<SonoDspLowpassSimpleGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Highpass", 5, Dsp<SonoDspHighpassGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Echo", 6, Dsp<SonoDspEchoGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Flange", 7, Dsp<SonoDspFlangeGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Distortion", 8, Dsp<SonoDspDistortionGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Normalize", 9, Dsp<SonoDspNormalizeGetDescription>},
    {SONO_PLUGIN_DSP, "Sono ParamEQ", 10, Dsp<SonoDspParamEqGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Pitch Shifter", 11, Dsp<SonoDspPitchShiftGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Chorus", 12, Dsp<SonoDspChorusGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Reverb", 13, Dsp<SonoDspReverbGetDescription>},
    {SONO_PLUGIN_DSP, "Sono IT Echo", 16, Dsp<SonoDspItEchoGetDescription>},
    {SONO_PLUGIN_DSP, "Sono Compressor", 17, Dsp<SonoDspCompressorGetDescription>},
    {SONO_PLUGIN_DSP, "SFX Reverb", 18, Dsp<SonoDspSfxReverbGetDescription>},
    {SONO_PLUGIN_CODEC, "Sono User Reader Codec", 19, BuildUserCodec},
};
// Worked out here because sizeof needs the array's full bound, which the initialiser above
// supplies. Adding or removing a row changes the count by itself.
const int32_t g_sonoBuiltinPluginCount = sizeof(g_sonoBuiltinPlugins) / sizeof(g_sonoBuiltinPlugins[0]);
