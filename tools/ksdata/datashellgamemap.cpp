// Data of the map window: its position arrows (drawn arrows), drag cursor, marker
// highlight, hero flag icons and observed-agent squares (each of known
// colours, for pixel tests) and its English titles.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {DATA_SHELL_MAP_ARROW_FILE, 64, 64},
    {DATA_SHELL_MAP_ARROW_OBSERVER_FILE, 64, 64},
    {DATA_SHELL_MAP_DRAG_CURSOR_FILE, 32, 32},
    {DATA_SHELL_MAP_HIGHLIGHT_FILE, 32, 32},
    {DATA_SHELL_MAP_FLAG_ICONS_FILE, 128, 64},
    {DATA_SHELL_MAP_AGENT_FILE, 64, 64},
    {DATA_SHELL_MAP_RING_FILE, 64, 64},
};

constexpr DataText TEXTS[] = {
    {699, u"Map"},
    {55784, u"%str1% - %str2%"},
};

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case DATA_SHELL_MAP_FLAG_ICONS_FILE:
        // Column i for flag slot i, row 1 the picture near a marker.
        for (uint32_t row = 0; row < 2; ++row)
            for (uint32_t column = 0; column < 4; ++column)
                DataImageFillRect(image, int32_t(column * 32), int32_t(row * 32), 32, 32,
                                  DataShellMapFlagColour(column, row));
        break;
    case DATA_SHELL_MAP_AGENT_FILE:
        DataImageFillRect(image, 0, 0, 32, 64, DATA_SHELL_MAP_AGENT_COLOURS[0]);
        DataImageFillRect(image, 32, 0, 32, 64, DATA_SHELL_MAP_AGENT_COLOURS[1]);
        break;
    case DATA_SHELL_MAP_ARROW_FILE:
    case DATA_SHELL_MAP_ARROW_OBSERVER_FILE:
        // The player's arrow on the maps and the compass, turned to the
        // view's direction: unturned it points up the picture.
        DataShellDrawArrow(image, true, DATA_SHELL_MAP_ARROW_COLOUR, 0xFF2A1C0C, 0xFFFFF8E0);
        break;
    default:
        DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height), DATA_SHELL_MAP_MARK_COLOUR);
        break;
    }
}

}  // namespace

uint32_t DataShellMapFlagColour(uint32_t column, uint32_t row) {
    return 0xFF000000 | (0x40 + column * 0x30) << 16 | (row ? 0xC0 : 0x40) << 8 | 0x20;
}

const DataArt *DataShellGameMapArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameMapArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameMapTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
