// Playing sounds on channels, and the per-update channel work: channels that
// finished give their voices back, and channels on silent emulated voices
// win software voices back from less important ones.

#include <cstdint>
#include <cstring>

#include "Sono/src/sono_channel_emulated.h"
#include "Sono/src/sono_channel_software.h"
#include "Sono/src/sono_channeli.h"
#include "Sono/src/sono_channelpool.h"
#include "Sono/src/sono_format.h"
#include "Sono/src/sono_output_software.h"
#include "Sono/src/sono_soundgroupi.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_stream.h"
#include "Sono/src/sono_systemi.h"

namespace {

SonoChannel *Owner(SonoLink *link) {
    return static_cast<SonoChannel *>(link->owner);
}

bool IsEmulatedVoice(const SonoSystem *system, const SonoRealChannel *voice) {
    return voice && system->emulatedPool && voice->pool == system->emulatedPool;
}

bool OnEmulated(const SonoChannel *c) {
    return IsEmulatedVoice(c->system, c->voices[0]);
}

constexpr uint32_t kLoopBits = SONO_MODE_LOOP_OFF | SONO_MODE_LOOP_NORMAL | SONO_MODE_LOOP_BIDI;
constexpr uint32_t kPlacingBits = SONO_MODE_2D | SONO_MODE_3D | SONO_MODE_3D_HEAD_RELATIVE | SONO_MODE_3D_WORLD_RELATIVE;

// A sample sound's sentence as its voice walks it; entries that are not
// samples are not heard.
int32_t SentenceCount(const void *owner) {
    return static_cast<const SonoSound *>(owner)->sentenceCount;
}

SoftwareSample *SentenceEntry(const void *owner, int32_t index, uint32_t *outLength) {
    const auto *sound = static_cast<const SonoSound *>(owner);
    const SonoSentenceEntry &e = sound->sentence[index];
    *outLength = e.length;
    SonoSound *entry =
        sound->subSounds && e.subSound >= 0 && e.subSound < sound->subSoundCount ? sound->subSounds[e.subSound] : nullptr;
    return entry && !entry->IsStream() ? &static_cast<SonoSample *>(entry)->data : nullptr;
}

bool IsSampleSentence(const SonoSound *sound) {
    return sound->sentence && sound->sentenceCount > 0 && !sound->IsStream();
}

// A hardware sample's record when its output's voices are not software
// voices (they play the output's own record); null otherwise.
void *OutputSampleOf(SonoSound *sound) {
    if (sound->IsStream())
        return nullptr;
    auto *sample = static_cast<SonoSample *>(sound);
    return sample->outputSample && !sample->MixData() ? sample->outputSample : nullptr;
}

// A sample held as mono parts of the back-end, one voice each; null else.
SonoSample *SplitOf(SonoSound *sound) {
    if (!sound || sound->IsStream())
        return nullptr;
    auto *sample = static_cast<SonoSample *>(sound);
    return sample->partCount > 0 ? sample : nullptr;
}

// Real voices a sound's channel plays on.
int32_t VoicesNeeded(SonoSound *sound) {
    const SonoSample *split = SplitOf(sound);
    return split ? split->partCount : 1;
}

// Whether the sound is a sample of the back-end that plays on its voices.
bool PlaysOnBackEnd(const SonoSystem *system, SonoSound *sound) {
    if (sound->IsStream() || !system->output)
        return false;
    const auto *sample = static_cast<SonoSample *>(sound);
    if (const SonoSample *split = SplitOf(sound))
        sample = split->parts[0];
    return sample->outputSample && sample->outputOps == system->output->description.sampleOps;
}

// The pan a voice of a channel starts with: the two voices of a stereo
// sound (or of a sound laid out as pairs) sit left and right.
float VoicePan(const SonoChannel *c, int32_t index) {
    if (c->voiceCount > 1 && (c->voiceCount == 2 || (c->sound && c->sound->channelMask == 0x20000000u)))
        return index % 2 ? 1.0f : -1.0f;
    return c->pan;
}

// A back-end voice takes the output's record of the sample (of its part of
// a split sample) and the channel's settings; it starts paused when the
// channel is.
SonoResult AttachHardwareVoice(SonoChannel *c, SonoRealChannel *voice, int32_t index, uint32_t position) {
    SonoSound *sound = c->sound;
    SonoSample *split = SplitOf(sound);
    ChannelVoiceSource facts{};
    facts.channels = split ? 1 : sound->channels;
    facts.lengthSamples = sound->length;
    facts.rate = sound->defaultFrequency;
    SonoSamplesToBytes(1, &facts.bytesPerSample, 1, sound->format);
    facts.outputSample = split ? split->parts[index]->outputSample : OutputSampleOf(sound);
    voice->subChannel = index;
    voice->mode = c->mode & (kLoopBits | kPlacingBits);
    voice->loopCount = c->loopCount;
    SonoResult r = voice->AllocateForSound(sound, &facts);
    if (r != SONO_RESULT_OK)
        return r;
    voice->SetPaused(true);
    voice->SetVolume((c->flags & SONO_CHANNEL_FLAG_SILENCED) ? 0.0f : c->volume);
    if (!(c->mode & SONO_MODE_3D))
        voice->SetPan(VoicePan(c, index), 0.0f);
    voice->SetFrequency(c->frequency);
    if (position)
        r = voice->SetPosition(position, SONO_TIMEUNIT_PCM);
    if (r == SONO_RESULT_OK)
        r = voice->Start();
    // The channel's 3-D place and its start go to all of a split sample's
    // voices once the last has its part.
    if (r != SONO_RESULT_OK || index + 1 < c->voiceCount)
        return r;
    if (c->mode & SONO_MODE_3D)
        r = c->Update3d();
    for (int32_t i = 0; i < c->voiceCount && r == SONO_RESULT_OK && !c->paused; ++i)
        r = c->voices[i]->SetPaused(false);
    return r;
}

// Hands the channel's sound to one voice at a position (samples) and sends
// it the channel's settings; the voice starts paused when the channel is.
SonoResult AttachVoice(SonoChannel *c, SonoRealChannel *voice, uint32_t position) {
    SonoSystem *system = c->system;
    SonoSound *sound = c->sound;
    voice->parent = c;
    c->voices[0] = voice;
    c->voiceCount = 1;
    SonoResult r = SONO_RESULT_OK;
    if (SplitOf(sound) && !IsEmulatedVoice(system, voice)) {
        r = SONO_RESULT_BAD_ARGUMENT;  // a split sample's voices come together
    } else if (IsEmulatedVoice(system, voice)) {
        auto *emulated = static_cast<EmulatedChannel *>(voice);
        emulated->parentFactors = &c->factors;
        ChannelVoiceSource facts{};
        facts.channels = sound->channels;
        facts.lengthSamples = sound->length;
        facts.rate = sound->defaultFrequency;
        SonoSamplesToBytes(1, &facts.bytesPerSample, 1, sound->format);
        r = emulated->AllocateForSound(sound, &facts);
        emulated->mode = c->mode & (kLoopBits | kPlacingBits);
        if (r == SONO_RESULT_OK && sound->loopLength)
            emulated->SetLoopPoints(sound->loopStart, sound->loopLength);
        emulated->loopCount = c->loopCount;
        if (r == SONO_RESULT_OK)
            r = emulated->SetPosition(position, SONO_TIMEUNIT_PCM);
        emulated->SetPaused(c->paused);
        emulated->flags |= SONO_VOICE_PLAYING;
    } else if (OutputSampleOf(sound)) {
        voice->subChannel = 0;
        r = AttachHardwareVoice(c, voice, 0, position);
    } else {
        auto *software = static_cast<SoftwareChannel *>(voice);
        software->parentFactors = &c->factors;
        software->pan3d = (c->mode & SONO_MODE_3D) ? &c->pan3d : nullptr;
        software->loopCount = c->loopCount;
        auto *stream = sound->IsStream() ? static_cast<SonoStream *>(sound) : nullptr;
        if (stream) {
            // The voice loops over the ring for ever; the stream keeps the place.
            software->loopCount = -1;
            // The stream thread sees the voice only once it is set up.
            r = SonoStreamChannelSetUp(&stream->streamChannel, stream, c, nullptr, position, c->loopCount);
            if (r == SONO_RESULT_OK)
                r = software->AllocateForSample(&stream->ring->data);
            if (r == SONO_RESULT_OK)
                SonoStreamChannelAttach(&stream->streamChannel, software);
            position = 0;
        } else if (IsSampleSentence(sound)) {
            const WaveTableSentence sentence{sound, SentenceCount, SentenceEntry};
            r = software->AllocateForSentence(&static_cast<SonoSample *>(sound)->data, sentence, sound->loopStart,
                                              sound->loopLength);
            if (r == SONO_RESULT_OK)
                software->mode = (software->mode & ~kLoopBits) | (sound->mode & kLoopBits);
        } else {
            SoftwareSample *data = static_cast<SonoSample *>(sound)->MixData();
            r = data ? software->AllocateForSample(data) : SONO_RESULT_BAD_ARGUMENT;
        }
        if (r == SONO_RESULT_OK) {
            // The voice takes the sample's loop bits; the placing bits are the sound's.
            software->mode = (software->mode & ~kPlacingBits) | (c->mode & kPlacingBits);
            DspGraphFlushRequests(&system->graph, true);
            software->SetPaused(true);
            software->SetVolume((c->flags & SONO_CHANNEL_FLAG_SILENCED) ? 0.0f : c->volume);
            if (c->useSpeakerLevels && c->speakerLevels && !(c->mode & SONO_MODE_3D))
                software->SetSpeakerLevels(c->speakerLevels, system->outputChannels, system->maxInputChannels,
                                           c->volume);
            else if (c->useSpeakerMix && !(c->mode & SONO_MODE_3D))
                software->SetSpeakerMix(c->speakerMix, c->volume);
            else
                software->SetPan(c->pan, 0.0f);
            software->SetFrequency(c->frequency);
            if (position)
                r = software->SetPosition(position, SONO_TIMEUNIT_PCM);
        }
        if (r == SONO_RESULT_OK)
            r = software->Start();
        if (r == SONO_RESULT_OK && (c->mode & SONO_MODE_3D))
            r = c->Update3d();
        if (r == SONO_RESULT_OK && !c->paused)
            r = software->SetPaused(false);
        if (r == SONO_RESULT_OK)
            c->ApplyReverbSends();
    }
    return r;
}

// A split sample's channel on its voices, one per part (voice i plays part
// i); a single voice otherwise.
SonoResult AttachVoices(SonoChannel *c, SonoRealChannel *const *voices, int32_t count, uint32_t position) {
    if (count <= 1)
        return AttachVoice(c, voices[0], position);
    for (int32_t i = 0; i < count; ++i) {
        voices[i]->parent = c;
        c->voices[i] = voices[i];
    }
    c->voiceCount = count;
    SonoResult r = SONO_RESULT_OK;
    for (int32_t i = 0; i < count && r == SONO_RESULT_OK; ++i)
        r = AttachHardwareVoice(c, voices[i], i, position);
    return r;
}

// Moves a playing channel onto other voices at the place its old voices
// reached; the handle stays.
SonoResult SwapVoice(SonoChannel *c, SonoRealChannel *const *voices, int32_t count) {
    uint32_t position = 0;
    // The channel's place: for a stream the place heard, not its ring voice's.
    c->GetPosition(&position, SONO_TIMEUNIT_PCM);
    c->ReleaseVoices();
    const SonoResult r = AttachVoices(c, voices, count, position);
    const auto cb = c->callbacks[SONO_CHANNEL_CALLBACK_VIRTUALVOICE];
    if (cb.proc)
        cb.proc(c->currentHandle, SONO_CHANNEL_CALLBACK_VIRTUALVOICE, cb.userValue,
                IsEmulatedVoice(c->system, voices[0]) ? 1u : 0u, 0);
    return r;
}

SonoResult ClaimEmulated(SonoSystem *system, SonoRealChannel **out) {
    if (!system->emulatedPool)
        return SONO_RESULT_NO_FREE_CHANNEL;
    int32_t claimed = 0;
    return system->emulatedPool->Claim(out, -1, 1, &claimed, false);
}

SonoResult ClaimSoftware(SonoSystem *system, uint32_t mode, SonoRealChannel **out) {
    return system->softwareOutput ? system->softwareOutput->GetFreeVoice(mode, out, 1, false)
                                  : SONO_RESULT_NO_FREE_CHANNEL;
}

// The real voices for the sound (VoicesNeeded of them): a sample of the
// back-end from the back-end's hardware pool, anything else from the
// software output.
SonoResult ClaimReal(SonoSystem *system, SonoSound *sound, uint32_t mode, SonoRealChannel **out) {
    if (PlaysOnBackEnd(system, sound))
        return system->output->GetFreeVoice(mode, out, VoicesNeeded(sound), false);
    if (OutputSampleOf(sound) || SplitOf(sound))
        return SONO_RESULT_NO_FREE_CHANNEL;  // only the voices of the output that made it can read it
    return ClaimSoftware(system, mode, out);
}

// Whether a voice is of the pool a sound's channel claims from.
bool SamePool(SonoSystem *system, const SonoChannel *c, const SonoRealChannel *voice) {
    if (PlaysOnBackEnd(system, c->sound)) {
        const SonoOutput *o = system->output;
        return voice->pool == ((c->mode & SONO_MODE_3D) ? o->pool3d : o->pool2d);
    }
    const SonoOutput *software = system->softwareOutput;
    return software && (voice->pool == software->pool2d || voice->pool == software->pool3d);
}

// A channel on a software voice moves to a silent one, keeping its place.
SonoResult GoVirtual(SonoChannel *c) {
    if (!c->voices[0] || OnEmulated(c))
        return SONO_RESULT_OK;
    SonoRealChannel *voice = nullptr;
    const SonoResult r = ClaimEmulated(c->system, &voice);
    return r != SONO_RESULT_OK ? r : SwapVoice(c, &voice, 1);
}

// Channels on emulated voices, most important first, take free software
// voices, or the voices of less important channels, which go on silently.
// Only a strictly less important channel gives its voice up, so channels of
// equal standing do not trade voices on every update.
void PromoteVirtualChannels(SonoSystem *system) {
    SonoLink *head = &system->audibilityList;
    SonoLink *cursor = head->prev;
    for (SonoLink *at = head->next; at != head && at != cursor->next; at = at->next) {
        SonoChannel *c = Owner(at);
        if (!OnEmulated(c) || (c->flags & SONO_CHANNEL_FLAG_VIRTUAL))
            continue;
        SonoRealChannel *voices[SONO_CHANNEL_MAX_VOICES] = {};
        while (ClaimReal(system, c->sound, c->mode, voices) != SONO_RESULT_OK) {
            SonoChannel *victim = nullptr;
            while (cursor != at && !victim) {
                SonoChannel *candidate = Owner(cursor);
                cursor = cursor->prev;
                if (!OnEmulated(candidate) && candidate->sortKey > c->sortKey &&
                    SamePool(system, c, candidate->voices[0]))
                    victim = candidate;
            }
            if (!victim || GoVirtual(victim) != SONO_RESULT_OK)
                return;  // nothing less important holds a voice
        }
        SwapVoice(c, voices, VoicesNeeded(c->sound));
    }
}

}  // namespace

