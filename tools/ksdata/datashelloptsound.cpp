// The sound and key-binding pages of the options window and the game
// masters' dialogs: the English texts they show.
#include <algorithm>
#include <iterator>

#include "ksdata/datashell.h"

namespace {

constexpr DataText TEXTS[] = {
    {20, u"Assign"},
    {21, u"Remove"},
    {22, u"Restore Defaults"},
    {41, u"The quick brown fox jumps over the lazy dog."},
    {164, u"Currently: %str1%"},
    {165, u"Unassigned"},
    {167, u"Actions"},
    {168, u"Press a key"},
    {169, u"Keys for this action"},
    {481, u"Dynamic music cannot be used."},
    {482, u"Dynamic music is ready."},
    {483, u"Dynamic music is playing."},
    {1410, u"Sound"},
    {1411, u"Background Volume"},
    {1412, u"Effects Volume"},
    {1413, u"Music Volume"},
    {1414, u"Changes to the output take effect at once."},
    {38703, u"Key Bindings"},
    {38705, u"Dialog Volume"},
    {38706, u"Interface Volume"},
    {38707, u"Use hardware 3-D sound"},
    {38708, u"Use environmental effects"},
    {41930, u"Restore Defaults"},
    {41982, u"Undo Changes"},
    {50541, u"Higher quality plays more sounds at once."},
    {50542, u"Sound Quality"},
    {50543, u"Mute sound while the game is in the background"},
    {78870, u"Master Volume"},
    {83470, u"Speakers: %str1%"},
    {83471, u"Unknown"},
    {83472, u"Mono"},
    {83473, u"Stereo"},
    {83474, u"Quadraphonic"},
    {83475, u"Surround"},
    {83476, u"Optimise for stereo speakers"},
};

}  // namespace

const DataText *DataShellOptSoundTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    *count = uint32_t(std::size(TEXTS));
    return TEXTS;
}
