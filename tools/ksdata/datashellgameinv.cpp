// Data of the inventory window: the bag bar's form "Inventory-Bags" (five
// bag buttons of 39 x 48 in a row, 41 apart, and the trash can).
#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

DataForm BagsForm() {
    DataForm form{u"Inventory-Bags", u"250,52", {}};
    auto &c = form.controls;
    c.push_back(Control(u"Slot1", 4, 2, 39, 48, u"LT"));
    c.push_back(Control(u"Slot2", 45, 2, 39, 48, u"LT"));
    c.push_back(Control(u"Slot3", 86, 2, 39, 48, u"LT"));
    c.push_back(Control(u"Slot4", 127, 2, 39, 48, u"LT"));
    c.push_back(Control(u"Slot5", 168, 2, 39, 48, u"LT"));
    c.push_back(Control(u"Trash", 214, 10, 32, 32, u"RT"));
    return form;
}

}  // namespace

void DataShellGameInvForms(std::vector<DataForm> *forms) {
    forms->push_back(BagsForm());
}
