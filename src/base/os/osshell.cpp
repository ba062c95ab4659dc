/*
 * Converts text between UTF-16 and UTF-8, brings up SDL video at run time, shows message boxes and
 * handles folders on Linux. SDL users go through OsSdlVideo, which runs SdlLoad once and hands out
 * the shared function table only if the load set the success flag. The display test builds on that
 * pointer and the message box on the display test, with standard error as the way out when no box
 * appears. The folder helpers share no state.
 */
#include "base/os/osshell.h"
#include "base/os/osdialog.h"

#include "base/os/osshellplatform.h"
#include "base/os/osshellsdl.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// ---- text -------------------------------------------------------------------

std::string OsShellToUtf8(const char16_t *text) {
    std::string out;
    if (!text)
        return out;
    for (size_t i = 0; text[i]; ++i) {
        uint32_t c = text[i];
        // The look at text[i + 1] stays in bounds because at worst it reads the terminator, which
        // is no low half. D83D DE00 joins to 0x1F600 and leaves below as F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool OsShellGetEnv(const char *name, std::u16string *value) {
    const char *v = getenv(name);
    if (!v)
        return false;
    *value = OsShellFromUtf8(v);
    return true;
}

std::u16string OsShellFromUtf8(const char *text) {
    std::u16string out;
    if (!text)
        return out;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    while (*s) {
        uint32_t c = *s;
        int extra = c < 0x80 ? 0 : c < 0xC0 ? -1 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : -1;
        if (extra < 0) {
            out += u'\xFFFD';
            ++s;
            continue;
        }
        // Keeps the payload bits of the lead byte: the mask is 1F, 0F or 07 for one, two or three
        // followers.
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        int i = 1;
        for (; i <= extra; ++i) {
            // The terminator also fails this test, so a sequence cut off by the end of the string
            // does not read past it.
            if ((s[i] & 0xC0) != 0x80)
                break;
            c = (c << 6) | (s[i] & 0x3F);
        }
        if (i <= extra) {
            out += u'\xFFFD';
            // Skips the lead and the followers that were good, leaving the offending byte to be
            // decoded afresh: E2 82 41 gives U+FFFD and then A.
            s += i;
            continue;
        }
        s += extra + 1;
        if (c >= 0x10000 && c < 0x110000) {
            // 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else if (c < 0x10000) {
            out += char16_t(c);
        } else {
            out += u'\xFFFD';
        }
    }
    return out;
}

// ---- SDL ----------------------------------------------------------------------

static std::once_flag s_sdlOnce;
static OsSdlApi s_sdl;
// Set as the last step of SdlLoad, so a table that is only partly resolved is not handed out.
static bool s_sdlOk;

static void SdlLoad() {
    void *lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return;
#define OS_SDL_RESOLVE(name)                                                   \
    s_sdl.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));       \
    if (!s_sdl.name)                                                           \
        return;
    OS_SDL_FUNCS(OS_SDL_RESOLVE)
#undef OS_SDL_RESOLVE
    // No display and no driver chosen: stay headless rather than let SDL
    // probe for one.
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("SDL_VIDEODRIVER"))
        return;
    // A window surface drawn through an SDL renderer is tied to the thread
    // that made it, and the interactive context runs its handlers on any
    // worker: present through the display's own frame buffer instead.
    s_sdl.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (s_sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return;
    s_sdlOk = true;
}

// SDL keeps per-thread data (its error text) that it frees only when told,
// so every thread that calls it tells it when the thread ends.
namespace {
struct SdlThreadEnd {
    ~SdlThreadEnd() {
        if (s_sdlOk)
            s_sdl.SDL_TLSCleanup();
    }
};
}  // namespace

const OsSdlApi *OsSdlVideo() {
    // Threads that arrive during the load wait here for its result. A failed load is not tried
    // again.
    std::call_once(s_sdlOnce, SdlLoad);
    if (!s_sdlOk)
        return nullptr;
    // Built on a thread's first pass through here, so its destructor runs at the end of each
    // thread that got the table.
    thread_local SdlThreadEnd t_end;
    (void)t_end;
    return &s_sdl;
}

bool OsShellHasDisplay() {
    const OsSdlApi *sdl = OsSdlVideo();
    if (!sdl)
        return false;
    const char *driver = sdl->SDL_GetCurrentVideoDriver();
    // SDL can be up with a driver that draws nowhere, so a non-null table alone does not prove
    // that a person sees a window.
    return driver && strcmp(driver, "dummy") != 0 && strcmp(driver, "offscreen") != 0 &&
           strcmp(driver, "evdev") != 0;
}

// ---- message boxes ---------------------------------------------------------------

void OsShellPlatformMessageBox(const char *caption, const char *text, unsigned flags) {
    // An error is said on standard error first: the box blocks until answered.
    bool error = (flags & OS_MB_ICONERROR) != 0;
    if (error) {
        fprintf(stderr, "%s: %s\n", caption, text);
        fflush(stderr);
    }
    if (OsShellHasDisplay() && !OsDialogIsCancelled()) {
        uint32_t sdlFlags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
        if (OsSdlVideo()->SDL_ShowSimpleMessageBox(sdlFlags, caption, text, nullptr) == 0)
            return;
    }
    if (!error)
        fprintf(stderr, "%s: %s\n", caption, text);
}

// ---- folders --------------------------------------------------------------------------

std::string OsShellXdgDir(const char *envName, const char *homeFallback) {
    const char *v = getenv(envName);
    // A relative value counts as unset, as the XDG rules ask.
    if (v && *v == '/')
        return v;
    const char *home = getenv("HOME");
    if (!home || !*home || !homeFallback)
        return {};
    return std::string(home) + "/" + homeFallback;
}

std::string OsShellProgramPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    buf[n] = 0;
    return buf;
}

bool OsShellMakeDirs(const std::string &path) {
    if (path.empty())
        return false;
    std::string cur;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        cur = path.substr(0, next);
        // For /a/b the prefixes are empty, /a and /a/b; the empty one before the leading slash is
        // skipped.
        if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        pos = next + 1;
    }
    struct stat st {};
    // mkdir also reports EEXIST for a plain file, so the final word comes from stat.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void OsShellRemoveDirs(const std::string &path) {
    std::string cur = path;
    while (cur.size() > 1 && cur.back() == '/')
        cur.pop_back();
    // rmdir refuses a folder that still has entries, which is what ends the climb.
    while (cur.size() > 1 && rmdir(cur.c_str()) == 0) {
        size_t slash = cur.rfind('/');
        if (slash == std::string::npos || slash == 0)
            break;
        cur.resize(slash);
    }
}
