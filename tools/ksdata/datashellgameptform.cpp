// Data of the formation panel: the English texts of its enter button and
// of the question it asks before entering with too small a party.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr DataText TEXTS[] = {
    {1214, u"Choose Mission"},
    {1223, u"%str1% asks for a party of %num1%. Your party has %num2%. Enter anyway?"},
    {31437, u"Enter Mission"},
    {36701, u"Start Challenge"},
    {61767, u"Enter Battle"},
    {61768, u"Lock Party"},
};

}  // namespace

const DataText *DataShellGamePtFormTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
