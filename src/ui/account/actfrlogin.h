// The login frame: the pre-game frame's first page, host of the login
// dialog and of the dialogs a log-in may need afterwards. Declarations in
// ui/account/actdefs.h.
#pragma once
#include <cstdint>

// The licence version an account of a territory must have accepted (0: no
// licence to accept); territories outside 0-6 have none.
uint32_t ActFrLoginEulaVersion(uint32_t territory);
