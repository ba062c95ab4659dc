/*
 * Plays library voices through OpenAL sources while the library still renders their samples.
 * Allocation builds the normal software chain, cuts it off after the head unit and claims one or
 * more sources from the output's shared slots. Start arms the first fill, and Refill then pulls
 * blocks from the head unit, splits them into mono and queues one buffer per source. Volume,
 * pitch, place and reverb go to the sources instead of the library's mixer. The free functions
 * build the pool of these voices, tear it down, and create and release the samples they play.
 */
#include "Sono/src/sono_channel_openal.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Sono/src/dspsoundcard.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_channelpool.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_openal_eax.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_systemi.h"

namespace {

// Either bit means the library works out the distance attenuation: SetVolume then multiplies in
// distanceGain, and Set3dAttributes keeps OpenAL from attenuating as well.
constexpr uint32_t kOwnRolloff = 0x00200000u | 0x04000000u;

struct Place {
    float x, z;
};

// Listener-relative places of a 2-D sound's channels by channel count.
const Place *PlacesFor(int32_t channels) {
    // OpenAL's default listener faces negative z, so (-0.5, -0.866) is a point at distance 1, 30
    // degrees left of straight ahead. The (0, 0) entries in the longer tables sit on the listener
    // and have no direction.
    static const Place kTwo[] = {{-0.5f, -0.866f}, {0.5f, -0.866f}};
    static const Place kFour[] = {{-0.5f, -0.866f}, {0.5f, -0.866f}, {-0.5f, 0.866f}, {0.5f, 0.866f}};
    static const Place kSix[] = {{-0.5f, -0.866f}, {0.5f, -0.866f}, {0.0f, -1.0f},
                                 {0.0f, 0.0f},     {-0.5f, 0.866f}, {0.5f, 0.866f}};
    static const Place kEight[] = {{-0.5f, -0.866f}, {0.5f, -0.866f}, {0.0f, -1.0f}, {0.0f, 0.0f},
                                   {-0.5f, 0.866f},  {0.5f, 0.866f},  {-1.0f, 0.0f}, {1.0f, 0.0f}};
    switch (channels) {
    case 2:
        return kTwo;
    case 4:
        return kFour;
    case 6:
        return kSix;
    case 8:
        return kEight;
    default:
        return nullptr;
    }
}

// Spread angles (fractions of the spread) by channel count.
float SpreadShare(int32_t channels, int32_t i) {
    // The index is not checked here, so i must stay below channels. The shares are signed:
    // negative ones end up to the left of the sound's direction once Set3dAttributes has negated
    // and applied them.
    static const float kTwo[] = {-0.5f, 0.5f};
    static const float kFour[] = {-0.5f, 0.5f, 0.0f, 0.0f};
    static const float kSix[] = {-0.25f, 0.25f, 0.0f, 0.0f, -0.5f, 0.5f};
    static const float kEight[] = {-0.17f, 0.17f, 0.0f, 0.0f, -0.5f, 0.5f, -0.33f, 0.33f};
    switch (channels) {
    case 2:
        return kTwo[i];
    case 4:
        return kFour[i];
    case 6:
        return kSix[i];
    case 8:
        return kEight[i];
    default:
        return 0.0f;
    }
}

// Stands in for the parent's factors when a voice has none, so the gain and pitch formulas need no
// separate path.
const SoftwareVoiceParent kPlain{};

}  // namespace

OpenAlChannel::OpenAlChannel()
    : al(nullptr), sourceCount(0), sources{}, pcmBuffer(nullptr), floatBuffer(nullptr), blockBuffer(nullptr),
      firstFill(false) {}

OpenAlChannel::~OpenAlChannel() = default;

// Until this has run, al is null and the voice can take no sources. The buffers hold one mono
// 16-bit block, one mono float block and one interleaved float block wide enough for the largest
// source count. If one allocation fails, the others stay set for Close to free.
SonoResult OpenAlChannel::Bind(OpenAlOutput *owner) {
    al = owner;
    sourceCount = 0;
    for (OpenAlSourceSlot *&s : sources)
        s = nullptr;
    const uint32_t n = uint32_t(owner->blockLength);
    pcmBuffer = static_cast<int16_t *>(SONO_CALLOC(n * 2));
    floatBuffer = static_cast<float *>(SONO_CALLOC(n * 4));
    blockBuffer = static_cast<float *>(SONO_CALLOC(n * 4 * OPENAL_VOICE_MAX_SOURCES));
    // A voice without its buffers could never refill: say so at once.
    return pcmBuffer && floatBuffer && blockBuffer ? SONO_RESULT_OK : SONO_RESULT_OUT_OF_MEMORY;
}