SonoResult SonoSystemPlaySoundInternal(SonoSystem *system, int32_t channelIndex, SonoSound *sound, bool paused,
                                       HSonoChannel *inOutChannel) {
    if (!inOutChannel)
        return SONO_RESULT_BAD_ARGUMENT;
    // Index -2 plays on the channel named in the out slot, which keeps its
    // handle; a handle naming no playing channel of this system takes any.
    SonoChannel *reused = nullptr;
    if (channelIndex == -2) {
        SonoChannel *named = nullptr;
        if (system && system->channels && *inOutChannel &&
            SonoChannel::Validate(*inOutChannel, &named) == SONO_RESULT_OK && named >= system->channels &&
            named < system->channels + system->channelCount && named->voices[0])
            reused = named;
        channelIndex = reused ? reused->index : -1;
    }
    if (!sound) {
        *inOutChannel = 0;
        return SONO_RESULT_BAD_ARGUMENT;
    }
    if (__atomic_load_n(&sound->openState, __ATOMIC_ACQUIRE) != SONO_OPENSTATE_READY) {
        *inOutChannel = 0;
        return SONO_RESULT_NOT_READY;
    }
    if (!system || !system->channels)
        return SONO_RESULT_NOT_INITIALISED;
    // A sound made of sub-sounds plays only through a sentence that has length.
    if (sound->subSounds && (!sound->sentence || sound->length == 0)) {
        *inOutChannel = 0;
        return SONO_RESULT_SUBSOUND_NOT_PLAYABLE;
    }
    // A stream has one ring and one place: it plays on one channel at a time.
    if ((sound->mode & SONO_MODE_UNIQUE) || sound->IsStream())
        SonoSystemStopSound(system, sound);
    // The sound group's limit, before a channel is chosen.
    float startFade = 1.0f;
    SonoSoundGroup *group = sound->soundGroup;
    int32_t playing = 0;
    if (group && group->maxAudible >= 0 && group->GetPlayingCount(&playing) == SONO_RESULT_OK &&
        playing >= group->maxAudible) {
        if (group->behavior == SONO_SOUNDGROUP_BEHAVIOR_FAIL) {
            *inOutChannel = 0;
            return SONO_RESULT_GROUP_FULL;
        }
        if (group->behavior == SONO_SOUNDGROUP_BEHAVIOR_MUTE)
            startFade = 0.0f;
        if (group->behavior == SONO_SOUNDGROUP_BEHAVIOR_STEAL_LOWEST) {
            SonoLink *head = &system->audibilityList;
            for (SonoLink *at = head->prev; at != head; at = at->prev) {
                if (Owner(at)->sound && Owner(at)->sound->soundGroup == group) {
                    channelIndex = Owner(at)->index;
                    break;
                }
            }
        }
    }
    SonoChannel *channel = nullptr;
    if (channelIndex == -1) {
        for (int32_t i = 0; i < system->channelCount && !channel; ++i)
            if (!system->channels[i].voices[0])
                channel = &system->channels[i];
        if (!channel && !SonoLinkIsEmpty(&system->audibilityList)) {
            channel = Owner(system->audibilityList.prev);  // the least important
            channel->Stop();
        }
        if (!channel)
            return SONO_RESULT_NO_FREE_CHANNEL;
    } else if (channelIndex >= 0 && channelIndex < system->channelCount) {
        channel = &system->channels[channelIndex];
        if (channel->voices[0])
            channel->Stop();
    } else {
        return SONO_RESULT_BAD_ARGUMENT;
    }
    // No software voice left: the channel plays on silently until the update
    // finds it one.
    SonoRealChannel *voices[SONO_CHANNEL_MAX_VOICES] = {};
    int32_t voiceCount = VoicesNeeded(sound);
    SonoResult r = ClaimReal(system, sound, sound->mode, voices);
    if (r != SONO_RESULT_OK) {
        voiceCount = 1;
        r = ClaimEmulated(system, voices);
    }
    if (r != SONO_RESULT_OK)
        return r;
    channel->sound = sound;
    channel->mode = sound->mode;
    channel->priority = sound->defaultPriority;
    channel->volume = sound->defaultVolume;
    channel->frequency = sound->defaultFrequency;
    channel->pan = sound->defaultPan;
    channel->loopCount = sound->loopCount;
    channel->minDistance = sound->minDistance;
    channel->maxDistance = sound->maxDistance;
    channel->rolloffPoints = sound->rolloffPoints;
    channel->rolloffCount = sound->rolloffCount;
    channel->factors = SoftwareVoiceParent{};
    channel->factors.frequency = channel->frequency;
    channel->flags = 0;
    channel->paused = true;
    channel->volume3d = channel->coneVolume = channel->pitch3d = 1.0f;
    channel->coneInside = channel->coneOutside = 360.0f;
    channel->coneOutsideVolume = 1.0f;
    channel->coneOrientation[0] = channel->coneOrientation[1] = 0.0f;
    channel->coneOrientation[2] = 1.0f;
    channel->directOcclusion = channel->reverbOcclusion = 0.0f;
    channel->directTarget = channel->reverbTarget = 0.0f;
    channel->useSpeakerMix = false;
    channel->useSpeakerLevels = false;
    channel->endDelayMs = 0;
    channel->lastSyncCheck = 0;
    channel->groupFade = channel->groupFadeTarget = startFade;
    channel->JoinGroup(system->masterChannelGroup);
    if (system->masterChannelGroup && ChannelGroupIsMuted(system->masterChannelGroup))
        channel->flags |= SONO_CHANNEL_FLAG_SILENCED;
    channel->factors.soundGroupVolume = startFade * (group ? group->volume : 1.0f);
    if (sound->mode & SONO_MODE_3D) {
        // A 3-D sound starts where listener 0 is, standing still.
        const SonoListener &l = system->listeners[0];
        channel->position3d[0] = l.position.x;
        channel->position3d[1] = l.position.y;
        channel->position3d[2] = l.position.z;
        std::memset(channel->velocity3d, 0, sizeof(channel->velocity3d));
        channel->flags |= SONO_CHANNEL_FLAG_3D_CHANGED;
    }
    r = AttachVoices(channel, voices, voiceCount, 0);
    if (r == SONO_RESULT_OK && !paused)
        r = channel->SetPaused(false);
    if (r != SONO_RESULT_OK) {
        channel->Stop();
        *inOutChannel = 0;
        return r;
    }
    channel->paused = paused;
    ++sound->playCount;
    SonoSoundGroupActivate(group);
    channel->UpdateAudibility();
    if (channel == reused)
        channel->currentHandle = channel->playHandle;  // the stop for the reuse renewed it
    else
        channel->RenewHandle(true);
    *inOutChannel = channel->currentHandle;
    return SONO_RESULT_OK;
}

