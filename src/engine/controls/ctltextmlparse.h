// The mark-up reader and flow of the mark-up text control: tags and their
// parameters are read from the decoded text and the text is flowed through
// callbacks that measure, lay out, draw or collect it. Nothing here trusts
// the text: a tag or parameter that cannot be read is logged and skipped.
// UI thread only; the tag stack is shared and Markup is never re-entered.
#pragma once
#include <cstdint>

#include "engine/frame/frmodel.h"
#include "engine/frame/frmsg.h"

namespace CtlTextMl {

inline constexpr uint32_t TEXT_CHARS = 128;  // terminator included

// Tag values: the id, plus TAG_SPAN for span tags and TAG_CLOSE for a
// closing one.
inline constexpr uint32_t TAG_BREAK_HALF = 1;
inline constexpr uint32_t TAG_BREAK = 0;
inline constexpr uint32_t TAG_IMAGE = 2;
inline constexpr uint32_t TAG_PARAGRAPH = 3;
inline constexpr uint32_t TAG_QUOTE = 4;
inline constexpr uint32_t TAG_ANCHOR = 5;
inline constexpr uint32_t TAG_BOLD = 6;
inline constexpr uint32_t TAG_COLOR = 7;
inline constexpr uint32_t TAG_FONT = 8;
inline constexpr uint32_t TAG_INDENT = 9;
inline constexpr uint32_t TAG_LIST_ITEM = 10;
inline constexpr uint32_t TAG_UNDERLINE = 11;
inline constexpr uint32_t TAG_STRIKE = 12;
inline constexpr uint32_t TAG_INVALID = 13;
inline constexpr uint32_t TAG_SPAN = 0x40000000;
inline constexpr uint32_t TAG_CLOSE = 0x80000000;
inline constexpr uint32_t TAG_ID_MASK = 0x3fffffff;

// Parameter numbers: bit n of specifiedParams.
inline constexpr uint32_t PARAM_HALIGN = 0;
inline constexpr uint32_t PARAM_ART_SIZE = 1;
inline constexpr uint32_t PARAM_CONSUME_V = 2;
inline constexpr uint32_t PARAM_FILE_ID = 3;
inline constexpr uint32_t PARAM_COLOR = 4;
inline constexpr uint32_t PARAM_SIZE = 5;
inline constexpr uint32_t PARAM_HOVER_COLOR = 6;
inline constexpr uint32_t PARAM_TEXT_FLOW = 7;
inline constexpr uint32_t PARAM_VIEW_POS = 8;
inline constexpr uint32_t PARAM_VIEW_SIZE = 9;
inline constexpr uint32_t PARAM_VALUE = 10;
inline constexpr uint32_t PARAM_TEXT = 11;
inline constexpr uint32_t TAG_PARAMS = 12;

inline constexpr uint32_t HALIGN_CENTER = 1;
inline constexpr uint32_t HALIGN_LEFT = 2;
inline constexpr uint32_t HALIGN_RIGHT = 3;

// Open tags deeper than this are logged and dropped: every step that follows
// a change rebuilds the state from the whole stack.
inline constexpr uint32_t MAX_OPEN_TAGS = 256;

struct TagParams {
    uint32_t specifiedParams;
    float artSize[2];
    uint32_t halign;
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t textFlow;
    uint32_t color;
    float size[2];
    uint32_t hoverColor;
    float viewPos[2];
    float viewSize[2];
    uint32_t value;
    char16_t text[TEXT_CHARS];
};

// The state while flowing; a control's defaultState starts every pass.
struct State {
    int32_t anchorId;
    uint32_t anchorColour;
    uint32_t anchorFontFlags;
    uint32_t anchorHoverColour;
    uint32_t colour;  // 0: the text style's
    uint32_t fontFlags;
    int32_t textStyle;  // -1: the frame's
    uint32_t indentLevel;
    uint32_t inAnchor;
    char16_t anchorText[TEXT_CHARS];
};

struct AnchorParam {
    int32_t anchorId;
    char16_t text[TEXT_CHARS];
};

// Readers of one parameter value at *cursor: true and *cursor past the value
// on success; on failure *out is cleared (-1 for unsigned) and the reason
// logged where the kind has its own text.
bool ConvertParamUnsigned(const char16_t **cursor, uint32_t *out, bool warnDigitSeparators);
bool ConvertParamCoordinateFloat(const char16_t **cursor, uint32_t dims, float *out);
// Reads parameters up to '>' or the end; returns where it stopped.
const char16_t *ConvertParamSeries(const char16_t *text, TagParams *record);
// The tag value at text (which starts with '<'), name characters counted in
// *nameChars; TAG_INVALID with *nameChars 1 when no name matches.
uint32_t MatchTag(const char16_t *text, uint32_t *nameChars);

// Draws (or makes room for) one image at rect.
using ImageProc = void (*)(void *context, const State *state, HGrMaterial material, const FrameRect *rect,
                           const float artSize[2], const float viewPos[2], const float viewSize[2]);
// Lays out what fits of count characters in line starting at *pen (offset
// from the line's top-left, y never positive), moves the pen, sets *bounds
// (left invalid when nothing was placed) and returns the characters used.
using SnippetProc = uint32_t (*)(void *context, const State *state, const char16_t *text, uint32_t count,
                                 const FrameRect *line, FramePoint *pen, FrameRect *bounds);

// Flows text in area (left, bottom, right, top). fontHeight is the frame's;
// outBounds, when given, receives the union of what was placed (invalid
// when nothing). Image tags are read only when imageProc is given.
void Markup(const State *defaults, float fontHeight, const FrameRect *area, FrameRect *outBounds,
            const char16_t *text, const HGrMaterial *images, uint32_t imageCount, ImageProc imageProc,
            SnippetProc snippetProc, void *context);

// The shared bullet art of list items.
struct Art {
    HGrMaterial material;
    float artSize[2];
    float viewPos[2];
    float viewSize[2];
    FramePoint offset;
};
const Art *GetArt();

// Drops the shared tag stack's memory (class shutdown, tests).
void MarkupRelease();

}  // namespace CtlTextMl
