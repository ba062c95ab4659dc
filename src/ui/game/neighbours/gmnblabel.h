// Stand-in of the mission caption label the cut-scene effects show: a plain
// child frame at the code given, recorded with its texts' presence and time.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Replaces the parent's child of that code with a label showing the two
// coded texts (either may be null) for the given seconds.
FrameId GmNbLabelShow(FrameId parent, int32_t code, const char16_t *first, const char16_t *second, float seconds);
