/*
 * Creates output objects from a driver description and feeds them mixed sound on request. An
 * output asks for frames through its state's readFromMixer, which starts out as
 * SonoOutputMixerRead; that takes the graph's two locks, moves captured frames into the record
 * sound, mixes block by block into the caller's buffer and then runs the postMix hook. Recording
 * passes from RecordTick, which works out how much is new, to RecordUpdate, which cuts it into
 * chunks, and RecordRingRead, which turns ring bytes into floats. The ring and sound positions
 * stay on the output between calls.
 */
#include "Sono/src/sono_output.h"

#include <cstring>
#include <mutex>
#include <new>

#include "Sono/src/dspsoundcard.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"

// The state handed to driver callbacks points back to this object, which is how
// SonoOutputMixerRead finds its output and system again.
SonoOutput::SonoOutput(SonoSystem *owner)
    : state{this, nullptr, SonoOutputMixerRead}, description{}, pool2d(nullptr), pool3d(nullptr), system(owner),
      recording(false), recordSound(nullptr), recordPosition(0), recordLoop(false), recordRingRead(0),
      recordRingLength(0), recordFormat(0), recordRate(0), recordResample(false), recordResampler(nullptr),
      recordBuffer(nullptr), recordBlockLength(0), mixerUnit(nullptr), units{}, unitCount(0), hardware2d(0),
      hardware3d(0), hardwareTotal(0), driversRead(false), recordDriversRead(false) {
    SonoLinkInit(&units);
}

SonoOutput::~SonoOutput() = default;

// The object was built by placement new in a SONO_CALLOC block, so it is destroyed and freed in
// two steps; a plain delete would not match the allocation. Nothing may touch the output
// afterwards.
void SonoOutput::Release() {
    this->~SonoOutput();
    SONO_FREE(this);
}

SonoResult SonoOutput::GetFreeVoice(uint32_t mode, SonoRealChannel **outVoice, int32_t count, bool allowReserved) {
    if (!outVoice)
        return SONO_RESULT_BAD_ARGUMENT;
    // The 3-D mode bit alone picks the pool. An output without that pool answers as if all its
    // voices were taken.
    SonoChannelPool *pool = (mode & SONO_MODE_3D) ? pool3d : pool2d;
    if (!pool)
        return SONO_RESULT_NO_FREE_CHANNEL;
    int32_t claimed = 0;
    return pool->Claim(outVoice, -1, count, &claimed, allowReserved);
}

SonoOutput *SonoOutputCreate(const SonoOutputDescription *description, SonoSystem *system) {
    size_t size = sizeof(SonoOutput);
    // stateSize is the size of the whole block, not an addition to SonoOutput, so a smaller value
    // has no effect. Whatever lies beyond SonoOutput stays zeroed, as the constructor does not
    // reach it.
    if (description->stateSize > 0 && static_cast<size_t>(description->stateSize) > size)
        size = static_cast<size_t>(description->stateSize);
    void *block = SONO_CALLOC(static_cast<uint32_t>(size));
    if (!block)
        return nullptr;
    SonoOutput *output = new (block) SonoOutput(system);
    output->description = *description;
    // The copy brought along the link pointers of the caller's description, so it gets a fresh
    // link of its own instead of pointing into that list.
    SonoLinkInit(&output->description.link);
    return output;
}

