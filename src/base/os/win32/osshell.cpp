// Windows side of the small desktop services: text conversions through the
// system's UTF-8 code page, message boxes, the program's path and folders
// with backslash paths. 16-bit text is the system's own wide text here.
#include "base/os/osshell.h"

#include "base/os/osshellplatform.h"

#include <windows.h>

#include <cstdio>
#include "base/os/win32/oswide.h"


std::string OsShellToUtf8(const char16_t *text) {
    if (!text || !*text)
        return {};
    // With a length of -1 the count includes the terminator, so n is 1 for an empty result and the
    // string gets n - 1 bytes. The second call writes its terminator over the string's own.
    int n = WideCharToMultiByte(CP_UTF8, 0, OsWide(text), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string out(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, OsWide(text), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string OsShellFromUtf8(const char *text) {
    if (!text || !*text)
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 1)
        return {};
    std::u16string out(size_t(n - 1), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, OsWide(out.data()), n);
    return out;
}

bool OsShellGetEnv(const char *name, std::u16string *value) {
    std::u16string wname = OsShellFromUtf8(name);
    // A missing variable gives 0 and leaves *value alone. For a set one the first call counts the
    // terminator and the second does not: "ab" gives 3, then 2, and the resize drops the extra
    // unit.
    DWORD n = GetEnvironmentVariableW(OsWide(wname.c_str()), nullptr, 0);
    if (!n)
        return false;
    std::u16string out(n, u'\0');
    n = GetEnvironmentVariableW(OsWide(wname.c_str()), OsWide(out.data()), n);
    out.resize(n);
    *value = out;
    return true;
}

bool OsShellHasDisplay() {
    return GetSystemMetrics(SM_CXSCREEN) > 0;
}

void OsShellPlatformMessageBox(const char *caption, const char *text, unsigned flags) {
    std::u16string wcaption = OsShellFromUtf8(caption), wtext = OsShellFromUtf8(text);
    UINT type = MB_OK | ((flags & OS_MB_ICONERROR) ? MB_ICONERROR : 0);
    // MessageBoxW returns 0 when no box could be shown; the message then goes to stderr instead of
    // being lost.
    if (!MessageBoxW(GetActiveWindow(), OsWide(wtext.c_str()), OsWide(wcaption.c_str()), type))
        fprintf(stderr, "%s: %s\n", caption, text);
}

std::string OsShellProgramPath() {
    char16_t buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, OsWide(buf), DWORD(std::size(buf)));
    // A path that does not fit is cut and n equals the buffer's size, so it is treated as a
    // failure.
    if (!n || n >= std::size(buf))
        return {};
    return OsShellToUtf8((buf));
}

static bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool OsShellMakeDirs(const std::string &path) {
    if (path.empty())
        return false;
    // pos runs up to the length itself so that the last part is made too: "C:\a\b" skips "C:",
    // then makes "C:\a" and "C:\a\b".
    for (size_t pos = 0; pos <= path.size(); ++pos) {
        if (pos < path.size() && !IsSeparator(path[pos]))
            continue;
        std::string cur = path.substr(0, pos);
        // The drive ("C:") and the share of a network path are never created.
        if (cur.empty() || cur.back() == ':' || cur.find_first_not_of("\\/") == std::string::npos)
            continue;
        std::u16string w = OsShellFromUtf8(cur.c_str());
        // A folder that exists, or a parent this user may not write to, does not end the walk; the
        // attributes read at the end decide.
        if (!CreateDirectoryW(OsWide(w.c_str()), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS &&
            GetLastError() != ERROR_ACCESS_DENIED)
            return false;
    }
    std::u16string w = OsShellFromUtf8(path.c_str());
    DWORD attr = GetFileAttributesW(OsWide(w.c_str()));
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Goes up from the deepest folder and stops at the first that cannot be removed; Windows removes
// just empty folders, so one with anything else in it ends the walk.
void OsShellRemoveDirs(const std::string &path) {
    std::string cur = path;
    while (!cur.empty() && IsSeparator(cur.back()))
        cur.pop_back();
    while (!cur.empty() && cur.back() != ':') {
        std::u16string w = OsShellFromUtf8(cur.c_str());
        if (!RemoveDirectoryW(OsWide(w.c_str())))
            break;
        size_t slash = cur.find_last_of("\\/");
        if (slash == std::string::npos)
            break;
        cur.resize(slash);
    }
}
