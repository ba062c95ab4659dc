// The desktop services that are the same on every platform: 16-bit text
// lengths and copies, and the hook in front of the message box.
#include "base/os/osshell.h"

#include "base/os/osshellplatform.h"

#include <atomic>

size_t OsShellLen16(const char16_t *text) {
    size_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

void OsShellCopy16(char16_t *dest, unsigned chars, const char16_t *src) {
    if (!chars)
        return;
    unsigned i = 0;
    for (; src && src[i] && i + 1 < chars; ++i)
        dest[i] = src[i];
    dest[i] = 0;
}

static std::atomic<OsShellMessageBoxProc> s_boxHook{nullptr};

void OsShellSetMessageBoxHook(OsShellMessageBoxProc proc) {
    s_boxHook = proc;
}

void OsShellMessageBox(const char *caption, const char *text, unsigned flags) {
    if (OsShellMessageBoxProc hook = s_boxHook.load()) {
        hook(caption, text, flags);
        return;
    }
    OsShellPlatformMessageBox(caption, text, flags);
}
