/*
 * Turns window messages into input events. OsInputPumpMessage takes messages from the system and
 * dispatches them; OsInputPostMessage runs a message through the input method and queues what
 * results; OsInputGetEvent reads the queue and has OsInputTranslate make an event of each message
 * that has one. OsInputCompact drops messages left unread too long and OsInputReset empties
 * everything. The queue, the held buttons and the relative mouse mode are shared file-level state
 * without a lock, so the calls belong on one thread.
 */
#include "base/os/osinput.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ime/imeinput.h"
#include "base/os/osdialog.h"
#include "base/os/osmem.h"

#include <windowsx.h>

#include <algorithm>
#include <vector>

namespace {

// Bit added to a virtual key for the extended keys of a key message.
constexpr uint32_t OS_VK_EXTENDED = 0x80000000u;

struct OsKeyPair {
    uint32_t vk;
    uint32_t key;
};

constexpr uint32_t X = OS_VK_EXTENDED;

// Virtual keys of the US layout at each position, and their key codes. The
// numeric pad without Num Lock gives the virtual keys of the keys it doubles
// as, without the extended bit.
constexpr OsKeyPair s_keyPairs[] = {
    {VK_MENU, OS_KEY_ALT}, {VK_CONTROL, OS_KEY_CTRL}, {VK_SHIFT, OS_KEY_SHIFT},
    {VK_OEM_7, OS_KEY_APOSTROPHE}, {VK_OEM_5, OS_KEY_BACKSLASH}, {VK_CAPITAL, OS_KEY_CAPSLOCK},
    {VK_OEM_COMMA, OS_KEY_COMMA}, {VK_OEM_MINUS, OS_KEY_MINUS}, {VK_OEM_PLUS, OS_KEY_EQUALS},
    {VK_ESCAPE, OS_KEY_ESCAPE}, {VK_OEM_4, OS_KEY_LBRACKET}, {X | VK_NUMLOCK, OS_KEY_NUMLOCK},
    {VK_OEM_PERIOD, OS_KEY_PERIOD}, {VK_OEM_6, OS_KEY_RBRACKET}, {VK_OEM_1, OS_KEY_SEMICOLON},
    {VK_OEM_2, OS_KEY_SLASH}, {VK_OEM_3, OS_KEY_GRAVE}, {VK_BACK, OS_KEY_BACKSPACE},
    {X | VK_DELETE, OS_KEY_DELETE}, {VK_RETURN, OS_KEY_ENTER}, {VK_SPACE, OS_KEY_SPACE}, {VK_TAB, OS_KEY_TAB},
    {X | VK_END, OS_KEY_END}, {X | VK_HOME, OS_KEY_HOME}, {X | VK_INSERT, OS_KEY_INSERT},
    {X | VK_NEXT, OS_KEY_PAGEDOWN}, {X | VK_PRIOR, OS_KEY_PAGEUP}, {X | VK_DOWN, OS_KEY_DOWN},
    {X | VK_LEFT, OS_KEY_LEFT}, {X | VK_RIGHT, OS_KEY_RIGHT}, {X | VK_UP, OS_KEY_UP},
    {VK_F1, 32}, {VK_F2, 33}, {VK_F3, 34}, {VK_F4, 35}, {VK_F5, 36}, {VK_F6, 37},
    {VK_F7, 38}, {VK_F8, 39}, {VK_F9, 40}, {VK_F10, 41}, {VK_F11, 42}, {VK_F12, 43},
    {'0', 48}, {'1', 49}, {'2', 50}, {'3', 51}, {'4', 52}, {'5', 53}, {'6', 54}, {'7', 55}, {'8', 56}, {'9', 57},
    {'A', 65}, {'B', 66}, {'C', 67}, {'D', 68}, {'E', 69}, {'F', 70}, {'G', 71}, {'H', 72}, {'I', 73},
    {'J', 74}, {'K', 75}, {'L', 76}, {'M', 77}, {'N', 78}, {'O', 79}, {'P', 80}, {'Q', 81}, {'R', 82},
    {'S', 83}, {'T', 84}, {'U', 85}, {'V', 86}, {'W', 87}, {'X', 88}, {'Y', 89}, {'Z', 90},
    {VK_ADD, OS_KEY_PAD_PLUS}, {VK_MULTIPLY, OS_KEY_PAD_MULTIPLY}, {VK_SUBTRACT, OS_KEY_PAD_MINUS},
    {VK_DECIMAL, OS_KEY_PAD_DECIMAL}, {VK_DELETE, OS_KEY_PAD_DECIMAL},
    {VK_DIVIDE, OS_KEY_PAD_DIVIDE}, {X | VK_OEM_2, OS_KEY_PAD_DIVIDE},
    {VK_NUMPAD0, 95}, {VK_NUMPAD1, 96}, {VK_NUMPAD2, 97}, {VK_NUMPAD3, 98}, {VK_NUMPAD4, 99},
    {VK_NUMPAD5, 100}, {VK_NUMPAD6, 101}, {VK_NUMPAD7, 102}, {VK_NUMPAD8, 103}, {VK_NUMPAD9, 104},
    {VK_INSERT, 95}, {VK_END, 96}, {VK_DOWN, 97}, {VK_NEXT, 98}, {VK_LEFT, 99},
    {VK_CLEAR, 100}, {VK_RIGHT, 101}, {VK_HOME, 102}, {VK_UP, 103}, {VK_PRIOR, 104},
    {X | VK_RETURN, OS_KEY_PAD_ENTER}, {VK_KANA, OS_KEY_KANA}, {VK_KANJI, OS_KEY_KANJI},
    {X | VK_MENU, OS_KEY_RALT}, {X | VK_CONTROL, OS_KEY_RCTRL},
};
// Adding or removing a pair stops the build until this count is changed with it.
static_assert(sizeof(s_keyPairs) / sizeof(s_keyPairs[0]) == 111);

constexpr size_t OS_KEY_PAIRS = sizeof(s_keyPairs) / sizeof(s_keyPairs[0]);

// The table sorted by virtual key and by key code, built before first use.
struct OsKeyTables {
    OsKeyPair byVk[OS_KEY_PAIRS];
    OsKeyPair byKey[OS_KEY_PAIRS];
    OsKeyTables() {
        std::copy(std::begin(s_keyPairs), std::end(s_keyPairs), byVk);
        std::copy(std::begin(s_keyPairs), std::end(s_keyPairs), byKey);
        // No virtual key is listed twice, so the order of equal entries does not matter here.
        std::sort(std::begin(byVk), std::end(byVk), [](auto &a, auto &b) { return a.vk < b.vk; });
        // Several virtual keys share a key code, and a search takes the first of them. The stable
        // sort keeps the order of the table: OS_KEY_PAD_DECIMAL finds VK_DECIMAL, listed before
        // VK_DELETE.
        std::stable_sort(std::begin(byKey), std::end(byKey), [](auto &a, auto &b) { return a.key < b.key; });
    }
};
const OsKeyTables s_keyTables;

// Messages before read have been handed out; those from read on are still waiting. The other
// members are positions in msgs and must be shifted or cleared whenever it is.
struct OsInputQueue {
    std::vector<OsInputMsg> msgs;
    size_t read = 0;
    // Position of the last queued WM_CLOSE, or -1 when there is none.
    long close = -1;
    // Queue sizes noted at the last two calls of OsInputCompact; parity picks the one to use.
    size_t marks[2] = {0, 0};
    uint32_t parity = 0;
};

OsInputQueue s_queue;
// One bit for each button that is down. The mouse capture is taken when the first is set and
// released when the last is cleared.
uint32_t s_heldButtons;
bool s_leaveRequested;
bool s_relative;
// The screen point from which the next relative move is measured.
POINT s_basis;
POINT s_savedCursor;
HKL s_usLayout;

// Relies on the record messages being numbered without a gap between these two. One outside the
// range would not have its data freed.
bool IsRecord(UINT message) {
    return message >= OS_MSG_IME_STATUS && message <= OS_MSG_IME_READING_CLOSE;
}

// For messages dropped before anyone read them, whose record data would otherwise leak. Clearing
// the pointer makes a second call harmless.
void FreeMsg(OsInputMsg &msg) {
    if (IsRecord(msg.message) && msg.record.data) {
        MemFree(msg.record.data);
        msg.record.data = nullptr;
    }
}

void QueueMsg(const OsInputMsg &msg) {
    // Taken before the push, when the size is the position the message is about to get.
    if (msg.message == WM_CLOSE)
        s_queue.close = long(s_queue.msgs.size());
    s_queue.msgs.push_back(msg);
}

// Frees no record data, so the remaining messages must have been read or freed before. The marks
// go too; a stale one would make OsInputCompact drop new messages early.
void ClearQueue() {
    s_queue.msgs.clear();
    s_queue.read = 0;
    s_queue.close = -1;
    s_queue.marks[0] = s_queue.marks[1] = 0;
}

HKL UsLayout() {
    if (!s_usLayout)
        s_usLayout = LoadKeyboardLayoutA("00000409", 0);
    return s_usLayout;
}

// The record message of an input-method event.
UINT RecordMessage(uint32_t type) {
    switch (type) {
    case OS_INPUT_IME_CANDIDATES_OPEN: return OS_MSG_IME_CANDIDATES_OPEN;
    case OS_INPUT_IME_CANDIDATES_CHANGE: return OS_MSG_IME_CANDIDATES_CHANGE;
    case OS_INPUT_IME_CANDIDATES_CLOSE: return OS_MSG_IME_CANDIDATES_CLOSE;
    case OS_INPUT_IME_READING: return OS_MSG_IME_READING;
    case OS_INPUT_IME_READING_CLOSE: return OS_MSG_IME_READING_CLOSE;
    case OS_INPUT_IME_COMPOSITION: return OS_MSG_IME_COMPOSITION;
    default: return OS_MSG_IME_STATUS;  // status and selection
    }
}

uint32_t RepeatBit(LPARAM lParam) {
    // Bit 30 tells whether the key was down before the message. It is always set in a key-up
    // message, so key-up events carry the flag as well.
    return (lParam & (1 << 30)) ? OS_INPUT_REPEAT : 0;
}

int Button(UINT message, WPARAM wParam) {
    switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: return OS_BUTTON_LEFT;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return OS_BUTTON_MIDDLE;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return OS_BUTTON_RIGHT;
    // The extra buttons share their messages and name the button in the high word of wParam.
    default: return HIWORD(wParam) == XBUTTON1 ? OS_BUTTON_X1 : OS_BUTTON_X2;
    }
}

}  // namespace

