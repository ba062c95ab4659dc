// The window skins' art: every control the forms use (dialog frames and
// bodies, title bars, buttons in their states, check boxes, edit frames,
// scroll bars, sliders, drop lists, panels, tabs, tips). Nine-grids keep
// their rims inside the outer third, so the stretched middle stays plain.
#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {8959, 128, 128},    // edit indicators: 17 x 17
    {134696, 32, 32},    // panel, light
    {134697, 32, 32},    // panel, dark
    {134698, 32, 32},    // panel
    {134699, 128, 32},   // check box: six 21 x 21 images
    {134702, 32, 32},    // button, other art
    {134703, 32, 32},    // button, disabled
    {134704, 32, 32},    // button, pushed
    {134705, 32, 32},    // button
    {134707, 32, 32},    // compact button, disabled
    {134708, 32, 32},    // compact button, pushed
    {134709, 32, 32},    // compact button
    {134710, 128, 128},  // dialog frame
    {134711, 128, 128},  // dialog body, resizable
    {134712, 128, 128},  // dialog body
    {134713, 128, 32},   // drop list
    {134714, 32, 32},    // drop list's pop-up
    {134715, 128, 32},   // drop list, open
    {134716, 32, 16},    // edit field
    {134717, 32, 16},    // edit field, focused
    {134720, 32, 32},    // page body
    {134721, 32, 32},    // tab, selected
    {134722, 32, 32},    // tab
    {134723, 64, 16},    // scroll arrows: four 16 x 16
    {134724, 64, 16},    // scroll arrows, across
    {134725, 16, 16},    // scroll track
    {134726, 16, 16},    // scroll track, across
    {134727, 16, 16},    // scroll thumb
    {134728, 16, 16},    // scroll thumb, across
    {134729, 32, 16},    // slider track
    {134730, 32, 32},    // slider thumb
    {134731, 128, 32},   // title bar
    {134733, 64, 16},    // close button: three 16 x 16
    {142998, 32, 32},    // autocomplete list
    {143005, 32, 32},    // tip
    {144524, 32, 32},    // icon border
    {156340, 32, 32},    // panel, thin
    {158484, 128, 128},  // dialog body, coloured
    {164469, 512, 32},   // banner
    {191395, 32, 32},    // panel, plain
    {195338, 32, 32},    // button, other art, pushed
    {205451, 32, 16},    // slider track, off
    {205452, 32, 32},    // slider thumb, off
    {284000, 32, 32},    // tip, coloured
    {293020, 128, 128},  // dialog body, resizable across
    {293021, 128, 128},  // dialog body, resizable down
    {300838, 128, 32},   // drop list, disabled
};

constexpr uint32_t GOLD = 0xFFC8A45C;
constexpr uint32_t GOLD_LIGHT = 0xFFF0D890;
constexpr uint32_t GOLD_DARK = 0xFF6A5228;
constexpr uint32_t INK = 0xFF0C0A08;
constexpr uint32_t STONE = 0xFF2C2822;
constexpr uint32_t STONE_DARK = 0xFF16130F;

// A raised plate: a gradient face, a light top-left edge and a dark
// bottom-right edge inside a rim.
void Plate(DataImage *image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t top, uint32_t bottom,
           uint32_t rim, bool sunken = false) {
    DataImageGradient(image, x, y, w, h, sunken ? bottom : top, sunken ? top : bottom);
    DataImageFrame(image, x, y, w, h, 1, rim);
    DataImageFillRect(image, x + 1, y + 1, w - 2, 1, sunken ? 0x60000000 : 0x60FFFFFF);
    DataImageFillRect(image, x + 1, y + 1, 1, h - 2, sunken ? 0x40000000 : 0x40FFFFFF);
    DataImageFillRect(image, x + 1, y + h - 2, w - 2, 1, sunken ? 0x40FFFFFF : 0x60000000);
    DataImageFillRect(image, x + w - 2, y + 1, 1, h - 2, sunken ? 0x30FFFFFF : 0x40000000);
}

