/*
 * Runs one playing channel: it holds the caller's settings and sends them, joined with group, 3D
 * and occlusion factors, to the voices that make the sound. Most operations need a voice in slot 0
 * and fail with a bad handle without one; Stop gives the voices back and renews the handle, so old
 * handles can be told apart. The regular Update fades occlusion, works out distance, cone and
 * doppler, delivers sync points and then re-sorts the channel by audibility. Group changes come
 * back through the member record's functions, which pass the stored values through the same
 * setters again.
 */
#include "Sono/src/sono_channeli.h"

#include <cmath>

#include "Sono/src/sono_channel_emulated.h"
#include "Sono/src/sono_channelgroup.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_stream.h"
#include "Sono/src/sono_systemi.h"

// Resets the whole object first, so the links have to be set up after the assignment. The handle
// starts with counter 0, which Validate accepts without comparing it.
void SonoChannel::Construct(int32_t newIndex, SonoSystem *owner) {
    *this = SonoChannel{};
    SonoLinkInit(&link, this);
    SonoLinkInit(&audibilityLink, this);
    // The largest key stands for a channel not yet sorted; Stop puts it back to the same value.
    sortKey = 0xFFFFFFFFu;
    index = newIndex;
    system = owner;
    voiceCount = 1;
    currentHandle = SonoChannelHandleMake(owner ? owner->index : 0, newIndex, 0);
    playHandle = currentHandle;
    volume = 1.0f;
    frequency = 44100.0f;
    loopCount = -1;
    minDistance = 1.0f;
    maxDistance = 1000000000.0f;
    priority = 128;
    volume3d = coneVolume = pitch3d = 1.0f;
    coneInside = coneOutside = 360.0f;
    coneOutsideVolume = 1.0f;
    coneOrientation[2] = 1.0f;
    dopplerLevel = 1.0f;
    for (float &l : speakerMix)
        l = 1.0f;
}

// A handle holds the system index in its top 4 bits, the channel index in the next 12 and a use
// counter in the low 16. 0x10030005 is system 1, channel 3, counter 5.
SonoResult SonoChannel::Validate(uint32_t handle, SonoChannel **out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    SonoSystem *system = SonoFindSystemByIndex(static_cast<int32_t>(handle >> 28));
    if (!system)
        return SONO_RESULT_BAD_HANDLE;
    if (!system->channels)
        return SONO_RESULT_NOT_INITIALISED;
    int32_t channelIndex = static_cast<int32_t>((handle >> 16) & 0xFFFu);
    if (channelIndex >= system->channelCount)
        return SONO_RESULT_BAD_HANDLE;
    SonoChannel *channel = &system->channels[channelIndex];
    uint32_t counter = handle & 0xFFFFu;
    // With handle counter 5, a channel now at 6 has been renewed once, as Stop does, and answers
    // BAD_HANDLE. A channel at 7 has moved on further and answers CHANNEL_REUSED. The step from
    // 0xFFFF goes to 1, matching RenewHandle.
    if (counter != 0 && channel->currentHandle != handle) {
        uint32_t next = counter == 0xFFFFu ? 1u : counter + 1u;
        return (channel->currentHandle & 0xFFFFu) == next ? SONO_RESULT_BAD_HANDLE : SONO_RESULT_CHANNEL_REUSED;
    }
    *out = channel;
    return SONO_RESULT_OK;
}

// With both set, the two handles move on together from currentHandle. Otherwise the counter is
// taken from playHandle, which stays, so repeated calls give one value: play counter 5 gives
// current 6 each time. The difference between the two marks the channel as no longer that play.
void SonoChannel::RenewHandle(bool both) {
    uint32_t from = both ? currentHandle : playHandle;
    uint32_t counter = (from & 0xFFFFu) + 1u;
    // Zero is skipped on wrapping, because Validate lets a zero counter through unchecked.
    if (counter > 0xFFFFu)
        counter = 1;
    currentHandle = (currentHandle & 0xFFFF0000u) | counter;
    if (both)
        playHandle = currentHandle;
}

// Channels get their voices from play; until then every operation that
// needs a voice answers 36.
namespace {

bool HasVoice(const SonoChannel *channel) {
    return channel->voices[0] != nullptr;
}

}  // namespace

namespace {

// The stream this channel hears through its voice, or null.
SonoStreamChannel *HeardStream(const SonoChannel *c) {
    if (!c->sound || !c->sound->IsStream() || !c->voices[0])
        return nullptr;
    SonoStreamChannel *sc = &static_cast<SonoStream *>(c->sound)->streamChannel;
    // The stream channel can be tied to another voice than this one, in which case its position
    // says nothing about what this channel plays.
    return sc->voice == c->voices[0] ? sc : nullptr;
}

// A place in a sentence: its entry, the samples of the entries before it and
// the sound heard there (the sentence's own when the entry is empty).
struct SentencePlace {
    int32_t entry;
    uint32_t before;
    const SonoSound *part;
};

// An entry whose index is out of range or whose slot is empty keeps the part passed in, which
// SentenceAt sets to the sentence sound itself.
SentencePlace SentenceEntryPart(const SonoSound *sound, int32_t entry, SentencePlace place) {
    const int32_t index = sound->sentence[entry].subSound;
    if (sound->subSounds && index >= 0 && index < sound->subSoundCount && sound->subSounds[index])
        place.part = sound->subSounds[index];
    return place;
}

// Needs at least one entry. With lengths 100 and 50, sample 120 gives entry 1 with 100 before it.
// Zero-length entries are stepped over, and a position past the end stays in the last entry. The
// subtraction cannot wrap, since before grows only by lengths that samples has already reached.
SentencePlace SentenceAt(const SonoSound *sound, uint32_t samples) {
    SentencePlace place{0, 0, sound};
    while (place.entry + 1 < sound->sentenceCount && samples - place.before >= sound->sentence[place.entry].length) {
        place.before += sound->sentence[place.entry].length;
        ++place.entry;
    }
    return SentenceEntryPart(sound, place.entry, place);
}

// SONO_TIMEUNIT_SENTENCE_ENTRY_CURRENT is left out on purpose of the units listed here:
// GetPosition answers it by asking the stream.
bool IsSentenceUnit(uint32_t unit) {
    return unit == SONO_TIMEUNIT_SENTENCE_MS || unit == SONO_TIMEUNIT_SENTENCE_PCM ||
           unit == SONO_TIMEUNIT_SENTENCE_PCMBYTES || unit == SONO_TIMEUNIT_SENTENCE ||
           unit == SONO_TIMEUNIT_SENTENCE_SUBSOUND;
}

}  // namespace

