// Art of the floaters over agents: the name-tag panel and status marker,
// the speech bubble and the party icon, one colour each.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {DATA_SHELL_FLOATER_PANEL_ART, 32, 32},
    {DATA_SHELL_FLOATER_STATUS_ART, 32, 32},
    {DATA_SHELL_FLOATER_BUBBLE_ART, 32, 32},
    {DATA_SHELL_FLOATER_PARTY_ICON_ART, 16, 16},
};

void Draw(uint32_t fileId, DataImage *image) {
    for (uint32_t i = 0; i < std::size(ART); ++i)
        if (ART[i].fileId == fileId)
            DataImageFillRect(image, 0, 0, int32_t(ART[i].width), int32_t(ART[i].height),
                              DATA_SHELL_FLOATER_ART_COLOURS[i]);
}

}  // namespace

const uint32_t DATA_SHELL_FLOATER_ART_COLOURS[4] = {0xFF304050, 0xFFFFC000, 0xFFF0F0E0, 0xFF20A0FF};

const DataArt *DataShellGameFloatersArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameFloatersArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}