SonoResult OpenAlChannel::Update3d() {
    return SONO_RESULT_OK;  // OpenAL places the sources
}

SonoResult OpenAlChannel::Close() {
    const SonoResult r = SoftwareChannel::Close();
    SONO_FREE(pcmBuffer);
    SONO_FREE(floatBuffer);
    SONO_FREE(blockBuffer);
    // Clearing the pointers matters beyond tidiness: Refill tests blockBuffer and does nothing
    // once it is null.
    pcmBuffer = nullptr;
    floatBuffer = nullptr;
    blockBuffer = nullptr;
    return r;
}

bool OpenAlChannel::Is3d() const {
    return (mode & SONO_MODE_3D) != 0;
}

// The base for all pitch arithmetic. Voices without a sample, or with a rate that is not positive,
// count as running at OPENAL_RATE, which also keeps SetFrequency from dividing by zero.
float OpenAlChannel::SoundRate() const {
    return sample && sample->rate > 0 ? sample->rate : float(OPENAL_RATE);
}

// The wanted count comes from the speaker mode and is then cut to the sound's channel count:
// speaker mode 5 asks for 6 sources, but a stereo sound takes 2. Getting fewer than wanted is
// still a success; only getting none is an error. The inUse mark on the shared slot is what keeps
// other voices off it.
SonoResult OpenAlChannel::TakeSources() {
    if (!al)
        return SONO_RESULT_NOT_INITIALISED;
    int32_t wanted = 2;
    switch (system ? system->speakerMode : 2) {
    case 1:
        wanted = 1;
        break;
    case 3:
        wanted = 4;
        break;
    case 5:
        wanted = 6;
        break;
    case 6:
        wanted = 8;
        break;
    default:
        break;
    }
    const int32_t channels = sample ? sample->channels : (dspSource ? dspSource->description.channels : 2);
    if (channels > 0 && channels < wanted)
        wanted = channels;
    // The sources array and the local id arrays have this many entries.
    if (wanted > OPENAL_VOICE_MAX_SOURCES)
        wanted = OPENAL_VOICE_MAX_SOURCES;
    for (int32_t i = 0; i < al->hardwareChannelCount && sourceCount < wanted; ++i) {
        OpenAlSourceSlot &slot = al->sources[i];
        if (slot.inUse)
            continue;
        slot.inUse = true;
        sources[sourceCount++] = &slot;
    }
    // Every source is held by other voices: this voice cannot play.
    if (sourceCount == 0)
        return SONO_RESULT_NO_FREE_CHANNEL;
    ALuint ids[OPENAL_VOICE_MAX_SOURCES];
    // SourceIds fills ids while the arguments are being evaluated, so the array is complete before
    // the called function starts. The same pattern recurs below.
    return OpenAlEaxSourceDefaults(al, ids, SourceIds(ids));
}

void OpenAlChannel::ReleaseSources() {
    if (!al)
        return;
    for (int32_t i = 0; i < sourceCount; ++i) {
        // The order matters: OpenAL refuses to change AL_BUFFER on a playing or paused source.
        // Setting it to 0 empties the queue, so that the slot's next owner can load the same
        // buffers again.
        al->entries.alSourceStop(sources[i]->source);
        al->entries.alSourcei(sources[i]->source, AL_BUFFER, 0);
        sources[i]->inUse = false;
        sources[i] = nullptr;
    }
    sourceCount = 0;
}

SonoResult OpenAlChannel::AllocateForSound(SonoSound *sound, const ChannelVoiceSource *facts) {
    // Set before the base class builds the chain, so that it can take the flag into account.
    flags |= SONO_VOICE_NO_REVERB;  // no sends: reverb is OpenAL's
    SonoResult r = SoftwareChannel::AllocateForSound(sound, facts);
    if (r != SONO_RESULT_OK)
        return r;
    // The chain ends at the head unit; the library does not mix it.
    DspUnitDisconnectAllQueued(headUnit, false, true);
    // The link to the group went with the disconnect, so the pointer must not outlive it.
    groupConnection = nullptr;
    r = TakeSources();
    if (r != SONO_RESULT_OK)
        return r;
    if (!waveTableUnit)
        return SONO_RESULT_INTERNAL;
    // The wave table stays at the sound's own rate, and later frequency changes are made with
    // AL_PITCH. Changing both would apply the pitch twice.
    WaveTableUnitSetFrequency(waveTableUnit, SoundRate());
    return SONO_RESULT_OK;
}