// Sends and stream go first, while voices[0] is still set: HeardStream finds the stream by that
// pointer. Each voice then loses its parent and its in-use marks, so it no longer refers to this
// channel.
void SonoChannel::ReleaseVoices() {
    DropReverbSends();
    if (SonoStreamChannel *sc = HeardStream(this))
        SonoStreamChannelDetach(sc);
    for (int32_t i = 0; i < voiceCount; ++i) {
        if (voices[i]) {
            voices[i]->Stop(false, false, true);
            voices[i]->parent = nullptr;
            voices[i]->flags = (voices[i]->flags & ~(SONO_VOICE_IN_USE | SONO_VOICE_PAUSED | SONO_VOICE_CLAIMED)) |
                               SONO_VOICE_STOPPED;
        }
        voices[i] = nullptr;
    }
}

// Takes the channel apart before telling the caller. A second Stop, even from inside the end
// callback, finds no voice and returns BAD_HANDLE.
SonoResult SonoChannel::Stop() {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    ReleaseVoices();
    ChannelGroupRemoveMember(&member);
    // The level matrix belongs to the graph's pool and goes back there; the next SetSpeakerLevels
    // takes a new one.
    if (speakerLevels && system)
        SpeakerLevelsPoolRelease(&system->graph.speakerLevels, speakerLevels);
    speakerLevels = nullptr;
    useSpeakerLevels = false;
    factors.group = nullptr;
    if (sound && sound->playCount > 0)
        --sound->playCount;
    sound = nullptr;
    SonoUnlink(&audibilityLink);
    sortKey = 0xFFFFFFFFu;
    flags &= ~uint32_t(SONO_CHANNEL_FLAG_VIRTUAL | SONO_CHANNEL_FLAG_END_DELAY);
    endDelayMs = 0;
    // The callback sees the handle the caller played with.
    const auto end = callbacks[SONO_CHANNEL_CALLBACK_END];
    // The table is cleared before the call, so the end callback can run once at most, and no
    // callback carries over to the next play.
    for (auto &c : callbacks)
        c = {};
    if (end.proc)
        end.proc(currentHandle, SONO_CHANNEL_CALLBACK_END, end.userValue, 0, 0);
    // Done after the callback, so that the handle passed to it still matched. From here
    // currentHandle differs from playHandle.
    RenewHandle(false);
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::SetPaused(bool value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    // The own flag is stored apart from the effective one, so that resuming the group leaves a
    // channel paused by its caller still paused.
    paused = value;
    // A paused group up the chain pauses the voices, not the channel's own flag.
    const bool effective = value || (factors.group && ChannelGroupIsPaused(factors.group));
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i)
        if (voices[i])
            result = voices[i]->SetPaused(effective);
    return result;
}

SonoResult SonoChannel::SetVolume(float value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    // The clamped volume is kept even while the channel is silenced and 0 is sent, so unmuting can
    // bring it back through SetVolume(volume).
    volume = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    const float sent = (flags & SONO_CHANNEL_FLAG_SILENCED) ? 0.0f : volume;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i)
        if (voices[i])
            result = voices[i]->SetVolume(sent);
    return result;
}

// Stores the plain value without limits, in the channel and in the factors shared with the voice
// code.
SonoResult SonoChannel::SetFrequency(float value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    frequency = value;
    factors.frequency = value;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i)
        if (voices[i])
            result = voices[i]->SetFrequency(value);  // the voice adds doppler and group pitch
    return result;
}

SonoResult SonoChannel::SetPan(float value) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    pan = value < -1.0f ? -1.0f : value > 1.0f ? 1.0f : value;
    pan3d.pan = pan;
    SonoResult result = SONO_RESULT_OK;
    if (!(mode & SONO_MODE_3D)) {
        // The voices of a stereo (or paired) split sample stay left and right.
        const bool sides = voiceCount > 1 && (voiceCount == 2 || (sound && sound->channelMask == 0x20000000u));
        // Odd voices go right and even ones left when sides is set; the caller's pan is then
        // stored but not sent. A 3D channel stores it only, and Update3d copies it into pan3d.
        for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i)
            if (voices[i])
                result = voices[i]->SetPan(sides ? (i % 2 ? 1.0f : -1.0f) : pan, 0.0f);
    }
    return result;
}

// Reads the place in samples and then converts it to the unit asked for. Sentence units are first
// turned into the matching plain unit, counted from the start of the entry heard.
SonoResult SonoChannel::GetPosition(uint32_t *outPosition, uint32_t unit) {
    if (!outPosition)
        return SONO_RESULT_BAD_ARGUMENT;
    *outPosition = 0;
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    uint32_t samples = 0;
    SonoResult result = SONO_RESULT_OK;
    // A stream's voice goes round the ring; the heard place is the stream's.
    if (const SonoStreamChannel *sc = HeardStream(this))
        samples = __atomic_load_n(&sc->playedPosition, __ATOMIC_ACQUIRE);
    else
        result = voices[0]->GetPosition(&samples, SONO_TIMEUNIT_PCM);
    if (result != SONO_RESULT_OK)
        return result;
    const SonoSound *heard = sound;
    if (IsSentenceUnit(unit)) {
        if (!sound || !sound->sentence || sound->sentenceCount <= 0)
            return SONO_RESULT_BAD_ARGUMENT;
        const SentencePlace place = SentenceAt(sound, samples);
        if (unit == SONO_TIMEUNIT_SENTENCE || unit == SONO_TIMEUNIT_SENTENCE_SUBSOUND) {
            *outPosition = unit == SONO_TIMEUNIT_SENTENCE ? uint32_t(place.entry)
                                                         : uint32_t(sound->sentence[place.entry].subSound);
            return SONO_RESULT_OK;
        }
        // From here the position is relative to the entry, and rate and format come from that
        // entry's sound. With entries of 100 and 50 samples, place 120 becomes 20 in the second.
        samples -= place.before;
        heard = place.part;
        unit = unit == SONO_TIMEUNIT_SENTENCE_MS    ? SONO_TIMEUNIT_MS
               : unit == SONO_TIMEUNIT_SENTENCE_PCM ? SONO_TIMEUNIT_PCM
                                                    : SONO_TIMEUNIT_PCMBYTES;
    } else if (unit == SONO_TIMEUNIT_SENTENCE_ENTRY_CURRENT && sound && sound->IsStream()) {
        return static_cast<SonoStream *>(sound)->GetPosition(outPosition, unit);
    }
    switch (unit) {
    case SONO_TIMEUNIT_PCM:
        *outPosition = samples;
        return SONO_RESULT_OK;
    case SONO_TIMEUNIT_MS: {
        // 22050 samples at 44100 give 500 ms. The product needs 64 bits, as samples times 1000
        // passes 32 bits after about 97 seconds at that rate. A zero rate answers 0 instead of
        // dividing by it.
        const uint64_t rate = heard ? uint64_t(heard->defaultFrequency) : 0;
        *outPosition = rate ? uint32_t(uint64_t(samples) * 1000u / rate) : 0;
        return SONO_RESULT_OK;
    }
    case SONO_TIMEUNIT_PCMBYTES:
        if (!heard)
            return SONO_RESULT_BAD_ARGUMENT;
        return SonoSamplesToBytes(samples, outPosition, heard->channels, heard->format);
    default:
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
}

// A null position or velocity leaves the stored one alone. A 2D channel keeps the values but
// computes nothing from them.
SonoResult SonoChannel::Set3dAttributes(const float *position, const float *velocity) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    for (int i = 0; i < 3; ++i) {
        if (position)
            position3d[i] = position[i];
        if (velocity)
            velocity3d[i] = velocity[i];
    }
    flags |= 0x10u;
    return (mode & SONO_MODE_3D) ? Update3d() : SONO_RESULT_OK;
}