uint32_t OsInputKeyFromMessage(WPARAM virtualKey, LPARAM lParam) {
    // The key table has no entry for this key, so it is recognised by its virtual key before the
    // scan code is used.
    if (virtualKey == VK_SNAPSHOT)
        return OS_KEY_PRINTSCREEN;
    // The key is found by its position, not by the user's layout: on a French keyboard the key
    // marked A has scan code 0x10, which the US layout calls Q, and the result is 81.
    UINT scan = UINT(lParam >> 16) & 0xFF;
    uint32_t vk = MapVirtualKeyExA(scan, MAPVK_VSC_TO_VK, UsLayout());
    ASSERTMSG(!(vk & OS_VK_EXTENDED), "!(vKey & VK_EXTENDED)");
    // Bit 24 marks the extended keys. It separates keys that share a scan code: 0x48 gives
    // OS_KEY_UP with the bit and 103, the numeric pad's key, without it.
    if (lParam & (1 << 24))
        vk |= OS_VK_EXTENDED;
    const OsKeyPair *end = std::end(s_keyTables.byVk);
    const OsKeyPair *at = std::lower_bound(std::begin(s_keyTables.byVk), end, vk,
                                          [](const OsKeyPair &p, uint32_t v) { return p.vk < v; });
    return at != end && at->vk == vk ? at->key : OS_KEY_OTHER;
}

