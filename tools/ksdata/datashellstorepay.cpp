// The new payment account pages and the phone payment page: their English
// texts and tiny plain pictures (stretched where they are drawn).
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Serves the payment pages' pictures and texts from constant tables. Callers take a table with its
// length from the two list functions, or ask for one picture by id, which hands ART and Draw to
// the shared DataShellDrawListed. No state is kept here, so the calls may come in any order.
constexpr DataArt ART[] = {
    {327195, 8, 4},  // help steps, six cells side by side
    {329731, 4, 4},  // option tile 0
    {329733, 4, 4},  // option tile 1
    {329735, 4, 4},  // provider logo
    {329737, 8, 4},  // badge
    {329739, 4, 4},  // form picture
};

// Entries stand in rising id order, and a new one must go in at its place or the build stops.
// Limits named in the wording, such as 9 digits or 13 years, are text only: no code here enforces
// them.
constexpr DataText TEXTS[] = {
    {34867, u"First name:"},
    {34868, u"Last name:"},
    {34869, u"Security question:"},
    {34870, u"Answer:"},
    {34871, u"Date of birth:"},
    {34873, u"Create a payment account"},
    {34874, u"Telephone:"},
    {34875, u"Account type:"},
    {34876, u"E-mail:"},
    {34878, u"Password:"},
    {36098, u"Repeat password:"},
    {36300, u"Login name: at least 5 characters, starting with a letter"},
    {36301, u"Password: at least 8 characters, starting with a letter, with a digit or symbol"},
    {36302, u"Security question and answer filled in"},
    {40394, u"At least 3 characters"},
    {40395, u"Choose your login name and password."},
    {40396, u"Keep it secret"},
    {40397, u"Send me news about the game"},
    {40398, u"Account holder"},
    {41043, u"Both names filled in"},
    {41044, u"A valid e-mail address"},
    {41045, u"A telephone number of at least 9 digits"},
    {41046, u"A complete address with its country"},
    {44248, u"The holder is at least 13 years old"},
    {63045, u"Pay by phone with %str1%."},
    {63046, u"Charged to your phone bill."},
    {63256, u"<a=1>How does it work?</a>"},
    {63377, u"Enter your number for %str1%."},
    {63426, u"You get a text message."},
    {63427, u"Reply to confirm."},
    {63433, u"The charge is added to your bill."},
    {63434, u"The item reaches your account."},
    {63435, u"Done."},
    {63436, u"<a=1>Terms</a>"},
    {63437, u"<a=1>Privacy</a>"},
    {68152, u"<a=1>Support</a>"},
    {71949, u"Pay by mobile"},
    {71950, u"Pay by landline"},
    {77599, u"Pay by landline with %str1%."},
    {78153, u"Enter your number without spaces."},
};

void Draw(uint32_t fileId, DataImage *image) {
    uint32_t argb = 0xFF3060A0;
    // 327195 has no case and keeps the starting blue, as would an id newly added to ART.
    switch (fileId) {
    case 329731: argb = 0xFF40A040; break;
    case 329733: argb = 0xFFA04040; break;
    case 329735: argb = 0xFFE0E0E0; break;
    case 329737: argb = 0xFFD0A020; break;
    case 329739: argb = 0xFF6040A0; break;
    default: break;
    }
    // The fill takes its size from the image, so the 8 x 4 and 4 x 4 pictures share one path, but
    // the image must have its dimensions before Draw runs.
    DataImageFillRect(image, 0, 0, int32_t(image->width), int32_t(image->height), argb);
}

}  // namespace

const DataText *DataShellStorePayTexts(uint32_t *count) {
    // Checked while compiling, at no run-time cost; equal neighbouring ids would pass, since
    // neither is less than the other.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

const DataArt *DataShellStorePayArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellStorePayArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}
