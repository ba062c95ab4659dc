// The sound manager's init files (categories, room environments) and the
// interface's sounds, synthesised and encoded as mp3.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ksdata/datapack.h"

inline constexpr uint32_t DATA_SOUND_CATEGORY_FILE = 175192;
inline constexpr uint32_t DATA_SOUND_ENVIRONMENT_FILE = 175191;

// An INI file as the profile reader takes it: UTF-16 with a byte-order mark.
std::vector<uint8_t> DataSoundIni(const std::u16string &text);
// Mono 16-bit samples at DATA_SOUND_RATE.
inline constexpr uint32_t DATA_SOUND_RATE = 22050;
std::vector<uint8_t> DataSoundEncode(const std::vector<int16_t> &pcm);
// A short piece of music: a plucked melody over a slow bass and chords in
// the given key (Hz of its tonic), `bars` bars of four beats.
std::vector<uint8_t> DataSoundMusic(float tonic, uint32_t bars, uint32_t seed);

// The characters' own sounds: a footstep per surface kind (1-12, the map's
// surface code / 4) and foot at DATA_SOUND_STEP_FIRST + 2 (kind - 1) + foot,
// the swing of a blow, its impact and a cry when hurt.
inline constexpr uint32_t DATA_SOUND_STEP_FIRST = 0x7E800;
inline constexpr uint32_t DATA_SOUND_SURFACES = 12;
inline constexpr uint32_t DATA_SOUND_SWING = 0x7E820;
inline constexpr uint32_t DATA_SOUND_IMPACT = 0x7E821;
inline constexpr uint32_t DATA_SOUND_HURT = 0x7E822;
// The skills' effects: the attack's hit (a bright crack) and the spell's
// burst (a rising rush), which their effect models start.
inline constexpr uint32_t DATA_SOUND_SKILL_HIT = 0x7E823;
inline constexpr uint32_t DATA_SOUND_SKILL_BURST = 0x7E824;
// Every blow rings faintly at this pitch (Hz) and a purchase's coins at
// this one among others: no note of the music holds them, and the rest of a
// blow is a low swish or thud, so a recording of the game shows a blow and
// a purchase by them.
inline constexpr float DATA_SOUND_BLOW_RING_HZ = 1108.73f;
inline constexpr float DATA_SOUND_COIN_HZ = 2243.0f;
// The character model's sounds by model sound key: every footstep key of
// every profession, the swing, the impact fallback and the hurt cries.
std::vector<std::pair<uint32_t, std::u16string>> DataSoundCharacterSounds();
// The held weapons' sounds by model sound key: the swing, which the agent
// view plays from the weapon in hand.
std::vector<std::pair<uint32_t, std::u16string>> DataSoundHeldSounds();
// The creatures' sounds by model sound key: the character's without his
// footsteps (the hurt cries, the swing, the impact fallback).
std::vector<std::pair<uint32_t, std::u16string>> DataSoundCreatureSounds();
// A sound script that keeps the samples of file `samplesFile` playing: as
// a looping sound, or (music) as the music, started again when it ends.
std::vector<uint8_t> DataSoundLoopScript(uint32_t samplesFile, bool music);
void DataSoundFiles(std::vector<DataFile> *files);
