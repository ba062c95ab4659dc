// Fonts and text styles of the frames. A font is chosen by font set (the
// text language; a language without fonts of its own uses set 0), size slot
// (the UI scale step) and font index; fonts are built on first use and
// cached until the set or the step changes. A text style names a font, extra
// font flags, a colour and a name for mark-up tags. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/gr/grfont.h"

struct FrameFontExtents {
    uint32_t x;  // widest glyph
    uint32_t y;  // line height, never 0
};

// Characters first..end-1 of one glyph file.
struct FrameCharRange {
    uint32_t first;
    uint32_t end;
};

struct FrameTextStyle {
    uint32_t font;
    uint32_t flags;
    uint32_t color;  // ARGB, alpha never 0
    const char16_t *name;
};

void FrameDefineFont(uint32_t fontSet, uint32_t sizeSlot, uint32_t fontIndex, uint32_t flags,
                     FrameFontExtents extents, uint32_t fileCount, const char16_t *const *fileNames,
                     const FrameCharRange *charRanges);
void FrameDefineTextStyle(int32_t style, uint32_t fontIndex, uint32_t flags, uint32_t argb, const char16_t *name);
// The first style of that name (ASCII letters folded), -1 when none.
int32_t FrameFindTextStyle(const char16_t *name);
// The style record, the index clamped to the defined ones.
FrameTextStyle FrameGetTextStyle(int32_t style);
// Any output may be null; the font is a new reference for the caller.
void FrameGetFont(uint32_t fontIndex, HGrFont *font, float *height, uint32_t *flags);

void FrameFontSetFontSet(uint32_t fontSet);
void FrameFontSetScaleStep(int32_t step);
int32_t FrameFontGetScaleStep();
// 1 + 0.1 x step below 0, else the current slot's line height over slot 0's.
float FrameFontGetScaleFactor();
// Line heights are multiplied by this (0.9 on small screens, else 1).
void FrameFontSetHeightScale(float scale);
void FrameFontsRelease();

float FrameGetTextStyleHeight(int32_t style);
float FrameGetFontHeight(FrameId frameId);
// Stores the frame's style and sends it FRAME_MSG_TEXT_STYLE.
void FrameSetTextStyle(FrameId frameId, int32_t style);

// Drops every definition, style and cached font (tests).
void FrameFontResetAll();
