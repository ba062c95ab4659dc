// Data of the party commands and the start-menu items: the party-mode
// buttons' and invite button's pictures (one colour per 22 x 22 image, by
// DataShellPtCmdImageColour), the redirect dialog's form "PtRedirect" and
// the English texts of the party buttons, the redirect and the start-menu
// items.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

// Supplies the data for the party commands: two sheets of flat-coloured square images, one dialog
// form and a text table sorted by id. An image request passes through DataShellDrawListed together
// with ART and Draw, and Draw takes its colours from DataShellPtCmdImageColour, so a caller can
// work out the same colour from the sheet's id and an image index. Forms are appended to the
// caller's list, while the art and text lists are handed out as pointers to constant tables.
constexpr auto Control = DataFormControlMake;
constexpr int32_t IMAGE_SIDE = 22;

constexpr DataArt ART[] = {
    {DATA_SHELL_PTCMD_MODE_ART, 128, 64},
    {DATA_SHELL_PTCMD_INVITE_ART, 256, 64},
};

constexpr DataText TEXTS[] = {
    {843, u"Inventory (all bags)"},
    {844, u"Attributes"},
    {846, u"Chat"},
    {847, u"Friends"},
    {848, u"Guild"},
    {849, u"Inventory"},
    {850, u"World Map"},
    {851, u"Mission Map"},
    {852, u"Observe"},
    {853, u"Stop Observing"},
    {854, u"Options"},
    {855, u"Party"},
    {856, u"Quest Log"},
    {1151, u"Score Chart"},
    {1209, u"Remove"},
    {1211, u"Cancel Invitation"},
    {1212, u"Leave"},
    {1219, u"Accept"},
    {1220, u"Decline"},
    {1224, u"Your party may follow another party. Accept?"},
    {1225, u"The party leader may accept to follow another party."},
    {1226, u"Follow"},
    {35893, u"Skills"},
    {39942, u"Leave the party; your heroes leave with you."},
    {47732, u"Party Search"},
    {51805, u"Only the owner may remove a hero."},
    {51806, u"Only the party leader may remove members."},
    {52266, u"Look for a party"},
    {57810, u"Search"},
    {61769, u"Hard Mode"},
    {64897, u"Normal Mode"},
    {68602, u"Invite"},
    {69098, u"Help"},
    {78943, u"Deck"},
    {79355, u"Unused party request"},
    {79358, u"Request"},
};

void Draw(uint32_t fileId, DataImage *image) {
    // Integer division drops partial images. A 128 x 64 sheet holds 5 x 2 = 10 and a 256 x 64
    // sheet 11 x 2 = 22; the strip left over at the right and bottom is not painted here.
    const int32_t perRow = int32_t(image->width) / IMAGE_SIDE;
    const int32_t rows = int32_t(image->height) / IMAGE_SIDE;
    // Images are numbered row by row: in the 128-wide sheet, index 7 is column 2 of row 1, so its
    // corner is at 44, 22.
    for (int32_t index = 0; index < perRow * rows; ++index)
        DataImageFillRect(image, (index % perRow) * IMAGE_SIDE, (index / perRow) * IMAGE_SIDE, IMAGE_SIDE, IMAGE_SIDE,
                          DataShellPtCmdImageColour(fileId, uint32_t(index)));
}

DataForm RedirectForm() {
    DataForm form{u"PtRedirect", u"300,120", {}};
    auto &c = form.controls;
    c.push_back(Control(u"TxtRedirect", 10, 10, 280, 60, u"LRT"));
    c.push_back(Control(u"BtnRedirect", 100, 80, 100, 30, u"B"));
    return form;
}

}  // namespace

uint32_t DataShellPtCmdImageColour(uint32_t fileId, uint32_t index) {
    // Any id other than the mode sheet's gets the second base.
    const uint32_t base = fileId == DATA_SHELL_PTCMD_MODE_ART ? 0xFF203000u : 0xFF600020u;
    // The index is merged in by OR, not added, so bits already set in the base stay set. For index
    // 3 the mode base 0xFF203000 takes 0x1B into green and 0x21 into blue, giving 0xFF203B21.
    return base | ((index * 9u) & 0xFFu) << 8 | ((index * 11u) & 0xFFu);
}

const DataArt *DataShellGamePtCmdArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGamePtCmdArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

void DataShellGamePtCmdForms(std::vector<DataForm> *forms) {
    forms->push_back(RedirectForm());
}

const DataText *DataShellGamePtCmdTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
