// What the account screens' files share: the calls one screen makes into
// another. Each is defined in the file of the screen that owns it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
