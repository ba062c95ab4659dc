// Game screen art of small widgets; see the header for the list.
#include "ksdata/datashellgamewidgetart.h"

#include <cmath>

#include "composite/write/cpsworldwrite.h"
#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/img/imgfmt.h"
#include "ksdata/dataart.h"
#include "ksdata/dataartshape.h"

namespace {

constexpr uint32_t TITLED_STRIP = 134732;
constexpr uint32_t QUEST_BURST = 111831;
constexpr uint32_t FRONTIER_0 = 265588;
constexpr uint32_t FRONTIER_1 = 265590;
constexpr uint32_t VIEW_MODE_ICONS = 293024;
constexpr uint32_t FOOTPRINT_BUMPED = 191423;
constexpr uint32_t OBSERVER_BUTTONS = 158269;
constexpr uint32_t BATTLE_ICONS = 283989;
constexpr uint32_t MINIMAP_GROUND = 256708;
constexpr uint32_t HISTORY_GLYPHS = 111770;

constexpr DataArt ART[] = {
    {QUEST_BURST, 64, 64},        // rays round a bright core, tinted orange by the compass
    {TITLED_STRIP, 128, 32},      // nine-grid, 8 each side
    {OBSERVER_BUTTONS, 128, 64},  // 32 x 32: four rims (normal, checked, pushed, over), spawn up and down
    {FOOTPRINT_BUMPED, 64, 64},   // 16 x 32 prints: boots left, bare feet right, deep ground below
    {FRONTIER_0, 64, 32},         // u along the line, v from the line (0) into the band (1)
    {FRONTIER_1, 64, 32},
    {BATTLE_ICONS, 128, 128},     // 64 x 64: team battle, random arena, tournament, registration
    {VIEW_MODE_ICONS, 128, 32},   // 24 x 24, five a row: list, list lit, pairs, pairs lit
};

constexpr uint32_t GOLD = 0xFFD8B060;
constexpr uint32_t GOLD_LIGHT = 0xFFF4E0A8;
constexpr uint32_t GOLD_DARK = 0xFF8A6A30;
constexpr uint32_t BRONZE = 0xFF8C7448;
constexpr uint32_t INK = 0xFF1A140C;
constexpr uint32_t EMBLEM = 0xFFF0E6D0;
constexpr float PI = 3.14159265f;

// A leather band with gilt edges; the ends carry a stud in the corners'
// eight columns, the middle repeats when stretched.
void TitledStrip(DataImage *image) {
    DataImageGradient(image, 0, 0, 128, 32, 0xFF5C2C1C, 0xFF2A140C);
    DataImageFillRect(image, 0, 2, 128, 1, GOLD_LIGHT);
    DataImageFillRect(image, 0, 3, 128, 1, GOLD_DARK);
    DataImageFillRect(image, 0, 28, 128, 1, GOLD_DARK);
    DataImageFillRect(image, 0, 29, 128, 1, GOLD);
    DataImageFrame(image, 0, 0, 128, 32, 1, INK);
    DataImageFillRect(image, 1, 4, 126, 4, 0x20FFFFFF);
    for (float x : {4.5f, 123.5f}) {
        DataImageDisc(image, x, 16, 2.8f, INK);
        DataImageDisc(image, x, 16, 2.2f, GOLD);
        DataImageDisc(image, x - 0.6f, 15.4f, 0.9f, GOLD_LIGHT);
    }
}

// Twelve rays, long and short by turns, round a solid white core; the
// compass tints it and turns two copies against each other.
void QuestBurst(DataImage *image) {
    for (int i = 0; i < 12; ++i) {
        const float a = float(i) * PI / 6, length = i % 2 ? 20.0f : 31.0f;
        const float dx = std::cos(a), dy = std::sin(a);
        DataImageTriangle(image, 32 - 3.5f * dy, 32 + 3.5f * dx, 32 + 3.5f * dy, 32 - 3.5f * dx, 32 + length * dx,
                          32 + length * dy, 0x90FFFFFF);
        DataImageTriangle(image, 32 - 2 * dy, 32 + 2 * dx, 32 + 2 * dy, 32 - 2 * dx, 32 + 0.6f * length * dx,
                          32 + 0.6f * length * dy, 0xD0FFFFFF);
    }
    DataImageDisc(image, 32, 32, 16, 0x30FFFFFF);
    DataImageDisc(image, 32, 32, 11, 0x60FFFFFF);
    DataImageDisc(image, 32, 32, 7.5f, 0xFFFFFFFF);
}

// A faction's border: a solid line along the top rows (the frontier
// itself), the band below in the faction's colour fading out, with the
// faction's sign repeating along it every 16 texels so the strip tiles.
void Frontier(DataImage *image, bool second) {
    const uint32_t rgb = second ? 0x3070E0 : 0xD03828;
    const uint32_t light = second ? 0xFFA0C8FF : 0xFFFFB090;
    DataImageGradient(image, 0, 4, 64, 28, 0xB0000000 | rgb, rgb);
    DataImageFillRect(image, 0, 0, 64, 4, 0xFF000000 | rgb);
    DataImageFillRect(image, 0, 1, 64, 1, light);
    DataImageFillRect(image, 0, 4, 64, 1, 0xC0000000);
    for (int i = 0; i < 4; ++i) {
        const float x = 16 * float(i);
        if (second) {
            // Diamonds.
            DataImageTriangle(image, x + 8, 7, x + 13, 12, x + 3, 12, 0xFF000000 | rgb);
            DataImageTriangle(image, x + 3, 12, x + 13, 12, x + 8, 17, 0xFF000000 | rgb);
            DataImageDisc(image, x + 8, 12, 1.5f, light);
        } else {
            // Teeth hanging from the line.
            DataImageTriangle(image, x + 2, 4, x + 14, 4, x + 8, 15, 0xFF000000 | rgb);
            DataImageLine(image, x + 4, 5, x + 8, 12, 1, light);
        }
    }
}

// The tournament view's mode: a list (three bulleted rows) or pairs (a
// bracket joining two teams to a winner); odd images are the lit look.
void ViewModeIcon(DataImage *image, uint32_t index) {
    const float x = float(index) * 24, y = 0;
    const uint32_t ink = index % 2 ? GOLD_LIGHT : EMBLEM;
    if (index < 2) {
        for (int k = 0; k < 3; ++k) {
            const float row = y + 6 + 6 * float(k);
            DataImageDisc(image, x + 5, row, 2.8f, INK);
            DataImageDisc(image, x + 5, row, 1.8f, ink);
            DataImageFillRect(image, int32_t(x) + 8, int32_t(row) - 2, 13, 4, INK);
            DataImageFillRect(image, int32_t(x) + 9, int32_t(row) - 1, 11, 2, ink);
        }
        return;
    }
    const float lines[4][4] = {
        {x + 5, y + 6, x + 12, y + 6}, {x + 5, y + 18, x + 12, y + 18},
        {x + 12, y + 6, x + 12, y + 18}, {x + 12, y + 12, x + 19, y + 12}};
    for (const auto &l : lines)
        DataImageLine(image, l[0], l[1], l[2], l[3], 4, INK);
    for (const auto &l : lines)
        DataImageLine(image, l[0], l[1], l[2], l[3], 2, ink);
    for (float row : {6.0f, 18.0f}) {
        DataImageDisc(image, x + 4, y + row, 3.2f, INK);
        DataImageDisc(image, x + 4, y + row, 2.2f, ink);
    }
    DataImageDisc(image, x + 19.5f, y + 12, 3.6f, INK);
    DataImageDisc(image, x + 19.5f, y + 12, 2.6f, GOLD);
}

// One footprint in a cell of 8s x 16s texels, toes at the top (the way the
// character walks): a boot's sole and heel or a bare foot and its toes;
// `variant` changes the tread or the spread of the toes, `grow` widens every
// part (the raised rim round a print in soft ground).
void Print(DataImage *image, float x0, float y0, float s, bool bare, uint32_t variant, float grow, uint32_t argb) {
    const float g = grow * s;
    if (bare) {
        const float spread = variant ? 0.2f : 0.0f;
        DataImageEllipse(image, x0 + 1.8f * s - g, y0 + 5.0f * s - g, 4.4f * s + 2 * g, 10.2f * s + 2 * g, argb);
        DataImageDisc(image, x0 + 4.0f * s, y0 + 6.6f * s, 2.3f * s + g, argb);
        const float toes[5][3] = {{2.1f, 2.9f, 1.1f}, {3.8f, 2.3f, 0.75f}, {5.0f, 2.6f, 0.65f},
                                  {5.9f, 3.3f, 0.55f}, {6.5f, 4.3f, 0.45f}};
        for (uint32_t t = 0; t < 5; ++t)
            DataImageDisc(image, x0 + (toes[t][0] + spread * (float(t) - 2)) * s,
                          y0 + (toes[t][1] - spread * 0.5f) * s, toes[t][2] * s + g, argb);
        return;
    }
    const float narrow = variant ? 0.4f : 0.0f;
    DataImageEllipse(image, x0 + (1.2f + narrow) * s - g, y0 + 0.8f * s - g, (5.6f - 2 * narrow) * s + 2 * g,
                     9.6f * s + 2 * g, argb);
    DataImageEllipse(image, x0 + (1.9f + narrow) * s - g, y0 + 10.8f * s - g, (4.2f - 2 * narrow) * s + 2 * g,
                     4.4f * s + 2 * g, argb);
}

// Treads across a boot's sole: cleared bands through the print.
void Tread(DataImage *image, float x0, float y0, float s, uint32_t variant) {
    for (int k = 0; k < 4; ++k) {
        const float y = y0 + (2.6f + 2.0f * float(k)) * s;
        if (variant)
            DataImageLine(image, x0 + 1.8f * s, y, x0 + 6.2f * s, y - 0.8f * s, 0.5f * s, 0x60D8C8A8);
        else
            DataImageLine(image, x0 + 1.8f * s, y, x0 + 6.2f * s, y, 0.5f * s, 0x60D8C8A8);
    }
}

}  // namespace

