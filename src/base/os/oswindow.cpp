/*
 * Creates and controls windows, cursors and display modes through SDL, and keeps the same calls
 * working without a display by storing the state itself. SDL functions are looked up at run time;
 * a window whose sdl pointer is null is headless and answers from its own fields. Events flow from
 * OsWindowPollEvent through NoticeOf, which translates them, to OsWindowDispatch, which updates
 * the window and calls its handler, and then on to the input layer. Windows are kept in one shared
 * list so that event ids can be matched and parent links cleared.
 */
#include "base/os/oswindow.h"
#include "base/os/osansi.h"

#include "base/os/osfile.h"
#include "base/os/osinput.h"
#include "base/os/osshell.h"
#include "base/os/osshellsdl.h"
#include "base/os/ostext.h"

#include <dlfcn.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// SDL entry points beyond the shell's, resolved from the same library.
#define OS_WINDOW_SDL_FUNCS(X)               \
    X(SDL_SetWindowTitle)                    \
    X(SDL_ShowWindow)                        \
    X(SDL_HideWindow)                        \
    X(SDL_SetWindowFullscreen)               \
    X(SDL_SetWindowBordered)                 \
    X(SDL_GetWindowPosition)                 \
    X(SDL_GetWindowBordersSize)              \
    X(SDL_GetDisplayUsableBounds)            \
    X(SDL_CreateRGBSurfaceWithFormatFrom)    \
    X(SDL_CreateColorCursor)                 \
    X(SDL_SetCursor)                         \
    X(SDL_FreeCursor)                        \
    X(SDL_FreeSurface)                       \
    X(SDL_SetWindowGrab)                     \
    X(SDL_SetRelativeMouseMode)              \
    X(SDL_CaptureMouse)                      \
    X(SDL_GetKeyFromScancode)               \
    X(SDL_GetNumDisplayModes)                \
    X(SDL_GetDisplayMode)                    \
    X(SDL_GetClosestDisplayMode)             \
    X(SDL_SetWindowDisplayMode)              \
    X(SDL_SetWindowGammaRamp)

namespace {

// Holds one pointer for each name in the list above, typed from SDL's own declaration. A function
// added to the list gains its member and its lookup together.
struct WindowSdlApi {
#define OS_WINDOW_MEMBER(name) decltype(&::name) name;
    OS_WINDOW_SDL_FUNCS(OS_WINDOW_MEMBER)
#undef OS_WINDOW_MEMBER
};

std::once_flag s_once;
WindowSdlApi s_api;
bool s_apiOk;

// Null means there is no usable display. Code here calls s_api only after this succeeded, or for a
// window or cursor whose sdl is set, which implies the same.
const OsSdlApi *Sdl() {
    if (!OsShellHasDisplay())
        return nullptr;
    // The display check stands outside the single attempt, so a call made without a display does
    // not use it up. Once the attempt is made, its outcome is final.
    std::call_once(s_once, [] {
        // RTLD_NOLOAD only finds a library already in the process and never loads it. The handle
        // is not closed, which keeps the looked-up pointers valid.
        void *lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!lib)
            return;
// One missing function ends the whole lookup and leaves s_apiOk false, so a half-filled table is
// never used.
#define OS_WINDOW_RESOLVE(name)                                                  \
    s_api.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));        \
    if (!s_api.name)                                                             \
        return;
        OS_WINDOW_SDL_FUNCS(OS_WINDOW_RESOLVE)
#undef OS_WINDOW_RESOLVE
        s_apiOk = true;
    });
    return s_apiOk ? OsSdlVideo() : nullptr;
}

// Not an owning pointer; OsCursorDestroy clears it before the cursor is freed.
OsCursor *s_currentCursor;
}  // namespace

// The fields record what was last asked for or reported. With an SDL window, position, size and
// the minimized state are asked from SDL instead, because the user can change them.
struct OsWindow {
    SDL_Window *sdl = nullptr;
    std::string title;
    OsWindowRect client = {};
    bool visible = false;
    bool fullscreen = false;
    bool frameless = false;
    OsDesktopMode fullscreenMode = {};  // 0 x 0: the desktop's own
    bool hasGammaRamp = false;
    uint16_t gammaRamp[3][256] = {};
    bool minimized = false;
    bool cursorClipped = false;
    // Not owned; set back to null when the parent is destroyed.
    OsWindow *parent = nullptr;
    OsWindowProc proc = nullptr;
    void *procUser = nullptr;
};