// The records made by the input method are queued ahead of the message that caused them. The
// message itself is queued even when the method handled it, unless a character took its place. The
// result tells the caller whether it was handled.
int OsInputPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ImeFiltered filtered = ImeFilterMessage(window, message, wParam, lParam);
    bool imeChar = false;
    for (unsigned i = 0; i < filtered.count; ++i) {
        const OsInputEvent &e = filtered.events[i];
        if (e.type == OS_INPUT_IME_CHAR) {
            // A character of the input method stands in for the WM_CHAR.
            imeChar = true;
            OsInputPostMessage(window, OS_MSG_IME_CHAR, e.value, lParam);
            continue;
        }
        OsInputPostRecord(RecordMessage(e.type), e);
    }
    if (!imeChar) {
        OsInputMsg msg{};
        msg.window = window;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        QueueMsg(msg);
    }
    return filtered.handled ? 1 : 0;
}

// Queues a record without a window. Its data pointer goes with it and is freed here only if the
// message is dropped unread.
void OsInputPostRecord(UINT message, const OsInputEvent &record) {
    ASSERT(IsRecord(message));
    OsInputMsg msg{};
    msg.message = message;
    msg.record = record;
    QueueMsg(msg);
}

// Returns true when a message was taken, even one that gave nothing to dispatch, and false when
// there was none or the read failed. quit is set to true but never to false, so the caller must
// clear it first.
bool OsInputPumpMessage(bool *quit) {
    ASSERT(quit);
    MSG msg{};
    // The look ahead keeps the reading call below from blocking on an empty queue.
    if (!ImePeekMessage(&msg))
        return false;
    bool consumed = false;
    BOOL got = ImeIsInitialized() ? ImeGetMessage(&msg, &consumed) : GetMessageA(&msg, nullptr, 0, 0);
    // GetMessageA gives 0 for WM_QUIT, so only a negative value is an error.
    if (got < 0)
        return false;
    if (msg.message == WM_QUIT) {
        *quit = true;
        return true;
    }
    if (consumed)
        return true;
    // Window procedures may change the precision (drivers do); the game keeps its own.
    unsigned precision = OsFpuGetPrecision();
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    OsFpuSetPrecision(precision);
    return true;
}

