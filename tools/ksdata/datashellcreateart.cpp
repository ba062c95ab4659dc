// Art of character select and creation: the info panel's backdrop, the
// creation state bar's buttons, the appearance pickers' labels and cell
// frames, the download list's slot icons and the camera help's picture.
#include "ksdata/datashellcreateart.h"

#include <cmath>

#include "ksdata/dataart.h"
#include "ksdata/dataartshape.h"

namespace {

constexpr DataArt ART[] = {
    {122641, 128, 64},   // download icons: 32 x 32, four a row (weapon .. bag)
    {144533, 64, 64},    // state buttons: lit, done mark, plain, disabled
    {164424, 64, 64},    // current state's wide button (three slices)
    {164435, 64, 64},    // appearance cell frame
    {164439, 256, 64},   // appearance picker label
    {175120, 128, 64},   // camera help (drawn at half its width)
    {296984, 256, 256},  // character info panel, with a flourish below it
};

constexpr uint32_t GOLD = 0xFFD8B060;
constexpr uint32_t PALE_GOLD = 0xFFF4E0A8;
constexpr uint32_t BRONZE = 0xFF8C7448;
constexpr uint32_t DARK_BRONZE = 0xFF4A3C24;
constexpr uint32_t DARK = 0xFF1E1A14;
constexpr uint32_t PARCHMENT = 0xFFE8D8B0;
constexpr uint32_t OUTLINE = 0xFF2A2218;

// The state bar's round button; lit for the hovered look, grey when off.
void StateButton(DataImage *image, float x, float y, int look) {
    const uint32_t rim = look == 2 ? 0xFF8A8A8A : look == 1 ? PALE_GOLD : GOLD;
    const uint32_t body = look == 2 ? 0xFF3C3C3C : look == 1 ? 0xFF7A6440 : DARK_BRONZE;
    DataImageDisc(image, x + 16, y + 16, 13.5f, OUTLINE);
    DataImageDisc(image, x + 16, y + 16, 12.5f, rim);
    DataImageDisc(image, x + 16, y + 16, 10.5f, body);
    DataImageDisc(image, x + 16, y + 12, 6.5f, 0x30FFFFFF);
    DataImageDisc(image, x + 16, y + 16, 3, rim);
}

// A check mark, dark edged, over a clear ground (laid over the plain button).
void DoneMark(DataImage *image, float x, float y) {
    DataImageLine(image, x + 8, y + 16, x + 14, y + 22, 5.5f, OUTLINE);
    DataImageLine(image, x + 14, y + 22, x + 25, y + 8, 5.5f, OUTLINE);
    DataImageLine(image, x + 8, y + 16, x + 14, y + 22, 3.5f, 0xFF50D050);
    DataImageLine(image, x + 14, y + 22, x + 25, y + 8, 3.5f, 0xFF50D050);
}

// A capsule over the whole art: its halves the caps, the middle columns the
// stretched part.
void WideButton(DataImage *image) {
    DataImageRoundRect(image, 1, 4, 62, 56, 28, OUTLINE);
    DataImageRoundRect(image, 2, 5, 60, 54, 27, GOLD);
    DataImageRoundRect(image, 4, 7, 56, 50, 25, 0xFF2E2416);
    DataImageRoundRect(image, 5, 8, 54, 26, 13, 0x40D8B060);
    DataImageRoundRect(image, 8, 10, 48, 8, 4, 0x30FFFFFF);
}

// A thin gilded frame round a clear middle: the doll shows through it, and
// the rim stays within four texels of the edge.
void CellFrame(DataImage *image) {
    DataImageFrame(image, 0, 0, 64, 64, 1, DARK_BRONZE);
    DataImageFrame(image, 1, 1, 62, 62, 2, GOLD);
    DataImageFrame(image, 1, 1, 62, 1, 1, PALE_GOLD);
    DataImageFrame(image, 3, 3, 58, 58, 1, 0xC0201810);
    for (int32_t x : {0, 60})
        for (int32_t y : {0, 60})
            DataImageFillRect(image, x, y, 4, 4, PALE_GOLD);
}

// A dark band fading out to the right under the label's text, with a gilt
// line along its foot and a small diamond at its start.
void Label(DataImage *image) {
    for (int32_t x = 0; x < 256; ++x) {
        const float t = float(x) / 255;
        const auto alpha = uint32_t(std::lround(200 * (1 - t * t)));
        DataImageFillRect(image, x, 14, 1, 36, alpha << 24 | 0x181008);
        const auto line = uint32_t(std::lround(255 * (1 - t)));
        DataImageFillRect(image, x, 48, 1, 2, line << 24 | (GOLD & 0xFFFFFF));
    }
    DataImageTriangle(image, 6, 32, 12, 24, 18, 32, PALE_GOLD);
    DataImageTriangle(image, 6, 32, 12, 40, 18, 32, GOLD);
}

// A darker copy of the shape one texel down and right, then the shape: the
// icons read on light and dark ground alike.
template <class Shape>
void Outlined(Shape shape) {
    shape(1.0f, OUTLINE);
    shape(0.0f, PARCHMENT);
}

// Equipment slots in their download list: weapon, shield, chest, legs,
// head, feet, hands, bag; each with a small green arrow (still loading).
void DownloadIcon(DataImage *image, uint32_t index) {
    const float x = float(index % 4) * 32, y = float(index / 4) * 32;
    switch (index) {
    case 0:
        Outlined([&](float o, uint32_t c) {
            DataImageLine(image, x + 8 + o, y + 24 + o, x + 24 + o, y + 6 + o, 3.5f, c);
            DataImageLine(image, x + 8 + o, y + 15 + o, x + 16 + o, y + 23 + o, 3, c);
            DataImageDisc(image, x + 7 + o, y + 25 + o, 2.5f, c);
        });
        break;
    case 1:
        Outlined([&](float o, uint32_t c) {
            DataImageRoundRect(image, x + 7 + o, y + 4 + o, 18, 12, 3, c);
            DataImageTriangle(image, x + 7 + o, y + 14 + o, x + 25 + o, y + 14 + o, x + 16 + o, y + 28 + o, c);
        });
        DataImageLine(image, x + 16, y + 7, x + 16, y + 23, 2, 0xFF8C3020);
        break;
    case 2:
        Outlined([&](float o, uint32_t c) {
            DataImageRoundRect(image, x + 10 + o, y + 7 + o, 12, 20, 2, c);
            DataImageTriangle(image, x + 10 + o, y + 7 + o, x + 4 + o, y + 17 + o, x + 10 + o, y + 19 + o, c);
            DataImageTriangle(image, x + 22 + o, y + 7 + o, x + 28 + o, y + 17 + o, x + 22 + o, y + 19 + o, c);
        });
        DataImageTriangle(image, x + 13, y + 7, x + 19, y + 7, x + 16, y + 12, OUTLINE);
        break;
    case 3:
        Outlined([&](float o, uint32_t c) {
            DataImageFillRect(image, int32_t(x + 9 + o), int32_t(y + 4 + o), 14, 5, c);
            DataImageTriangle(image, x + 9 + o, y + 9 + o, x + 16 + o, y + 9 + o, x + 10 + o, y + 28 + o, c);
            DataImageTriangle(image, x + 9 + o, y + 9 + o, x + 10 + o, y + 28 + o, x + 15 + o, y + 28 + o, c);
            DataImageTriangle(image, x + 16 + o, y + 9 + o, x + 23 + o, y + 9 + o, x + 22 + o, y + 28 + o, c);
            DataImageTriangle(image, x + 17 + o, y + 28 + o, x + 16 + o, y + 9 + o, x + 22 + o, y + 28 + o, c);
        });
        break;
    case 4:
        Outlined([&](float o, uint32_t c) {
            DataImageDisc(image, x + 16 + o, y + 15 + o, 10, c);
            DataImageFillRect(image, int32_t(x + 6 + o), int32_t(y + 15 + o), 20, 11, c);
        });
        DataImageFillRect(image, int32_t(x) + 9, int32_t(y) + 16, 14, 3, OUTLINE);
        DataImageFillRect(image, int32_t(x) + 15, int32_t(y) + 19, 2, 6, OUTLINE);
        break;
    case 5:
        Outlined([&](float o, uint32_t c) {
            DataImageFillRect(image, int32_t(x + 9 + o), int32_t(y + 4 + o), 9, 18, c);
            DataImageRoundRect(image, x + 9 + o, y + 18 + o, 18, 9, 4, c);
        });
        DataImageFillRect(image, int32_t(x) + 9, int32_t(y) + 8, 9, 2, 0xFF8C6A3C);
        break;
    case 6:
        Outlined([&](float o, uint32_t c) {
            DataImageRoundRect(image, x + 9 + o, y + 13 + o, 14, 14, 4, c);
            for (int f = 0; f < 4; ++f)
                DataImageRoundRect(image, x + 9.5f + 3.5f * float(f) + o, y + 4 + float(f % 3 == 0 ? 3 : 0) + o, 3,
                                   12, 1.5f, c);
            DataImageLine(image, x + 10 + o, y + 20 + o, x + 5 + o, y + 14 + o, 3.5f, c);
        });
        break;
    default:
        Outlined([&](float o, uint32_t c) {
            DataImageDisc(image, x + 16 + o, y + 19 + o, 9, c);
            DataImageTriangle(image, x + 11 + o, y + 4 + o, x + 21 + o, y + 4 + o, x + 16 + o, y + 12 + o, c);
        });
        DataImageLine(image, x + 11, y + 11, x + 21, y + 11, 2, 0xFF8C3020);
        break;
    }
    DataImageDisc(image, x + 26, y + 26, 5.5f, OUTLINE);
    DataImageTriangle(image, x + 22.5f, y + 25, x + 29.5f, y + 25, x + 26, y + 30, 0xFF50D050);
    DataImageFillRect(image, int32_t(x) + 25, int32_t(y) + 21, 2, 4, 0xFF50D050);
}

// A mouse with the given part lit in gold.
void Mouse(DataImage *image, float x, bool wheel) {
    DataImageRoundRect(image, x + 3, 13, 24, 38, 11, OUTLINE);
    DataImageRoundRect(image, x + 4, 14, 22, 36, 10, 0xFFD8D4CC);
    if (!wheel)
        DataImageRoundRect(image, x + 15.5f, 14, 10.5f, 14, 8, GOLD);
    DataImageFillRect(image, int32_t(x) + 14, 14, 2, 14, OUTLINE);
    DataImageFillRect(image, int32_t(x) + 4, 28, 22, 1, OUTLINE);
    DataImageRoundRect(image, x + 12, 17, 6, 9, 3, wheel ? GOLD : 0xFF5A5650);
}

// Turn (the right button and a curved arrow) and zoom (the wheel and arrows
// up and down), drawn square and stretched to the art's width: the help
// shows it in a square.
void CameraHelp(DataImage *image) {
    DataImage square = DataImageCreate(64, 64, 0);
    Mouse(&square, 1, false);
    for (int i = 0; i < 8; ++i) {
        const float a0 = 3.6f + 0.28f * float(i), a1 = a0 + 0.28f;
        DataImageLine(&square, 15 + 12 * std::cos(a0), 14 + 9 * std::sin(a0), 15 + 12 * std::cos(a1),
                      14 + 9 * std::sin(a1), 2.5f, PALE_GOLD);
    }
    DataImageTriangle(&square, 24, 1, 30, 9, 23, 11, PALE_GOLD);
    Mouse(&square, 33, true);
    DataImageTriangle(&square, 48, 2, 43, 9, 53, 9, PALE_GOLD);
    DataImageTriangle(&square, 48, 62, 43, 55, 53, 55, PALE_GOLD);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 128; ++x)
            image->pixels[y * 128 + x] = square.pixels[y * 64 + x / 2];
}

