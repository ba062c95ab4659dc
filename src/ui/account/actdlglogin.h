// The login dialog of the login frame and the page host that holds its
// credentials page. Declarations in ui/account/actdefs.h.
#pragma once
#include <cstdint>

// The realm territory the dialog's territory list selects for a text
// language and the login server's territory (-1 unknown).
int32_t ActDlgLoginRealmTerritory(uint32_t language, int32_t serverTerritory);
