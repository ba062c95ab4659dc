// Data of the trader pages and the profession buttons: the pages' and rows'
// forms, the profession pictures (one colour per cell, by
// DataShellTraderCellColour), the check mark and highlight of the buttons,
// and the English texts of the pages and the hero unlock list.
#include <algorithm>
#include <iterator>
#include <string>

#include "ksdata/dataart.h"
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataArt ART[] = {
    {DATA_SHELL_TRADER_ART_PICTURES, 256, 128},  // 22 profession pictures of 32 x 32, two per profession
    {DATA_SHELL_TRADER_ART_CHECK, 32, 32},
    {DATA_SHELL_TRADER_ART_HIGHLIGHT, 32, 32},
};

constexpr DataText TEXTS[] = {
    {1050, u"Request Quote"},
    {1051, u"Choose an item and ask the trader for a price."},
    {1052, u"Prices change with every sale; a quote holds until you leave."},
    {1053, u"Price:"},
    {1054, u"Ask for a price"},
    {1057, u"Request Quote"},
    {1058, u"Choose one of your items and ask what the trader pays."},
    {1059, u"The trader pays a quoted price for one batch."},
    {1062, u"Offer:"},
    {1063, u"No offer yet"},
    {1076, u"Unlocked"},
    {56262, u"%str1% (%str2%)"},
    {99907, u"Choose a scroll and ask the trader for a price."},
};

// Art is drawn in cells of one colour each so pixel tests can name what
// they expect at any spot of a picture.
void Draw(uint32_t fileId, DataImage *image) {
    if (fileId == DATA_SHELL_TRADER_ART_PICTURES) {
        for (uint32_t cell = 0; cell < 32; ++cell)
            DataImageFillRect(image, int32_t(cell % 8) * 32, int32_t(cell / 8) * 32, 32, 32,
                              DataShellTraderCellColour(fileId, cell));
        return;
    }
    // The check mark and highlight cover only their middle, so the picture
    // under them shows at the edges.
    DataImageFillRect(image, 12, 12, 8, 8, DataShellTraderCellColour(fileId, 0));
}

DataForm RowForm(const char16_t *name, bool detail, bool quantity, bool priceLabel) {
    DataForm form{name, detail ? u"430,80" : u"400,40", {}};
    auto &c = form.controls;
    const int h = detail ? 80 : 40, w = detail ? 430 : 400;
    c.push_back(Control(u"Selection", 0, 0, w, h, u"LRTB"));
    c.push_back(Control(u"ImgItem", 0, 0, detail ? 48 : 40, detail ? 48 : 40, u"LT"));
    c.push_back(Control(u"TxtName", 52, 0, w - 160, 20, u"LRT"));
    if (detail) {
        c.push_back(Control(u"TxtDesc", 52, 22, w - 190, 56, u"LRTB"));
        c.push_back(Control(u"Gold", w - 130, h - 24, 130, 24, u"RB"));
        return form;
    }
    if (quantity)
        c.push_back(Control(u"TxtQuantity", w - 100, 0, 100, 20, u"RT"));
    if (priceLabel)
        c.push_back(Control(u"TxtGoldLabel", 52, 20, 60, 20, u"LB"));
    c.push_back(Control(u"Gold", 116, 20, 150, 20, u"LB"));
    c.push_back(Control(u"TxtGoldUnknown", 116, 20, 150, 20, u"LB"));
    return form;
}

// The quote area shared by both pages: the background, the help texts and
// the detail row in its place, the quote button under them.
void QuoteArea(std::vector<DataFormControl> &c) {
    c.push_back(Control(u"QuoteBackground", 0, 296, 440, 110, u"LRB"));
    c.push_back(Control(u"TxtHelp", 8, 300, 424, 20, u"LRB"));
    c.push_back(Control(u"TxtHelpQuote", 8, 324, 424, 40, u"LRB"));
    c.push_back(Control(u"ItemDetail", 5, 301, 430, 80, u"LRB"));
    c.push_back(Control(u"BtnRequestQuote", 330, 376, 100, 24, u"RB"));
    c.push_back(Control(u"BtnExit", 330, 456, 100, 24, u"RB"));
}

DataForm BuyForm() {
    DataForm form{u"VnTradeBuy", u"440,480", {}};
    auto &c = form.controls;
    for (int k = 0; k < 11; ++k) {
        static const char16_t *const s_names[11] = {u"profBtn0", u"profBtn1", u"profBtn2", u"profBtn3",
                                                    u"profBtn4", u"profBtn5", u"profBtn6", u"profBtn7",
                                                    u"profBtn8", u"profBtn9", u"profBtn10"};
        c.push_back(Control(s_names[k], k * 36, 0, 32, 32, u"LT"));
    }
    c.push_back(Control(u"ListItems", 0, 40, 440, 250, u"LRTB"));
    QuoteArea(c);
    c.push_back(Control(u"TxtGoldLabel", 0, 420, 100, 24, u"LB"));
    c.push_back(Control(u"GoldInv", 100, 420, 200, 24, u"LB"));
    c.push_back(Control(u"BtnBuy", 220, 456, 100, 24, u"RB"));
    return form;
}

DataForm SellForm() {
    DataForm form{u"VnTradeSell", u"440,480", {}};
    auto &c = form.controls;
    c.push_back(Control(u"PlayerInventory", 0, 0, 440, 290, u"LRTB"));
    QuoteArea(c);
    c.push_back(Control(u"BtnSell", 220, 456, 100, 24, u"RB"));
    return form;
}

}  // namespace

uint32_t DataShellTraderCellColour(uint32_t fileId, uint32_t cell) {
    switch (fileId) {
    case DATA_SHELL_TRADER_ART_PICTURES:
        // Distinct, opaque, away from black and the skins' test colours.
        return 0xFF000000u | ((40 + cell * 6) << 16) | ((200 - cell * 5) << 8) | (60 + cell * 6);
    case DATA_SHELL_TRADER_ART_CHECK:
        return 0xFFF0F040;
    case DATA_SHELL_TRADER_ART_HIGHLIGHT:
        return 0xFFF040F0;
    default:
        return 0;
    }
}

const DataArt *DataShellGameTraderArtList(uint32_t *count) {
    *count = uint32_t(std::size(ART));
    return ART;
}

bool DataShellGameTraderArtImage(uint32_t fileId, DataImage *image) {
    return DataShellDrawListed(ART, uint32_t(std::size(ART)), fileId, image, Draw);
}

void DataShellGameTraderForms(std::vector<DataForm> *forms) {
    forms->push_back(BuyForm());
    forms->push_back(SellForm());
    forms->push_back(RowForm(u"VnTradeBuy-Item", false, false, true));
    forms->push_back(RowForm(u"VnTradeBuy-Item-Detail", true, false, false));
    forms->push_back(RowForm(u"VnTradeSell-Item", false, true, true));
    forms->push_back(RowForm(u"VnTradeSell-Item-NonStackable", false, false, true));
    forms->push_back(RowForm(u"VnTradeSell-Item-Detail", true, false, false));
}

const DataText *DataShellGameTraderTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
