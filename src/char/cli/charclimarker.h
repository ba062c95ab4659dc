// Map markers the server places, the map indicator, and the explored map:
// a bit per cell, sent once as a run-length-coded image in pieces and then
// marked around the character as it moves. Markers live in their own
// property slot beside the character client's context (which holds the
// indicator and the explored map); creating it installs their handlers.
//
// Server data that cannot be placed (a marker id beyond CHAR_MARKER_LIMIT,
// an image whose width is not a multiple of 32 or whose size is beyond
// CHAR_MAP_CELL_LIMIT cells or CHAR_MAP_IMAGE_LIMIT bytes, image data
// without a started image, a cell outside the map) is dropped with a log line.
#pragma once
#include <cstdint>

#include "engine/agent/agmove.h"

class CBitArray;

inline constexpr uint32_t CHAR_MARKER_PROP_SLOT = 21;
inline constexpr uint32_t CHAR_MARKER_LIMIT = 0x10000;
inline constexpr uint64_t CHAR_MAP_CELL_LIMIT = uint64_t(1) << 26;
inline constexpr uint32_t CHAR_MAP_IMAGE_LIMIT = 1u << 24;

inline constexpr uint32_t UI_MSG_MAP_EXPLORED = 0x1000008e;
inline constexpr uint32_t UI_MSG_MARKER_CHANGED = 0x1000008f;
inline constexpr uint32_t UI_MSG_MAP_INDICATOR = 0x1000009f;

struct CharMarker {
    uint32_t markerId;  // 0 = none
    AgentPoint markerPos;  // x, y, the 16-bit value, 0
    uint32_t markerValue5;
    uint32_t markerValue6;
    uint32_t markerValue7;
    const char16_t *markerText;
};

bool CharCliMarkerGet(uint32_t markerId, CharMarker *marker);
bool CharCliMarkerEnum(uint32_t *index, CharMarker *marker);
void CharCliMapIndicatorGet(AgentPoint *indicator);
uint32_t *CharCliMapGetDims();
CBitArray *CharCliMapGetBits();
// Empties the markers and the image being received and clears the
// indicator; the explored map stays.
void CharCliMarkerReset();
void CharCliMarkerInstall();

// Decodes a coded explored-map image of x by y cells (x a multiple of 32)
// into words (x * y / 32 of them, zeroed first).
void CharCliMapDecode(const uint8_t *data, uint32_t bytes, uint32_t x, uint32_t y, uint32_t *words);
