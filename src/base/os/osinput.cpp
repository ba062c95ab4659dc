/*
 * Queues window-system events, device notices and ready-made records in one list and hands them
 * out as input records in arrival order. Posting stores a message and updates the live key table;
 * translation waits until OsInputGetEvent takes the message, runs OsInputTranslate on it and
 * serves the results from a pending list. Key queries thus reflect what was posted, while held
 * buttons and pointer position reflect what was read. OsInputCompact trims the list from the
 * front, and OsInputReset empties it along with the key and translation state. The queue has no
 * lock, so posting, reading and compacting must not overlap between threads.
 */
#include "base/os/osinput.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exethread.h"
#include "base/os/osmem.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// One row of the key table. Several scan codes may share a key code, as both Shift keys do; a
// search by key code then finds the row listed first.
struct KeyMapEntry {
    uint16_t scancode;
    uint8_t key;
};

// Window-system scan codes are positions on a US keyboard, so the key code
// follows the key's place whatever the user's layout.
const KeyMapEntry s_keyMap[] = {
    {SDL_SCANCODE_LALT, OS_KEY_ALT}, {SDL_SCANCODE_LCTRL, OS_KEY_CTRL},
    {SDL_SCANCODE_LSHIFT, OS_KEY_SHIFT}, {SDL_SCANCODE_RSHIFT, OS_KEY_SHIFT},
    {SDL_SCANCODE_APOSTROPHE, OS_KEY_APOSTROPHE}, {SDL_SCANCODE_BACKSLASH, OS_KEY_BACKSLASH},
    {SDL_SCANCODE_NONUSHASH, OS_KEY_BACKSLASH}, {SDL_SCANCODE_CAPSLOCK, OS_KEY_CAPSLOCK},
    {SDL_SCANCODE_COMMA, OS_KEY_COMMA}, {SDL_SCANCODE_MINUS, OS_KEY_MINUS},
    {SDL_SCANCODE_EQUALS, OS_KEY_EQUALS}, {SDL_SCANCODE_ESCAPE, OS_KEY_ESCAPE},
    {SDL_SCANCODE_LEFTBRACKET, OS_KEY_LBRACKET}, {SDL_SCANCODE_NUMLOCKCLEAR, OS_KEY_NUMLOCK},
    {SDL_SCANCODE_PERIOD, OS_KEY_PERIOD}, {SDL_SCANCODE_RIGHTBRACKET, OS_KEY_RBRACKET},
    {SDL_SCANCODE_SEMICOLON, OS_KEY_SEMICOLON}, {SDL_SCANCODE_SLASH, OS_KEY_SLASH},
    {SDL_SCANCODE_PRINTSCREEN, OS_KEY_PRINTSCREEN}, {SDL_SCANCODE_GRAVE, OS_KEY_GRAVE},
    {SDL_SCANCODE_BACKSPACE, OS_KEY_BACKSPACE}, {SDL_SCANCODE_DELETE, OS_KEY_DELETE},
    {SDL_SCANCODE_RETURN, OS_KEY_ENTER}, {SDL_SCANCODE_SPACE, OS_KEY_SPACE},
    {SDL_SCANCODE_TAB, OS_KEY_TAB}, {SDL_SCANCODE_END, OS_KEY_END}, {SDL_SCANCODE_HOME, OS_KEY_HOME},
    {SDL_SCANCODE_INSERT, OS_KEY_INSERT}, {SDL_SCANCODE_PAGEDOWN, OS_KEY_PAGEDOWN},
    {SDL_SCANCODE_PAGEUP, OS_KEY_PAGEUP}, {SDL_SCANCODE_DOWN, OS_KEY_DOWN},
    {SDL_SCANCODE_LEFT, OS_KEY_LEFT}, {SDL_SCANCODE_RIGHT, OS_KEY_RIGHT}, {SDL_SCANCODE_UP, OS_KEY_UP},
    {SDL_SCANCODE_F1, 32}, {SDL_SCANCODE_F2, 33}, {SDL_SCANCODE_F3, 34}, {SDL_SCANCODE_F4, 35},
    {SDL_SCANCODE_F5, 36}, {SDL_SCANCODE_F6, 37}, {SDL_SCANCODE_F7, 38}, {SDL_SCANCODE_F8, 39},
    {SDL_SCANCODE_F9, 40}, {SDL_SCANCODE_F10, 41}, {SDL_SCANCODE_F11, 42}, {SDL_SCANCODE_F12, 43},
    {SDL_SCANCODE_0, 48}, {SDL_SCANCODE_1, 49}, {SDL_SCANCODE_2, 50}, {SDL_SCANCODE_3, 51},
    {SDL_SCANCODE_4, 52}, {SDL_SCANCODE_5, 53}, {SDL_SCANCODE_6, 54}, {SDL_SCANCODE_7, 55},
    {SDL_SCANCODE_8, 56}, {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_A, 65}, {SDL_SCANCODE_B, 66}, {SDL_SCANCODE_C, 67}, {SDL_SCANCODE_D, 68},
    {SDL_SCANCODE_E, 69}, {SDL_SCANCODE_F, 70}, {SDL_SCANCODE_G, 71}, {SDL_SCANCODE_H, 72},
    {SDL_SCANCODE_I, 73}, {SDL_SCANCODE_J, 74}, {SDL_SCANCODE_K, 75}, {SDL_SCANCODE_L, 76},
    {SDL_SCANCODE_M, 77}, {SDL_SCANCODE_N, 78}, {SDL_SCANCODE_O, 79}, {SDL_SCANCODE_P, 80},
    {SDL_SCANCODE_Q, 81}, {SDL_SCANCODE_R, 82}, {SDL_SCANCODE_S, 83}, {SDL_SCANCODE_T, 84},
    {SDL_SCANCODE_U, 85}, {SDL_SCANCODE_V, 86}, {SDL_SCANCODE_W, 87}, {SDL_SCANCODE_X, 88},
    {SDL_SCANCODE_Y, 89}, {SDL_SCANCODE_Z, 90},
    {SDL_SCANCODE_KP_PLUS, OS_KEY_PAD_PLUS}, {SDL_SCANCODE_KP_PERIOD, OS_KEY_PAD_DECIMAL},
    {SDL_SCANCODE_KP_DIVIDE, OS_KEY_PAD_DIVIDE}, {SDL_SCANCODE_KP_MULTIPLY, OS_KEY_PAD_MULTIPLY},
    {SDL_SCANCODE_KP_0, 95}, {SDL_SCANCODE_KP_1, 96}, {SDL_SCANCODE_KP_2, 97}, {SDL_SCANCODE_KP_3, 98},
    {SDL_SCANCODE_KP_4, 99}, {SDL_SCANCODE_KP_5, 100}, {SDL_SCANCODE_KP_6, 101},
    {SDL_SCANCODE_KP_7, 102}, {SDL_SCANCODE_KP_8, 103}, {SDL_SCANCODE_KP_9, 104},
    {SDL_SCANCODE_KP_ENTER, OS_KEY_PAD_ENTER}, {SDL_SCANCODE_KP_MINUS, OS_KEY_PAD_MINUS},
    {SDL_SCANCODE_LANG1, OS_KEY_KANA}, {SDL_SCANCODE_INTERNATIONAL2, OS_KEY_KANA},
    {SDL_SCANCODE_LANG2, OS_KEY_KANJI}, {SDL_SCANCODE_RALT, OS_KEY_RALT},
    {SDL_SCANCODE_RCTRL, OS_KEY_RCTRL},
};

