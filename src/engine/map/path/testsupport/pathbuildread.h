// Reader and checks of built path maps for the builder's tests and fuzz
// target: the ten per-map sub-chunks read back into the writers' record
// form, the query tree walked for a point, and the map's invariants.
#pragma once

#include "engine/map/write/pathwrite.h"

#include <cstdint>
#include <string>
#include <vector>

// Reads one map's sub-chunks (Bloated framing) at *cursor; false when a tag,
// a length or a count does not agree.
bool PathbReadMap(const uint8_t **cursor, const uint8_t *end, PathwMap *map);
// The trapezoid the map's query tree finds for a point, or 0xFFFFFFFF.
uint32_t PathbLookup(const PathwMap &map, float x, float y);
// Trapezoids holding the point at least margin inside their four sides.
std::vector<uint32_t> PathbContaining(const PathwMap &map, float x, float y, float margin);
// Trapezoids holding the point within margin of their sides.
std::vector<uint32_t> PathbTouching(const PathwMap &map, float x, float y, float margin);
// What is wrong with the map: indices out of range, one-way links, top below
// bottom, left right of right; empty when nothing is.
std::string PathbCheck(const PathwMap &map);
