// Data of the compass's drawing and hero-flag controls: the stroke, ping,
// ripple and flag-ring art (plain shapes of one colour each) and the English
// texts of the flag buttons' tooltips.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {DATA_SHELL_COMPASS_STROKE_ART, 32, 32},  // a soft band across
    {DATA_SHELL_COMPASS_PING_ART, 32, 32},    // a dot
    {DATA_SHELL_COMPASS_RIPPLE_ART, 64, 64},  // a ring
    {DATA_SHELL_COMPASS_RING_ART, 64, 64},    // the button ring's upper half
};

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case DATA_SHELL_COMPASS_STROKE_ART:
        DataImageFillRect(image, 2, 0, 12, 32, 0xFFFFFFFF);
        break;
    case DATA_SHELL_COMPASS_PING_ART:
        DataImageDisc(image, 16, 16, 12, 0xFFFFFFFF);
        break;
    case DATA_SHELL_COMPASS_RIPPLE_ART:
        DataImageRing(image, 32, 32, 26, 30, 0xFFFFFFFF);
        break;
    default:
        DataImageRing(image, 32, 32, 22, 31, 0xFF806040);
        break;
    }
}

constexpr DataText TEXTS[] = {
    {50495, u"Place the party flag"},
    {50496, u"Place %str1%'s flag"},
    {51741, u"Drag to move the flag; double-click to take it away"},
    {51766, u"Place the flag of the party's heroes and henchmen"},
};

}  // namespace

const DataArt *DataShellGameCompassDrawArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameCompassDrawArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameCompassDrawTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