SonoResult SonoChannel::Set3dMinMaxDistance(float minimum, float maximum) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    // Written as a negated condition so that a value that is not a number is refused too. Equal
    // distances are allowed; Update3d handles them in the linear case.
    if (!(minimum >= 0.0f && minimum <= maximum))
        return SONO_RESULT_BAD_ARGUMENT;
    if (minimum != minDistance || maximum != maxDistance)
        flags |= SONO_CHANNEL_FLAG_3D_CHANGED;
    minDistance = minimum;
    maxDistance = maximum;
    return (mode & SONO_MODE_3D) ? Update3d() : SONO_RESULT_OK;
}

SonoResult SonoChannel::IsPlaying(bool *outPlaying) {
    if (!outPlaying)
        return SONO_RESULT_BAD_ARGUMENT;
    *outPlaying = false;
    // The handles differ once Stop has renewed the current one, so the play being asked about is
    // over.
    if (currentHandle != playHandle)
        return SONO_RESULT_CHANNEL_REUSED;
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    if (voices[0]->flags & SONO_VOICE_STOPPED)
        return SONO_RESULT_OK;
    // A stream's voice keeps going round its ring after the data has ended, so the stream's own
    // flag decides.
    if (const SonoStreamChannel *sc = HeardStream(this); sc && __atomic_load_n(&sc->finished, __ATOMIC_ACQUIRE))
        return SONO_RESULT_OK;
    // One playing voice is enough, and a voice that returns an error counts as not playing.
    for (int32_t i = 0; i < voiceCount; ++i) {
        bool playing = false;
        if (voices[i] && voices[i]->IsPlaying(&playing) == SONO_RESULT_OK && playing)
            *outPlaying = true;
    }
    // This query also changes state: Update counts endDelayMs down only once the flag is set here.
    // With a delay of 100 ms the channel reports playing until Update has taken those 100 ms away.
    if (!*outPlaying && endDelayMs > 0) {
        // The sound has ended but the channel lives on until its end delay runs out.
        flags |= SONO_CHANNEL_FLAG_END_DELAY;
        *outPlaying = true;
    }
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::SetLoopCount(int32_t count) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    loopCount = count;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i)
        if (voices[i])
            result = voices[i]->SetLoopCount(count);
    return result;
}