// Characters of the US layout, used when the window layer cannot name a key.
char16_t UsKeyChar(uint32_t key) {
    // Key codes of digits and letters equal their ASCII codes, so 65 is returned as 'A' unchanged.
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
        return char16_t(key);
    if (key >= OS_KEY_PAD_0 && key <= OS_KEY_PAD_9)
        return char16_t(u'0' + (key - OS_KEY_PAD_0));
    switch (key) {
        case OS_KEY_APOSTROPHE: return u'\'';
        case OS_KEY_BACKSLASH: return u'\\';
        case OS_KEY_COMMA: return u',';
        case OS_KEY_MINUS: return u'-';
        case OS_KEY_EQUALS: return u'=';
        case OS_KEY_LBRACKET: return u'[';
        case OS_KEY_PERIOD: return u'.';
        case OS_KEY_RBRACKET: return u']';
        case OS_KEY_SEMICOLON: return u';';
        case OS_KEY_SLASH: return u'/';
        case OS_KEY_GRAVE: return u'`';
        // Backspace, Enter, Tab and Escape give their ASCII control codes rather than 0, so
        // callers can tell them from keys without a character.
        case OS_KEY_BACKSPACE: return 8;
        case OS_KEY_ENTER: return 13;
        case OS_KEY_SPACE: return u' ';
        case OS_KEY_TAB: return 9;
        case OS_KEY_ESCAPE: return 27;
        case OS_KEY_PAD_PLUS: return u'+';
        case OS_KEY_PAD_DECIMAL: return u'.';
        case OS_KEY_PAD_DIVIDE: return u'/';
        case OS_KEY_PAD_MULTIPLY: return u'*';
        case OS_KEY_PAD_MINUS: return u'-';
        default: return 0;
    }
}

