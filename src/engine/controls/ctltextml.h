// Mark-up text: a text control whose decoded text may carry tags for line
// and paragraph breaks, bold, underline, strike-through, colours, text
// styles, indents and bulleted items, images the text flows around, literal
// quoting and anchors that become clickable text buttons. The text comes
// from servers and string files: a tag that cannot be read is logged and
// skipped, never fatal.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/frame/frmsg.h"

// All text on one line.
inline constexpr uint32_t CTLTEXTML_STYLE_SINGLE_LINE = 0x2000;
// Anchors are not shown as buttons; their texts go to the parent instead.
inline constexpr uint32_t CTLTEXTML_STYLE_COLLECT_ANCHORS = 0x4000;
// Anchor buttons report a press rather than a release.
inline constexpr uint32_t CTLTEXTML_STYLE_ANCHOR_ON_PRESS = 0x8000;

// Notifications: 6 anchors collected (param1 CtlTextMlAnchorList *), 7 an
// anchor was clicked (anchor id, the child's second parameter), 8 the
// decoded text offered for editing (param2 TArray<char16_t> *), 9 decoded
// (the request parameter).
inline constexpr int32_t CTLTEXTML_NOTIFY_ANCHORS = 6;
inline constexpr int32_t CTLTEXTML_NOTIFY_ANCHOR_CLICK = 7;
inline constexpr int32_t CTLTEXTML_NOTIFY_EDIT_TEXT = 8;
inline constexpr int32_t CTLTEXTML_NOTIFY_TEXT = 9;

inline constexpr uint32_t CTLTEXTML_MSG_REDECODE = 70;
inline constexpr uint32_t CTLTEXTML_MSG_GET_ANCHOR_TEXT = 71;   // CtlTextMlAnchorQuery, out buffer
inline constexpr uint32_t CTLTEXTML_MSG_GET_ANCHOR_PARAM = 72;  // CtlTextMlAnchorQuery, out buffer
inline constexpr uint32_t CTLTEXTML_MSG_GET_DECODED = 73;       // out TArray<char16_t>
inline constexpr uint32_t CTLTEXTML_MSG_GET_CODED = 74;         // out TArray<char16_t>
inline constexpr uint32_t CTLTEXTML_MSG_SET_ANCHOR_COLOR = 75;  // const uint32_t *
inline constexpr uint32_t CTLTEXTML_MSG_SET_ANCHOR_FONT_FLAGS = 76;
inline constexpr uint32_t CTLTEXTML_MSG_SET_ANCHOR_HOVER_COLOR = 77;  // const uint32_t *
inline constexpr uint32_t CTLTEXTML_MSG_SET_COLOR = 78;               // const uint32_t *
inline constexpr uint32_t CTLTEXTML_MSG_SET_ROUTE_THROUGH_PARENT = 79;
inline constexpr uint32_t CTLTEXTML_MSG_SET_FONT_FLAGS = 80;
inline constexpr uint32_t CTLTEXTML_MSG_SET_CODED_TEXT = 82;  // coded string
inline constexpr uint32_t CTLTEXTML_MSG_SET_CODED_TEXT_IMAGES = 83;  // CtlTextMlImages

inline constexpr uint32_t CTLTEXTML_ANCHOR_COLOR = 0xff64beeb;
inline constexpr uint32_t CTLTEXTML_ANCHOR_HOVER_COLOR = 0xff78d2ff;
inline constexpr uint32_t CTLTEXTML_ANCHOR_FONT_FLAGS = 0x100;

// Payload of 71 and 72.
struct CtlTextMlAnchorQuery {
    int32_t anchorId;
    uint32_t maxChars;  // of the out buffer, terminator included
};

// Payload of 83: the coded text and the image files its image tags index.
struct CtlTextMlImages {
    const char16_t *coded;
    uint32_t imageCount;
    const char *const *fileNames;
};

// One collected anchor; the text belongs to the control.
struct CtlTextMlAnchor {
    int32_t anchorId;
    char16_t *text;
};
// param1 of notification 6.
struct CtlTextMlAnchorList {
    const CtlTextMlAnchor *anchors;  // null when there are none
    uint32_t count;
};

int32_t CtlTextMlProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Texts of the anchor buttons with that id, joined in child order.
void CtlTextMlGetAnchorText(FrameId frameId, int32_t anchorId, char16_t *buffer, uint32_t maxChars);
// The text= parameter of the first anchor with that id.
void CtlTextMlGetAnchorParam(FrameId frameId, int32_t anchorId, char16_t *buffer, uint32_t maxChars);
void CtlTextMlGetDecodedText(FrameId frameId, TArray<char16_t> *out);
void CtlTextMlGetCodedText(FrameId frameId, TArray<char16_t> *out);
void CtlTextMlSetCodedText(FrameId frameId, const char16_t *coded);

// The bullet of list items, shared by every mark-up text; a null file name
// releases it.
void CtlTextMlSetArt(const char16_t *textureFile, FrameSize artSize, FramePoint viewPos, FrameSize viewSize,
                     FramePoint offset);
