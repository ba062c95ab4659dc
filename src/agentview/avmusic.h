// Combat music: once a second the danger around the camera is measured from
// the levels of nearby hostile characters against the strength of the
// player's party, and the music switches between normal and combat with
// hysteresis. Also keeps short-lived records of the music cues that player
// characters start.
#pragma once
#include <cstdint>

inline constexpr int32_t AV_MUSIC_MODE_NORMAL = 0;
inline constexpr int32_t AV_MUSIC_MODE_COMBAT = 2;

// Music variables the music scripts read.
inline constexpr uint32_t AV_MUSICVAR_COMBAT = 0x8F249BB0;
inline constexpr uint32_t AV_MUSICVAR_BOSS = 0xCCBDD8BD;
inline constexpr uint32_t AV_MUSICVAR_HIGH_DANGER = 0x44F40CE5;
inline constexpr uint32_t AV_MUSIC_HOOK_KEY = 0x4F262824;

inline constexpr uint32_t AV_MUSIC_PARTY_MASK = 0x1F981;
inline constexpr uint32_t AV_MUSIC_HOSTILE_MASK = 0x1F808;
inline constexpr float AV_MUSIC_HOSTILE_RANGE = 2400.0f;
inline constexpr float AV_MUSIC_HOSTILE_NEAR = 1200.0f;
inline constexpr float AV_MUSIC_CUE_RANGE = 1800.0f;
inline constexpr float AV_MUSIC_CUE_SECONDS = 12.0f;
inline constexpr uint32_t AV_MUSIC_CUE_KINDS = 7;
inline constexpr uint32_t AV_MUSIC_CUES_PER_KIND = 4;
inline constexpr float AV_MUSIC_QUIET_SECONDS = 30.0f;

void AvMusicInitialize();
void AvMusicShutdown();
void AvMusicUpdate(float seconds);
void AvMusicCombatAction();
void AvMusicAddCue(uint32_t agentId, const float point[3], uint32_t cueKey);
void AvMusicRemoveCue(uint32_t agentId);

// What one hostile character adds to the threat.
uint32_t AvMusicThreatOf(uint32_t level, bool boss, float distance);
// The combat flag after a frame: `secondsQuiet` since the last combat action.
bool AvMusicNextCombat(bool inCombat, bool alert, float secondsQuiet, float danger);
// The cue kind of a cue key, -1 for other keys.
int32_t AvMusicCueKind(uint32_t cueKey);

// State, for the tests and the debug display.
float AvMusicGetDanger();
float AvMusicGetSecondsQuiet();
bool AvMusicInCombat();
uint32_t AvMusicCueCount(uint32_t kind);
bool AvMusicHasCue(uint32_t agentId);
