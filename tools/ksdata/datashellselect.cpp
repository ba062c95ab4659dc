// The character-select page's data: its form and the English texts it
// shows (buttons, the slot count, the sort orders, the friend-list
// statuses of the next play). The account's buttons (Log Out, Account,
// Store) share the bottom left.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataText TEXTS[] = {
    {447, u"Create"},
    {449, u"Account"},
    {450, u"Log Out"},
    {451, u"Play"},
    {452, u"Choose a Character"},
    {453, u"Store"},
    {33901, u"Custom order"},
    {33903, u"Name"},
    {34767, u"PvP characters first"},
    {36213, u"Sort by"},
    {41843, u"%num2% of %num1% character slot[s] used"},
    {71968, u"Away"},
    {71969, u"Busy"},
    {71970, u"Offline"},
    {71971, u"Online"},
    {87533, u"Rename"},
};

}  // namespace

void DataShellSelectForms(std::vector<DataForm> *forms) {
    // The cards along the bottom, the info panel and the play status on the
    // right, the sort panel top left; the buttons of one row share a place
    // (the pairs with and without a selection are never shown together).
    forms->push_back(
        {u"UiCharSelect",
         u"1024,768",
         {Control(u"Title", 0, 16, 1024, 40, u"LRT"), Control(u"Sort", 16, 72, 320, 28, u"LT"),
          Control(u"Info", 744, 72, 264, 220, u"RT"), Control(u"StatusOverride", 744, 300, 264, 24, u"RT"),
          Control(u"SlotCount", 16, 420, 320, 20, u"LB"), Control(u"Selector", 0, 448, 1024, 256, u"LRB"),
          Control(u"Logout", 16, 720, 140, 32, u"LB"), Control(u"EditAcct", 164, 720, 140, 32, u"LB"),
          Control(u"Store", 312, 720, 104, 32, u"LB"),
          Control(u"CharRename", 424, 720, 140, 32, u"RB"), Control(u"CharDelete", 572, 720, 140, 32, u"RB"),
          Control(u"CharCreate", 720, 720, 140, 32, u"RB"), Control(u"CharCreateNoChar", 720, 720, 140, 32, u"RB"),
          Control(u"Play", 868, 720, 140, 32, u"RB"), Control(u"PlayNoChar", 868, 720, 140, 32, u"RB")}});
}

const DataText *DataShellSelectTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
