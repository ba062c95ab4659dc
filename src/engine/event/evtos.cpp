/*
 * Turns operating-system input into posted events and answers queries about keys, buttons, pointer
 * and window. Two copies of the state are kept. Translate updates s_live as soon as input is
 * drained and uses it to filter and complete events, while EvtOsApply updates s_asyncState from
 * event payloads, and most queries read that one. The two differ while events wait in the queue,
 * so code has to choose the copy that fits its moment.
 */
#include "engine/event/evtos.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osinput.h"
#include "base/os/osmem.h"
#include "engine/event/evtint.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// State as the applied events describe it. The input-method words can also be set directly through
// EventSetImeWords.
struct InputState {
    bool keys[KEYS];
    uint32_t modifiers;
    uint32_t buttons;
    float x, y;
    uint32_t width, height;
    uint32_t ime[2];
};

// Changed while input is turned into events.
struct LiveState {
    bool keys[KEYS];
    uint32_t modifiers;
    uint32_t buttons;
    // Buttons that hold the mouse in relative mode, one bit each. While it is nonzero, mouse moves
    // are read as distances instead of positions.
    uint32_t relativeButtons;
    float x, y;
    int32_t width, height;
};

InputState s_asyncState;
LiveState s_live;

uint32_t FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// Builds the word byte by byte, low byte first, so the data needs no alignment and reads the same
// on any host. It is the counterpart of the packing in Post.
uint32_t Word(const void *data, uint32_t index) {
    const uint8_t *p = static_cast<const uint8_t *>(data) + index * 4;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Packs up to 16 words low byte first and queues them, followed by the optional tail as one
// payload.
void Post(EventContext *context, uint32_t id, const uint32_t *words, uint32_t count, const void *tail = nullptr,
          uint32_t tailBytes = 0) {
    uint8_t bytes[16 * 4];
    ASSERT(count <= 16);
    for (uint32_t w = 0; w < count; ++w)
        for (int i = 0; i < 4; ++i)
            bytes[w * 4 + uint32_t(i)] = uint8_t(words[w] >> (8 * i));
    EvtQueuePost(&context->posted, id, count * 4, count ? bytes : nullptr, tailBytes, tail);
}

float NormX(int32_t x) {
    return s_live.width ? float(x) / float(s_live.width) : 0.0f;
}

// Flips the axis so that 0 is the bottom row: with height 100, y 99 gives 0, y 49 gives 0.5 and y
// 0 gives 0.99. Before a window size is known the result is 0, which avoids dividing by zero.
float NormY(int32_t y) {
    return s_live.height ? 1.0f - float(y + 1) / float(s_live.height) : 0.0f;
}

// Keys other than Alt, Ctrl and Shift give bit 0, which leaves the modifiers as they are.
void SetKeyModifier(uint32_t key, bool down) {
    uint32_t bit = key == OS_KEY_ALT ? EVENT_MOD_ALT : key == OS_KEY_CTRL ? EVENT_MOD_CTRL
                 : key == OS_KEY_SHIFT ? EVENT_MOD_SHIFT : 0;
    if (down)
        s_live.modifiers |= bit;
    else
        s_live.modifiers &= ~bit;
}

void EndRelative(EventContext *context) {
    s_live.relativeButtons = 0;
    OsInputClearRelativeMouse();
    // A 1 in this event marks the end of relative mode; EventCaptureMouseButton posts 0 for its
    // start.
    uint32_t one = 1;
    Post(context, EVENT_RELATIVE_MOUSE, &one, 1);
}

// The caller clears the button's bit first, because the event carries the buttons still held after
// the release.
void PostButtonUp(EventContext *context, uint32_t button) {
    uint32_t words[6] = {button, 0, FloatBits(s_live.x), FloatBits(s_live.y), s_live.buttons, s_live.modifiers};
    Post(context, EVENT_BUTTON_UP, words, 6);
}

// Input-method records carry a block of words and then data; the lengths in
// the words are checked against the block before anything is copied.
void PostImeBlock(EventContext *context, uint32_t id, const OsInputEvent &e, uint32_t words, bool addNinth) {
    if (!e.data)
        return;
    size_t size = MemSize(e.data);
    // This has to come before the subtraction below, which would wrap around for a block shorter
    // than its words.
    if (size < words * 4)
        return;
    uint32_t w[9];
    for (uint32_t i = 0; i < words; ++i)
        w[i] = Word(e.data, i);
    // The last word is the length of the data, or the last two are lengths to be added. The sum is
    // taken in 64 bits so that two large lengths cannot wrap to a small one and pass the check.
    uint64_t tail = addNinth ? uint64_t(w[words - 2]) + w[words - 1] : w[words - 1];
    if (tail > size - words * 4 || tail + (words + 1) * 4 > EVT_MAX_PAYLOAD)
        return;
    uint32_t count = words;
    // The summed length follows as an extra word. With 8 words and lengths 6 and 4, the block must
    // hold at least 42 bytes, and the event gets 36 bytes of words and 10 of data.
    if (addNinth)
        w[count++] = uint32_t(tail);
    Post(context, id, w, count, static_cast<const uint8_t *>(e.data) + words * 4, uint32_t(tail));
}

void Translate(EventContext *context, const OsInputEvent &e) {
    switch (e.type) {
        case OS_INPUT_CHAR:
        case OS_INPUT_IME_CHAR: {
            uint32_t words[3] = {e.value & 0xFFFF, e.flag, s_live.modifiers};
            Post(context, e.type == OS_INPUT_CHAR ? EVENT_CHAR : EVENT_IME_CHAR, words, 3);
            break;
        }
        case OS_INPUT_DEVICE_MSG_0: Post(context, EVENT_DEVICE_MSG_0, nullptr, 0); break;
        case OS_INPUT_DEVICE_MSG_1: Post(context, EVENT_DEVICE_MSG_1, nullptr, 0); break;
        case OS_INPUT_IME_4: PostImeBlock(context, EVENT_IME_COMPOSITION, e, 8, false); break;
        case OS_INPUT_IME_5: PostImeBlock(context, EVENT_IME_17, e, 8, false); break;
        case OS_INPUT_IME_6: Post(context, EVENT_IME_16, nullptr, 0); break;
        case OS_INPUT_IME_8:
        case OS_INPUT_IME_11: {
            uint32_t words[3] = {uint32_t(e.x), e.value, e.flag};
            Post(context, e.type == OS_INPUT_IME_8 ? EVENT_IME_19 : EVENT_IME_22, words, 3);
            break;
        }
        case OS_INPUT_IME_9: PostImeBlock(context, EVENT_IME_20, e, 4, false); break;
        case OS_INPUT_IME_10: Post(context, EVENT_IME_21, nullptr, 0); break;
        case OS_INPUT_IME_12: PostImeBlock(context, EVENT_IME_23, e, 8, true); break;
        case OS_INPUT_KEY_DOWN: {
            if (e.value >= KEYS)
                break;
            // There is no test for a key already held, so repeated key-downs each become an event.
            s_live.keys[e.value] = true;
            SetKeyModifier(e.value, true);
            uint32_t words[3] = {e.value, e.flag, s_live.modifiers};
            Post(context, EVENT_KEY_DOWN, words, 3);
            break;
        }
        case OS_INPUT_KEY_UP: {
            if (e.value >= KEYS)
                break;
            if (!s_live.keys[e.value]) {
                // Print Screen sends no key-down of its own.
                if (e.value != OS_KEY_PRINTSCREEN)
                    break;
                uint32_t down[3] = {e.value, 0, s_live.modifiers};
                Post(context, EVENT_KEY_DOWN, down, 3);
            }
            s_live.keys[e.value] = false;
            // The modifiers are updated before the words are filled, so the key-up of Shift no
            // longer shows Shift as held.
            SetKeyModifier(e.value, false);
            uint32_t words[3] = {e.value, e.flag, s_live.modifiers};
            Post(context, EVENT_KEY_UP, words, 3);
            break;
        }
        case OS_INPUT_FOCUS_LOST: Post(context, EVENT_FOCUS_LOST, nullptr, 0); break;
        case OS_INPUT_BUTTON_DOWN: {
            // A press of a button already held is dropped, which keeps downs and ups paired.
            if (e.value >= BUTTONS || (s_live.buttons & (1u << e.value)))
                break;
            if (s_live.relativeButtons) {
                // In relative mode the coordinates are no position. Infinity equals no normalised
                // x, so the next absolute move counts as a change and is posted, unless another
                // event has set the position by then.
                s_live.x = std::numeric_limits<float>::infinity();
            } else {
                s_live.x = NormX(e.x);
                s_live.y = NormY(e.y);
            }
            s_live.buttons |= 1u << e.value;
            uint32_t words[6] = {e.value, e.flag, FloatBits(s_live.x), FloatBits(s_live.y), s_live.buttons,
                                 s_live.modifiers};
            Post(context, EVENT_BUTTON_DOWN, words, 6);
            break;
        }
        case OS_INPUT_MOUSE_LEAVE: Post(context, EVENT_MOUSE_LEAVE, nullptr, 0); break;
        case OS_INPUT_MOUSE_MOVE: {
            if (s_live.relativeButtons) {
                float dx = s_live.width ? float(e.x) / float(s_live.width) : 0.0f;
                // The distance is negated because y grows upwards in events: with height 100, a
                // move of -5 gives 0.05. The stored position stays as it was.
                float dy = s_live.height ? -float(e.y) / float(s_live.height) : 0.0f;
                uint32_t words[6] = {5, 0, FloatBits(dx), FloatBits(dy), s_live.buttons, s_live.modifiers};
                Post(context, EVENT_MOUSE_RELATIVE, words, 6);
                break;
            }
            float x = NormX(e.x), y = NormY(e.y);
            // A move that ends at the same position is dropped.
            if (x == s_live.x && y == s_live.y)
                break;
            s_live.x = x;
            s_live.y = y;
            uint32_t words[6] = {5, 0, FloatBits(x), FloatBits(y), s_live.buttons, s_live.modifiers};
            Post(context, EVENT_MOUSE_MOVE, words, 6);
            break;
        }
        case OS_INPUT_BUTTON_UP: {
            if (e.value >= BUTTONS || !(s_live.buttons & (1u << e.value)))
                break;
            s_live.buttons &= ~(1u << e.value);
            // Releasing a button that holds relative mode posts the mode event ahead of the
            // button-up and leaves the position alone, so the button-up reports the last stored
            // one. The mouse itself is freed once the last such button is up.
            if (s_live.relativeButtons & (1u << e.value)) {
                s_live.relativeButtons &= ~(1u << e.value);
                if (!s_live.relativeButtons)
                    OsInputClearRelativeMouse();
                uint32_t one = 1;
                Post(context, EVENT_RELATIVE_MOUSE, &one, 1);
            } else {
                s_live.x = NormX(e.x);
                s_live.y = NormY(e.y);
            }
            PostButtonUp(context, e.value);
            break;
        }
        case OS_INPUT_CAPTURE_LOST: {
            if (s_live.relativeButtons)
                EndRelative(context);
            // The buttons are saved and cleared before the loop, so each button-up reports none
            // held. Relative mode ends first, in the same order as for an ordinary release.
            uint32_t held = s_live.buttons;
            s_live.buttons = 0;
            for (uint32_t b = 0; b < BUTTONS; ++b)
                if (held & (1u << b))
                    PostButtonUp(context, b);
            break;
        }
        case OS_INPUT_WHEEL: {
            // The wheel is ignored during a relative drag, since taking its coordinates would
            // overwrite the stored position.
            if (s_live.relativeButtons)
                break;
            s_live.x = NormX(e.x);
            s_live.y = NormY(e.y);
            uint32_t words[6] = {e.value, 0, FloatBits(s_live.x), FloatBits(s_live.y), s_live.buttons,
                                 s_live.modifiers};
            Post(context, EVENT_WHEEL, words, 6);
            break;
        }
        case OS_INPUT_WINDOW_MOVED: {
            uint32_t words[2] = {uint32_t(e.x), uint32_t(e.y)};
            Post(context, EVENT_WINDOW_MOVED, words, 2);
            break;
        }
        case OS_INPUT_APP_ACTIVATE: {
            uint32_t active = e.value ? 1 : 0;
            Post(context, EVENT_APP_ACTIVATE, &active, 1);
            break;
        }
        case OS_INPUT_WINDOW_ACTIVATE:
            if (e.value)
                break;
            // Keys held while the window loses activation never see their key-up.
            for (uint32_t key = 0; key < KEYS; ++key)
                if (s_live.keys[key]) {
                    // The modifier word is 0 in each of these key-ups, in line with the modifiers
                    // cleared after the loop.
                    uint32_t words[3] = {key, 0, 0};
                    Post(context, EVENT_KEY_UP, words, 3);
                }
            memset(s_live.keys, 0, sizeof(s_live.keys));
            s_live.modifiers = 0;
            break;
        case OS_INPUT_FOCUS_GAINED: Post(context, EVENT_FOCUS_GAINED, nullptr, 0); break;
        case OS_INPUT_WINDOW_SIZE: {
            // The new size takes effect at once, so moves drained after it are already normalised
            // with it, even before the size event is dispatched.
            s_live.width = e.x;
            s_live.height = e.y;
            uint32_t words[2] = {uint32_t(e.x), uint32_t(e.y)};
            Post(context, EVENT_WINDOW_SIZE, words, 2);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Pumps the system's messages first and then translates the collected input in order. The drain
// owns each event's data block and frees it after translation. A quit is posted last, so input
// that came before it is still delivered ahead of the exit event.
void EvtOsDrain(EventContext *context) {
    bool quit = false;
    while (!quit && OsInputPumpMessage(&quit)) {
    }
    OsInputEvent e;
    while (OsInputGetEvent(&e)) {
        Translate(context, e);
        if (e.data)
            MemFree(e.data);
    }
    if (quit)
        EvtQueuePost(&context->posted, EVENT_EXIT, 0, nullptr);
}

void EvtOsApply(uint32_t id, uint32_t bytes, const void *data) {
    switch (id) {
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP:
            // Words 0 to 2 are read, which takes 12 bytes; shorter payloads and keys out of range
            // leave the state untouched.
            if (bytes >= 12 && Word(data, 0) < KEYS) {
                s_asyncState.keys[Word(data, 0)] = id == EVENT_KEY_DOWN;
                s_asyncState.modifiers = Word(data, 2);
            }
            break;
        case EVENT_BUTTON_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_BUTTON_UP:
        case EVENT_WHEEL:
            // Words 2 to 4 hold x, y and the held buttons and end at byte 20. Relative moves are
            // not among these cases, so a drag does not shift the queried pointer.
            if (bytes >= 20) {
                s_asyncState.x = BitsFloat(Word(data, 2));
                s_asyncState.y = BitsFloat(Word(data, 3));
                s_asyncState.buttons = Word(data, 4);
            }
            break;
        case EVENT_WINDOW_SIZE:
            if (bytes >= 8) {
                s_asyncState.width = Word(data, 0);
                s_asyncState.height = Word(data, 1);
            }
            break;
        case EVENT_IME_19:
            if (bytes >= 12) {
                s_asyncState.ime[0] = Word(data, 1);
                s_asyncState.ime[1] = Word(data, 2);
            }
            break;
        default:
            break;
    }
}

// Clears both copies together, so that no key or button is held in one and free in the other.
void EvtOsReset() {
    memset(&s_asyncState, 0, sizeof(s_asyncState));
    memset(&s_live, 0, sizeof(s_live));
}

bool EventIsButtonDown(uint32_t button) {
    ASSERTMSG(button < BUTTONS, "button < BUTTONS");
    return (s_asyncState.buttons & (1u << button)) != 0;
}

bool EventIsKeyDown(uint32_t key) {
    ASSERTMSG(key < KEYS, "key < KEYS");
    return s_asyncState.keys[key];
}

bool EventIsKeyToggled(uint32_t key) {
    ASSERTMSG(key < KEYS, "key < KEYS");
    return OsInputIsKeyToggled(key);
}

uint32_t EventGetModifiers() {
    return s_asyncState.modifiers;
}

void EventGetPointer(float *x, float *y) {
    *x = s_asyncState.x;
    *y = s_asyncState.y;
}

void EventGetWindowSize(uint32_t *width, uint32_t *height) {
    *width = s_asyncState.width;
    *height = s_asyncState.height;
}

void EventGetScreenSize(uint32_t size[2]) {
    EventGetWindowSize(&size[0], &size[1]);
}

void EventGetImeWords(uint32_t *first, uint32_t *second) {
    *first = s_asyncState.ime[0];
    *second = s_asyncState.ime[1];
}

uint32_t EventGetImeLanguage() {
    return s_asyncState.ime[1];
}

uint32_t EventGetImeConversionState() {
    return s_asyncState.ime[0];
}

void EventSetImeWords(uint32_t first, uint32_t second) {
    s_asyncState.ime[0] = first;
    s_asyncState.ime[1] = second;
}

// Meant to be called while a button press is being handled: a button must be held in the applied
// state, or the assertion fails. Playback returns before that and leaves the real mouse alone.
void EventCaptureMouseButton(uint32_t button) {
    if (EventContextIsPlayback())
        return;
    ASSERTMSG(s_asyncState.buttons, "s_asyncState.buttonState");
    ASSERTMSG(button < BUTTONS, "button < BUTTONS");
    // The press being handled may already be followed by a release in s_live. Capturing then would
    // leave relative mode on with no later button-up to end it.
    if (!(s_live.buttons & (1u << button)) || !OsInputSetRelativeMouse())
        return;
    s_live.relativeButtons |= 1u << button;
    EventContext *context = EvtGetContext();
    ASSERTMSG(context, "context");
    uint32_t zero = 0;
    Post(context, EVENT_RELATIVE_MOUSE, &zero, 1);
}