namespace {

float Length(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

// The loudness used for ranking. For a 3D channel with group volume 0.5, distance volume 0.5,
// occlusion 0.2 and the rest at 1, it is 0.5 * 0.5 * 0.8 = 0.2. A 2D channel ignores the direct
// gain, cone, distance and occlusion. Muting plays no part.
float SonoChannel::Audibility() const {
    const ChannelGroup *g = factors.group;
    const float groupVolume = g ? g->accumulatedVolume : 1.0f;
    if (!(mode & SONO_MODE_3D))
        return groupVolume * volume;
    const float groupDirect = g ? g->directGain : 1.0f;
    return groupVolume * groupDirect * coneVolume * volume3d * (1.0f - directOcclusion) * volume;
}

void SonoChannel::UpdateAudibility() {
    if (!system || !HasVoice(this))
        return;
    const float audibility = Audibility();
    const ChannelGroup *g = factors.group;
    // A channel whose direct sound is fully cut may still be heard through reverb, so it is kept
    // from turning virtual on its low audibility alone.
    const bool directSilent = (1.0f - directOcclusion) * (g ? g->directGain : 1.0f) == 0.0f;
    const bool reverbHeard = (1.0f - reverbOcclusion) > 0.0f;
    if ((system->initFlags & SONO_INIT_VIRTUAL_VOICES) && audibility <= system->audibilityThreshold &&
        !(directSilent && reverbHeard))
        flags |= SONO_CHANNEL_FLAG_VIRTUAL;
    else
        flags &= ~uint32_t(SONO_CHANNEL_FLAG_VIRTUAL);
    // Lower keys come first. Priority 128 gives 128128 at audibility 1 and 129128 at 0, while
    // priority 129 starts at 129129. While audibility stays within 0 to 1, priority thus decides
    // first and loudness orders channels inside one priority.
    const uint32_t key = uint32_t(int64_t(priority) * 1001 - int64_t(audibility * 1000.0f) + 1000);
    // An unchanged key needs no move, provided the channel is in the list: a link that points to
    // itself is in none.
    if (key == sortKey && audibilityLink.next != &audibilityLink)
        return;
    // Taken out before the search so that the walk cannot stop at this channel's own link. Passing
    // equal keys puts it after them, so ties keep their order of arrival.
    SonoUnlink(&audibilityLink);
    sortKey = key;
    SonoLink *head = &system->audibilityList;
    SonoLink *at = head->next;
    while (at != head && static_cast<SonoChannel *>(at->owner)->sortKey <= key)
        at = at->next;
    SonoLinkAddBefore(at, &audibilityLink);
}

namespace {

// Volume along points of rising distance: 1 before the first, the last
// point's volume at or past it, linear between.
float CustomRolloff(const SonoVector *points, int32_t count, float d) {
    if (!points || count <= 0)
        return 1.0f;
    if (d >= points[count - 1].x)
        return points[count - 1].y;
    for (int32_t i = 1; i < count; ++i) {
        const SonoVector &a = points[i - 1], &b = points[i];
        // With points (10, 1) and (20, 0.5), distance 15 gives 0.75. The test holds only when b.x
        // is greater than a.x, so two points at one distance never cause a division by zero.
        if (a.x <= d && d < b.x)
            return a.y + (b.y - a.y) * (d - a.x) / (b.x - a.x);
    }
    return 1.0f;
}

}  // namespace

// Two stages: distance, cone and doppler are recomputed only when something changed, but the
// factors, the pan data and the voices are refreshed on each call. A 2D channel has nothing to do
// and succeeds.
SonoResult SonoChannel::Update3d(uint32_t elapsedMs) {
    if (!HasVoice(this) || !system)
        return SONO_RESULT_BAD_HANDLE;
    if (!(mode & SONO_MODE_3D))
        return SONO_RESULT_OK;
    const bool headRelative = (mode & SONO_MODE_3D_HEAD_RELATIVE) != 0;
    const bool negateZ = (system->initFlags & SONO_INIT_RIGHTHANDED) != 0;
    // The flag is only read here; Update clears it after its own pass, so calls from the setters
    // in between compute again.
    bool changed = (flags & SONO_CHANNEL_FLAG_3D_CHANGED) != 0;
    for (int32_t i = 0; i < system->numListeners; ++i)
        changed = changed || system->listeners[i].moved || system->listeners[i].turned;
    int32_t nearest = 0;
    if (changed) {
        // The nearest listener decides distance and direction. If none is closer than this start
        // value, the distance stays at it, with the first listener and a zero direction.
        float best = 1000000000.0f;
        float rel[3] = {};
        for (int32_t i = 0; i < system->numListeners; ++i) {
            const SonoListener &l = system->listeners[i];
            float v[3] = {position3d[0], position3d[1], position3d[2]};
            // A head-relative position is already measured from the listener, so nothing is
            // subtracted.
            if (!headRelative) {
                v[0] -= l.position.x;
                v[1] -= l.position.y;
                v[2] -= l.position.z;
            }
            if (negateZ)
                v[2] = -v[2];
            const float d = Length(v);
            if (d < best) {
                best = d;
                nearest = i;
                rel[0] = v[0];
                rel[1] = v[1];
                rel[2] = v[2];
            }
        }
        distance = best;
        float d = best;
        float gain = 1.0f;
        bool clamp = true;
        // The system's callback comes before the channel's own points, and those before the
        // built-in curves. The first two get the real distance, not one limited to the minimum and
        // maximum.
        if (system->rolloffCallback) {
            gain = system->rolloffCallback(currentHandle, d);
        } else if (mode & SONO_MODE_3D_CUSTOM_ROLLOFF) {
            gain = CustomRolloff(rolloffPoints, rolloffCount, d);
        } else {
            if (d > maxDistance)
                d = maxDistance;
            if (d < minDistance)
                d = minDistance;
            if (mode & SONO_MODE_3D_LINEAR_ROLLOFF) {
                // With minimum 1 and maximum 11, distance 6 gives 0.5. Equal limits would divide
                // by zero, so the gain is then 1.
                clamp = maxDistance != minDistance;
                gain = clamp ? (maxDistance - d) / (maxDistance - minDistance) : 1.0f;
            } else {
                // The scale stretches only the part beyond minDistance. With minimum 1 and
                // distance 4 the gain is 1/4; with scale 2 the distance counts as 7 and the gain
                // is 1/7. Since the distance was limited first, the gain stops falling at
                // maxDistance.
                if (d > minDistance && system->rolloffScale != 1.0f)
                    d = minDistance + system->rolloffScale * (d - minDistance);
                // The small lower bound keeps a zero minDistance at zero distance from dividing by
                // zero.
                gain = minDistance / (d > 0.000001f ? d : 0.000001f);
            }
        }
        // A callback's answer is clamped too: a gain past 1 or below 0 has no meaning.
        volume3d = !clamp ? gain : gain < 0.0f ? 0.0f : gain > 1.0f ? 1.0f : gain;
        // A value that is not a number fails both comparisons of the clamp and gets through it,
        // but it also differs from itself, which this test catches.
        if (!(volume3d == volume3d))
            volume3d = 0.0f;  // not a number from a callback

        coneVolume = 1.0f;
        // A cone of 360 on both sides covers every direction, so the work is skipped and the
        // volume stays 1.
        if (coneInside < 360.0f || coneOutside < 360.0f) {
            float angle = 0.0f;
            if (distance > 0.0f) {
                const float o[3] = {coneOrientation[0], coneOrientation[1],
                                    negateZ ? -coneOrientation[2] : coneOrientation[2]};
                // rel points from the listener to the source, hence the minus: k is 1 when the
                // source faces the listener. The orientation is used at the length given, so the
                // clamp holds k in range if it is not a unit vector.
                float k = -(o[0] * rel[0] + o[1] * rel[1] + o[2] * rel[2]) / distance;
                k = k < -1.0f ? -1.0f : k > 1.0f ? 1.0f : k;
                // The scale is linear in k: 0 facing the listener, 180 sideways and 360 facing
                // away, compared directly with the two cone settings.
                angle = (1.0f - k) * 180.0f;
            }
            if (angle < coneInside)
                coneVolume = 1.0f;
            else if (angle >= coneOutside)
                coneVolume = coneOutsideVolume;
            else {
                // The angle lies between the two limits here, so outside is greater than inside
                // and the division is sound. With 90 and 180, an angle of 135 and outside volume
                // 0.2, f is 0.5 and the result is 0.6.
                const float f = (angle - coneInside) / (coneOutside - coneInside);
                coneVolume = f * coneOutsideVolume + (1.0f - f);
            }
        }

        pitch3d = 1.0f;
        // Several listeners would each hear a different shift, so doppler applies with exactly
        // one.
        if (system->dopplerScale * dopplerLevel > 0.0f && system->numListeners == 1) {
            const SonoListener &l = system->listeners[0];
            // An elapsed time of 0 or above 1000 ms is replaced by a whole second, which also
            // keeps the division by dt below from meeting zero.
            const float dt = elapsedMs >= 1 && elapsedMs <= 1000 ? float(elapsedMs) * 0.001f : 1.0f;
            float prev[3];
            const float lv[3] = {l.velocity.x, l.velocity.y, l.velocity.z};
            const float lp[3] = {l.position.x, l.position.y, l.position.z};
            for (int k = 0; k < 3; ++k) {
                // Steps source and listener back by dt to get their earlier offset. Its z needs no
                // flip, as only the length is used.
                prev[k] = position3d[k] - dt * velocity3d[k];
                if (!headRelative)
                    prev[k] -= lp[k] - dt * lv[k];
            }
            const float n = system->distanceFactor * 340.0f;
            const float p = Length(prev);
            // A shrinking distance raises the pitch. With distanceFactor, scale and level at 1, n
            // is 340; closing in at 34 units a second gives (340 + 34) / 340 = 1.1. Moving away
            // faster than n would go to zero or below, hence the floor.
            float pitch = (n - (distance - p) / dt * system->dopplerScale * dopplerLevel) / n;
            pitch3d = pitch < 0.000001f ? 0.000001f : pitch;
        }
    }
    factors.distanceGain = volume3d;
    factors.coneGain = coneVolume;
    factors.level3d = 1.0f;
    // Compared before the new value is stored, so the voices get a frequency call only when
    // doppler moved.
    const bool pitchChanged = factors.doppler != pitch3d;
    factors.doppler = pitch3d;

    const SonoListener &l = system->listeners[nearest];
    pan3d.listenerCount = system->numListeners;
    pan3d.listenerPosition = {l.position.x, l.position.y, l.position.z};
    pan3d.forward = {l.forward.x, l.forward.y, l.forward.z};
    pan3d.right = {l.right.x, l.right.y, l.right.z};
    pan3d.rightHanded = negateZ;
    pan3d.speakerMode = system->speakerMode;
    // Lists the active speakers in the system's sorted order for panning, without the
    // low-frequency one. The gaps are closed up, so count may be less than SONO_SPEAKER_COUNT.
    int32_t count = 0;
    for (int32_t s = 0; s < SONO_SPEAKER_COUNT; ++s) {
        pan3d.speakerExists[s] = system->speakers[s].active != 0;
        const SonoSpeaker *ordered = system->speakerOrder[s];
        if (ordered && ordered->active && ordered->id != SONO_SPEAKER_LOW_FREQUENCY)
            speakerList[count++] = {ordered->id, ordered->angle};
    }
    // Points into this channel's own array, so it is valid only as long as the channel stays where
    // it is.
    pan3d.sorted = speakerList;
    pan3d.sortedCount = count;
    pan3d.maxInputChannels = system->maxInputChannels;
    pan3d.position = {position3d[0], position3d[1], position3d[2]};
    pan3d.level3d = 1.0f;
    pan3d.levelMode = 0;
    pan3d.pan = pan;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount && result == SONO_RESULT_OK; ++i) {
        if (!voices[i])
            continue;
        result = voices[i]->Update3d();
        // The plain volume is sent again so that the voice takes in the new distance and cone
        // gains; silence from muting is kept.
        if (result == SONO_RESULT_OK)
            result = voices[i]->SetVolume((flags & SONO_CHANNEL_FLAG_SILENCED) ? 0.0f : volume);
        if (result == SONO_RESULT_OK && pitchChanged)
            result = voices[i]->SetFrequency(frequency);
    }
    return result;
}

// Order matters: occlusion and the 3D values are brought up to date first, and audibility, which
// is built from them, comes last.
SonoResult SonoChannel::Update(uint32_t elapsedMs) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    UpdateEnvironment();
    const bool occluded = directOcclusion != directTarget || reverbOcclusion != reverbTarget;
    // A paused voice is not heard moving: it takes the targets at once.
    const bool pausedVoice = (voices[0]->flags & SONO_VOICE_IN_USE) && paused;
    // Goes by the channel's own paused flag, not by that of a group.
    if (occluded && pausedVoice) {
        directOcclusion = directTarget;
        reverbOcclusion = reverbTarget;
        factors.directOcclusion = directOcclusion;
        factors.reverbOcclusion = reverbOcclusion;
        for (int32_t i = 0; i < voiceCount; ++i)
            if (voices[i])
                voices[i]->Set3dOcclusion(volume);
        ApplyReverbSends();
    } else if (elapsedMs > 0 && occluded) {
        // A full change from 0 to 1 takes 500 ms; 20 ms moves by 0.04. The helper stops exactly on
        // the target, so the inequality above turns false and the fade ends.
        const float step = float(elapsedMs) * 0.002f;
        auto toward = [step](float from, float to) {
            return from < to ? (from + step < to ? from + step : to) : (from - step > to ? from - step : to);
        };
        directOcclusion = toward(directOcclusion, directTarget);
        reverbOcclusion = toward(reverbOcclusion, reverbTarget);
        factors.directOcclusion = directOcclusion;
        factors.reverbOcclusion = reverbOcclusion;
        for (int32_t i = 0; i < voiceCount; ++i)
            if (voices[i])
                voices[i]->Set3dOcclusion(volume);
        ApplyReverbSends();
    }
    // Stops at zero instead of wrapping, since the counter is unsigned. IsPlaying then reports the
    // end.
    if (flags & SONO_CHANNEL_FLAG_END_DELAY)
        endDelayMs = endDelayMs > elapsedMs ? endDelayMs - elapsedMs : 0;
    SonoResult r = Update3d(elapsedMs);
    DeliverSyncPoints();
    // Cleared only after Update3d has read it; sooner, the changes made through the setters would
    // be missed.
    flags &= ~uint32_t(SONO_CHANNEL_FLAG_3D_CHANGED);
    UpdateAudibility();
    return r;
}

