/*
 * Turns the listener's position into a list of wanted voices per channel, then starts, drops and
 * levels sounds to match. An update moves both channel stamps on, asks for voices through s_Add
 * and ends in s_Play, which treats a voice with an old stamp as no longer wanted. A voice asked
 * for again keeps its sound running without a restart. Names live in a shared pool: sources and
 * defaults hold the references, voices only borrow the pointers.
 */
#include "engine/map/sound/soundapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtlstr.h"

#include <algorithm>
#include <atomic>

namespace {

// The entry is its own hash key, and m_str is a copy it owns until the last reference goes.
struct MapSoundName : THashKeyStrI {
    std::atomic<uint32_t> refs{0};
    THashLink link;
};

// Built on first use, so it is ready whichever caller comes first.
THashTable<MapSoundName, THashKeyStrI> &Names() {
    static THashTable<MapSoundName, THashKeyStrI> s_names(LIST_LINK_OFFSET(MapSoundName, link));
    return s_names;
}

void s_Add(MapSoundChannel *channel, int32_t key, const char16_t *name, float volume) {
    if (!channel->enabled)
        return;
    for (uint32_t i = 0; i < channel->voices.Count(); ++i) {
        MapSoundVoice &voice = channel->voices[i];
        if (voice.key != key)
            continue;
        if (voice.stamp == channel->stamp) {
            voice.volume += volume;
        } else {
            voice.stamp = channel->stamp;
            voice.volume = volume;
        }
        return;
    }
    // Only a request so far: the sound stays null until s_Play starts it.
    channel->voices.Add(MapSoundVoice{0, channel->stamp, key, name, nullptr, volume});
}

// Fills the gap with the last voice, so order is not kept and the caller must look at the same
// index again.
void s_RemoveVoice(MapSoundChannel *channel, uint32_t index, uint32_t fadeMs) {
    MapSoundVoice &voice = channel->voices[index];
    if (voice.sound) {
        SndStop(voice.sound, fadeMs);
        SndClose(voice.sound);
        voice.sound = nullptr;
    }
    channel->voices[index] = *channel->voices.Top();
    channel->voices.Pop();
}

void s_Play(MapSoundChannel *channel, uint32_t flags) {
    TArray<MapSoundVoice> &voices = channel->voices;
    if (!channel->enabled || !voices.Count())
        return;
    // Voices left from earlier updates come first, then the current ones from loud to quiet.
    std::sort(voices.Ptr(), voices.Term(), [](const MapSoundVoice &a, const MapSoundVoice &b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.volume > b.volume;
    });
    uint32_t kept = 0;
    float total = 0;
    for (uint32_t i = 0; i < voices.Count();) {
        MapSoundVoice &voice = voices[i];
        if (voice.stamp != channel->stamp || kept >= MAP_SOUND_MAX_VOICES) {
            // The last voice moves into this place and is looked at next.
            s_RemoveVoice(channel, i, MAP_SOUND_DROP_FADE_MS);
            continue;
        }
        // A voice whose sound failed to start still takes one of the places and counts towards the
        // total.
        ++kept;
        total += voice.volume;
        if (!voice.sound && !voice.failed) {
            voice.sound = SndPlay(voice.name, flags);
            voice.failed = voice.sound == nullptr;
        }
        ++i;
    }
    // Below full volume the voices keep their own levels; above it they
    // share it, so what is heard never adds up to more than 1.
    if (total < 1)
        total = 1;
    // Two voices at 0.8 total 1.6 and go out at 0.5 each; 0.7 and 0.3 go out unchanged.
    for (uint32_t i = 0; i < voices.Count(); ++i)
        if (voices[i].sound)
            SndSetVolume(voices[i].sound, voices[i].volume / total);
}

void s_Disable(MapSoundChannel *channel) {
    // Taken from the end, so no other voice has to move.
    while (channel->voices.Count())
        s_RemoveVoice(channel, channel->voices.Count() - 1, MAP_SOUND_DISABLE_FADE_MS);
}

void s_CloseVoices(MapSoundChannel *channel) {
    for (uint32_t i = 0; i < channel->voices.Count(); ++i)
        SndClose(channel->voices[i].sound);
    channel->voices.Free();
}

}  // namespace

// The pointer returned is the pool's copy, in the spelling first acquired, and stays valid until
// its last release.
const char16_t *MapSoundNameAcquire(const char16_t *name) {
    if (!name)
        return nullptr;
    THashKeyStrI key;
    key.m_str = name;
    MapSoundName *entry = Names().Find(key);
    if (!entry) {
        entry = new MapSoundName;
        entry->m_str = StrDup(name);
        Names().Add(entry);
    }
    entry->refs.fetch_add(1);
    return entry->m_str;
}

