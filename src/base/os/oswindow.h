// Top-level windows of the game: an SDL window when there is a display,
// else a headless window that only keeps its placement (tests, CI, servers
// without a screen). Client rectangles are in screen pixels.
#pragma once
#include <cstdint>

struct OsWindow;
struct OsCursor;
struct SDL_Window;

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
void OsWindowSetFullscreen(OsWindow *window, bool fullscreen);
bool OsWindowIsFullscreen(const OsWindow *window);
void OsWindowSetFrameless(OsWindow *window, bool frameless);
void OsWindowGetClientRect(const OsWindow *window, OsWindowRect *rect);
// Frame thickness on each side (left, top, right, bottom), 0 when unknown.
void OsWindowGetFrameBorders(const OsWindow *window, int32_t borders[4]);
// Shows 32-bit pixels (ARGB8888 words, top row first) in the client area;
// false when the window cannot show pixels (headless).
bool OsWindowShowPixels(OsWindow *window, const void *pixels, uint32_t width, uint32_t height, uint32_t pitch);

// The desktop of the primary display and its work area (the headless
// desktop is 1024 x 768, 32 bits, 60 Hz).
void OsDesktopGetMode(OsDesktopMode *mode);
void OsDesktopGetWorkArea(OsWindowRect *rect);

// Colour cursors from 32 x 32 ARGB8888 pixels (alpha 0 transparent).
OsCursor *OsCursorCreate(const uint32_t *pixels, uint32_t hotX, uint32_t hotY);
void OsCursorDestroy(OsCursor *cursor);
// Makes the cursor current (null: no cursor).
void OsCursorSet(OsCursor *cursor);
OsCursor *OsCursorGetCurrent();
