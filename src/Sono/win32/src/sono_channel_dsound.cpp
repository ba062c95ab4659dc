/*
 * Plays sounds on DirectSound secondary buffers and drives the EAX reverb of the output. A sample
 * owns a buffer, and a voice takes a duplicate of it, or the sample's own buffer for a unique
 * sound, then turns volume, pan, pitch, position and 3-D placement into device units until it is
 * stopped. Allocation comes before start, and stopping hands the buffers back and forgets the
 * sample. The reverb calls go through a property set queried from a 3-D buffer: the voice's own
 * for source settings, the output's probe buffer for listener settings, so a level has to be
 * probed before its listener reverb can be set.
 */
#include "Sono/win32/src/sono_channel_dsound.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_sample.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/win32/src/sono_output_dsound.h"

namespace {

constexpr SonoResult kDeviceFailed = 57;
constexpr SonoResult kNoSlot = 69;
constexpr uint32_t kOwnRolloff = 0x4200000;  // rolloff the library computes itself
constexpr uint32_t kPaused = 0x20;
// A voice with either bit set counts as silent: IsPlaying answers true for it without asking the
// device, and its 3-D changes are applied at once instead of deferred.
constexpr uint32_t kNotAudible = 0x10 | 0x20;

const SoftwareVoiceParent kPlain{};

// Lets the volume and pitch code run without null checks: a voice with no parent reads the shared
// defaults. The result is a reference into the parent, so it must not outlive it.
const SoftwareVoiceParent &FactorsOf(const SonoChannel *parent) {
    return parent ? parent->factors : kPlain;
}

// Linear gain to hundredths of a decibel. The floor of 0.00001 keeps log10 away from zero and
// bounds the result at -10000; a gain of 0.5 gives -602.
int32_t Mb(float x) {
    return int32_t(2000.0f * std::log10(std::max(x, 0.00001f)));
}

// Yields an all-zero record when the text does not parse, because the parser writes its output
// only once the whole text has been accepted.
DSoundGuid Guid(const char *text) {
    DSoundGuid g{};
    DSoundGuidFromText(text, &g);
    return g;
}

// Value of one hex digit in either case, or -1, which the parser takes as a bad text.
int Hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Per process: the reverb effect is loaded into EAX 4 slots 2 and 3 once.
bool s_slotLoaded[4] = {};

}  // namespace

// These records are built by running the parser when the program starts, so static initialisers in
// other source files must not count on them being filled yet.
const DSoundGuid DSOUND_EAX2_LISTENER = Guid("{0306A6A8-B224-11D2-99E5-0000E8D8C722}");
const DSoundGuid DSOUND_EAX2_SOURCE = Guid("{0306A6A7-B224-11D2-99E5-0000E8D8C722}");
const DSoundGuid DSOUND_EAX3_LISTENER = Guid("{A8FA6882-B476-11D3-BDB9-00C0F02DDF87}");
const DSoundGuid DSOUND_EAX3_SOURCE = Guid("{A8FA6881-B476-11D3-BDB9-00C0F02DDF87}");
const DSoundGuid DSOUND_EAX4_CONTEXT = Guid("{1D4870AD-0DEF-43C0-A40C-523632296342}");
const DSoundGuid DSOUND_EAX4_SLOT[4] = {
    Guid("{C4D79F1E-F1AC-436B-A81D-A738E7045469}"), Guid("{08C00E96-74BE-4491-93AA-E8AD35A49117}"),
    Guid("{1D433B88-F0F6-4637-919F-60E7E06B5EDD}"), Guid("{EFFF08EA-C7D8-44AB-93AD-6DBD5F910064}")};
const DSoundGuid DSOUND_EAX4_SOURCE = Guid("{1B86B823-22DF-4EAE-8B3C-1278CE544227}");
const DSoundGuid DSOUND_EAX4_REVERB = Guid("{0CF95C8F-A3CC-4849-B0B6-832ECC1822DF}");

bool operator==(const DSoundGuid &a, const DSoundGuid &b) {
    return std::memcmp(a.bytes, b.bytes, 16) == 0;
}

