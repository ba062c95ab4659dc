// Data of the party roster: the commander button's two pictures and its
// highlight, one colour each, and the English names of the roster's pet and
// ally groups.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {DATA_SHELL_PT_COMMANDER_BUTTON_FILE, 64, 32},
    {DATA_SHELL_PT_COMMANDER_HIGHLIGHT_FILE, 32, 32},
};

constexpr DataText TEXTS[] = {
    {51862, u"Pets"},
    {56559, u"Allies"},
};

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case DATA_SHELL_PT_COMMANDER_BUTTON_FILE:
        // 20 x 20 images, left to right from the sheet's top left.
        DataImageFillRect(image, 0, 0, 20, 20, DATA_SHELL_PT_COMMANDER_BUTTON_COLOURS[0]);
        DataImageFillRect(image, 20, 0, 20, 20, DATA_SHELL_PT_COMMANDER_BUTTON_COLOURS[1]);
        return;
    case DATA_SHELL_PT_COMMANDER_HIGHLIGHT_FILE:
        DataImageFillRect(image, 0, 0, 32, 32, DATA_SHELL_PT_COMMANDER_HIGHLIGHT_COLOUR);
        return;
    default:
        return;
    }
}

}  // namespace

const DataArt *DataShellGamePtRosterArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGamePtRosterArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGamePtRosterTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
