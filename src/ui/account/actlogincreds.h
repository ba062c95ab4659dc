// The credentials page of the login dialog and its login-name edit, which
// shows and sends the territory's login suffix behind the typed name.
// Declarations in ui/account/actdefs.h.
#pragma once
#include <cstdint>

// The login suffix of a suffix territory (1, 3, 4, 5 or 6), null for others.
const char16_t *ActLoginSuffixText(uint32_t suffixTerritory);
// The suffix territory for a chosen login-territory index (3: none), the
// text language and the login server's territory (-1 unknown); 7 = none.
uint32_t ActLoginSuffixTerritory(uint32_t territoryIndex, uint32_t language, int32_t serverTerritory);
