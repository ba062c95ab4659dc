// Keyboard and mouse input of the game window on Windows: the window
// procedure hands every message to OsInputPostMessage, which lets the input
// method see it and queues it; OsInputGetEvent turns the queued messages
// into OsInputEvent records one at a time. Keys are identified by position
// (the key of a US keyboard at that place).
#pragma once
#include <cstdint>

#include <windows.h>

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

// Messages of the device layer and the input-method records.
enum : UINT {
    OS_MSG_DEVICE_0 = 0x8000,
    OS_MSG_DEVICE_1 = 0x8001,
    OS_MSG_IME_LANG = 0x8002,
    OS_MSG_IME_CHAR = 0x8003,
    OS_MSG_IME_STATUS = 0x8004,        // also the selection record
    OS_MSG_IME_COMPOSITION = 0x8005,
    OS_MSG_IME_CANDIDATES_CHANGE = 0x8006,
    OS_MSG_IME_CANDIDATES_OPEN = 0x8007,
    OS_MSG_IME_CANDIDATES_CLOSE = 0x8008,
    OS_MSG_IME_READING = 0x8009,
    OS_MSG_IME_READING_CLOSE = 0x800A,
};

// One queued message: a window message, or an input-method record whose
// event (with its owned block) is ready.
struct OsInputMsg {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    OsInputEvent record;  // input-method records only
};

// Queues a window message (the game window's procedure calls it for every
// message). Returns whether the input method handled it, in which case the
// procedure returns without default processing.
int OsInputPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues an input-method record (message 0x8003-0x800A) with its event;
// the event's data block is owned by the queue until read.
void OsInputPostRecord(UINT message, const OsInputEvent &record);
// Takes one waiting message of the thread and dispatches it; *quit is set by WM_QUIT.
bool OsInputPumpMessage(bool *quit);
// Next input record; false when the queue is empty.
bool OsInputGetEvent(OsInputEvent *event);
// Drops records read (or queued two compactions ago); a queued WM_CLOSE
// dropped that way destroys the window.
void OsInputCompact(HWND window);
// One message to an event: 1 when one was produced.
int OsInputTranslate(const OsInputMsg &message, OsInputEvent *event);
// Empties the queue and the translation state.
void OsInputReset();

bool OsInputSetRelativeMouse();
void OsInputClearRelativeMouse();
bool OsInputIsKeyDownAsync(uint32_t key);
bool OsInputIsKeyDown(uint32_t key);
bool OsInputIsKeyToggled(uint32_t key);
uint32_t OsInputKeyToChar(uint32_t key);
// Key code of a key message's virtual key and second parameter.
uint32_t OsInputKeyFromMessage(WPARAM virtualKey, LPARAM lParam);
void OsInputPressPageDown();
void OsInputPressPageUp();