bool DSoundGuidFromText(const char *text, DSoundGuid *out) {
    // Digits of each byte in text order; the first three groups are stored
    // little-endian.
    static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // 38 characters are two braces, 32 digits and four dashes. Checking the length first keeps the
    // fixed indexes below inside the text.
    if (!text || !out || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}')
        return false;
    uint8_t bytes[16];
    int n = 0;
    for (int i = 1; i < 37;) {
        // The dashes sit at these fixed places. The groups between them have an even number of
        // digits, so a pair read below cannot straddle a dash.
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        const int hi = Hex(text[i]), lo = Hex(text[i + 1]);
        if (hi < 0 || lo < 0 || n >= 16)
            return false;
        bytes[n++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    if (n != 16)
        return false;
    // Written only after the whole text passed, so a failure leaves the caller's record untouched.
    // For "{0306A6A8-..." the parsed bytes 03 06 A6 A8 land at indexes 3, 2, 1, 0 and are stored
    // as A8 A6 06 03.
    for (int i = 0; i < 16; ++i)
        out->bytes[kOrder[i]] = bytes[i];
    return true;
}

int32_t DSoundVolumeOf(float v, int32_t format) {
    if (v == 1.0f)
        return 0;
    if (v == 0.0f)
        return format == SONO_FORMAT_FLOAT ? -8000 : -10000;
    return Mb(v);
}

// Pan of -1 to 1 becomes the attenuation of the opposite side, negative for left and positive for
// right. Centre gives a = 0.5 and 0; pan 0.5 gives a = 0.75, so 2 * 0.25 = 0.5 and a result of
// 602; the ends are held at -10000 and 10000 by the floor inside the logarithm.
int32_t DSoundPanOf(float p) {
    const float a = (p + 1.0f) / 2.0f;
    if (a >= 0.5f)
        return int32_t(-2000.0f * std::log10(std::max(2.0f * (1.0f - a), 0.00001f)));
    return int32_t(2000.0f * std::log10(std::max(2.0f * a, 0.00001f)));
}

// Both ends are cut off before the logarithm, so zero or a negative gain yields -10000 and
// anything above 0.9999 yields 0.
int32_t DSoundConeVolumeOf(float x) {
    if (x < 0.00001f)
        return -10000;
    if (x > 0.9999f)
        return 0;
    return int32_t(2000.0f * std::log10(x));
}

// ---- samples ----

SonoResult DSoundSampleRelease(DSoundSample *sample) {
    // A sample without a system is refused rather than freed, since the system is what the stop
    // callback needs to find the channels.
    if (!sample)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!sample->system)
        return SONO_RESULT_NOT_INITIALISED;
    // A load still in progress may be using the record, so the caller is blocked here, polling
    // every 2 ms, until it ends in success or failure.
    while (sample->openState != SONO_OPENSTATE_READY && sample->openState != SONO_OPENSTATE_ERROR)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Must come before the free: voices keep plain pointers to the sample, and those of a unique
    // sample also use its buffers without a reference of their own.
    if (sample->stopChannels)
        sample->stopChannels(sample->system, sample);
    DSoundSampleFree(sample);
    return SONO_RESULT_OK;
}

// Frees at once, with no waiting and no stopping of channels, so the caller must know that no
// voice uses the sample. Null is accepted and does nothing.
void DSoundSampleFree(DSoundSample *sample) {
    if (!sample)
        return;
    if (sample->buffer) {
        if (sample->output) {
            DSoundOutput *o = sample->output;
            // The counter is unsigned, so it is held at zero instead of wrapping when the sample
            // is larger than what is recorded.
            o->soundMemory = o->soundMemory >= sample->lengthBytes ? o->soundMemory - sample->lengthBytes : 0;
        }
        sample->buffer->Release();
        sample->buffer = nullptr;
    }
    if (sample->buffer3d) {
        sample->buffer3d->Release();
        sample->buffer3d = nullptr;
    }
    // The record goes last, because the pointers to both buffers are read from it above.
    SONO_FREE(sample);
}

// Gives write access to a byte range of the buffer. The range comes back as two pieces when it
// runs past the end of the buffer and continues at its start; otherwise the second piece is empty.
// Success can also come with both pointers null, so the caller must test them before writing.
SonoResult DSoundSampleLock(DSoundSample *sample, uint32_t offset, uint32_t length, void **p1, void **p2,
                            uint32_t *l1, uint32_t *l2) {
    if (!sample || !sample->buffer || !p1 || !p2 || !l1 || !l2)
        return SONO_RESULT_BAD_ARGUMENT;
    *p1 = *p2 = nullptr;
    *l1 = *l2 = 0;
    const int32_t r = sample->buffer->Lock(offset, length, p1, l1, p2, l2, 0);
    if (r == DS_OK)
        return SONO_RESULT_OK;
    if (r == DSERR_BUFFERLOST) {
        // The device took the buffer's memory (another program, a suspend):
        // get it back and play on; this block is lost, the next one writes.
        sample->buffer->Restore();
        // Restarted with the flags the mix buffer was first started with, and looping forced on,
        // so that the output goes on without a new start.
        sample->buffer->Play(0, 0, sample->playFlags | 1);
        *p1 = *p2 = nullptr;
        *l1 = *l2 = 0;
        return SONO_RESULT_OK;
    }
    return r == DSERR_INVALIDPARAM ? SONO_RESULT_BAD_ARGUMENT : kDeviceFailed;
}

// Takes the pointers and lengths that the lock handed out. For 8-bit samples it also converts the
// locked bytes in place, so the caller must have filled both pieces with fresh signed data: bytes
// left over from an earlier unlock would be shifted a second time.
SonoResult DSoundSampleUnlock(DSoundSample *sample, void *p1, void *p2, uint32_t l1, uint32_t l2) {
    if (!sample || !sample->buffer)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!p1 && !p2)
        return SONO_RESULT_OK;  // a lock of a lost buffer left nothing locked
    if (sample->format == SONO_FORMAT_PCM8) {
        // Stored signed, played unsigned.
        for (uint32_t i = 0; p1 && i < l1; ++i)
            static_cast<uint8_t *>(p1)[i] = uint8_t(static_cast<uint8_t *>(p1)[i] - 128);
        for (uint32_t i = 0; p2 && i < l2; ++i)
            static_cast<uint8_t *>(p2)[i] = uint8_t(static_cast<uint8_t *>(p2)[i] - 128);
    }
    return sample->buffer->Unlock(p1, l1, p2, l2) == DS_OK ? SONO_RESULT_OK : kDeviceFailed;
}

// ---- voices ----

DSoundChannel::DSoundChannel()
    : eaxLevel(DSOUND_EAX_NONE), software(false), ds(nullptr), sample(nullptr), buffer(nullptr), buffer3d(nullptr),
      propertySet(nullptr), stopWord(0) {}

// The device fields are set whatever the base returned, and its result is passed on. The frequency
// limits are defaults that AllocateForSample replaces with the device's rates for a hardware
// sample.
SonoResult DSoundChannel::Init(int32_t newIndex, SonoSystem *newSystem, SonoOutput *newOutput,
                               SonoDspBase *masterUnit) {
    const SonoResult r = ChannelVoice::Init(newIndex, newSystem, newOutput, masterUnit);
    buffer = nullptr;
    buffer3d = nullptr;
    ds = newOutput ? DSoundFromState(&newOutput->state) : nullptr;
    minFrequency = 100.0f;
    maxFrequency = 200000.0f;
    return r;
}