// Footprints in a 4 x 2 grid: columns 0-1 boots, 2-3 bare feet (two
// variants each, picked at random), row 0 firm ground, row 1 deep ground
// (darker and wider); with `raised`, a lit rim round each print as the
// normal-mapped ground shows it.
void DataShellFootprints(DataImage *image, bool raised) {
    const float s = float(image->width) / 32;
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t column = 0; column < 4; ++column) {
            const float x0 = float(column) * 8 * s, y0 = float(row) * 16 * s;
            const bool bare = column >= 2;
            const uint32_t variant = column % 2;
            const uint32_t print = row ? 0xB0201408 : 0x90302418;
            if (raised)
                Print(image, x0, y0, s, bare, variant, row ? 0.5f : 0.4f, row ? 0x70E8DCC0 : 0x50D8C8A8);
            Print(image, x0, y0, s, bare, variant, row ? 0.3f : 0.0f, print);
            if (!bare)
                Tread(image, x0, y0, s, variant);
        }
    }
}

namespace {

// The observer party buttons: rims laid over the team's colour (a clear
// middle, at most 4 texels of rim), then the spawn button up and pressed.
void ObserverButtons(DataImage *image) {
    const uint32_t rims[4][3] = {
        {BRONZE, 0xFFB09060, 2},     // normal
        {GOLD, GOLD_LIGHT, 3},       // checked: the current party
        {0xFF5A4A2C, BRONZE, 3},     // pushed
        {GOLD_LIGHT, 0xFFFFF4D8, 2}, // under the mouse
    };
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t x = 32 * i;
        DataImageFrame(image, x, 0, 32, 32, 1, INK);
        DataImageFrame(image, x + 1, 1, 30, 30, int32_t(rims[i][2]), rims[i][0]);
        DataImageFillRect(image, x + 1, 1, 30, 1, rims[i][1]);
        if (i == 2)
            DataImageFillRect(image, x + 4, 4, 24, 2, 0x60000000);  // the face sunk below the rim
    }
    for (int32_t i = 0; i < 2; ++i) {
        const float x = 32 * float(i), y = 32, o = float(i);
        DataImageRoundRect(image, x, y, 32, 32, 5, INK);
        DataImageRoundRect(image, x + 1, y + 1, 30, 30, 4, i ? 0xFF6A5636 : BRONZE);
        DataImageRoundRect(image, x + 3, y + 3, 26, 26, 3, i ? 0xFF1E1810 : 0xFF3A2E1C);
        // Two windows, one over the other, and a plus: another party window.
        DataImageFillRect(image, int32_t(x + 7 + o), int32_t(y + 8 + o), 13, 10, EMBLEM);
        DataImageFillRect(image, int32_t(x + 7 + o), int32_t(y + 8 + o), 13, 3, GOLD);
        DataImageFillRect(image, int32_t(x + 11 + o), int32_t(y + 13 + o), 13, 10, INK);
        DataImageFillRect(image, int32_t(x + 12 + o), int32_t(y + 14 + o), 11, 8, EMBLEM);
        DataImageFillRect(image, int32_t(x + 12 + o), int32_t(y + 14 + o), 11, 2, GOLD);
        DataImageFillRect(image, int32_t(x + 16 + o), int32_t(y + 17 + o), 3, 5, 0xFF40A040);
        DataImageFillRect(image, int32_t(x + 15 + o), int32_t(y + 18 + o), 5, 3, 0xFF40A040);
    }
}

