// The input records both platforms' input layers produce, and the key and
// button codes they carry: keys by position, the key of a US keyboard there.
#pragma once
#include <cstdint>

enum OsInputType : uint32_t {
    OS_INPUT_CHAR = 0,
    OS_INPUT_DEVICE_CHANGE = 1,
    OS_INPUT_DEVICE_MSG_0 = 2,
    OS_INPUT_DEVICE_MSG_1 = 3,
    OS_INPUT_IME_4 = 4,
    OS_INPUT_IME_5 = 5,
    OS_INPUT_IME_6 = 6,
    OS_INPUT_IME_CHAR = 7,
    OS_INPUT_IME_8 = 8,
    OS_INPUT_IME_9 = 9,
    OS_INPUT_IME_10 = 10,
    OS_INPUT_IME_11 = 11,
    OS_INPUT_IME_12 = 12,
    OS_INPUT_KEY_DOWN = 13,
    OS_INPUT_KEY_UP = 14,
    OS_INPUT_FOCUS_LOST = 15,
    OS_INPUT_BUTTON_DOWN = 16,
    OS_INPUT_MOUSE_LEAVE = 17,
    OS_INPUT_MOUSE_MOVE = 18,
    OS_INPUT_BUTTON_UP = 19,
    OS_INPUT_CAPTURE_LOST = 20,
    OS_INPUT_WHEEL = 21,
    OS_INPUT_WINDOW_MOVED = 22,
    OS_INPUT_APP_ACTIVATE = 23,
    OS_INPUT_WINDOW_ACTIVATE = 24,
    OS_INPUT_FOCUS_GAINED = 25,
    OS_INPUT_WINDOW_SIZE = 26,
    OS_INPUT_TIMER = 27,
};

struct OsInputEvent {
    uint32_t type;   // OsInputType
    int32_t x;
    int32_t y;
    uint32_t value;  // key code, button, character, wheel delta or flag
    uint32_t flag;   // repeat bit, double click or a second value
    void *data;      // owned block of some input-method events
};

// A record without a data block.
inline OsInputEvent OsInputMakeEvent(uint32_t type, int32_t x = 0, int32_t y = 0, uint32_t value = 0,
                                     uint32_t flag = 0) {
    OsInputEvent e{};
    e.type = type;
    e.x = x;
    e.y = y;
    e.value = value;
    e.flag = flag;
    return e;
}

inline constexpr uint32_t OS_INPUT_REPEAT = 0x4000;
inline constexpr int32_t OS_INPUT_WHEEL_DELTA = 120;

// Key codes.
enum OsKey : uint32_t {
    OS_KEY_ALT = 0, OS_KEY_CTRL = 1, OS_KEY_SHIFT = 2, OS_KEY_APOSTROPHE = 3, OS_KEY_BACKSLASH = 4,
    OS_KEY_CAPSLOCK = 5, OS_KEY_COMMA = 6, OS_KEY_MINUS = 7, OS_KEY_EQUALS = 8, OS_KEY_ESCAPE = 9,
    OS_KEY_LBRACKET = 10, OS_KEY_NUMLOCK = 11, OS_KEY_PERIOD = 12, OS_KEY_RBRACKET = 13,
    OS_KEY_SEMICOLON = 14, OS_KEY_SLASH = 15, OS_KEY_PRINTSCREEN = 16, OS_KEY_GRAVE = 17,
    OS_KEY_BACKSPACE = 18, OS_KEY_DELETE = 19, OS_KEY_ENTER = 20, OS_KEY_SPACE = 21, OS_KEY_TAB = 22,
    OS_KEY_END = 23, OS_KEY_HOME = 24, OS_KEY_INSERT = 25, OS_KEY_PAGEDOWN = 26, OS_KEY_PAGEUP = 27,
    OS_KEY_DOWN = 28, OS_KEY_LEFT = 29, OS_KEY_RIGHT = 30, OS_KEY_UP = 31, OS_KEY_F1 = 32,
    OS_KEY_F4 = 35, OS_KEY_F12 = 43, OS_KEY_0 = 48, OS_KEY_9 = 57, OS_KEY_A = 65, OS_KEY_D = 68,
    OS_KEY_L = 76, OS_KEY_W = 87, OS_KEY_Z = 90, OS_KEY_PAD_PLUS = 91, OS_KEY_PAD_DECIMAL = 92,
    OS_KEY_PAD_DIVIDE = 93, OS_KEY_PAD_MULTIPLY = 94, OS_KEY_PAD_0 = 95, OS_KEY_PAD_9 = 104,
    OS_KEY_PAD_ENTER = 105, OS_KEY_PAD_MINUS = 106, OS_KEY_KANA = 112, OS_KEY_KANJI = 113,
    OS_KEY_RALT = 114, OS_KEY_RCTRL = 115, OS_KEY_OTHER = 116,
};
inline constexpr uint32_t OS_KEY_COUNT = 117;

enum OsButton : uint32_t {
    OS_BUTTON_LEFT = 0, OS_BUTTON_MIDDLE = 1, OS_BUTTON_RIGHT = 2, OS_BUTTON_X1 = 3, OS_BUTTON_X2 = 4,
};
