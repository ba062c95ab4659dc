// The quest log's entry form and the English texts of the log, its groups,
// its confirmation and its detail pages. An entry is one line: the
// selection highlight under it all and the quest's name inset from the left.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataText TEXTS[] = {
    {1116, u"Quest Log"},
    {1117, u"Abandon"},
    {1118, u"Abandon this quest?"},
    {1119, u"Quests can only be abandoned in a town or outpost."},
    {1120, u"Quests"},
    {1121, u"%str1% (Primary)"},
    {1122, u"Mission Objectives"},
    {1123, u"Current Mission: %str1%"},
    {1124, u"Primary Quests"},
    {1125, u"%str1%"},
    {1126, u"Location: %str1%"},
    {1127, u"Location: %str1%, %str2%"},
    {1128, u"Details"},
    {71288, u"%str1%"},
    {73947, u"This quest cannot be abandoned."},
    // The titles of the demo game server's two quests in the sample world
    // (ids past the maps' names).
    {98901, u"The Lost Shipment"},
    {98902, u"Wolves at the Gate"},
};

}  // namespace

void DataShellGameQuestForms(std::vector<DataForm> *forms) {
    forms->push_back({u"GmQuestLog-Entry",
                      u"240,18",
                      {
                          Control(u"Selection", 0, 0, 240, 18, u"LRTB"),
                          Control(u"TxtName", 4, 0, 232, 18, u"LRT"),
                      }});
}

const DataText *DataShellGameQuestTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
