// The store window's data: the forms of its states, its top bar and page
// underlay (tiny plain pictures, stretched where they are drawn) and the
// English texts of its own buttons, wait text and questions.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataArt ART[] = {
    {200556, 4, 4},  // page underlay
    {200563, 8, 4},  // top bar
};

constexpr DataText TEXTS[] = {
    {33141, u"Kestrune Store"},
    {37736, u"Place Order"},
    {38537, u"Your cart still holds items. Leave the store and empty the cart?"},
    {40542, u"Prices include all taxes."},
    {41250, u"Please wait..."},
};

void Draw(uint32_t fileId, DataImage *image) {
    const uint32_t argb = fileId == 200556 ? 0xFF101828 : 0xFFD8B060;
    DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height), argb);
}

}  // namespace

void DataShellStoreForms(std::vector<DataForm> *forms) {
    const std::vector<DataForm> store = {
        // Every state: the logo top left, the top bar and navigation bar
        // across the top, the catalogue pages below them, the wizard buttons
        // in the bottom corners and the notice along the bottom.
        {u"Store-Base",
         u"1024,768",
         {Control(u"Logo", 0, 0, 256, 64, u"LT"), Control(u"TopBar", 0, 97, 1024, 8, u"LRT"),
          Control(u"NavBar", 256, 0, 768, 96, u"LRT"), Control(u"Categories", 0, 105, 200, 600, u"LTB"),
          Control(u"Store", 200, 105, 824, 600, u"LRTB"), Control(u"StartPage", 0, 105, 1024, 600, u"LRTB"),
          Control(u"Promo", 200, 105, 824, 600, u"LRTB"), Control(u"Confirm", 212, 134, 600, 500, u""),
          Control(u"BtnShopPrev", 16, 720, 140, 32, u"LB"), Control(u"Warning", 212, 728, 600, 20, u"B")}},
        // Checkout: the page in the middle, Back and Place Order below it.
        {u"Store-Checkout",
         u"1024,768",
         {Control(u"Checkout", 112, 120, 800, 560, u"LRTB"), Control(u"BtnPrev", 16, 720, 140, 32, u"LB"),
          Control(u"CheckoutNext", 868, 720, 140, 32, u"RB")}},
        // New payment account pages.
        {u"Store-CreateNew",
         u"1024,768",
         {Control(u"CreateNew", 212, 120, 600, 560, u""), Control(u"CreateLogin", 212, 120, 600, 560, u""),
          Control(u"BtnPrev", 16, 720, 140, 32, u"LB"), Control(u"BtnNext", 868, 720, 140, 32, u"RB"),
          Control(u"NewNext", 868, 720, 140, 32, u"RB")}},
        // The payment account choice.
        {u"Store-Link",
         u"1024,768",
         {Control(u"LinkExisting", 212, 120, 600, 560, u""), Control(u"BtnCancel", 16, 720, 140, 32, u"LB"),
          Control(u"BtnNext", 868, 720, 140, 32, u"RB"), Control(u"LoginNext", 868, 720, 140, 32, u"RB")}},
        // Phone payment.
        {u"Store-PhonePay",
         u"1024,768",
         {Control(u"PhonePayment", 212, 120, 600, 560, u""), Control(u"BtnPrev", 16, 720, 140, 32, u"LB")}},
    };
    forms->insert(forms->end(), store.begin(), store.end());
}

const DataText *DataShellStoreTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

const DataArt *DataShellStoreArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellStoreArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}
