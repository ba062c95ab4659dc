// What the character-select page tells its selector, mirrored for tests:
// a class pushed on the selector keeps the card names in order from the
// page's messages (add, clear, remove, rename) and the selected name.
#pragma once
#include <string>

#include "engine/frame/frmsg.h"

// Starts watching the selector (once per frame; call before the page's first
// message to it, e.g. on its first notification 9) with an empty mirror.
void CharSelectTestWatchSelector(FrameId selector);
// "name|name||..." then " @index" of the selected card (-1 for none).
std::string CharSelectTestCards();