SonoResult SonoChannel::Set3dConeSettings(float inside, float outside, float outsideVolume) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    if (!(mode & SONO_MODE_3D))
        return SONO_RESULT_NEEDS_3D;
    // The negated form also refuses values that are not numbers. The inside angle may equal the
    // outside one, which makes a hard edge without a blend.
    if (!(inside >= 0.0f && inside <= outside && outside <= 360.0f) || !(outsideVolume >= 0.0f && outsideVolume <= 1.0f))
        return SONO_RESULT_BAD_ARGUMENT;
    coneInside = inside;
    coneOutside = outside;
    coneOutsideVolume = outsideVolume;
    // Without the flag Update3d would keep the old cone volume while no listener moves.
    flags |= SONO_CHANNEL_FLAG_3D_CHANGED;
    return Update3d();
}

SonoResult SonoChannel::Set3dConeOrientation(const float *orientation) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    if (!orientation)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!(mode & SONO_MODE_3D))
        return SONO_RESULT_NEEDS_3D;
    for (int i = 0; i < 3; ++i)
        coneOrientation[i] = orientation[i];
    flags |= SONO_CHANNEL_FLAG_3D_CHANGED;
    return Update3d();
}

// The targets are set either way. With fade, Update walks towards them step by step; without it
// the values, the voices, the reverb sends and the sort order change at once.
SonoResult SonoChannel::Set3dOcclusion(float direct, float reverb, bool fade) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    if (!(mode & SONO_MODE_3D))
        return SONO_RESULT_NEEDS_3D;
    direct = direct < 0.0f ? 0.0f : direct > 1.0f ? 1.0f : direct;
    reverb = reverb < 0.0f ? 0.0f : reverb > 1.0f ? 1.0f : reverb;
    directTarget = direct;
    reverbTarget = reverb;
    if (fade)
        return SONO_RESULT_OK;
    directOcclusion = direct;
    reverbOcclusion = reverb;
    factors.directOcclusion = direct;
    factors.reverbOcclusion = reverb;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount; ++i) {
        const SonoResult r = voices[i] ? voices[i]->Set3dOcclusion(volume) : SONO_RESULT_OK;
        // All voices are served even if one fails, and the first error is the one reported.
        if (result == SONO_RESULT_OK)
            result = r;
    }
    ApplyReverbSends();
    UpdateAudibility();
    return result;
}