void Button(DataImage *image, uint32_t top, uint32_t bottom, uint32_t rim, bool pushed) {
    const auto w = int32_t(image->width), h = int32_t(image->height);
    DataImageFrame(image, 0, 0, w, h, 1, INK);
    Plate(image, 1, 1, w - 2, h - 2, top, bottom, rim, pushed);
    DataImageFrame(image, 3, 3, w - 6, h - 6, 1, pushed ? 0x30000000 : 0x20FFFFFF);
}

// A dialog's frame: a dark body inside a gilded double rim with corner studs.
void DialogFrame(DataImage *image) {
    DataImageGradient(image, 0, 0, 128, 128, 0xF0302A22, 0xF01A1712);
    DataImageFrame(image, 0, 0, 128, 128, 2, INK);
    DataImageFrame(image, 2, 2, 124, 124, 3, GOLD);
    DataImageFrame(image, 3, 3, 122, 122, 1, GOLD_LIGHT);
    DataImageFrame(image, 5, 5, 118, 118, 2, GOLD_DARK);
    DataImageFrame(image, 12, 12, 104, 104, 1, 0x60C8A45C);
    for (const float c : {8.0f, 120.0f})
        for (const float d : {8.0f, 120.0f}) {
            DataImageDisc(image, c, d, 6, GOLD_DARK);
            DataImageDisc(image, c, d, 4, GOLD_LIGHT);
            DataImageDisc(image, c, d, 2, GOLD);
        }
}

void DialogBody(DataImage *image, uint32_t tint) {
    DataImageGradient(image, 0, 0, int32_t(image->width), int32_t(image->height), 0xE82A261F, 0xE8191612);
    DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height), tint);
    DataImageFrame(image, 0, 0, int32_t(image->width), int32_t(image->height), 1, 0xFF4A4030);
}

// A framed field: the edit boxes, drop lists and tracks.
void Field(DataImage *image, uint32_t rim, uint32_t fill) {
    const auto w = int32_t(image->width), h = int32_t(image->height);
    DataImageFillRect(image, 0, 0, w, h, fill);
    DataImageFrame(image, 0, 0, w, h, 1, rim);
    DataImageFillRect(image, 1, 1, w - 2, 1, 0x90000000);
    DataImageFillRect(image, 1, 1, 1, h - 2, 0x60000000);
}

void CheckBox(DataImage *image, uint32_t index) {
    const bool checked = index == 2 || index == 3 || index == 4;
    const bool pushed = index == 1 || index == 3;
    const bool disabled = index >= 4;
    const int32_t x = int32_t(index) * 21;
    const uint32_t rim = disabled ? 0xFF5A5550 : GOLD;
    DataImageFillRect(image, x + 2, 2, 17, 17, INK);
    Plate(image, x + 3, 3, 15, 15, pushed ? STONE_DARK : 0xFF3A342C, pushed ? 0xFF3A342C : STONE_DARK, rim, true);
    if (checked) {
        const uint32_t tick = disabled ? 0xFF8A857C : GOLD_LIGHT;
        DataImageLine(image, float(x) + 6, 10, float(x) + 9.5f, 14.5f, 2.2f, tick);
        DataImageLine(image, float(x) + 9.5f, 14.5f, float(x) + 15.5f, 5.5f, 2.2f, tick);
    }
}

// Arrows in 16 x 16 cells: `down` points down (or right across).
void Arrow(DataImage *image, uint32_t cell, bool down, bool across, bool pushed) {
    const float x = float(cell * 16), o = pushed ? 1.0f : 0.0f;
    Plate(image, int32_t(cell * 16), 0, 16, 16, 0xFF4A4236, 0xFF231F19, GOLD_DARK, pushed);
    const uint32_t c = pushed ? GOLD : GOLD_LIGHT;
    if (!across) {
        if (down)
            DataImageTriangle(image, x + 4 + o, 6 + o, x + 12 + o, 6 + o, x + 8 + o, 11 + o, c);
        else
            DataImageTriangle(image, x + 4 + o, 10 + o, x + 12 + o, 10 + o, x + 8 + o, 5 + o, c);
    } else if (down) {
        DataImageTriangle(image, x + 6 + o, 4 + o, x + 6 + o, 12 + o, x + 11 + o, 8 + o, c);
    } else {
        DataImageTriangle(image, x + 10 + o, 4 + o, x + 10 + o, 12 + o, x + 5 + o, 8 + o, c);
    }
}

