// Frame ids, procedures and the system messages every frame module shares:
// the ids 1-69, their payload records and the notification codes.
#pragma once
#include <cstdint>

// 0 names no frame; where a parent or a lookup origin is expected it names
// the root.
using FrameId = uint32_t;

// Float rectangle in UI units, y up: left, bottom, right, top.
struct FrameRect {
    float x0;
    float y0;
    float x1;
    float y1;
};

struct FrameSize {
    float w;
    float h;
};

struct FramePoint {
    float x;
    float y;
};

struct FrameMsgHdr;
using FrameProc = int32_t (*)(const FrameMsgHdr *hdr, const void *msg, void *out);

// Built anew for every procedure call.
struct FrameMsgHdr {
    FrameId frameId;     // 0 in messages sent to a procedure without a frame
    uint32_t msgId;
    uintptr_t *param;    // the called class's instance word
    uint32_t styles;
    uint32_t classFlags;
    uint32_t reserved;   // index of the called slot; FrameDefProc starts below it
};

// ------------------------------------------------------------ system messages
inline constexpr uint32_t FRAME_MSG_DRAW_RECT = 1;
inline constexpr uint32_t FRAME_MSG_ACTIVATE = 2;
inline constexpr uint32_t FRAME_MSG_CHAR = 3;
inline constexpr uint32_t FRAME_MSG_GET_BASE_CLASS = 4;
inline constexpr uint32_t FRAME_MSG_CLASS_INIT = 5;
inline constexpr uint32_t FRAME_MSG_CLASS_SHUTDOWN = 6;
inline constexpr uint32_t FRAME_MSG_QUERY_CLOSE = 7;
inline constexpr uint32_t FRAME_MSG_PAINT = 8;
inline constexpr uint32_t FRAME_MSG_CREATE = 9;
inline constexpr uint32_t FRAME_MSG_CREATED = 10;
inline constexpr uint32_t FRAME_MSG_DESTROY = 11;
inline constexpr uint32_t FRAME_MSG_ENABLE = 12;
inline constexpr uint32_t FRAME_MSG_GET_INSETS = 19;
inline constexpr uint32_t FRAME_MSG_CLIENT_HIT_TEST = 20;
inline constexpr uint32_t FRAME_MSG_HIT_TEST = 21;
inline constexpr uint32_t FRAME_MSG_IME_CAND_UPDATE = 22;
inline constexpr uint32_t FRAME_MSG_IME_CAND_CLOSE = 23;
inline constexpr uint32_t FRAME_MSG_IME_CAND_OPEN = 24;
inline constexpr uint32_t FRAME_MSG_IME_STATE = 25;
inline constexpr uint32_t FRAME_MSG_IME_READING_CLOSE = 26;
inline constexpr uint32_t FRAME_MSG_IME_READING = 27;
inline constexpr uint32_t FRAME_MSG_IME_CURSOR = 28;
inline constexpr uint32_t FRAME_MSG_IME_COMPOSITION = 29;
inline constexpr uint32_t FRAME_MSG_KEY_DOWN = 30;
inline constexpr uint32_t FRAME_MSG_FOCUS = 31;
inline constexpr uint32_t FRAME_MSG_KEY_UP = 32;
inline constexpr uint32_t FRAME_MSG_OPACITY = 33;
inline constexpr uint32_t FRAME_MSG_MOUSE_DOWN = 34;
inline constexpr uint32_t FRAME_MSG_MOUSE_OVER = 35;
inline constexpr uint32_t FRAME_MSG_DRAG_END = 36;
inline constexpr uint32_t FRAME_MSG_DRAG_MOVE = 37;
inline constexpr uint32_t FRAME_MSG_DROP = 38;
inline constexpr uint32_t FRAME_MSG_DROP_TARGET = 39;
inline constexpr uint32_t FRAME_MSG_DRAG_OVER = 40;
inline constexpr uint32_t FRAME_MSG_NONCLIENT = 41;
inline constexpr uint32_t FRAME_MSG_MOUSE_MOVE = 42;
inline constexpr uint32_t FRAME_MSG_MOUSE_DELTA = 43;
inline constexpr uint32_t FRAME_MSG_MOUSE_UP = 44;
inline constexpr uint32_t FRAME_MSG_MOUSE_WHEEL = 45;
inline constexpr uint32_t FRAME_MSG_CHILD_NOTIFY = 46;
inline constexpr uint32_t FRAME_MSG_NOTIFY = 47;
inline constexpr uint32_t FRAME_MSG_MOVED = 48;
inline constexpr uint32_t FRAME_MSG_RENDER = 49;
inline constexpr uint32_t FRAME_MSG_SHOW = 50;
inline constexpr uint32_t FRAME_MSG_SIZE = 51;
inline constexpr uint32_t FRAME_MSG_MEASURE = 52;
inline constexpr uint32_t FRAME_MSG_TEXT_STYLE = 53;
inline constexpr uint32_t FRAME_MSG_TEXT = 54;
inline constexpr uint32_t FRAME_MSG_TIMER = 55;
inline constexpr uint32_t FRAME_MSG_MOVE_BEGIN = 56;
inline constexpr uint32_t FRAME_MSG_MOVE_END = 57;
inline constexpr uint32_t FRAME_MSG_RESIZE_BEGIN = 58;
inline constexpr uint32_t FRAME_MSG_RESIZE_END = 59;