// Finds the entry by text, not by pointer. The name passed in may be the pool's own copy, so it
// must not be used after the last release.
void MapSoundNameRelease(const char16_t *name) {
    if (!name)
        return;
    THashKeyStrI key;
    key.m_str = name;
    MapSoundName *entry = Names().Find(key);
    ASSERTMSG(entry, "obj");
    const uint32_t prev = entry->refs.fetch_sub(1);
    ASSERTMSG(prev, "prevCount");
    if (prev != 1)
        return;
    // Unlinked first, so the table never holds an entry whose string is gone.
    Names().Remove(entry);
    MemFree(const_cast<char16_t *>(entry->m_str));
    delete entry;
}

uint32_t MapSoundNameCount() {
    uint32_t count = 0;
    for (MapSoundName *e = Names().Head(); e; e = Names().Next(e))
        ++count;
    return count;
}

CMapSound *MapSoundCreateDefault(const MapRect &, CEnvironment *) {
    return new CMapSound;
}

void MapSoundDestroy(CMapSound *sound) {
    if (!sound)
        return;
    // Gives back the references taken on loading; freeing the array alone would leave them
    // counted. Null names pass through.
    MapSoundNameRelease(sound->defaults.nameA);
    MapSoundNameRelease(sound->defaults.nameB);
    for (uint32_t i = 0; i < sound->sources.Count(); ++i) {
        MapSoundNameRelease(sound->sources[i].nameA);
        MapSoundNameRelease(sound->sources[i].nameB);
    }
    s_CloseVoices(&sound->channelB);
    s_CloseVoices(&sound->channelA);
    sound->sources.Free();
    delete sound;
}

void MapSoundUpdate(CMapSound *sound, const MathVec3 &listener) {
    ASSERTMSG(sound, "sound");
    MapSoundChannel *a = &sound->channelA, *b = &sound->channelB;
    // From here all existing voices count as stale until s_Add asks for them again.
    ++a->stamp;
    ++b->stamp;

    float sum = 0;
    int32_t best = -1;
    uint32_t bestZone = 0;
    float bestSq = 0;
    for (uint32_t i = 0; i < sound->sources.Count(); ++i) {
        const MapSoundSource &s = sound->sources[i];
        const float dx = listener.x - s.x, dy = listener.y - s.y;
        // The fall is linear in the squared distance, which needs no root: half-way between radii
        // 10 and 20 gives (400 - 225) / 300 = 0.58, not 0.5.
        const float dSq = dx * dx + dy * dy;
        // Written so that a distance that is not a number is out of range too.
        if (!(dSq <= s.outerSq))
            continue;
        // Equal inner and outer radii leave no slope: the edge is full volume.
        const float v = (dSq < s.innerSq || s.outerSq <= s.innerSq) ? 1.0f
                                                                     : (s.outerSq - dSq) / (s.outerSq - s.innerSq);
        if (s.nameA) {
            s_Add(a, int32_t(i), s.nameA, v);
            sum += v;
        }
        if (s.nameB) {
            const uint32_t zone = dSq <= s.innerSq ? 0 : dSq <= s.middleSq ? 1 : 2;
            // The zone outranks distance: a source 45 away with middle radius 50 beats one 20 away
            // with middle radius 15. On a full tie the later source wins.
            if (best < 0 || zone < bestZone || (zone == bestZone && dSq <= bestSq)) {
                best = int32_t(i);
                bestZone = zone;
                bestSq = dSq;
            }
        }
    }
    if (sum < 1 && sound->defaults.nameA)
        s_Add(a, MAP_SOUND_KEY_DEFAULT, sound->defaults.nameA, 1 - sum);

    const char16_t *defaultB = sound->defaults.nameB;
    if (best >= 0) {
        const MapSoundSource &s = sound->sources[uint32_t(best)];
        // Both slopes reach 0 at the middle radius. Neither divides by zero, since each is used
        // only when bestSq lies above its lower radius and within its upper one.
        if (bestSq <= s.middleSq) {
            const float v = bestSq <= s.innerSq ? 1.0f : (s.middleSq - bestSq) / (s.middleSq - s.innerSq);
            s_Add(b, best, s.nameB, v);
        } else if (defaultB) {
            s_Add(b, MAP_SOUND_KEY_DEFAULT, defaultB, (bestSq - s.middleSq) / (s.outerSq - s.middleSq));
        }
    } else if (defaultB) {
        s_Add(b, MAP_SOUND_KEY_DEFAULT, defaultB, 1);
    }

    // Must follow all the requests, or voices still wanted would be dropped as stale.
    s_Play(a, MAP_SOUND_FLAGS_A);
    s_Play(b, MAP_SOUND_FLAGS_B);
}

// Disabling empties the channel at once; enabling starts nothing until the next update asks for
// voices.
void MapSoundEnable(CMapSound *sound, bool enableB, bool enableA) {
    ASSERTMSG(sound, "sound");
    sound->channelB.enabled = enableB;
    if (!enableB)
        s_Disable(&sound->channelB);
    sound->channelA.enabled = enableA;
    if (!enableA)
        s_Disable(&sound->channelA);
}