// Holds its own copy of the picture, so the caller's pixels need not outlive OsCursorCreate.
struct OsCursor {
    SDL_Cursor *sdl = nullptr;
    uint32_t pixels[32 * 32];
    uint32_t hotX, hotY;
};

namespace {

std::vector<OsWindow *> s_windows;  // every window

// Returns null for an id that matches no listed window, which OsWindowDispatch accepts.
OsWindow *FromSdlId(uint32_t id) {
    for (OsWindow *w : s_windows) {
        if (w->sdl && Sdl()->SDL_GetWindowID(w->sdl) == id)
            return w;
    }
    return nullptr;
}

// The notice carried by a window-system event, and its window's id.
bool NoticeOf(const SDL_Event &ev, OsWindowEvent *notice, uint32_t *windowId) {
    if (ev.type == SDL_KEYDOWN) {
        const SDL_Keysym &key = ev.key.keysym;
        const bool alt = (key.mod & KMOD_ALT) != 0;
        *windowId = ev.key.windowID;
        // Key repeats are left out so that holding Alt+Enter does not switch back and forth.
        if (key.scancode == SDL_SCANCODE_RETURN && alt && !ev.key.repeat) {
            // Alt+Enter, as the system menu's key would deliver it.
            *notice = {OS_WINDOW_EVENT_TOGGLE_FULLSCREEN, 0, 0};
            return true;
        }
        // With Alt held, Tab is not treated as text. The last value is 1 when Shift is down.
        if (key.sym == SDLK_TAB && !alt) {
            *notice = {OS_WINDOW_EVENT_CHAR, '\t', (key.mod & KMOD_SHIFT) ? 1 : 0};
            return true;
        }
        // Key codes for letters are lower case even with Shift held, so a to z covers them.
        if (alt && ((key.sym >= '0' && key.sym <= '9') || (key.sym >= 'a' && key.sym <= 'z'))) {
            *notice = {OS_WINDOW_EVENT_SYSCHAR, int32_t(key.sym), 0};
            return true;
        }
        return false;
    }
    if (ev.type != SDL_WINDOWEVENT)
        return false;
    *windowId = ev.window.windowID;
    // The two numbers are a position for a move and a size for a size change.
    const int32_t a = ev.window.data1, b = ev.window.data2;
    switch (ev.window.event) {
    case SDL_WINDOWEVENT_MOVED:
        *notice = {OS_WINDOW_EVENT_MOVED, a, b};
        return true;
    // SDL sends this for every change of size, including those made by the program itself.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        *notice = {OS_WINDOW_EVENT_RESIZED, a, b};
        return true;
    case SDL_WINDOWEVENT_MINIMIZED:
        *notice = {OS_WINDOW_EVENT_MINIMIZED, 0, 0};
        return true;
    case SDL_WINDOWEVENT_MAXIMIZED:
        *notice = {OS_WINDOW_EVENT_MAXIMIZED, 0, 0};
        return true;
    case SDL_WINDOWEVENT_RESTORED:
        *notice = {OS_WINDOW_EVENT_RESTORED, 0, 0};
        return true;
    case SDL_WINDOWEVENT_CLOSE:
        *notice = {OS_WINDOW_EVENT_CLOSE, 0, 0};
        return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        *notice = {OS_WINDOW_EVENT_ACTIVATED, 0, 0};
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        *notice = {OS_WINDOW_EVENT_DEACTIVATED, 0, 0};
        return true;
#if SDL_VERSION_ATLEAST(2, 0, 18)
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        *notice = {OS_WINDOW_EVENT_DISPLAY_CHANGED, 0, 0};
        return true;
#endif
    default:
        return false;
    }
}

int SetRelativeMouse(int enabled) {
    return s_api.SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE);
}

int CaptureMouse(int enabled) {
    return s_api.SDL_CaptureMouse(enabled ? SDL_TRUE : SDL_FALSE);
}

// Keys without a character carry SDLK_SCANCODE_MASK, so F1 gives 0, as do control codes below 32
// such as Tab.
uint32_t KeyToChar(uint32_t scancode) {
    SDL_Keycode key = s_api.SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    return key >= 32 && !(key & SDLK_SCANCODE_MASK) ? uint32_t(key) : 0;
}

// Once a real window exists, the input layer takes its events from here.
void ConnectInput() {
    // Static because the input layer is handed its address. Every created SDL window registers the
    // same table.
    static const OsInputPlatform s_platform = {OsWindowPollEvent, SetRelativeMouse, CaptureMouse, KeyToChar};
    OsInputSetPlatform(&s_platform);
}

}  // namespace