enum OsInputMsgKind : uint32_t {
    OS_MSG_WINDOW = 0,   // a window-system event
    OS_MSG_DEVICE = 1,   // device-layer notice 0 or 1
    OS_MSG_RECORD = 2,   // ready-made record
};

// The kind decides which member counts: event for OS_MSG_WINDOW, record for the other two.
struct OsInputMsg {
    uint32_t kind;
    SDL_Event event;
    OsInputEvent record;
};

// Messages before read have been handed out, those from read onward are still waiting. All
// positions in here are indexes into msgs, so whatever removes messages from the front must shift
// them too.
struct OsInputQueue {
    std::vector<OsInputMsg> msgs;
    size_t read = 0;
    // Index in msgs of the latest close request, -1 when there is none.
    long close = -1;
    // Queue lengths noted at the last two compactions; parity picks the slot, so each compaction
    // finds the length from two calls earlier.
    size_t marks[2] = {0, 0};
    uint32_t parity = 0;
    std::vector<OsInputEvent> pending;  // translated, not yet handed out
    size_t pendingRead = 0;
};

OsInputQueue s_queue;
OsInputTranslator s_translator;
OsInputPlatform s_platform;
OsInputImeHooks s_ime;
// Written by the thread that pumps input, read by the watchdog's thread too
// (the report chord).
std::atomic<bool> s_liveKeys[OS_KEY_COUNT];
// Modifier mask of the key event posted last; the caps lock query reads it.
uint32_t s_liveMods;
bool s_relativeOn;

// Buttons without a code give -1, and the caller then drops the event before touching the
// held-button bits.
int ButtonFromSdl(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return OS_BUTTON_LEFT;
        case SDL_BUTTON_MIDDLE: return OS_BUTTON_MIDDLE;
        case SDL_BUTTON_RIGHT: return OS_BUTTON_RIGHT;
        case SDL_BUTTON_X1: return OS_BUTTON_X1;
        case SDL_BUTTON_X2: return OS_BUTTON_X2;
        default: return -1;
    }
}

