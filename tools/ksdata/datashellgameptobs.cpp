// Data of the observer party views, the battle guide and the minion roster:
// the English texts of their buttons, titles, battle entries and groups.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Holds the observer views' texts as one constant table in ascending id order and hands it out as
// a pointer with a count. The ids have gaps, as from 59792 to 59795, so an entry's position can't
// be worked out from its id. Several ids share one wording, such as 59807 and 59811, yet remain
// separate entries. The %str1% and %num1% marks are stored as they stand; nothing here fills them
// in.
constexpr DataText TEXTS[] = {
    {1234, u"Open another party window"},
    {59780, u"Choose a Battle"},
    {59783, u"Enter Tournament"},
    {59784, u"Register Team"},
    {59785, u"Random Arena"},
    {59786, u"Fight beside strangers against another team."},
    {59787, u"Random Battle"},
    {59788, u"Fight beside strangers against another team."},
    {59789, u"Team Arena"},
    {59790, u"Bring your own party against another."},
    {59791, u"%str1%"},
    {59792, u"%str1%: %num1% teams wait."},
    {59795, u"%str1%"},
    {59796, u"Round %num1%, %num2% left. Ticket: %str1%."},
    {59797, u"%str1%"},
    {59798, u"Register your team for this tournament."},
    {59801, u"%str1%"},
    {59802, u"Round %num1%, %num2% left. Ticket: %str1%."},
    {59803, u"%str1%"},
    {59804, u"Register your team for this tournament."},
    {59805, u"Named Team"},
    {59806, u"Enter under a party name of your own."},
    {59807, u"%str1%"},
    {59808, u"Join the battle of %str1%."},
    {59809, u"Named Team"},
    {59810, u"Enter under a party name of your own."},
    {59811, u"%str1%"},
    {59812, u"Join the battle of %str1%."},
    {59813, u"Party name:"},
    {59814, u"Team name:"},
    {59871, u"Join Battle"},
    {59872, u"Team Battle"},
    {59873, u"Bring your own party against another."},
    {59874, u"%str1%"},
    {59875, u"%str1%: %num1% teams wait."},
    {59892, u"Guild Battle"},
    {59893, u"Fight for your guild."},
    {61770, u"Battles"},
    {61771, u"Team Battles"},
    {63135, u"Tournament"},
    {63136, u"The tournament is not open yet."},
    {63137, u"Tournament"},
    {63138, u"The tournament is not open yet."},
    {63140, u"Enter"},
    {63141, u"Tournament Info"},
    {63142, u"Register for %str1%?"},
    {63143, u"Register your team for %str1%?"},
    {88052, u"Minions"},
    {94075, u"Spirits"},
};

}  // namespace

const DataText *DataShellGamePtObsTexts(uint32_t *count) {
    // Checked at compile time: a new entry placed below a higher id stops the build. Equal
    // neighbouring ids would pass, since neither is less than the other.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    // The table has static storage, so the pointer stays valid after the call and must not be
    // freed.
    return TEXTS;
}