void SonoSystemFollowSentence(SonoSystem *system, const SonoSound *sound, int32_t index, uint32_t oldLength) {
    if (!system || !IsSampleSentence(sound))
        return;
    for (int32_t i = 0; i < system->channelCount; ++i) {
        SonoChannel &c = system->channels[i];
        SonoRealChannel *voice = c.voices[0];
        uint32_t at = 0;
        if (c.sound != sound || !voice || voice->GetPosition(&at, SONO_TIMEUNIT_PCM) != SONO_RESULT_OK)
            continue;
        // The entry heard, in the old lengths; the place keeps its offset in
        // it (an entry that shrank under it is left at its end).
        uint64_t oldBefore = 0, newBefore = 0;
        uint64_t place = UINT64_MAX;
        for (int32_t e = 0; e < sound->sentenceCount; ++e) {
            const uint32_t now = sound->sentence[e].length;
            const uint32_t was = sound->sentence[e].subSound == index ? oldLength : now;
            if (place == UINT64_MAX && at < oldBefore + was)
                place = newBefore + (at - oldBefore < now ? at - oldBefore : now);
            oldBefore += was;
            newBefore += now;
        }
        if (place == UINT64_MAX)
            place = newBefore;  // it was at the end: it stays there
        voice->length = voice->source.lengthSamples = sound->length;
        if (sound->length)
            voice->SetLoopPoints(0, sound->length);
        voice->SetPosition(uint32_t(place), SONO_TIMEUNIT_PCM);
    }
}

