// The layer choice both blending paths share: which tiles a cell shows, in
// which order and over which corners, and the variant of its ground.
#pragma once

#include "engine/map/terrain/trnint.h"

#include <cstdint>

// Four distinct types make three groups; the low path draws two of them,
// the full-detail path two quadrant entries.
inline constexpr uint32_t TRN_BLEND_MAX_GROUPS = 3;
inline constexpr uint32_t TRN_BLEND_LAYER_GROUPS = 2;
inline constexpr uint32_t TRN_BLEND_UPPER_ENTRIES = 2;

// Groups of equal type above the base, in drawing order: each is drawn
// with the tile of its first corner over the corner mask of its members.
struct TrnBlendGroups {
    uint8_t baseTile;
    uint32_t count;  // 0 .. TRN_BLEND_MAX_GROUPS
    uint8_t tile[TRN_BLEND_MAX_GROUPS];
    uint8_t mask[TRN_BLEND_MAX_GROUPS];
};

// Code from the four corner types (top-left, top-right, bottom-left,
// bottom-right): corners from lowest to highest type, two bits each.
uint8_t TrnBlendCodeOf(const uint8_t types[4]);
// The type of a tile; a tile past the table counts as type 0.
uint8_t TrnBlendTileType(const CTerrain *terrain, uint32_t tile);
void TrnBlendGetGroups(const CTerrain *terrain, const uint8_t cornerTiles[4], uint8_t code, TrnBlendGroups *out);
// The generator's next value picks the variant; a variation value other
// than 0 forces it, the generator still advancing.
uint32_t TrnBlendNextVariant(TrnTex *tex, uint32_t variantOverride);
// Groups the full-detail path can draw: those whose quadrant entries fit
// in the two upper layers.
uint32_t TrnBlendHiGroupCount(const TrnBlendGroups &groups);
// The texture entry of a tile, null when the tile has none.
const TrnTexEntry *TrnBlendEntry(const TrnTex *tex, uint32_t tile);

// Corner tiles of the 33 samples of a chunk's sample row (absolute row y).
void TrnBlendReadTileRow(const CTerrain *terrain, uint32_t cx, uint32_t y, uint8_t out[CHUNK_SIZE + 1]);
// The variation value of the chunk's 32 cells in cell row y (absolute).
void TrnBlendReadVariantRow(const CTerrain *terrain, uint32_t cx, uint32_t y, uint8_t out[CHUNK_SIZE]);

// Low detail: the cell's n × n DXT1 blocks (n = 8 >> lvl) at out, rows
// rowBlocks blocks apart, from low-tile level lvl. Advances the generator.
void TrnBlendLoCell(CTerrain *terrain, uint32_t lvl, const uint8_t cornerTiles[4], uint8_t code, uint32_t rowBlocks,
                    uint32_t variantOverride, uint8_t *out);
// Full detail: the layer codes of a cell (tile | quadrant code << 16,
// TRN_LAYER_NONE for an empty slot). Advances the generator.
void TrnBlendHiLayers(TrnTex *tex, const CTerrain *terrain, const uint8_t cornerTiles[4], uint8_t code,
                      uint32_t variantOverride, TrnCellLayers *out);