// Follows the same steps as AllocateForSound, except that there is no wave table whose rate needs
// fixing.
SonoResult OpenAlChannel::AllocateForUnit(DspUnit *unit) {
    flags |= SONO_VOICE_NO_REVERB;
    SonoResult r = SoftwareChannel::AllocateForUnit(unit);
    if (r != SONO_RESULT_OK)
        return r;
    DspUnitDisconnectAllQueued(headUnit, false, true);
    groupConnection = nullptr;
    return TakeSources();
}

SonoResult OpenAlChannel::Start() {
    if (!sample && !dspSource)
        return SONO_RESULT_BAD_ARGUMENT;
    // Tells the next Refill that nothing is queued yet, so it must use the slot's own buffers
    // instead of unqueuing some.
    firstFill = true;
    const OpenAlEntryTable &e = al->entries;
    const int32_t channels = sample ? sample->channels : sourceCount;
    const Place *places = PlacesFor(channels);
    for (int32_t i = 0; i < sourceCount; ++i) {
        const ALuint s = sources[i]->source;
        if (Is3d()) {
            e.alSourcei(s, AL_SOURCE_RELATIVE, 0);
        } else {
            // A 2-D sound is fixed to the listener. With both distances at 1, under OpenAL's
            // default distance model, its place gives direction without attenuation. Channel
            // counts that have no table, mono among them, go to the origin.
            e.alSourcei(s, AL_SOURCE_RELATIVE, 1);
            e.alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
            e.alSourcef(s, AL_MAX_DISTANCE, 1.0f);
            const Place p = places && i < channels ? places[i] : Place{0.0f, 0.0f};
            e.alSource3f(s, AL_POSITION, p.x, 0.0f, p.z);
        }
    }
    for (int32_t i = 0; i < sourceCount; ++i) {
        // A slot may still carry the settings of its last voice. Looping has to be off because a
        // looping source never reports buffers as processed, and Refill depends on that count.
        e.alSourcei(sources[i]->source, AL_LOOPING, 0);
        e.alSourcef(sources[i]->source, AL_PITCH, 1.0f);
    }
    return SoftwareChannel::Start();
}

// Gives the sources back before the base class stops. From then on sourceCount is 0, so Refill and
// the loops in the setters have nothing to touch. With a system, the release happens under its DSP
// lock.
SonoResult OpenAlChannel::Stop(bool first, bool second, bool immediately) {
    if (system) {
        system->LockDsp();
        ReleaseSources();
        system->UnlockDsp();
    } else {
        ReleaseSources();
    }
    return SoftwareChannel::Stop(first, second, immediately);
}

SonoResult OpenAlChannel::SetPaused(bool paused) {
    if (al && sourceCount > 0) {
        ALuint ids[OPENAL_VOICE_MAX_SOURCES];
        for (int32_t i = 0; i < sourceCount; ++i)
            ids[i] = sources[i]->source;
        // The old state is read before the base class changes the flag. OpenAL is called only on a
        // real change, because playing a source that already plays would restart it from the
        // beginning.
        const bool wasPaused = (flags & SONO_VOICE_PAUSED) != 0;
        if (paused && !wasPaused)
            al->entries.alSourcePausev(sourceCount, ids);
        else if (!paused && wasPaused)
            al->entries.alSourcePlayv(sourceCount, ids);
    }
    return SoftwareChannel::SetPaused(paused);
}

SonoResult OpenAlChannel::SetVolume(float v) {
    // Keeps the caller's value, before any factor is applied, so repeated calls do not compound
    // the gains.
    volume = v;
    if (!al)
        return SONO_RESULT_OK;
    const SoftwareVoiceParent &p = parentFactors ? *parentFactors : kPlain;
    const ChannelGroup *g = p.group;
    if (al->eaxLevel == OPENAL_EAX_NONE)
        v *= (g ? g->directGain : 1.0f) * p.directGain;  // occlusion as plain gain
    float gain = v * (g ? g->accumulatedVolume : 1.0f);
    if (Is3d()) {
        // Applied only when the library does the rolloff; otherwise OpenAL attenuates by distance
        // itself and the sound would fade twice.
        if ((mode & kOwnRolloff) || (system && system->rolloffCallback))
            gain *= p.distanceGain;
        gain *= p.coneGain;
    }
    // For a 2-D voice at volume 0.5 in a group at 0.8, with the other factors at 1, each source
    // gets 0.4. Without EAX, a direct gain of 0.5 would halve that to 0.2.
    gain *= p.soundGroupVolume * p.extra;
    for (int32_t i = 0; i < sourceCount; ++i)
        al->entries.alSourcef(sources[i]->source, AL_GAIN, gain);
    return SONO_RESULT_OK;
}