// A dark panel in a gilt rim, reaching 36/256 of the art above its foot
// (where the panel ends on screen), and under it a fading flourish.
void InfoPanel(DataImage *image) {
    constexpr int32_t FOOT = 220;
    DataImageGradient(image, 4, 4, 248, FOOT - 8, 0xE0241C12, 0xE0100C08);
    DataImageFrame(image, 0, 0, 256, FOOT, 1, OUTLINE);
    DataImageFrame(image, 1, 1, 254, FOOT - 2, 2, GOLD);
    DataImageFrame(image, 3, 3, 250, FOOT - 6, 1, DARK_BRONZE);
    DataImageFillRect(image, 3, 3, 250, 1, 0x80F4E0A8);
    for (int32_t x : {1, 247})
        for (int32_t y : {1, FOOT - 9}) {
            DataImageFillRect(image, x, y, 8, 8, GOLD);
            DataImageFillRect(image, x + 2, y + 2, 4, 4, BRONZE);
        }
    // The flourish: a gilt diamond on the rim's middle and lines thinning out.
    for (int32_t i = 0; i < 96; ++i) {
        const auto alpha = uint32_t(255 - i * 255 / 96);
        const uint32_t c = alpha << 24 | (GOLD & 0xFFFFFF);
        DataImageFillRect(image, 128 + 10 + i, FOOT + 4, 1, 2, c);
        DataImageFillRect(image, 128 - 11 - i, FOOT + 4, 1, 2, c);
    }
    DataImageTriangle(image, 128, FOOT - 4, 138, FOOT + 5, 118, FOOT + 5, GOLD);
    DataImageTriangle(image, 128, FOOT + 16, 138, FOOT + 5, 118, FOOT + 5, BRONZE);
    DataImageDisc(image, 128, FOOT + 5, 3, PALE_GOLD);
}

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 122641:
        for (uint32_t i = 0; i < 8; ++i)
            DownloadIcon(image, i);
        break;
    case 144533:
        StateButton(image, 0, 0, 1);
        DoneMark(image, 32, 0);
        StateButton(image, 0, 32, 0);
        StateButton(image, 32, 32, 2);
        break;
    case 164424:
        WideButton(image);
        break;
    case 164435:
        CellFrame(image);
        break;
    case 164439:
        Label(image);
        break;
    case 175120:
        CameraHelp(image);
        break;
    case 296984:
        InfoPanel(image);
        break;
    default:
        break;
    }
}

}  // namespace

const DataArt *DataShellCreateFrameArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

bool DataShellCreateFrameArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}
