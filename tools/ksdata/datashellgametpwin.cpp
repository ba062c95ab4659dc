// Data of the template windows: the storage menu's art (backgrounds, icons
// and the highlight, one plain colour per cell so pixel tests can name what
// they expect) and the English texts of the manager, the load, save and
// code windows, their chat reports and the storage menu's entries.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

// Supplies the template windows with three pictures and their texts. Draw turns a file id into a
// cell count and row length and fills the cells, or draws a frame for the highlight. Its colours
// all come from DataShellTpWinColour, which is public, so others can ask for the colour of a cell.
constexpr DataArt ART[] = {
    {DATA_SHELL_TPWIN_ART_BACKGROUND, 64, 32},  // two 24 x 24 cells
    {DATA_SHELL_TPWIN_ART_ICONS, 128, 64},      // ten 24 x 24 cells, five to a row
    {DATA_SHELL_TPWIN_ART_HIGHLIGHT, 32, 32},
};

// Five icons take 120 of the 128 pixels across and two rows 48 of the 64 down; the rest stays
// unpainted.
constexpr int32_t CELL = 24;

// The number in a mark names the value, not its place in the sentence: 50524 shows the third value
// first. Rewording a text must keep the numbers.
constexpr DataText TEXTS[] = {
    {40, u"Close"},
    {50491, u"Load"},
    {50492, u"Save"},
    {50524, u"Loaded %str3% (%str2%) onto %str1%."},
    {50525, u"Load Equipment Template"},
    {50526, u"Load Skill Template"},
    {50529, u"Saved %str1% %str2%."},
    {50530, u"Save Equipment Template"},
    {50531, u"Save Skill Template"},
    {50801, u"Name"},
    {54096, u"%str3% is not a valid %str2%."},
    {54097, u"Could not read %str3% (%str2%)."},
    {54098, u"Could not load %str3% (%str2%) onto %str1%."},
    {54099, u"%str1% has left the party."},
    {54100, u"Could not remove %str1% %str2%."},
    {54101, u"Could not delete %str1% %str2%."},
    {54102, u"Deleted %str1% %str2%."},
    {54103, u"Could not write %str1% %str2%."},
    {54104, u"Could not save %str1% %str2%."},
    {54202, u"Delete"},
    {54203, u"Manage Templates"},
    {54205, u"Equipment"},
    {54206, u"Skills"},
    {54455, u"Load Template"},
    {54456, u"Manage Templates"},
    {54457, u"Save Template"},
    {55528, u"%str1% left before the equipment arrived."},
    {58903, u"%str1%'s equipment"},
    {58904, u"%str1%'s skills"},
    {59046, u"Refresh"},
    {59775, u"Open Folder"},
    {59954, u"Send to Chat"},
    {59955, u"%str1%'s Equipment"},
    {59956, u"Template Code"},
    {63266, u"Rename"},
    {63267, u"New name"},
    {63268, u"Rename %str1%"},
    {63269, u"Renamed %str1% %str2% to %str3%."},
    {63270, u"Could not rename %str1% %str2%."},
};

void Draw(uint32_t fileId, DataImage *image) {
    // These start values draw nothing; a sheet of cells has to set both. Icon 7, at five to a row,
    // lands in column 2 of row 1, at (48, 24).
    uint32_t cells = 0, perRow = 1;
    switch (fileId) {
    case DATA_SHELL_TPWIN_ART_BACKGROUND:
        cells = 2, perRow = 2;
        break;
    case DATA_SHELL_TPWIN_ART_ICONS:
        cells = 10, perRow = 5;
        break;
    case DATA_SHELL_TPWIN_ART_HIGHLIGHT:
        DataImageFrame(image, 0, 0, 32, 32, 3, DataShellTpWinColour(fileId, 0));
        // Returns at once, since the highlight is a frame and has no cells to fill.
        return;
    default:
        return;
    }
    for (uint32_t i = 0; i < cells; ++i)
        DataImageFillRect(image, int32_t(i % perRow) * CELL, int32_t(i / perRow) * CELL, CELL, CELL,
                          DataShellTpWinColour(fileId, i));
}

}  // namespace

// The background knows two colours, so any index but 0 gives the second. Icon 3 has red 100 and
// green 155, hence 0xff649b60. Red and green fit their bytes up to index 10; the ten icons end at
// 9. Other ids, the highlight among them, share one colour whatever the index.
uint32_t DataShellTpWinColour(uint32_t fileId, uint32_t index) {
    switch (fileId) {
    case DATA_SHELL_TPWIN_ART_BACKGROUND: return index ? 0xff304050 : 0xff203040;
    case DATA_SHELL_TPWIN_ART_ICONS: return 0xff000000 | ((40 + index * 20) << 16) | ((200 - index * 15) << 8) | 0x60;
    default: return 0xffc0c0ff;
    }
}

const DataArt *DataShellGameTpWinArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameTpWinArtImage(uint32_t fileId, DataImage *image) {
    // Draw handles each of the three ids in ART; a new entry there needs its own case in Draw as
    // well as a colour.
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameTpWinTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