// A battle type's icon on a round plate: crossed swords over a shield (a
// team battle), a die (the random arena), a cup (a tournament's round) and a
// scroll with a quill (registering for a tournament).
void BattleIcon(DataImage *image, uint32_t index) {
    const float cx = float(index % 2) * 64 + 32, cy = float(index / 2) * 64 + 32;
    const uint32_t plates[4] = {0xFF5A1C18, 0xFF1C3C5A, 0xFF3C2A5A, 0xFF2C4A24};
    DataImageDisc(image, cx, cy, 31, INK);
    DataImageDisc(image, cx, cy, 29.5f, BRONZE);
    DataImageDisc(image, cx, cy, 26, plates[index]);
    DataImageDisc(image, cx, cy - 8, 16, 0x24FFFFFF);
    switch (index) {
    case 0:
        DataImageRoundRect(image, cx - 10, cy - 8, 20, 12, 3, 0xFF3060A0);
        DataImageTriangle(image, cx - 10, cy + 3, cx + 10, cy + 3, cx, cy + 17, 0xFF3060A0);
        DataImageLine(image, cx - 17, cy + 15, cx + 13, cy - 17, 3.5f, EMBLEM);
        DataImageLine(image, cx + 17, cy + 15, cx - 13, cy - 17, 3.5f, EMBLEM);
        DataImageLine(image, cx - 17, cy + 7, cx - 9, cy + 15, 3, GOLD);
        DataImageLine(image, cx + 17, cy + 7, cx + 9, cy + 15, 3, GOLD);
        break;
    case 1: {
        DataImageRoundRect(image, cx - 15, cy - 15, 30, 30, 6, INK);
        DataImageRoundRect(image, cx - 14, cy - 14, 28, 28, 5, EMBLEM);
        const float pips[5][2] = {{-7, -7}, {7, -7}, {0, 0}, {-7, 7}, {7, 7}};
        for (const auto &p : pips)
            DataImageDisc(image, cx + p[0], cy + p[1], 2.8f, 0xFFA02020);
        break;
    }
    case 2:
        DataImageEllipse(image, cx - 13, cy - 16, 26, 22, GOLD);
        DataImageFillRect(image, int32_t(cx) - 13, int32_t(cy) - 17, 26, 8, plates[index]);
        DataImageFillRect(image, int32_t(cx) - 13, int32_t(cy) - 11, 26, 3, GOLD_LIGHT);
        DataImageFillRect(image, int32_t(cx) - 2, int32_t(cy) + 5, 4, 8, GOLD_DARK);
        DataImageRoundRect(image, cx - 10, cy + 12, 20, 5, 2, GOLD);
        for (float side : {-1.0f, 1.0f}) {
            DataImageDisc(image, cx + side * 15, cy - 4, 5, GOLD);
            DataImageDisc(image, cx + side * 15, cy - 4, 2.5f, plates[index]);
        }
        DataImageDisc(image, cx - 5, cy - 4, 2.5f, 0x80FFFFFF);
        break;
    default:
        DataImageFillRect(image, int32_t(cx) - 12, int32_t(cy) - 12, 22, 26, 0xFFE8D8B0);
        DataImageRoundRect(image, cx - 15, cy - 16, 28, 6, 3, GOLD);
        DataImageRoundRect(image, cx - 15, cy + 12, 28, 6, 3, GOLD);
        for (int k = 0; k < 4; ++k)
            DataImageFillRect(image, int32_t(cx) - 9, int32_t(cy) - 7 + 5 * k, 14, 2, 0xFF6A5A40);
        DataImageLine(image, cx + 18, cy - 20, cx + 4, cy + 6, 3, EMBLEM);
        DataImageLine(image, cx + 5, cy + 4, cx + 3, cy + 9, 1.5f, INK);
        break;
    }
}

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case TITLED_STRIP:
        TitledStrip(image);
        break;
    case QUEST_BURST:
        QuestBurst(image);
        break;
    case FRONTIER_0:
    case FRONTIER_1:
        Frontier(image, fileId == FRONTIER_1);
        break;
    case VIEW_MODE_ICONS:
        for (uint32_t i = 0; i < 4; ++i)
            ViewModeIcon(image, i);
        break;
    case FOOTPRINT_BUMPED:
        DataShellFootprints(image, true);
        break;
    case OBSERVER_BUTTONS:
        ObserverButtons(image);
        break;
    case BATTLE_ICONS:
        for (uint32_t i = 0; i < 4; ++i)
            BattleIcon(image, i);
        break;
    default:
        break;
    }
}

