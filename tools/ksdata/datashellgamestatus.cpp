// Data of the agent status frames, the Target frame and the agent dolls:
// the status dots and combo icons (one colour per cell), the clear-target
// button's three states, the party flag icon, the doll's two highlight
// frames, and the English texts of the bars' points, the professions and the
// creatures' names.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {143004, 32, 32},  // status dots: four 16 x 16 cells
    {164481, 32, 32},  // combo icons: three 16 x 16 cells
    // The doll's second highlight (257163) is the stylist's selected-icon
    // border, packed with the dye and stylist data.
    {265544, 32, 32},  // doll highlight
    {293019, 64, 16},  // clear-target button: normal, lit, pushed
    {301080, 128, 32}, // party flag icon: four 32 x 32 cells
};

constexpr DataText TEXTS[] = {
    {4, u"%num1%"},
    {705, u"%num1%"},
    {825, u"%str1%%num1%"},
    {826, u"%str1%/%str2%%num1%"},
    {2049, u"-"},
    {2050, u"Pa"},
    {2051, u"Pb"},
    {2052, u"Pc"},
    {2053, u"Pd"},
    {2054, u"Pe"},
    {2055, u"Pf"},
    {2056, u"Pg"},
    {2057, u"Ph"},
    {31553, u"Pi"},
    {31554, u"Pj"},
    // The names of the sample world's creatures, which their monster
    // records name (ids past the chapters' names).
    {98930, u"Wolf"},
    {98931, u"Spider"},
};

// Cells left to right, then bottom to top rows of the image as stored.
void Cells(DataImage *image, int32_t cell, int32_t columns, int32_t count, uint32_t fileId) {
    for (int32_t i = 0; i < count; ++i)
        DataImageFillRect(image, (i % columns) * cell, (i / columns) * cell, cell, cell,
                          DataShellStatusCellColour(fileId, uint32_t(i)));
}

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 143004:
        Cells(image, 16, 2, 4, fileId);
        break;
    case 164481:
        Cells(image, 16, 2, 3, fileId);
        break;
    case 293019:
        Cells(image, 16, 4, 3, fileId);
        break;
    case 301080:
        Cells(image, 32, 4, 4, fileId);
        break;
    default:
        DataImageFrame(image, 0, 0, 32, 32, 3, DataShellStatusCellColour(fileId, 0));
        break;
    }
}

}  // namespace

uint32_t DataShellStatusCellColour(uint32_t fileId, uint32_t cell) {
    static constexpr uint32_t COLOURS[] = {0xFFE04040, 0xFF40C040, 0xFF4060E0, 0xFFE0C040};
    const uint32_t base = COLOURS[cell % std::size(COLOURS)];
    // Each file its own shade, so a probe tells the files apart.
    const uint32_t shade = (fileId % 7) * 4;
    return base - (shade << 16) - (shade << 8);
}

const DataArt *DataShellGameStatusArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameStatusArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameStatusTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
