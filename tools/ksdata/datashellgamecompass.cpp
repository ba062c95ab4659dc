// Art of the compass frame: the dial face's three layers, the flag icons'
// image sheet and the flag drag's cursors, plain shapes of one colour each.
// The flag buttons' sheet (256 x 512) would not fit the data's budget.
//
// The face is one quad over the dial: the ring and the rose are blended over
// the minimap by their alpha, then the shade multiplies all below by twice
// its colour (its alpha fades it to black). The minimap disc reaches
// 13/16 of the face's half side, so the ring starts there and the shade is
// opaque mid grey (no change) but for a soft darkening towards the ring.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {DATA_SHELL_COMPASS_FACE_ART, 64, 64},       // the rim's ring, fixed
    {DATA_SHELL_COMPASS_FACE_ART + 1, 64, 64},   // the rose's ticks, turning with the camera
    {DATA_SHELL_COMPASS_FACE_ART + 2, 64, 64},   // the shade
    {DATA_SHELL_COMPASS_ICONS_ART, 128, 64},     // 8 flag icons of 32 x 32
    {DATA_SHELL_COMPASS_CURSOR_ART, 32, 32},     // party, hero, hero 2, hero 3, refused
    {DATA_SHELL_COMPASS_CURSOR_ART + 1, 32, 32},
    {DATA_SHELL_COMPASS_CURSOR_ART + 2, 32, 32},
    {DATA_SHELL_COMPASS_CURSOR_ART + 3, 32, 32},
    {DATA_SHELL_COMPASS_CURSOR_ART + 4, 32, 32},
};

// The minimap's rim in texels of the 64-texel face, and the shade's colour
// that leaves what it multiplies as it is.
constexpr float FACE_MAP_RADIUS = 26;
constexpr uint32_t FACE_SHADE_NEUTRAL = 0xFF808080;

constexpr uint32_t FLAG_COLOURS[4] = {0xFFE0C040, 0xFF40A0E0, 0xFF60E060, 0xFFE06060};

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case DATA_SHELL_COMPASS_FACE_ART:
        DataImageRing(image, 32, 32, FACE_MAP_RADIUS, 31.5f, 0xFF3A2A18);
        DataImageRing(image, 32, 32, FACE_MAP_RADIUS + 1, 30.5f, 0xFFB09060);
        DataImageRing(image, 32, 32, FACE_MAP_RADIUS + 2, 29.5f, 0xFFD8C090);
        break;
    case DATA_SHELL_COMPASS_FACE_ART + 1:
        DataImageTriangle(image, 32, 1, 28.5f, 7, 35.5f, 7, 0xFFE03030);  // north
        DataImageFillRect(image, 31, 58, 2, 4, 0xFF5A4020);
        DataImageFillRect(image, 2, 31, 4, 2, 0xFF5A4020);
        DataImageFillRect(image, 58, 31, 4, 2, 0xFF5A4020);
        break;
    case DATA_SHELL_COMPASS_FACE_ART + 2:
        image->pixels.assign(image->pixels.size(), FACE_SHADE_NEUTRAL);
        DataImageRing(image, 32, 32, FACE_MAP_RADIUS - 3, FACE_MAP_RADIUS, 0xFF707070);
        DataImageRing(image, 32, 32, FACE_MAP_RADIUS - 1.5f, FACE_MAP_RADIUS, 0xFF606060);
        break;
    case DATA_SHELL_COMPASS_ICONS_ART:
        for (uint32_t i = 0; i < 8; ++i)
            DataImageFillRect(image, int32_t(i % 4 * 32 + 12), int32_t(i / 4 * 32 + 4), 8, 24, FLAG_COLOURS[i % 4]);
        break;
    default:
        DataImageFillRect(image, 14, 2, 4, 28, FLAG_COLOURS[(fileId - DATA_SHELL_COMPASS_CURSOR_ART) % 4]);
        break;
    }
}

}  // namespace

const DataArt *DataShellGameCompassArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameCompassArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}
