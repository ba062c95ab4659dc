// Art of the game screen's chat and weapon bars: the chat tabs' nine-grid,
// the chat window's state button (two 40 x 32 images, up and pressed, one
// under the other) and the weapon set's slot background (its left half
// drawn behind each slot); the world's selection rings (solid and dashed),
// the walked trail's footprint and the compass's buttons.
#include <cmath>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"
#include "ksdata/datashellgamewidgetart.h"

namespace {

constexpr DataArt ART[] = {
    {134756, 32, 32},  // chat tabs
    {143014, 64, 64},  // chat state button
    {144758, 64, 64},  // weapon slot background
    {9089, 64, 64},    // selection ring
    {9091, 64, 64},    // selection ring, dashed
    {87548, 32, 32},   // footprint
    {256706, 256, 512},  // compass buttons: 64 x 64 images, four a row
};

constexpr uint32_t RIM = 0xFF8C7448;
constexpr uint32_t RIM_LIGHT = 0xFFD8B870;
constexpr uint32_t DARK = 0xFF1E1A14;

// A speech bubble on a bevelled plate, lighter when up than pressed.
void ChatButton(DataImage *image, int32_t y, bool pressed) {
    DataImageGradient(image, 0, y, 40, 32, pressed ? 0xFF2A2418 : 0xFF5A4C34, pressed ? 0xFF4A3E2A : 0xFF2A2418);
    DataImageFrame(image, 0, y, 40, 32, 1, pressed ? RIM : RIM_LIGHT);
    DataImageFrame(image, 1, y + 1, 38, 30, 1, DARK);
    const float o = pressed ? 1.0f : 0.0f;
    DataImageDisc(image, 20 + o, float(y) + 14 + o, 9, 0xFFF0E6D0);
    DataImageTriangle(image, 13 + o, float(y) + 18 + o, 19 + o, float(y) + 21 + o, 11 + o, float(y) + 26 + o,
                      0xFFF0E6D0);
    for (int i = 0; i < 3; ++i)
        DataImageDisc(image, 15 + 5 * float(i) + o, float(y) + 14 + o, 1.3f, 0xFF50402C);
}

// A ring of the image's size on transparent ground, cut into dashes when
// asked.
void Ring(DataImage *image, bool dashed) {
    constexpr int STEPS = 48;
    for (int i = 0; i < STEPS; ++i) {
        if (dashed && i % 4 >= 2)
            continue;
        const float a0 = 6.2831853f * float(i) / STEPS, a1 = 6.2831853f * float(i + 1) / STEPS;
        DataImageLine(image, 32 + 27 * std::cos(a0), 32 + 27 * std::sin(a0), 32 + 27 * std::cos(a1),
                      32 + 27 * std::sin(a1), 4, 0xFFFFFFFF);
    }
}

// A round bronze button with a light glyph per image (arrows, plus, minus,
// dot), lighter on its top half.
void CompassButtons(DataImage *image) {
    for (int cell = 0; cell < 32; ++cell) {
        const float cx = float(cell % 4) * 64 + 32, cy = float(cell / 4) * 64 + 32;
        const bool pressed = (cell / 4) % 2 == 1;
        DataImageDisc(image, cx, cy, 26, RIM);
        DataImageDisc(image, cx, cy, 23, pressed ? 0xFF3A3226 : 0xFF5A4C34);
        DataImageDisc(image, cx, cy - 6, 14, pressed ? 0x203A3226 : 0x40FFFFFF);
        const uint32_t glyph = 0xFFF0E6D0;
        switch (cell % 4) {
        case 0:
            DataImageTriangle(image, cx, cy - 12, cx - 10, cy + 8, cx + 10, cy + 8, glyph);
            break;
        case 1:
            DataImageFillRect(image, int32_t(cx) - 10, int32_t(cy) - 2, 20, 4, glyph);
            DataImageFillRect(image, int32_t(cx) - 2, int32_t(cy) - 10, 4, 20, glyph);
            break;
        case 2:
            DataImageFillRect(image, int32_t(cx) - 10, int32_t(cy) - 2, 20, 4, glyph);
            break;
        default:
            DataImageDisc(image, cx, cy, 6, glyph);
            break;
        }
    }
}

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 9089:
    case 9091:
        Ring(image, fileId == 9091);
        break;
    case 87548:
        // Dark and half clear prints, one a cell of the grid the trail cuts
        // from: the trail darkens the ground.
        DataShellFootprints(image, false);
        break;
    case 256706:
        CompassButtons(image);
        break;
    case 134756:
        DataImageGradient(image, 0, 0, 32, 32, 0xE0403828, 0xE0201C14);
        DataImageFrame(image, 0, 0, 32, 32, 2, RIM);
        DataImageFillRect(image, 2, 2, 28, 1, 0x60FFFFFF);
        break;
    case 143014:
        ChatButton(image, 0, false);
        ChatButton(image, 32, true);
        break;
    case 144758:
        // A recessed slot: dark well inside a bronze rim with a lit top edge.
        DataImageGradient(image, 0, 0, 32, 64, 0xFF3A3226, 0xFF121008);
        DataImageFrame(image, 0, 0, 32, 64, 2, RIM);
        DataImageFillRect(image, 2, 2, 28, 1, RIM_LIGHT);
        DataImageFrame(image, 3, 3, 26, 58, 1, DARK);
        // The right half is the rim alone on clear ground, laid over the
        // well and the item icons' edges.
        DataImageFrame(image, 32, 0, 32, 64, 2, RIM);
        DataImageFillRect(image, 34, 2, 28, 1, RIM_LIGHT);
        break;
    default:
        break;
    }
}

}  // namespace

const DataArt *DataShellGameHudArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

bool DataShellGameHudArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}