// System broadcasts: only frames registered for them receive them.
inline constexpr uint32_t FRAME_MSG_UPDATE = 60;
inline constexpr uint32_t FRAME_MSG_TICK = 61;
inline constexpr uint32_t FRAME_MSG_IME_STATE_CHANGED = 62;
inline constexpr uint32_t FRAME_MSG_KEY_REMAP = 63;
inline constexpr uint32_t FRAME_MSG_LANGUAGE = 64;
inline constexpr uint32_t FRAME_MSG_MOUSE_OVER_CHANGED = 65;
inline constexpr uint32_t FRAME_MSG_CLIENT_MSG = 66;
inline constexpr uint32_t FRAME_MSG_RENDER_BEGIN = 67;
inline constexpr uint32_t FRAME_MSG_RENDER_END = 68;
inline constexpr uint32_t FRAME_MSG_SCREEN_SIZE = 69;

// First id of the classes' own messages (and of the game's broadcasts).
inline constexpr uint32_t FRAME_MSG_EX = 70;

// ------------------------------------------------------- notification codes
inline constexpr int32_t FRAME_NOTIFY_CLOSE = 1;
inline constexpr int32_t FRAME_NOTIFY_CREATED = 2;
inline constexpr int32_t FRAME_NOTIFY_DESTROYING = 3;
inline constexpr int32_t FRAME_NOTIFY_RESIZED = 4;
inline constexpr int32_t FRAME_NOTIFY_CLICK = 5;
inline constexpr int32_t FRAME_NOTIFY_EX = 6;

// ------------------------------------------------------------ payload records
// Messages whose payload is a small value (2, 12, 31, 35, 39, 50) carry it in
// the msg argument itself: FrameMsgValue(msg) reads it back.
inline int32_t FrameMsgValue(const void *msg) {
    return int32_t(reinterpret_cast<intptr_t>(msg));
}
inline const void *FrameMsgFromValue(int32_t value) {
    return reinterpret_cast<const void *>(intptr_t(value));
}

// FRAME_MSG_GET_BASE_CLASS (4).
struct FrameMsgGetBaseClass {
    FrameId parentId;
    uint32_t *styles;       // the class may add bits
    uintptr_t createParam;  // handed to this class
    FrameProc *baseProc;    // left null: no base class
    uint32_t *baseFlags;
    uintptr_t *baseParam;   // create param for the base class
};

// FRAME_MSG_DRAW_RECT (1).
struct FrameMsgDrawRect {
    int32_t kind;
    int32_t param;
    FrameRect rect;  // local
    int32_t layer;   // below 10
    void **model;    // slot for the sender's reference to the model, or null
};

// FRAME_MSG_CHAR (3), FRAME_MSG_KEY_DOWN (30), FRAME_MSG_KEY_UP (32).
struct FrameMsgKey {
    uint32_t code;  // character (16 bits) or key code
    uint32_t repeat;
    uint32_t modifiers;
};

