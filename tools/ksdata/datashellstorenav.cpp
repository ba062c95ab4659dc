// The store's navigation bar, cart list and payment account choice: their
// English texts and two tiny plain pictures (the cart rows' divider and the
// choice page's picture, stretched where they are drawn).
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {200559, 4, 4},  // cart row divider
    {200561, 8, 4},  // payment account picture
};

constexpr DataText TEXTS[] = {
    {32947, u"Cart"},
    {34850, u"Your order is paid through a payment account. Which one would you like to use?"},
    {34851, u"Create a new payment account"},
    {34852, u"Use my existing payment account"},
    {34877, u"Account name"},
    {34888, u"Qty"},
    {38536, u"Checkout"},
    {38551, u"Exit Store"},
    {40824, u"Remove"},
};

void Draw(uint32_t fileId, DataImage *image) {
    const uint32_t argb = fileId == 200559 ? 0xFF806A40 : 0xFF2A4A78;
    DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height), argb);
}

}  // namespace

const DataText *DataShellStoreNavTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

const DataArt *DataShellStoreNavArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellStoreNavArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}
