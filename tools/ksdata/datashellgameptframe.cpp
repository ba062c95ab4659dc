// Data of the party window frame: the English texts of its titles and of
// a game party's name with its number.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr DataText TEXTS[] = {
    {1207, u"Party"},
    {2655, u"%str1% (%num1%)"},
    {52068, u"Party (%num1%/%num2%)"},
};

}  // namespace

const DataText *DataShellGamePtframeTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
