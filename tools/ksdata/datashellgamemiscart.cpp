// Game screen art that belongs to no window of its own: the mission score
// boxes' icons, the item icon shown for a model without a picture of its
// own (with the mask of its dyed part), the tournament list's rank pennant,
// the world map's shading ramp and the drag cursors' accepted look and
// refused mark, and the observer list's game type icons.
#include "ksdata/datashellgamemiscart.h"

#include <cmath>

#include "ksdata/dataart.h"
#include "ksdata/dataartshape.h"

namespace {

constexpr DataArt ART[] = {
    {9075, 32, 32},     // cursor: dragging over a place that takes it
    {52024, 16, 16},    // map shading ramp: column i grey and alpha i x 17
    {54560, 64, 64},    // fallback item icon
    {54561, 64, 64},    // its dye mask
    {89820, 32, 32},    // refused mark, blended over the arrow cursor
    {158156, 256, 128},  // observer game types: 24 x 24, ten a row, 31 images
    {294240, 64, 64},   // tournament pair's pennant (its right 48 columns shown)
    {332780, 512, 128},  // score box icons: 52 x 52, nine a row, 18 images
};

constexpr uint32_t GOLD = 0xFFD8B060;
constexpr uint32_t PALE_GOLD = 0xFFF4E0A8;
constexpr uint32_t BRONZE = 0xFF8C7448;
constexpr uint32_t OUTLINE = 0xFF2A2218;
constexpr uint32_t EMBLEM = 0xFFF0E6D0;
// The boxes tint their icons by team (hue and saturation): the plate is
// coloured, not grey, so the tint shows.
constexpr uint32_t PLATE = 0xFF2C4C8C;
constexpr uint32_t PLATE_DARK = 0xFF18284C;

// One score icon: an emblem on a round plate in a bronze rim; the images
// the boxes never show as icons (11-13, 15) are bare plates.
void ScoreIcon(DataImage *image, uint32_t index) {
    const float x = float(index % 9) * 52, y = float(index / 9) * 52;
    const float cx = x + 26, cy = y + 26;
    DataImageDisc(image, cx, cy, 25, OUTLINE);
    DataImageDisc(image, cx, cy, 24, BRONZE);
    DataImageDisc(image, cx, cy, 21, PLATE_DARK);
    DataImageDisc(image, cx, cy - 3, 18, PLATE);
    DataImageDisc(image, cx, cy - 9, 11, 0x28FFFFFF);
    const uint32_t e = EMBLEM;
    switch (index) {
    case 0:  // flag
        DataImageFillRect(image, int32_t(cx) - 9, int32_t(cy) - 14, 3, 30, e);
        DataImageTriangle(image, cx - 6, cy - 14, cx + 13, cy - 7, cx - 6, cy, 0xFFD04030);
        break;
    case 1:  // tower
        DataImageFillRect(image, int32_t(cx) - 7, int32_t(cy) - 8, 14, 22, e);
        for (int i = 0; i < 3; ++i)
            DataImageFillRect(image, int32_t(cx) - 9 + 7 * i, int32_t(cy) - 13, 4, 5, e);
        DataImageRoundRect(image, cx - 3, cy + 4, 6, 10, 3, PLATE_DARK);
        break;
    case 2:  // relic orb
        DataImageDisc(image, cx, cy - 1, 11, e);
        DataImageDisc(image, cx - 3, cy - 5, 4, 0xFFFFFFFF);
        DataImageFillRect(image, int32_t(cx) - 8, int32_t(cy) + 10, 16, 4, GOLD);
        break;
    case 3:  // crown
        DataImageFillRect(image, int32_t(cx) - 12, int32_t(cy) + 2, 24, 7, GOLD);
        for (int i = 0; i < 3; ++i) {
            const float px = cx - 12 + 12 * float(i);
            DataImageTriangle(image, px - 5 + (i == 0 ? 5 : 0), cy + 3, px + 5 - (i == 2 ? 5 : 0), cy + 3, px,
                              cy - 11, GOLD);
            DataImageDisc(image, px, cy - 11, 2.5f, PALE_GOLD);
        }
        break;
    case 4:  // skull
        DataImageDisc(image, cx, cy - 3, 11, e);
        DataImageFillRect(image, int32_t(cx) - 6, int32_t(cy) + 5, 12, 7, e);
        DataImageDisc(image, cx - 4.5f, cy - 2, 3, PLATE_DARK);
        DataImageDisc(image, cx + 4.5f, cy - 2, 3, PLATE_DARK);
        for (int i = 0; i < 3; ++i)
            DataImageFillRect(image, int32_t(cx) - 4 + 3 * i, int32_t(cy) + 8, 1, 4, PLATE_DARK);
        break;
    case 5:  // crossed swords
        DataImageLine(image, cx - 11, cy + 11, cx + 11, cy - 12, 3, e);
        DataImageLine(image, cx + 11, cy + 11, cx - 11, cy - 12, 3, e);
        DataImageLine(image, cx - 11, cy + 4, cx - 4, cy + 11, 3, GOLD);
        DataImageLine(image, cx + 11, cy + 4, cx + 4, cy + 11, 3, GOLD);
        break;
    case 6:  // shield
        DataImageRoundRect(image, cx - 11, cy - 13, 22, 14, 3, e);
        DataImageTriangle(image, cx - 11, cy, cx + 11, cy, cx, cy + 15, e);
        DataImageLine(image, cx, cy - 10, cx, cy + 10, 3, 0xFFD04030);
        DataImageLine(image, cx - 8, cy - 5, cx + 8, cy - 5, 3, 0xFFD04030);
        break;
    case 7:  // hourglass
        DataImageFillRect(image, int32_t(cx) - 10, int32_t(cy) - 15, 20, 3, GOLD);
        DataImageFillRect(image, int32_t(cx) - 10, int32_t(cy) + 12, 20, 3, GOLD);
        DataImageTriangle(image, cx - 8, cy - 12, cx + 8, cy - 12, cx, cy, e);
        DataImageTriangle(image, cx - 8, cy + 12, cx + 8, cy + 12, cx, cy, e);
        DataImageTriangle(image, cx - 5, cy + 12, cx + 5, cy + 12, cx, cy + 5, 0xFFD8B060);
        break;
    case 8:  // star
        for (int i = 0; i < 5; ++i) {
            const float a = -1.5707963f + 1.2566371f * float(i);
            DataImageTriangle(image, cx + 14 * std::cos(a), cy + 14 * std::sin(a), cx + 6 * std::cos(a + 1.2566371f),
                              cy + 6 * std::sin(a + 1.2566371f), cx + 6 * std::cos(a - 1.2566371f),
                              cy + 6 * std::sin(a - 1.2566371f), GOLD);
        }
        DataImageDisc(image, cx, cy, 6.5f, GOLD);
        break;
    case 9:  // gate
        DataImageRoundRect(image, cx - 11, cy - 13, 22, 28, 10, e);
        DataImageRoundRect(image, cx - 7, cy - 8, 14, 23, 7, PLATE_DARK);
        for (int i = 0; i < 3; ++i)
            DataImageFillRect(image, int32_t(cx) - 5 + 4 * i, int32_t(cy) - 6, 2, 21, BRONZE);
        break;
    case 10:  // heart
        DataImageDisc(image, cx - 6, cy - 4, 7, 0xFFD04040);
        DataImageDisc(image, cx + 6, cy - 4, 7, 0xFFD04040);
        DataImageTriangle(image, cx - 12.5f, cy - 1, cx + 12.5f, cy - 1, cx, cy + 13, 0xFFD04040);
        DataImageDisc(image, cx - 7, cy - 6, 2.5f, 0x80FFFFFF);
        break;
    case 14:  // gem
        DataImageTriangle(image, cx - 12, cy - 4, cx + 12, cy - 4, cx, cy + 14, 0xFF60D0E0);
        DataImageTriangle(image, cx - 12, cy - 4, cx - 6, cy - 12, cx + 6, cy - 12, 0xFFA0F0F8);
        DataImageTriangle(image, cx - 12, cy - 4, cx + 6, cy - 12, cx + 12, cy - 4, 0xFFA0F0F8);
        DataImageLine(image, cx - 4, cy - 4, cx, cy + 12, 1, 0x80FFFFFF);
        break;
    case 16:  // flame
        DataImageDisc(image, cx, cy + 5, 9, 0xFFE08020);
        DataImageTriangle(image, cx - 9, cy + 4, cx + 9, cy + 4, cx + 2, cy - 15, 0xFFE08020);
        DataImageDisc(image, cx, cy + 7, 5, 0xFFF8D040);
        DataImageTriangle(image, cx - 5, cy + 6, cx + 5, cy + 6, cx + 1, cy - 5, 0xFFF8D040);
        break;
    case 17:  // scroll
        DataImageFillRect(image, int32_t(cx) - 9, int32_t(cy) - 11, 18, 22, e);
        DataImageRoundRect(image, cx - 12, cy - 14, 24, 5, 2.5f, GOLD);
        DataImageRoundRect(image, cx - 12, cy + 9, 24, 5, 2.5f, GOLD);
        for (int i = 0; i < 3; ++i)
            DataImageFillRect(image, int32_t(cx) - 6, int32_t(cy) - 6 + 5 * i, 12, 2, BRONZE);
        break;
    default:
        break;
    }
}

// A cloth bag tied at the neck with a question mark on it: an item whose
// model has no picture. The mask covers the cloth, the part a dye colours.
void FallbackIcon(DataImage *image, bool mask) {
    const uint32_t cloth = mask ? 0xFFFFFFFF : 0xFF9C8458;
    DataImageEllipse(image, 10, 20, 44, 40, cloth);
    DataImageTriangle(image, 20, 8, 44, 8, 32, 26, cloth);
    if (mask)
        return;
    DataImageEllipse(image, 13, 36, 38, 22, 0x30000000);
    DataImageEllipse(image, 16, 24, 18, 14, 0x30FFFFFF);
    DataImageRoundRect(image, 22, 20, 20, 5, 2.5f, 0xFF6A4C28);
    DataImageDisc(image, 32, 22.5f, 3, GOLD);
    // The question mark.
    DataImageLine(image, 27, 36, 32, 31, 3.5f, PALE_GOLD);
    DataImageLine(image, 32, 31, 37, 36, 3.5f, PALE_GOLD);
    DataImageLine(image, 37, 36, 32, 42, 3.5f, PALE_GOLD);
    DataImageLine(image, 32, 42, 32, 46, 3.5f, PALE_GOLD);
    DataImageDisc(image, 32, 52, 2.2f, PALE_GOLD);
}

// A pennant behind a pair's position: a dark red banner in a gilt rim with a
// notched foot, in the columns the list shows (16-63).
void Pennant(DataImage *image) {
    DataImageFillRect(image, 20, 0, 40, 52, GOLD);
    DataImageTriangle(image, 20, 51, 40, 51, 20, 64, GOLD);
    DataImageTriangle(image, 40, 51, 60, 51, 60, 64, GOLD);
    DataImageFillRect(image, 23, 0, 34, 51, 0xFF6C1C18);
    DataImageTriangle(image, 23, 50, 40, 50, 23, 60, 0xFF6C1C18);
    DataImageTriangle(image, 40, 50, 57, 50, 57, 60, 0xFF6C1C18);
    DataImageGradient(image, 23, 0, 34, 6, 0xFF4A120E, 0xFF6C1C18);
    DataImageFillRect(image, 25, 6, 1, 42, 0x40FFFFFF);
}

// The arrow cursor (hot spot top left) with a green plus in its corner.
void AcceptCursor(DataImage *image) {
    DataImageTriangle(image, 1, 1, 1, 23, 17, 17, 0xFFFFFFFF);
    DataImageTriangle(image, 3, 5, 3, 19, 13, 16, 0xFF000000);
    DataImageDisc(image, 23, 23, 8, OUTLINE);
    DataImageFillRect(image, 18, 22, 11, 3, 0xFF50D050);
    DataImageFillRect(image, 22, 18, 3, 11, 0xFF50D050);
}

// A red barred circle in the corner, clear elsewhere: the arrow shows
// through it.
void RefusedMark(DataImage *image) {
    DataImageDisc(image, 23, 23, 8.5f, 0xFFC02020);
    for (size_t i = 0; i < image->pixels.size(); ++i) {
        const float x = float(i % 32) + 0.5f - 23, y = float(i / 32) + 0.5f - 23;
        if (x * x + y * y < 30.25f)
            image->pixels[i] = 0;
    }
    DataImageLine(image, 17.5f, 17.5f, 28.5f, 28.5f, 3, 0xFFC02020);
}

// A game type's icon: a small shield of the type's own colour with one of
// six emblems (swords, flag, crown, tower, star, skull).
void GameTypeIcon(DataImage *image, uint32_t index) {
    const float x = float(index % 10) * 24, y = float(index / 10) * 24;
    const float hue = float(index) * 0.61803398f * 6.2831853f;
    uint32_t colour = 0xFF000000;
    for (uint32_t c = 0; c < 3; ++c)
        colour |= uint32_t(std::lround(255 * (0.45f + 0.3f * std::cos(hue + float(c) * 2.0943951f)))) << (16 - 8 * c);
    DataImageRoundRect(image, x + 2, y + 1, 20, 12, 2, OUTLINE);
    DataImageTriangle(image, x + 2, y + 11, x + 22, y + 11, x + 12, y + 23, OUTLINE);
    DataImageRoundRect(image, x + 3, y + 2, 18, 10, 2, colour);
    DataImageTriangle(image, x + 3, y + 11, x + 21, y + 11, x + 12, y + 21.5f, colour);
    const float cx = x + 12, cy = y + 10;
    switch (index % 6) {
    case 0:
        DataImageLine(image, cx - 5, cy + 5, cx + 5, cy - 5, 1.8f, EMBLEM);
        DataImageLine(image, cx + 5, cy + 5, cx - 5, cy - 5, 1.8f, EMBLEM);
        break;
    case 1:
        DataImageFillRect(image, int32_t(cx) - 4, int32_t(cy) - 6, 2, 13, EMBLEM);
        DataImageTriangle(image, cx - 2, cy - 6, cx + 6, cy - 3, cx - 2, cy, EMBLEM);
        break;
    case 2:
        DataImageFillRect(image, int32_t(cx) - 6, int32_t(cy) + 1, 12, 4, GOLD);
        DataImageTriangle(image, cx - 6, cy + 1, cx - 3, cy + 1, cx - 6, cy - 5, GOLD);
        DataImageTriangle(image, cx - 2, cy + 1, cx + 2, cy + 1, cx, cy - 6, GOLD);
        DataImageTriangle(image, cx + 3, cy + 1, cx + 6, cy + 1, cx + 6, cy - 5, GOLD);
        break;
    case 3:
        DataImageFillRect(image, int32_t(cx) - 4, int32_t(cy) - 3, 8, 10, EMBLEM);
        for (int i = 0; i < 3; ++i)
            DataImageFillRect(image, int32_t(cx) - 5 + 4 * i, int32_t(cy) - 6, 2, 3, EMBLEM);
        break;
    case 4:
        for (int i = 0; i < 5; ++i) {
            const float a = -1.5707963f + 1.2566371f * float(i);
            DataImageTriangle(image, cx + 6 * std::cos(a), cy + 6 * std::sin(a), cx + 2.5f * std::cos(a + 1.2566371f),
                              cy + 2.5f * std::sin(a + 1.2566371f), cx + 2.5f * std::cos(a - 1.2566371f),
                              cy + 2.5f * std::sin(a - 1.2566371f), GOLD);
        }
        DataImageDisc(image, cx, cy, 2.6f, GOLD);
        break;
    default:
        DataImageDisc(image, cx, cy - 1, 5, EMBLEM);
        DataImageFillRect(image, int32_t(cx) - 3, int32_t(cy) + 2, 6, 4, EMBLEM);
        DataImageDisc(image, cx - 2, cy - 1, 1.4f, OUTLINE);
        DataImageDisc(image, cx + 2, cy - 1, 1.4f, OUTLINE);
        break;
    }
}

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 158156:
        for (uint32_t i = 0; i < 31; ++i)
            GameTypeIcon(image, i);
        break;
    case 9075:
        AcceptCursor(image);
        break;
    case 89820:
        RefusedMark(image);
        break;
    case 52024:
        // Unexplored land (column 0) leaves the chunk image out, explored
        // land (column 15) shows it whole.
        for (uint32_t i = 0; i < 16 * 16; ++i) {
            const uint32_t v = (i % 16) * 17;
            image->pixels[i] = v << 24 | v << 16 | v << 8 | v;
        }
        break;
    case 54560:
    case 54561:
        FallbackIcon(image, fileId == 54561);
        break;
    case 294240:
        Pennant(image);
        break;
    case 332780:
        for (uint32_t i = 0; i < 18; ++i)
            ScoreIcon(image, i);
        break;
    default:
        break;
    }
}

}  // namespace

const DataArt *DataShellGameMiscArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

bool DataShellGameMiscArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}
