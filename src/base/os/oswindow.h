// Top-level windows of the game: an SDL window when there is a display,
// else a headless window that only keeps its placement (tests, CI, servers
// without a screen). Client rectangles are in screen pixels.
#pragma once
#include <cstdint>

struct OsWindow;
struct OsCursor;
struct SDL_Window;
union SDL_Event;

struct OsWindowRect {
    int32_t left, top, right, bottom;
};

struct OsDesktopMode {
    uint32_t width, height, refreshRate, bitsPerPixel;
};

// Created hidden with the client area at the rectangle; null on failure.
OsWindow *OsWindowCreate(const char *title, const OsWindowRect &client);
void OsWindowDestroy(OsWindow *window);
bool OsWindowIsHeadless(const OsWindow *window);
SDL_Window *OsWindowGetSdl(const OsWindow *window);
void OsWindowSetTitle(OsWindow *window, const char *title);
const char *OsWindowGetTitle(const OsWindow *window);
// Places the client area.
void OsWindowMove(OsWindow *window, int32_t x, int32_t y, int32_t width, int32_t height);
void OsWindowShow(OsWindow *window, bool show);
bool OsWindowIsVisible(const OsWindow *window);
bool OsWindowIsMinimized(const OsWindow *window);
// Minimises the window to the task bar, or restores it.
void OsWindowSetMinimized(OsWindow *window, bool minimized);
void OsWindowSetFullscreen(OsWindow *window, bool fullscreen);
bool OsWindowIsFullscreen(const OsWindow *window);
// Full screen in a display mode of display 0: the one closest to the size
// and rate asked (rate 0: any); false when the display cannot take it.
// Headless, the desktop's one mode is taken.
bool OsWindowSetFullscreenMode(OsWindow *window, const OsDesktopMode &mode);
// The mode the last OsWindowSetFullscreenMode took (all 0 before).
void OsWindowGetFullscreenMode(const OsWindow *window, OsDesktopMode *mode);
// The display's gamma ramp while the window has the focus (256 entries a
// channel); false when the display refused it. The ramp is kept either way.
bool OsWindowSetGammaRamp(OsWindow *window, const uint16_t *red, const uint16_t *green, const uint16_t *blue);
// The ramp last set; false when none was.
bool OsWindowGetGammaRamp(const OsWindow *window, uint16_t ramp[3][256]);
void OsWindowSetFrameless(OsWindow *window, bool frameless);
void OsWindowGetClientRect(const OsWindow *window, OsWindowRect *rect);
// Frame thickness on each side (left, top, right, bottom), 0 when unknown.
void OsWindowGetFrameBorders(const OsWindow *window, int32_t borders[4]);
// Shows 32-bit pixels (ARGB8888 words, top row first) in the client area;
// false when the window cannot show pixels (headless).
bool OsWindowShowPixels(OsWindow *window, const void *pixels, uint32_t width, uint32_t height, uint32_t pitch);

// Window-system notices a window's procedure receives.
enum OsWindowEventType : uint32_t {
    OS_WINDOW_EVENT_MOVED = 1,          // a, b: client position
    OS_WINDOW_EVENT_RESIZED = 2,        // a, b: client size
    OS_WINDOW_EVENT_MINIMIZED = 3,
    OS_WINDOW_EVENT_MAXIMIZED = 4,      // the maximise command
    OS_WINDOW_EVENT_RESTORED = 5,
    OS_WINDOW_EVENT_CLOSE = 6,
    OS_WINDOW_EVENT_ACTIVATED = 7,
    OS_WINDOW_EVENT_DEACTIVATED = 8,
    OS_WINDOW_EVENT_DISPLAY_CHANGED = 9,
    OS_WINDOW_EVENT_TOGGLE_FULLSCREEN = 10,  // Alt+Enter
    OS_WINDOW_EVENT_CHAR = 11,          // a: Tab ('\t'), b: 1 with Shift
    OS_WINDOW_EVENT_SYSCHAR = 12,       // a: a digit or letter typed with Alt
};
struct OsWindowEvent {
    uint32_t type;
    int32_t a;
    int32_t b;
};
// Answers true when it handled the notice; a handled Alt+Enter is not
// passed on to the input queue.
using OsWindowProc = bool (*)(OsWindow *window, const OsWindowEvent &event, void *user);
void OsWindowSetProc(OsWindow *window, OsWindowProc proc, void *user);
// Hands a notice to the window's procedure (the event pump, and tests).
// Minimise and restore notices also keep the window's own minimised state.
bool OsWindowDispatch(OsWindow *window, const OsWindowEvent &event);
// The next window-system event for the input queue, after its window's
// procedure has seen the notice in it; 0 when there is none. Every real
// window's input comes through here.
int OsWindowPollEvent(SDL_Event *event);
// A child window: placed relative to the parent's client area, without a
// frame, never full screen (null: a top-level window again).
void OsWindowSetParent(OsWindow *window, OsWindow *parent);
OsWindow *OsWindowGetParent(const OsWindow *window);
// Keeps the pointer inside the window (full screen) or lets it go.
void OsWindowClipCursor(OsWindow *window, bool clip);
bool OsWindowIsCursorClipped(const OsWindow *window);

// The desktop of the primary display and its work area (the headless
// desktop is 1024 x 768, 32 bits, 60 Hz).
void OsDesktopGetMode(OsDesktopMode *mode);
void OsDesktopGetWorkArea(OsWindowRect *rect);
// The modes display 0 offers (headless: the desktop's mode alone).
uint32_t OsDesktopGetModeCount();
bool OsDesktopEnumMode(uint32_t index, OsDesktopMode *mode);

// Colour cursors from 32 x 32 ARGB8888 pixels (alpha 0 transparent).
OsCursor *OsCursorCreate(const uint32_t *pixels, uint32_t hotX, uint32_t hotY);
void OsCursorDestroy(OsCursor *cursor);
// Makes the cursor current (null: no cursor).
void OsCursorSet(OsCursor *cursor);
OsCursor *OsCursorGetCurrent();