// Returns 1 when out was filled and 0 when the message has no event. It also changes state on the
// way, such as the capture, the held buttons and the cursor, so each message must be translated
// only once.
int OsInputTranslate(const OsInputMsg &msg, OsInputEvent *out) {
    ASSERTMSG(out, "osMsg");
    const LPARAM l = msg.lParam;
    const WPARAM w = msg.wParam;
    switch (msg.message) {
    // Positions are signed: a window at x = -5, left of the main screen, arrives as 0xFFFB and
    // must be widened with its sign. Sizes below are unsigned.
    case WM_MOVE:
        *out = OsInputMakeEvent(OS_INPUT_WINDOW_MOVED, GET_X_LPARAM(l), GET_Y_LPARAM(l));
        return 1;
    case WM_SIZE:
        *out = OsInputMakeEvent(OS_INPUT_WINDOW_SIZE, LOWORD(l), HIWORD(l));
        return 1;
    case WM_ACTIVATE:
        *out = OsInputMakeEvent(OS_INPUT_WINDOW_ACTIVATE, 0, 0, LOWORD(w) != 0);
        return 1;
    case WM_ACTIVATEAPP:
        *out = OsInputMakeEvent(OS_INPUT_APP_ACTIVATE, 0, 0, uint32_t(w));
        return 1;
    case WM_SETFOCUS:
        ImeFocusGained(msg.window);
        *out = OsInputMakeEvent(OS_INPUT_FOCUS_GAINED);
        return 1;
    case WM_KILLFOCUS:
        ImeFocusLost(msg.window);
        *out = OsInputMakeEvent(OS_INPUT_FOCUS_LOST);
        return 1;
    case WM_CLOSE:
        DestroyWindow(msg.window);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        if (w == VK_PROCESSKEY)
            return 0;  // the input method has the key
        uint32_t key = OsInputKeyFromMessage(w, l);
        bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        // Alt+Enter and Alt+F4 stay with the system.
        if (msg.message == WM_SYSKEYDOWN && (key == OS_KEY_ENTER || key == OS_KEY_F4))
            return 0;
        *out = OsInputMakeEvent(down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP, 0, 0, key, RepeatBit(l));
        return 1;
    }
    case WM_CHAR:
    case OS_MSG_IME_CHAR:
        // Control characters, such as 8 for Backspace and 13 for Enter, give no character event;
        // those keys are reported by their key messages.
        if (w < 32 || w == 127)
            return 0;
        *out = OsInputMakeEvent(msg.message == WM_CHAR ? OS_INPUT_CHAR : OS_INPUT_IME_CHAR, 0, 0, uint32_t(w & 0xFFFF),
                         RepeatBit(l));
        return 1;
    case WM_TIMER:
        *out = OsInputMakeEvent(OS_INPUT_TIMER);
        return 1;
    case WM_MOUSEMOVE: {
        // The system reports a leave once per request, so a new one is made on the first move
        // after WM_MOUSELEAVE. A failed request is tried again on the next move.
        if (!s_leaveRequested) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, msg.window, 0};
            s_leaveRequested = TrackMouseEvent(&track) != FALSE;
        }
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        if (!s_relative) {
            *out = OsInputMakeEvent(OS_INPUT_MOUSE_MOVE, p.x, p.y);
            return 1;
        }
        RECT clip{};
        if (!ClientToScreen(msg.window, &p) || !GetClipCursor(&clip))
            return 0;
        *out = OsInputMakeEvent(OS_INPUT_MOUSE_MOVE, p.x - s_basis.x, p.y - s_basis.y);
        // The cursor returns to the middle after each move so that it never runs into an edge.
        // With a clip area of 800 by 600 the basis is (400, 300); a cursor at (410, 297) reports
        // (10, -3) and goes back, and the message caused by going back measures (0, 0).
        s_basis = POINT{(clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2};
        SetCursorPos(s_basis.x, s_basis.y);
        return 1;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_XBUTTONDOWN: case WM_XBUTTONDBLCLK: {
        int button = Button(msg.message, w);
        if (!s_heldButtons)
            SetCapture(msg.window);
        s_heldButtons |= 1u << button;
        bool dbl = msg.message == WM_LBUTTONDBLCLK || msg.message == WM_RBUTTONDBLCLK ||
                   msg.message == WM_MBUTTONDBLCLK || msg.message == WM_XBUTTONDBLCLK;
        *out = OsInputMakeEvent(OS_INPUT_BUTTON_DOWN, GET_X_LPARAM(l), GET_Y_LPARAM(l), uint32_t(button), dbl ? 1 : 0);
        return 1;
    }
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_XBUTTONUP: {
        int button = Button(msg.message, w);
        // The bit is cleared before the release because ReleaseCapture sends WM_CAPTURECHANGED at
        // once, and with no button held that message gives no event.
        s_heldButtons &= ~(1u << button);
        if (!s_heldButtons)
            ReleaseCapture();
        *out = OsInputMakeEvent(OS_INPUT_BUTTON_UP, GET_X_LPARAM(l), GET_Y_LPARAM(l), uint32_t(button), 0);
        return 1;
    }
    case WM_MOUSEWHEEL: {
        // Unlike the other mouse messages, the wheel's gives screen coordinates. The signed turn
        // is stored in an unsigned value, so -120 becomes 0xFFFFFF88 and the reader must cast it
        // back.
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        if (!ScreenToClient(msg.window, &p))
            return 0;
        *out = OsInputMakeEvent(OS_INPUT_WHEEL, p.x, p.y, uint32_t(int32_t(GET_WHEEL_DELTA_WPARAM(w))));
        return 1;
    }
    case WM_CAPTURECHANGED:
        if (!s_heldButtons)
            return 0;
        // Another window took the capture and the releases may never arrive here. Forgetting the
        // buttons lets the next press take the capture again.
        s_heldButtons = 0;
        *out = OsInputMakeEvent(OS_INPUT_CAPTURE_LOST);
        return 1;
    case WM_DEVICECHANGE:
        if (w != 0x8000 && w != 0x8004)
            return 0;
        *out = OsInputMakeEvent(OS_INPUT_DEVICE_CHANGE, 0, 0, w == 0x8000 ? 1 : 0);
        return 1;
    case WM_MOUSELEAVE:
        s_leaveRequested = false;
        *out = OsInputMakeEvent(OS_INPUT_MOUSE_LEAVE);
        return 1;
    case OS_MSG_DEVICE_0:
        *out = OsInputMakeEvent(OS_INPUT_DEVICE_MSG_0);
        return 1;
    case OS_MSG_DEVICE_1:
        *out = OsInputMakeEvent(OS_INPUT_DEVICE_MSG_1);
        return 1;
    default:
        if (IsRecord(msg.message))
            return ImeTranslateRecord(msg, out);
        // The input method's own messages gave their records when posted.
        return 0;
    }
}

