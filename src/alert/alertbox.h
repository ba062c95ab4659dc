// Alert boxes for when the renderer cannot show anything (the graphics
// device could not start, failed, or could not restore the earlier video
// settings): plain windows of the dialog toolkit with the message, a link
// to a help page and OK, or Yes and No.
#pragma once
#include <cstdint>

// Runs modally until OK or the close box.
void AlertShow(const char16_t *message, uint32_t urlId);
// True when Yes closed it; No and the close box give false.
bool AlertAsk(const char16_t *message, const char16_t *question, uint32_t urlId);

// Called before the help page opens while a graphics device exists, to
// minimise its window (null: none).
void AlertSetMinimizeProc(void (*proc)());
