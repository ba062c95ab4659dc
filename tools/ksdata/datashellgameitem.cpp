// Data of the game's item icons and tooltips: the item image's plates,
// frames, count digits, key labels, markers, fixed icon and loading picture,
// each cell of one plain colour (frames a rim only) so pixel tests can tell
// them apart, and the English texts of the item tooltips.
#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {107278, 128, 64},   // count digits 0-9 in 20 x 20 cells, cell 11 a marker
    {108152, 128, 128},  // plates: four 52 x 64 cells
    {108154, 128, 128},  // frames: four 52 x 64 cells
    {143031, 128, 128},  // key labels: 24 x 24 cells
    {197730, 64, 64},    // the fixed icon: its left half clear
    {337391, 32, 32},    // marker B
};

constexpr uint32_t PLATE_COLOURS[4] = {0xFFA0A0A0, 0xFF806040, 0xFF4060A0, 0xFF602020};
constexpr uint32_t FRAME_COLOURS[4] = {0xFFD8B060, 0xFF60D8B0, 0xFFB060D8, 0xFFD86060};
constexpr uint32_t DIGIT_COLOURS[10] = {0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040, 0xFF505050,
                                        0xFF606060, 0xFF707070, 0xFF808080, 0xFF909090, 0xFFA0A0A0};
constexpr uint32_t MARKER_A_COLOUR = 0xFF30C030;
constexpr uint32_t MARKER_B_COLOUR = 0xFFC03030;
constexpr uint32_t FIXED_ICON_COLOUR = 0xFF3070E0;
constexpr uint32_t KEY_COLOUR_BASE = 0xFF000040;  // plus 8 per cell in green

constexpr DataText TEXTS[] = {
    {1060, u"%str1%: %num1% stacks of %num2%"},
    {1061, u"%str1%: stacks of %num1%"},
    // The forms of an item's name: the base name with a prefix and a
    // suffix, counted, and in the colour of its kind (plain: the names show in
    // labels that draw no mark-up).
    {2352, u"%str2% %str1%"},
    {2353, u"%str2% %str1% %str3%"},
    {2354, u"%str2% %str1% %str3%"},
    {2355, u"%str1% %str2%"},
    {2356, u"%str1% %str2%"},
    {2357, u"%num1% %str1%"},
    {2358, u"%num1% %str2% %str1%"},
    {2359, u"%num1% %str2% %str1% %str3%"},
    {2360, u"%num1% %str2% %str1% %str3%"},
    {2361, u"%num1% %str1% %str2%"},
    {2362, u"%num1% %str1% %str2%"},
    {2365, u"%str1%"},
    {2367, u"%str1%"},
    {2368, u"%str1%"},
    {2370, u"%str1%"},
    {2371, u"%str1%"},
    {2457, u"Deals this kind of damage."},
    {2458, u"Deals this kind of damage and ignores armor."},
    // The salvage window.
    {38526, u"Salvage"},
    {38527, u"Salvage %str1%? Choose the material to keep."},
    {38528, u"Chance of a rare material from %str1%: %num1% in a hundred"},
    {44176, u"No particular material"},
    {44177, u"Salvage without choosing a material?"},
    {50580, u"Salvage one of %str1%?"},
    {51162, u"Salvage %str1%?"},
    {52136, u"The material is left to chance."},
    {65820, u"%str1%"},
};

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 108152:
    case 108154:
        for (uint32_t cell = 0; cell < 4; ++cell) {
            const int32_t x = int32_t(cell % 2 * 52), y = int32_t(cell / 2 * 64);
            if (fileId == 108152)
                DataImageFillRect(image, x, y, 52, 64, PLATE_COLOURS[cell]);
            else
                DataImageFrame(image, x, y, 52, 64, DATA_SHELL_ITEM_FRAME_RIM, FRAME_COLOURS[cell]);
        }
        break;
    case 107278:
        for (uint32_t cell = 0; cell < 10; ++cell)
            DataImageFillRect(image, int32_t(cell % 6 * 20), int32_t(cell / 6 * 20), 20, 20, DIGIT_COLOURS[cell]);
        DataImageFillRect(image, 100, 20, 20, 20, MARKER_A_COLOUR);
        break;
    case 143031:
        for (uint32_t cell = 0; cell < 25; ++cell)
            DataImageFillRect(image, int32_t(cell % 5 * 24), int32_t(cell / 5 * 24), 24, 24,
                              KEY_COLOUR_BASE + (cell * 8 << 8));
        break;
    case 197730:
        DataImageFillRect(image, DATA_SHELL_ITEM_FIXED_ICON_CLEAR, 0, 64 - DATA_SHELL_ITEM_FIXED_ICON_CLEAR, 64,
                          FIXED_ICON_COLOUR);
        break;
    default:
        DataImageFillRect(image, 0, 0, 32, 32, MARKER_B_COLOUR);
        break;
    }
}

}  // namespace

const DataArt *DataShellGameItemArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

bool DataShellGameItemArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}

uint32_t DataShellGameItemPlateColour(uint32_t cell) {
    return cell < 4 ? PLATE_COLOURS[cell] : 0;
}

uint32_t DataShellGameItemFrameColour(uint32_t cell) {
    return cell < 4 ? FRAME_COLOURS[cell] : 0;
}

const DataText *DataShellGameItemTexts(uint32_t *count) {
    *count = uint32_t(sizeof(TEXTS) / sizeof(TEXTS[0]));
    return TEXTS;
}
