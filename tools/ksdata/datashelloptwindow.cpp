// The options window's data: the English texts of the window, its general
// page and its customisation page.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

// Supplies the fixed English strings of three related parts of one window as a single id-ordered
// table, returned by pointer and length. The strings are compile-time constants, and marks such as
// %num1% or %str2% are passed on unfilled. Ids 41930 and 41982 also stand in the sound table with
// the same words, so a change to either wording belongs in both places.
constexpr DataText TEXTS[] = {
    {758, u"Drag a window by its handle to move it, or by its edges to size it."},
    {760, u"Show these windows:"},
    {1346, u"Build %num1% (%str2%)"},
    {1377, u"Text language"},
    {1378, u"Chat filter"},
    {1379, u"Off"},
    {1380, u"Mild"},
    {1381, u"Strict"},
    {1392, u"Act on the clicked target"},
    {1393, u"Walk while both mouse buttons are held"},
    {1394, u"Invert the mouse's vertical axis"},
    {1405, u"Highlight the target"},
    {1415, u"Double-tap a movement key to run"},
    {1476, u"Show other players' name plates"},
    {1478, u"Show the target's name plate"},
    {2573, u"%str1% (preview)"},
    {31686, u"Floating text size"},
    {38697, u"General"},
    {38698, u"Interface"},
    {38699, u"Keys"},
    {38700, u"Graphics"},
    {38701, u"Sound"},
    {38702, u"General Options"},
    {38704, u"Arrange the Interface"},
    {40930, u"Texts in %str1% are not available in the store."},
    {41930, u"Restore Defaults"},
    {41982, u"Undo Changes"},
    {55110, u"Hide tips of skill hot keys"},
    {55111, u"Keep windows open on Escape"},
    {55297, u"Hide tips of skill effects"},
    {56289, u"Show skill names in floating text"},
    {56290, u"Speech language"},
    {56291, u"Same as the text"},
    {71289, u"%str1% - %str2%"},
    {73529, u"Pick a target when attacking"},
    {73530, u"Pick a target when talking"},
    {73953, u"Show the rating notice"},
    {76863, u"Concise skill descriptions"},
    {78225, u"Fade the tags of distant targets"},
    {78871, u"Lock the compass to the north"},
    {78873, u"Clock"},
    {78874, u"None"},
    {78875, u"12-hour"},
    {78876, u"24-hour"},
    {100269, u"Ignore whispers from strangers"},
    {100271, u"Time stamps in the chat"},
    {100272, u"Camera field of view"},
    {100273, u"Camera rotation speed"},
    {100286, u"Collapse bags in the inventory"},
    {100287, u"Show item rarity in the inventory"},
};

}  // namespace

// Stores the length through count without testing it, so the caller must pass a valid pointer.
const DataText *DataShellOptWindowTexts(uint32_t *count) {
    // Compares neighbours at compile time: placing 1394 before 1392, for example, would break the
    // build. The test is on ids alone, so the wording can change freely.
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    // Points at the constant table itself, not a copy, so each call gives the same address and
    // nothing has to be released.
    return TEXTS;
}