// UTF-8 text to UTF-16 units (surrogate pairs for characters beyond the BMP).
uint32_t DecodeText(const char *text, char16_t *out, uint32_t max) {
    uint32_t n = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p && n < max) {
        uint32_t c = *p++;
        // The lead byte tells how many continuation bytes must follow: 0xC3 asks for one, 0xF0 for
        // three.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes. For C3 A9 that leaves 3, and the loop below makes (3 << 6) | 0x29
        // = 0xE9.
        if (more)
            c &= 0x3F >> more;
        else if (c >= 0x80)
            continue;  // stray continuation byte
        // The terminating zero is no continuation byte, so a sequence cut short at the end of the
        // text stops here instead of running past it.
        for (; more && (*p & 0xC0) == 0x80; --more)
            c = (c << 6) | (*p++ & 0x3F);
        // An incomplete sequence gives no character. The byte that broke it was not consumed and
        // is decoded afresh in the next round.
        if (more)
            continue;
        if (c >= 0x10000) {
            // Both halves must fit; the text ends early rather than with half a surrogate pair.
            if (n + 2 > max)
                break;
            // For 0x1F600 the remainder is 0xF600: its upper bits 0x3D give 0xD83D and its lower
            // ten bits 0x200 give 0xDE00.
            c -= 0x10000;
            out[n++] = char16_t(0xD800 + (c >> 10));
            out[n++] = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = char16_t(c);
        }
    }
    return n;
}

// Releases the data block of a record that nobody will read. Call it only for messages at or after
// the read position: once OsInputGetEvent has returned a record, its block belongs to the caller
// and freeing it here would free it twice.
void FreeMsg(OsInputMsg &msg) {
    if (msg.kind == OS_MSG_RECORD && msg.record.data) {
        MemFree(msg.record.data);
        msg.record.data = nullptr;
    }
}

void QueueMsg(const OsInputMsg &msg) {
    // The size before the push is the index the close message is about to get. A second close
    // request replaces the first index.
    if (msg.kind == OS_MSG_WINDOW && msg.event.type == SDL_WINDOWEVENT &&
        msg.event.window.event == SDL_WINDOWEVENT_CLOSE)
        s_queue.close = long(s_queue.msgs.size());
    s_queue.msgs.push_back(msg);
}

// Frees no data blocks, so the messages must have been read or passed through FreeMsg before.
// Pending records and parity stay as they are.
void ClearQueue() {
    s_queue.msgs.clear();
    s_queue.read = 0;
    s_queue.close = -1;
    s_queue.marks[0] = s_queue.marks[1] = 0;
}

// Keeps the mouse captured exactly while a button is held.
void FollowCapture(uint32_t heldBefore, uint32_t heldAfter) {
    if (!s_platform.captureMouse)
        return;
    // Only the steps between no button and some button matter. Left down, right down, left up,
    // right up gives one capture at the first event and one release at the last.
    if (!heldBefore && heldAfter)
        s_platform.captureMouse(1);
    else if (heldBefore && !heldAfter)
        s_platform.captureMouse(0);
}

}  // namespace

// Scans the table from the start. The result also indexes s_liveKeys, so each code in the table
// has to stay below OS_KEY_COUNT.
uint32_t OsInputKeyFromScancode(uint32_t scancode) {
    for (const KeyMapEntry &entry : s_keyMap)
        if (entry.scancode == scancode)
            return entry.key;
    return OS_KEY_OTHER;
}

