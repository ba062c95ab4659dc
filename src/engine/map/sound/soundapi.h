// The map's ambient sound: two default sounds that fill the whole map and
// point sources with up to two sounds and three radii. Channel A mixes every
// source in range (the first default fills up to full volume); channel B
// plays only the best-placed source's second sound, cross-fading through
// silence into the second default. Distances are taken in the x-y plane.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "engine/sound/sndmain.h"

#include <cstdint>

struct CEnvironment;

inline constexpr uint32_t MAP_SOUND_MAGIC = 0x6D736E64;  // "dnsm" in file order
inline constexpr uint32_t MAP_SOUND_VERSION = 2;
inline constexpr uint32_t MAP_SOUND_TAG_DEFAULTS = 0;
inline constexpr uint32_t MAP_SOUND_TAG_SOURCES = 1;
inline constexpr uint32_t MAP_SOUND_RECORD_BYTES = 24;
inline constexpr uint16_t MAP_SOUND_NO_NAME = 0xFFFF;
inline constexpr uint32_t MAP_SOUND_SOURCE_GROWTH = 9;
inline constexpr uint32_t MAP_SOUND_VOICE_GROWTH = 10;
inline constexpr uint32_t MAP_SOUND_MAX_VOICES = 4;  // per channel
inline constexpr uint32_t MAP_SOUND_DROP_FADE_MS = 1000;
inline constexpr uint32_t MAP_SOUND_DISABLE_FADE_MS = 500;
inline constexpr uint32_t MAP_SOUND_FLAGS_A = 0;
inline constexpr uint32_t MAP_SOUND_FLAGS_B = 3;
inline constexpr int32_t MAP_SOUND_KEY_DEFAULT = -1;

// Names are the name pool's copies (or null); radii are kept squared.
struct MapSoundSource {
    const char16_t *nameA;
    const char16_t *nameB;
    float x, y;
    float innerSq, middleSq, outerSq;
};

struct MapSoundVoice {
    uint32_t failed;  // the start failed: not tried again while the voice lives
    uint32_t stamp;   // the update that last asked for it
    int32_t key;      // index into sources, or MAP_SOUND_KEY_DEFAULT
    const char16_t *name;
    HSound sound;  // null until started
    float volume;  // wanted, before normalising
};

struct MapSoundChannel {
    uint32_t enabled = 1;
    uint32_t stamp = 0;
    TArray<MapSoundVoice> voices{MAP_SOUND_VOICE_GROWTH};
};

struct CMapSound {
    MapSoundSource defaults{};  // only nameA (default A) and nameB (default B)
    TArray<MapSoundSource> sources{MAP_SOUND_SOURCE_GROWTH};  // in file order
    MapSoundChannel channelA;  // mixes
    MapSoundChannel channelB;  // chooses
};

// No defaults, no sources, both channels enabled; the arguments are unused.
CMapSound *MapSoundCreateDefault(const MapRect &mapRect, CEnvironment *environment);
// From the element chunk (always Stripped framing) and its dependency names
// (a list ended by an empty name; null for none); null when the data are
// damaged.
CMapSound *MapSoundCreate(const MapRect &mapRect, uint32_t bytes, const void *data, const char16_t *deps);
// Closes the voices' sounds without a fade (the map stops every sound first).
void MapSoundDestroy(CMapSound *sound);
// Once per frame with the listener's position.
void MapSoundUpdate(CMapSound *sound, const MathVec3 &listener);
// A disabled channel fades its sounds out over 500 ms and plays nothing
// until it is enabled again.
void MapSoundEnable(CMapSound *sound, bool enableB, bool enableA);

// The process-wide pool of sound names: equal names ignoring case share one
// reference-counted copy. Null stays null.
const char16_t *MapSoundNameAcquire(const char16_t *name);
void MapSoundNameRelease(const char16_t *name);
uint32_t MapSoundNameCount();
