// Edit control: an editable UTF-16 text on one line (or wrapped, with the
// multi-line style), typing filtered by style, caret and selection by keys
// and mouse, the clipboard, input-method composition with its candidate and
// reading windows, a hint shown while empty and password masking.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_EDIT_STYLE_ALPHA = 0x2000;
inline constexpr uint32_t CTL_EDIT_STYLE_LOWERCASE = 0x4000;
inline constexpr uint32_t CTL_EDIT_STYLE_UPPERCASE = 0x8000;
inline constexpr uint32_t CTL_EDIT_STYLE_CAPITALIZE = 0xC000;
inline constexpr uint32_t CTL_EDIT_STYLE_NO_PASTE = 0x10000;
inline constexpr uint32_t CTL_EDIT_STYLE_ENABLE_IME = 0x20000;
inline constexpr uint32_t CTL_EDIT_STYLE_NO_SCROLLBAR = 0x40000;
inline constexpr uint32_t CTL_EDIT_STYLE_MULTILINE = 0x80000;
inline constexpr uint32_t CTL_EDIT_STYLE_MULTIWORD = 0x100000;
inline constexpr uint32_t CTL_EDIT_STYLE_NO_NEWLINE = 0x200000;
inline constexpr uint32_t CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000;
inline constexpr uint32_t CTL_EDIT_STYLE_NUMERIC = 0x800000;
inline constexpr uint32_t CTL_EDIT_STYLE_PASSWORD = 0x1000000;
inline constexpr uint32_t CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000;

// Notifications to the parent (no values).
inline constexpr int32_t CTL_EDIT_NOTIFY_TEXT = 6;
inline constexpr int32_t CTL_EDIT_NOTIFY_FOCUS = 7;
inline constexpr int32_t CTL_EDIT_NOTIFY_BLUR = 8;
inline constexpr int32_t CTL_EDIT_NOTIFY_ENTER = 9;
inline constexpr int32_t CTL_EDIT_NOTIFY_ESCAPE = 10;
inline constexpr int32_t CTL_EDIT_NOTIFY_TAB = 11;

// Child codes.
inline constexpr int32_t CTL_EDIT_CHILD_SCROLL = 0;
inline constexpr int32_t CTL_EDIT_CHILD_IME_CAND = 1;
inline constexpr int32_t CTL_EDIT_CHILD_IME_READING = 2;
inline constexpr int32_t CTL_EDIT_CHILD_CAPS_WARNING = 3;

inline constexpr uint32_t CTL_EDIT_MSG_IS_READ_ONLY = 70;
inline constexpr uint32_t CTL_EDIT_MSG_GET_TEXT = 71;  // data: buffer size; out: buffer
inline constexpr uint32_t CTL_EDIT_MSG_GET_TEXT_LENGTH = 72;
inline constexpr uint32_t CTL_EDIT_MSG_SET_MARKS = 73;
inline constexpr uint32_t CTL_EDIT_MSG_SET_MAX_COUNT = 74;
inline constexpr uint32_t CTL_EDIT_MSG_SET_READ_ONLY = 75;
inline constexpr uint32_t CTL_EDIT_MSG_SET_HINT = 76;
inline constexpr uint32_t CTL_EDIT_MSG_SET_SELECTION = 77;
inline constexpr uint32_t CTL_EDIT_MSG_SET_TEXT = 78;
// Sent to itself, for skins: draw the text (text record), the caps-lock
// warning (out CtlEditWarning) and the children's procedures (out
// CtlEditChildProcs, preset).
inline constexpr uint32_t CTL_EDIT_MSG_DRAW_TEXT = 79;
inline constexpr uint32_t CTL_EDIT_MSG_GET_WARNING = 80;
inline constexpr uint32_t CTL_EDIT_MSG_GET_CHILD_PROCS = 81;

// Rectangle kinds of FRAME_MSG_DRAW_RECT.
inline constexpr int32_t CTL_EDIT_RECT_BACKGROUND = 0;
inline constexpr int32_t CTL_EDIT_RECT_CARET = 1;
inline constexpr int32_t CTL_EDIT_RECT_MARK = 2;         // + mark value
inline constexpr int32_t CTL_EDIT_RECT_COMPOSITION = 5;  // + clause attribute
inline constexpr int32_t CTL_EDIT_RECT_IME_INDICATOR = 12;
inline constexpr int32_t CTL_EDIT_RECT_SELECTION = 13;

// Content layers of the edit.
inline constexpr uint32_t CTL_EDIT_LAYER_HIGHLIGHT = 4;
inline constexpr uint32_t CTL_EDIT_LAYER_CARET = 7;
inline constexpr uint32_t CTL_EDIT_LAYER_SELECTION = 8;
inline constexpr uint32_t CTL_EDIT_LAYER_INDICATOR = 9;

struct CtlEditMarks {
    uint32_t count;
    const uint32_t *values;
};

struct CtlEditSelection {
    uint32_t cursorIndex;
    uint32_t selectionTermIndex;
};

struct CtlEditWarning {
    uintptr_t createParam;  // 0: no warning
    FrameProc proc;         // pushed on the warning label when set
};

struct CtlEditChildProcs {
    FrameProc candidate;
    FrameProc reading;
    FrameProc scroll;
};

int32_t CtlEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);

int32_t CtlEditIsReadOnly(FrameId frameId);
// Copies at most size - 1 characters, terminated.
void CtlEditGetText(FrameId frameId, char16_t *text, uint32_t size);
uint32_t CtlEditGetTextLength(FrameId frameId);
void CtlEditSetMarks(FrameId frameId, uint32_t count, const uint32_t *values);
void CtlEditSetMaxCount(FrameId frameId, uint32_t maxCount);
void CtlEditSetReadOnly(FrameId frameId, int32_t readOnly);
void CtlEditSetHint(FrameId frameId, const char16_t *coded);
void CtlEditSetSelection(FrameId frameId, uint32_t cursor, uint32_t selection);
void CtlEditSetText(FrameId frameId, const char16_t *text);
