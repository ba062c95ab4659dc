// Data of the doll frame: its backdrop's two scrolling textures (soft bands
// of known grey levels that the backdrop's colour tints) and the rotate
// cursor.
#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr uint32_t CLEAR = 0x00000000;

constexpr DataArt ART[] = {
    {122669, 64, 64},  // backdrop, first layer
    {122670, 64, 64},  // backdrop, second layer
    {122693, 32, 32},  // rotate cursor, hot spot (16, 16)
};

void Draw(uint32_t fileId, DataImage *image) {
    if (fileId == 122669) {
        // Wide bands, light over dark, across the scrolling direction.
        for (int32_t x = 0; x < 64; x += 16) {
            DataImageFillRect(image, x, 0, 8, 64, 0xFFB0B0B0);
            DataImageFillRect(image, x + 8, 0, 8, 64, 0xFF808080);
        }
    } else if (fileId == 122670) {
        // Thin light streaks over a clear ground.
        for (int32_t x = 0; x < 64; x += 8)
            DataImageFillRect(image, x, 0, 2, 64, 0x60FFFFFF);
    } else {
        // A ring with an arrow head: turn the character.
        DataImageDisc(image, 16, 16, 12, 0xFFF0D050);
        DataImageDisc(image, 16, 16, 8, CLEAR);
        DataImageTriangle(image, 22, 2, 30, 10, 20, 12, 0xFFF0D050);
    }
}

}  // namespace

const DataArt *DataShellGameDollArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

bool DataShellGameDollArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}