void Close(DataImage *image, uint32_t cell) {
    const float x = float(cell * 16);
    const uint32_t face = cell == 1 ? 0xFF8A2A1E : cell == 2 ? 0xFF4A140E : 0xFF5E1E16;
    DataImageDisc(image, x + 8, 8, 7.5f, INK);
    DataImageDisc(image, x + 8, 8, 6.5f, GOLD_DARK);
    DataImageDisc(image, x + 8, 8, 5.5f, face);
    DataImageLine(image, x + 5.5f, 5.5f, x + 10.5f, 10.5f, 1.6f, GOLD_LIGHT);
    DataImageLine(image, x + 10.5f, 5.5f, x + 5.5f, 10.5f, 1.6f, GOLD_LIGHT);
}

void DropList(DataImage *image, bool open, bool disabled) {
    Field(image, disabled ? 0xFF4A4640 : GOLD_DARK, disabled ? 0xFF1C1A18 : 0xFF120F0C);
    // The button at the right end.
    Plate(image, 128 - 22, 2, 20, 28, 0xFF4A4236, 0xFF231F19, GOLD_DARK, open);
    const uint32_t c = disabled ? 0xFF6A665E : GOLD_LIGHT;
    if (open)
        DataImageTriangle(image, 128 - 17, 19, 128 - 7, 19, 128 - 12, 12, c);
    else
        DataImageTriangle(image, 128 - 17, 13, 128 - 7, 13, 128 - 12, 20, c);
}

void Indicators(DataImage *image) {
    // Letters' badges (caps lock, input languages): rounded plates with a bar.
    for (uint32_t i = 0; i < 49; ++i) {
        const auto x = int32_t((i % 7) * 17), y = int32_t((i / 7) * 17);
        DataImageDisc(image, float(x) + 8.5f, float(y) + 8.5f, 7.5f, 0xFF203048);
        DataImageDisc(image, float(x) + 8.5f, float(y) + 8.5f, 6.5f, 0xFF3A5A88);
        DataImageFillRect(image, x + 5, y + 7, 7, 3, 0xFFE0E8F0);
        if (i % 2)
            DataImageFillRect(image, x + 7, y + 4, 3, 9, 0xFFE0E8F0);
    }
}

