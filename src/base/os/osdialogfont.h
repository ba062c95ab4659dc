// Text of the dialog windows: DejaVu faces rendered with FreeType into the
// windows' 24-bit buffers.
#pragma once
#include <cstddef>
#include <cstdint>

struct OsDialogFont;

// Null when no renderer or face is available.
OsDialogFont *OsDialogFontCreate(int pixelHeight, bool bold, bool underline);
void OsDialogFontDestroy(OsDialogFont *font);
unsigned OsDialogFontMeasure(OsDialogFont *font, const char16_t *text, size_t count);
int OsDialogFontAscent(OsDialogFont *font);
int OsDialogFontLineHeight(OsDialogFont *font);
// Blends the text into a top-down buffer of 3-byte pixels (blue, green, red)
// with its baseline at y, inside clip {left, top, right, bottom}.
void OsDialogFontDraw(OsDialogFont *font, uint8_t *pixels, unsigned width, unsigned height, int x, int y,
                      const char16_t *text, size_t count, uint32_t colour, const int32_t clip[4]);
