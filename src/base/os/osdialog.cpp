// Linux side of the small plain windows: SDL windows painted from the
// owner's buffer, FreeType text, a timer of our own kept by the pump. Also the
// system services kept with them.
#include "base/os/osdialog.h"
#include "base/os/ostext.h"

#include "base/os/osdialogfont.h"
#include "base/os/osdialogplatform.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exetime.h"
#include "base/os/osshell.h"
#include "base/os/osshellsdl.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/rtlpath.h"

#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

struct OsDialogPlatformRecord {
    std::vector<uint8_t> pixels;  // 24-bit, top-down
    // Zero means that no timer runs; TimerRuns tests for this.
    unsigned timerMs;
    uint32_t timerDue;
    OsInputTranslator translator;
};

namespace {

bool s_allowHeadless;
constexpr int32_t OS_DIALOG_CANCEL_CODE = 0x4B53;  // the wake of a waiting pump
// What the last look at the queue found, for the dispatch that follows.
SDL_Event s_event;
// Set by the peek and cleared by the dispatch. An event taken from SDL's queue is held here in
// between, since it cannot be polled a second time.
bool s_haveEvent;
constexpr unsigned NO_TIMER = ~0u;
// The slot of the record whose timer is due, kept between peek and dispatch like the event.
unsigned s_dueTimer = NO_TIMER;

SDL_Window *Sdl(HOsWindow window) {
    return static_cast<SDL_Window *>(window);
}

// Compares SDL's window numbers, as the events carry a number and not a pointer. Gives null for a
// window that is not a dialog's, including one destroyed while its events were still queued.
OsDialogRecord *RecordOfWindow(uint32_t windowId) {
    const OsSdlApi *sdl = OsSdlVideo();
    for (unsigned i = 0; i < OsDialogRecordSlots(); ++i) {
        OsDialogRecord *r = OsDialogRecordAt(i);
        if (r && r->window && sdl->SDL_GetWindowID(Sdl(r->window)) == windowId)
            return r;
    }
    return nullptr;
}

// A window event for one of our windows: paint, close, or input for the owner.
void Dispatch(const SDL_Event &ev) {
    // The wake has done its work by ending the wait, so there is nothing to pass on.
    if (ev.type == SDL_USEREVENT && ev.user.code == OS_DIALOG_CANCEL_CODE)
        return;
    uint32_t windowId = 0;
    switch (ev.type) {
    case SDL_WINDOWEVENT: windowId = ev.window.windowID; break;
    case SDL_KEYDOWN: case SDL_KEYUP: windowId = ev.key.windowID; break;
    case SDL_TEXTINPUT: windowId = ev.text.windowID; break;
    case SDL_MOUSEMOTION: windowId = ev.motion.windowID; break;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: windowId = ev.button.windowID; break;
    case SDL_MOUSEWHEEL: windowId = ev.wheel.windowID; break;
    default: break;
    }
    // Zero stands for an event type that names no window, so the search is skipped and the event
    // goes on to the game's input.
    OsDialogRecord *r = windowId ? RecordOfWindow(windowId) : nullptr;
    if (!r) {
        OsInputPostMessage(ev);  // the game window's, or nobody's
        return;
    }
    if (ev.type == SDL_WINDOWEVENT) {
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
            OsDialogPaint(r, true);
            return;
        }
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
            OsDialogDestroyWindowOnly(r->owner);
            return;
        }
    }
    OsInputEvent out[OS_INPUT_MAX_PER_EVENT];
    // One SDL event can turn into several input events or none, and the owner gets them in order.
    // The translator belongs to the record, so each dialog keeps its own input state.
    uint32_t n = OsInputTranslate(&r->platform->translator, ev, out, OS_INPUT_MAX_PER_EVENT);
    for (uint32_t i = 0; i < n; ++i)
        r->owner->OnInput(out[i]);
}