uint32_t OsInputTranslate(OsInputTranslator *state, const SDL_Event &ev, OsInputEvent *out, uint32_t max) {
    ASSERTMSG(state && out, "osMsg");
    uint32_t n = 0;
    // Records beyond max are dropped silently, but the state changes of the event still take
    // place.
    auto emit = [&](const OsInputEvent &e) {
        if (n < max)
            out[n++] = e;
    };
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            uint32_t key = OsInputKeyFromScancode(ev.key.keysym.scancode);
            // Stored before the Alt check below, so a key-down held back there still updates the
            // modifiers. Only the key-down is held back; the key-up of the same key yields its
            // record.
            state->keyMods = ev.key.keysym.mod;
            bool down = ev.type == SDL_KEYDOWN;
            // Alt+Enter and Alt+F4 stay with the window system.
            if (down && (ev.key.keysym.mod & KMOD_ALT) && (key == OS_KEY_ENTER || key == OS_KEY_F4))
                break;
            // A key-up always had its key down before; a key-down carries the bit when repeated.
            uint32_t repeat = (!down || ev.key.repeat) ? OS_INPUT_REPEAT : 0;
            emit(OsInputMakeEvent(down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP, 0, 0, key, repeat));
            break;
        }
        case SDL_TEXTINPUT: {
            // Each UTF-8 byte yields at most one UTF-16 unit (four bytes make two), so an array as
            // long as the event's text always suffices.
            char16_t units[SDL_TEXTINPUTEVENT_TEXT_SIZE];
            uint32_t count = DecodeText(ev.text.text, units, SDL_TEXTINPUTEVENT_TEXT_SIZE);
            // Control characters are filtered per unit. Surrogates lie far above 127 and pass, so
            // a character beyond the BMP arrives as two records.
            for (uint32_t i = 0; i < count; ++i)
                if (units[i] >= 32 && units[i] != 127)
                    emit(OsInputMakeEvent(OS_INPUT_CHAR, 0, 0, units[i], 0));
            break;
        }
        case SDL_MOUSEMOTION:
            state->leaveRequested = true;
            // Relative motion reports the step and leaves lastX and lastY at the last absolute
            // position, which wheel records go on using.
            if (state->relative) {
                emit(OsInputMakeEvent(OS_INPUT_MOUSE_MOVE, ev.motion.xrel, ev.motion.yrel));
            } else {
                state->lastX = ev.motion.x;
                state->lastY = ev.motion.y;
                emit(OsInputMakeEvent(OS_INPUT_MOUSE_MOVE, ev.motion.x, ev.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = ButtonFromSdl(ev.button.button);
            if (button < 0)
                break;
            if (!state->relative) {
                state->lastX = ev.button.x;
                state->lastY = ev.button.y;
            }
            if (ev.type == SDL_MOUSEBUTTONDOWN) {
                state->heldButtons |= 1u << button;
                // Every second click of a series counts as a double click: clicks 2 and 4 set the
                // flag, 1 and 3 do not.
                uint32_t dbl = (ev.button.clicks >= 2 && ev.button.clicks % 2 == 0) ? 1 : 0;
                emit(OsInputMakeEvent(OS_INPUT_BUTTON_DOWN, ev.button.x, ev.button.y, uint32_t(button), dbl));
            } else {
                state->heldButtons &= ~(1u << button);
                emit(OsInputMakeEvent(OS_INPUT_BUTTON_UP, ev.button.x, ev.button.y, uint32_t(button), 0));
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            int32_t delta = ev.wheel.y * OS_INPUT_WHEEL_DELTA;
            // A flipped wheel reports its steps with the opposite sign; negating makes both
            // directions settings give the same delta.
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                delta = -delta;
            // Purely horizontal scrolling leaves a delta of 0 and yields nothing. A negative delta
            // travels in the unsigned value, so readers must cast it back to int32_t.
            if (delta)
                emit(OsInputMakeEvent(OS_INPUT_WHEEL, state->lastX, state->lastY, uint32_t(delta), 0));
            break;
        }
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_MOVED:
                    emit(OsInputMakeEvent(OS_INPUT_WINDOW_MOVED, ev.window.data1, ev.window.data2));
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    emit(OsInputMakeEvent(OS_INPUT_WINDOW_SIZE, ev.window.data1, ev.window.data2));
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    emit(OsInputMakeEvent(OS_INPUT_APP_ACTIVATE, 0, 0, 1));
                    emit(OsInputMakeEvent(OS_INPUT_WINDOW_ACTIVATE, 0, 0, 1));
                    emit(OsInputMakeEvent(OS_INPUT_FOCUS_GAINED));
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Losing the window also loses the mouse capture of a held button.
                    if (state->heldButtons) {
                        // With the bits cleared, OsInputGetEvent sees the change to no held button
                        // and releases the capture. A button-up that arrives afterwards changes
                        // nothing and does not release it again.
                        state->heldButtons = 0;
                        emit(OsInputMakeEvent(OS_INPUT_CAPTURE_LOST));
                    }
                    emit(OsInputMakeEvent(OS_INPUT_WINDOW_ACTIVATE, 0, 0, 0));
                    emit(OsInputMakeEvent(OS_INPUT_APP_ACTIVATE, 0, 0, 0));
                    emit(OsInputMakeEvent(OS_INPUT_FOCUS_LOST));
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    state->leaveRequested = false;
                    emit(OsInputMakeEvent(OS_INPUT_MOUSE_LEAVE));
                    break;
                // A close request also ends up here without a record; the queue follows it by
                // index, and OsInputCompact reports it.
                default:
                    break;
            }
            break;
        case SDL_AUDIODEVICEADDED:
            emit(OsInputMakeEvent(OS_INPUT_DEVICE_CHANGE, 0, 0, 1));
            break;
        case SDL_AUDIODEVICEREMOVED:
            emit(OsInputMakeEvent(OS_INPUT_DEVICE_CHANGE, 0, 0, 0));
            break;
        default:
            break;
    }
    return n;
}