void Draw(uint32_t fileId, DataImage *image) {
    const auto w = int32_t(image->width), h = int32_t(image->height);
    switch (fileId) {
    case 8959:
        Indicators(image);
        break;
    case 134696:
        Plate(image, 0, 0, w, h, 0xE0524A3C, 0xE03A342A, 0xFF6A5C44);
        break;
    case 134697:
        Plate(image, 0, 0, w, h, 0xE0181512, 0xE00E0C0A, 0xFF3A3226, true);
        break;
    case 134698:
        Plate(image, 0, 0, w, h, 0xE0383228, 0xE0241F19, GOLD_DARK);
        break;
    case 191395:
        DataImageFillRect(image, 0, 0, w, h, 0xD0201C17);
        break;
    case 156340:
        DataImageFillRect(image, 0, 0, w, h, 0xC0181512);
        DataImageFrame(image, 0, 0, w, h, 1, 0xFF4A4030);
        break;
    case 142998:
        Field(image, GOLD_DARK, 0xF0100E0B);
        break;
    case 134699:
        for (uint32_t i = 0; i < 6; ++i)
            CheckBox(image, i);
        break;
    case 134705:
        Button(image, 0xFF6A5A3E, 0xFF3A3022, GOLD, false);
        break;
    case 134704:
        Button(image, 0xFF6A5A3E, 0xFF3A3022, GOLD, true);
        break;
    case 134702:
        Button(image, 0xFF3E5A6A, 0xFF223038, 0xFF8CB4C8, false);
        break;
    case 195338:
        Button(image, 0xFF3E5A6A, 0xFF223038, 0xFF8CB4C8, true);
        break;
    case 134703:
    case 134707:
        Button(image, 0xFF4A4844, 0xFF2C2B29, 0xFF6A6660, false);
        break;
    case 134708:
        Button(image, 0xFF5A4C36, 0xFF30281C, GOLD_DARK, true);
        break;
    case 134709:
        Button(image, 0xFF5A4C36, 0xFF30281C, GOLD_DARK, false);
        break;
    case 134710:
        DialogFrame(image);
        break;
    case 134711:
    case 134712:
    case 293020:
    case 293021:
        DialogBody(image, 0);
        break;
    case 158484:
        DialogBody(image, 0x40FFFFFF);
        break;
    case 134713:
        DropList(image, false, false);
        break;
    case 134715:
        DropList(image, true, false);
        break;
    case 300838:
        DropList(image, false, true);
        break;
    case 134714:
        Field(image, GOLD_DARK, 0xF8141210);
        break;
    case 134716:
        Field(image, 0xFF7A6440, 0xFF0E0C0A);
        break;
    case 134717:
        Field(image, GOLD_LIGHT, 0xFF141210);
        DataImageFrame(image, 1, 1, w - 2, h - 2, 1, 0x80C8A45C);
        break;
    case 134720:
        Plate(image, 0, 0, w, h, 0xE02E2922, 0xE01E1A15, GOLD_DARK);
        break;
    case 134721:
        Plate(image, 0, 0, w, h, 0xFF5A4C36, 0xFF2E2922, GOLD);
        break;
    case 134722:
        Plate(image, 0, 0, w, h, 0xFF3A3228, 0xFF221E18, GOLD_DARK, true);
        break;
    case 134723:
    case 134724:
        // Images 0 and 2 (pushed) the forward arrow, 1 and 3 the back arrow.
        for (uint32_t i = 0; i < 4; ++i)
            Arrow(image, i, i % 2 == 0, fileId == 134724, i >= 2);
        break;
    case 134725:
    case 134726:
        Field(image, 0xFF3A3226, 0xFF0E0C0A);
        break;
    case 134727:
    case 134728:
        Plate(image, 0, 0, w, h, 0xFF7A6646, 0xFF4A3C28, GOLD);
        break;
    case 134729:
    case 205451:
        DataImageFillRect(image, 0, 6, w, 4, fileId == 134729 ? 0xFF0C0A08 : 0xFF2A2A2A);
        DataImageFrame(image, 0, 5, w, 6, 1, fileId == 134729 ? GOLD_DARK : 0xFF4A4A4A);
        break;
    case 134730:
    case 205452:
        DataImageDisc(image, 16, 16, 9, INK);
        DataImageDisc(image, 16, 16, 8, fileId == 134730 ? GOLD : 0xFF6A6660);
        DataImageDisc(image, 15, 15, 5, fileId == 134730 ? GOLD_LIGHT : 0xFF8A867E);
        break;
    case 134731:
        DataImageGradient(image, 0, 0, w, h, 0xFF5A4426, 0xFF2A1E10);
        DataImageFrame(image, 0, 0, w, h, 1, INK);
        DataImageFillRect(image, 1, 1, w - 2, 1, GOLD_LIGHT);
        DataImageFillRect(image, 1, h - 3, w - 2, 1, GOLD_DARK);
        break;
    case 134733:
        for (uint32_t i = 0; i < 3; ++i)
            Close(image, i);
        break;
    case 143005:
    case 284000:
        DataImageFillRect(image, 0, 0, w, h, fileId == 143005 ? 0xF0100E0C : 0xF0FFFFFF);
        DataImageFrame(image, 0, 0, w, h, 1, fileId == 143005 ? GOLD_DARK : 0xFFB0B0B0);
        break;
    case 144524:
        DataImageFrame(image, 0, 0, w, h, 3, GOLD);
        DataImageFrame(image, 0, 0, w, h, 1, INK);
        break;
    case 164469:
        DataImageGradient(image, 0, 0, w, h, 0xE0402C14, 0xE0201408);
        DataImageFillRect(image, 0, 0, w, 2, GOLD);
        DataImageFillRect(image, 0, h - 2, w, 2, GOLD);
        break;
    default:
        break;
    }
}

}  // namespace

const DataArt *DataShellSkinArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

bool DataShellSkinArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}