bool TimerRuns(const OsDialogRecord *r) {
    return r && r->window && r->platform->timerMs;
}

// The first timer that is due, or NO_TIMER.
unsigned DueTimer(uint32_t now) {
    for (unsigned i = 0; i < OsDialogRecordSlots(); ++i) {
        const OsDialogRecord *r = OsDialogRecordAt(i);
        // The signed difference stays right when the 32-bit clock wraps: with the timer due at 5
        // and the clock at 0xFFFFFFFE it is -7, so not yet due. A plain comparison would fire it
        // at once.
        if (TimerRuns(r) && int32_t(now - r->platform->timerDue) >= 0)
            return i;
    }
    return NO_TIMER;
}

uint32_t MsToNextTimer(uint32_t now) {
    // The longest single wait, in milliseconds. Without a timer the pump still comes round this
    // often to look at the cancel flag and the number of records.
    uint32_t best = 100;
    for (unsigned i = 0; i < OsDialogRecordSlots(); ++i) {
        const OsDialogRecord *r = OsDialogRecordAt(i);
        if (!TimerRuns(r))
            continue;
        int32_t left = int32_t(r->platform->timerDue - now);
        if (left <= 0)
            return 0;
        if (uint32_t(left) < best)
            best = uint32_t(left);
    }
    return best;
}

}  // namespace

void OsDialogAllowHeadless(bool allow) {
    s_allowHeadless = allow;
}

OsDialogPlatformRecord *OsDialogPlatformNewRecord() {
    // The braces zero the plain members, so a new record starts without a running timer.
    return new OsDialogPlatformRecord{};
}

void OsDialogPlatformFreeRecord(OsDialogPlatformRecord *platform) {
    delete platform;
}

HOsWindow OsDialogPlatformCreateWindow(OsDialogRecord *r, unsigned, const char16_t *title, bool withSystemMenu) {
    const OsSdlApi *sdl = OsSdlVideo();
    // Null without SDL, and also without a display unless headless use was allowed beforehand.
    if (!sdl || (!s_allowHeadless && !OsShellHasDisplay()))
        return nullptr;
    // Centred on the screen; a window without system menu has no close box
    // to offer, which SDL cannot express, so both kinds look alike.
    (void)withSystemMenu;
    SDL_Window *window = sdl->SDL_CreateWindow(OsShellToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED,
                                               SDL_WINDOWPOS_CENTERED, int(r->width), int(r->height),
                                               SDL_WINDOW_SHOWN);
    if (window) {
        // The first picture is painted at once, not on the first expose.
        r->window = window;
        // The record needs its window before this call, because the painting gets the surface
        // through it.
        OsDialogPaint(r, false);
    }
    return window;
}

void OsDialogPlatformDestroyWindow(HOsWindow window) {
    OsSdlVideo()->SDL_DestroyWindow(Sdl(window));
}

void OsDialogPlatformResize(OsDialogRecord *r) {
    if (r->window)
        OsSdlVideo()->SDL_SetWindowSize(Sdl(r->window), int(r->width), int(r->height));
}

uint8_t *OsDialogPlatformBeginPaint(OsDialogRecord *r, bool) {
    if (!OsSdlVideo()->SDL_GetWindowSurface(Sdl(r->window)))
        return nullptr;
    // Sized again for each paint, since the dialog may have been resized. Rows have no padding:
    // 400 by 300 pixels take 360000 bytes.
    r->platform->pixels.resize(size_t(r->width) * r->height * 3);
    return r->platform->pixels.data();
}