// The callbacks are copied, so the caller's struct need not outlive the call. Null removes them
// all.
void OsInputSetPlatform(const OsInputPlatform *platform) {
    if (platform)
        s_platform = *platform;
    else
        s_platform = OsInputPlatform{};
}

void OsInputSetImeHooks(const OsInputImeHooks *hooks) {
    s_ime = hooks ? *hooks : OsInputImeHooks{};
}

// Either Alt and either Control will do, and both Shift keys share one code. The flags are read
// one after the other, not as a single snapshot.
bool OsInputIsReportChordHeld() {
    return s_liveKeys[OS_KEY_D] && s_liveKeys[OS_KEY_L] && (s_liveKeys[OS_KEY_ALT] || s_liveKeys[OS_KEY_RALT]) &&
           s_liveKeys[OS_KEY_SHIFT] && (s_liveKeys[OS_KEY_CTRL] || s_liveKeys[OS_KEY_RCTRL]);
}

namespace {
// The watchdog asks the input layer whether the report chord is held.
[[maybe_unused]] const bool s_chordInstalled = (ExeSetWatchdogChordProc(OsInputIsReportChordHeld), true);
}  // namespace

int OsInputPostMessage(const SDL_Event &event) {
    // The filter's answer is only passed back to the caller. An event it handled is queued and
    // counted in the live keys all the same.
    int handled = s_ime.filter ? s_ime.filter(event) : 0;
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        // Updated at posting time, so the key queries can run ahead of the records still waiting
        // in the queue.
        s_liveKeys[OsInputKeyFromScancode(event.key.keysym.scancode)] = event.type == SDL_KEYDOWN;
        s_liveMods = event.key.keysym.mod;
    }
    OsInputMsg msg{};
    msg.kind = OS_MSG_WINDOW;
    msg.event = event;
    QueueMsg(msg);
    return handled;
}

void OsInputPostDeviceMessage(uint32_t which) {
    ASSERT(which < 2);
    OsInputMsg msg{};
    msg.kind = OS_MSG_DEVICE;
    msg.record = OsInputMakeEvent(which ? OS_INPUT_DEVICE_MSG_1 : OS_INPUT_DEVICE_MSG_0);
    QueueMsg(msg);
}

// Takes over the record's data block: the queue frees it if the record is dropped unread,
// otherwise it goes to whoever reads the record.
void OsInputPostRecord(const OsInputEvent &record) {
    OsInputMsg msg{};
    msg.kind = OS_MSG_RECORD;
    msg.record = record;
    QueueMsg(msg);
}