// The score history's labels: characters '(' to '>' (digits, ':' and a few
// signs) three texels wide and five high, a blank column after each, one
// row below the top of the 7-texel cell.
const char *const GLYPHS[23][5] = {
    {".#.", "#..", "#..", "#..", ".#."},  // (
    {".#.", "..#", "..#", "..#", ".#."},  // )
    {"...", "#.#", ".#.", "#.#", "..."},  // *
    {"...", ".#.", "###", ".#.", "..."},  // +
    {"...", "...", "...", ".#.", "#.."},  // ,
    {"...", "...", "###", "...", "..."},  // -
    {"...", "...", "...", "...", ".#."},  // .
    {"..#", "..#", ".#.", "#..", "#.."},  // /
    {"###", "#.#", "#.#", "#.#", "###"},  // 0
    {".#.", "##.", ".#.", ".#.", "###"},  // 1
    {"###", "..#", "###", "#..", "###"},  // 2
    {"###", "..#", ".##", "..#", "###"},  // 3
    {"#.#", "#.#", "###", "..#", "..#"},  // 4
    {"###", "#..", "###", "..#", "###"},  // 5
    {"###", "#..", "###", "#.#", "###"},  // 6
    {"###", "..#", ".#.", ".#.", ".#."},  // 7
    {"###", "#.#", "###", "#.#", "###"},  // 8
    {"###", "#.#", "###", "..#", "###"},  // 9
    {"...", ".#.", "...", ".#.", "..."},  // :
    {"...", ".#.", "...", ".#.", "#.."},  // ;
    {"..#", ".#.", "#..", ".#.", "..#"},  // <
    {"...", "###", "...", "###", "..."},  // =
    {"#..", ".#.", "..#", ".#.", "#.."},  // >
};