SonoResult OpenAlChannel::SetFrequency(float frequency) {
    if (!al)
        return SONO_RESULT_OK;
    const SoftwareVoiceParent &p = parentFactors ? *parentFactors : kPlain;
    // The ratio is taken against the sound's own rate: 44100 asked of a 22050 Hz sound gives pitch
    // 2, and a group pitch of 1.5 raises that to 3.
    const float pitch = frequency * (p.group ? p.group->accumulatedPitch : 1.0f) / SoundRate();
    for (int32_t i = 0; i < sourceCount; ++i)
        al->entries.alSourcef(sources[i]->source, AL_PITCH, pitch);
    return SONO_RESULT_OK;
}

SonoResult OpenAlChannel::SetPan(float pan, float) {
    if (Is3d())
        return SONO_RESULT_BAD_ARGUMENT;
    if (!al)
        return SONO_RESULT_OK;
    // Full pan is 30 degrees. Pan -1 gives (-0.5, -0.866), the same point as the left place of a
    // stereo sound, and 0 is straight ahead. All the voice's sources move to this one point,
    // replacing the places set by Start.
    const float a = pan * float(M_PI) / 6.0f;
    for (int32_t i = 0; i < sourceCount; ++i)
        al->entries.alSource3f(sources[i]->source, AL_POSITION, std::sin(a), 0.0f, -std::cos(a));
    return SONO_RESULT_OK;
}

// The caller's array must have room for sourceCount entries.
int32_t OpenAlChannel::SourceIds(ALuint *ids) const {
    for (int32_t i = 0; i < sourceCount; ++i)
        ids[i] = sources[i]->source;
    return sourceCount;
}

float OpenAlChannel::Level3d() const {
    return parentFactors ? parentFactors->level3d : (Is3d() ? 1.0f : 0.0f);
}

// Takes the place from the parent channel if there is one, else from the pan3d state; with neither
// it succeeds and changes nothing. All geometry is converted to OpenAL's axes first, then adjusted
// for rolloff and spread, and finally sent to each source.
SonoResult OpenAlChannel::Set3dAttributes() {
    if (!Is3d() || !al)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!parent && !pan3d)
        return SONO_RESULT_OK;
    const bool rightHanded = system ? (system->initFlags & SONO_INIT_RIGHTHANDED) != 0 : pan3d && pan3d->rightHanded;
    const int32_t listeners = system ? system->numListeners : (pan3d ? pan3d->listenerCount : 1);
    float p[3] = {0.0f, 0.0f, 0.0f}, v[3] = {0.0f, 0.0f, 0.0f}, l[3] = {0.0f, 0.0f, 0.0f};
    if (parent) {
        if (listeners == 1) {
            std::memcpy(p, parent->position3d, sizeof(p));
            std::memcpy(v, parent->velocity3d, sizeof(v));
        } else {
            // With several listeners no single direction holds, so only the distance is kept, on
            // the z axis and with zero velocity. In a left-handed system a distance of 5 becomes
            // (0, 0, -5) after the flip below.
            p[2] = parent->distance;
        }
    } else {
        p[0] = pan3d->position.x;
        p[1] = pan3d->position.y;
        p[2] = pan3d->position.z;
    }
    if (system) {
        l[0] = system->listeners[0].position.x;
        l[1] = system->listeners[0].position.y;
        l[2] = system->listeners[0].position.z;
    } else if (pan3d) {
        l[0] = pan3d->listenerPosition.x;
        l[1] = pan3d->listenerPosition.y;
        l[2] = pan3d->listenerPosition.z;
    }
    // OpenAL is right-handed. The listener is flipped along with the source, so that the
    // differences taken below stay consistent.
    if (!rightHanded) {
        p[2] = -p[2];
        v[2] = -v[2];
        l[2] = -l[2];
    }
    float minDistance = parent ? parent->minDistance : 1.0f;
    float maxDistance = parent ? parent->maxDistance : 10000.0f;
    const float parentVolume = parent ? parent->volume : volume;
    if ((mode & kOwnRolloff) || (system && system->rolloffCallback)) {
        // The library attenuates: OpenAL only hears the direction.
        minDistance = maxDistance = 1.0f;
        const float dx = p[0] - l[0], dy = p[1] - l[1], dz = p[2] - l[2];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Moves the source to distance 1 from the listener in the same direction. With the
        // listener at the origin, (3, 0, -4) has length 5 and becomes (0.6, 0, -0.8). A source
        // exactly on the listener has no direction and must skip the division.
        if (length > 0.0f) {
            p[0] = l[0] + dx / length;
            p[1] = l[1] + dy / length;
            p[2] = l[2] + dz / length;
        } else {
            std::memcpy(p, l, sizeof(p));
        }
        // The gain includes the distance and cone factors, so it has to be sent again when the
        // place changes. The branch below does the same for a cone narrower than a full circle.
        SetVolume(parentVolume);
    } else if (parent && (parent->coneInside < 360.0f || parent->coneOutside < 360.0f)) {
        SetVolume(parentVolume);
    }
    const float spread = pan3d ? pan3d->spread : 0.0f;
    for (int32_t i = 0; i < sourceCount; ++i) {
        float px = p[0], pz = p[2];
        if (spread != 0.0f) {
            // About the listener's vertical axis.
            const float deg = -(SpreadShare(sourceCount, i) * spread);
            const float r = deg * float(M_PI) / 180.0f;
            const float dx = p[0] - l[0], dz = p[2] - l[2];
            px = l[0] + dx * std::cos(r) + dz * std::sin(r);
            pz = l[2] - dx * std::sin(r) + dz * std::cos(r);
        }
        const ALfloat position[3] = {px, p[1], pz};
        const ALuint s = sources[i]->source;
        al->entries.alSourcefv(s, AL_POSITION, position);
        al->entries.alSourcefv(s, AL_VELOCITY, v);
        al->entries.alSourcef(s, AL_REFERENCE_DISTANCE, minDistance);
        al->entries.alSourcef(s, AL_MAX_DISTANCE, maxDistance);
    }
    return SONO_RESULT_OK;
}

