// Data of the hero and pet commander panels: their buttons' art (one plain
// colour per 32 x 32 cell, so pixel tests can name what they expect) and
// the English texts of their titles and tooltips.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {265563, 128, 64},  // hero AI mode buttons: {plain, active} per mode
    {265564, 128, 32},  // hero target lock: none, locked, disabled, bundle
    {283999, 128, 64},  // pet AI mode buttons
};

constexpr int32_t CELL = 32;

void Draw(uint32_t fileId, DataImage *image) {
    const uint32_t cells = fileId == 265564 ? DATA_SHELL_COMMANDER_LOCK_IMAGES : DATA_SHELL_COMMANDER_MODE_IMAGES;
    for (uint32_t i = 0; i < cells; ++i)
        DataImageFillRect(image, int32_t(i % 4) * CELL, int32_t(i / 4) * CELL, CELL, CELL,
                          DataShellCommanderColour(fileId, i));
}

constexpr DataText TEXTS[] = {
    {44155, u"%str1% %str2%"},
    {44156, u"Aggressive: attacks what comes near"},
    {44157, u"Defensive: fights back when the party is attacked"},
    {44158, u"Passive: keeps out of fights"},
    {50497, u"%num1%. %str1% %str2%"},
    {56285, u"Lock %str1% onto %str2%"},
    {56286, u"%str1% is locked onto %str2%; click to release"},
    {56287, u"Target a foe to lock %str1% onto it"},
    {56288, u"%str1% takes a target lock only outside outposts"},
    {57912, u"Make %str1% drop %str2%"},
    {58774, u"Aggressive"},
    {58775, u"Defensive: fights back when its owner is attacked"},
    {58776, u"Passive: keeps out of fights"},
    {63271, u"%num1%. %str1%"},
};

}  // namespace

uint32_t DataShellCommanderColour(uint32_t fileId, uint32_t index) {
    const uint32_t base = fileId == 265564 ? 0xFF404000u : fileId == 283999 ? 0xFF004040u : 0xFF400040u;
    return base + index * 0x101010u;
}

const DataArt *DataShellGameCommanderArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameCommanderArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameCommanderTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