std::vector<uint8_t> HistoryGlyphs() {
    TArray<uint8_t> out;
    for (const auto &glyph : GLYPHS) {
        uint8_t pixels[5 * 4] = {};
        for (uint32_t y = 0; y < 5; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                pixels[y * 4 + x] = glyph[y][x] == '#' ? 255 : 0;
        FontRleEncode(pixels, 4, 5, 1, &out);
    }
    std::vector<uint8_t> bytes(out.Ptr(), out.Ptr() + out.Count());
    out.Free();
    return bytes;
}

}  // namespace

DataImage DataShellMinimapGround() {
    // Dark water beyond the map's edge with rows of small waves; every mark
    // repeats within the 32 texels so the tiles meet seamlessly.
    DataImage image = DataImageCreate(32, 32, 0xFF18222E);
    for (uint32_t i = 0; i < image.pixels.size(); ++i) {
        uint32_t h = i * 2654435761u;
        h ^= h >> 15;
        if (h % 7 == 0)
            image.pixels[i] = 0xFF1C2836;
    }
    const float waves[4][2] = {{3, 7}, {19, 7}, {11, 23}, {27 - 32, 23}};
    for (const auto &w : waves) {
        for (float shift : {0.0f, 32.0f}) {
            const float x = w[0] + shift, y = w[1];
            DataImageLine(&image, x, y, x + 2.5f, y - 1.5f, 1.2f, 0xFF34485E);
            DataImageLine(&image, x + 2.5f, y - 1.5f, x + 5, y, 1.2f, 0xFF34485E);
            DataImageLine(&image, x + 5, y, x + 7.5f, y - 1.5f, 1.2f, 0xFF34485E);
        }
    }
    return image;
}

const DataArt *DataShellGameWidgetArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

bool DataShellGameWidgetArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}

void DataShellGameWidgetFiles(std::vector<DataFile> *files) {
    const DataImage ground = DataShellMinimapGround();
    files->push_back({MINIMAP_GROUND, CpsWorldImageFile(
                                          ground.width, ground.height,
                                          [&ground](uint32_t x, uint32_t y) { return ground.pixels[y * ground.width + x]; },
                                          GR_FORMAT_DXT1)});
    files->push_back({HISTORY_GLYPHS, HistoryGlyphs()});
}
