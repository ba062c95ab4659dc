// The store's shelves: the item list's heading, the start page with its
// banners and strips, and the promotion sheet. Tiny plain pictures, each one
// colour so the test can tell them apart; English texts.
#include "ksdata/datashell.h"

namespace {

// Hands out the pictures and texts of the shelf and promotion pages. ART lists the pictures and is
// passed with Draw to DataShellDrawListed when one is asked for by id; Draw works the colour out
// from the id alone, so a picture added to the list needs no drawing code of its own.
constexpr DataArt ART[] = {
    {200548, 4, 4},  // promotion text underlay
    {200559, 4, 4},  // category icon
    {296963, 4, 4},  // hover glow
    {296965, 4, 4},  // banner side fill
    {296979, 4, 4},  // band
    {327189, 4, 4},  // promotion body
    {327191, 4, 4},  // promotion bullet
    {327193, 4, 4},  // promotion picture
    {341300, 4, 4},  // promotion banner
    {347722, 4, 4},  // start page banners by kind
    {352364, 4, 4},
    {353690, 4, 4},
    {357498, 4, 4},
    {361133, 4, 4},
    {365004, 4, 4},
    {368340, 4, 4},
    {369093, 4, 4},
    {369561, 4, 4},
    {369563, 4, 4},
    {369565, 4, 4},
    {371688, 4, 4},
    {373561, 4, 4},
    {375812, 4, 4},
};

// Ids here are not in rising order: 93367 stands before 92304, and 63737 comes after 97841. A
// binary search over the table as it stands could miss entries, so a lookup has to scan it or sort
// a copy first.
constexpr DataText TEXTS[] = {
    {32943, u"Game Content"},
    {32944, u"Account Services"},
    {73491, u"Welcome to the Store"},
    {73492, u"Browse all"},
    {73493, u"New items arrive in the store every season."},
    {73494, u"Game Content"},
    {73495, u"Account Services"},
    {78769, u"A New Chapter"},
    {78771, u"Set sail for uncharted isles."},
    {88095, u"The bonus pack is here: new heroes and items for every chapter."},
    {90035, u"Unlock every skill at once."},
    {92286, u"Dress your heroes for the festival."},
    {92295, u"More room for your treasures."},
    {93367, u"Bonus Pack"},
    {92304, u"Heroes and items of every chapter in one pack."},
    {93056, u"Name your characters anew."},
    {94066, u"Everything for your adventure in one place."},
    {94703, u"Spring Sale"},
    {94704, u"Summer Sale"},
    {94705, u"Winter Sale"},
    {94699, u"Selected items at reduced prices for a short time."},
    {96305, u"Another slot for another hero."},
    {97690, u"Storage panes at a special price."},
    {97841, u"Costumes for the season."},
    {63737, u"Continue"},
    {75236, u"The Complete Collection"},
    {75240, u"Only $49.99"},
    {75241, u"Only 49,99 EUR"},
    {75242, u"Only 39.99 GBP"},
    {63494, u"Every chapter of the isles"},
    {63611, u"The bonus pack with its heroes"},
    {63728, u"All skills unlocked"},
    {63729, u"Two extra character slots"},
    {63438, u"One account, the whole world."},
    {63731, u"Save $30 against buying each item alone."},
    {63732, u"Save 30,00 EUR against buying each item alone."},
    {63733, u"Save 24.00 GBP against buying each item alone."},
    {63730, u"A limited offer."},
    {63736, u"Items are added to your account at once."},
    {63735, u"Prices include all taxes."},
};

void Draw(uint32_t fileId, DataImage *image) {
    // The product may wrap past 32 bits without harm, because only its low 24 bits are kept as the
    // colour, under an alpha of 0xFF. The multiplier is odd, so two different ids below 2^24 never
    // give the same colour. Id 200548 gives 0xFF1709FC.
    DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height),
                      0xFF000000 | (fileId * 0x5D3A17 & 0xFFFFFF));
}

}  // namespace

// The table lives as long as the program, so the caller frees nothing; count is written
// unconditionally and must not be null. The text list below works the same way.
const DataArt *DataShellStoreShelfArtList(uint32_t *count) {
    *count = uint32_t(sizeof(ART) / sizeof(ART[0]));
    return ART;
}

const DataText *DataShellStoreShelfTexts(uint32_t *count) {
    *count = uint32_t(sizeof(TEXTS) / sizeof(TEXTS[0]));
    return TEXTS;
}

bool DataShellStoreShelfArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}