void OsDialogPlatformEndPaint(OsDialogRecord *r) {
    const OsSdlApi *sdl = OsSdlVideo();
    SDL_Surface *surface = sdl->SDL_GetWindowSurface(Sdl(r->window));
    if (!surface)
        return;
    // The surface and the record can differ in size for a while after a resize. Copying the
    // smaller of each measure keeps both buffers within their bounds.
    int w = surface->w < int(r->width) ? surface->w : int(r->width);
    int h = surface->h < int(r->height) ? surface->h : int(r->height);
    // The picture's bytes lie in the order blue, green, red. SDL converts them to the window's own
    // format and steps through each side by its own row length.
    sdl->SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_BGR24, r->platform->pixels.data(), int(r->width * 3),
                           surface->format->format, surface->pixels, surface->pitch);
    sdl->SDL_UpdateWindowSurface(Sdl(r->window));
}

// The face colour of buttons, the background every dialog starts from.
uint32_t OsDialogPlatformFaceColour() {
    return 0xF0F0F0;
}

void *OsDialogPlatformCreateFont(int height, bool bold, bool underline) {
    // A negative height counts by its size, so -13 and 13 ask for the same font.
    return OsDialogFontCreate(height < 0 ? -height : height, bold, underline);
}

void OsDialogPlatformDestroyFont(void *face) {
    OsDialogFontDestroy(static_cast<OsDialogFont *>(face));
}

// Without a renderer (no face) lines are still laid out, at no width.
bool OsDialogPlatformFontReady(const void *) {
    return true;
}

unsigned OsDialogPlatformMeasure(OsDialogRecord *, void *face, const char16_t *text, size_t count) {
    return OsDialogFontMeasure(static_cast<OsDialogFont *>(face), text, count);
}

// Counts how many characters from the start fit whole into the width, measuring them one at a
// time. With characters 7 wide and a width of 20, two fit: 14 is within it and 21 is not.
size_t OsDialogPlatformFit(OsDialogRecord *, void *face, const char16_t *text, size_t count, int width) {
    size_t fit = 0;
    unsigned used = 0;
    while (fit < count) {
        unsigned w = OsDialogFontMeasure(static_cast<OsDialogFont *>(face), text + fit, 1);
        if (int(used + w) > width)
            break;
        used += w;
        ++fit;
    }
    return fit;
}

void OsDialogPlatformMetrics(OsDialogRecord *, void *face, int *ascent, int *lineHeight) {
    *ascent = OsDialogFontAscent(static_cast<OsDialogFont *>(face));
    *lineHeight = OsDialogFontLineHeight(static_cast<OsDialogFont *>(face));
}

void OsDialogPlatformDrawText(OsDialogRecord *r, void *face, int x, int y, const char16_t *text, size_t count,
                              uint32_t colour, const int32_t *clip) {
    // Stands in when the caller gives no clip, so the text is bounded by the whole picture.
    const int32_t window[4] = {0, 0, int32_t(r->width), int32_t(r->height)};
    OsDialogFontDraw(static_cast<OsDialogFont *>(face), r->platform->pixels.data(), r->width, r->height, x, y, text,
                     count, colour, clip ? clip : window);
}

void OsDialogPlatformSetTimer(OsDialogRecord *r, unsigned ms) {
    // Zero would mean no timer at all, so a request for 0 ms runs as 1 ms.
    r->platform->timerMs = ms ? ms : 1;
    r->platform->timerDue = ExeTimeGetMs() + r->platform->timerMs;
}

void OsDialogPlatformKillTimer(OsDialogRecord *r) {
    r->platform->timerMs = 0;
}

bool OsDialogPlatformPeek() {
    const OsSdlApi *sdl = OsSdlVideo();
    s_haveEvent = sdl && sdl->SDL_PollEvent(&s_event);
    // Waiting events go first: timers are looked at when the queue is empty.
    s_dueTimer = s_haveEvent ? NO_TIMER : DueTimer(ExeTimeGetMs());
    return s_haveEvent || s_dueTimer != NO_TIMER;
}

