// English texts of the skill list groups and entries: a group's header with
// its entry count and an entry's name followed by its tag.
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr DataText TEXTS[] = {
    {31485, u"%str1% (%str2%)"},
    {59833, u"%str1% (%num1%)"},
};

}  // namespace

const DataText *DataShellGameSkListGrpTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
