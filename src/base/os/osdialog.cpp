#include "base/os/osdialog.h"
#include "base/os/ostext.h"

#include "base/os/osdialogfont.h"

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

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct DialogFont {
    int height;
    OsDialogFont *face;  // null when no renderer is available
};

struct DialogRecord {
    SDL_Window *window;
    std::vector<uint8_t> pixels;  // 24-bit, top-down; present while painting
    std::vector<DialogFont> fonts;
    bool painting;
    COsDialogOwner *owner;
    unsigned width;
    unsigned height;
    unsigned timerMs;
    uint32_t timerDue;
    OsInputTranslator translator;
};

std::vector<DialogRecord> s_records;
std::vector<unsigned> s_freeIndexes;
SDL_Window *s_mostRecent;
bool s_allowHeadless;

// The face colour of buttons, the background every dialog starts from.
const uint8_t kFaceBlue = 0xF0, kFaceGreen = 0xF0, kFaceRed = 0xF0;

DialogRecord *RecordOf(COsDialogOwner *owner) {
    ASSERTMSG(owner->m_windowIndex < s_records.size(), "index < m_count");
    return &s_records[owner->m_windowIndex];
}

DialogRecord *RecordOfWindow(uint32_t windowId) {
    const OsSdlApi *sdl = OsSdlVideo();
    for (DialogRecord &r : s_records)
        if (r.owner && r.window && sdl->SDL_GetWindowID(r.window) == windowId)
            return &r;
    return nullptr;
}

unsigned LiveCount() {
    return unsigned(s_records.size() - s_freeIndexes.size());
}

void Paint(DialogRecord *r) {
    if (r->painting || !r->window)
        return;
    const OsSdlApi *sdl = OsSdlVideo();
    SDL_Surface *surface = sdl->SDL_GetWindowSurface(r->window);
    if (!surface)
        return;
    r->painting = true;
    r->pixels.resize(size_t(r->width) * r->height * 3);
    for (size_t i = 0; i < r->pixels.size(); i += 3) {
        r->pixels[i] = kFaceBlue;
        r->pixels[i + 1] = kFaceGreen;
        r->pixels[i + 2] = kFaceRed;
    }
    r->owner->OnPaint(r->pixels.data(), r->width);
    int w = surface->w < int(r->width) ? surface->w : int(r->width);
    int h = surface->h < int(r->height) ? surface->h : int(r->height);
    sdl->SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_BGR24, r->pixels.data(), int(r->width * 3),
                           surface->format->format, surface->pixels, surface->pitch);
    sdl->SDL_UpdateWindowSurface(r->window);
    r->painting = false;
}

void DestroyWindow(DialogRecord *r) {
    if (!r->window)
        return;
    OsSdlVideo()->SDL_DestroyWindow(r->window);
    if (s_mostRecent == r->window)
        s_mostRecent = nullptr;
    r->window = nullptr;
}

// Set once the process is stopping; the pump and creation refuse from then on.
std::atomic<bool> s_cancelled{false};
constexpr int32_t OS_DIALOG_CANCEL_CODE = 0x4B53;  // the wake of a waiting pump

// A window event for one of our windows: paint, close, or input for the owner.
void Dispatch(const SDL_Event &ev) {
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
    DialogRecord *r = windowId ? RecordOfWindow(windowId) : nullptr;
    if (!r) {
        OsInputPostMessage(ev);  // the game window's, or nobody's
        return;
    }
    if (ev.type == SDL_WINDOWEVENT) {
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
            Paint(r);
            return;
        }
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
            DestroyWindow(r);
            return;
        }
    }
    OsInputEvent out[OS_INPUT_MAX_PER_EVENT];
    uint32_t n = OsInputTranslate(&r->translator, ev, out, OS_INPUT_MAX_PER_EVENT);
    for (uint32_t i = 0; i < n; ++i)
        r->owner->OnInput(out[i]);
}

