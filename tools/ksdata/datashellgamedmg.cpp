// English texts of the damage monitor's hit counter and the upkeep tip.
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr DataText TEXTS[] = {
    {704, u"Not a character"},
    {1114, u"Maintained by you"},
    {55319, u"x%num1%"},
};

}  // namespace

const DataText *DataShellGameDmgTexts(uint32_t *count) {
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