SonoResult DSoundChannel::AllocateForSound(SonoSound *, const ChannelVoiceSource *facts) {
    // The sound layer hands the sample this output made for the sound; a
    // sound without one cannot play here.
    DSoundSample *given = facts ? static_cast<DSoundSample *>(facts->outputSample) : nullptr;
    if (given)
        return AllocateForSample(given);
    // With no sample handed in, the one the voice already holds is allocated again. StopAndReset
    // clears that pointer, so this works only for a voice not stopped since the sample was set.
    return sample ? AllocateForSample(sample) : SONO_RESULT_BAD_ARGUMENT;
}

// Gives the voice its buffers and, for a 3-D sound, writes the parent's distances and cone to the
// device. What is taken here is given back in StopAndReset, which reads the sample's mode again to
// tell owned duplicates from borrowed buffers.
SonoResult DSoundChannel::AllocateForSample(DSoundSample *s) {
    if (!s || !s->buffer)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!ds || !ds->device)
        return SONO_RESULT_NOT_INITIALISED;
    sample = s;
    const bool unique = (s->mode & SONO_MODE_UNIQUE) != 0;
    // A unique sample lends its own buffer with no added reference. Otherwise a duplicate is made,
    // which shares the sound data but has its own play position and settings, so several voices
    // can play one sample.
    if (unique) {
        buffer = s->buffer;
    } else {
        IDirectSoundBuffer *dup = nullptr;
        if (ds->device->DuplicateSoundBuffer(s->buffer, &dup) != DS_OK || !dup)
            return kDeviceFailed;
        buffer = dup;
    }
    software = s->software;
    if (!software) {
        minFrequency = ds->minRate;
        maxFrequency = ds->maxRate;
    }
    // buffer3d stays null for a voice that leaves here, and the other methods use that null to
    // recognise a 2-D voice.
    if (!output || !output->pool3d || !(s->mode & SONO_MODE_3D))
        return SONO_RESULT_OK;
    if (unique) {
        buffer3d = s->buffer3d;
    } else if (buffer->Query3dBuffer(&buffer3d) != DS_OK || !buffer3d) {
        buffer3d = nullptr;
        return kDeviceFailed;
    }
    // The current settings are read first so that fields not assigned below go back to the device
    // unchanged.
    DSound3dBufferParams p{};
    p.size = sizeof(p);
    buffer3d->GetAllParameters(&p);
    if (parent) {
        p.minDistance = parent->minDistance;
        p.maxDistance = parent->maxDistance;
        p.insideConeAngle = uint32_t(parent->coneInside);
        p.outsideConeAngle = uint32_t(parent->coneOutside);
        p.coneOutsideVolume = DSoundConeVolumeOf(parent->coneOutsideVolume);
        // DirectSound uses left-handed axes, so a right-handed system has its z negated wherever a
        // vector is passed to the device.
        const bool rh = system && (system->initFlags & SONO_INIT_RIGHTHANDED);
        p.coneOrientation = {parent->coneOrientation[0], parent->coneOrientation[1],
                             rh ? -parent->coneOrientation[2] : parent->coneOrientation[2]};
    }
    p.mode = (mode & SONO_MODE_3D_HEAD_RELATIVE) ? 1u : 0u;
    return buffer3d->SetAllParameters(&p, DS3D_IMMEDIATE) == DS_OK ? SONO_RESULT_OK : kDeviceFailed;
}

// Bit 1 asks for looping, 2 for a hardware and 4 for a software voice. A unique sample gets no
// placement bit. A loop count of 0 turns looping off even in a loop mode. The sample must be set,
// as it is read without a check.
uint32_t DSoundChannel::PlayFlags() const {
    uint32_t f = 0;
    if (!(sample->mode & SONO_MODE_UNIQUE))
        f = software ? 4u : 2u;
    if ((mode & (SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI)) && loopCount != 0)
        f |= 1u;
    return f;
}

SonoResult DSoundChannel::Start() {
    if (!sample || !buffer)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!ds)
        return SONO_RESULT_NOT_INITIALISED;
    // Success is reported although nothing plays yet; SetPaused(false) makes the Play call later
    // with the same flags.
    if (flags & kPaused)
        return SONO_RESULT_OK;  // starts on resume
    return buffer->Play(0, 0, PlayFlags()) == DS_OK ? SONO_RESULT_OK : kDeviceFailed;
}

SonoResult DSoundChannel::StopAndReset(bool first, bool reset) {
    // The voice's duplicates go with it; then the base marks it stopped, or
    // the pool would never hand the voice out again.
    if (buffer) {
        buffer->Stop();
        // Rewinding matters most for a unique sample, whose buffer outlives this voice and would
        // otherwise start its next play where this one ended.
        buffer->SetCurrentPosition(0);
    }
    if (propertySet) {
        propertySet->Release();
        propertySet = nullptr;
    }
    // Has to be worked out before the sample pointer is cleared below. The buffers of a unique
    // sample belong to the sample, so the voice just drops its pointers to them.
    const bool unique = sample && (sample->mode & SONO_MODE_UNIQUE);
    if (!unique) {
        if (buffer3d)
            buffer3d->Release();
        if (buffer)
            buffer->Release();
    }
    buffer3d = nullptr;
    buffer = nullptr;
    sample = nullptr;  // the sample may go once its voices stopped
    stopWord = 0;
    return ChannelVoice::StopAndReset(first, reset);
}

