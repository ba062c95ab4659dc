// Input state of the event system: operating-system input of the game window
// becomes events of the interactive context, and the state the dispatched
// events describe (held keys and buttons, pointer, window size) answers the
// queries, so a replay answers them as the recording did.
#pragma once
#include <cstdint>

inline constexpr uint32_t KEYS = 117;
inline constexpr uint32_t BUTTONS = 5;

inline constexpr uint32_t EVENT_MOD_ALT = 1;
inline constexpr uint32_t EVENT_MOD_CTRL = 2;
inline constexpr uint32_t EVENT_MOD_SHIFT = 4;

bool EventIsButtonDown(uint32_t button);
bool EventIsKeyDown(uint32_t key);
bool EventIsKeyToggled(uint32_t key);
uint32_t EventGetModifiers();
void EventGetPointer(float *x, float *y);
void EventGetWindowSize(uint32_t *width, uint32_t *height);
// The screen size in pixels last reported to the event layer (the window
// size event); 0, 0 until one was.
void EventGetScreenSize(uint32_t size[2]);
void EventGetImeWords(uint32_t *first, uint32_t *second);
// The input method of the focus window as its last status event (or an edit
// box) left it: language (2 traditional, 3 simplified Chinese; 0 and 5 show no
// indicator) and conversion state (below 0x10000 plain, else in the high half).
uint32_t EventGetImeLanguage();
uint32_t EventGetImeConversionState();
void EventSetImeWords(uint32_t first, uint32_t second);
// The input-method state the edit boxes set: their state word and 5 while
// the input method is on for them, 0 once off.
inline void EventSetImeState(uint32_t state, uint32_t mode) {
    EventSetImeWords(state, mode);
}
// Holds the mouse in relative mode while the (held) button stays down.
void EventCaptureMouseButton(uint32_t button);
