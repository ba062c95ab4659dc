// Data of a merchant's and a collector's service pages: the buy and sell
// pages' forms and their rows' forms (list and detail variants), and the
// English texts of both pages and of the collector. The collector lays out
// its page itself.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Describes the buy and sell pages as plain data: each page form reserves areas for a list and a
// detail, and separate row and detail forms describe the items. One builder serves the rows of
// both pages and another serves both details, so a change in either reaches buying and selling
// alike. The texts are a constant table handed out by pointer and count.
constexpr auto Control = DataFormControlMake;

// Keep the entries in ascending id order; the build stops otherwise.
constexpr DataText TEXTS[] = {
    {25, u"Yes"},
    {26, u"No"},
    {965, u"Choose an item and how many of it to buy."},
    {969, u"You still need %num1% more: %str1%"},
    {970, u"Collect"},
    {971, u"Take"},
    {976, u"That would take too many stacks at once. Combine your stacks first."},
    {1046, u"Choose an item of yours to sell."},
    {36303, u"Sell %str1%? It is equipped, in a weapon set or customized."},
};

// The forms' size strings spell these numbers out again, so a change here has to be made there
// too.
constexpr int PAGE_W = 400, PAGE_H = 480, ROW_W = 360, ROW_H = 40, DETAIL_H = 104;

// The item row's own children, then the price (and the quantity).
DataForm RowForm(const char16_t *name, bool sell) {
    DataForm form{name, u"360,40", {}};
    auto &c = form.controls;
    c.push_back(Control(u"Selection", 0, 0, ROW_W, ROW_H, u"LRTB"));
    c.push_back(Control(u"ImgItem", 0, 0, ROW_H, ROW_H, u"LT"));
    // A selling row gives up name width for the quantity: the name ends at 44 + 180 = 224, before
    // the quantity at 228. Without it the name reaches 44 + 206 = 250, still short of the price at
    // 270.
    c.push_back(Control(u"TxtName", 44, 0, sell ? 180 : 206, ROW_H, u"LRT"));
    if (sell)
        c.push_back(Control(u"TxtQuantity", 228, 0, 40, ROW_H, u"RT"));
    c.push_back(Control(u"Gold", 270, 0, 90, ROW_H, u"RT"));
    return form;
}

DataForm DetailForm(const char16_t *name) {
    DataForm form{name, u"360,104", {}};
    auto &c = form.controls;
    c.push_back(Control(u"Selection", 0, 0, ROW_W, DETAIL_H, u"LRTB"));
    c.push_back(Control(u"ImgItem", 0, 0, 48, 48, u"LT"));
    c.push_back(Control(u"TxtName", 52, 0, 308, 22, u"LRT"));
    c.push_back(Control(u"TxtDesc", 52, 24, 308, 50, u"LRTB"));
    // Starts 4 below the description, which ends at 24 + 50 = 74.
    c.push_back(Control(u"QuantityEdit", 0, 78, 170, 24, u"LB"));
    c.push_back(Control(u"Gold", 190, 78, 170, 24, u"RB"));
    return form;
}

DataForm BuyForm() {
    DataForm form{u"VnBuy", u"400,480", {}};
    auto &c = form.controls;
    c.push_back(Control(u"TxtHelp", 0, 0, PAGE_W, 36, u"LRT"));
    c.push_back(Control(u"ListItems", 0, 40, PAGE_W, 222, u"LRTB"));
    // The list above ends at 40 + 222 = 262, so a taller list or detail means moving everything
    // below it.
    c.push_back(Control(u"Detail", 0, 266, PAGE_W, DETAIL_H, u"LRB"));
    c.push_back(Control(u"TxtGold", 0, 376, 120, 24, u"LB"));
    c.push_back(Control(u"GoldInv", 124, 376, 276, 24, u"LRB"));
    c.push_back(Control(u"BtnBuy", 0, PAGE_H - 28, 100, 28, u"LB"));
    c.push_back(Control(u"BtnExit", PAGE_W - 100, PAGE_H - 28, 100, 28, u"RB"));
    return form;
}

DataForm SellForm() {
    DataForm form{u"VnSell", u"400,480", {}};
    auto &c = form.controls;
    c.push_back(Control(u"TxtHelp", 0, 0, PAGE_W, 28, u"LRT"));
    c.push_back(Control(u"PlayerInventory", 0, 32, PAGE_W, 304, u"LRTB"));
    c.push_back(Control(u"ItemDetail", 0, 340, PAGE_W, DETAIL_H, u"LRB"));
    c.push_back(Control(u"BtnSell", 0, PAGE_H - 28, 100, 28, u"LB"));
    c.push_back(Control(u"BtnExit", PAGE_W - 100, PAGE_H - 28, 100, 28, u"RB"));
    return form;
}

}  // namespace

// Appends without clearing, so forms already in the list stay.
void DataShellGameMerchantForms(std::vector<DataForm> *forms) {
    forms->push_back(BuyForm());
    forms->push_back(RowForm(u"VnBuy-Item", false));
    forms->push_back(DetailForm(u"VnBuy-Item-Detail"));
    forms->push_back(SellForm());
    forms->push_back(RowForm(u"VnSell-Item", true));
    forms->push_back(DetailForm(u"VnSell-Item-Detail"));
}

const DataText *DataShellGameMerchantTexts(uint32_t *count) {
    // The comparison is by id alone and lets equal neighbours pass, so a repeated id would still
    // compile.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
