// Data of the gold controls and the player inventory picker: the gold
// icons (platinum and gold, one colour each), the gold cursor, the bag
// buttons' pictures (one colour per picture) and highlight, the forms
// "GmGoldEdit" and "VnPlayerInventory" and their English texts.
#include <algorithm>
#include <iterator>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

// Supplies the gold widgets' pictures, forms and texts. The art list and the texts are handed out
// as pointers to static arrays with their counts, the forms are appended to the caller's list, and
// pictures are painted by Draw, which is passed along with ART. What Draw paints for a file has to
// fit the size ART gives it.
constexpr auto Control = DataFormControlMake;

constexpr DataArt ART[] = {
    {DATA_SHELL_GOLD_ICON_FILE, 64, 32},
    {DATA_SHELL_GOLD_CURSOR_FILE, 32, 32},
    {DATA_SHELL_BAG_BUTTON_FILE, 256, 128},
    {DATA_SHELL_BAG_HIGHLIGHT_FILE, 32, 32},
};

// Kept in ascending id order; gaps are fine, but an entry out of order stops the build at the
// assertion in DataShellGameGoldTexts.
constexpr DataText TEXTS[] = {
    {4, u"%num1%"},
    {765, u"Gold"},
    {766, u"Platinum"},
    {1041, u"%str1% (empty)"},
    {1042, u"Equipped"},
    {1043, u"Gold:"},
    {31685, u" gold"},
};

void Draw(uint32_t fileId, DataImage *image) {
    switch (fileId) {
    case DATA_SHELL_GOLD_ICON_FILE:
        DataImageFillRect(image, 0, 0, 32, 32, DATA_SHELL_GOLD_ICON_COLOURS[0]);
        DataImageFillRect(image, 32, 0, 32, 32, DATA_SHELL_GOLD_ICON_COLOURS[1]);
        return;
    case DATA_SHELL_GOLD_CURSOR_FILE:
        DataImageFillRect(image, 0, 0, 32, 32, DATA_SHELL_GOLD_CURSOR_COLOUR);
        return;
    case DATA_SHELL_BAG_BUTTON_FILE:
        // Eight cells of 32 fill the width of 256, so picture 9 lands at x 32, y 32. The height of
        // 128 has room for four rows, 32 pictures in all.
        for (uint32_t picture = 0; picture < DATA_SHELL_BAG_BUTTON_PICTURES; ++picture)
            DataImageFillRect(image, int32_t(picture % 8) * 32, int32_t(picture / 8) * 32, 32, 32,
                              DataShellBagButtonColour(picture));
        return;
    case DATA_SHELL_BAG_HIGHLIGHT_FILE:
        DataImageFillRect(image, 0, 0, 32, 32, DATA_SHELL_BAG_HIGHLIGHT_COLOUR);
        return;
    default:
        return;
    }
}

// The parts run left to right and the last ends at 166 + 12 = 178, the form's width, so widening
// one shifts those after it and changes the size string.
DataForm GoldEditForm() {
    DataForm form{u"GmGoldEdit", u"178,24", {}};
    auto &c = form.controls;
    c.push_back(Control(u"IconPlat", 0, 0, 24, 24, u"LT"));
    c.push_back(Control(u"EditPlat", 24, 0, 56, 24, u"LT"));
    c.push_back(Control(u"SpinPlat", 80, 0, 12, 24, u"LT"));
    c.push_back(Control(u"IconGold", 94, 0, 24, 24, u"LT"));
    c.push_back(Control(u"EditGold", 118, 0, 48, 24, u"LT"));
    c.push_back(Control(u"SpinGold", 166, 0, 12, 24, u"LT"));
    return form;
}

DataForm InventoryForm() {
    DataForm form{u"VnPlayerInventory", u"300,400", {}};
    auto &c = form.controls;
    c.push_back(Control(u"BagSelect", 0, 0, 192, 32, u"LT"));
    // Ends at 36 + 330 = 366, 6 above the gold row, which reaches the form's bottom at 372 + 28 =
    // 400.
    c.push_back(Control(u"ListItems", 0, 36, 300, 330, u"LRTB"));
    c.push_back(Control(u"TxtGold", 0, 372, 100, 28, u"LB"));
    c.push_back(Control(u"GoldInv", 100, 372, 200, 28, u"LRB"));
    return form;
}

}  // namespace

const uint32_t DATA_SHELL_GOLD_ICON_COLOURS[2] = {0xFF00FFFF, 0xFFFFFF00};

uint32_t DataShellBagButtonColour(uint32_t picture) {
    // Only bits 16 to 23 vary. The mask wraps them: picture 22 gives 264, kept as 8, hence
    // 0xFF084080. Colours repeat only after 64 pictures.
    return 0xFF004080u | ((picture * 12u) & 0xFFu) << 16;
}

const DataArt *DataShellGameGoldArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameGoldArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

void DataShellGameGoldForms(std::vector<DataForm> *forms) {
    forms->push_back(GoldEditForm());
    forms->push_back(InventoryForm());
}

const DataText *DataShellGameGoldTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