// Stopping a DirectSound buffer keeps its play position, so a later Play continues from there. A
// failed Play returns before the base class is told, which leaves the voice paused and lets the
// caller try again.
SonoResult DSoundChannel::SetPaused(bool paused) {
    if (buffer && sample) {
        if (paused) {
            buffer->Stop();
        } else if (flags & kPaused) {
            const int32_t r = buffer->Play(0, 0, PlayFlags());
            if (r == DSERR_OUTOFMEMORY)
                return SONO_RESULT_OUT_OF_MEMORY;
            if (r != DS_OK)
                return kDeviceFailed;
        }
    }
    return ChannelVoice::SetPaused(paused);
}

// True when the library works out the distance attenuation, through a rolloff mode or a callback.
// SetVolume then applies the distance gain, and the 3-D calls keep the device from attenuating as
// well.
bool DSoundChannel::SoftwareRolloff() const {
    return (mode & kOwnRolloff) || (system && system->rolloffCallback);
}

// Multiplies the given volume by the factors of the group, the parent and the sound group, then
// sends the product to the device. A volume of 1 in a group at 0.5, with the other factors at 1,
// gives 0.5 and is sent as -602. A voice without a buffer reports success.
SonoResult DSoundChannel::SetVolume(float v) {
    if (!buffer)
        return SONO_RESULT_OK;
    const SoftwareVoiceParent &p = FactorsOf(parent);
    const ChannelGroup *g = p.group;
    // An EAX voice leaves the direct gain out, because Set3dOcclusion sends it through the
    // source's reverb words and it would count twice.
    if (eaxLevel == DSOUND_EAX_NONE)
        v *= (g ? g->directGain : 1.0f) * p.directGain;
    v *= g ? g->accumulatedVolume : 1.0f;
    if (mode & SONO_MODE_3D) {
        if (SoftwareRolloff())
            v *= p.distanceGain;
        v *= p.coneGain;
    }
    v *= p.soundGroupVolume;
    v *= p.extra;
    buffer->SetVolume(DSoundVolumeOf(v, sample ? sample->format : 0));
    return SONO_RESULT_OK;
}

// The group pitch scales the rate at the moment of the call, so a later change of the pitch needs
// another call. 44100 at pitch 2 is sent as 88200.
SonoResult DSoundChannel::SetFrequency(float frequency) {
    if (!buffer)
        return SONO_RESULT_OK;
    const SoftwareVoiceParent &p = FactorsOf(parent);
    const float pitch = p.group ? p.group->accumulatedPitch : 1.0f;
    buffer->SetFrequency(uint32_t(frequency * pitch));
    return SONO_RESULT_OK;
}

SonoResult DSoundChannel::SetPan(float pan, float) {
    // DirectSound does not offer pan control on a 3-D buffer, whose left-right balance follows
    // from its position.
    if (buffer3d)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    if (buffer)
        buffer->SetPan(DSoundPanOf(pan));
    return SONO_RESULT_OK;
}

// The device counts in bytes, so milliseconds become samples first and samples become bytes. At
// 44100 Hz, 500 ms is sample 22050. A value already in bytes goes through as it is, so the caller
// must keep it on a whole sample.
SonoResult DSoundChannel::SetPosition(uint32_t value, uint32_t unit) {
    if (!buffer || !sample)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t samples = 0;
    if (unit == SONO_TIMEUNIT_MS)
        samples = uint32_t(double(value) * sample->defaultFrequency * 0.001);
    else if (unit == SONO_TIMEUNIT_PCM)
        samples = value;
    else if (unit != SONO_TIMEUNIT_PCMBYTES)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    uint32_t bytes = value;
    if (unit != SONO_TIMEUNIT_PCMBYTES)
        SonoSamplesToBytes(samples, &bytes, sample->channels, sample->format);
    return buffer->SetCurrentPosition(bytes) == DS_OK ? SONO_RESULT_OK : kDeviceFailed;
}

SonoResult DSoundChannel::GetPosition(uint32_t *out, uint32_t unit) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!buffer || !sample)
        return SONO_RESULT_BAD_ARGUMENT;
    if (unit != SONO_TIMEUNIT_MS && unit != SONO_TIMEUNIT_PCM && unit != SONO_TIMEUNIT_PCMBYTES)
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    bool playing = false;
    // Called for its side effect: when the buffer has run out, IsPlaying clears the voice's state
    // bits. The answer itself is not used.
    IsPlaying(&playing);
    uint32_t play = 0, write = 0;
    if (buffer->GetCurrentPosition(&play, &write) != DS_OK) {
        *out = 0;
        return kDeviceFailed;
    }
    if (unit == SONO_TIMEUNIT_PCMBYTES) {
        *out = play;
        return SONO_RESULT_OK;
    }
    uint32_t samples = 0;
    SonoBytesToSamples(play, &samples, sample->channels, sample->format);
    // A rate of zero yields position 0 instead of a division by zero. Sample 22050 at 44100 Hz
    // gives 500 ms.
    if (unit == SONO_TIMEUNIT_MS)
        samples = sample->defaultFrequency > 0.0f ? uint32_t(double(samples) / sample->defaultFrequency * 1000.0) : 0;
    *out = samples;
    return SONO_RESULT_OK;
}