// The first timer that is due, or null.
DialogRecord *DueTimer(uint32_t now) {
    for (DialogRecord &r : s_records)
        if (r.owner && r.window && r.timerMs && int32_t(now - r.timerDue) >= 0)
            return &r;
    return nullptr;
}

uint32_t MsToNextTimer(uint32_t now) {
    uint32_t best = 100;
    for (DialogRecord &r : s_records) {
        if (!r.owner || !r.window || !r.timerMs)
            continue;
        int32_t left = int32_t(r.timerDue - now);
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

unsigned OsDialogRecordCount() {
    return LiveCount();
}

bool OsDialogCreate(COsDialogOwner *owner, const char16_t *title, unsigned width, unsigned height,
                    bool withSystemMenu) {
    ASSERT(owner);
    const OsSdlApi *sdl = OsSdlVideo();
    if (!sdl || (!s_allowHeadless && !OsShellHasDisplay()) || s_cancelled)
        return false;
    width = (width + 3) & ~3u;
    height = (height + 3) & ~3u;
    // Centred on the screen; a window without system menu has no close box
    // to offer, which SDL cannot express, so both kinds look alike.
    (void)withSystemMenu;
    SDL_Window *window = sdl->SDL_CreateWindow(OsShellToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED,
                                               SDL_WINDOWPOS_CENTERED, int(width), int(height), SDL_WINDOW_SHOWN);
    if (!window)
        return false;
    unsigned index;
    if (!s_freeIndexes.empty()) {
        index = s_freeIndexes.back();
        s_freeIndexes.pop_back();
    } else {
        index = unsigned(s_records.size());
        s_records.emplace_back();
    }
    DialogRecord &r = s_records[index];
    r = DialogRecord{};
    r.window = window;
    r.owner = owner;
    r.width = width;
    r.height = height;
    owner->m_windowIndex = index;
    s_mostRecent = window;
    Paint(&r);
    return true;
}

void OsDialogDestroy(COsDialogOwner *owner) {
    DialogRecord *r = RecordOf(owner);
    ASSERTMSG(!r->painting, "!data->memDc");
    DestroyWindow(r);
    for (DialogFont &f : r->fonts)
        OsDialogFontDestroy(f.face);
    r->fonts.clear();
    r->pixels.clear();
    r->owner = nullptr;
    s_freeIndexes.push_back(owner->m_windowIndex);
    owner->m_windowIndex = ~0u;
    if (LiveCount() == 0) {
        s_records.clear();
        s_records.shrink_to_fit();
        s_freeIndexes.clear();
        s_freeIndexes.shrink_to_fit();
    }
}

bool OsDialogDestroyWindowOnly(COsDialogOwner *owner) {
    DialogRecord *r = RecordOf(owner);
    if (!r->window)
        return false;
    DestroyWindow(r);
    return true;
}

HOsWindow OsDialogGetWindow(COsDialogOwner *owner) {
    return RecordOf(owner)->window;
}

void OsDialogGetSize(COsDialogOwner *owner, unsigned *width, unsigned *height) {
    DialogRecord *r = RecordOf(owner);
    *width = r->width;
    *height = r->height;
}

void OsDialogResize(COsDialogOwner *owner, unsigned width, unsigned height) {
    DialogRecord *r = RecordOf(owner);
    r->width = (width + 3) & ~3u;
    r->height = (height + 3) & ~3u;
    if (r->window)
        OsSdlVideo()->SDL_SetWindowSize(r->window, int(r->width), int(r->height));
    Paint(r);
}

int OsDialogAddFont(COsDialogOwner *owner, int height, bool bold, bool underline) {
    DialogRecord *r = RecordOf(owner);
    int pixels = height < 0 ? -height : height;
    r->fonts.push_back({pixels, OsDialogFontCreate(pixels, bold, underline)});
    return int(r->fonts.size() - 1);
}

int OsDialogGetFontHeight(COsDialogOwner *owner, unsigned font) {
    DialogRecord *r = RecordOf(owner);
    return font < r->fonts.size() ? r->fonts[font].height : 0;
}

unsigned OsDialogGetFontSizeClass(COsDialogOwner *owner, unsigned font) {
    if (SysInfoGetCodePageIndex() == 0 || LangGetUserDefault() == 0)
        return 0;
    int h = OsDialogGetFontHeight(owner, font);
    return h <= 11 ? 1 : h <= 17 ? 2 : 3;
}

// Japanese, Korean and Chinese text breaks anywhere when the system and the
// user speak the same one of them.
static bool EastAsianPair() {
    static const struct { uint32_t codePage, lang; } kPairs[] = {{5, 8}, {2, 1}, {3, 6}, {4, 7}};
    uint32_t cp = SysInfoGetCodePageIndex(), lang = LangGetUserDefault();
    for (const auto &p : kPairs)
        if (p.codePage == cp && p.lang == lang)
            return true;
    return false;
}

const char16_t *OsDialogDrawText(COsDialogOwner *owner, unsigned font, uint32_t colour, const int32_t rect[4],
                                 unsigned flags, const char16_t *text, const char16_t **nextLine) {
    DialogRecord *r = RecordOf(owner);
    if (nextLine)
        *nextLine = text;
    if (!r->painting || font >= r->fonts.size() || !text)
        return text;
    OsDialogFont *face = r->fonts[font].face;
    const char16_t *end = text;
    while (*end && *end != u'\n')
        ++end;
    size_t count = size_t(end - text);
    int width = rect[2] - rect[0], height = rect[3] - rect[1];
    if (flags & OS_DRAW_WRAP) {
        size_t fit = 0;
        unsigned used = 0;
        while (fit < count) {
            unsigned w = OsDialogFontMeasure(face, text + fit, 1);
            if (int(used + w) > width)
                break;
            used += w;
            ++fit;
        }
        if (fit < count && !EastAsianPair()) {
            size_t space = fit;
            while (space > 1 && text[space] != u' ')
                --space;
            if (space > 1 || text[1] == u' ')
                fit = space;
        }
        count = fit ? fit : (count ? 1 : 0);  // always move on
    }
    int textWidth = int(OsDialogFontMeasure(face, text, count));
    int x = (flags & OS_DRAW_RIGHT) ? rect[2] - textWidth
            : (flags & OS_DRAW_CENTER) ? rect[0] + (width - textWidth) / 2 : rect[0];
    int y = (flags & OS_DRAW_BOTTOM) ? rect[3] : rect[1] + OsDialogFontAscent(face);
    if (!(flags & OS_DRAW_BOTTOM) && (flags & OS_DRAW_VCENTER))
        y += (height - OsDialogFontLineHeight(face)) / 2;
    const int32_t window[4] = {0, 0, int32_t(r->width), int32_t(r->height)};
    OsDialogFontDraw(face, r->pixels.data(), r->width, r->height, x, y, text, count, colour,
                     (flags & OS_DRAW_WRAP) ? window : rect);
    if (nextLine) {
        const char16_t *next = text + count;
        while (*next == u' ')
            ++next;
        if (*next == u'\n')
            ++next;
        *nextLine = next;
    }
    return text;
}

unsigned OsDialogGetTextWidth(COsDialogOwner *owner, unsigned font, const char16_t *text) {
    DialogRecord *r = RecordOf(owner);
    if (!r->painting || font >= r->fonts.size() || !text)
        return 0;
    size_t n = 0;
    while (text[n])
        ++n;
    return OsDialogFontMeasure(r->fonts[font].face, text, n);
}

void OsDialogSetTimer(COsDialogOwner *owner, unsigned ms) {
    DialogRecord *r = RecordOf(owner);
    r->timerMs = ms ? ms : 1;
    r->timerDue = ExeTimeGetMs() + r->timerMs;
}

void OsDialogKillTimer(COsDialogOwner *owner) {
    RecordOf(owner)->timerMs = 0;
}

void OsDialogRepaint(COsDialogOwner *owner) {
    Paint(RecordOf(owner));
}

void OsDialogCancelAll() {
    s_cancelled = true;
    // A pump blocked in its wait is woken by an event of our own; SDL's queue
    // takes events from any thread.
    if (const OsSdlApi *sdl = OsSdlVideo()) {
        SDL_Event wake{};
        wake.type = SDL_USEREVENT;
        wake.user.code = OS_DIALOG_CANCEL_CODE;
        sdl->SDL_PushEvent(&wake);
    }
}

bool OsDialogIsCancelled() {
    return s_cancelled;
}

void OsDialogCancelResetForTest() {
    s_cancelled = false;
}

bool OsPumpMessages(bool block) {
    if (LiveCount() == 0 || s_cancelled)
        return false;
    const OsSdlApi *sdl = OsSdlVideo();
    SDL_Event ev;
    bool haveEvent = sdl && sdl->SDL_PollEvent(&ev);
    DialogRecord *timer = haveEvent ? nullptr : DueTimer(ExeTimeGetMs());
    if (!haveEvent && !timer) {
        for (size_t i = 0; i < s_records.size(); ++i)
            if (s_records[i].owner && s_records[i].window)
                s_records[i].owner->OnIdle();
        if (!block)
            return true;
        while (!haveEvent && !timer && LiveCount() && !s_cancelled) {
            uint32_t wait = MsToNextTimer(ExeTimeGetMs());
            haveEvent = sdl && sdl->SDL_WaitEventTimeout(&ev, int(wait ? wait : 1));
            if (!haveEvent)
                timer = DueTimer(ExeTimeGetMs());
        }
    }
    if (s_cancelled)
        return false;
    if (haveEvent) {
        Dispatch(ev);
    } else if (timer) {
        timer->timerDue += timer->timerMs;
        if (int32_t(ExeTimeGetMs() - timer->timerDue) > 0)
            timer->timerDue = ExeTimeGetMs() + timer->timerMs;  // no burst after a stall
        OsInputEvent tick{};
        tick.type = OS_INPUT_TIMER;
        timer->owner->OnInput(tick);
    }
    return true;
}

HOsWindow OsDialogGetMostRecent() {
    return s_mostRecent;
}

void OsWindowCenter(HOsWindow window) {
    const OsSdlApi *sdl = OsSdlVideo();
    if (!sdl || !window)
        return;
    auto *w = static_cast<SDL_Window *>(window);
    SDL_DisplayMode mode{};
    if (sdl->SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return;
    int ww = 0, wh = 0;
    sdl->SDL_GetWindowSize(w, &ww, &wh);
    int x = (mode.w - ww) / 2, y = (mode.h - wh) / 2;
    x = x < 0 ? 0 : (x + ww > mode.w ? mode.w - ww : x);
    y = y < 0 ? 0 : (y + wh > mode.h ? mode.h - wh : y);
    sdl->SDL_SetWindowPosition(w, x, y);
}

void OsWindowMinimize(HOsWindow window) {
    const OsSdlApi *sdl = OsSdlVideo();
    if (sdl && window && !(sdl->SDL_GetWindowFlags(static_cast<SDL_Window *>(window)) & SDL_WINDOW_MINIMIZED))
        sdl->SDL_MinimizeWindow(static_cast<SDL_Window *>(window));
}

void OsWindowRestore(HOsWindow window) {
    const OsSdlApi *sdl = OsSdlVideo();
    if (sdl && window)
        sdl->SDL_RestoreWindow(static_cast<SDL_Window *>(window));
}

// ---- small services ------------------------------------------------------------------

static std::mutex s_serviceLock;
static char16_t s_appTitle[256] = u"The application";
static uint32_t s_appWord;
static char16_t s_userDataFolder[260];

void OsSetAppTitle(const char16_t *title, uint32_t word) {
    std::lock_guard<std::mutex> hold(s_serviceLock);
    OsShellCopy16(s_appTitle, 256, title);
    s_appWord = word;
}

const char16_t *OsGetAppTitle() { return s_appTitle; }
uint32_t OsGetAppWord() { return s_appWord; }

// Our paths use backslashes; the folders are made under their native names.
static void MakeNativeDirs(const char16_t *path) {
    char native[1024];
    if (OsPathToNative(native, path, sizeof(native)))
        OsShellMakeDirs(native);
}

void OsGetUserDataFolder(char16_t *buffer, unsigned chars) {
    std::lock_guard<std::mutex> hold(s_serviceLock);
    if (s_userDataFolder[0]) {
        OsShellCopy16(buffer, chars, s_userDataFolder);
        return;
    }
    char16_t dir[260];
    PathGetProgramDir(dir, 260);
    MakeNativeDirs(dir);
    OsShellCopy16(buffer, chars, dir);
}

void OsSetUserDataFolder(const char16_t *path) {
    std::lock_guard<std::mutex> hold(s_serviceLock);
    if (s_userDataFolder[0] || !path || !path[0])
        return;
    OsShellCopy16(s_userDataFolder, 260, path);
    MakeNativeDirs(path);
}

void OsResetUserDataFolderForTest() {
    s_userDataFolder[0] = 0;
}

unsigned OsFpuGetPrecision() {
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw & 0x300u;
}

unsigned OsFpuSetPrecision(unsigned bits) {
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    unsigned old = cw & 0x300u;
    if (old == (bits & 0x300u))
        return bits;
    cw = uint16_t((cw & ~0x300u) | (bits & 0x300u));
    __asm__ volatile("fldcw %0" : : "m"(cw));
    return old;
}

// The GUID service: a random (version 4) GUID from the kernel's generator;
// 0 on success, else the failure's errno.
static int CoCreateGuid(uint8_t guid[16]) {
    if (getrandom(guid, 16, 0) != 16)
        return errno ? errno : EIO;
    guid[7] = uint8_t((guid[7] & 0x0F) | 0x40);  // version in the high nibble of Data3
    guid[8] = uint8_t((guid[8] & 0x3F) | 0x80);
    return 0;
}

bool OsCreateGuid(uint8_t guid[16]) {
    if (CoCreateGuid(guid) != 0) {
        for (int i = 0; i < 16; ++i)
            guid[i] = 0;
        return false;
    }
    return true;
}

void OsGetComputerName(unsigned chars, char16_t *name) {
    char host[16] = {};
    if (gethostname(host, sizeof(host)) != 0)
        host[0] = 0;
    host[sizeof(host) - 1] = 0;
    OsShellCopy16(name, chars, OsShellFromUtf8(host).c_str());
}

void OsGetUserName(unsigned chars, char16_t *name) {
    char buf[1024];
    passwd pw{}, *result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf, sizeof(buf), &result) != 0 || !result) {
        OsShellCopy16(name, chars, u"");
        return;
    }
    char user[257];
    snprintf(user, sizeof(user), "%s", result->pw_name);
    OsShellCopy16(name, chars, OsShellFromUtf8(user).c_str());
}

uint64_t OsFileTimeFromDate(const OsTimeDesc &d) {
    static const uint8_t kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1601 || d.year > 30827 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > kDays[d.month - 1] || d.hour > 23 || d.minute > 59 || d.second > 59)
        return 0;
    bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    if (d.month == 2 && d.day == 29 && !leap)
        return 0;
    tm t{};
    t.tm_year = int(d.year) - 1900;
    t.tm_mon = int(d.month) - 1;
    t.tm_mday = int(d.day);
    t.tm_hour = int(d.hour);
    t.tm_min = int(d.minute);
    t.tm_sec = int(d.second);
    int64_t seconds = int64_t(timegm(&t));
    return uint64_t(seconds + 11644473600ll) * 10000000ull;
}

// Everyone may read (and run, where the owner may); only the owner writes.
bool OsFileOpenToEveryone(const char16_t *path) {
    std::string p = OsShellToUtf8(path);
    struct stat st {};
    if (stat(p.c_str(), &st) != 0)
        return false;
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
    mode_t mode = (attributes & 1) ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    return chmod(p.c_str(), mode & 07777) == 0;
}