SonoResult SonoChannel::Set3dDopplerLevel(float level) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    if (!(mode & SONO_MODE_3D))
        return SONO_RESULT_NEEDS_3D;
    if (!(level >= 0.0f && level <= 5.0f))
        return SONO_RESULT_BAD_ARGUMENT;
    dopplerLevel = level;
    // Nothing is computed here: the flag makes the next Update3d work out the pitch with the new
    // level.
    flags |= SONO_CHANNEL_FLAG_3D_CHANGED;
    return SONO_RESULT_OK;
}

SonoResult SonoChannel::SetSpeakerMix(const float levels[8]) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    if (!levels)
        return SONO_RESULT_BAD_ARGUMENT;
    // Mix levels may amplify up to 5, unlike the matrix in SetSpeakerLevels, which is limited to
    // 1.
    for (int i = 0; i < 8; ++i)
        speakerMix[i] = levels[i] < 0.0f ? 0.0f : levels[i] > 5.0f ? 5.0f : levels[i];
    // Mix and matrix exclude each other; the last one set wins. The matrix memory is kept for
    // later use.
    useSpeakerMix = true;
    useSpeakerLevels = false;
    // For a 3D channel the values are only stored, and its voices are not called from here.
    if (mode & SONO_MODE_3D)
        return SONO_RESULT_OK;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount; ++i) {
        const SonoResult r = voices[i] ? voices[i]->SetSpeakerMix(speakerMix, volume) : SONO_RESULT_OK;
        if (result == SONO_RESULT_OK)
            result = r;
    }
    return result;
}

namespace {

// The row a speaker's levels take in the mode's layout; -1 when the mode has
// no such speaker.
int32_t SpeakerRow(int32_t mode, int32_t speaker) {
    switch (mode) {
    case SONO_SPEAKERMODE_MONO:
        return speaker == 0 ? 0 : -1;
    case SONO_SPEAKERMODE_STEREO:
        return speaker <= 1 ? speaker : -1;
    case SONO_SPEAKERMODE_QUAD:
        // Quad has no rows for speakers 2 and 3, so 4 and 5 close up to rows 2 and 3. In surround
        // only speaker 3 is left out, and they become rows 3 and 4.
        return speaker <= 1 ? speaker : speaker == 4 || speaker == 5 ? speaker - 2 : -1;
    case SONO_SPEAKERMODE_SURROUND:
        return speaker <= 2 ? speaker : speaker == 4 || speaker == 5 ? speaker - 1 : -1;
    case SONO_SPEAKERMODE_5POINT1:
    case SONO_SPEAKERMODE_PROLOGIC:
        return speaker <= 5 ? speaker : -1;
    default:
        return speaker;
    }
}

}  // namespace

// Writes part of one row in a matrix of output rows by maxInputChannels columns. With 6 columns in
// quad, speaker 4 has row 2 and starts at index 12. Columns from count onwards keep their earlier
// values.
SonoResult SonoChannel::SetSpeakerLevels(int32_t speaker, const float *levels, int32_t count) {
    if (!HasVoice(this) || !system)
        return SONO_RESULT_BAD_HANDLE;
    // Together with the row test below, this keeps the write inside the matrix.
    if (count > system->maxInputChannels)
        return SONO_RESULT_TOO_MANY_CHANNELS;
    if (!levels || count <= 0 || speaker < 0 || speaker >= SONO_SPEAKER_COUNT)
        return SONO_RESULT_BAD_ARGUMENT;
    const int32_t row = SpeakerRow(system->speakerMode, speaker);
    if (row < 0 || row >= system->outputChannels)
        return SONO_RESULT_BAD_SPEAKER;
    // Taken from the pool on first use and kept until Stop, so later calls change the same matrix.
    if (!speakerLevels) {
        const SonoResult r = SpeakerLevelsPoolAllocate(&system->graph.speakerLevels, &speakerLevels);
        if (r != SONO_RESULT_OK)
            return r;
    }
    for (int32_t i = 0; i < count; ++i) {
        const float v = levels[i];
        speakerLevels[row * system->maxInputChannels + i] = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
    }
    useSpeakerLevels = true;
    useSpeakerMix = false;
    if (mode & SONO_MODE_3D)
        return SONO_RESULT_OK;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount; ++i) {
        const SonoResult r =
            voices[i] ? voices[i]->SetSpeakerLevels(speakerLevels, system->outputChannels, system->maxInputChannels,
                                                    volume)
                      : SONO_RESULT_OK;
        if (result == SONO_RESULT_OK)
            result = r;
    }
    return result;
}