SonoResult SonoSystemStopSound(SonoSystem *system, SonoSound *sound) {
    for (int32_t i = 0; system && i < system->channelCount; ++i) {
        SonoChannel &c = system->channels[i];
        if (c.sound == sound && c.voices[0])
            c.Stop();
    }
    // The mix writes into the sound a recording goes to: the recording ends
    // before the sound can go.
    SonoOutput *output = system ? system->output : nullptr;
    if (output && sound && output->recordSound == sound) {
        system->StopRecording();
        system->LockDsp();
        output->recordSound = nullptr;
        system->UnlockDsp();
    }
    return SONO_RESULT_OK;
}

SonoResult SonoSystemUpdateChannels(SonoSystem *system, uint32_t elapsedMs) {
    if (!system)
        return SONO_RESULT_BAD_ARGUMENT;
    for (int32_t i = 0; i < system->channelCount; ++i) {
        SonoChannel &c = system->channels[i];
        if (!c.voices[0])
            continue;
        if (OnEmulated(&c))
            static_cast<EmulatedChannel *>(c.voices[0])->Advance(elapsedMs);
        bool playing = false;
        c.IsPlaying(&playing);
        if (!playing) {
            c.Stop();
            continue;
        }
        c.Update(elapsedMs);
    }
    // Channels too quiet to matter give their voices up.
    for (int32_t i = 0; i < system->channelCount; ++i) {
        SonoChannel &c = system->channels[i];
        if (c.voices[0] && (c.flags & SONO_CHANNEL_FLAG_VIRTUAL))
            GoVirtual(&c);
    }
    if (system->emulatedPool && system->emulatedPool->inUse > 0)
        PromoteVirtualChannels(system);
    return SonoSystemUpdateSoundGroups(system, elapsedMs);
}
