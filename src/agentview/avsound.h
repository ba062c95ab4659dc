// Agent sounds: impacts by weapon class and struck material, the crowd of
// many impacts at once, gear rustle, footsteps, flights and the sounds a
// model lists under a key. Nothing is kept: each sound is started without a
// handle or detached at once and plays to its end on its own.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HSound);

// Sound type 1, with or without a handle; priority for the controlled agent.
inline constexpr uint32_t AV_SOUND_FLAGS = 0x01;
inline constexpr uint32_t AV_SOUND_FLAGS_NO_HANDLE = 0x41;
inline constexpr uint32_t AV_SOUND_FLAG_PRIORITY = 0x2000;

inline constexpr uint32_t AV_IMPACT_CLASSES = 15;
inline constexpr uint32_t AV_IMPACT_TARGET_BITS = 10;
inline constexpr uint32_t AV_IMPACT_KEY_FALLBACK = 0x371374D6;
inline constexpr uint32_t AV_MODEL_SOUND_KEYS = 6;
inline constexpr uint32_t AV_SOUND_EFFECTS = 1;

// Script variables of the sounds started here.
inline constexpr uint32_t AV_SNDVAR_IMPACT_HEAVY = 0xD2064289;
inline constexpr uint32_t AV_SNDVAR_IMPACT_FATAL = 0xD204D98E;
inline constexpr uint32_t AV_SNDVAR_FLIGHT_MS = 0xF604410C;
inline constexpr uint32_t AV_SNDVAR_SCRIPTED_A = 0x590BA63D;
inline constexpr uint32_t AV_SNDVAR_SCRIPTED_C = 0x590BC47E;
inline constexpr uint32_t AV_SNDVAR_SCRIPTED_B = 0x590BC668;

// Footsteps: surface kinds 1-12, professions 1-10, feet 0-1.
inline constexpr uint32_t AV_FOOTSTEP_SURFACES = 12;
inline constexpr uint32_t AV_FOOTSTEP_PROFESSIONS = 10;
inline constexpr uint32_t AV_FOOTSTEP_KEYS = 240;

// Crowd window: four slots of 1.5 seconds.
inline constexpr uint32_t AV_CROWD_SLOTS = 4;
inline constexpr float AV_CROWD_SLOT_SECONDS = 1.5f;
inline constexpr uint32_t AV_CROWD_THRESHOLD = 15;  // more than this may start the crowd

// A sound file as an archive name of two 16-bit words.
struct AvSoundFile {
    uint16_t word[2];
};

void AvSoundInitialize();
void AvSoundShutdown();

// The model's file for the key, one at random of several; null when none.
// The name lives as long as the model.
const char16_t *AvPickModelSound(HModel model, uint32_t key);

void AvPlaySoundAt(const char16_t *file, const float point[3], bool controlled);
void AvPlayImpactSound(HModel model, uint32_t impactClass, uint32_t targets, const float point[3],
                       float distanceScale, bool flagA, bool flagB, bool controlled);
void AvPlayGearSound(uint32_t set, uint32_t gearFlags, const float point[3], bool controlled);
void AvPlayFlightSound(float seconds, const float from[3], const float to[3], bool controlled);
void AvPlayEffectSound(uint32_t effect, const float point[3], bool controlled);
void AvPlayFootstep(HModel model, uint32_t foot, uint32_t profession, uint32_t surfaceKind, const float point[3],
                    bool controlled);
// The model's sound of a general key index, detached; the caller closes the
// handle it gets (null without a model or a file).
HSound AvPlayModelSound(HModel model, uint32_t keyIndex, const float point[3], bool controlled);
void AvPlayScriptedSound(uint32_t a, uint32_t b, uint32_t c, const float point[3], bool controlled);
uint32_t AvWeaponImpactClass(uint32_t weaponSubType);

// Tables, for the model files that must match them.
uint32_t AvFootstepKey(uint32_t index);
uint32_t AvModelSoundKey(uint32_t index);
// The two model keys tried for target bit number m (0-9).
uint32_t AvImpactKey(uint32_t bitNumber, uint32_t which);
// Null when the table has no file.
const AvSoundFile *AvImpactFile(uint32_t impactClass, uint32_t targetBit);
const AvSoundFile *AvImpactDefaultFile(uint32_t impactClass);
const AvSoundFile *AvImpactCrowdFile(uint32_t impactClass);
const AvSoundFile *AvGearFile(uint32_t set, uint32_t index);
const AvSoundFile &AvFlightFile();
const AvSoundFile &AvScriptedFile();

// Impacts counted in the crowd window.
uint32_t AvSoundCrowdTotal();
