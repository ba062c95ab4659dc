// English texts of the trade window: its prompt, buttons, status lines, the
// accept confirmation and the chat reports.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Keeps the trade window's texts in one constant table, which its single function hands out
// together with the entry count.
constexpr DataText TEXTS[] = {
    {9, u", "},
    {19, u"Decline"},
    {35, u"Accept"},
    {1099, u"Trade with %str1%"},
    {1100, u"%str1% gave you: %str2%"},
    {1101, u"You gave %str1%: %str2%"},
    {1102, u"Change Offer"},
    {1103, u"%str1% is ready to trade."},
    {1104, u"%str1% offers:"},
    {1105, u"%str1% changed the offer (%num1% items)."},
    {1106, u"You offer:"},
    {1107, u"Submit Offer"},
    {1108, u"%str1% would like to trade with you."},
    {1109, u"View Trade"},
    {1110, u"These items carry extra details, check them first: %str1%"},
    {1113, u"The trade is over."},
    {40466, u"The offer has changed!"},
    {73528, u"%str1% is putting an offer together (%num1% items)."},
    {77619, u"These items become bound to you: %str1%"},
    {77620, u"Accept the trade?"},
};

}  // namespace

const DataText *DataShellGameTradeTexts(uint32_t *count) {
    // Stops the build when an entry is out of id order, so a new text has to go in at its place,
    // say 1111 between 1110 and 1113. Two entries with the same id would still pass, as equal
    // neighbours count as sorted.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
