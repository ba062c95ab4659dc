/*
 * Fills a terrain description with fixed patterns computed from positions and indices, so equal
 * arguments give equal data. Heights come first from a function of position, then the tile,
 * variant, shadow and lighting fields are set over that base.
 */
#include "engine/map/write/trnwrite.h"

#include "engine/map/terrain/trnint.h"

#include <cmath>

TrnTestTerrain TrnTestTerrainRich(uint32_t w, uint32_t h, bool shadows, bool shiny) {
    TrnTestTerrain t = TrnTestTerrainFor(0, 0, float(w * XY_DIST), float(h * XY_DIST), [](float x, float y) {
        return 16.0f * std::round(20.0f * std::sin(x / 1700.0f) + 15.0f * std::cos(y / 900.0f));
    });
    const uint32_t n = w * h;
    // One sample stands far above the rest, as the function stays within 16 * 35 = 560 of zero.
    t.heights[5] = 16.0f * 900;
    t.tileIds.resize(n);
    // Ids alternate along a row and shift by one per row: 0, 3, then 1, 4, then 2, 5.
    for (uint32_t i = 0; i < n; ++i)
        t.tileIds[i] = uint8_t((3 * (i % w) + i / w) % 6);
    t.tileTypes = {6, 5, 4, 3, 2, 1};
    t.tileSurfaces = {0x7F, 0x40, 0x3C, 4, 1, 0};
    t.variants.resize(n / 4);
    for (uint32_t i = 0; i < n / 4; ++i)
        t.variants[i] = uint8_t(i * 29 + 3);
    for (uint32_t c = 0; shadows && c < n / 1024; ++c) {
        // Runs of several lengths across byte and row ends; bit 271 ends a row.
        std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES), mask(TRN_SHADOW_MASK_BYTES);
        // Bits fill each byte from the high end: bit 271 is mask 0x01 of byte 33.
        for (uint32_t row = 0; row < TRN_SHADOW_ROWS; ++row)
            for (uint32_t bit = 0; bit < TRN_SHADOW_ROW_BITS; ++bit)
                if ((bit + row + 5 * c) % 23 < 7 || bit == 271)
                    bitmap[row * TRN_SHADOW_ROW_BYTES + bit / 8] |= uint8_t(0x80 >> (bit % 8));
        for (uint32_t i = 0; i < TRN_SHADOW_MASK_BYTES; ++i)
            mask[i] = uint8_t(i * 13 + c);
        t.shadowBitmaps.push_back(bitmap);
        t.shadowMasks.push_back(mask);
    }
    t.radiusChunks = 5;
    t.elevation = 120;
    t.shadowColor = 0xBEEF;
    t.ambient = 40;
    t.diffuse = 150;
    t.shiny = shiny;
    t.shinyValues[0] = 1.5f;
    t.shinyValues[1] = 200.0f;
    t.shinyValues[2] = 512.0f;
    t.shinyValues[3] = 0.75f;
    return t;
}