// Sends position, velocity and rolloff distances to the 3-D buffer in one call. It does nothing
// for a 2-D voice. The settings are read back first, so the cone written at allocation survives.
SonoResult DSoundChannel::Set3dAttributes() {
    if (!buffer3d)
        return SONO_RESULT_OK;
    if (!ds || !system)
        return SONO_RESULT_BAD_ARGUMENT;
    DSound3dBufferParams p{};
    p.size = sizeof(p);
    buffer3d->GetAllParameters(&p);
    const SoftwareVoiceParent &f = FactorsOf(parent);
    const bool rh = (system->initFlags & SONO_INIT_RIGHTHANDED) != 0;
    DSoundVector pos{0, 0, 0}, vel{0, 0, 0};
    const SonoListener &l = system->listeners[0];
    // With one listener the device gets the real position and does the panning itself. With
    // several there is no single position to give, so the sound is put straight ahead at the
    // parent's distance with no velocity.
    if (parent && system->numListeners == 1) {
        pos = {parent->position3d[0], parent->position3d[1], parent->position3d[2]};
        const float level = f.level3d;
        if (level == 1.0f) {
            vel = {parent->velocity3d[0], parent->velocity3d[1], parent->velocity3d[2]};
        } else {
            // A 3-D level below 1 blends the velocity towards the listener's. At level 0 both move
            // alike, so there is no relative motion and no Doppler shift; at 0.5 the result is
            // halfway between the two.
            vel = {(1 - level) * l.velocity.x + level * parent->velocity3d[0],
                   (1 - level) * l.velocity.y + level * parent->velocity3d[1],
                   (1 - level) * l.velocity.z + level * parent->velocity3d[2]};
        }
    } else if (parent) {
        pos = {0, 0, parent->distance};
    }
    if (rh) {
        pos.z = -pos.z;
        vel.z = -vel.z;
    }
    float volume = parent ? parent->volume : 1.0f;
    bool reapply = false;
    // Minimum and maximum distance are both pinned to 1 and the sound is moved to distanceFactor
    // units from the listener, keeping its direction. With the listener at the origin, a source at
    // (0, 0, 10) and a factor of 1, it is placed at (0, 0, 1). The device still pans it, while the
    // loss over distance comes from SetVolume.
    if (SoftwareRolloff()) {
        p.minDistance = p.maxDistance = 1.0f;
        const float lz = rh ? -l.position.z : l.position.z;
        const float dx = pos.x - l.position.x, dy = pos.y - l.position.y, dz = pos.z - lz;
        const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A source exactly at the listener has no direction, so it stays there and the division by
        // zero is avoided.
        if (len > 0.0f) {
            const float k = system->distanceFactor / len;
            pos = {l.position.x + dx * k, l.position.y + dy * k, lz + dz * k};
        } else {
            pos = {l.position.x, l.position.y, lz};
        }
        reapply = true;
    } else if (parent) {
        p.minDistance = parent->minDistance;
        p.maxDistance = parent->maxDistance;
        // The cone gain is part of the volume, so moving the sound can change it. When both angles
        // cover the full circle there is no cone effect and the volume need not be sent again.
        reapply = !(parent->coneInside >= 360.0f && parent->coneOutside >= 360.0f);
    }
    p.position = pos;
    p.velocity = vel;
    if (reapply)
        SetVolume(volume);
    // Changes to an audible voice are held back by the device so that they can be committed
    // together; deferredPending records that a commit is due. A silent voice has no audible step
    // to hide and is updated at once.
    const uint32_t apply = (flags & kNotAudible) ? DS3D_IMMEDIATE : DS3D_DEFERRED;
    if (apply == DS3D_DEFERRED)
        ds->deferredPending = true;
    return buffer3d->SetAllParameters(&p, apply) == DS_OK ? SONO_RESULT_OK : kDeviceFailed;
}

SonoResult DSoundChannel::Set3dMinMaxDistance() {
    if (!buffer3d || !ds)
        return SONO_RESULT_BAD_ARGUMENT;
    // Set3dAttributes pins both distances to 1 in this case, and writing the parent's values here
    // would bring the device's own attenuation back on top.
    if (SoftwareRolloff())
        return SONO_RESULT_OK;
    const uint32_t apply = (flags & kNotAudible) ? DS3D_IMMEDIATE : DS3D_DEFERRED;
    if (apply == DS3D_DEFERRED)
        ds->deferredPending = true;
    const float lo = parent ? parent->minDistance : 1.0f, hi = parent ? parent->maxDistance : 10000.0f;
    if (buffer3d->SetMinDistance(lo, apply) != DS_OK || buffer3d->SetMaxDistance(hi, apply) != DS_OK)
        return kDeviceFailed;
    return SONO_RESULT_OK;
}

// Without EAX the occlusion can only lower the volume, so it becomes a direct gain that SetVolume
// multiplies in. With EAX the direct and reverb paths are set apart in the source's reverb words,
// and parentVolume is not used.
SonoResult DSoundChannel::Set3dOcclusion(float parentVolume) {
    if (eaxLevel == DSOUND_EAX_NONE) {
        if (parent)
            parent->factors.directGain = 1.0f - parent->factors.directOcclusion;
        return SetVolume(parentVolume);
    }
    const SoftwareVoiceParent &f = FactorsOf(parent);
    const ChannelGroup *g = f.group;
    const int32_t d = Mb((1.0f - f.directOcclusion) * (g ? g->directGain : 1.0f));
    const int32_t r = Mb((1.0f - f.reverbOcclusion) * (g ? g->reverbGain : 1.0f));
    uint32_t words[DSOUND_SOURCE_WORDS] = {};
    // The current words are read first because the write replaces the whole record; only the first
    // three are meant to change.
    SonoResult result = GetReverbWords(words);
    if (result != SONO_RESULT_OK)
        return result;
    // The values are negative hundredths of a decibel kept in unsigned words. With a direct
    // occlusion of 0.5 and no group, d is -602, and the shift, which rounds down, makes word 0
    // -151.
    words[0] = uint32_t(d >> 2);
    words[1] = uint32_t(d);
    words[2] = uint32_t(r);
    return SetReverbWords(words);
}

