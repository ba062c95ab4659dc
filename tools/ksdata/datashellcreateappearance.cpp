// The character-creation appearance pickers and the creation doll: their
// forms (default sizes; the frames lay their children out themselves) and
// the pickers' English labels.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr DataText TEXTS[] = {
    {415, u"Hair Style"},
    {416, u"Hair Color"},
    {417, u"Skin Color"},
    {419, u"Face"},
};

}  // namespace

void DataShellCreateAppearanceForms(std::vector<DataForm> *forms) {
    forms->push_back({u"CharCreate-AppearanceGroup", u"1024,768", {}});
    // Four columns of 73 and the label band: up to 16 choices.
    forms->push_back({u"CharCreate-AppearancePick", u"308,319", {}});
    forms->push_back({u"CharCreate-Doll", u"400,24", {}});
}

const DataText *DataShellCreateAppearanceTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
