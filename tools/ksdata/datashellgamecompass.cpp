// Art of the compass frame: the dial face's three layers, the flag icons'
// image sheet and the flag drag's cursors, plain shapes of one colour each.
// The flag buttons' sheet (256 x 512) would not fit the data's budget.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {DATA_SHELL_COMPASS_FACE_ART, 32, 32},       // the rose's ring
    {DATA_SHELL_COMPASS_FACE_ART + 1, 32, 32},   // the north tick
    {DATA_SHELL_COMPASS_FACE_ART + 2, 32, 32},   // the rim's shade
    {DATA_SHELL_COMPASS_ICONS_ART, 128, 64},     // 8 flag icons of 32 x 32
    {DATA_SHELL_COMPASS_CURSOR_ART, 32, 32},     // party, hero, hero 2, hero 3, refused
    {DATA_SHELL_COMPASS_CURSOR_ART + 1, 32, 32},
    {DATA_SHELL_COMPASS_CURSOR_ART + 2, 32, 32},
    {DATA_SHELL_COMPASS_CURSOR_ART + 3, 32, 32},
    {DATA_SHELL_COMPASS_CURSOR_ART + 4, 32, 32},
};

constexpr uint32_t FLAG_COLOURS[4] = {0xFFE0C040, 0xFF40A0E0, 0xFF60E060, 0xFFE06060};

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case DATA_SHELL_COMPASS_FACE_ART:
        DataImageDisc(image, 16, 16, 15, 0xFFB0A080);
        DataImageDisc(image, 16, 16, 13, 0x00000000);
        break;
    case DATA_SHELL_COMPASS_FACE_ART + 1:
        DataImageFillRect(image, 15, 1, 2, 4, 0xFFE04040);
        break;
    case DATA_SHELL_COMPASS_FACE_ART + 2:
        DataImageDisc(image, 16, 16, 15, 0x40000000);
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
