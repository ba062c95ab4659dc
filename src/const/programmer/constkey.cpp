#include "const/programmer/constkey.h"

#include <array>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osinput.h"
#include "const/constids.h"

namespace {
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

constexpr std::array<uint32_t, CONST_KEY_TERM - CONST_KEY_FIRST> BuildKeyInfo() {
    std::array<uint32_t, CONST_KEY_TERM - CONST_KEY_FIRST> ids{};
    for (uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = 86200 + i;
    return ids;
}
constexpr std::array<uint32_t, CONST_KEY_TERM - CONST_KEY_FIRST> s_keyInfo = BuildKeyInfo();

constexpr std::array<ConstKeyBinding, CONST_KEY_DEFAULT_BINDINGS> BuildBindings() {
    std::array<ConstKeyBinding, CONST_KEY_DEFAULT_BINDINGS> b{};
    for (uint32_t i = 0; i < CONST_KEY_DEFAULT_BINDINGS; ++i)
        b[i] = {i, CONST_KEY_FIRST + i};
    return b;
}
constexpr std::array<ConstKeyBinding, CONST_KEY_DEFAULT_BINDINGS> s_bindings = BuildBindings();

// Numbered command groups taking one number: {first, last, subtrahend}.
struct OneNumber {
    uint32_t first;
    uint32_t last;
    uint32_t base;
};
constexpr OneNumber s_oneNumber[] = {{129, 132, 128}, {150, 157, 149}, {164, 171, 163}, {180, 181, 179},
                                     {198, 201, 189}};
// Groups of eight taking a position and the group number.
constexpr uint32_t s_twoNumbers[] = {229, 237, 245, 262, 270, 278, 286};

constexpr OneNumber s_keyNumbers[] = {{32, 43, 31}, {95, 104, 95}, {107, 111, 106}};
}  // namespace

const ConstKeyBinding *ConstKeyGetDefaultBindings(uint32_t *count) {
    *count = CONST_KEY_DEFAULT_BINDINGS;
    return s_bindings.data();
}

CodedString ConstKeyGetCommandName(uint32_t key) {
    ASSERTMSG(key >= CONST_KEY_FIRST, "key >= CONST_KEY_FIRST");
    ASSERTMSG(key < CONST_KEY_TERM, "key < CONST_KEY_TERM");
    uint32_t stringId = s_keyInfo[key - CONST_KEY_FIRST];
    for (const OneNumber &g : s_oneNumber)
        if (key >= g.first && key <= g.last)
            return TextEncode(stringId, PARAM_NUMBER1, key - g.base, TEXT_PARAM_END);
    for (uint32_t group = 0; group < arrsize(s_twoNumbers); ++group) {
        uint32_t first = s_twoNumbers[group];
        if (key >= first && key < first + 8)
            return TextEncode(stringId, PARAM_NUMBER1, key - first + 1, PARAM_NUMBER2, group + 1, TEXT_PARAM_END);
    }
    return TextEncodeId(stringId);
}

CodedString ConstKeyGetName(uint32_t key) {
    if (key >= CONST_KEY_KEYBOARD) {
        // Codes between the keyboard and the commands, and past the commands,
        // come from stored bindings and have no name.
        if (key < CONST_KEY_FIRST || key >= CONST_KEY_TERM)
            return TextEncodeId(CONST_TEXT_NONE);
        return ConstKeyGetCommandName(key);
    }
    if (key < 91 || key > 106) {
        // The platform layer's InputKeyGetChar.
        uint32_t c = OsInputKeyToChar(key);
        if (c > 32 && c != 127 && c < 0x10000) {
            char16_t text[2] = {char16_t(c), 0};
            return TextEncode(KEY_CHAR_TEXT, PARAM_LITERAL, text, TEXT_PARAM_END);
        }
    }
    for (const OneNumber &g : s_keyNumbers)
        if (key >= g.first && key <= g.last)
            return TextEncode(s_keyName[key], PARAM_NUMBER1, key - g.base, TEXT_PARAM_END);
    return TextEncodeId(s_keyName[key]);
}
