// Data of the inventory's panels: the equipment panel "Inventory-Equipment"
// (doll in the middle, weapons and armour around it, the costume slots, cape
// and visibility controls below), the auxiliary bag "Inventory-Aux" and the
// weapon-set check boxes "Inventory-EquipSet".
#include "ksdata/datashell.h"

namespace {

// Builds three form descriptions, each a name, a "width,height" string and a list of controls
// given by name, position, size and anchor letters. The builders are private to this file; the one
// exported function runs them and appends the results to the caller's list. Nothing is kept
// between calls.
constexpr auto Control = DataFormControlMake;

DataForm EquipmentForm() {
    DataForm form{u"Inventory-Equipment", u"250,330", {}};
    auto &c = form.controls;
    // Covers the whole form, so its 250 by 330 has to change together with the size string above.
    c.push_back(Control(u"Background", 0, 0, 250, 330, u"LT"));
    c.push_back(Control(u"Doll", 66, 20, 118, 180, u"LT"));
    // The right column starts at 207 because 207 + 39 = 246 leaves the same 4 units at the edge as
    // the left one.
    c.push_back(Control(u"PrimaryHand", 4, 152, 39, 48, u"LT"));
    c.push_back(Control(u"SecondaryHand", 207, 152, 39, 48, u"LT"));
    c.push_back(Control(u"Helm", 4, 20, 39, 48, u"LT"));
    c.push_back(Control(u"ChestArmor", 4, 86, 39, 48, u"LT"));
    c.push_back(Control(u"Gloves", 207, 20, 39, 48, u"LT"));
    c.push_back(Control(u"LegArmor", 207, 86, 39, 48, u"LT"));
    c.push_back(Control(u"Boots", 106, 206, 39, 48, u"LT"));
    c.push_back(Control(u"Costume1", 4, 218, 39, 48, u"LT"));
    c.push_back(Control(u"Costume2", 207, 218, 39, 48, u"LT"));
    c.push_back(Control(u"Cape", 56, 218, 39, 48, u"LT"));
    // The visibility controls start 2 below the lower slots, which end at 218 + 48 = 266.
    c.push_back(Control(u"VisCape", 62, 268, 24, 24, u"LT"));
    c.push_back(Control(u"VisHelm", 155, 268, 24, 24, u"LT"));
    c.push_back(Control(u"VisCostume1", 12, 268, 24, 24, u"LT"));
    c.push_back(Control(u"VisCostume2", 214, 268, 24, 24, u"LT"));
    c.push_back(Control(u"Gold", 130, 302, 116, 24, u"RT"));
    c.push_back(Control(u"ConfigEquipSets", 4, 302, 90, 24, u"LT"));
    c.push_back(Control(u"SaveLoad", 98, 302, 24, 24, u"LT"));
    c.push_back(Control(u"PvpItem", 160, 0, 86, 18, u"RT"));
    return form;
}

DataForm AuxForm() {
    DataForm form{u"Inventory-Aux", u"170,130", {}};
    // Centred: (170 - 120) / 2 = 25 on either side.
    form.controls.push_back(Control(u"AcceptAll", 25, 104, 120, 24, u"LB"));
    return form;
}

DataForm EquipSetForm() {
    DataForm form{u"Inventory-EquipSet", u"220,130", {}};
    auto &c = form.controls;
    c.push_back(Control(u"Text", 4, 4, 212, 30, u"LT"));
    // Rows are 20 high in steps of 22.
    c.push_back(Control(u"CheckF1", 4, 38, 212, 20, u"LT"));
    c.push_back(Control(u"CheckF2", 4, 60, 212, 20, u"LT"));
    c.push_back(Control(u"CheckF3", 4, 82, 212, 20, u"LT"));
    c.push_back(Control(u"CheckF4", 4, 104, 212, 20, u"LT"));
    return form;
}

}  // namespace

void DataShellGameInvPanelsForms(std::vector<DataForm> *forms) {
    forms->push_back(EquipmentForm());
    forms->push_back(AuxForm());
    forms->push_back(EquipSetForm());
}
