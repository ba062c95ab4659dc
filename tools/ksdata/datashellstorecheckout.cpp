// The checkout and confirmation pages' data: the amount texts of the four
// currencies, the order totals' captions, the card and billing forms'
// labels and payment options, and the two card pictures (tiny plain
// pictures, stretched where they are drawn).
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr DataArt ART[] = {
    {200550, 8, 4},  // card picture, 128 x 32 where drawn
    {296977, 8, 8},  // second card picture, its top-left 48 x 29 of 64 x 64 drawn
};

constexpr DataText TEXTS[] = {
    {79, u"(choose a country)"},
    {33142, u"$%str1%"},
    {34854, u"Credit card"},
    {34855, u"Charge card"},
    {34856, u"Store card"},
    {34857, u"Premium card"},
    {34858, u"Premium store card"},
    {34859, u"Debit card"},
    {34860, u"Travel card"},
    {34861, u"Bank card"},
    {34862, u"Bank card with start date"},
    {34863, u"Club card"},
    {34864, u"Partner card"},
    {34865, u"Bank transfer"},
    {34866, u"%str1% (on file)"},
    {34872, u"Address"},
    {34879, u"Name on card"},
    {34880, u"Subtotal"},
    {34881, u"Total"},
    {34882, u"Card number"},
    {34883, u"Shipping"},
    {34884, u"Security code"},
    {34885, u"Discount"},
    {34886, u"Expires"},
    {34887, u"Postal code"},
    {34889, u"%str1% \u20AC"},
    {34891, u"\u00A3%str1%"},
    {34893, u"Tax"},
    {34894, u"Thank you! Your order number is %str1%."},
    {36095, u"City"},
    {36096, u"State"},
    {36097, u"Country"},
    {36099, u"Paid from your account balance (%str1%)."},
    {37711, u"Check your order, then enter your payment details."},
    {38393, u"Close Store"},
    {38394, u"Continue Shopping"},
    {40399, u"Region"},
    {40461, u"Billing Address"},
    {40462, u"Payment"},
    {43662, u"Sort code"},
    {43663, u"Account number"},
    {43664, u"Bank name"},
    {43665, u"Issue number"},
    {43666, u"Valid from"},
    {44249, u"No start date"},
    {78936, u"Was %str1%, now %str2%"},
};

void Draw(uint32_t fileId, DataImage *image) {
    const uint32_t argb = fileId == 200550 ? 0xFF2850A0 : 0xFFC0A030;
    DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height), argb);
}

}  // namespace

const DataText *DataShellStoreCheckoutTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

const DataArt *DataShellStoreCheckoutArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellStoreCheckoutArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}
