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
// Every blow rings faintly at this pitch (Hz) and a purchase's coins at
// this one among others: no note of the music holds them, and the rest of a
// blow is a low swish or thud, so a recording of the game shows a blow and
// a purchase by them.
inline constexpr float DATA_SOUND_BLOW_RING_HZ = 1108.73f;
inline constexpr float DATA_SOUND_COIN_HZ = 2243.0f;
// The character model's sounds by model sound key: every footstep key of
// every profession, the swing, the impact fallback and the hurt cries.
std::vector<std::pair<uint32_t, std::u16string>> DataSoundCharacterSounds();
void DataSoundFiles(std::vector<DataFile> *files);
