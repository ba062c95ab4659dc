// The sound manager's init files (categories, room environments) and the
// interface's sounds, synthesised and encoded as mp3.
#pragma once
#include <cstdint>
#include <string>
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
void DataSoundFiles(std::vector<DataFile> *files);
