// Art of the skill icons: the border atlas (twelve cells, each an opaque
// rim of its own colour around a clear middle), the empty-slot icon and the
// overlays' image lists (fills, highlights, hot-key glyphs and requirement
// icons), each of plain known colours. The atlas and the two animations are
// drawn at half the size their users name: they address the art by
// fractions of its size, so every picture stays where the named size puts
// it, in a quarter of the bytes.
#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr uint32_t CELL = 28;  // 56 at the named 256 x 256
constexpr int32_t RIM = 2;
// The glows (usable, hover) multiply what lies under them by twice their
// texel: a half grey leaves it as it is, brighter texels light it. A clear
// ground would blacken the icon they surround.
constexpr uint32_t GLOW_NEUTRAL = 0xFF808080;

constexpr DataArt ART[] = {
    {143032, 128, 128},  // hot-key glyphs: 22 of 24 x 24
    {143772, 128, 128},  // adrenaline fill: 16 frames (named 64 x 64 of 256 x 256)
    {143774, 128, 128},  // use pending: likewise
    {143776, 64, 64},    // usable glow
    {144753, 64, 64},    // hover highlight
    {158160, 128, 128},  // required weapon types: 9 of 21 x 64
    {158162, 64, 64},    // requirements failed
    {164476, 128, 64},   // provided combo links: 6 of 32 x 32
    {164477, 128, 64},   // required combo links: 6 of 32 x 32
    {257172, 64, 64},    // pending file
    {265556, 128, 128},  // border atlas (named 256 x 256, cells of 56 x 56)
    {265557, 64, 64},    // selection mark
    {265559, 64, 64},    // empty slot
    {265562, 64, 64},    // drop-target highlight
};

// Cell origins of the border atlas by border style (at the named size), and
// the rim colours.
constexpr uint32_t BORDER_CELLS[12][2] = {
    {0, 56}, {56, 56}, {112, 56}, {168, 56}, {0, 112}, {56, 112},
    {112, 0}, {168, 0}, {0, 0}, {56, 0}, {112, 112}, {168, 112},
};
constexpr uint32_t BORDER_COLOURS[12] = {0xFFDFB13E, 0xFFFFD070, 0xFFA8D438, 0xFFC8F060, 0xFFE93DB5, 0xFFFF80E0,
                                         0xFF4E9C49, 0xFF80D070, 0xFFC3C1BB, 0xFFFFFFFF, 0xFFBE9F49, 0xFFE0C080};

void Grid(DataImage *image, uint32_t w, uint32_t h, uint32_t count, uint32_t (*colour)(uint32_t), int32_t inset) {
    const uint32_t columns = image->width / w;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = int32_t((i % columns) * w), y = int32_t((i / columns) * h);
        DataImageFillRect(image, x + inset, y + inset, int32_t(w) - 2 * inset, int32_t(h) - 2 * inset, colour(i));
    }
}

uint32_t Ramp(uint32_t i) {
    return 0xFF000000 | ((40 + 9 * i) << 16) | ((200 - 7 * i) << 8) | (60 + 8 * i);
}

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 265556:
        for (uint32_t i = 0; i < 12; ++i)
            DataImageFrame(image, int32_t(BORDER_CELLS[i][0] / 2), int32_t(BORDER_CELLS[i][1] / 2), CELL, CELL, RIM,
                           BORDER_COLOURS[i]);
        break;
    case 265559:
        DataImageFillRect(image, 0, 0, 64, 64, 0xFF505050);
        break;
    case 143032:
        Grid(image, 24, 24, 22, Ramp, 4);
        break;
    case 143772:
        Grid(image, 32, 32, 16, [](uint32_t) { return 0xC0FFB000u; }, 0);
        break;
    case 143774:
        Grid(image, 32, 32, 16, [](uint32_t) { return 0x80FFFF40u; }, 0);
        break;
    case 158160:
        Grid(image, 21, 64, 9, Ramp, 2);
        break;
    case 158162:
        DataImageFillRect(image, 0, 0, 56, 56, 0x60FF0000);
        break;
    case 164476:
    case 164477:
        Grid(image, 32, 32, 6, Ramp, fileId == 164476 ? 4 : 8);
        break;
    case 257172:
        DataImageFillRect(image, 0, 0, 56, 56, 0xFF203080);
        break;
    case 265557:
        DataImageFrame(image, 0, 0, 56, 56, 2, 0xFFFFFFFF);
        break;
    case 265562:
        DataImageFrame(image, 0, 0, 56, 56, 2, 0xFF40E0E0);
        break;
    case 144753:
        DataImageFillRect(image, 0, 0, 64, 64, GLOW_NEUTRAL);
        DataImageFrame(image, 0, 0, 64, 64, 3, 0xFFFFFFFF);
        break;
    case 143776:
        DataImageFillRect(image, 0, 0, 64, 64, GLOW_NEUTRAL);
        DataImageFrame(image, 0, 0, 64, 64, 3, 0xFF40FF40);
        break;
    default:
        break;
    }
}

}  // namespace

const DataArt *DataShellGameSkillArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

bool DataShellGameSkillArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}
