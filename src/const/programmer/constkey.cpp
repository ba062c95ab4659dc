/*
 * Turns key codes and game command codes into coded strings for display and supplies the default
 * key map. Both kinds share one number range: 0 to 116 are keys, 128 to 297 are commands, and the
 * codes between belong to neither. ConstKeyGetName takes any code and passes commands on to
 * ConstKeyGetCommandName, which, like ConstKeyGetDescription, asserts that it is given a command.
 * Members of numbered groups carry their number as a text parameter, worked out from the code by
 * small range tables.
 */
#include "const/programmer/constkey.h"

#include <array>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osinput.h"
#include "const/constids.h"

namespace {
// Tags for TextEncode's argument list: each goes before the value it describes, and
// TEXT_PARAM_NONE ends the list.
constexpr uint32_t PARAM_NUMBER1 = 1;
constexpr uint32_t PARAM_NUMBER2 = 2;
constexpr uint32_t PARAM_LITERAL = 7;

// ---- Data: the string ids of keys and commands, the text that shows a
// key's own character, and the default bindings are placeholders until the
// game's data replaces them.
constexpr uint32_t KEY_CHAR_TEXT = 86999;
constexpr std::array<uint32_t, CONST_KEY_KEYBOARD> BuildKeyNames() {
    std::array<uint32_t, CONST_KEY_KEYBOARD> ids{};
    for (uint32_t i = 0; i < CONST_KEY_KEYBOARD; ++i)
        ids[i] = 86000 + i;
    return ids;
}
constexpr std::array<uint32_t, CONST_KEY_KEYBOARD> s_keyName = BuildKeyNames();

// Position 0 stands for CONST_KEY_FIRST. The 170 ids run from 86200 to 86369, clear of the
// descriptions that start at 86400.
constexpr std::array<uint32_t, CONST_KEY_TERM - CONST_KEY_FIRST> BuildKeyInfo() {
    std::array<uint32_t, CONST_KEY_TERM - CONST_KEY_FIRST> ids{};
    for (uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = 86200 + i;
    return ids;
}
constexpr std::array<uint32_t, CONST_KEY_TERM - CONST_KEY_FIRST> s_keyInfo = BuildKeyInfo();
constexpr uint32_t KEY_DESCRIPTION_FIRST = 86400;

// The default key map: the action bound to each key, or the key itself
// where none is. Key 116 is the value of keys that are taken but do nothing.
struct KeyRun {
    // Both ends are included, so first equals last for a single key.
    uint32_t first, last, action;
};
constexpr KeyRun s_defaultRuns[] = {
    {0, 0, 137},    {1, 1, 148},    {2, 2, 208},    {3, 3, 160},    {4, 4, 147},    {9, 9, 175},
    {10, 10, 158},  {13, 13, 149},  {14, 14, 195},  {15, 15, 192},  {16, 16, 174},  {17, 17, 161},
    {18, 18, 190},  {20, 20, 136},  {21, 21, 128},  {22, 22, 149},  {28, 28, 172},  {29, 29, 162},
    {30, 30, 163},  {31, 31, 173},  {32, 32, 129},  {33, 33, 130},  {34, 34, 131},  {35, 35, 132},
    {36, 36, 178},  {37, 37, 179},  {38, 38, 180},  {39, 39, 181},  {40, 40, 184},  {41, 41, 228},
    {42, 42, 141},  {43, 43, 135},  {44, 47, 116},  {49, 49, 164},  {50, 50, 165},  {51, 51, 166},
    {52, 52, 167},  {53, 53, 168},  {54, 54, 169},  {55, 55, 170},  {56, 56, 171},  {58, 64, 116},
    {65, 65, 162},  {66, 66, 194},  {67, 67, 147},  {68, 68, 163},  {69, 69, 146},  {70, 70, 160},
    {71, 71, 186},  {72, 72, 138},  {73, 73, 139},  {74, 74, 218},  {75, 75, 143},  {76, 76, 142},
    {77, 77, 140},  {78, 78, 185},  {79, 79, 189},  {80, 80, 191},  {81, 81, 145},  {82, 82, 183},
    {83, 83, 172},  {84, 84, 159},  {85, 85, 182},  {86, 86, 188},  {87, 87, 173},  {88, 88, 177},
    {89, 89, 253},  {90, 90, 144},  {105, 105, 136}, {107, 109, 116}, {112, 112, 116}, {113, 113, 187},
    {114, 114, 116}, {115, 115, 187},
};
// Key 5 is in no run and stays 5, while keys 44 to 47 all become 116. Commands start at 128, so an
// unbound key's own code cannot be mistaken for one.
constexpr std::array<uint32_t, CONST_KEY_DEFAULT_BINDINGS> BuildBindings() {
    std::array<uint32_t, CONST_KEY_DEFAULT_BINDINGS> map{};
    for (uint32_t key = 0; key < CONST_KEY_DEFAULT_BINDINGS; ++key)
        map[key] = key;
    // The runs must come after the identity fill, which would otherwise wipe them out. A run
    // reaching past key 116 would write outside the array, which a constant expression does not
    // allow, so it would not compile.
    for (const KeyRun &run : s_defaultRuns)
        for (uint32_t key = run.first; key <= run.last; ++key)
            map[key] = run.action;
    return map;
}
constexpr std::array<uint32_t, CONST_KEY_DEFAULT_BINDINGS> s_bindings = BuildBindings();

// Numbered command groups taking one number: {first, last, subtrahend}.
struct OneNumber {
    uint32_t first;
    uint32_t last;
    // Subtracted from the code to get the number shown. It is often first - 1, so that counting
    // starts at 1, but 198 - 189 starts its group at 9.
    uint32_t base;
};
constexpr OneNumber s_oneNumber[] = {{129, 132, 128}, {150, 157, 149}, {164, 171, 163}, {180, 181, 179},
                                     {198, 201, 189}};
// Groups of eight taking a position and the group number.
constexpr uint32_t s_twoNumbers[] = {229, 237, 245, 262, 270, 278, 286};

// Keys 32 to 43 are numbered 1 to 12, keys 95 to 104 are numbered 0 to 9, and keys 107 to 111 are
// numbered 1 to 5.
constexpr OneNumber s_keyNumbers[] = {{32, 43, 31}, {95, 104, 95}, {107, 111, 106}};
}  // namespace

// Points into the constant table, so the caller must not free it and needs a copy of its own to
// change bindings.
const uint32_t *ConstKeyGetDefaultBindings() {
    return s_bindings.data();
}

const CodedString *ConstKeyGetCommandName(uint32_t key) {
    ASSERTMSG(key >= CONST_KEY_FIRST, "key >= CONST_KEY_FIRST");
    ASSERTMSG(key < CONST_KEY_TERM, "key < CONST_KEY_TERM");
    uint32_t stringId = s_keyInfo[key - CONST_KEY_FIRST];
    for (const OneNumber &g : s_oneNumber)
        if (key >= g.first && key <= g.last)
            return TextEncode(stringId, PARAM_NUMBER1, key - g.base, TEXT_PARAM_NONE);
    // Command 264 falls in the group starting at 262, the fourth in the list, so it gets position
    // 3 and group number 4. Commands 253 to 261 lie between two groups and get the plain id.
    for (uint32_t group = 0; group < arrsize(s_twoNumbers); ++group) {
        uint32_t first = s_twoNumbers[group];
        if (key >= first && key < first + 8)
            return TextEncode(stringId, PARAM_NUMBER1, key - first + 1, PARAM_NUMBER2, group + 1, TEXT_PARAM_NONE);
    }
    return TextEncodeId(stringId);
}

const CodedString *ConstKeyGetName(uint32_t key) {
    if (key >= CONST_KEY_KEYBOARD) {
        // Codes between the keyboard and the commands, and past the commands,
        // come from stored bindings and have no name.
        if (key < CONST_KEY_FIRST || key >= CONST_KEY_TERM)
            return TextEncodeId(CONST_TEXT_NONE);
        return ConstKeyGetCommandName(key);
    }
    // Keys 91 to 106 skip the character lookup, so 95 to 104 keep their numbered names whatever
    // character the platform gives them.
    if (key < 91 || key > 106) {
        // The platform layer's InputKeyGetChar.
        uint32_t c = OsInputKeyToChar(key);
        // Control codes, the space and delete show nothing readable, so such keys fall through to
        // their names, as they do when c is 0. Codes from 0x10000 up need two UTF-16 units and
        // would not fit the single char16_t.
        if (c > 32 && c != 127 && c < 0x10000) {
            char16_t text[2] = {char16_t(c), 0};
            return TextEncode(KEY_CHAR_TEXT, PARAM_LITERAL, text, TEXT_PARAM_NONE);
        }
    }
    // Keys 32 to 43 and 107 to 111 get here only when the lookup above gave no usable character.
    for (const OneNumber &g : s_keyNumbers)
        if (key >= g.first && key <= g.last)
            return TextEncode(s_keyName[key], PARAM_NUMBER1, key - g.base, TEXT_PARAM_NONE);
    return TextEncodeId(s_keyName[key]);
}

const CodedString *ConstKeyGetDescription(uint32_t action) {
    ASSERTMSG(action >= CONST_KEY_FIRST, "action >= CONST_KEY_FIRST");
    ASSERTMSG(action < CONST_KEY_TERM, "action < CONST_KEY_TERM");
    // Action 130 gives 86400 + 130 - 128 = 86402.
    return TextEncodeId(KEY_DESCRIPTION_FIRST + action - CONST_KEY_FIRST);
}
