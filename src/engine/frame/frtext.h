// Text of the frames: coded strings decoded on a frame's behalf (only the
// latest request of a frame and param is ever delivered, and nothing after
// the frame dies), and the layout that wraps a string into lines inside a
// rectangle (at spaces, and between wide characters by the line-breaking
// rules of Chinese, Japanese and Korean), aligns and snaps them and builds
// one text model per line.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"
#include "engine/gr/grmodel.h"
#include "engine/text/textapi.h"

// Layout flags.
inline constexpr uint32_t FRAME_TEXT_CENTER = 0x1;
inline constexpr uint32_t FRAME_TEXT_RIGHT = 0x2;
inline constexpr uint32_t FRAME_TEXT_VCENTER = 0x4;
inline constexpr uint32_t FRAME_TEXT_BOTTOM = 0x8;
inline constexpr uint32_t FRAME_TEXT_SINGLE_LINE = 0x10;

// FrameTextParams flags: which outputs are wanted, whether offset is used.
inline constexpr uint32_t FRAME_TEXT_WANT_BOUNDS = 0x1;
inline constexpr uint32_t FRAME_TEXT_WANT_CHARS = 0x2;
inline constexpr uint32_t FRAME_TEXT_WANT_LINES = 0x4;
inline constexpr uint32_t FRAME_TEXT_USE_OFFSET = 0x8;

struct FrameTextLine {
    const char16_t *text;
    uint32_t drawn;     // characters drawn
    uint32_t consumed;  // drawn plus skipped break characters
    float x0, y0, x1, y1;
};

struct FrameTextParams {
    uint32_t flags;
    float *bounds;                   // out: x0, y0, x1, y1 of all lines
    uint32_t *chars;                 // out: characters consumed
    TArray<FrameTextLine> *lines;    // out: one record appended per line
    // in/out: x the first line's indent, y raises the top; on return x is
    // where the last line ends, y lowered by one line pitch per extra line.
    float *offset;
};

TextRequest *FrameDecodeText(FrameId frameId, const char16_t *coded, int32_t param);
// Every pending decode of the frame (when it is destroyed).
void FrameCancelTextDecodes(FrameId frameId);
// Every pending decode, when the frames go all at once.
void FrameCancelAllTextDecodes();
uint32_t FrameGetPendingTextDecodes();

// frameStyle: the style FRAME_TEXT_STYLE_DEFAULT stands for; argb with alpha
// 0 takes the style's colour. Models: one per non-empty line, appended.
void FrameTextLayout(int32_t frameStyle, const char16_t *text, uint32_t length, const FrameRect *rect,
                     uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t argb, FrameTextParams *params,
                     TArray<HGrModel> *models);
void FrameLayoutText(FrameId frameId, const char16_t *text, uint32_t length, const FrameRect *rect,
                     uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t argb, FrameTextParams *params,
                     TArray<HGrModel> *models);
// Size of the laid-out lines' bounds, {0, 0} when nothing was laid out.
FrameSize FrameMeasureText(FrameId frameId, const char16_t *text, uint32_t length, const FrameRect *rect,
                           uint32_t layoutFlags, int32_t style, uint32_t fontFlags, const FrameTextParams *params);
// Characters of the three line-breaking classes.
bool IsCjkChar(char16_t ch);
bool FrameTextNoBegin(char16_t ch);
bool FrameTextNoEnd(char16_t ch);
