// Key and game-command names and the default key bindings.
#pragma once
#include <cstdint>

#include "const/neighbours/nbtext.h"

inline constexpr uint32_t CONST_KEY_KEYBOARD = 117;
inline constexpr uint32_t CONST_KEY_FIRST = 128;
inline constexpr uint32_t CONST_KEY_TERM = 298;
inline constexpr uint32_t CONST_KEY_DEFAULT_BINDINGS = 117;

struct ConstKeyBinding {
    uint32_t key;
    uint32_t command;
};

const ConstKeyBinding *ConstKeyGetDefaultBindings(uint32_t *count);
CodedString ConstKeyGetCommandName(uint32_t key);
CodedString ConstKeyGetName(uint32_t key);
