// The book reader's data: the book art (solid, a few texels each, one
// colour per file from DataShellBookArtColour), the page album's
// background and slot frame, the pictures of the album books' pages, and
// the reader's English texts.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    // The art manager's files and the buttons' and scroll bar's sheets.
    {329741, 8, 4},  {329742, 4, 8},  {329744, 4, 8},  {329746, 4, 8},  {329763, 4, 8},  {329765, 4, 4},
    {329767, 4, 8},  {329768, 4, 4},  {329770, 8, 4},  {329771, 4, 4},  {329772, 4, 4},  {332762, 4, 8},
    {332766, 4, 8},  {332768, 4, 8},  {332770, 4, 4},  {332772, 4, 8},  {335309, 4, 4},
    // The album's background and slot frame.
    {DATA_SHELL_BOOK_ALBUM_ART, 4, 8}, {DATA_SHELL_BOOK_SLOT_ART, 4, 4},
    // Pictures of the album books' pages.
    {135916, 4, 4}, {152253, 4, 4}, {153945, 4, 4}, {153960, 4, 4}, {175493, 4, 4}, {175587, 4, 4},
    {175680, 4, 4}, {175683, 4, 4}, {175689, 4, 4}, {205933, 4, 4}, {281760, 4, 4},
    // Pictures of the first two pages of the page-turning book the demo
    // game server gives.
    {332843, 4, 4}, {332845, 4, 4},
};

constexpr DataText TEXTS[] = {
    {71972, u"Contents"},
    // The pages of the demo game server's book (ids past the quests').
    {98911, u"The Road East"},
    {98912, u"From the outpost the road runs east past the mill to the marked point."},
    {98913, u"The Old Mill"},
    {98914, u"The miller keeps a lantern lit for travellers caught by the dark."},
};

void Draw(uint32_t fileId, DataImage *image) {
    DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height), DataShellBookArtColour(fileId));
}

}  // namespace

uint32_t DataShellBookArtColour(uint32_t fileId) {
    if (fileId == DATA_SHELL_BOOK_ALBUM_ART)
        return 0xFF664422;
    if (fileId == DATA_SHELL_BOOK_SLOT_ART)
        return 0xFFDDBB77;
    // Repeated nibbles survive a 4-bit texture format.
    const auto nibble = [](uint32_t v) { return 0x11u * (v & 0xFu); };
    return 0xFF000000u | nibble(fileId) << 16 | nibble(fileId >> 4) << 8 | nibble(fileId >> 8);
}

const DataArt *DataShellGameBookArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameBookArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGameBookTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
