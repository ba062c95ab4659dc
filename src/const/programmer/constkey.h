// Key and game-command names and the default key bindings.
#pragma once
#include <cstdint>

#include "engine/text/textapi.h"

inline constexpr uint32_t CONST_KEY_KEYBOARD = 117;
inline constexpr uint32_t CONST_KEY_FIRST = 128;
inline constexpr uint32_t CONST_KEY_TERM = 298;
inline constexpr uint32_t CONST_KEY_DEFAULT_BINDINGS = 117;

// The default key map: CONST_KEY_DEFAULT_BINDINGS entries indexed by key
// code, each the action bound to the key or the key itself when unbound.
const uint32_t *ConstKeyGetDefaultBindings();
const CodedString *ConstKeyGetCommandName(uint32_t key);
const CodedString *ConstKeyGetName(uint32_t key);
// What an action (CONST_KEY_FIRST .. CONST_KEY_TERM - 1) does.
const CodedString *ConstKeyGetDescription(uint32_t action);
