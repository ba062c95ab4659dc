// The account screens' data: the forms of the login page and its dialogs,
// their art, the licence texts by territory and language, and the English
// texts they show (announcements of the calendar and the weekly rotations
// included).
#include <algorithm>
#include <iterator>
#include <string>

#include "ksdata/datashell.h"

namespace {

constexpr uint32_t CLEAR = 0x00000000;
constexpr uint32_t GOLD = 0xFFD8B060;
constexpr uint32_t PALE_GOLD = 0xFFF4E0A8;
constexpr uint32_t NIGHT = 0xFF18203A;

constexpr auto Control = DataFormControlMake;

constexpr DataArt ART[] = {
    {134737, 512, 128},  // logo
    {164309, 256, 128},  // logo, traditional Chinese (shown at 512 x 256)
    {192406, 128, 128},  // message-of-the-day border
    {199311, 256, 128},  // logo, simplified Chinese (shown at 512 x 256)
    {282827, 16, 16},    // matrix card cell
    {296233, 128, 128},  // rating notice border
};

// Licence files: every archive file the licence table names.
constexpr uint32_t EULA_FILES[] = {144741, 144742, 144743, 144744, 144745, 144746,
                                   151419, 156332, 156337, 276452, 331960, 350944};

constexpr DataText TEXTS[] = {
    {8, u"%str1%"},
    {31, u"Accept"},
    {33, u"Submit"},
    {82, u"Please read the licence agreement."},
    {83, u"I Accept"},
    {84, u"Decline"},
    {171, u"Account Name"},
    {172, u"Password"},
    {173, u"Log In"},
    {174, u"Create Account"},
    {177, u"Forgot your password?"},
    {292, u"Licence Agreement"},
    {310, u"Change the e-mail address %str1%"},
    {311, u"Change E-mail Address"},
    {312, u"New e-mail address"},
    {313, u"New e-mail address again"},
    {315, u"The e-mail address %str1% was changed to %str2%. Please log in again."},
    {316, u"The two e-mail addresses are not the same."},
    {317, u"This is already the account's e-mail address."},
    {333, u"E-mail Validation"},
    {334, u"Mail sent to %str1% could not be delivered."},
    {335, u"If the address is wrong, <a=1>change it</a>."},
    {336, u"<a=1>Send the validation mail again</a>"},
    {337, u"<a=1>Continue without validating</a>"},
    {338, u"A validation mail was sent to %str1%."},
    {343, u"Your session has ended. Please log in again."},
    {344, u"Log In"},
    {345, u"Cancel"},
    {1276, u"The account name \"%str1%\" is not valid."},
    {33250, u"Announcements"},
    {47364, u"Region"},
    {47368, u"East Realm"},
    {47369, u"International"},
    {47759, u"West Realm"},
    {58760, u"Security Card"},
    {58761, u"Enter the characters of the marked cells of your security card."},
    {59044, u"Support"},
    {61655, u"Clear"},
    {73187, u"Rated for players aged 12 and up."},
    {81865, u"Concise"},
    {81866, u"Full"},
    {81867, u"Skill descriptions can be concise or full. Which do you prefer?"},
    {81868, u"%str1%: %str2%"},
    {81869, u"%str1%: %str2%"},
    {82770, u"Network diagnostics"},
    {88097, u"Choose the game account to play with. <a=1>Manage accounts</a>"},
    {88922, u"Enter the authorization code that was sent to you."},
    {89049, u"Security Character Name"},
    {89050, u"The name of one of your characters. <a=1>Why?</a>"},
    {89051, u"Remember account name"},
    {89218, u"Account"},
    // Calendar announcements: header, then body.
    {99835, u"Lantern Festival"},
    {99836, u"Lanterns light the harbours of the isles. Celebrate with us until 7 February."},
    {99837, u"Spring Tide"},
    {99838, u"The spring tide brings rare shells to every shore."},
    {99839, u"A Day of Pranks"},
    {99840, u"Nothing is quite what it seems today."},
    {99841, u"Blossom Fair"},
    {99842, u"The orchards are in bloom: visit the fair in the capital."},
    {99843, u"Egg Hunt"},
    {99844, u"Painted eggs are hidden all over the isles."},
    {99845, u"Midsummer Games"},
    {99846, u"Test your skill in the midsummer games."},
    {99847, u"Regatta"},
    {99848, u"Sail in the great regatta around the isles."},
    {99849, u"Harvest Moon"},
    {99850, u"Bring in the harvest and share the feast."},
    {99851, u"Wandering Market"},
    {99852, u"Traders from far shores have set up their stalls."},
    {99853, u"Month of Masks"},
    {99854, u"Masks and stories fill the taverns all month."},
    {99855, u"Night of Shades"},
    {99856, u"The shades walk again. Keep a candle lit."},
    {99857, u"Thanksgiving Feast"},
    {99858, u"Give thanks at the long tables of the capital."},
    {99859, u"Winter Festival"},
    {99860, u"Snow has come to the isles. Happy new year!"},
    // Weekly rotations: header, then body.
    {100057, u"Week of the Arena"},
    {100058, u"Arena victories earn double rewards this week."},
    {100059, u"Week of the Explorer"},
    {100060, u"Exploring new lands earns extra reputation this week."},
    {100061, u"Week of the Fisher"},
    {100062, u"The fish are biting all week."},
    {100063, u"Week of the Hunter"},
    {100064, u"Rare beasts roam the wilds this week."},
    {100065, u"Week of the Crafter"},
    {100066, u"Crafting costs less this week."},
    {100067, u"Week of the Scholar"},
    {100068, u"Study earns double experience this week."},
    {100069, u"Trial of Fire"},
    {100070, u"Face the trial of fire for a special reward."},
    {100071, u"Trial of Water"},
    {100072, u"Face the trial of water for a special reward."},
    {100073, u"Trial of Earth"},
    {100074, u"Face the trial of earth for a special reward."},
    {100075, u"Trial of Air"},
    {100076, u"Face the trial of air for a special reward."},
    {100077, u"Trial of Shadow"},
    {100078, u"Face the trial of shadow for a special reward."},
    {100079, u"Trial of Light"},
    {100080, u"Face the trial of light for a special reward."},
    {100081, u"Trial of Iron"},
    {100082, u"Face the trial of iron for a special reward."},
    {100083, u"Trial of Storms"},
    {100084, u"Face the trial of storms for a special reward."},
    {100085, u"Trial of Stars"},
    {100086, u"Face the trial of stars for a special reward."},
    {100276, u"Authorization code"},
    {100277, u"Remember this computer"},
    {100278, u"Manage your security settings at %str1%."},
};

// A framed panel: dark inside, gold edge (nine-grid art).
void Panel(DataImage *image, uint32_t inside, uint32_t edge) {
    const int32_t w = int32_t(image->width), h = int32_t(image->height);
    DataImageGradient(image, 4, 4, w - 8, h - 8, inside, 0xE0080A14);
    DataImageFrame(image, 0, 0, w, h, 3, edge);
    DataImageFrame(image, 3, 3, w - 6, h - 6, 1, 0x80FFFFFF & edge);
}

// A product logo: a shield and the word bar, in a band of the given colour.
// Drawn for a 512-wide picture and scaled with the width: the page stretches
// every logo over 512 units, so the larger ones are kept at half size.
void Logo(DataImage *image, uint32_t band) {
    const float w = float(image->width), h = float(image->height), s = w / 512;
    const auto n = [s](float v) { return int32_t(v * s); };
    DataImageGradient(image, 0, int32_t(h) / 2 - n(40), int32_t(w), n(80), band, CLEAR);
    DataImageTriangle(image, w / 2 - 40 * s, h / 2 - 40 * s, w / 2 + 40 * s, h / 2 - 40 * s, w / 2, h / 2 + 44 * s,
                      GOLD);
    DataImageDisc(image, w / 2, h / 2 - 12 * s, 22 * s, NIGHT);
    DataImageFillRect(image, int32_t(w / 2) - n(140), int32_t(h / 2) + n(48) - int32_t(h / 8), n(280), n(8),
                      PALE_GOLD);
}

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case 134737:
        Logo(image, 0xC0203060);
        break;
    case 164309:
        Logo(image, 0xC0602020);
        break;
    case 199311:
        Logo(image, 0xC0603010);
        break;
    case 192406:
        Panel(image, 0xE0182440, GOLD);
        break;
    case 282827:
        DataImageFillRect(image, 0, 0, 16, 16, 0xFFF0ECE0);
        DataImageFrame(image, 0, 0, 16, 16, 1, 0xFF404040);
        break;
    case 296233:
        Panel(image, 0xE0101010, 0xFFE0E0E0);
        break;
    default:
        break;
    }
}

