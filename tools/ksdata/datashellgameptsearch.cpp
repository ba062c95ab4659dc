// Data of the party search window: its request icons (four 32 x 16 images
// side by side, one colour each, by DataShellPtSearchIconColour) and the
// English texts of its buttons, pages, headers, listing columns and
// categories, and the name of the hero its hero page lists.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

// Supplies the party search window's icon sheet and its texts. The three icon constants fix the
// sheet's size, the placing of the images in Draw and the length of the colour table, so they have
// to change together with the colours. DataShellPtSearchIconColour is both what Draw paints with
// and what outside callers can ask for an icon's colour. The art and text lists are constant
// tables returned by pointer, with their length written through count.
constexpr int32_t ICON_W = 32, ICON_H = 16, ICONS = 4;

// The sheet is exactly as large as its icons: 32 * 4 = 128 wide and 16 high, with no pixels left
// over.
constexpr DataArt ART[] = {
    {DATA_SHELL_PTSEARCH_ICON_ART, ICON_W * ICONS, ICON_H},
};

constexpr DataText TEXTS[] = {
    {40, u"Close"},
    {1210, u"Request to Join"},
    {39926, u"Send Message"},
    {47766, u"Leader"},
    {47767, u"Size"},
    {47768, u"District"},
    {47769, u"Description"},
    {52135, u"Parties looking for members in this district."},
    {52138, u"Henchmen"},
    {52139, u"Heroes"},
    {52140, u"Parties"},
    {52269, u"%str1% %num1%"},
    {52270, u"%str1% %num1% (here)"},
    {52271, u"%num1%/%num2%"},
    {52272, u"%num1%/%num2% (full)"},
    {52273, u"%num1%/%num2% (too many)"},
    {53637, u"List my party"},
    {57316, u"Describe your party"},
    {57317, u"%str1% lists your party: %str2%"},
    {57318, u"Only %str1% may list the party."},
    {57736, u"%str1%"},
    {57760, u"In party"},
    {57761, u"%str1% %num1%"},
    {57762, u"%str1% %num1% (here)"},
    {57764, u"%str1% lists your party."},
    {57765, u"Hire"},
    {57766, u"Henchmen available in this outpost."},
    {57767, u"Only %str1% may hire henchmen."},
    {57768, u"Add"},
    {57769, u"Your heroes."},
    {57770, u"%str1% asks to join you."},
    {57771, u"You asked to join %str1%."},
    {57772, u"You and %str1% asked each other."},
    {57775, u"%str1%"},
    {57776, u"District: %str1%"},
    {57778, u"Size: %str1%"},
    {57782, u"Other"},
    {57784, u"Missions"},
    {57785, u"Explorable Areas"},
    {57786, u"Trading"},
    {57787, u"%num1%/%num2% (+%num3%)"},
    {57788, u"%num1%/%num2%+%num3%"},
    {57789, u"%num1%/%num2% (+%num3%, full)"},
    {57790, u"%num1%/%num2%+%num3% full"},
    {57791, u"%num1%/%num2% (+%num3%, too many)"},
    {57792, u"%num1%/%num2%+%num3% over"},
    {57829, u"Show all languages"},
    {57833, u"Guild Hall"},
    {57884, u"%str1% (%num1%)"},
    {57885, u"%str1% (%num1% of %num2%)"},
    {64056, u"Hard mode: %str1%"},
    {64057, u"Hard mode (yours too): %str1%"},
    {64898, u"Hard mode: %str1%"},
    // The first hero's name (each hero's is text 93100 + his number).
    {93101, u"Corin Ashby"},
};

// The file id is ignored because ART lists a single sheet. Icon 2, for example, fills x 64 to 95
// with 0xFF4060E0. A second sheet in ART would need a choice by id here.
void Draw(uint32_t, DataImage *image) {
    for (int32_t index = 0; index < ICONS; ++index)
        DataImageFillRect(image, index * ICON_W, 0, ICON_W, ICON_H, DataShellPtSearchIconColour(uint32_t(index)));
}

}  // namespace

uint32_t DataShellPtSearchIconColour(uint32_t index) {
    // Four well-apart opaque colours: incoming, outgoing, both, unused.
    constexpr uint32_t COLOURS[ICONS] = {0xFF20C040, 0xFFC08020, 0xFF4060E0, 0xFF808080};
    // An index of 4 or more yields 0, whose alpha byte is zero, unlike the opaque 0xFF of the four
    // listed colours.
    return index < uint32_t(ICONS) ? COLOURS[index] : 0;
}

const DataArt *DataShellGamePtSearchArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGamePtSearchArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

const DataText *DataShellGamePtSearchTexts(uint32_t *count) {
    // Keeps the ids ascending at compile time, so the hero name 93101 has to stay behind the lower
    // window ids.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
