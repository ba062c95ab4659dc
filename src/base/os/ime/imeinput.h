// Input methods: the game draws its own edit boxes, so it draws the
// composition too. SDL's text input reports the composition string being
// edited and the text the input method commits; this layer turns them into
// composition blocks for the user interface and mirrors the focused edit
// box's text, selection and rectangle. Candidate lists and reading strings
// are not reported by SDL, so none are produced.
#pragma once
#include <cstdint>

#include "base/os/ime/imeshared.h"
#include "base/os/osinput.h"

union SDL_Event;
struct SDL_Window;

void ImeInit();
void ImeShutdown();
bool ImeIsInitialized();
void ImeSetEnabled(bool enabled);
void ImeCommand(unsigned command);

// The operations on the device window. Disabling drops a composition in
// progress first. SDL reports no candidate lists, so none is ever open and
// the candidate operations have no list to act on.
void ImeEnable();
void ImeDisable();
void ImeCloseCandidates(uint32_t list);
void ImeSelectCandidate(uint32_t list, uint32_t candidate);
void ImeSelectCandidatePage(uint32_t list, uint32_t candidate);
// Cancelling drops the composition: its text leaves the edit box. Completing
// takes it as typed: the composition ends and its characters follow as
// ordinary characters, as a commit by the input method would give them.
void ImeCancelComposition();
void ImeCompleteComposition();
// Full screen, the game draws the composition itself and the system's own
// input-method windows are asked to stay hidden.
void ImeSetFullScreen(bool fullScreen);
bool ImeIsFullScreen();
void ImeSetText(const char16_t *text, unsigned count);
void ImeSetSelection(unsigned cursor, unsigned start, unsigned end);
void ImeSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The same text services under the names the edit boxes call them by.
inline void OsImeSetText(const char16_t *text, unsigned count) {
    ImeSetText(text, count);
}
inline void OsImeSetSelection(unsigned cursor, unsigned start, unsigned end) {
    ImeSetSelection(cursor, start, end);
}
inline void OsImeSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ImeSetTextRect(left, top, right, bottom);
}

// Pure translation of one window-system event: fills at most max records
// and returns how many. Editing events give the composition; committed text
// that ends a composition gives the composition's end, and its characters
// reach the interface from the keyboard layer as ordinary characters.
unsigned ImeTranslate(const SDL_Event &event, OsInputEvent *out, unsigned max);
// Translates and queues (OsInputPostRecord); true for editing events, which
// only the input method understands. ImeInit installs it as the keyboard
// layer's input-method filter. The text of an extended editing event stays
// the caller's to free.
bool ImeFilterMessage(const SDL_Event &event);

// The game window: once attached, editing events of other windows (the
// stand-alone dialogs) are left to them. Detaching it (the window goes)
// switches text input off and drops a composition in progress; until a
// window is attached again no editing event is taken. ImeShutdown also ends
// the attachment.
void ImeAttachWindow(SDL_Window *window);
void ImeDetachWindow(SDL_Window *window);
// The game window gained or lost focus (installed as the keyboard layer's
// focus hook): while it is away the system's input method is given back its
// own text input, and taken again when focus returns to an enabled edit box.
void ImeFocusGained();
void ImeFocusLost();

// The platform side of the switches (SDL when video is up); tests replace it.
struct ImePlatform {
    void (*startTextInput)();
    void (*stopTextInput)();
    void (*setTextRect)(int32_t x, int32_t y, int32_t w, int32_t h);
    void (*clearComposition)();
    void (*showSystemUi)(bool show);  // may be null
};
void ImeSetPlatform(const ImePlatform *platform);