bool OsDialogPlatformDispatchNext() {
    const OsSdlApi *sdl = OsSdlVideo();
    // Skipped when the peek has already found something. Otherwise it waits in short steps until
    // there is an event or a due timer, the last record is gone or the dialogs are cancelled.
    while (!s_haveEvent && s_dueTimer == NO_TIMER && OsDialogRecordCount() && !OsDialogIsCancelled()) {
        uint32_t wait = MsToNextTimer(ExeTimeGetMs());
        s_haveEvent = sdl && sdl->SDL_WaitEventTimeout(&s_event, int(wait ? wait : 1));
        if (!s_haveEvent)
            s_dueTimer = DueTimer(ExeTimeGetMs());
    }
    // Copied and cleared before anything is handed out, so a pump started from within the owner's
    // OnInput does not meet the same event again.
    const bool haveEvent = s_haveEvent;
    const unsigned timer = s_dueTimer;
    s_haveEvent = false;
    s_dueTimer = NO_TIMER;
    // Checked after the wait, because the cancel may have come during it. An event picked up by
    // then is dropped.
    if (OsDialogIsCancelled())
        return false;
    if (haveEvent) {
        Dispatch(s_event);
    } else if (OsDialogRecord *r = OsDialogRecordAt(timer); TimerRuns(r)) {
        OsDialogPlatformRecord *p = r->platform;
        // Counts on from the due time, not from now, so small delays do not add up: a 50 ms timer
        // due at 1000 and handled at 1010 is next due at 1050. Handled at 1200, it starts afresh
        // at 1250.
        p->timerDue += p->timerMs;
        if (int32_t(ExeTimeGetMs() - p->timerDue) > 0)
            p->timerDue = ExeTimeGetMs() + p->timerMs;  // no burst after a stall
        OsInputEvent tick{};
        tick.type = OS_INPUT_TIMER;
        r->owner->OnInput(tick);
    }
    // Also true when nothing was handed out, for instance because no record was left. False is
    // kept for the cancel.
    return true;
}

// A pump blocked in its wait is woken by an event of our own; SDL's queue
// takes events from any thread.
void OsDialogPlatformWake() {
    if (const OsSdlApi *sdl = OsSdlVideo()) {
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        wake.user.code = OS_DIALOG_CANCEL_CODE;
        sdl->SDL_PushEvent(&wake);
    }
}