// FRAME_MSG_PAINT (8).
struct FrameMsgPaint {
    uint32_t layers;
    float width;
    float height;
    FrameRect client;  // {0, 0, width, height}
    FrameRect frame;   // relative to the client origin
    int32_t clickElement;
    int32_t trackElement;
};

// FRAME_MSG_IME_CAND_UPDATE (22), FRAME_MSG_IME_CAND_OPEN (24).
struct FrameMsgImeCand {
    uint32_t words[8];
    const void *data;
};

// FRAME_MSG_IME_STATE (25).
struct FrameMsgImeState {
    uint32_t value;
    uint32_t state;
};

// FRAME_MSG_IME_READING (27).
struct FrameMsgImeReading {
    uint32_t words[4];
    const char16_t *text;
};

// FRAME_MSG_IME_CURSOR (28).
struct FrameMsgImeCursor {
    uint32_t words[3];
};

// FRAME_MSG_IME_COMPOSITION (29).
struct FrameMsgImeComposition {
    uint32_t words[5];
    const char16_t *text;
    uint32_t length;
    const uint8_t *attributes;
    uint32_t word6;
};

// FRAME_MSG_MOUSE_DOWN/MOVE/DELTA/UP/WHEEL (34, 42-45).
struct FrameMsgMouse {
    uint32_t button;  // for the wheel the signed distance
    uint32_t flag;
    float x;
    float y;
    uint32_t over;
    uint32_t buttonState;
    uint32_t modifiers;
};

// FRAME_MSG_DRAG_END/MOVE (36, 37) carry accept as a value, DROP and
// DRAG_OVER (38, 40) as a pointer the target sets.
struct FrameMsgDrag {
    float x;
    float y;
    uint32_t kind;
    const void *data;
    union {
        int32_t accept;
        int32_t *acceptOut;
    };
    uint32_t modifiers;
    uint32_t flag;
};

// FRAME_MSG_CLIENT_HIT_TEST (20), FRAME_MSG_HIT_TEST (21).
struct FrameMsgHitTest {
    float x;  // relative to the rectangle's bottom-left
    float y;
    float w;
    float h;
    int32_t *result;
};

// FRAME_MSG_NONCLIENT (41).
struct FrameMsgNonClient {
    uint32_t flags;
    uint32_t changed;
    int32_t clickElement;
    int32_t trackElement;
};

// FRAME_MSG_CHILD_NOTIFY (46), FRAME_MSG_NOTIFY (47).
struct FrameMsgNotify {
    FrameId childId;
    int32_t childCode;
    int32_t notifyCode;
    intptr_t param1;
    intptr_t param2;
};

// FRAME_MSG_MOVED (48).
struct FrameMsgMoved {
    float x;  // relative to the parent's client bottom-left
    float y;
    float width;
    float height;
    float parentWidth;
    float parentHeight;
};

// FRAME_MSG_RENDER (49).
struct FrameMsgRender {
    FrameRect viewport;
    float elapsed;
};

// FRAME_MSG_SIZE (51).
struct FrameMsgSize {
    float width;  // client size
    float height;
    FrameRect rect;  // frame rectangle relative to the client bottom-left
};

// FRAME_MSG_MEASURE (52).
struct FrameMsgMeasure {
    float maxWidth;  // client space, never negative
    float maxHeight;
    float *size;     // two floats, zeroed
};

// FRAME_MSG_TEXT (54).
struct FrameMsgText {
    int32_t param;
    const char16_t *text;
};

// FRAME_MSG_TIMER (55).
struct FrameMsgTimer {
    int32_t code;
    float elapsed;  // seconds since the timer was set
};

// Broadcast payloads.
struct FrameMsgUpdate {
    float smoothed;
    float raw;
    uint32_t param;
};
struct FrameMsgTick {
    float smoothed;
    float raw;
};
struct FrameMsgImeStateChanged {
    uint32_t oldState;
    uint32_t newState;
};
struct FrameMsgLanguage {
    int32_t language;
    int32_t flag;
};
struct FrameMsgMouseOverChanged {
    FrameId newId;
    FrameId oldId;
};
struct FrameMsgClientMsg {
    uint32_t msgId;
    uint32_t source;
    uint32_t bytes;
    const void *data;
};
struct FrameMsgRenderBegin {
    float seconds;
};
