// Data of the damage numbers over agents: the five number textures, each a
// 4 x 4 grid of 16 x 16 cells holding the glyphs 0-9, minus and plus in
// one colour per texture and glyph (DataShellFloaterGlyphColour).
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr uint32_t CELL = 16;

constexpr DataArt ART[] = {
    {DATA_SHELL_FLOATER_NUMBER_FILES[0], 64, 64}, {DATA_SHELL_FLOATER_NUMBER_FILES[1], 64, 64},
    {DATA_SHELL_FLOATER_NUMBER_FILES[2], 64, 64}, {DATA_SHELL_FLOATER_NUMBER_FILES[3], 64, 64},
    {DATA_SHELL_FLOATER_NUMBER_FILES[4], 64, 64},
};

void Draw(uint32_t fileId, DataImage *image) {
    for (uint32_t t = 0; t < std::size(ART); ++t) {
        if (ART[t].fileId != fileId)
            continue;
        for (uint32_t g = 0; g < DATA_SHELL_FLOATER_GLYPHS; ++g)
            DataImageFillRect(image, int32_t(g % 4 * CELL), int32_t(g / 4 * CELL), CELL, CELL,
                              DataShellFloaterGlyphColour(t, g));
    }
}

}  // namespace

uint32_t DataShellFloaterGlyphColour(uint32_t texture, uint32_t glyph) {
    return 0xFF000000u | (40u + 50u * texture) << 16 | (20u * glyph) << 8 | 0x60u;
}

const DataArt *DataShellGameFloatTextArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameFloatTextArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}