// The window starts hidden. Null is returned only when a display exists and SDL fails to create
// the window; a headless window is always made.
OsWindow *OsWindowCreate(const char *title, const OsWindowRect &client) {
    auto *window = new OsWindow;
    window->title = title ? title : "";
    window->client = client;
    if (const OsSdlApi *sdl = Sdl()) {
        int w = client.right - client.left;
        int h = client.bottom - client.top;
        // An empty or reversed rectangle still gives SDL a size of at least 1 x 1, while client
        // keeps the numbers as given.
        window->sdl = sdl->SDL_CreateWindow(window->title.c_str(), client.left, client.top, w > 0 ? w : 1,
                                            h > 0 ? h : 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!window->sdl) {
            delete window;
            return nullptr;
        }
        ConnectInput();
    }
    s_windows.push_back(window);
    return window;
}

// Null is ignored. Any other window must still be in the list, since erasing needs a found entry.
void OsWindowDestroy(OsWindow *window) {
    if (!window)
        return;
    // Children outlive their parent, so their links are cleared before the memory goes away.
    for (OsWindow *w : s_windows) {
        if (w->parent == window)
            w->parent = nullptr;
    }
    s_windows.erase(std::find(s_windows.begin(), s_windows.end(), window));
    if (window->sdl)
        Sdl()->SDL_DestroyWindow(window->sdl);
    delete window;
}

bool OsWindowIsHeadless(const OsWindow *window) {
    return !window->sdl;
}

SDL_Window *OsWindowGetSdl(const OsWindow *window) {
    return window->sdl;
}

void OsWindowSetTitle(OsWindow *window, const char *title) {
    window->title = title ? title : "";
    if (window->sdl)
        s_api.SDL_SetWindowTitle(window->sdl, window->title.c_str());
}

// The pointer holds until the title changes or the window is destroyed.
const char *OsWindowGetTitle(const OsWindow *window) {
    return window->title.c_str();
}

// ANSI mode: through the code page into room for three bytes a character.
static std::u16string ThroughCodePage(const std::u16string &text) {
    if (!OsIsAnsiMode())
        return text;
    // OsWideToAnsi writes one byte per character, so this room never cuts the text. Characters
    // outside the code page come back as '?'.
    std::string ansi(text.size() * 3 + 1, '\0');
    OsWideToAnsi(ansi.data(), text.c_str(), uint32_t(ansi.size()));
    std::u16string wide(ansi.size(), u'\0');
    const uint32_t n = OsAnsiToWide(wide.data(), ansi.c_str(), uint32_t(wide.size()));
    // The buffer was sized for the worst case; this removes the unused zeros after the text.
    wide.resize(n);
    return wide;
}

uint32_t OsGetWindowText(const OsWindow *window, char16_t *dst, uint32_t chars) {
    if (!dst || !chars)
        return 0;
    const std::u16string title = ThroughCodePage(OsShellFromUtf8(window->title.c_str()));
    // Leaves room for the terminator: "Login" with chars 4 gives "Log" and returns 3.
    const uint32_t n = std::min<uint32_t>(uint32_t(title.size()), chars - 1);
    std::copy_n(title.data(), n, dst);
    dst[n] = 0;
    return n;
}

bool OsSetWindowText(OsWindow *window, const char16_t *text) {
    // In ANSI mode the loss happens before storing, so the kept title already holds any '?'.
    OsWindowSetTitle(window, OsShellToUtf8(ThroughCodePage(text ? text : u"").c_str()).c_str());
    return true;
}

void OsWindowMove(OsWindow *window, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The stored rectangle is in desktop coordinates for children as well: with the parent's
    // client area at 100, 50, a move to 10, 20 lands at 110, 70.
    if (window->parent) {
        // A child's position counts from its parent's client area.
        OsWindowRect origin;
        OsWindowGetClientRect(window->parent, &origin);
        x += origin.left;
        y += origin.top;
    }
    window->client = {x, y, x + width, y + height};
    if (window->sdl) {
        Sdl()->SDL_SetWindowPosition(window->sdl, x, y);
        Sdl()->SDL_SetWindowSize(window->sdl, width > 0 ? width : 1, height > 0 ? height : 1);
    }
}

void OsWindowShow(OsWindow *window, bool show) {
    window->visible = show;
    if (window->sdl)
        (show ? s_api.SDL_ShowWindow : s_api.SDL_HideWindow)(window->sdl);
}

