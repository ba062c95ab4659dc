// The service window's shared parts: the item rows' forms ("VnItem" a
// single line, "VnItem-Detail" with the description under the name), the
// quantity picker's form and the English texts of the tabs, the picker's
// label and the transaction errors.
#include <algorithm>
#include <iterator>
#include <string>

#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

// A control that stretches down with its row and has no least height: a
// row placed shorter than the form (the collector's detail row is 104
// units) keeps its highlight and description inside it rather than hanging
// them over the buttons below, where they would take the buttons' clicks.
DataFormControl Stretching(const char16_t *name, int x, int y, int w, int h) {
    DataFormControl c = Control(name, x, y, w, h, u"LRTB");
    c.values.back() = std::u16string(1, u'0');  // GCC 12 at -O3 misreads assigning the literal
    return c;
}

constexpr DataText TEXTS[] = {
    {964, u"Buy"},
    {967, u"Cancel"},
    {968, u"Trophies"},
    {972, u"Craft"},
    {977, u"Customize"},
    {980, u"Guild Services"},
    {1008, u"Faction"},
    {1023, u"Register a Guild"},
    {1033, u"That guild name or tag is already in use."},
    {1034, u"You may not do that while in a party."},
    {1035, u"You already own that."},
    {1036, u"Guild Cape"},
    {1038, u"Skills"},
    {1044, u"Quantity:"},
    {1045, u"Sell"},
    {1049, u"Buy"},
    {1055, u"The price has changed. Ask for a new quote."},
    {1056, u"Sell"},
    {1064, u"The trader cannot take that many."},
    {1071, u"Items"},
    {1077, u"Skills"},
    {1083, u"You do not have enough gold."},
    {1084, u"The transaction could not be completed."},
    {1085, u"Your bags are full."},
    {1086, u"You do not have the items needed."},
    {1087, u"That item can no longer be offered."},
    {1088, u"You cannot carry that much gold."},
    {1089, u"The merchant cannot carry that much gold."},
    {1090, u"You do not have enough points."},
    {1091, u"That item cannot be customized."},
    {1092, u"Your storage is full."},
    {1093, u"That is not available to you yet."},
    {36206, u"Heroes"},
    {58765, u"Account Name"},
    {58770, u"That name is already in use."},
    {58771, u"That name is not allowed."},
};

}  // namespace

void DataShellGameVendorForms(std::vector<DataForm> *forms) {
    // Icon at the left, the name beside it; the highlight covers the row.
    forms->push_back({u"VnItem",
                      u"300,48",
                      {
                          Control(u"Selection", 0, 0, 300, 48, u"LRTB"),
                          Control(u"ImgItem", 0, 0, 39, 48, u"LT"),
                          Control(u"TxtName", 44, 0, 256, 48, u"LRT"),
                      }});
    forms->push_back({u"VnItem-Detail",
                      u"300,160",
                      {
                          Stretching(u"Selection", 0, 0, 300, 160),
                          Control(u"ImgItem", 0, 0, 39, 48, u"LT"),
                          Control(u"TxtName", 44, 0, 256, 48, u"LRT"),
                          Stretching(u"TxtDesc", 0, 52, 300, 108),
                      }});
    forms->push_back({u"VnQuantity",
                      u"200,24",
                      {
                          Control(u"TxtLabel", 0, 0, 80, 24, u"LT"),
                          Control(u"Edit", 84, 0, 96, 24, u"LRT"),
                          Control(u"Spinner", 184, 0, 16, 24, u"RT"),
                      }});
}

const DataText *DataShellGameVendorTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
