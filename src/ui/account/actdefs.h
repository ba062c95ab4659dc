// What the account screens' files share: the calls one screen makes into
// another. Each is defined in the file of the screen that owns it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

#include "base/os/ostime.h"

// The 100-ns UTC time of a date and time of day (the day of the week is not
// read); 0 when the date does not exist. Lives beside OsTimeToDesc.
uint64_t OsTimeFromDesc(const OsTimeDesc &desc);