namespace {

// Reads samples frames of the record ring, from its read position on, as
// float frames of channels into out.
SonoResult RecordRingRead(SonoOutput *output, float *out, uint32_t samples, int32_t channels) {
    const int32_t format = output->recordFormat;
    uint32_t offset = 0, bytes = 0, frameBytes = 0;
    SonoResult r = SonoSamplesToBytes(output->recordRingRead, &offset, channels, format);
    if (r == SONO_RESULT_OK)
        r = SonoSamplesToBytes(samples, &bytes, channels, format);
    if (r == SONO_RESULT_OK)
        r = SonoSamplesToBytes(1, &frameBytes, channels, format);
    if (r != SONO_RESULT_OK)
        return r;
    if (!output->description.recordLock || frameBytes == 0)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    // A range that runs past the ring's end comes back as two pieces, the second from the ring's
    // start; an unused piece is null or has length 0.
    void *piece[2] = {};
    uint32_t length[2] = {};
    r = output->description.recordLock(&output->state, offset, bytes, &piece[0], &piece[1], &length[0], &length[1]);
    if (r != SONO_RESULT_OK)
        return r;
    float *at = out;
    for (int i = 0; i < 2; ++i) {
        if (!piece[i] || length[i] == 0)
            continue;
        if (format == SONO_FORMAT_PCM8) {  // devices give unsigned bytes; the conversion takes signed
            // Done in place in the locked ring memory: 128 (silence) becomes 0, 255 becomes 127
            // and 0 becomes the byte for -128.
            auto *p = static_cast<uint8_t *>(piece[i]);
            for (uint32_t k = 0; k < length[i]; ++k)
                p[k] = uint8_t(p[k] - 128u);
        }
        // Counts single values, not frames: 4096 bytes of 16-bit stereo are 1024 frames of 4
        // bytes, so 2048 values, and the second piece continues right behind them.
        const uint32_t count = length[i] / frameBytes * uint32_t(channels);
        DspConvert(at, piece[i], SONO_FORMAT_FLOAT, format, count, 1, 1, 1.0f);
        at += count;
    }
    if (output->description.recordUnlock)
        output->description.recordUnlock(&output->state, piece[0], piece[1], length[0], length[1]);
    // Moves on only after a successful read, so a refused lock leaves the same frames for the next
    // tick. In a ring of 1000, reading 200 frames from 900 leaves the position at 100. The length
    // must not be 0 here, which RecordTick checks.
    output->recordRingRead = (output->recordRingRead + samples) % output->recordRingLength;
    return SONO_RESULT_OK;
}

// Moves samples frames of the record ring into the target sound at the
// write position. The outputs record at the sound's own rate, so the ring
// is taken frame for frame.
SonoResult RecordUpdate(SonoOutput *output, uint32_t samples) {
    auto *sound = static_cast<SonoSound *>(output->recordSound);
    SonoSystem *system = output->system;
    if (!sound || !system || sound->channels <= 0 || sound->length == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    const int32_t channels = sound->channels;
    // Allocated at the first update and then kept; it holds one block of float frames, which is
    // why chunks below never exceed recordBlockLength.
    if (!output->recordBuffer) {
        output->recordBlockLength = system->dspBlockLength ? system->dspBlockLength : 1024;
        output->recordBuffer = static_cast<float *>(
            SONO_CALLOC(output->recordBlockLength * uint32_t(channels) * uint32_t(sizeof(float))));
        if (!output->recordBuffer)
            return SONO_RESULT_OUT_OF_MEMORY;
    }
    uint32_t frameBytes = 0;
    SonoResult r = SonoSamplesToBytes(1, &frameBytes, channels, sound->format);
    if (r != SONO_RESULT_OK || frameBytes == 0)
        return r != SONO_RESULT_OK ? r : SONO_RESULT_UNSUPPORTED_FORMAT;
    while (samples > 0) {
        // The position has to lie inside the sound before the unsigned subtraction below, which
        // would otherwise wrap to a huge chunk limit.
        if (output->recordPosition >= sound->length)
            output->recordPosition = 0;
        uint32_t chunk = samples < output->recordBlockLength ? samples : output->recordBlockLength;
        // A chunk also stops at the sound's end, so the end is met exactly: at position 900 of a
        // 1000-frame sound, a 512-frame chunk is cut to 100.
        if (chunk > sound->length - output->recordPosition)
            chunk = sound->length - output->recordPosition;
        r = RecordRingRead(output, output->recordBuffer, chunk, channels);
        if (r != SONO_RESULT_OK)
            return r;
        void *piece[2] = {};
        uint32_t length[2] = {};
        r = sound->Lock(output->recordPosition * frameBytes, chunk * frameBytes, &piece[0], &piece[1], &length[0],
                        &length[1]);
        if (r != SONO_RESULT_OK)
            return r;
        const float *from = output->recordBuffer;
        for (int i = 0; i < 2; ++i) {
            if (!piece[i] || length[i] == 0)
                continue;
            const uint32_t count = length[i] / frameBytes * uint32_t(channels);
            DspConvert(piece[i], from, sound->format, SONO_FORMAT_FLOAT, count, 1, 1, 1.0f);
            from += count;
        }
        sound->Unlock(piece[0], piece[1], length[0], length[1]);
        output->recordPosition += chunk;
        samples -= chunk;
        if (output->recordPosition >= sound->length) {
            // A recording that does not loop ends itself when the sound is full, and the frames
            // still waiting are not copied.
            if (!output->recordLoop)
                return system->StopRecording();
            output->recordPosition -= sound->length;
        }
    }
    return SONO_RESULT_OK;
}

// Takes what the capture driver has added to its ring since the last tick.
SonoResult RecordTick(SonoOutput *output) {
    if (!output->description.recordGetPosition)
        return SONO_RESULT_OK;
    if (output->recordRingLength == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t position = 0;
    const SonoResult r = output->description.recordGetPosition(&output->state, &position);
    if (r != SONO_RESULT_OK)
        return r;
    // Signed 64-bit arithmetic lets a wrapped capture position show as negative: with a ring of
    // 1000, read position 900 and capture position 100, -800 becomes 200 new frames. Equal
    // positions count as nothing new.
    int64_t available = int64_t(position) - int64_t(output->recordRingRead);
    if (available < 0)
        available += output->recordRingLength;
    // A driver position outside the ring can still give an impossible amount after that one
    // correction; it is taken as no new frames.
    if (available < 0 || available > int64_t(output->recordRingLength))
        available = 0;
    return available > 0 ? RecordUpdate(output, uint32_t(available)) : SONO_RESULT_OK;
}

}  // namespace

// Calls through the state's pointer rather than SonoOutputMixerRead directly, so a replaced
// readFromMixer takes effect here too.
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

    // Started before the locks are taken, so time spent waiting for them is metered as well.
    SonoCpuMeterStart(&system->cpuDsp);
    {
        // The graph's request lock comes before its graph lock everywhere.
        std::lock_guard<std::recursive_mutex> requests(system->graph.requestLock);
        std::lock_guard<std::recursive_mutex> mix(system->graph.graphLock);
        if (output->recording)
            RecordTick(output);  // a failing capture never holds up the mix
        uint8_t *out = static_cast<uint8_t *>(buffer);
        uint32_t left = length;
        while (left > 0 && result == SONO_RESULT_OK) {
            system->mixing = true;
            // The graph is asked for at most one block at a time: 2500 frames with blocks of 1024
            // become 1024, 1024 and 452. The first failing block ends the loop.
            uint32_t chunk = left < system->dspBlockLength ? left : system->dspBlockLength;
            result = DspGraphMix(&system->graph, system->soundCardUnit, out, chunk, channels);
            system->mixing = false;
            out += static_cast<size_t>(chunk) * frameBytes;
            left -= chunk;
        }
        // The hook sees the whole buffer at once, after the last block and still under both locks.
        // A failure in it fails the read.
        if (result == SONO_RESULT_OK && output->description.postMix)
            result = output->description.postMix(state, buffer, length);
    }
    // Stopped before the result is looked at, so a failed mix also closes the measurement. The
    // clocks below advance only after a successful one.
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
