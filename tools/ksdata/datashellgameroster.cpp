// The mercenary roster's form and the English texts of the rosters and the
// deck builder. The roster's client area: the portrait row across the top,
// the large preview at the left, the slot's information, the voice choice
// and the create button at the right, dismiss and cancel at the bottom.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataText TEXTS[] = {
    {35886, u"Skills"},
    {43669, u"Skills can only be changed in towns and outposts."},
    {43670, u"There are no skills to choose from."},
    {44160, u"%str1%'s Skills"},
    {44161, u"Secondary Profession:"},
    {44162, u"%str1%/%str2%"},
    {51772, u"%str1% - %str2%"},
    {57737, u"Attributes (%num1% of %num2% points left)"},
    {58888, u"Empty slot"},
    {58889, u"<c=@Label>%str1%</c><br>%str2%"},
    {78940, u"Empty slot (locked in this mission)"},
    {78941, u"The skills of this mission are chosen for you."},
    {78942, u"Mission Skills"},
    {82871, u"A sealed deck has been dealt to you."},
    {93646, u"To dismiss this mercenary, type its name: %str1%"},
    {93650, u"Create"},
    {93651, u"Dismiss"},
    {93655, u"Mercenaries"},
    {93733, u"Your character already serves as a mercenary."},
    {93734, u"Create a mercenary from your current character: choose its voice and press Create."},
    {93735, u"Voice 1"},
    {93751, u"Voice 2"},
    {93767, u"Voice 3"},
    {93783, u"Voice 4"},
    {93799, u"Voice 5"},
    {93815, u"Voice 6"},
    {93831, u"Voice 7"},
    {93847, u"Voice 8"},
    {93863, u"Voice 9"},
    {93879, u"Voice 10"},
    {93895, u"Voice 13"},
    {93911, u"Voice 14"},
    {93927, u"Voice 11"},
    {93943, u"Voice 12"},
};

}  // namespace

void DataShellGameRosterForms(std::vector<DataForm> *forms) {
    forms->push_back({u"GmView-MercenaryRoster",
                      u"480,440",
                      {
                          Control(u"RosterPicker", 0, 0, 480, 96, u"LRT"),
                          Control(u"Preview", 0, 104, 220, 300, u"LTB"),
                          Control(u"InfoText", 232, 104, 248, 72, u"LRT"),
                          Control(u"CostText", 232, 184, 180, 24, u"LT"),
                          Control(u"SpinnerChatter", 416, 184, 24, 24, u"LT"),
                          Control(u"Random", 232, 216, 120, 24, u"LT"),
                          Control(u"Apply", 232, 416, 120, 24, u"RB"),
                          Control(u"Cancel", 360, 416, 120, 24, u"RB"),
                      }});
}

const DataText *DataShellGameRosterTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