// Needs no voice. A speaker the mode lacks, a column beyond the matrix or a matrix never set reads
// as 0 and is not an error.
SonoResult SonoChannel::GetSpeakerLevels(int32_t speaker, float *levels, int32_t count) const {
    if (!system)
        return SONO_RESULT_BAD_HANDLE;
    if (!levels || count <= 0 || speaker < 0 || speaker >= SONO_SPEAKER_COUNT)
        return SONO_RESULT_BAD_ARGUMENT;
    const int32_t row = SpeakerRow(system->speakerMode, speaker);
    for (int32_t i = 0; i < count; ++i)
        levels[i] = speakerLevels && row >= 0 && row < system->outputChannels && i < system->maxInputChannels
                        ? speakerLevels[row * system->maxInputChannels + i]
                        : 0.0f;
    return SONO_RESULT_OK;
}

// Kind 0 takes milliseconds in a and ignores b. Kinds 1 and 2 take a 64-bit clock, high half in a:
// a = 1 and b = 5 make 4294967301. The cast comes before the shift, as shifting a 32-bit value by
// 32 is undefined.
SonoResult SonoChannel::SetDelay(int32_t kind, uint32_t a, uint32_t b) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    switch (kind) {
    case 0:
        // Returns without calling the voices, because Update counts this delay itself.
        endDelayMs = a;
        return SONO_RESULT_OK;
    case 1:
        factors.startClock = uint64_t(a) << 32 | b;
        break;
    case 2:
        factors.endClock = uint64_t(a) << 32 | b;
        break;
    default:
        return SONO_RESULT_BAD_ARGUMENT;
    }
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < voiceCount; ++i) {
        const SonoResult r = voices[i] ? voices[i]->ApplyDelay() : SONO_RESULT_OK;
        if (result == SONO_RESULT_OK)
            result = r;
    }
    return result;
}

SonoResult SonoChannel::SetCallback(int32_t type, SonoChannelCallback callback, int32_t userValue) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    if (type < 0 || type > SONO_CHANNEL_CALLBACK_SYNCPOINT)
        return SONO_RESULT_BAD_ARGUMENT;
    // A null callback is allowed and turns delivery off, as the proc is tested before each call.
    // Stop clears the entry, so it has to be set again for each play.
    callbacks[type] = {callback, userValue};
    return SONO_RESULT_OK;
}

namespace {

// Sends the channel's own volume through its setter again; the group's changed hint is not used,
// so the voices are called each time.
SonoResult ReapplyVolume(void *c, bool) {
    auto *channel = static_cast<SonoChannel *>(c);
    return channel->SetVolume(channel->volume);
}

SonoResult ReapplyPitch(void *c) {
    auto *channel = static_cast<SonoChannel *>(c);
    return channel->SetFrequency(channel->frequency);
}

// Reads the channel's own flag, not SILENCED: passing the latter would turn a group's mute into
// one that outlasts it.
SonoResult ReapplyMute(void *c) {
    auto *channel = static_cast<SonoChannel *>(c);
    return channel->SetMute((channel->flags & SONO_CHANNEL_FLAG_MUTED) != 0);
}

SonoResult ReapplyPaused(void *c) {
    auto *channel = static_cast<SonoChannel *>(c);
    return channel->SetPaused(channel->paused);
}

// The factors name the new group before any voice moves. The old group is passed along because
// factors no longer hold it.
SonoResult MoveVoices(void *c, ChannelGroup *from, ChannelGroup *to) {
    auto *channel = static_cast<SonoChannel *>(c);
    channel->factors.group = to;
    SonoResult result = SONO_RESULT_OK;
    for (int32_t i = 0; i < channel->voiceCount; ++i) {
        const SonoResult r = channel->voices[i] ? channel->voices[i]->MoveToGroup(from, to) : SONO_RESULT_OK;
        if (result == SONO_RESULT_OK)
            result = r;
    }
    return result;
}

}  // namespace

void SonoChannel::JoinGroup(ChannelGroup *newGroup) {
    // Has to come before SonoLinkInit, which would otherwise cut the record loose while its old
    // neighbours still point at it.
    ChannelGroupRemoveMember(&member);
    SonoLinkInit(&member.link, &member);
    member.channel = this;
    member.reapplyVolume = ReapplyVolume;
    member.reapplyPitch = ReapplyPitch;
    member.reapplyPaused = ReapplyPaused;
    member.reapplyMute = ReapplyMute;
    member.moveTo = MoveVoices;
    // Only the bookkeeping changes here; connections of voices already playing are moved by
    // SetChannelGroup. A null group leaves the channel in no list.
    factors.group = newGroup;
    if (newGroup)
        ChannelGroupAddMember(newGroup, &member);
}

SonoResult SonoChannel::SetChannelGroup(ChannelGroup *newGroup) {
    if (!newGroup)
        newGroup = system ? system->masterChannelGroup : nullptr;
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    ChannelGroup *old = factors.group;
    if (old == newGroup)
        return SONO_RESULT_OK;
    JoinGroup(newGroup);
    SonoResult result = MoveVoices(this, old, newGroup);
    // Each setter reads the new group's chain: pause, then mute, which also sends the volume, then
    // frequency for the group pitch. All three run even if the move failed, and the first error is
    // returned.
    const SonoResult results[] = {SetPaused(paused), SetMute((flags & SONO_CHANNEL_FLAG_MUTED) != 0),
                                  SetFrequency(frequency)};
    for (SonoResult r : results)
        if (result == SONO_RESULT_OK)
            result = r;
    return result;
}

// MUTED holds the caller's wish and SILENCED the result with the groups included. SetVolume then
// sends 0 or the kept volume, so unmuting a channel in a muted group stays silent.
SonoResult SonoChannel::SetMute(bool mute) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    flags = mute ? flags | SONO_CHANNEL_FLAG_MUTED : flags & ~uint32_t(SONO_CHANNEL_FLAG_MUTED);
    const bool silenced = mute || (factors.group && ChannelGroupIsMuted(factors.group));
    flags = silenced ? flags | SONO_CHANNEL_FLAG_SILENCED : flags & ~uint32_t(SONO_CHANNEL_FLAG_SILENCED);
    return SetVolume(volume);
}

