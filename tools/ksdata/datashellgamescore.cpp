// Data of the score chart window: the form "ScoreChart" and the English
// texts of its score types.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataText TEXTS[] = {
    {53227, u"Kills"},
    {53228, u"Deaths"},
    {53736, u"Score"},
};

DataForm ChartForm() {
    DataForm form{u"ScoreChart", u"512,300", {}};
    auto &c = form.controls;
    c.push_back(Control(u"ScoreDroplist", 0, 0, 160, 24, u"LT"));
    c.push_back(Control(u"History", 0, 28, 512, 256, u"LRTB"));
    c.push_back(Control(u"Scrollbar", 0, 284, 512, 16, u"LRB"));
    return form;
}

}  // namespace

void DataShellGameScoreForms(std::vector<DataForm> *forms) {
    forms->push_back(ChartForm());
}

const DataText *DataShellGameScoreTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