SonoResult DSoundChannel::IsPlaying(bool *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    // A paused voice has its buffer stopped, so asking the device would make it look finished.
    // Such voices count as playing.
    if (flags & kNotAudible) {
        *out = true;
        return SONO_RESULT_OK;
    }
    *out = false;
    if (!buffer)
        return SONO_RESULT_OK;
    uint32_t status = 0;
    if (buffer->GetStatus(&status) != DS_OK)
        return kDeviceFailed;
    *out = (status & 1) != 0;
    // The buffer ended by itself, so the state bits are cleared here, apart from 0x10 and 0x40,
    // which the mask leaves as they were.
    if (!*out)
        flags &= ~SONO_VOICE_STATE_MASK | 0x10 | 0x40;
    return SONO_RESULT_OK;
}

// The base class runs first, since the device is given the mode as it stands after that call.
SonoResult DSoundChannel::SetMode(uint32_t newMode, ChannelVoice3dFactors *factors) {
    const SonoResult r = ChannelVoice::SetMode(newMode, factors);
    if (buffer3d)
        buffer3d->SetMode((mode & SONO_MODE_3D_HEAD_RELATIVE) ? 1u : 0u, DS3D_IMMEDIATE);
    return r;
}

// Queries the property set on first use and keeps it until StopAndReset releases it. A 2-D voice
// cannot have one, as it is obtained from the 3-D buffer.
SonoResult DSoundChannel::TakePropertySet() {
    if (!ds)
        return SONO_RESULT_NOT_INITIALISED;
    if (!buffer3d)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    if (propertySet)
        return SONO_RESULT_OK;
    // A voice started while paused has not been played, so the device may not have assigned it a
    // hardware voice yet. The resources are claimed now so that the query below has one to work
    // with. The call exists from DirectSound 8 on.
    if ((flags & kPaused) && ds->version >= 8 && buffer)
        buffer->AcquireResources(DSBCAPS_LOCHARDWARE);
    if (buffer3d->QueryPropertySet(&propertySet) != DS_OK || !propertySet) {
        propertySet = nullptr;
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    }
    return SONO_RESULT_OK;
}

namespace {

// Record words of the EAX 2 per-source property, in its order.
const int kEax2Words[13] = {0, 1, 2, 3, 15, 4, 5, 6, 7, 8, 12, 16, 17};

}  // namespace

SonoResult DSoundChannel::ReverbWordsReady(const void *words) {
    if (!ds)
        return SONO_RESULT_NOT_INITIALISED;
    if (!words)
        return SONO_RESULT_BAD_ARGUMENT;
    // Checked before the property set is taken, so a plain voice does not touch the device.
    if (eaxLevel == DSOUND_EAX_NONE)
        return SONO_RESULT_UNSUPPORTED;
    return TakePropertySet();
}

// Writes the 18 words in the layout of the voice's EAX level: 72 bytes for levels 3 and 4, or 13
// chosen words, 52 bytes, for level 2.
SonoResult DSoundChannel::SetReverbWords(const uint32_t *words) {
    SonoResult r = ReverbWordsReady(words);
    if (r != SONO_RESULT_OK)
        return r;
    if (eaxLevel == DSOUND_EAX_4) {
        uint32_t flagsWord = words[17];
        // Bits 0x8, 0x10 and 0x20 of the flags word choose effect slots 0, 2 and 3. A source feeds
        // at most two slots, and a third would not fit the active array.
        if ((flagsWord & 0x38) == 0x38)
            return SONO_RESULT_UNSUPPORTED_OPERATION;
        DSoundGuid active[2] = {};
        int n = 0;
        const struct {
            uint32_t bit;
            int slot;
        } kBits[3] = {{0x8, 0}, {0x10, 2}, {0x20, 3}};
        for (const auto &b : kBits)
            if (flagsWord & b.bit)
                active[n++] = DSOUND_EAX4_SLOT[b.slot];
        // With no slot bit set the source goes to slot 0; GetReverbWords reports the same default
        // as bit 0x8.
        if (n == 0)
            active[0] = DSOUND_EAX4_SLOT[0];
        // The slot bits are this library's own and are taken out before the record goes to the
        // driver. A flags word of 0x18 sends slots 0 and 2 as the active pair and leaves 0 of
        // those bits in the record. If the routing fails, the record is not written.
        flagsWord &= ~0x38u;
        if (propertySet->Set(DSOUND_EAX4_SOURCE, 27, nullptr, 0, active, 32) != DS_OK)
            return kNoSlot;
        uint32_t record[18];
        std::memcpy(record, words, 17 * 4);
        record[17] = flagsWord;
        return propertySet->Set(DSOUND_EAX4_SOURCE, 1, nullptr, 0, record, 72) == DS_OK ? SONO_RESULT_OK
                                                                                      : SONO_RESULT_BAD_ARGUMENT;
    }
    if (eaxLevel == DSOUND_EAX_3)
        return propertySet->Set(DSOUND_EAX3_SOURCE, 1, nullptr, 0, words, 72) == DS_OK ? SONO_RESULT_OK
                                                                                     : SONO_RESULT_BAD_ARGUMENT;
    uint32_t record[13];
    // Entry i of the table names the word that goes into place i of the shorter record, so place 4
    // takes word 15.
    for (int i = 0; i < 13; ++i)
        record[i] = words[kEax2Words[i]];
    return propertySet->Set(DSOUND_EAX2_SOURCE, 1, nullptr, 0, record, 52) == DS_OK ? SONO_RESULT_OK
                                                                                  : SONO_RESULT_BAD_ARGUMENT;
}

