// The store's product pages: the badge behind a product's flag (a tiny
// plain picture, stretched where drawn), and the English texts of the
// details page, its refusal reasons and the skill panel's profession
// headings. The category tabs' captions and the bar's backdrop share their
// ids with the shelf pages, whose data defines them.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {366331, 4, 4},  // product badge
};

constexpr DataText TEXTS[] = {
    {353, u"Skills in this pack"},
    {2041, u"Vanguard"},
    {2042, u"Pathfinder"},
    {2043, u"Cleric"},
    {2044, u"Gravewarden"},
    {2045, u"Dreamweaver"},
    {2046, u"Stormcaller"},
    {2047, u"Totemist"},
    {2048, u"Duelist"},
    {31548, u"Warden"},
    {31549, u"Lancer"},
    {32948, u"Add to Cart"},
    {32950, u"an Account Upgrade"},
    {51655, u"a Storage Pane"},
    {54218, u"Show Skills"},
    {54242, u"This item cannot be added to your cart."},
    {57695, u"Requires the first chapter on this account."},
    {71948, u"Buy Now"},
    {71951, u"a Character Slot"},
    {78935, u"First add %str1% to your cart."},
    {78980, u"Requires a chapter on this account or in your cart."},
    {80522, u"New"},
    {82763, u"another product"},
    {88096, u"Sale"},
};

void Draw(uint32_t, DataImage *image) {
    DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height), 0xFFC83C28);
}

}  // namespace

const DataText *DataShellStoreProductTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

const DataArt *DataShellStoreProductArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellStoreProductArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}
