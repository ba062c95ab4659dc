// The optional outside dynamic-music library: found through the registry,
// loaded with the decode thread, it can generate the music as a PCM stream.
// No such library exists on this platform, so a found entry stays unusable
// unless a resolver for its entry points is installed (tests do).
#pragma once
#include <cstdint>

struct SndWaveFormat;

// The music state handed to the library when music is requested.
struct SndMusicState {
    uint32_t one;
    int32_t mode;
    int32_t map;
    int32_t value[3];
};

inline constexpr int32_t SND_DYNMUSIC_ABSENT = 0;
inline constexpr int32_t SND_DYNMUSIC_UNUSABLE = 1;
inline constexpr int32_t SND_DYNMUSIC_READY = 2;
inline constexpr int32_t SND_DYNMUSIC_PLAYING = 3;

// Looks up one entry point of the library file at path; null when missing.
// Returns false when the file cannot be loaded at all.
using SndDynMusicResolver = bool (*)(const char *path, const char *name, void **entry);
void SndDynMusicSetResolver(SndDynMusicResolver resolver);

void SndDynMusicLoad();
void SndDynMusicUnload();
int32_t SndDynMusicGetState();
// 0 when the library gives no stream for this music state.
uint32_t SndDynMusicStart(const SndMusicState *state);
// False for a format other than 8- or 16-bit PCM, one or two channels, at
// these rates, with its block and byte rate agreeing (logged).
inline constexpr uint32_t SND_DYNMUSIC_MIN_RATE = 4000;
inline constexpr uint32_t SND_DYNMUSIC_MAX_RATE = 96000;
bool SndDynMusicGetFormat(uint32_t source, SndWaveFormat *format);
uint32_t SndDynMusicGetData(uint32_t source, void *dest, uint32_t bytes);
// Within silence either way (SND_ATTEN_SILENT .. -SND_ATTEN_SILENT).
int32_t SndDynMusicGetVolume(uint32_t source);
void SndDynMusicStop(uint32_t source);
