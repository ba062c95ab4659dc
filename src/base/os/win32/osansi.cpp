/*
 * Lets callers pass UTF-16 file paths and window text whatever the system's text mode. One flag,
 * set at start-up from the version word and changed by OsSetAnsiMode, picks the route in each
 * wrapper. When it is clear the text goes straight to the wide call; when it is set the text is
 * converted through the ANSI code page around the narrow call, and characters the page lacks are
 * lost on the way.
 */
#include "base/os/win32/osansi.h"

#include "base/os/win32/oswide.h"

#include <string>
#include <vector>

namespace {

bool s_ansi = (GetVersion() & 0x80000000u) != 0;

// A path for the narrow calls: MAX_PATH bytes of the code page.
std::string AnsiPath(const char16_t *path) {
    char ansi[MAX_PATH] = {};
    if (!WideCharToMultiByte(CP_ACP, 0, OsWide(path), -1, ansi, MAX_PATH, nullptr, nullptr))
        ansi[MAX_PATH - 1] = 0;  // cut, as the narrow call would take it
    return ansi;
}

}  // namespace

bool OsIsAnsiMode() {
    return s_ansi;
}

void OsSetAnsiMode(bool ansi) {
    s_ansi = ansi;
}

HANDLE OsCreateFile(const char16_t *path, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                    DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (!s_ansi)
        return CreateFileW(OsWide(path), access, share, security, disposition, flags, templateFile);
    return CreateFileA(AnsiPath(path).c_str(), access, share, security, disposition, flags, templateFile);
}

int OsGetWindowText(HWND window, char16_t *dst, int chars) {
    if (!s_ansi)
        return GetWindowTextW(window, OsWide(dst), chars);
    if (chars <= 0)
        return 0;
    // A character may take up to three bytes of a multi-byte code page.
    std::vector<char> ansi(size_t(chars) * 3 + 1, '\0');
    GetWindowTextA(window, ansi.data(), int(ansi.size()));
    std::u16string wide(ansi.size(), u'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), -1, OsWide(wide.data()), int(wide.size()));
    // n counts the terminator, and dst needs room for one too. A title of eight characters gives n
    // = 9, so with chars = 4 the smaller of 8 and 3 is copied and dst[3] ends the text. An empty
    // title gives n = 1 and copies nothing.
    const int copied = n > 1 ? (n - 1 < chars - 1 ? n - 1 : chars - 1) : 0;
    wide.copy(dst, size_t(copied));
    dst[copied] = 0;
    return copied;
}

BOOL OsSetWindowText(HWND window, const char16_t *text) {
    if (!s_ansi)
        return SetWindowTextW(window, OsWide(text));
    const size_t len = std::char_traits<char16_t>::length(text);
    std::vector<char> ansi((len + 1) * sizeof(char16_t) * 3, '\0');
    WideCharToMultiByte(CP_ACP, 0, OsWide(text), -1, ansi.data(), int(ansi.size()), nullptr, nullptr);
    return SetWindowTextA(window, ansi.data());
}
