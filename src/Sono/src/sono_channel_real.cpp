/*
 * Holds the default behaviour that concrete voices inherit: it keeps the flag word, the play
 * position in samples, the loop range and the facts of the current sound, and makes no audio
 * itself. Init resets a voice, an Allocate call binds it to a sound or a unit and counts it in the
 * pool, and StopAndReset takes that count back. Speaker levels are folded into one volume and one
 * pan, which go to the virtual SetVolume and SetPan, so a derived voice that overrides just those
 * two still follows a speaker mix. Position and loop calls depend on the facts in source, so they
 * need an allocated sound first.
 */
#include "Sono/src/sono_channel_real.h"

#include <cmath>

#include "Sono/src/dspunit.h"
#include "Sono/src/sono_channelpool.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_systemi.h"

namespace {
// Limits a pan value to -1..1; a NaN fails both comparisons and comes back unchanged.
float Clamp1(float v) {
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}
}  // namespace

// Init leaves the two frequency limits alone, so the values given here are what a derived Init
// starts from.
ChannelVoice::ChannelVoice()
    : source{}, system(nullptr), ready(1), subChannel(0), pool(nullptr), parent(nullptr), output(nullptr),
      sound(nullptr), dspSource(nullptr), mode(0), flags(0), index(0), position(0), loopCount(-1), loopStart(0),
      loopLength(0), length(0), maxFrequency(1000000.0f), minFrequency(100.0f), sentenceIndex(0) {}

ChannelVoice::~ChannelVoice() = default;