bool OsWindowIsVisible(const OsWindow *window) {
    return window->visible;
}

bool OsWindowIsMinimized(const OsWindow *window) {
    // SDL's own flag is used because the stored one follows only once the event has been
    // dispatched.
    if (window->sdl)
        return Sdl()->SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED;
    return window->minimized;
}

void OsWindowSetFullscreen(OsWindow *window, bool fullscreen) {
    if (window->parent)
        fullscreen = false;  // a child stays inside its parent
    window->fullscreen = fullscreen;
    // This form covers the desktop without changing the display mode, and fullscreenMode is not
    // touched.
    if (window->sdl)
        s_api.SDL_SetWindowFullscreen(window->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Switches to a real display mode, unlike OsWindowSetFullscreen. A child is refused, and a failed
// SDL call leaves the recorded mode and fullscreen flag as they were.
bool OsWindowSetFullscreenMode(OsWindow *window, const OsDesktopMode &mode) {
    if (window->parent)
        return false;
    if (window->sdl) {
        SDL_DisplayMode want = {};
        want.w = int(mode.width);
        want.h = int(mode.height);
        want.refresh_rate = int(mode.refreshRate);
        SDL_DisplayMode closest = {};
        // The steps depend on their order: the nearest mode is found, given to the window, and
        // only then entered. The requested colour depth is not passed on.
        if (!s_api.SDL_GetClosestDisplayMode(0, &want, &closest) ||
            s_api.SDL_SetWindowDisplayMode(window->sdl, &closest) != 0 ||
            s_api.SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) != 0)
            return false;
        // Records the mode SDL chose, which can differ from the request. Depths are reported as 16
        // or 32 only, so a 24-bit format counts as 32.
        window->fullscreenMode = {uint32_t(closest.w), uint32_t(closest.h), uint32_t(closest.refresh_rate),
                                  SDL_BITSPERPIXEL(closest.format) > 16 ? 32u : 16u};
    } else {
        // Headless: the one mode there is, as the display would give it.
        OsDesktopGetMode(&window->fullscreenMode);
    }
    window->fullscreen = true;
    return true;
}

void OsWindowGetFullscreenMode(const OsWindow *window, OsDesktopMode *mode) {
    *mode = window->fullscreenMode;
}

bool OsWindowSetGammaRamp(OsWindow *window, const uint16_t *red, const uint16_t *green, const uint16_t *blue) {
    // Each channel must supply 256 values. The copy is kept even when SDL refuses the ramp, so
    // OsWindowGetGammaRamp returns the last one requested.
    std::memcpy(window->gammaRamp[0], red, sizeof(window->gammaRamp[0]));
    std::memcpy(window->gammaRamp[1], green, sizeof(window->gammaRamp[1]));
    std::memcpy(window->gammaRamp[2], blue, sizeof(window->gammaRamp[2]));
    window->hasGammaRamp = true;
    return !window->sdl || s_api.SDL_SetWindowGammaRamp(window->sdl, red, green, blue) == 0;
}

bool OsWindowGetGammaRamp(const OsWindow *window, uint16_t ramp[3][256]) {
    // Without an earlier ramp the caller's array is left unchanged and the answer is false.
    if (window->hasGammaRamp)
        std::memcpy(ramp, window->gammaRamp, sizeof(window->gammaRamp));
    return window->hasGammaRamp;
}

bool OsWindowIsFullscreen(const OsWindow *window) {
    return window->fullscreen;
}

void OsWindowSetFrameless(OsWindow *window, bool frameless) {
    window->frameless = frameless;
    if (window->sdl)
        s_api.SDL_SetWindowBordered(window->sdl, frameless ? SDL_FALSE : SDL_TRUE);
}

void OsWindowSetProc(OsWindow *window, OsWindowProc proc, void *user) {
    window->proc = proc;
    window->procUser = user;
}

// The window's state is updated before the handler runs, so the handler sees the new values. The
// result is true only if a handler exists and accepted the notice.
bool OsWindowDispatch(OsWindow *window, const OsWindowEvent &event) {
    if (!window)
        return false;
    // Headless windows take moves and sizes from the notice itself. With client {0, 0, 640, 480},
    // a move to 10, 20 gives {10, 20, 650, 500}, keeping the size.
    if (event.type == OS_WINDOW_EVENT_MINIMIZED)
        window->minimized = true;
    else if (event.type == OS_WINDOW_EVENT_RESTORED || event.type == OS_WINDOW_EVENT_MAXIMIZED)
        window->minimized = false;
    else if (event.type == OS_WINDOW_EVENT_MOVED && !window->sdl)
        window->client = {event.a, event.b, event.a + window->client.right - window->client.left,
                          event.b + window->client.bottom - window->client.top};
    else if (event.type == OS_WINDOW_EVENT_RESIZED && !window->sdl)
        window->client = {window->client.left, window->client.top, window->client.left + event.a,
                          window->client.top + event.b};
    return window->proc && window->proc(window, event, window->procUser);
}

// Returns 1 with an event for the input layer, or 0 when the queue is empty or there is no
// display.
int OsWindowPollEvent(SDL_Event *event) {
    const OsSdlApi *sdl = Sdl();
    if (!sdl)
        return 0;
    while (sdl->SDL_PollEvent(event)) {
        OsWindowEvent notice;
        uint32_t id = 0;
        if (NoticeOf(*event, &notice, &id)) {
            // Handling a notice does not consume its event. Only an accepted fullscreen toggle is
            // held back; otherwise the input layer would also see the Enter key.
            bool handled = OsWindowDispatch(FromSdlId(id), notice);
            if (handled && notice.type == OS_WINDOW_EVENT_TOGGLE_FULLSCREEN)
                continue;  // swallowed, as the menu key would be
        }
        return 1;
    }
    return 0;
}

void OsWindowSetParent(OsWindow *window, OsWindow *parent) {
    // A window cannot be its own parent; that request clears the link instead.
    window->parent = parent == window ? nullptr : parent;
    if (window->parent) {
        // A child gives up fullscreen and its border. Clearing the parent later does not bring
        // either back.
        OsWindowSetFullscreen(window, false);
        OsWindowSetFrameless(window, true);
    }
}

OsWindow *OsWindowGetParent(const OsWindow *window) {
    return window->parent;
}

void OsWindowClipCursor(OsWindow *window, bool clip) {
    window->cursorClipped = clip;
    if (window->sdl)
        s_api.SDL_SetWindowGrab(window->sdl, clip ? SDL_TRUE : SDL_FALSE);
}

bool OsWindowIsCursorClipped(const OsWindow *window) {
    return window->cursorClipped;
}

void OsWindowGetClientRect(const OsWindow *window, OsWindowRect *rect) {
    // Asks SDL each time, since window->client is not updated when the user drags or resizes an
    // SDL window.
    if (window->sdl) {
        int x = 0, y = 0, w = 0, h = 0;
        s_api.SDL_GetWindowPosition(window->sdl, &x, &y);
        Sdl()->SDL_GetWindowSize(window->sdl, &w, &h);
        *rect = {x, y, x + w, y + h};
        return;
    }
    *rect = window->client;
}

void OsWindowGetFrameBorders(const OsWindow *window, int32_t borders[4]) {
    borders[0] = borders[1] = borders[2] = borders[3] = 0;
    if (window->sdl) {
        int top = 0, left = 0, bottom = 0, right = 0;
        // SDL reports top, left, bottom, right, but borders is ordered left, top, right, bottom.
        // All four stay 0 when headless or when SDL cannot tell.
        if (s_api.SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0) {
            borders[0] = left;
            borders[1] = top;
            borders[2] = right;
            borders[3] = bottom;
        }
    }
}

// Expects 32-bit ARGB pixels, with pitch in bytes per row. Headless windows answer false.
bool OsWindowShowPixels(OsWindow *window, const void *pixels, uint32_t width, uint32_t height, uint32_t pitch) {
    if (!window->sdl)
        return false;
    const OsSdlApi *sdl = Sdl();
    // Fetched on every call because a surface obtained earlier becomes invalid when the window is
    // resized.
    SDL_Surface *surface = sdl->SDL_GetWindowSurface(window->sdl);
    if (!surface)
        return false;
    // Only the overlapping top-left part is copied, without scaling: an 800 x 600 picture in a 640
    // x 480 window shows its first 640 columns and 480 rows.
    uint32_t w = width < uint32_t(surface->w) ? width : uint32_t(surface->w);
    uint32_t h = height < uint32_t(surface->h) ? height : uint32_t(surface->h);
    if (sdl->SDL_ConvertPixels(int(w), int(h), SDL_PIXELFORMAT_ARGB8888, pixels, int(pitch),
                               surface->format->format, surface->pixels, surface->pitch) != 0)
        return false;
    return sdl->SDL_UpdateWindowSurface(window->sdl) == 0;
}

void OsDesktopGetMode(OsDesktopMode *mode) {
    *mode = {1024, 768, 60, 32};
    // The values set above remain when there is no display or SDL cannot report its mode.
    if (const OsSdlApi *sdl = Sdl()) {
        SDL_DisplayMode dm = {};
        if (sdl->SDL_GetDesktopDisplayMode(0, &dm) == 0) {
            mode->width = uint32_t(dm.w);
            mode->height = uint32_t(dm.h);
            mode->refreshRate = uint32_t(dm.refresh_rate);
            mode->bitsPerPixel = SDL_BITSPERPIXEL(dm.format) > 16 ? 32 : 16;
        }
    }
}

uint32_t OsDesktopGetModeCount() {
    if (!Sdl())
        return 1;
    const int count = s_api.SDL_GetNumDisplayModes(0);
    // Never 0, matching OsDesktopEnumMode, which answers index 0 even when SDL lists no modes.
    return count > 0 ? uint32_t(count) : 1;
}

bool OsDesktopEnumMode(uint32_t index, OsDesktopMode *mode) {
    if (!Sdl() || s_api.SDL_GetNumDisplayModes(0) <= 0) {
        // Headless (or a display that lists nothing): the desktop's own mode.
        if (index)
            return false;
        OsDesktopGetMode(mode);
        return true;
    }
    SDL_DisplayMode dm = {};
    // SDL refuses an index past the end, so callers can count upwards until false is returned.
    if (s_api.SDL_GetDisplayMode(0, int(index), &dm) != 0)
        return false;
    *mode = {uint32_t(dm.w), uint32_t(dm.h), uint32_t(dm.refresh_rate),
             SDL_BITSPERPIXEL(dm.format) > 16 ? 32u : 16u};
    return true;
}

void OsWindowSetMinimized(OsWindow *window, bool minimized) {
    // With SDL, the stored flag and the handler follow later, when the resulting event is polled.
    // A headless window gets its notice before this call returns.
    if (window->sdl) {
        if (minimized)
            Sdl()->SDL_MinimizeWindow(window->sdl);
        else
            Sdl()->SDL_RestoreWindow(window->sdl);
        return;
    }
    // Headless: the notice a window system would send.
    OsWindowDispatch(window, {minimized ? OS_WINDOW_EVENT_MINIMIZED : OS_WINDOW_EVENT_RESTORED, 0, 0});
}

void OsDesktopGetWorkArea(OsWindowRect *rect) {
    OsDesktopMode mode;
    OsDesktopGetMode(&mode);
    *rect = {0, 0, int32_t(mode.width), int32_t(mode.height)};
    // The full desktop is the fallback; SDL's usable bounds leave out areas such as task bars and
    // may not start at 0, 0.
    if (Sdl()) {
        SDL_Rect bounds;
        if (s_api.SDL_GetDisplayUsableBounds(0, &bounds) == 0)
            *rect = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    }
}

OsCursor *OsCursorCreate(const uint32_t *pixels, uint32_t hotX, uint32_t hotY) {
    auto *cursor = new OsCursor;
    // The caller must supply 32 x 32 pixels of 32-bit ARGB.
    std::memcpy(cursor->pixels, pixels, sizeof(cursor->pixels));
    cursor->hotX = hotX;
    cursor->hotY = hotY;
    if (Sdl()) {
        // A row is 32 pixels of 4 bytes, hence 128. If SDL fails here, the cursor is still
        // returned but has no SDL picture.
        SDL_Surface *surface = s_api.SDL_CreateRGBSurfaceWithFormatFrom(cursor->pixels, 32, 32, 32, 128,
                                                                        SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            cursor->sdl = s_api.SDL_CreateColorCursor(surface, int(hotX), int(hotY));
            s_api.SDL_FreeSurface(surface);
        }
    }
    return cursor;
}

void OsCursorDestroy(OsCursor *cursor) {
    if (!cursor)
        return;
    // Cleared first so that OsCursorGetCurrent cannot return a freed cursor.
    if (s_currentCursor == cursor)
        OsCursorSet(nullptr);
    if (cursor->sdl)
        s_api.SDL_FreeCursor(cursor->sdl);
    delete cursor;
}

void OsCursorSet(OsCursor *cursor) {
    s_currentCursor = cursor;
    // Null, or a cursor without an SDL picture, changes only the record and leaves the displayed
    // cursor alone.
    if (cursor && cursor->sdl)
        s_api.SDL_SetCursor(cursor->sdl);
}

OsCursor *OsCursorGetCurrent() {
    return s_currentCursor;
}