SonoResult OpenAlChannel::Set3dMinMaxDistance() {
    if (!Is3d() || !al)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!parent)
        return SONO_RESULT_OK;
    for (int32_t i = 0; i < sourceCount; ++i) {
        al->entries.alSourcef(sources[i]->source, AL_REFERENCE_DISTANCE, parent->minDistance);
        al->entries.alSourcef(sources[i]->source, AL_MAX_DISTANCE, parent->maxDistance);
    }
    return SONO_RESULT_OK;
}

// With EAX, occlusion goes into the channel's reverb words; without it, occlusion becomes a plain
// gain that SetVolume multiplies in. A direct occlusion of 0.25 with a group gain of 0.5 leaves
// 0.375.
SonoResult OpenAlChannel::Set3dOcclusion(float parentVolume) {
    if (al && al->eaxLevel != OPENAL_EAX_NONE) {
        const SoftwareVoiceParent &p = parentFactors ? *parentFactors : kPlain;
        const ChannelGroup *g = p.group;
        const int32_t direct = OpenAlEaxMb((1.0f - p.directOcclusion) * (g ? g->directGain : 1.0f));
        const int32_t room = OpenAlEaxMb((1.0f - p.reverbOcclusion) * (g ? g->reverbGain : 1.0f));
        uint32_t words[18] = {};
        // Reads the current words first, because only the first three are replaced and the rest
        // are written back as they were.
        const SonoResult r = GetReverbWords(words);
        if (r != SONO_RESULT_OK)
            return r;
        words[0] = uint32_t(direct >> 2);
        words[1] = uint32_t(direct);
        words[2] = uint32_t(room);
        return SetReverbWords(words);
    }
    if (parentFactors)
        parentFactors->directGain = 1.0f - parentFactors->directOcclusion;
    return SetVolume(parentVolume);
}

// Below EAX 5 there is no per-speaker control of a source, so the base class handles the mix.
SonoResult OpenAlChannel::SetSpeakerMix(const float levels[8], float parentVolume) {
    if (!al || al->eaxLevel != OPENAL_EAX5)
        return SoftwareChannel::SetSpeakerMix(levels, parentVolume);
    ALuint ids[OPENAL_VOICE_MAX_SOURCES];
    return OpenAlEaxSpeakerMix(al, ids, SourceIds(ids), levels, Level3d());
}