// The reverse of SetReverbWords, giving the same 18-word layout at each level so that a caller can
// change a few words and write them back. At levels 2 and 4 the caller's words stay untouched when
// the driver call fails.
SonoResult DSoundChannel::GetReverbWords(uint32_t *words) {
    SonoResult r = ReverbWordsReady(words);
    if (r != SONO_RESULT_OK)
        return r;
    uint32_t got = 0;
    if (eaxLevel == DSOUND_EAX_4) {
        uint32_t record[18] = {};
        DSoundGuid active[2] = {};
        if (propertySet->Get(DSOUND_EAX4_SOURCE, 1, nullptr, 0, record, 72, &got) != DS_OK ||
            propertySet->Get(DSOUND_EAX4_SOURCE, 27, nullptr, 0, active, 32, &got) != DS_OK)
            return SONO_RESULT_UNSUPPORTED_OPERATION;
        std::memcpy(words, record, 18 * 4);
        uint32_t bits = 0;
        // Turns the active slots back into the flag bits that SetReverbWords reads. Entries that
        // match none of the three slots are passed over.
        for (const DSoundGuid &a : active) {
            if (a == DSOUND_EAX4_SLOT[0])
                bits |= 0x8;
            else if (a == DSOUND_EAX4_SLOT[2])
                bits |= 0x10;
            else if (a == DSOUND_EAX4_SLOT[3])
                bits |= 0x20;
        }
        words[17] |= bits ? bits : 0x8u;
        return SONO_RESULT_OK;
    }
    if (eaxLevel == DSOUND_EAX_3)
        return propertySet->Get(DSOUND_EAX3_SOURCE, 1, nullptr, 0, words, 72, &got) == DS_OK
                   ? SONO_RESULT_OK
                   : SONO_RESULT_UNSUPPORTED_OPERATION;
    uint32_t record[13] = {};
    if (propertySet->Get(DSOUND_EAX2_SOURCE, 1, nullptr, 0, record, 52, &got) != DS_OK)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    for (int i = 0; i < 13; ++i)
        words[kEax2Words[i]] = record[i];
    // The EAX 2 record has no place for these five words, so they are zeroed to leave no stale
    // values with the caller.
    words[9] = words[10] = words[11] = words[13] = words[14] = 0;
    return SONO_RESULT_OK;
}

// ---- EAX of the output ----

namespace {

// The probe buffer's property set, or null.
IKsPropertySet *ProbeSet(DSoundOutput *o) {
    // The old set is released on each call and queried afresh below, while the probe buffer is
    // made once and reused for later levels.
    if (o->eaxPropertySet) {
        o->eaxPropertySet->Release();
        o->eaxPropertySet = nullptr;
    }
    if (!o->eaxProbe) {
        SonoWaveFormat info{};
        info.format = SONO_FORMAT_PCM16;
        info.channels = 1;
        info.frequency = 44100;
        info.lengthPcm = 1024;
        void *made = nullptr;
        // It has to be a 3-D sample, because the property set is queried from its 3-D buffer.
        if (DSoundCreateSample(&o->base->state, SONO_MODE_UNIQUE | SONO_MODE_3D, &info, &made) != SONO_RESULT_OK ||
            !made)
            return nullptr;
        o->eaxProbe = static_cast<DSoundSample *>(made);
    }
    if (!o->eaxProbe->buffer3d || o->eaxProbe->buffer3d->QueryPropertySet(&o->eaxPropertySet) != DS_OK)
        o->eaxPropertySet = nullptr;
    return o->eaxPropertySet;
}

// Both pointers are cleared after release, so a second call does nothing and the next probe builds
// a new buffer.
void DropProbe(DSoundOutput *o) {
    if (o->eaxPropertySet) {
        o->eaxPropertySet->Release();
        o->eaxPropertySet = nullptr;
    }
    if (o->eaxProbe) {
        // No channel ever plays the probe.
        DSoundSampleFree(o->eaxProbe);
        o->eaxProbe = nullptr;
    }
}

bool Supported(IKsPropertySet *set, const DSoundGuid &guid, uint32_t id) {
    uint32_t support = 0;
    // Bit 1 stands for reading and bit 2 for writing; a property that offers just one of them does
    // not count.
    return set->QuerySupport(guid, id, &support) == DS_OK && (support & 3) == 3;
}

// The room property that a probe turned down and an undo turns down again.
uint32_t RoomOf(int32_t level) {
    return level == DSOUND_EAX_2 ? 2 : 5;
}

}  // namespace

// On success the property set stays in the output, where DSoundEaxSetReverb uses it. A failed
// probe may leave the buffer and set behind as well; DSoundEaxUndo drops them.
bool DSoundEaxProbe(DSoundOutput *o, int32_t level) {
    IKsPropertySet *set = ProbeSet(o);
    if (!set)
        return false;
    const int32_t quiet = -10000;
    if (level == DSOUND_EAX_2 || level == DSOUND_EAX_3) {
        static const uint32_t kEax2[16] = {0, 1, 11, 12, 13, 2, 3, 5, 6, 7, 8, 9, 10, 14, 4, 15};
        const DSoundGuid &guid = level == DSOUND_EAX_2 ? DSOUND_EAX2_LISTENER : DSOUND_EAX3_LISTENER;
        const int count = level == DSOUND_EAX_2 ? 16 : 26;
        uint32_t bits = 0;
        // Stops at the first property the driver lacks, so the order of the ids decides which bits
        // can be set. If EAX 2 ids 0 and 1 pass and 11 fails, bits is 3. One supported property is
        // enough for the level to count as offered.
        for (int i = 0; i < count; ++i) {
            const uint32_t id = level == DSOUND_EAX_2 ? kEax2[i] : uint32_t(i);
            if (!Supported(set, guid, id))
                break;
            bits |= 1u << id;
        }
        if (!bits)
            return false;
        o->eaxSupport = bits;
        // The room level is turned down to -10000 so that the probe itself does not bring up
        // reverb before settings are sent.
        if (bits & (1u << RoomOf(level)))
            set->Set(guid, RoomOf(level), nullptr, 0, &quiet, 4);
        return true;
    }
    // EAX 4 needs the context, the four slots and the source together. It leaves eaxSupport alone,
    // since the later calls consult that mask for levels 2 and 3 only.
    if (!Supported(set, DSOUND_EAX4_CONTEXT, 1) || !Supported(set, DSOUND_EAX4_SLOT[0], 0x10001) ||
        !Supported(set, DSOUND_EAX4_SLOT[1], 0x10001) || !Supported(set, DSOUND_EAX4_SLOT[2], 0x10001) ||
        !Supported(set, DSOUND_EAX4_SLOT[3], 0x10001) || !Supported(set, DSOUND_EAX4_SOURCE, 1))
        return false;
    return set->Set(DSOUND_EAX4_SLOT[0], 5, nullptr, 0, &quiet, 4) == DS_OK;
}