bool OsInputGetEvent(OsInputEvent *event) {
    ASSERTMSG(event, "osMsg");
    while (s_queue.read < s_queue.msgs.size()) {
        // A copy, because the queue may be cleared just below, and translating can run window
        // procedures that queue more messages and move the storage.
        OsInputMsg msg = s_queue.msgs[s_queue.read++];
        // Done before translating, so that a message queued meanwhile lands in the fresh queue and
        // is not cleared with the old one.
        if (s_queue.read == s_queue.msgs.size())
            ClearQueue();
        if (OsInputTranslate(msg, event))
            return true;
    }
    return false;
}

// Drops messages that have been read, and unread ones that were already queued two calls ago. With
// sizes 5, 8 and 10 at three calls and nothing read, the first two drop nothing; the third finds
// the mark 5, drops five messages and leaves marks of 3 and 5.
void OsInputCompact(HWND window) {
    s_queue.parity ^= 1;
    size_t old = s_queue.marks[s_queue.parity];
    s_queue.marks[s_queue.parity] = s_queue.msgs.size();
    size_t cut = std::min(std::max(s_queue.read, old), s_queue.msgs.size());
    if (!cut)
        return;
    // Starts at read, since the data of messages already handed out is no longer the queue's to
    // free.
    for (size_t i = s_queue.read; i < cut; ++i)
        FreeMsg(s_queue.msgs[i]);
    s_queue.msgs.erase(s_queue.msgs.begin(), s_queue.msgs.begin() + long(cut));
    // Shifts a position by the removed count and stops at 0, because an unsigned position below
    // cut would wrap.
    auto reduce = [cut](size_t v) { return v > cut ? v - cut : 0; };
    s_queue.read = reduce(s_queue.read);
    s_queue.marks[0] = reduce(s_queue.marks[0]);
    s_queue.marks[1] = reduce(s_queue.marks[1]);
    if (s_queue.close >= 0) {
        if (size_t(s_queue.close) < cut) {
            // A close nobody read still closes the window.
            s_queue.close = -1;
            // Comes after all positions are corrected, as the window procedure runs inside this
            // call and may queue again.
            DestroyWindow(window);
        } else {
            s_queue.close -= long(cut);
        }
    }
}