SonoResult OpenAlChannel::SetSpeakerLevels(const float *levels, int32_t speakers, int32_t stride, float) {
    if (!al || al->eaxLevel != OPENAL_EAX5 || !levels)
        return SONO_RESULT_OK;
    ALuint ids[OPENAL_VOICE_MAX_SOURCES];
    const int32_t count = SourceIds(ids);
    // One row per speaker, one level per input channel (per source).
    for (int32_t s = 0; s < speakers && s <= 10; ++s) {
        // Rows lie stride floats apart, so with stride 2 the row for speaker 3 starts at index 6.
        // An error ends the loop, leaving the earlier speakers already set.
        const SonoResult r = OpenAlEaxSpeakerLevels(al, ids, count, s, levels + size_t(s) * size_t(stride), stride,
                                                    Level3d());
        if (r != SONO_RESULT_OK)
            return r;
    }
    return SONO_RESULT_OK;
}

SonoResult OpenAlChannel::SetReverbWords(const uint32_t *words) {
    if (!al)
        return SONO_RESULT_NOT_INITIALISED;
    if (al->eaxLevel == OPENAL_EAX_NONE)
        return SONO_RESULT_UNSUPPORTED;  // the library's reverb has it
    ALuint ids[OPENAL_VOICE_MAX_SOURCES];
    return OpenAlEaxSetChannelReverb(al, ids, SourceIds(ids), mode, words);
}

SonoResult OpenAlChannel::GetReverbWords(uint32_t *words) {
    if (!al)
        return SONO_RESULT_NOT_INITIALISED;
    if (al->eaxLevel == OPENAL_EAX_NONE)
        return SONO_RESULT_UNSUPPORTED;
    ALuint ids[OPENAL_VOICE_MAX_SOURCES];
    return OpenAlEaxGetChannelReverb(al, ids, SourceIds(ids), mode, words);
}

// Renders as many blocks as all sources can take and queues them. Errors from the chain turn into
// silence rather than stopping the voice, so the sources stay fed; the returned result is that of
// the last sample conversion.
SonoResult OpenAlChannel::Refill() {
    if (!al || sourceCount < 1 || sourceCount >= OPENAL_VOICE_MAX_SOURCES || (flags & SONO_VOICE_PAUSED) ||
        !headUnit || !blockBuffer)
        return SONO_RESULT_OK;
    const OpenAlEntryTable &e = al->entries;
    int32_t blocks = al->blockCount;
    if (!firstFill) {
        for (int32_t i = 0; i < sourceCount; ++i) {
            ALint processed = 0;
            e.alGetSourcei(sources[i]->source, AL_BUFFERS_PROCESSED, &processed);
            // One rendered block feeds every source, so the slowest source sets the count. If two
            // sources report 3 and 2 processed buffers, 2 blocks are made and the extra buffer
            // waits, which keeps the queues in step.
            if (processed < blocks)
                blocks = processed;
        }
    }
    const uint32_t length = uint32_t(al->blockLength);
    SonoResult r = SONO_RESULT_OK;
    for (int32_t b = 0; b < blocks; ++b) {
        float *result = nullptr;
        uint32_t n = length;
        int outChannels = sourceCount;
        if (system)
            system->mixing = true;
        // Both n and outChannels go in as wishes and come back as what was delivered, so they are
        // reset for each block.
        const SonoResult read = headUnit->execute(blockBuffer, &result, &n, sourceCount, &outChannels,
                                                  SonoSpeakerModeOfChannels(sourceCount, SONO_SPEAKERMODE_RAW));
        if (system)
            system->mixing = false;
        DspUnitClearExecuted(headUnit);
        if (read != SONO_RESULT_OK || outChannels <= 0)
            result = nullptr;
        for (int32_t i = 0; i < sourceCount; ++i) {
            if (result && n > 0) {
                // If the chain delivers fewer channels than there are sources, the last channel is
                // repeated: a mono result goes to every source.
                const int32_t c = i < outChannels ? i : outChannels - 1;
                for (uint32_t k = 0; k < n; ++k)
                    floatBuffer[k] = result[size_t(k) * size_t(outChannels) + size_t(c)];
                // A short block is padded with silence, because the buffer is always sent at full
                // length.
                for (uint32_t k = n; k < length; ++k)
                    floatBuffer[k] = 0.0f;
                r = DspConvert(pcmBuffer, floatBuffer, SONO_FORMAT_PCM16, SONO_FORMAT_FLOAT, length, 1, 1, 1.0f);
            } else {
                std::memset(pcmBuffer, 0, length * 2);
            }
            ALuint buffer = 0;
            // On the first fill the slot's buffers are not queued and can be loaded directly.
            // Later, a played buffer must leave the queue before alBufferData may change it; the
            // processed count taken above guarantees that one is ready.
            if (firstFill)
                buffer = sources[i]->buffers[b];
            else
                e.alSourceUnqueueBuffers(sources[i]->source, 1, &buffer);
            e.alBufferData(buffer, AL_FORMAT_MONO16, pcmBuffer, ALsizei(length * 2), OPENAL_RATE);
            e.alSourceQueueBuffers(sources[i]->source, 1, &buffer);
        }
    }
    // A full set of blocks means either the first fill or a queue that ran dry, and in both cases
    // the sources are not playing. A single call starts them together, so the channels stay
    // aligned.
    if (blocks == al->blockCount) {
        ALuint ids[OPENAL_VOICE_MAX_SOURCES];
        for (int32_t i = 0; i < sourceCount; ++i)
            ids[i] = sources[i]->source;
        e.alSourcePlayv(sourceCount, ids);
    }
    firstFill = false;
    return r;
}

