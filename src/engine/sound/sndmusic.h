// Music: at most one stream sounds at a time. Scripts request music; a new
// request fades the current one out and takes its place once it has ended.
// The music streams its file through the decode thread.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "engine/sound/dynmusic/dynmusic.h"
#include "engine/sound/snddevice.h"

HANDLE_DECLARE(HMusic);

inline constexpr uint32_t SND_MUSIC_CATEGORY = 0x300A2B5B;
inline constexpr uint32_t SND_MUSIC_FADE_MS = 1000;
inline constexpr uint32_t SND_MUSIC_MAX_FADE_MS = 3500;

// Closing the handle stops the music with its fade. With the null device the
// handle is made but nothing plays.
HMusic SndMusicPlay(const char16_t *file, const SndPlayInfo *info);
bool SndMusicIsPlaying(HMusic music);
void SndMusicSetVolume(HMusic music, float volume);
void SndMusicClose(HMusic music);
// Sends the current music's attenuation again (type 3 only).
void SndMusicReapplyType(uint32_t type);
// Drops the queued requests and fades the current music over its own fade.
void SndMusicStopAll();
// Drops the queued requests and fades the current music over ms (at most
// SND_MUSIC_MAX_FADE_MS).
void SndMusicStopWithFade(uint32_t ms);
void SndMusicDestroyAll();
// Once a frame: steps the current music; when it has ended, the latest
// queued request becomes current and the others are dropped.
void SndMusicUpdate();

// The state handed to the outside music library: mode and map follow the
// manager's variables, the three values come from scripts.
const SndMusicState &SndMusicGetState();
void SndMusicSetMode(int32_t mode);
void SndMusicSetMap(int32_t map);
void SndMusicSetValues(int32_t a, int32_t b, int32_t c);
void SndMusicResetState();
// Records alive (current first) and the current one's state, for tests.
uint32_t SndMusicCount();
int SndMusicCurrentState();
uint32_t SndMusicCurrentFadeMs();
