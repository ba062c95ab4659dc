// The observe UI context: made, emptied and freed with the other per-game
// UI contexts; it holds nothing yet.
#pragma once

void ObContextCreate();
void ObContextDestroy();
void ObContextReset();
bool ObContextExists();