bool OsDialogPlatformWindowBox(HOsWindow window, int *width, int *height, int *screenWidth, int *screenHeight) {
    const OsSdlApi *sdl = OsSdlVideo();
    SDL_DisplayMode mode{};
    if (!sdl || sdl->SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    sdl->SDL_GetWindowSize(Sdl(window), width, height);
    *screenWidth = mode.w;
    *screenHeight = mode.h;
    return true;
}

void OsDialogPlatformMoveWindow(HOsWindow window, int x, int y) {
    OsSdlVideo()->SDL_SetWindowPosition(Sdl(window), x, y);
}

void OsWindowMinimize(HOsWindow window) {
    const OsSdlApi *sdl = OsSdlVideo();
    if (sdl && window && !(sdl->SDL_GetWindowFlags(Sdl(window)) & SDL_WINDOW_MINIMIZED))
        sdl->SDL_MinimizeWindow(Sdl(window));
}

void OsWindowRestore(HOsWindow window) {
    const OsSdlApi *sdl = OsSdlVideo();
    if (sdl && window)
        sdl->SDL_RestoreWindow(Sdl(window));
}

// ---- small services ------------------------------------------------------------------

void OsDialogPlatformLanguage(uint32_t *codePageIndex, uint32_t *languageIndex) {
    *codePageIndex = SysInfoGetCodePageIndex();
    *languageIndex = LangGetUserDefault();
}

void OsDialogPlatformProgramFolder(char16_t *folder, unsigned chars) {
    PathGetProgramDir(folder, chars);
}

// Our paths use backslashes; the folders are made under their native names.
void OsDialogPlatformMakeDirs(const char16_t *path) {
    char native[1024];
    // A path that does not convert or does not fit into the buffer is passed over without a
    // report.
    if (OsPathToNative(native, path, sizeof(native)))
        OsShellMakeDirs(native);
}

// The GUID service: a random (version 4) GUID from the kernel's generator;
// 0 on success, else the failure's errno.
static int CoCreateGuid(uint8_t guid[16]) {
    // Fewer than 16 bytes count as failure too. Such a short read need not set errno, so EIO
    // stands in for a zero that would look like success.
    if (getrandom(guid, 16, 0) != 16)
        return errno ? errno : EIO;
    guid[7] = uint8_t((guid[7] & 0x0F) | 0x40);  // version in the high nibble of Data3
    // Sets the top two bits to 10, the mark of the standard layout, and keeps the other six: 0xFF
    // becomes 0xBF.
    guid[8] = uint8_t((guid[8] & 0x3F) | 0x80);
    return 0;
}

bool OsDialogPlatformCreateGuid(uint8_t guid[16]) {
    return CoCreateGuid(guid) == 0;
}

uint64_t OsDialogPlatformFileTime(const OsTimeDesc &d) {
    tm t{};
    // The C structure counts years from 1900 and months from zero, so March 2024 goes in as 124
    // and 2.
    t.tm_year = int(d.year) - 1900;
    t.tm_mon = int(d.month) - 1;
    t.tm_mday = int(d.day);
    t.tm_hour = int(d.hour);
    t.tm_min = int(d.minute);
    t.tm_sec = int(d.second);
    int64_t seconds = int64_t(timegm(&t));
    // Moves the start from 1970 back to 1601, 11644473600 seconds earlier, and counts in steps of
    // 100 ns. Midnight on 1 January 1970 gives 116444736000000000.
    return uint64_t(seconds + 11644473600ll) * 10000000ull;
}

void OsGetComputerName(unsigned chars, char16_t *name) {
    char host[16] = {};
    if (gethostname(host, sizeof(host)) != 0)
        host[0] = 0;
    // The system need not terminate a name that was cut to fit, so the last byte is set here.
    host[sizeof(host) - 1] = 0;
    OsShellCopy16(name, chars, OsShellFromUtf8(host).c_str());
}

void OsGetUserName(unsigned chars, char16_t *name) {
    char buf[1024];
    passwd pw{}, *result = nullptr;
    // A user without an entry is not an error to this call: it returns 0 and leaves the result
    // null, so both are checked.
    if (getpwuid_r(getuid(), &pw, buf, sizeof(buf), &result) != 0 || !result) {
        OsShellCopy16(name, chars, u"");
        return;
    }
    char user[257];
    snprintf(user, sizeof(user), "%s", result->pw_name);
    OsShellCopy16(name, chars, OsShellFromUtf8(user).c_str());
}

// Everyone may read (and run, where the owner may); only the owner writes.
bool OsFileOpenToEveryone(const char16_t *path) {
    std::string p = OsShellToUtf8(path);
    struct stat st {};
    if (stat(p.c_str(), &st) != 0)
        return false;
    // Bits are added and none taken away: 0600 becomes 0644, and 0700 becomes 0755 through the
    // line below.
    mode_t mode = st.st_mode | S_IRUSR | S_IRGRP | S_IROTH;
    if (st.st_mode & S_IXUSR)
        mode |= S_IXGRP | S_IXOTH;
    return chmod(p.c_str(), mode & 07777) == 0;
}

bool OsSetFileAttributes(const char16_t *path, uint32_t attributes) {
    std::string p = OsShellToUtf8(path);
    struct stat st {};
    if (stat(p.c_str(), &st) != 0)
        return false;
    // Bit 0 asks for read-only and takes the write right from everyone, so 0644 becomes 0444.
    // Without it just the owner gets writing back, so 0444 becomes 0644.
    mode_t mode = (attributes & 1) ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    return chmod(p.c_str(), mode & 07777) == 0;
}
