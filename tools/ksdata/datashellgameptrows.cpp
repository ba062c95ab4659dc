// The party roster's invitation row forms and the English texts of the
// player, hero and invitation rows. An invitation row is one line: the
// leader's name across it, with the member count at its right end while the
// party has more than one member; the selection highlight lies under all.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr auto Control = DataFormControlMake;

constexpr DataText TEXTS[] = {
    {1221, u"(%num1%)"},
    {1222, u"%str1% %str2%"},
    {50539, u"Add a hero"},
    {50540, u"    %str1% %str2%"},
    {65933, u"Ready"},
    {68603, u"Not ready"},
};

}  // namespace

void DataShellGamePtRowsForms(std::vector<DataForm> *forms) {
    forms->push_back({u"PartyEntry",
                      u"200,20",
                      {
                          Control(u"Selection", 0, 0, 200, 20, u"LRTB"),
                          Control(u"NameProf", 4, 0, 156, 20, u"LRT"),
                          Control(u"TxtCount", 164, 0, 32, 20, u"RT"),
                      }});
    forms->push_back({u"PartyEntry-NoCount",
                      u"200,20",
                      {
                          Control(u"Selection", 0, 0, 200, 20, u"LRTB"),
                          Control(u"NameProf", 4, 0, 192, 20, u"LRT"),
                      }});
}

const DataText *DataShellGamePtRowsTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
