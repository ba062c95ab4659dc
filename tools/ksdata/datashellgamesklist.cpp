// Data of the skill list: its menu buttons' art (backgrounds, icons and the
// highlight, one plain colour per cell so pixel tests can name what they
// expect) and the English texts of its group titles and menus.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

// Holds the art and text tables of the skill list and paints its three pictures. The list
// functions hand out the constant tables, while the image function passes ART and Draw to
// DataShellDrawListed. Draw picks the layout by file id, and Cells fills the grid with colours
// from the two public colour functions, so a caller can compute the very colour painted in a cell.
constexpr DataArt ART[] = {
    {152636, 32, 32},   // menu button highlight
    {277156, 256, 128}, // menu icons: 36 cells of 24 x 24, ten to a row
    {293022, 64, 64},   // menu button backgrounds: 3 cells of 24 x 24, two to a row
};

// Does not divide the sheet widths evenly: 256 / 24 gives ten cells and 64 / 24 gives two, each
// leaving 16 pixels at the right unpainted.
constexpr int32_t CELL = 24;

// Fills row by row from the origin. With ten to a row, cell 23 is column 3 of row 2 and starts at
// (72, 48). perRow must not be 0, as it divides.
void Cells(DataImage *image, uint32_t count, uint32_t perRow, uint32_t (*colour)(uint32_t)) {
    for (uint32_t i = 0; i < count; ++i)
        DataImageFillRect(image, int32_t(i % perRow) * CELL, int32_t(i / perRow) * CELL, CELL, CELL, colour(i));
}

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 152636:
        DataImageFrame(image, 0, 0, 32, 32, 3, DATA_SHELL_SKLIST_HIGHLIGHT_COLOUR);
        break;
    case 277156:
        Cells(image, DATA_SHELL_SKLIST_ICONS, 256 / CELL, DataShellSkListIconColour);
        break;
    case 293022:
        Cells(image, DATA_SHELL_SKLIST_BACKGROUNDS, 64 / CELL, DataShellSkListBackgroundColour);
        break;
    // Any other id leaves the picture as it came in.
    default:
        break;
    }
}

// Marks such as %num1% and %str1% stand for values put in later; 57821 is nothing but such a
// value.
constexpr DataText TEXTS[] = {
    {886, u"No Attribute"},
    {888, u"Core Skills"},
    {892, u"No Cost"},
    {901, u"Attribute"},
    {57738, u"Common"},
    {57739, u"Show common skills"},
    {57740, u"Uncommon"},
    {57741, u"Show uncommon skills"},
    {57742, u"Rare"},
    {57743, u"Show rare skills"},
    {57747, u"Flagged"},
    {57748, u"Show flagged skills"},
    {57749, u"All"},
    {57750, u"Show all skills"},
    {57751, u"Detailed"},
    {57752, u"Show skills as detailed rows"},
    {57753, u"Large Icons"},
    {57754, u"Show skills as large icons"},
    {57755, u"Small Icons"},
    {57756, u"Show skills as small icons"},
    {57811, u"Sort skills by attribute"},
    {57812, u"Campaign"},
    {57813, u"Sort skills by campaign"},
    {57814, u"Cost"},
    {57815, u"Sort skills by cost"},
    {57816, u"Profession"},
    {57817, u"Sort skills by profession"},
    {57818, u"Common Skills"},
    {57819, u"Other Professions"},
    {57820, u"Primary Profession"},
    {57821, u"%str1%"},
    {57822, u"Secondary Profession"},
    {57823, u"Recharge"},
    {57824, u"Sort skills by recharge time"},
    {57825, u"Type"},
    {57826, u"Sort skills by type"},
    {57827, u"Activation"},
    {57828, u"Sort skills by activation time"},
    {58762, u"Not available here"},
    {58915, u"Adrenaline: %num1%"},
    {58916, u"Energy: %num1%"},
    {58917, u"No Recharge"},
    {58918, u"Never Recharges"},
    {58919, u"Recharge: %num1% seconds"},
    {58920, u"Instant Activation"},
    {58921, u"Activation: %str1% seconds"},
    {59867, u"Elite"},
    {59868, u"Sort skills into elite and regular"},
    {59869, u"Elite Skills"},
    {59870, u"Regular Skills"},
    {89070, u"Filtered"},
    {89071, u"Show the skills the filter allows"},
    {89072, u"Unfiltered"},
    {89073, u"Show every skill"},
};

}  // namespace

// Index 7 gives red 24, green 84 and blue 206 cut to 200, so 0xFF1854C8. Red repeats after 32
// steps, so cells further apart than that differ by green and blue. The masks also keep each
// channel within its byte when blue wraps below zero, from index 37 on.
uint32_t DataShellSkListIconColour(uint32_t index) {
    // Distinct steps in each channel, exact in 5-6-5 texels.
    const uint32_t r = (index * 40 % 256) & 0xF8, g = (index * 12 % 256) & 0xFC, b = (255 - index * 7) & 0xF8;
    return 0xFF000000 | r << 16 | g << 8 | b;
}

uint32_t DataShellSkListBackgroundColour(uint32_t index) {
    static constexpr uint32_t COLOURS[DATA_SHELL_SKLIST_BACKGROUNDS] = {0xFF404040, 0xFF2060C0, 0xFFC06020};
    // An index past the table gives 0, which is fully transparent and so unlike each real
    // background.
    return index < DATA_SHELL_SKLIST_BACKGROUNDS ? COLOURS[index] : 0;
}

const DataArt *DataShellGameSkListArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameSkListArtImage(uint32_t fileId, DataImage *image) {
    // Must be the same table the list function returns, so that the ids offered there are the ids
    // looked up here.
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameSkListTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
