// Data of the skill bar: its four background nine-grids (a rim round a
// plain middle, each file its own colours) and its chat notice.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {143021, 64, 64},  // locked, horizontal
    {143022, 64, 64},  // locked, vertical
    {143023, 64, 64},  // unlocked, horizontal
    {143024, 64, 64},  // unlocked, vertical
};

constexpr DataText TEXTS[] = {
    {72196, u"You may have at most %num1% of these skills on your bar: %str1% was removed."},
};

void Draw(uint32_t fileId, DataImage *image) {
    const uint32_t index = fileId - ART[0].fileId;
    DataImageFillRect(image, 0, 0, 64, 64, DATA_SHELL_SKILL_BAR_RIM_COLOURS[index]);
    DataImageFillRect(image, DATA_SHELL_SKILL_BAR_THIRD, DATA_SHELL_SKILL_BAR_THIRD, 64 - 2 * DATA_SHELL_SKILL_BAR_THIRD,
                      64 - 2 * DATA_SHELL_SKILL_BAR_THIRD, DATA_SHELL_SKILL_BAR_MIDDLE_COLOURS[index]);
}

}  // namespace

const uint32_t DATA_SHELL_SKILL_BAR_RIM_COLOURS[DATA_SHELL_SKILL_BAR_ARTS] = {0xFF2050C0, 0xFF20A050, 0xFFC05020,
                                                                             0xFFA020A0};
const uint32_t DATA_SHELL_SKILL_BAR_MIDDLE_COLOURS[DATA_SHELL_SKILL_BAR_ARTS] = {0xFF102040, 0xFF104020, 0xFF402010,
                                                                               0xFF401040};

const DataArt *DataShellGameSkBarArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameSkBarArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameSkBarTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