SonoResult OpenAlChannelsCreate(OpenAlOutput *o, SonoOutput *base) {
    if (o->pool || o->hardwareChannelCount <= 0)
        return SONO_RESULT_OK;
    SonoSystem *system = base->system;
    if (!system || !system->channelGroupTarget)
        return SONO_RESULT_OK;  // no mix graph: no hardware voices
    SonoChannelPool *pool = SonoChannelPoolCreate();
    if (!pool)
        return SONO_RESULT_OUT_OF_MEMORY;
    // Each resource is recorded in the output as soon as it exists, so that OpenAlChannelsRelease
    // can clean up after a failure at any later step.
    o->pool = pool;
    SonoResult r = SonoChannelPoolInit(pool, system, base, o->hardwareChannelCount);
    if (r != SONO_RESULT_OK)
        return r;
    // The voices keep cache-line aligned units inside them.
    const size_t align = alignof(OpenAlChannel);
    void *memory = SONO_CALLOC(uint32_t(sizeof(OpenAlChannel) * size_t(o->hardwareChannelCount) + align));
    if (!memory)
        return SONO_RESULT_OUT_OF_MEMORY;
    o->channelMemory = memory;
    // Rounds the start up to the class's alignment; the extra bytes in the allocation leave room
    // for it. With an alignment of 64, 0x1010 becomes 0x1040. The unrounded pointer is kept in
    // channelMemory for freeing.
    o->channels = reinterpret_cast<OpenAlChannel *>((reinterpret_cast<uintptr_t>(memory) + align - 1) &
                                                    ~uintptr_t(align - 1));
    // Each voice is built as it joins the pool, which destroys them all.
    for (int32_t i = 0; i < o->hardwareChannelCount && r == SONO_RESULT_OK; ++i) {
        new (&o->channels[i]) OpenAlChannel();
        r = SonoChannelPoolSet(pool, i, &o->channels[i], system->channelGroupTarget);
        if (r == SONO_RESULT_OK)
            r = o->channels[i].Bind(o);
    }
    if (r != SONO_RESULT_OK)
        return r;
    // Published only after every voice is bound, so nobody can pick one that lacks its buffers.
    // 2-D and 3-D sounds share the same pool.
    base->pool3d = pool;
    base->pool2d = pool;
    return SONO_RESULT_OK;
}

void OpenAlChannelsRelease(OpenAlOutput *o, SonoOutput *base) {
    // Pools that belong to someone else are left in place.
    if (base->pool3d == o->pool)
        base->pool3d = nullptr;
    if (base->pool2d == o->pool)
        base->pool2d = nullptr;
    if (o->pool) {
        for (int32_t i = 0; i < o->pool->count; ++i) {
            // After a failed creation the later entries were never constructed, so only voices
            // that joined the pool are closed. The memory is freed last because the voices live in
            // it until the pool has destroyed them.
            if (o->pool->voices && o->pool->voices[i])
                o->channels[i].Close();
        }
        o->pool->Release();
        o->pool = nullptr;
    }
    SONO_FREE(o->channelMemory);
    o->channelMemory = nullptr;
    o->channels = nullptr;
}

SonoResult OpenAlChannelRefillAt(OpenAlOutput *o, int32_t index) {
    if (!o->channels)
        return SONO_RESULT_OK;
    if (index < 0 || index >= o->hardwareChannelCount)
        return SONO_RESULT_INTERNAL;
    return o->channels[index].Refill();
}