// Turns the position into samples from the start of the whole sound, seeks, and then resets the
// sync point check to the new place.
SonoResult SonoChannel::SetPosition(uint32_t position, uint32_t unit) {
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    if (!sound)
        return SONO_RESULT_BAD_ARGUMENT;
    uint32_t samples = position;
    // Sentence units count from the start of an entry: the one named, or the
    // one heard now.
    const SonoSound *heard = sound;
    uint32_t before = 0;
    uint32_t entryLength = 0;
    const bool inEntry = IsSentenceUnit(unit);
    if (inEntry) {
        if (!sound->sentence || sound->sentenceCount <= 0)
            return SONO_RESULT_BAD_ARGUMENT;
        if (unit == SONO_TIMEUNIT_SENTENCE || unit == SONO_TIMEUNIT_SENTENCE_SUBSOUND) {
            if (position >= uint32_t(sound->sentenceCount))
                return SONO_RESULT_BAD_ARGUMENT;
            // For these two units the position is an entry number. With lengths 100 and 50, entry
            // 1 starts at sample 100.
            for (uint32_t i = 0; i < position; ++i)
                before += sound->sentence[i].length;
            samples = 0;
            unit = SONO_TIMEUNIT_PCM;
            entryLength = sound->sentence[position].length;
            if (!entryLength)
                return SONO_RESULT_BAD_ARGUMENT;  // nothing to play there
        } else {
            // The other sentence units seek within the entry heard now, so the current place is
            // needed first.
            uint32_t now = 0;
            const SonoResult r = GetPosition(&now, SONO_TIMEUNIT_PCM);
            if (r != SONO_RESULT_OK)
                return r;
            const SentencePlace place = SentenceAt(sound, now);
            before = place.before;
            heard = place.part;
            entryLength = sound->sentence[place.entry].length;
            unit = unit == SONO_TIMEUNIT_SENTENCE_MS    ? SONO_TIMEUNIT_MS
                   : unit == SONO_TIMEUNIT_SENTENCE_PCM ? SONO_TIMEUNIT_PCM
                                                        : SONO_TIMEUNIT_PCMBYTES;
        }
    }
    switch (unit) {
    case SONO_TIMEUNIT_PCM:
        break;
    case SONO_TIMEUNIT_MS:
        // 500 ms at 44100 give 22050 samples; the product is formed in 64 bits so that long
        // positions do not overflow.
        samples = uint32_t(uint64_t(position) * uint64_t(heard->defaultFrequency) / 1000u);
        break;
    case SONO_TIMEUNIT_PCMBYTES:
        if (SonoBytesToSamples(position, &samples, heard->channels, heard->format) != SONO_RESULT_OK)
            return SONO_RESULT_BAD_ARGUMENT;
        break;
    default:
        return SONO_RESULT_UNSUPPORTED_FORMAT;
    }
    if (inEntry) {
        // Checked before the offset is added, so a seek by a sentence unit cannot run into the
        // next entry.
        if (samples >= entryLength)
            return SONO_RESULT_BAD_ARGUMENT;
        samples += before;
    }
    if (sound->length != SONO_SOUND_UNKNOWN_LENGTH && samples >= sound->length)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoResult result = SONO_RESULT_OK;
    SonoStreamChannel *sc = HeardStream(this);
    if (sc)
        result = SonoStreamChannelSetPosition(sc, samples);
    else
        result = voices[0]->SetPosition(samples, SONO_TIMEUNIT_PCM);
    if (result != SONO_RESULT_OK)
        return result;
    // Points passed by the jump are not delivered. A stream's voice is also
    // read by the stream thread, under the stream channel lock.
    const HSonoLock lock = sc && sc->system ? sc->system->streamChannelLock : nullptr;
    if (lock)
        SonoLockEnter(lock);
    // Takes the voice's position even for a stream, because DeliverSyncPoints compares voice
    // positions; the sample number sought would not match inside the ring.
    uint32_t at = 0;
    if (voices[0]->GetPosition(&at, SONO_TIMEUNIT_PCM) == SONO_RESULT_OK)
        lastSyncCheck = at;
    if (lock)
        SonoLockLeave(lock);
    return SONO_RESULT_OK;
}

void SonoChannel::DeliverSyncPoints() {
    const auto cb = callbacks[SONO_CHANNEL_CALLBACK_SYNCPOINT];
    uint32_t at = 0;
    if (!sound || !sound->syncHead || !HasVoice(this) || voices[0]->GetPosition(&at, SONO_TIMEUNIT_PCM) != SONO_RESULT_OK)
        return;
    const uint32_t from = lastSyncCheck;
    // Moved on even when no callback is set, so one installed later is not given points passed
    // long before.
    lastSyncCheck = at;
    if (!cb.proc || frequency <= 0.0f || at == from)
        return;
    // Passed points: [from, at), or [from, end) and then [0, at) after a loop.
    const bool looped = at < from;
    int32_t number = 0;
    // Numbers count only the points of the sound heard (see SyncPointHeard).
    for (SonoSyncPoint *p = sound->syncHead->next; p && p != sound->syncTail; p = p->next) {
        if (!sound->SyncPointHeard(p))
            continue;
        // After a loop from 900 to 100, this pass delivers a point at 950 and the next pass one at
        // 50. Without a loop, a point exactly at the new position waits for the next call, so it
        // is not delivered twice.
        if (p->offset >= from && (looped || p->offset < at))
            cb.proc(currentHandle, SONO_CHANNEL_CALLBACK_SYNCPOINT, cb.userValue, uint32_t(number), 0);
        // Counts points that were not due as well, so a number names the same point on each call.
        ++number;
    }
    number = 0;
    for (SonoSyncPoint *p = sound->syncHead->next; looped && p && p != sound->syncTail; p = p->next) {
        if (!sound->SyncPointHeard(p))
            continue;
        if (p->offset < at)
            cb.proc(currentHandle, SONO_CHANNEL_CALLBACK_SYNCPOINT, cb.userValue, uint32_t(number), 0);
        ++number;
    }
}

SonoResult SonoChannel::IsVirtual(bool *outVirtual) {
    if (!outVirtual)
        return SONO_RESULT_BAD_ARGUMENT;
    *outVirtual = false;
    if (!HasVoice(this))
        return SONO_RESULT_BAD_HANDLE;
    // The answer comes from the first voice, not from the flag that UpdateAudibility sets on the
    // channel.
    return voices[0]->IsVirtual(outVirtual);
}
