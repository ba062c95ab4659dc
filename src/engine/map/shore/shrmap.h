// The shore's window of cells around the camera: each cell holds the strips
// of the chains that start a segment inside it as two graphics models
// animated half a cycle apart. Cells are built as they enter the window and
// released as they leave it; kept cells move in the storage by exchange.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"

#include <cstdint>

struct ShoreChain;

inline constexpr float SHORE_CELL_SIZE = 3072.0f;  // 32 terrain samples of 96 units
inline constexpr uint32_t SHORE_GRID_DIM = 11;      // storage side
inline constexpr int32_t SHORE_WINDOW_HALF = 5;     // the window spans 10 cells a side
inline constexpr uint32_t SHORE_LIST_GROWTH = 64;

// What the two-stage material did on the device.
inline constexpr uint32_t SHORE_MATERIAL_UNTRIED = 0x1;
inline constexpr uint32_t SHORE_MATERIAL_PASSES = 0x2;

struct ShoreCellRect {
    int32_t x0, y0, x1, y1;  // x1, y1 exclusive
};

struct ShoreCell {
    uint32_t count;   // strips
    float *rates;     // per strip 1 / wave rate, 0 for a still strip
    HGrModel models[2];  // A and its copy B; null without strips
};

struct ShoreGrid {
    ShoreCellRect active{0, 0, 0, 0};  // the cells built now
    ShoreCellRect bounds{0, 0, 0, 0};
    TArray<ShoreCell> cells;
    uint32_t dims[2] = {SHORE_GRID_DIM, SHORE_GRID_DIM};
    int32_t origin[2] = {0, 0};  // cell of storage (0, 0)
};

struct ShoreMap {
    MathVec3 camera{};  // clamped into the map
    TArray<ShoreChain *> candidates{SHORE_LIST_GROWTH};
    ShoreGrid grid;
    double time = 0;
    MathVec3 lightDir{};
    uint8_t lightColor[3] = {255, 255, 255};  // B, G, R
    MapRect mapRect{};
    uint32_t materialMode = SHORE_MATERIAL_UNTRIED;
    TArray<HGrModel> visible{SHORE_LIST_GROWTH};
};

void ShoreMapInit(ShoreMap *map, const MapRect &mapRect);
void ShoreMapFree(ShoreMap *map);
// Follows the camera; builds cells from the chains as the window moves.
void ShoreMapSetCamera(ShoreMap *map, const TArray<ShoreChain *> &chains, const MathVec3 &camera);
void ShoreMapMoveWindow(ShoreMap *map, const TArray<ShoreChain *> &chains, int32_t cx, int32_t cy);
void ShoreMapAnimate(ShoreMap *map, float elapsed, float waterLevel);
void ShoreMapSetLight(ShoreMap *map, const MathVec3 &direction, const uint8_t diffuse[3], float diffuseScale,
                      const uint8_t ambient[3], float ambientScale);
// Refills the visible list from the map's visibility bits and appends it.
void ShoreMapRender(ShoreMap *map, TArray<HGrModel> *models);

ShoreCell *ShoreMapGetCell(ShoreMap *map, int32_t x, int32_t y);
void ShoreCellRelease(ShoreCell *cell);
// Builds the cell's strips from the candidate chains.
void ShoreCellBuild(ShoreCell *cell, ShoreMap *map, const MapRect &rect, const TArray<ShoreChain *> &candidates);

// Phase c of the wave cycle: the strip's alpha (0..1 before clamping) and
// its texture offset across the strip.
void ShoreWavePhase(float phase, float *alpha, float *offset);
