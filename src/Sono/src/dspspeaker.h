// Spreads the input channels of a sound over the output speakers: the eight
// speaker levels of a channel become a level matrix (output speaker x input
// channel) for the system's speaker mode, with fixed down-mix rules where the
// sound and the layout differ.
#pragma once
#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_memory.h"

// The speaker mode past the common ones (sono_common.h): a matrix of its own.
inline constexpr int SONO_SPEAKERMODE_MATRIX = 7;

// How a sound's channels are mapped.
inline constexpr int DSP_MAP_DEFAULT = 0;
inline constexpr int DSP_MAP_ALL_MONO = 1;
inline constexpr int DSP_MAP_ALTERNATE = 2;

// Output rows of a speaker mode; 0 for raw and unknown modes.
int DspSpeakerModeRows(int speakerMode);

// Writes rows x count levels row-major and count; count 0 when no levels
// were produced. The levels array holds at least rows x max(inputs, 1).
SonoResult DspCalcSpeakerLevels(float fl, float fr, float c, float lfe, float bl, float br, float sl, float sr,
                                int speakerMode, int inputs, int mapType, float *levels, int *count);