// Returns true when an event was taken, a quit request included. *quit is never set to false here,
// so the caller must initialise it.
bool OsInputPumpMessage(bool *quit) {
    ASSERT(quit);
    if (!s_platform.pollEvent)
        return false;
    SDL_Event event;
    if (!s_platform.pollEvent(&event))
        return false;
    if (event.type == SDL_QUIT) {
        *quit = true;
        return true;
    }
    OsInputPostMessage(event);
    return true;
}

// Serves leftover records first and only then takes another message. Gaining focus makes three
// records, for example: this call returns the first, the next two calls find the others pending. A
// message that translates to nothing sends the loop on to the next one.
bool OsInputGetEvent(OsInputEvent *event) {
    ASSERTMSG(event, "osMsg");
    for (;;) {
        if (s_queue.pendingRead < s_queue.pending.size()) {
            *event = s_queue.pending[s_queue.pendingRead++];
            if (s_queue.pendingRead == s_queue.pending.size()) {
                s_queue.pending.clear();
                s_queue.pendingRead = 0;
            }
            return true;
        }
        if (s_queue.read >= s_queue.msgs.size())
            return false;
        // Copied out because ClearQueue below may destroy the stored message. Emptying the list as
        // soon as it has been read through also keeps it from growing.
        OsInputMsg msg = s_queue.msgs[s_queue.read++];
        if (s_queue.read == s_queue.msgs.size())
            ClearQueue();
        if (msg.kind != OS_MSG_WINDOW) {
            *event = msg.record;
            return true;
        }
        // The input-method layer hears of the focus change when the message is read, before the
        // caller gets the matching records.
        if (s_ime.focus && msg.event.type == SDL_WINDOWEVENT &&
            (msg.event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
             msg.event.window.event == SDL_WINDOWEVENT_FOCUS_LOST))
            s_ime.focus(msg.event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        OsInputEvent out[OS_INPUT_MAX_PER_EVENT];
        // The translation changes heldButtons, so the old value must be saved first for
        // FollowCapture to compare.
        uint32_t before = s_translator.heldButtons;
        uint32_t count = OsInputTranslate(&s_translator, msg.event, out, OS_INPUT_MAX_PER_EVENT);
        FollowCapture(before, s_translator.heldButtons);
        s_queue.pending.assign(out, out + count);
        s_queue.pendingRead = 0;
    }
}

// Removes the messages already read and those that were queued by the compaction two calls ago,
// read or not. With two messages queued before the first call and none read, the first two calls
// find marks of 0 and cut nothing; the third finds the mark 2 and drops both. Records already
// translated into the pending list are not affected.
bool OsInputCompact() {
    s_queue.parity ^= 1;
    size_t old = s_queue.marks[s_queue.parity];
    s_queue.marks[s_queue.parity] = s_queue.msgs.size();
    size_t cut = s_queue.read > old ? s_queue.read : old;
    if (cut > s_queue.msgs.size())
        cut = s_queue.msgs.size();
    if (!cut)
        return false;
    // Only unread messages are freed; the blocks of those before read went to their readers.
    for (size_t i = s_queue.read; i < cut; ++i)
        FreeMsg(s_queue.msgs[i]);
    s_queue.msgs.erase(s_queue.msgs.begin(), s_queue.msgs.begin() + long(cut));
    // Positions are unsigned, so one inside the removed part becomes 0 instead of wrapping round:
    // with a cut of 2, 1 becomes 0 and 3 becomes 1.
    auto reduce = [cut](size_t v) { return v > cut ? v - cut : 0; };
    s_queue.read = reduce(s_queue.read);
    s_queue.marks[0] = reduce(s_queue.marks[0]);
    s_queue.marks[1] = reduce(s_queue.marks[1]);
    bool closeDropped = false;
    if (s_queue.close >= 0) {
        if (size_t(s_queue.close) < cut) {
            s_queue.close = -1;
            closeDropped = true;
        } else {
            s_queue.close -= long(cut);
        }
    }
    return closeDropped;
}

// The unread messages are freed first, while read still marks where they begin. The platform
// callbacks and input-method hooks stay installed.
void OsInputReset() {
    for (size_t i = s_queue.read; i < s_queue.msgs.size(); ++i)
        FreeMsg(s_queue.msgs[i]);
    ClearQueue();
    s_queue.parity = 0;
    s_queue.pending.clear();
    s_queue.pendingRead = 0;
    s_translator = OsInputTranslator{};
    for (std::atomic<bool> &key : s_liveKeys)
        key = false;
    s_liveMods = 0;
    if (s_relativeOn)
        OsInputClearRelativeMouse();
}

bool OsInputSetRelativeMouse() {
    if (s_relativeOn)
        return true;
    // Without a callback, or when it reports failure, neither flag changes and the pointer stays
    // absolute.
    if (!s_platform.setRelativeMouse || s_platform.setRelativeMouse(1) != 0)
        return false;
    s_relativeOn = true;
    // Takes effect at translation, so motion events still waiting in the queue are reported as
    // steps too.
    s_translator.relative = true;
    return true;
}

void OsInputClearRelativeMouse() {
    if (s_platform.setRelativeMouse)
        s_platform.setRelativeMouse(0);
    s_relativeOn = false;
    s_translator.relative = false;
}

// Alt and Control answer for both sides of the keyboard. Keys outside this list are a programming
// error and end in ErrAssert.
bool OsInputIsKeyDownAsync(uint32_t key) {
    switch (key) {
        case OS_KEY_ALT: return s_liveKeys[OS_KEY_ALT] || s_liveKeys[OS_KEY_RALT];
        case OS_KEY_CTRL: return s_liveKeys[OS_KEY_CTRL] || s_liveKeys[OS_KEY_RCTRL];
        case OS_KEY_SHIFT:
        case OS_KEY_SPACE:
        case OS_KEY_RIGHT: return s_liveKeys[key];
        default: ErrAssert("No valid case for switch variable 'key'", __FILE__, __LINE__);
    }
}

bool OsInputIsKeyDown(uint32_t key) {
    if (key != OS_KEY_SHIFT)
        ErrAssert("No valid case for switch variable 'key'", __FILE__, __LINE__);
    // Reads the same live flag as OsInputIsKeyDownAsync, not the state at the record read last.
    return s_liveKeys[OS_KEY_SHIFT];
}

bool OsInputIsKeyToggled(uint32_t key) {
    if (key != OS_KEY_CAPSLOCK)
        ErrAssert("No valid case for switch variable 'key'", __FILE__, __LINE__);
    // The modifier mask comes with key events, so a caps lock change shows up only once a key
    // event has been posted.
    return (s_liveMods & KMOD_CAPS) != 0;
}

uint32_t OsInputKeyToChar(uint32_t key) {
    uint32_t scancode = 0;
    // The first row with this key wins, so backslash is looked up as SDL_SCANCODE_BACKSLASH and
    // not as SDL_SCANCODE_NONUSHASH.
    for (const KeyMapEntry &entry : s_keyMap)
        if (entry.key == key) {
            scancode = entry.scancode;
            break;
        }
    // Scan code 0 is SDL's unknown key and is not in the table, so it can stand for "not found".
    if (!scancode)
        return 0;
    // The user's layout takes precedence; a result of 0 falls through to the US character.
    if (s_platform.keyToChar) {
        if (uint32_t c = s_platform.keyToChar(scancode))
            return c;
    }
    char16_t c = UsKeyChar(key);
    return (c >= u'a' && c <= u'z') ? uint32_t(c - 32) : c;
}

// Takes the same way as a real key press, through the input-method filter, the live keys and the
// queue. The scan code is enough, as the translation does not look at the key symbol.
static void PressKey(SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = scancode;
    OsInputPostMessage(event);
}

void OsInputPressPageDown() {
    PressKey(SDL_SCANCODE_PAGEDOWN);
}

void OsInputPressPageUp() {
    PressKey(SDL_SCANCODE_PAGEUP);
}
