// Stand-in of the agent view's interaction mark of a character, which the
// core actions read before the view keeps one.
#pragma once
#include <cstdint>

bool GmNbAvCharHasInteractionMark(uint32_t agent);
void GmNbItemsSetInteractionMark(uint32_t agent, bool on);
// Clears every test setting above.
void GmNbItemsReset();
