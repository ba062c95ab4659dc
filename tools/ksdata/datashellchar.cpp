// The character-select screen's info panel and its delete and rename
// dialogs: their forms (default sizes; the frames lay their children out
// themselves) and English texts.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Holds the form and text tables for character info, deletion and renaming, handed out by two
// functions. DataShellCharForms appends to the caller's list, while DataShellCharTexts returns a
// pointer to this constant table, which must stay in rising id order.
constexpr DataText TEXTS[] = {
    {3, u"None"},
    {10, u""},  // grammatical endings: English needs none
    {11, u""},
    {444, u"Cancel"},
    {445, u"Rename"},
    {446, u"%str1% must be renamed before it can be played. Please choose a new name."},
    {448, u"Delete"},
    {455, u"Last seen: %str1%"},
    {456, u"Roleplaying character"},
    {457, u"PvP character"},
    {458, u"Level %num1%"},
    {460, u"This character's details will show once it has been played again."},
    {469, u"Type the name of %str1% to delete this character. This cannot be undone."},
    {511, u"Guild Hall"},
    {767, u"%str1%/%str2%"},
    {87530, u"Give %str1% a new name. Rename credits left: %num1%."},
    {87531, u"Type the character's current name:"},
    {87532, u"New name:"},
    {87733, u"No rename credit left"},
    {87734, u"A rename credit is available"},
    {87735, u"The name does not match"},
    {87736, u"The name matches"},
    {87755, u"Spend one rename credit on this new name?"},
};

}  // namespace

// Adds four forms after those already in the list. Their control lists are empty, so each form
// supplies just a name and a width and height.
void DataShellCharForms(std::vector<DataForm> *forms) {
    forms->push_back({u"UiCharInfo", u"256,220", {}});
    forms->push_back({u"DlgCharDelete", u"360,170", {}});
    forms->push_back({u"DlgCharRename", u"450,420", {}});
    forms->push_back({u"DlgCharPaidRename", u"450,560", {}});
}

const DataText *DataShellCharTexts(uint32_t *count) {
    // Checked while compiling, so an entry out of order stops the build. Equal ids pass, as only a
    // falling id counts as unsorted.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
