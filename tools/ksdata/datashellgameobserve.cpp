// Data of the observer windows and the automated tournament window: the
// match card and entry forms ("ObGameCard", "ObGameEntry",
// "ObGameEntry-SpecialEvent") and their English texts.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Supplies the layout of a match card and of a list entry, the entry in a plain and a special
// event variant, together with a constant table of texts. The forms are built anew on each call
// and appended to the caller's list, while the texts are shared static data returned by pointer
// with their count. No call depends on an earlier one.
constexpr auto Control = DataFormControlMake;

// New entries go in at their id's place, not at the end, since the order is checked at compile
// time.
constexpr DataText TEXTS[] = {
    {743, u"Observer"},
    {827, u"Observe"},
    {828, u"Follow the action"},
    {829, u"Running: %str1%"},
    {831, u"Matches you can watch"},
    {832, u"No match can be watched now."},
    {833, u"vs."},
    {834, u"No opponent"},
    {835, u"%str1% vs. %str2%"},
    {2654, u"%str1% [%str2%]"},
    {2663, u"Events"},
    {2670, u"Event %num1%"},
    {50511, u"Next match in"},
    {50512, u"Watch matches in turn"},
    {59773, u"Tournaments"},
    {59774, u"View"},
    {59849, u"Record"},
    {59850, u"Wins"},
    {59851, u"Rank"},
    {59852, u"Score"},
    {59853, u"Record"},
    {59855, u"%num1% (%str1%)"},
    {59856, u"Teams of %num1%, %num2% rounds"},
    {59857, u"%num1%-%num2%-%num3%"},
    {59858, u"Parties"},
    {59860, u"Parties"},
    {59861, u"From %str1% on %str2% until %str3%"},
    {59862, u"At %str1% on %str2%"},
    {59879, u"Always open"},
    {61748, u"Teams of %num1%, %num2% stages"},
    {61749, u"Stage record"},
    {61750, u"Win record"},
    {61751, u"Wins, losses and draws"},
    {61752, u"Place in the tournament"},
    {61753, u"Points scored"},
    {61754, u"Status"},
    {61755, u"Where the team stands"},
    {61756, u"%str1% (%str2%)"},
    {61757, u"%str1% (seed %num1%)"},
    {61758, u"No party has registered."},
    {61759, u"No party plays in this bracket."},
    {61760, u"Registered"},
    {61761, u"Playing"},
    {62465, u"%str1%"},
    {63059, u"Bracket %num1%"},
    {63060, u"Bracket %num1% (yours)"},
    {63120, u"Automated Tournaments"},
    {63452, u"Fee: %num1% gold"},
    {63454, u"Group %num1%"},
    {63455, u"-"},
    {64051, u"Paired"},
    {64052, u"Opponents side by side"},
    {64053, u"List"},
    {64054, u"Parties one after another"},
    {64873, u"%str1%"},
    {65453, u"Registered"},
    {69946, u"Tickets: %num1% %str1%"},
    {73505, u"Parties: %str1%"},
    {73507, u"Remaining"},
    {73508, u"Out"},
    {73509, u"Out of the running"},
    {73510, u"Daily: %str1%"},
    {73511, u"Weekly: %str1%"},
    {88057, u"%str1%, %str2% and %str3%"},
};

DataForm CardForm() {
    DataForm form{u"ObGameCard", u"300,96", {}};
    auto &c = form.controls;
    c.push_back(Control(u"ImgMission", 0, 0, 64, 64, u"LT"));
    c.push_back(Control(u"TxtMission", 68, 0, 232, 20, u"LRT"));
    c.push_back(Control(u"TxtTime", 68, 20, 232, 20, u"LRT"));
    // The second team mirrors this one at the right edge: its tabard starts at 300 - 24 = 276, and
    // both tabards end at 44 + 48 = 92, inside the height of 96.
    c.push_back(Control(u"TabardTeam1", 68, 44, 24, 48, u"LT"));
    c.push_back(Control(u"TxtTeam1", 96, 44, 80, 20, u"LT"));
    c.push_back(Control(u"TxtVersus", 176, 44, 24, 20, u"LT"));
    // Anchored on both sides, unlike the first team's name, and 4 narrower so that it ends at 276,
    // where the tabard begins.
    c.push_back(Control(u"TxtTeam2", 200, 44, 76, 20, u"LRT"));
    c.push_back(Control(u"TabardTeam2", 276, 44, 24, 48, u"RT"));
    return form;
}

DataForm EntryForm(bool event) {
    // The flag picks the name and the height together; the selection's height below has to match
    // the same choice, 40 or 28.
    DataForm form{event ? u"ObGameEntry-SpecialEvent" : u"ObGameEntry", event ? u"280,40" : u"280,28", {}};
    auto &c = form.controls;
    c.push_back(Control(u"Select", 0, 0, 280, event ? 40 : 28, u"LRTB"));
    c.push_back(Control(u"Icon", 2, 2, 24, 24, u"LT"));
    // An event entry stacks two lines of 18, at 2 and 20, ending at 38 of 40. A plain entry has no
    // TxtEvent control at all, and its single line of 20 sits at 4, leaving 4 above and below in
    // 28.
    if (event) {
        c.push_back(Control(u"TxtEvent", 30, 2, 248, 18, u"LRT"));
        c.push_back(Control(u"TxtTitle", 30, 20, 248, 18, u"LRT"));
    } else {
        c.push_back(Control(u"TxtTitle", 30, 4, 248, 20, u"LRT"));
    }
    return form;
}

}  // namespace

void DataShellGameObserveForms(std::vector<DataForm> *forms) {
    forms->push_back(CardForm());
    forms->push_back(EntryForm(false));
    forms->push_back(EntryForm(true));
}

const DataText *DataShellGameObserveTexts(uint32_t *count) {
    // Runs at compile time, so a misplaced entry breaks the build and costs nothing when the
    // program runs.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    // The table has static storage: the pointer stays valid for the whole run and the caller must
    // not free it.
    return TEXTS;
}