SonoResult OpenAlChannelsUpdate3d(OpenAlOutput *o, bool manyListeners) {
    if (!o->channels)
        return SONO_RESULT_OK;
    for (int32_t i = 0; i < o->hardwareChannelCount; ++i) {
        OpenAlChannel &c = o->channels[i];
        // A voice with library rolloff sits at distance 1 from the listener, so it must be placed
        // again whenever the listener moves. The result is ignored: a 2-D voice merely answers
        // with a bad argument.
        if (c.sourceCount > 0 && (manyListeners || (c.mode & kOwnRolloff)))
            c.Set3dAttributes();
    }
    return SONO_RESULT_OK;
}

SonoResult OpenAlSampleCreate(SonoOutputState *state, uint32_t mode, const SonoWaveFormat *description,
                              void **outSample) {
    if (!outSample)
        return SONO_RESULT_BAD_ARGUMENT;
    int32_t bits = 0;
    if (description) {
        const SonoResult r = SonoFormatBits(description->format, &bits);
        if (r != SONO_RESULT_OK)
            return r;
        // The formats counted in bytes have no sample width and are taken.
        const bool byBytes = description->format == SONO_FORMAT_BLOCK64 || description->format == SONO_FORMAT_FRAMES2;
        if (bits == 0 && description->format != SONO_FORMAT_NONE && !byBytes)
            return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
    // The caller must initialise *outSample: null asks for a new record, anything else is filled
    // in place. On failure a new record is freed, but the caller's own is kept.
    auto *sample = static_cast<SoftwareSample *>(*outSample);
    const bool made = !sample;
    if (made) {
        sample = static_cast<SoftwareSample *>(SONO_CALLOC(sizeof(SoftwareSample)));
        if (!sample)
            return SONO_RESULT_OUT_OF_MEMORY;
    }
    if (state && state->instance)
        sample->system = state->instance->system;
    if (description) {
        const int32_t format = description->format;
        uint32_t guard = 0;
        if (format == SONO_FORMAT_BLOCK64 || format == SONO_FORMAT_FRAMES2) {
            sample->lengthBytes = description->lengthBytes;
            sample->guardSave = nullptr;
        } else {
            SonoSamplesToBytes(description->lengthPcm, &sample->lengthBytes, description->channels, format);
            SonoSamplesToBytes(SONO_SAMPLE_GUARD_FRAMES, &guard, description->channels, format);
            // A small guard save area fits inside the record; a larger one is allocated and has to
            // be freed separately.
            if (guard <= sizeof(sample->guardInline)) {
                sample->guardSave = sample->guardInline;
            } else {
                sample->guardSave = static_cast<uint8_t *>(SONO_CALLOC(guard));
                if (!sample->guardSave) {
                    if (made)
                        SONO_FREE(sample);
                    return SONO_RESULT_OUT_OF_MEMORY;
                }
            }
        }
        if (mode & 0x10000000u) {
            sample->data = nullptr;
            sample->dataMemory = nullptr;
        } else {
            // Leaves a guard before and after the samples, plus slack for aligning the data to 16
            // bytes. With a guard of 32 and memory at 0x1008, the data starts at 0x1030, which
            // leaves 40 bytes in front. Rounding costs at most 15 bytes, so the rear guard still
            // fits.
            sample->dataMemory = SONO_CALLOC(sample->lengthBytes + 2 * guard + 16);
            if (!sample->dataMemory) {
                if (sample->guardSave && sample->guardSave != sample->guardInline)
                    SONO_FREE(sample->guardSave);
                if (made)
                    SONO_FREE(sample);
                return SONO_RESULT_OUT_OF_MEMORY;
            }
            const uintptr_t p = reinterpret_cast<uintptr_t>(sample->dataMemory) + guard + 15;
            sample->data = reinterpret_cast<uint8_t *>(p & ~uintptr_t(15));
        }
        sample->format = format;
        sample->channels = description->channels;
        sample->lengthSamples = description->lengthPcm;
        // Until loop points are set, the loop covers the whole sound.
        sample->loopLength = description->lengthPcm;
        sample->rate = float(description->frequency);
    }
    *outSample = sample;
    return SONO_RESULT_OK;
}

SonoResult OpenAlSampleRelease(OpenAlSample *sample, bool freeRecord) {
    if (!sample)
        return SONO_RESULT_BAD_ARGUMENT;
    // Waits for the open state and the loader's busy flag alike.
    const SonoResult r = SoftwareSampleRelease(sample);
    if (r != SONO_RESULT_OK)
        return r;
    // Pass false when the record is part of something the caller owns. If the release above fails,
    // the record is kept in either case.
    if (freeRecord)
        SONO_FREE(sample);
    return SONO_RESULT_OK;
}