// Silences what the level may have left sounding, then drops the probe in every case. Until
// another probe succeeds, DSoundEaxSetReverb has no property set to work with.
void DSoundEaxUndo(DSoundOutput *o, int32_t level) {
    if (o->eaxPropertySet) {
        const int32_t quiet = -10000;
        const uint32_t zero = 0;
        if (level == DSOUND_EAX_2 || level == DSOUND_EAX_3) {
            if (o->eaxSupport & (1u << RoomOf(level)))
                o->eaxPropertySet->Set(level == DSOUND_EAX_2 ? DSOUND_EAX2_LISTENER : DSOUND_EAX3_LISTENER,
                                       RoomOf(level), nullptr, 0, &quiet, 4);
        } else if (level == DSOUND_EAX_4) {
            o->eaxPropertySet->Set(DSOUND_EAX4_SLOT[2], 1, nullptr, 0, &zero, 4);
            o->eaxPropertySet->Set(DSOUND_EAX4_SLOT[3], 1, nullptr, 0, &zero, 4);
        }
    }
    DropProbe(o);
}

// The flags belong to the process and not to one output. If they stayed set after the slots lost
// their effect, DSoundEaxSetReverb would skip the load and write to a slot without reverb.
void DSoundEaxReset() {
    for (bool &b : s_slotLoaded)
        b = false;
}

// Takes word 0 as the instance, which matters to EAX 4 alone, word 1 as the environment and the
// rest as settings. With EAX off it reports success and sends nothing.
SonoResult DSoundEaxSetReverb(DSoundOutput *o, const uint32_t *w) {
    if (!w)
        return SONO_RESULT_BAD_ARGUMENT;
    if (o->eaxLevel == DSOUND_EAX_NONE)
        return SONO_RESULT_OK;
    IKsPropertySet *set = o->eaxPropertySet;
    if (!set)
        return SONO_RESULT_UNSUPPORTED_OPERATION;
    // A negative environment is sent as 0.
    const uint32_t env = int32_t(w[1]) < 0 ? 0u : w[1];
    if (o->eaxLevel == DSOUND_EAX_2) {
        // Bit 0x2 stands for property 1, the whole-record property written below, as found by the
        // probe.
        if (!(o->eaxSupport & 0x2))
            return SONO_RESULT_UNSUPPORTED_OPERATION;
        const uint32_t r[14] = {w[4], w[5], w[27], w[7], w[8], w[10], w[11], w[15], w[16], env, w[2], w[3], w[24],
                                w[30] & 0xFF};
        return set->Set(DSOUND_EAX2_LISTENER, 1, nullptr, 0, r, 56) == DS_OK ? SONO_RESULT_OK
                                                                            : SONO_RESULT_BAD_ARGUMENT;
    }
    uint32_t r[28];
    r[0] = env;
    // Words 2 to 27 follow the environment in the same order, filling places 1 to 26. The last
    // place takes the low byte of word 30; words 28 and 29 are not sent. 28 words make the 112
    // bytes passed on.
    std::memcpy(&r[1], &w[2], 26 * 4);
    r[27] = w[30] & 0xFF;
    if (o->eaxLevel == DSOUND_EAX_3) {
        if (!(o->eaxSupport & 0x2))
            return SONO_RESULT_UNSUPPORTED_OPERATION;
        return set->Set(DSOUND_EAX3_LISTENER, 1, nullptr, 0, r, 112) == DS_OK ? SONO_RESULT_OK
                                                                             : SONO_RESULT_BAD_ARGUMENT;
    }
    // Instances 1 and 2 go to slots 2 and 3, and other values to slot 0, which is used without
    // loading an effect into it.
    const int slot = w[0] == 1 ? 2 : w[0] == 2 ? 3 : 0;
    if (slot != 0 && !s_slotLoaded[slot]) {
        struct {
            DSoundGuid type;
            uint32_t words[3];
        } load = {DSOUND_EAX4_REVERB, {0, 1, 1}};
        // A refused load is not final: if the slot reports that it already holds the reverb
        // effect, it can be used as it is. Otherwise the flag stays clear and the next call tries
        // again.
        if (set->Set(DSOUND_EAX4_SLOT[slot], 0x10001, nullptr, 0, &load, 28) != DS_OK) {
            DSoundGuid loaded{};
            uint32_t got = 0;
            if (set->Get(DSOUND_EAX4_SLOT[slot], 0x10002, nullptr, 0, &loaded, 16, &got) != DS_OK ||
                !(loaded == DSOUND_EAX4_REVERB))
                return kNoSlot;
        }
        s_slotLoaded[slot] = true;
    }
    return set->Set(DSOUND_EAX4_SLOT[slot], 1, nullptr, 0, r, 112) == DS_OK ? SONO_RESULT_OK
                                                                           : SONO_RESULT_BAD_ARGUMENT;
}