void OsInputReset() {
    for (size_t i = s_queue.read; i < s_queue.msgs.size(); ++i)
        FreeMsg(s_queue.msgs[i]);
    ClearQueue();
    s_queue.parity = 0;
    if (s_heldButtons)
        ReleaseCapture();
    s_heldButtons = 0;
    s_leaveRequested = false;
    if (s_relative)
        OsInputClearRelativeMouse();
}

bool OsInputSetRelativeMouse() {
    // Entering twice would overwrite the saved cursor position and hide the cursor twice for one
    // later show.
    if (s_relative)
        return true;
    RECT clip{};
    if (!GetCursorPos(&s_savedCursor) || !GetClipCursor(&clip))
        return false;
    s_basis = POINT{(clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2};
    SetCursorPos(s_basis.x, s_basis.y);
    ShowCursor(FALSE);
    s_relative = true;
    return true;
}

// Call only while the relative mode is on, as OsInputReset does. ShowCursor keeps a count, so an
// extra call would unbalance it and also throw the cursor to an old position.
void OsInputClearRelativeMouse() {
    SetCursorPos(s_savedCursor.x, s_savedCursor.y);
    s_relative = false;
    ShowCursor(TRUE);
}

bool OsInputIsKeyDownAsync(uint32_t key) {
    int vk = 0;
    switch (key) {
    case OS_KEY_ALT: vk = VK_MENU; break;
    case OS_KEY_CTRL: vk = VK_CONTROL; break;
    case OS_KEY_SHIFT: vk = VK_SHIFT; break;
    case OS_KEY_SPACE: vk = VK_SPACE; break;
    case OS_KEY_RIGHT: vk = VK_RIGHT; break;
    default: ErrAssert("No valid case for switch variable 'key'", __FILE__, __LINE__);
    }
    // The high bit means down at this moment, whatever messages are still waiting. The keys listed
    // above are the only ones accepted.
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

bool OsInputIsKeyDown(uint32_t key) {
    if (key != OS_KEY_SHIFT)
        ErrAssert("No valid case for switch variable 'key'", __FILE__, __LINE__);
    // Unlike the asynchronous form, this gives the state as of the last message the thread took.
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

bool OsInputIsKeyToggled(uint32_t key) {
    if (key != OS_KEY_CAPSLOCK)
        ErrAssert("No valid case for switch variable 'key'", __FILE__, __LINE__);
    // The low bit is the toggle state; the high bit would tell whether the key is held.
    return (GetKeyState(VK_CAPITAL) & 1) != 0;
}

// Goes from the key's position to the character the user's layout has there. Key 81 is Q on the US
// layout, scan code 0x10; a French layout has A at that position, so the result is A. Unknown keys
// give 0.
uint32_t OsInputKeyToChar(uint32_t key) {
    const OsKeyPair *end = std::end(s_keyTables.byKey);
    const OsKeyPair *at = std::lower_bound(std::begin(s_keyTables.byKey), end, key,
                                          [](const OsKeyPair &p, uint32_t k) { return p.key < k; });
    uint32_t vk = at != end && at->key == key ? at->vk & ~OS_VK_EXTENDED : 0;
    if (!vk)
        return 0;
    UINT scan = MapVirtualKeyExA(vk, MAPVK_VK_TO_VSC, UsLayout());
    UINT local = MapVirtualKeyA(scan, MAPVK_VSC_TO_VK);
    // The system marks a dead key by setting the top bit; the mask removes it and leaves the
    // accent's character.
    return MapVirtualKeyA(local, MAPVK_VK_TO_CHAR) & 0xFFFF;
}

void OsInputPressPageDown() {
    // Goes into the system's input, so it reaches the window with the keyboard focus rather than
    // this queue directly.
    keybd_event(VK_NEXT, 0, 0, 0);
}

void OsInputPressPageUp() {
    keybd_event(VK_PRIOR, 0, 0, 0);
}
