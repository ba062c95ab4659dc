#include "Sono/src/sono_output.h"

#include <cstring>
#include <mutex>
#include <new>

#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_systemi.h"

SonoOutput::SonoOutput(SonoSystem *owner)
    : state{this, nullptr, SonoOutputMixerRead}, description{}, pool2d(nullptr), pool3d(nullptr), system(owner),
      recording(false), recordSound(nullptr), recordPosition(0), recordLoop(false), recordRingRead(0),
      recordRingLength(0), recordFormat(0), recordRate(0), recordResample(false), recordResampler(nullptr),
      recordBuffer(nullptr), recordBlockLength(0), mixerUnit(nullptr), units{}, unitCount(0), hardware2d(0),
      hardware3d(0), hardwareTotal(0), driversRead(false), recordDriversRead(false) {
    SonoLinkInit(&units);
}

SonoOutput::~SonoOutput() = default;

void SonoOutput::Release() {
    this->~SonoOutput();
    SONO_FREE(this);
}

SonoResult SonoOutput::GetFreeVoice(uint32_t mode, SonoRealChannel **outVoice, int32_t count, bool allowReserved) {
    if (!outVoice)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoChannelPool *pool = (mode & SONO_MODE_3D) ? pool3d : pool2d;
    if (!pool)
        return SONO_RESULT_NO_FREE_CHANNEL;
    int32_t claimed = 0;
    return pool->Claim(outVoice, -1, count, &claimed, allowReserved);
}

SonoOutput *SonoOutputCreate(const SonoOutputDescription *description, SonoSystem *system) {
    size_t size = sizeof(SonoOutput);
    if (description->stateSize > 0 && static_cast<size_t>(description->stateSize) > size)
        size = static_cast<size_t>(description->stateSize);
    void *block = SONO_CALLOC(static_cast<uint32_t>(size));
    if (!block)
        return nullptr;
    SonoOutput *output = new (block) SonoOutput(system);
    output->description = *description;
    SonoLinkInit(&output->description.link);
    return output;
}

SonoResult SonoOutputMix(SonoOutput *output, void *buffer, uint32_t samples) {
    if (!output || !output->state.readFromMixer)
        return SONO_RESULT_NOT_INITIALISED;
    return output->state.readFromMixer(&output->state, buffer, samples);
}

SonoResult SonoOutputMixerRead(SonoOutputState *state, void *buffer, uint32_t length) {
    if (!state || !buffer || length == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoOutput *output = state->instance;
    SonoSystem *system = output ? output->system : nullptr;
    if (!system || !system->soundCardUnit)
        return SONO_RESULT_BAD_ARGUMENT;
    int32_t channels = 0;
    int32_t format = 0;
    SonoResult result = SonoSystemGetSoftwareFormat(system, nullptr, &format, &channels, nullptr, nullptr, nullptr);
    if (result != SONO_RESULT_OK)
        return result;
    uint32_t frameBytes = 0;
    result = SonoBytesFromSamples(1, &frameBytes, channels, format);
    if (result != SONO_RESULT_OK)
        return result;

    SonoCpuMeterStart(&system->cpuDsp);
    {
        // The graph's request lock comes before its graph lock everywhere.
        std::lock_guard<std::recursive_mutex> requests(system->graph.requestLock);
        std::lock_guard<std::recursive_mutex> mix(system->graph.graphLock);
        uint8_t *out = static_cast<uint8_t *>(buffer);
        uint32_t left = length;
        while (left > 0 && result == SONO_RESULT_OK) {
            system->mixing = true;
            uint32_t chunk = left < system->dspBlockLength ? left : system->dspBlockLength;
            result = DspGraphMix(&system->graph, system->soundCardUnit, out, chunk, channels);
            system->mixing = false;
            out += static_cast<size_t>(chunk) * frameBytes;
            left -= chunk;
        }
        if (result == SONO_RESULT_OK && output->description.postMix)
            result = output->description.postMix(state, buffer, length);
    }
    SonoCpuMeterStop(&system->cpuDsp, 95);
    if (result != SONO_RESULT_OK)
        return result;

    system->mixerClock += length;
    SonoGlobals *globals = SonoGetGlobals();
    if (system->sampleRate > 0) {
        // Milliseconds in 32.32 fixed point.
        globals->mixClock += (static_cast<uint64_t>(system->dspBlockLength) * 1000u << 32) /
                             static_cast<uint64_t>(system->sampleRate);
    }
    SonoOsGetMilliseconds(&globals->lastMixTime);
    return SONO_RESULT_OK;
}
