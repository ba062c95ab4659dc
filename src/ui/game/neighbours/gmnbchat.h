// Stand-in of the mission client's answer whether the current map takes
// any character set.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Whether chat in the current map may use any character set (true unless a
// test says otherwise).
bool MissionCliMapAllowsAnyScript();
void GmNbChatSetMapAllowsAnyScript(bool allows);
