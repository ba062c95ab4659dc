// The sound and key-binding pages of the options window and the game
// masters' dialogs: the English texts they show.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "ksdata/datashell.h"

namespace {

// Joins a fixed table of English strings with numbered names made at run time, and returns both as
// one array in ascending id order. The first call builds the array in two static vectors, one
// owning the made strings and one holding the id and pointer pairs. Later calls return the same
// array.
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

// The names of the keys and actions and what each action does: plain
// numbered names in place of the game's own.
constexpr uint32_t KEY_NAME_FIRST = 86000;
// Key ids run from 86000 to 86116; more than 200 keys would run into the action names at 86200.
constexpr uint32_t KEYS = 117;
constexpr uint32_t ACTION_NAME_FIRST = 86200;
constexpr uint32_t ACTION_DESCRIPTION_FIRST = 86400;
constexpr uint32_t ACTION_FIRST = 128;
// The names take 86200 to 86369 and the descriptions 86400 to 86569, so more than 200 actions
// would make the two ranges overlap.
constexpr uint32_t ACTIONS = 170;
constexpr uint32_t KEY_CHAR = 86999;  // a printable key shows its character

}  // namespace

const DataText *DataShellOptSoundTexts(uint32_t *count) {
    static_assert(std::is_sorted(std::begin(TEXTS), std::end(TEXTS),
                                 [](const DataText &a, const DataText &b) { return a.id < b.id; }));
    // Owns the characters that the made entries of s_texts point to, so it must stay unchanged
    // once those pointers are taken.
    static std::vector<std::u16string> s_names;
    static std::vector<DataText> s_texts;
    if (s_texts.empty()) {
        auto number = [](uint32_t n) {
            const std::string digits = std::to_string(n);
            return std::u16string(digits.begin(), digits.end());
        };
        s_names.reserve(KEYS + 2 * ACTIONS + 1);
        std::vector<uint32_t> ids;
        for (uint32_t k = 0; k < KEYS; ++k) {
            s_names.push_back(u"Key " + number(k));
            ids.push_back(KEY_NAME_FIRST + k);
        }
        for (uint32_t a = 0; a < ACTIONS; ++a) {
            // The number shown starts at 128 while the id counts from zero: a = 2 gives "Action
            // 130" under id 86202.
            s_names.push_back(u"Action " + number(ACTION_FIRST + a));
            ids.push_back(ACTION_NAME_FIRST + a);
        }
        for (uint32_t a = 0; a < ACTIONS; ++a) {
            s_names.push_back(u"What action " + number(ACTION_FIRST + a) + u" does.");
            ids.push_back(ACTION_DESCRIPTION_FIRST + a);
        }
        s_names.push_back(u"%str1%");
        ids.push_back(KEY_CHAR);
        s_texts.assign(std::begin(TEXTS), std::end(TEXTS));
        // Pointers are taken only now that s_names has stopped growing, since a reallocation could
        // move short strings and leave earlier pointers dangling. Each name was pushed together
        // with its id, so index i matches in both.
        for (size_t i = 0; i < ids.size(); ++i)
            s_texts.push_back({ids[i], s_names[i].c_str()});
    }
    *count = uint32_t(s_texts.size());
    return s_texts.data();
}
