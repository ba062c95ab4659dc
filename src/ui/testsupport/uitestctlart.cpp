/*
 * Paints synthetic art for a fixed table of file ids and appends it to a list of data files. Each
 * table row gives a size and a layout; the layout decides which part number a pixel belongs to,
 * and UiTestCtlArtColor turns file id and part into a colour. Since that colour depends on nothing
 * else, a pixel test can call the same function to learn what it should see on the screen.
 */
#include "ui/testsupport/uitestctlart.h"

#include "ksdata/dataart.h"
#include "ksdata/datapack.h"

namespace {

enum Kind : uint8_t { NINE_GRID, STRIP, ROW21, CLEAR, RING32, GRID64 };
// RING32: 32 x 32 images; the first four a 4-pixel ring round a clear middle
// (button frames over a face), the others solid. GRID64: solid 64 x 64 images.

struct Art {
    uint32_t id;
    uint32_t w, h;
    Kind kind;
};

// The skins' art (the rule icons of 157942 come with the shell's data).
const Art s_art[] = {
    {134710, 128, 128, NINE_GRID}, {134711, 128, 128, NINE_GRID}, {134712, 128, 128, NINE_GRID},
    {293020, 128, 128, NINE_GRID}, {293021, 128, 128, NINE_GRID}, {158484, 128, 128, NINE_GRID},
    {134731, 128, 32, NINE_GRID},  {134733, 64, 16, STRIP},       {134699, 128, 32, ROW21},
    {134700, 32, 32, CLEAR},       {134702, 32, 32, NINE_GRID},   {134703, 32, 32, NINE_GRID},
    {134704, 32, 32, NINE_GRID},   {134705, 32, 32, NINE_GRID},   {134707, 32, 32, NINE_GRID},
    {134708, 32, 32, NINE_GRID},   {134709, 32, 32, NINE_GRID},   {195338, 32, 32, NINE_GRID},
    {134723, 64, 16, STRIP},       {134724, 64, 16, STRIP},       {134725, 16, 16, NINE_GRID},
    {134726, 16, 16, NINE_GRID},   {134727, 16, 16, NINE_GRID},   {134728, 16, 16, NINE_GRID},
    {134729, 32, 16, NINE_GRID},   {205451, 32, 16, NINE_GRID},   {134730, 32, 32, NINE_GRID},
    {205452, 32, 32, NINE_GRID},   {134713, 128, 32, NINE_GRID},  {134715, 128, 32, NINE_GRID},
    {300838, 128, 32, NINE_GRID},  {134714, 32, 32, NINE_GRID},   {144524, 32, 32, NINE_GRID},
    {156340, 32, 32, NINE_GRID},   {134696, 32, 32, NINE_GRID},   {134697, 32, 32, NINE_GRID},
    {191395, 32, 32, NINE_GRID},   {134698, 32, 32, NINE_GRID},   {142998, 32, 32, NINE_GRID},
    {164469, 512, 32, NINE_GRID},  {284000, 32, 32, NINE_GRID},   {143005, 32, 32, NINE_GRID},
    {134720, 32, 32, NINE_GRID},   {134721, 32, 32, NINE_GRID},   {134722, 32, 32, NINE_GRID},
    {134716, 32, 16, NINE_GRID},   {134717, 32, 16, NINE_GRID},   {8959, 128, 128, STRIP},
    {158269, 128, 64, RING32},     {283989, 128, 128, GRID64},
};

// Which third of a side a coordinate falls in: 0 border, 1 middle.
uint32_t Third(uint32_t at, uint32_t side) {
    // For a side of 32 a third is 10, so 0 to 9 and 22 to 31 are border and 10 to 21 are middle;
    // the remainder goes to the middle.
    const uint32_t third = side / 3;
    return at < third || at >= side - third ? 0 : 1;
}

}  // namespace

uint32_t UiTestCtlArtColor(uint32_t fileId, uint32_t part) {
    // Mixes id and part so that neighbouring numbers give unlike colours. Unsigned overflow simply
    // wraps, so the result is the same on every run.
    uint32_t h = fileId * 2654435761u + part * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Every channel at least 64, never mistaken for the black screen, and
    // exact in 5-6-5 so that compressed image lists keep it.
    const uint32_t r5 = 8 + (h & 0xff) * 23 / 255, g6 = 16 + ((h >> 8) & 0xff) * 47 / 255,
                   b5 = 8 + ((h >> 16) & 0xff) * 23 / 255;
    // The top bits are repeated in the low ones to widen each channel to eight bits: a 5-bit 8
    // becomes 66, and 31 becomes 255.
    const uint32_t r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
    return 0xff000000u | (r << 16) | (g << 8) | b;
}

void UiTestAddCtlArt(std::vector<DataFile> *files) {
    for (const Art &a : s_art) {
        DataImage image = DataImageCreate(a.w, a.h, 0);
        for (uint32_t y = 0; y < a.h; ++y) {
            for (uint32_t x = 0; x < a.w; ++x) {
                // Zero is fully clear, and a CLEAR file keeps it for every pixel because no branch
                // below handles that kind.
                uint32_t argb = 0;
                // ROW21 holds images 21 pixels wide and high, with the rows below them clear: x =
                // 45 falls in image 2. STRIP images are squares of the file's height, so 64 x 16
                // holds four.
                if (a.kind == ROW21)
                    argb = y < 21 ? UiTestCtlArtColor(a.id, UI_TEST_ART_IMAGE + x / 21) : 0;
                else if (a.kind == STRIP)
                    argb = UiTestCtlArtColor(a.id, UI_TEST_ART_IMAGE + (x / a.h) + (y / a.h) * (a.w / a.h));
                else if (a.kind == RING32 || a.kind == GRID64) {
                    // Images count along the rows: in a 128 x 64 RING32 file, x = 40 and y = 35
                    // lie in image 1 + 1 * 4 = 5, which is solid.
                    const uint32_t cell = a.kind == RING32 ? 32 : 64, index = x / cell + (y / cell) * (a.w / cell);
                    const uint32_t cx = x % cell, cy = y % cell;
                    const bool ring = cx < 4 || cy < 4 || cx >= cell - 4 || cy >= cell - 4;
                    argb = a.kind == RING32 && index < 4 && !ring ? 0
                                                                  : UiTestCtlArtColor(a.id, UI_TEST_ART_IMAGE + index);
                } else if (a.kind == NINE_GRID)
                    argb = UiTestCtlArtColor(a.id, Third(x, a.w) + Third(y, a.h));
                image.pixels[size_t(y) * a.w + x] = argb;
            }
        }
        DataFile file{a.id, {}};
        if (DataArtBuild(image, &file.bytes))
            files->push_back(std::move(file));
    }
}