// Resets the play state but not pool, parent, subChannel, source or the loop range. The master
// unit is ignored at this level; SoftwareChannel::Init is where it is used.
SonoResult ChannelVoice::Init(int32_t newIndex, SonoSystem *newSystem, SonoOutput *newOutput, SonoDspBase *) {
    loopCount = -1;
    sound = nullptr;
    flags = 0;
    mode = 0;
    position = 0;
    output = newOutput;
    system = newSystem;
    index = newIndex;
    ready = 1;
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::Update3d() {
    return SONO_RESULT_OK;
}

bool ChannelVoice::HasSubVoices() {
    return false;
}

SonoResult ChannelVoice::MoveToGroup(void *, void *) {
    return SONO_RESULT_OK;
}

void ChannelVoice::Release(bool freeObject) {
    // The destructor is virtual, so this explicit call destroys the derived object as well. After
    // it no member may be used; just the raw memory is left to free.
    this->~ChannelVoice();
    if (freeObject)
        SONO_FREE(this);
}

// Goes through the virtual StopAndReset, so a derived override does its own stopping here.
SonoResult ChannelVoice::Close() {
    return StopAndReset(true, true);
}

// Clears sound while setting dspSource, as AllocateForSound does the other way round: at most one
// of the two is set, and SetSpeakerMix picks the channel count by that.
SonoResult ChannelVoice::AllocateForUnit(DspUnit *unit) {
    dspSource = unit;
    sound = nullptr;
    source = ChannelVoiceSource{};
    position = 0;
    // Each allocation adds one to the pool's count and StopAndReset takes one away, so the two
    // must be paired.
    if (pool)
        ++pool->inUse;
    return SONO_RESULT_OK;
}

// Copies the facts, so the caller's struct may be a local, but the sentence array inside is copied
// as a pointer and must outlive its use. Null facts give a length of 0, with which SetLoopPoints
// refuses every range.
SonoResult ChannelVoice::AllocateForSound(SonoSound *newSound, const ChannelVoiceSource *facts) {
    sound = newSound;
    dspSource = nullptr;
    source = facts ? *facts : ChannelVoiceSource{};
    length = source.lengthSamples;
    position = 0;
    if (pool)
        ++pool->inUse;
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::Start() {
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::UpdateStep() {
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::Idle() {
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::Stop(bool first, bool second, bool) {
    return StopAndReset(first, second);
}

SonoResult ChannelVoice::StopAndReset(bool, bool reset) {
    // The test keeps the count from dropping below zero.
    if (pool && pool->inUse > 0)
        --pool->inUse;
    // Clears the four state bits and sets the stopped one, leaving the rest of the word: 0x830 (no
    // reverb, paused, in use) becomes 0x880.
    if (reset)
        flags = (flags & ~uint32_t(SONO_VOICE_STATE_MASK)) | SONO_VOICE_STOPPED;
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::SetPaused(bool paused) {
    if (paused)
        flags |= SONO_VOICE_PAUSED;
    else
        flags &= ~uint32_t(SONO_VOICE_PAUSED);
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::GetPaused(bool *outPaused) {
    if (!outPaused)
        return SONO_RESULT_BAD_ARGUMENT;
    *outPaused = (flags & SONO_VOICE_PAUSED) != 0;
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::SetVolume(float) {
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::SetFrequency(float) {
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::SetPan(float, float) {
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::ApplyDelay() {
    return SONO_RESULT_OK;
}

bool ChannelVoiceSpeakerMix(const float l[8], int32_t channels, int32_t subChannel, float parentVolume, float *volume,
                            float *pan, float *frontBack) {
    // A channel count of 0, meaning unknown, is folded like mono.
    if (channels < 2) {
        float sum = 0.0f;
        // The sum is capped at 1 before scaling. With l[0] = 0.25, l[1] = 0.5, the rest 0 and a
        // parent volume of 0.5, the volume is 0.75 * 0.5 = 0.375, the pan 0.5 - 0.25 = 0.25 and
        // frontBack 0.75. Level 3 counts for the volume alone.
        for (int i = 0; i < 8; ++i)
            sum += l[i];
        *volume = (sum < 1.0f ? sum : 1.0f) * parentVolume;
        *pan = Clamp1(l[1] + l[5] + l[7] - l[0] - l[4] - l[6]);
        *frontBack = Clamp1(l[0] + l[1] + l[2] - l[4] - l[5]);
        return true;
    }
    // Just eight levels exist, so a higher sub-channel has none and the outputs stay unwritten.
    // Otherwise even indices go hard left and odd ones hard right.
    if (subChannel < 0 || subChannel > 7)
        return false;
    *pan = subChannel % 2 ? 1.0f : -1.0f;
    *frontBack = 1.0f;
    *volume = l[subChannel];
    return true;
}

SonoResult ChannelVoice::SetSpeakerMix(const float levels[8], float parentVolume) {
    if (!levels)
        return SONO_RESULT_BAD_ARGUMENT;
    int32_t n = 0;
    if (sound)
        n = source.channels;
    else if (dspSource)
        n = dspSource->description.channels;
    float volume = 0, pan = 0, frontBack = 0;
    // A voice without a speaker of its own is no error: it keeps the volume and pan it had.
    if (!ChannelVoiceSpeakerMix(levels, n, subChannel, parentVolume, &volume, &pan, &frontBack))
        return SONO_RESULT_OK;
    if (n < 2) {
        SetVolume(volume);
        return SetPan(pan, frontBack);
    }
    SetPan(pan, frontBack);
    return SetVolume(volume);
}

SonoResult ChannelVoice::SetSpeakerLevels(const float *levels, int32_t speakers, int32_t stride, float parentVolume) {
    return LevelsToVolumePan(levels, speakers, stride, parentVolume);
}

// Reads one column of the matrix, the one at subChannel. Levels count by magnitude, so an inverted
// level adds loudness instead of cancelling it. With 0.3 in row 0, 0.1 in row 1 and a volume of 1,
// the voice gets volume 0.4 and pan 0.1 - 0.3 = -0.2.
SonoResult ChannelVoice::LevelsToVolumePan(const float *levels, int32_t speakers, int32_t stride, float volume) {
    if (!levels || subChannel < 0 || subChannel >= stride)
        return SONO_RESULT_OK;
    float sum = 0.0f, balance = 0.0f;
    for (int32_t i = 0; i < speakers && i < 8; ++i) {
        const float b = std::fabs(levels[i * stride + subChannel]);
        sum += b;
        if (i == 1 || i == 5 || i == 7)
            balance += b;
        else if (i == 0 || i == 4 || i == 6)
            balance -= b;
    }
    SetVolume((sum < 1.0f ? sum : 1.0f) * volume);
    return SetPan(Clamp1(balance), 1.0f);
}

namespace {
// Bytes of one sample across all channels: 2 bytes and 2 channels give 4. Block formats have 0
// bytes per sample and so give 0, which a caller must test before dividing.
uint32_t FrameBytes(const ChannelVoiceSource &s) {
    return s.bytesPerSample * uint32_t(s.channels > 0 ? s.channels : 1);
}
}  // namespace

SonoResult ChannelVoice::SetPosition(uint32_t newPosition, uint32_t unit) {
    unit &= ~uint32_t(SONO_TIMEUNIT_BUFFERED);
    // Sentence units can be read by GetPosition but not set here.
    if (unit != SONO_TIMEUNIT_MS && unit != SONO_TIMEUNIT_PCM && unit != SONO_TIMEUNIT_PCMBYTES)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    if (!sound)
        return SONO_RESULT_OK;
    uint64_t samples = newPosition;
    if (unit == SONO_TIMEUNIT_MS) {
        // The product may pass 32 bits for a large millisecond value, hence the 64-bit result,
        // which is cut to the sound's length below.
        samples = uint64_t(double(newPosition) * double(source.rate) * 0.001);
    } else if (unit == SONO_TIMEUNIT_PCMBYTES) {
        const uint32_t frame = FrameBytes(source);
        if (frame == 0)
            return SONO_RESULT_UNSUPPORTED_FORMAT;
        samples = newPosition / frame;
    }
    // A position past the end lands on the length itself, one past the last sample.
    position = uint32_t(samples < source.lengthSamples ? samples : source.lengthSamples);
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::GetPosition(uint32_t *outPosition, uint32_t unit) {
    if (!outPosition || !sound)
        return SONO_RESULT_BAD_ARGUMENT;
    unit &= ~uint32_t(SONO_TIMEUNIT_BUFFERED);
    uint32_t at = position;
    switch (unit) {
    case SONO_TIMEUNIT_SENTENCE_MS:
    case SONO_TIMEUNIT_SENTENCE_PCM:
    case SONO_TIMEUNIT_SENTENCE_PCMBYTES:
    case SONO_TIMEUNIT_SENTENCE:
    case SONO_TIMEUNIT_SENTENCE_SUBSOUND: {
        if (!source.sentence || source.sentenceCount <= 0)
            return SONO_RESULT_BAD_ARGUMENT;
        int32_t entry = 0;
        // Takes whole entries off until the rest lies inside one. With lengths 100, 250 and 400,
        // position 360 leaves 10 in entry 2. At the very end entry equals sentenceCount and the
        // rest is 0.
        while (entry < source.sentenceCount && at >= source.sentence[entry]) {
            at -= source.sentence[entry];
            ++entry;
        }
        if (unit == SONO_TIMEUNIT_SENTENCE || unit == SONO_TIMEUNIT_SENTENCE_SUBSOUND) {
            *outPosition = uint32_t(entry);
            return SONO_RESULT_OK;
        }
        // The rest is now relative to its entry, so the plain unit chosen here lets the second
        // switch convert it like any other position.
        unit = unit == SONO_TIMEUNIT_SENTENCE_MS    ? SONO_TIMEUNIT_MS
               : unit == SONO_TIMEUNIT_SENTENCE_PCM ? SONO_TIMEUNIT_PCM
                                                    : SONO_TIMEUNIT_PCMBYTES;
        break;
    }
    default:
        break;
    }
    switch (unit) {
    case SONO_TIMEUNIT_MS:
        *outPosition = source.rate > 0 ? uint32_t(double(at) * 1000.0 / double(source.rate)) : 0;
        return SONO_RESULT_OK;
    case SONO_TIMEUNIT_PCM:
        *outPosition = at;
        return SONO_RESULT_OK;
    case SONO_TIMEUNIT_PCMBYTES:
        *outPosition = at * FrameBytes(source);
        return SONO_RESULT_OK;
    default:
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
}

SonoResult ChannelVoice::SetLoopPoints(uint32_t start, uint32_t newLength) {
    if (!sound)
        return SONO_RESULT_BAD_ARGUMENT;
    const uint64_t total = source.lengthSamples;
    // The sum is made in 64 bits so that a huge length cannot wrap round and pass. In a sound of
    // 1000 samples, start 200 with length 800 fits and 801 does not; a start of 1000 is refused
    // even with length 0.
    if (start >= total || uint64_t(start) + newLength > total)
        return SONO_RESULT_BAD_ARGUMENT;
    loopStart = start;
    loopLength = newLength;
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::SetLoopCount(int32_t count) {
    loopCount = count;
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::Set3dAttributes() {
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::Set3dMinMaxDistance() {
    return SONO_RESULT_OK;
}

// The base has no occlusion of its own and just applies the volume again.
SonoResult ChannelVoice::Set3dOcclusion(float parentVolume) {
    return SetVolume(parentVolume);
}

// Judges by flags alone, so a paused voice that is still in use counts as playing.
SonoResult ChannelVoice::IsPlaying(bool *outPlaying) {
    if (!outPlaying)
        return SONO_RESULT_BAD_ARGUMENT;
    *outPlaying = (flags & (SONO_VOICE_IN_USE | SONO_VOICE_PLAYING)) != 0;
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::IsVirtual(bool *outVirtual) {
    if (!outVirtual)
        return SONO_RESULT_BAD_ARGUMENT;
    *outVirtual = false;
    return SONO_RESULT_OK;
}

SonoResult ChannelVoice::GetSpectrum() {
    return SONO_RESULT_NEEDS_SOFTWARE;
}

SonoResult ChannelVoice::GetWaveData() {
    return SONO_RESULT_NEEDS_SOFTWARE;
}

SonoResult ChannelVoice::GetHeadUnit(DspUnit **outUnit) {
    if (outUnit)
        *outUnit = nullptr;
    return SONO_RESULT_NEEDS_SOFTWARE;
}

// Treats each exclusive group separately: a group that newMode does not mention keeps its old bit,
// and where several bits of one group are given, the first one tested wins, such as normal looping
// over bidirectional.
uint32_t ChannelVoiceApplyMode(uint32_t m, uint32_t n) {
    static const uint32_t kLoop[] = {SONO_MODE_LOOP_OFF, SONO_MODE_LOOP_NORMAL, SONO_MODE_LOOP_BIDI};
    for (uint32_t bit : kLoop) {
        if (n & bit) {
            m = (m & ~uint32_t(SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI)) | bit;
            break;
        }
    }
    if (n & SONO_MODE_3D_HEAD_RELATIVE)
        m = (m & ~uint32_t(SONO_MODE_3D_WORLD_RELATIVE)) | SONO_MODE_3D_HEAD_RELATIVE;
    else if (n & SONO_MODE_3D_WORLD_RELATIVE)
        m = (m & ~uint32_t(SONO_MODE_3D_HEAD_RELATIVE)) | SONO_MODE_3D_WORLD_RELATIVE;
    static const uint32_t kRolloff[] = {SONO_MODE_3D_LOG_ROLLOFF, SONO_MODE_3D_LINEAR_ROLLOFF,
                                        SONO_MODE_3D_CUSTOM_ROLLOFF};
    for (uint32_t bit : kRolloff) {
        if (n & bit) {
            m = (m & ~uint32_t(SONO_MODE_3D_LOG_ROLLOFF | SONO_MODE_3D_LINEAR_ROLLOFF | SONO_MODE_3D_CUSTOM_ROLLOFF)) |
                bit;
            break;
        }
    }
    // The top two bits are taken from n without a test, so leaving them out clears them, unlike
    // the groups above.
    return (m & ~0xC0000000u) | (n & 0xC0000000u);
}

SonoResult ChannelVoice::SetMode(uint32_t newMode, ChannelVoice3dFactors *factors) {
    mode = ChannelVoiceApplyMode(mode, newMode);
    // Loop, origin and rolloff bits have already been changed at this point; just the switch
    // between 2-D and 3-D is held back.
    if (mode & SONO_MODE_HARDWARE)
        return SONO_RESULT_OK;  // fixed: may not switch between 2-D and 3-D
    if (newMode & SONO_MODE_2D) {
        mode = (mode | SONO_MODE_2D) & ~uint32_t(SONO_MODE_3D);
        if (factors)
            *factors = ChannelVoice3dFactors{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    } else if (newMode & SONO_MODE_3D) {
        mode = (mode | SONO_MODE_3D) & ~uint32_t(SONO_MODE_2D);
    }
    return SONO_RESULT_OK;
}

SonoResult ChannelVoiceCreateUnit(SonoSystem *owner, DspGraph *graph, const DspDescription *description,
                                  DspUnit *storage) {
    if (owner) {
        // The unit is built in the caller's storage and its address is not handed back, so callers
        // go on using the storage address, which must stay valid as long as the unit.
        DspUnit *unit = storage;
        return SonoSystemCreateUnit(owner, description, &unit, false);
    }
    return DspUnitCreateInPlace(graph, description, storage);
}

SonoResult ChannelVoice::SetReverbWords(const uint32_t *) {
    return SONO_RESULT_UNSUPPORTED;
}

SonoResult ChannelVoice::GetReverbWords(uint32_t *) {
    return SONO_RESULT_UNSUPPORTED;
}