std::u16string EulaText(uint32_t fileId) {
    const std::string id = std::to_string(fileId);
    return u"KESTRUNE LICENCE AGREEMENT (" + std::u16string(id.begin(), id.end()) +
           u")\n\n"
           u"1. The game and its services are licensed to you, not sold.\n"
           u"2. Keep your account to yourself; you answer for what is done with it.\n"
           u"3. Play fair: no cheating, no tools that play for you, no abuse of other players.\n"
           u"4. We may change or end the service and this agreement; we will tell you in game.\n"
           u"5. If you do not accept, decline and the game ends your session.\n";
}

}  // namespace

void DataShellAcctForms(std::vector<DataForm> *forms) {
    const std::vector<DataForm> account = {
        // The login page: the logo along the top (drawn by the frame), the
        // login dialog in the middle, the announcements on the right, the
        // dialogs a log-in may need centred, the bottom band with the
        // hide-interface box and the options button, and the rating notice
        // in the top left corner.
        {u"ActFrLogin",
         u"1024,768",
         {Control(u"BottomBar", 0, 704, 1024, 64, u"LRB"), Control(u"HideUi", 16, 730, 24, 24, u"LB"),
          Control(u"OptionsBtn", 872, 726, 136, 28, u"RB"), Control(u"RatingKorea", 16, 16, 85, 128, u"LT"),
          Control(u"RatingKoreaReason", 112, 16, 167, 128, u"LT"),
          Control(u"RatingKoreaTxt", 16, 152, 264, 40, u"LT"), Control(u"Motd", 632, 160, 370, 520, u"RTB"),
          Control(u"Login", 312, 214, 320, 340, u""), Control(u"Eula", 212, 104, 600, 560, u""),
          Control(u"MatrixCard", 312, 164, 400, 440, u""), Control(u"Rename", 312, 214, 400, 340, u""),
          Control(u"ValidationError", 312, 244, 400, 280, u""), Control(u"ChooseAccount", 337, 234, 350, 300, u"")}},
        // The login dialog: the credentials page on top, the log-in button
        // below it, the links and the region choice along the bottom. The
        // form is the size of the dialog's client area (320 x 340 less the
        // skin's frame), so bottom-anchored rows stay below the button.
        {u"ActDlgLogin",
         u"292,314",
         {Control(u"Login", 0, 0, 292, 176, u"LRT"), Control(u"BtnLogin", 76, 186, 140, 30, u"T"),
          Control(u"BtnCreate", 0, 228, 140, 18, u"LB"), Control(u"BtnForgot", 152, 228, 140, 18, u"RB"),
          Control(u"TxtTerritory", 0, 258, 80, 20, u"LB"), Control(u"DrpTerritory", 84, 256, 208, 22, u"LRB"),
          Control(u"BtnNetDiag", 0, 290, 140, 18, u"LB"), Control(u"UrlSupport", 152, 290, 140, 18, u"RB")}},
        // The credentials page: label above each field.
        {u"ActCtlLogin",
         u"296,176",
         {Control(u"TxtAccount", 0, 0, 296, 18, u"LRT"), Control(u"EditAccount", 0, 20, 296, 24, u"LRT"),
          Control(u"BtnRemember", 0, 48, 296, 18, u"LRT"), Control(u"TxtPassword", 0, 70, 296, 18, u"LRT"),
          Control(u"EditPassword", 0, 90, 296, 24, u"LRT"), Control(u"TxtSecurityTitle", 0, 118, 140, 18, u"LT"),
          Control(u"EditSecurity", 148, 116, 148, 24, u"RT"), Control(u"TxtSecurityDesc", 0, 142, 296, 34, u"LRT")}},
        // The licence: the title, the scrolling text, the two buttons.
        {u"ActDlgEula",
         u"600,560",
         {Control(u"TxtTitle", 16, 12, 568, 24, u"LRT"), Control(u"TxtEula", 16, 44, 568, 460, u"LRTB"),
          Control(u"BtnAccept", 300, 516, 136, 30, u"RB"), Control(u"BtnDecline", 448, 516, 136, 30, u"RB")}},
        // The change of e-mail: the title, three labelled fields, the buttons.
        {u"ActCtlChangeEmail",
         u"400,340",
         {Control(u"TxtTitle", 16, 12, 368, 40, u"LRT"), Control(u"TxtEmail1", 16, 60, 368, 18, u"LRT"),
          Control(u"EditEmail1", 16, 80, 368, 24, u"LRT"), Control(u"TxtEmail2", 16, 116, 368, 18, u"LRT"),
          Control(u"EditEmail2", 16, 136, 368, 24, u"LRT"), Control(u"TxtPass", 16, 172, 368, 18, u"LRT"),
          Control(u"EditPass", 16, 192, 368, 24, u"LRT"), Control(u"BtnSubmit", 100, 290, 136, 30, u"RB"),
          Control(u"BtnCancel", 248, 290, 136, 30, u"RB")}},
        // The message of the day: the heading, the list below it.
        {u"Motd", u"370,520", {Control(u"Announce", 0, 0, 338, 24, u"LRT"), Control(u"List", 0, 30, 338, 458, u"LRTB")}},
        // The re-login dialog: the title, the credentials page, the buttons.
        {u"ActDlgAuth",
         u"320,290",
         {Control(u"TxtTitle", 12, 8, 296, 40, u"LRT"), Control(u"CtlLogin", 12, 52, 296, 176, u"LRT"),
          Control(u"BtnLogin", 24, 244, 130, 30, u"RB"), Control(u"BtnCancel", 166, 244, 130, 30, u"RB")}},
    };
    forms->insert(forms->end(), account.begin(), account.end());
}

const DataText *DataShellAcctTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

const DataArt *DataShellAcctArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellAcctArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(sizeof(ART) / sizeof(ART[0])), fileId, image, Draw);
}

void DataShellAcctEulaFiles(std::vector<DataFile> *files) {
    for (uint32_t id : EULA_FILES) {
        DataFile out{id, {0xFF, 0xFE}};
        for (char16_t c : EulaText(id)) {
            out.bytes.push_back(uint8_t(c));
            out.bytes.push_back(uint8_t(c >> 8));
        }
        files->push_back(std::move(out));
    }
}
