// The account creation wizard's and the account edit screen's data: their
// forms, the background bands and the start page's banner (tiny solid
// pictures), and their English texts.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataArt ART[] = {
    {DATA_SHELL_ACCT_BAND_ART, 8, 8},
    {DATA_SHELL_ACCT_BAND_ART_ALT, 8, 8},
    {DATA_SHELL_ACCT_BANNER_ART, 8, 8},
};

constexpr DataText TEXTS[] = {
    {52, u"A valid e-mail address"},
    {53, u"The two passwords are the same"},
    {54, u"Your e-mail address is your account name."},
    {55, u"E-mail address"},
    {56, u"E-mail address again"},
    {57, u"Password again"},
    {76, u"E-mail and Password"},
    {78, u"Create an Account"},
    {129, u"The two e-mail addresses are the same"},
    {136, u"What would you like to change?"},
    {137, u"Change the account name"},
    {138, u"Change the postal address"},
    {140, u"Change the password"},
    {149, u"Account Settings"},
    {150, u"Linked Account Settings"},
    {151, u"Partner Account Settings"},
    {153, u"Regional Account Settings"},
    {160, u"New to Kestrune?"},
    {162, u"Create a New Account"},
    {297, u"A password of at least %num1% characters"},
    {298, u"Your account was created. Validate it with the mail we sent, then log in."},
    {339, u"Password Reset"},
    {31429, u"We send a validation mail to this address: use one you can read."},
    {41047, u"Some details are changed on the account portal. <a=1>Open the account portal</a>"},
    {97913, u"A password reset mail is on its way. Follow its link to choose a new password."},
};

void Draw(uint32_t fileId, DataImage *image) {
    // Grey bands keep their look under any hue turn or saturation.
    switch (fileId) {
    case DATA_SHELL_ACCT_BAND_ART:
        DataImageFillRect(image, 0, 0, 8, 8, DATA_SHELL_ACCT_BAND_COLOR);
        break;
    case DATA_SHELL_ACCT_BAND_ART_ALT:
        DataImageFillRect(image, 0, 0, 8, 8, DATA_SHELL_ACCT_BAND_ALT_COLOR);
        break;
    case DATA_SHELL_ACCT_BANNER_ART:
        DataImageFillRect(image, 0, 0, 8, 8, DATA_SHELL_ACCT_BANNER_COLOR);
        break;
    default:
        break;
    }
}

}  // namespace

void DataShellAcct2Forms(std::vector<DataForm> *forms) {
    // The wizard frames fill the screen: the title along the top, the page
    // in the middle, the buttons on the bottom band's corners.
    const auto buttons = [](std::vector<DataFormControl> controls) {
        controls.insert(controls.end(),
                        {Control(u"BottomBar", 0, 704, 1024, 64, u"LRB"), Control(u"TopBarText", 312, 24, 400, 40, u"T"),
                         Control(u"BtnCancel", 16, 720, 140, 32, u"LB"), Control(u"BtnPrev", 16, 720, 140, 32, u"LB"),
                         Control(u"BtnNext", 868, 720, 140, 32, u"RB"), Control(u"BtnCreate", 868, 720, 140, 32, u"RB"),
                         Control(u"BtnReset", 868, 720, 140, 32, u"RB")});
        return controls;
    };
    // The edit menus: the explanation above, the task buttons in the
    // bordered box, the portal note below it.
    const auto menu = [&](bool accountName) {
        std::vector<DataFormControl> controls = {
            Control(u"TypeExplainText", 262, 120, 500, 420, u""), Control(u"Border", 312, 180, 400, 200, u""),
            Control(u"QuorelExplain", 312, 400, 400, 60, u"")};
        int y = 200;
        if (accountName) {
            controls.push_back(Control(u"TypeAccountNameBtn", 362, y, 300, 32, u""));
            y += 48;
        }
        controls.push_back(Control(u"TypePasswordBtn", 362, y, 300, 32, u""));
        controls.push_back(Control(u"TypeAddressBtn", 362, y + 48, 300, 32, u""));
        return buttons(controls);
    };
    const std::vector<DataForm> account = {
        {u"ActCreate-Base",
         u"1024,768",
         buttons({Control(u"Login", 262, 160, 500, 400, u""), Control(u"Email", 212, 100, 600, 580, u"")})},
        // The start page: the banner on top, the offer in a border below it.
        {u"ActCreate-CreateLogin",
         u"500,400",
         {Control(u"ImgBanner", 0, 16, 500, 64, u"LRT"), Control(u"BorderCreate", 24, 100, 452, 260, u"LRTB"),
          Control(u"Header", 48, 130, 404, 30, u"LRT"), Control(u"BtnCreate", 150, 220, 200, 32, u"T")}},
        // The e-mail and password page: the explanation, the four fields
        // in the border, each rule text with its mark on the right.
        {u"ActCrEmail",
         u"600,580",
         {Control(u"EmailPolicyText", 24, 20, 552, 28, u"LRT"), Control(u"EmailExplain", 24, 52, 552, 40, u"LRT"),
          Control(u"Border", 16, 100, 568, 250, u"LRT"), Control(u"EmailText", 32, 112, 260, 18, u"LT"),
          Control(u"EmailEdit", 32, 132, 260, 24, u"LT"), Control(u"EmailVerifyText", 308, 112, 260, 18, u"LT"),
          Control(u"EmailVerifyEdit", 308, 132, 260, 24, u"LT"), Control(u"PasswordText", 32, 180, 260, 18, u"LT"),
          Control(u"PasswordEdit", 32, 200, 260, 24, u"LT"), Control(u"PasswordVerifyText", 308, 180, 260, 18, u"LT"),
          Control(u"PasswordVerifyEdit", 308, 200, 260, 24, u"LT"), Control(u"ErrorEmailImg", 32, 380, 32, 32, u"LT"),
          Control(u"ErrorEmail", 72, 386, 496, 20, u"LT"), Control(u"ErrorEmailVerifyImg", 32, 420, 32, 32, u"LT"),
          Control(u"ErrorEmailVerify", 72, 426, 496, 20, u"LT"), Control(u"ErrorPasswordImg", 32, 460, 32, 32, u"LT"),
          Control(u"ErrorPassword", 72, 466, 496, 20, u"LT"),
          Control(u"ErrorPasswordVerifyImg", 32, 500, 32, 32, u"LT"),
          Control(u"ErrorPasswordVerify", 72, 506, 496, 20, u"LT")}},
        {u"ActEdit-Base", u"1024,768", buttons({Control(u"PasswordReset", 212, 120, 600, 460, u"")})},
        {u"ActEdit-TypeDefault", u"1024,768", menu(true)},
        {u"ActEdit-TypeBrinmark", u"1024,768", menu(false)},
        {u"ActEdit-TypeQuorel", u"1024,768", menu(false)},
        // The password-reset notice: its title across the top.
        {u"ActEditWeb", u"600,460", {Control(u"Title", 24, 40, 552, 60, u"LRT")}},
    };
    forms->insert(forms->end(), account.begin(), account.end());
}

const DataText *DataShellAcct2Texts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}

const DataArt *DataShellAcct2ArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellAcct2ArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}
