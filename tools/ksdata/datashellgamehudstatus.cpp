// Data of the start button and its menu: the button art (four images, one
// colour each), the menu's background (one colour) and the item icons (one
// colour per icon group), all by DataShellHudStatusColour.
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {DATA_SHELL_HUDSTATUS_ART_MENU, 32, 32},  // one colour: the nine-grid reads it by fractions of 128
    {DATA_SHELL_HUDSTATUS_ART_BUTTON, 128, 128},
    {DATA_SHELL_HUDSTATUS_ART_ICONS, 256, 256},
};

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case DATA_SHELL_HUDSTATUS_ART_MENU:
        DataImageFillRect(image, 0, 0, 32, 32, DataShellHudStatusColour(fileId, 0));
        return;
    case DATA_SHELL_HUDSTATUS_ART_BUTTON:
        for (uint32_t i = 0; i < 4; ++i)
            DataImageFillRect(image, 0, int32_t(i) * 27, 128, 27, DataShellHudStatusColour(fileId, i));
        return;
    case DATA_SHELL_HUDSTATUS_ART_ICONS:
        // 24 x 24 images, ten to a row; a group of four per item.
        for (uint32_t i = 0; i < 72; ++i)
            DataImageFillRect(image, int32_t(i % 10) * 24, int32_t(i / 10) * 24, 24, 24,
                              DataShellHudStatusColour(fileId, i / 4));
        return;
    default:
        return;
    }
}

}  // namespace

uint32_t DataShellHudStatusColour(uint32_t fileId, uint32_t index) {
    switch (fileId) {
    case DATA_SHELL_HUDSTATUS_ART_MENU:
        return 0xFF3060A0;
    case DATA_SHELL_HUDSTATUS_ART_BUTTON:
        return 0xFFA06000u | (index * 0x30u);
    default:
        return 0xFF208000u | ((index * 13u) & 0xFFu) << 16;
    }
}

const DataArt *DataShellGameHudStatusArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameHudStatusArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}
