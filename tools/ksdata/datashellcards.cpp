// The card row's art on the character-select page and the card carousel:
// the selector's card picture and top strip, the card border and glow, and
// the backdrops that stand behind the characters' portraits, one per row.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr uint32_t CLEAR = 0x00000000;
constexpr uint32_t GOLD = 0xFFD8B060;
constexpr uint32_t PALE_GOLD = 0xFFF4E0A8;

// Portrait backdrops by row.
constexpr uint32_t BACKDROPS[] = {164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404,
                                  164420, 164408, 164416, 164412, 256676, 256674, 256670, 256672,
                                  256678, 283980, 283986, 283982, 283984, 293931};
constexpr uint32_t ROWS = sizeof(BACKDROPS) / sizeof(BACKDROPS[0]);

constexpr DataArt ART[] = {
    {164307, 32, 32},     // card glow
    {164397, 128, 32},    // card border: lower half plain, upper half the running light
    {164398, 128, 128},   // selector card picture
    {200570, 256, 64},    // selector strip
};

}  // namespace

uint32_t DataShellCardBackdropColour(uint32_t row) {
    // A calm colour of the row's own hue, opaque.
    const float hue = float(row) * 0.61803398f * 6.2831853f;
    uint32_t out = 0xFF000000;
    for (uint32_t c = 0; c < 3; ++c) {
        const float v = 0.2f + 0.3f * (0.5f + 0.5f * std::cos(hue + float(c) * 2.0943951f));
        out |= uint32_t(std::lround(v * 255)) << (16 - 8 * c);
    }
    return out;
}

const DataArt *DataShellCardArtList(uint32_t *count) {
    static const std::vector<DataArt> s_list = [] {
        std::vector<DataArt> list(std::begin(ART), std::end(ART));
        for (uint32_t id : BACKDROPS)
            list.push_back({id, 32, 32});
        std::sort(list.begin(), list.end(), [](const DataArt &a, const DataArt &b) { return a.fileId < b.fileId; });
        return list;
    }();
    *count = uint32_t(s_list.size());
    return s_list.data();
}

bool DataShellCardArtImage(uint32_t fileId, DataImage *image) {
    for (uint32_t row = 0; row < ROWS; ++row) {
        if (BACKDROPS[row] != fileId)
            continue;
        // Plain where the portrait shows it, framed darker at the rim.
        const uint32_t colour = DataShellCardBackdropColour(row);
        *image = DataImageCreate(32, 32, colour);
        DataImageFrame(image, 0, 0, 32, 32, 2, 0x80000000);
        return true;
    }
    switch (fileId) {
    case 164307:
        *image = DataImageCreate(32, 32, CLEAR);
        DataImageDisc(image, 16, 16, 15, 0xFF403010);
        DataImageDisc(image, 16, 16, 9, 0xFF806020);
        return true;
    case 164397:
        *image = DataImageCreate(128, 32, 0xFF302008);
        DataImageFillRect(image, 0, 0, 128, 16, 0xFF000000);
        for (int32_t x = 0; x < 128; x += 32)
            DataImageFillRect(image, x, 4, 16, 8, GOLD);
        DataImageFillRect(image, 0, 20, 128, 8, 0xFF604010);
        return true;
    case 164398:
        *image = DataImageCreate(128, 128, 0xFF181410);
        DataImageGradient(image, 0, 0, 128, 128, 0xFF282018, 0xFF0C0A08);
        DataImageDisc(image, 64, 48, 18, 0xFF3C3428);
        DataImageTriangle(image, 24, 128, 64, 64, 104, 128, 0xFF3C3428);
        DataImageFrame(image, 0, 0, 128, 128, 2, GOLD);
        return true;
    case 200570:
        *image = DataImageCreate(256, 64, CLEAR);
        DataImageGradient(image, 0, 0, 256, 64, 0x00100C08, 0xD0100C08);
        DataImageFillRect(image, 0, 0, 256, 1, GOLD);
        DataImageFillRect(image, 0, 1, 256, 1, PALE_GOLD);
        return true;
    default:
        return false;
    }
}
