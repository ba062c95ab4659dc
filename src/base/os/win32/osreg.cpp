// Windows side of the registry and clipboard wrappers: the system's registry
// and clipboard. On the ANSI-only Windows family names and strings pass
// through the ANSI code page in 260-byte buffers and the ANSI calls are used.
#include "base/os/osreg.h"

#include "base/os/exe/errdump/ederror.h"

#include <windows.h>

#include <string>
#include <vector>
#include "base/os/win32/oswide.h"

// The high bit of GetVersion is set on the ANSI-only family. It is read once during static
// initialization, so a wrapper called from another file's static constructor before that would see
// false and take the wide branch.
static const bool s_regAnsi = (GetVersion() & 0x80000000u) != 0;
static constexpr int kAnsiBytes = 260;

namespace {

HKEY Hkey(HOsRegKey key) {
    return reinterpret_cast<HKEY>(key);
}


// Only a request holding every bit of OS_REG_ALL_ACCESS becomes full access; a request with just
// some of its bits opens the key for reading.
REGSAM Sam(unsigned access) {
    return (access & OS_REG_ALL_ACCESS) == OS_REG_ALL_ACCESS ? KEY_ALL_ACCESS : KEY_READ;
}

// Meant as a temporary inside a call's argument list: it lives until the end of that full
// expression, so its bytes stay valid while the registry call runs.
struct Ansi {
    explicit Ansi(const char16_t *text) {
        // The conversion returns 0 when the text does not fit, and may have filled the buffer
        // without a terminator by then; the last byte is set so that the string still ends inside
        // it.
        if (!WideCharToMultiByte(CP_ACP, 0, OsWide(text), -1, bytes, kAnsiBytes, nullptr, nullptr))
            bytes[kAnsiBytes - 1] = 0;
    }
    char bytes[kAnsiBytes] = {};
};

}  // namespace

HOsRegKey OsRegMachine() {
    return reinterpret_cast<HOsRegKey>(HKEY_LOCAL_MACHINE);
}

HOsRegKey OsRegUser() {
    return reinterpret_cast<HOsRegKey>(HKEY_CURRENT_USER);
}

void OsRegReset() {
}

HOsRegKey OsRegOpenKey(HOsRegKey parent, const char16_t *keyName, unsigned access) {
    ASSERTMSG(keyName, "keyName");
    HKEY key = nullptr;
    LONG err = s_regAnsi ? RegOpenKeyExA(Hkey(parent), Ansi(keyName).bytes, 0, Sam(access), &key)
                         : RegOpenKeyExW(Hkey(parent), OsWide(keyName), 0, Sam(access), &key);
    return err == ERROR_SUCCESS ? reinterpret_cast<HOsRegKey>(key) : nullptr;
}

// An existing key is opened and a missing one made; the disposition is not asked for, so the
// caller cannot tell which happened. The key returned has to be closed with OsRegCloseKey.
HOsRegKey OsRegCreateKey(HOsRegKey parent, const char16_t *keyName, unsigned access) {
    ASSERTMSG(keyName, "keyName");
    HKEY key = nullptr;
    LONG err = s_regAnsi ? RegCreateKeyExA(Hkey(parent), Ansi(keyName).bytes, 0, nullptr, 0, Sam(access), nullptr,
                                           &key, nullptr)
                         : RegCreateKeyExW(Hkey(parent), OsWide(keyName), 0, nullptr, 0, Sam(access), nullptr,
                                           &key, nullptr);
    return err == ERROR_SUCCESS ? reinterpret_cast<HOsRegKey>(key) : nullptr;
}

void OsRegCloseKey(HOsRegKey key) {
    if (key)
        RegCloseKey(Hkey(key));
}

// Windows refuses to delete a key that still has subkeys, so a tree has to be taken down from its
// leaves.
bool OsRegDeleteKey(HOsRegKey parent, const char16_t *keyName) {
    ASSERTMSG(keyName, "keyName");
    if (!parent)
        return false;
    LONG err = s_regAnsi ? RegDeleteKeyA(Hkey(parent), Ansi(keyName).bytes)
                         : RegDeleteKeyW(Hkey(parent), OsWide(keyName));
    return err == ERROR_SUCCESS;
}

bool OsRegDeleteValue(HOsRegKey key, const char16_t *valueName) {
    ASSERTMSG(valueName, "value");
    if (!key)
        return false;
    LONG err = s_regAnsi ? RegDeleteValueA(Hkey(key), Ansi(valueName).bytes)
                         : RegDeleteValueW(Hkey(key), OsWide(valueName));
    return err == ERROR_SUCCESS;
}

// Leaves a terminated string in result in each case: the value's text, or an empty string for a
// null key, a missing value or one that is not REG_SZ. chars counts the terminator.
void OsRegGetString(HOsRegKey key, const char16_t *valueName, unsigned chars, char16_t *result) {
    ASSERTMSG(valueName, "value");
    ASSERTMSG(chars, "chars");
    ASSERTMSG(result, "result");
    result[0] = 0;
    if (!key)
        return;
    DWORD type = 0;
    if (s_regAnsi) {
        std::vector<char> narrow(chars + 1, 0);
        DWORD bytes = chars;
        LONG err = RegQueryValueExA(Hkey(key), Ansi(valueName).bytes, nullptr, &type,
                                    reinterpret_cast<BYTE *>(narrow.data()), &bytes);
        narrow[chars - 1] = 0;
        if (err == ERROR_SUCCESS && type == REG_SZ &&
            !MultiByteToWideChar(CP_ACP, 0, narrow.data(), -1, OsWide(result), int(chars)))
            result[0] = 0;
        return;
    }
    // A value longer than the buffer is read whole and cut, as the caller
    // asked for its first chars - 1 characters.
    DWORD bytes = 0;
    // With no buffer the call reports just the type and the size in bytes, which sizes the buffer
    // for the real read.
    if (RegQueryValueExW(Hkey(key), OsWide(valueName), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return;
    // The spare element holds a terminator if the stored value has none: 18 bytes give 18 / 2 + 1
    // = 10 elements.
    std::vector<char16_t> text(bytes / 2 + 1, 0);
    DWORD got = DWORD(text.size() * 2);
    // The value can change between the two calls, so the type is checked again; one that has grown
    // past the buffer fails the call and result stays empty.
    if (RegQueryValueExW(Hkey(key), OsWide(valueName), nullptr, &type, reinterpret_cast<BYTE *>(text.data()), &got) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return;
    text.back() = 0;
    unsigned i = 0;
    for (; text[i] && i + 1 < chars; ++i)
        result[i] = text[i];
    result[i] = 0;
}

// A null key returns false before *result is touched; any later failure stores 0 in it.
bool OsRegGetDword(HOsRegKey key, const char16_t *valueName, uint32_t *result) {
    ASSERTMSG(valueName, "value");
    ASSERTMSG(result, "result");
    if (!key)
        return false;
    DWORD type = 0, value = 0, bytes = sizeof(value);
    LONG err = s_regAnsi ? RegQueryValueExA(Hkey(key), Ansi(valueName).bytes, nullptr, &type,
                                            reinterpret_cast<BYTE *>(&value), &bytes)
                         : RegQueryValueExW(Hkey(key), OsWide(valueName), nullptr, &type,
                                            reinterpret_cast<BYTE *>(&value), &bytes);
    if (err == ERROR_SUCCESS && type == REG_DWORD && bytes == 4) {
        *result = value;
        return true;
    }
    *result = 0;
    return false;
}

bool OsRegSetString(HOsRegKey key, const char16_t *valueName, const char16_t *string) {
    ASSERTMSG(valueName, "value");
    ASSERTMSG(string, "string");
    if (!key)
        return false;
    LONG err;
    if (s_regAnsi) {
        Ansi text(string);
        err = RegSetValueExA(Hkey(key), Ansi(valueName).bytes, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.bytes),
                             DWORD(strlen(text.bytes) + 1));
    } else {
        size_t len = 0;
        while (string[len])
            ++len;
        err = RegSetValueExW(Hkey(key), OsWide(valueName), 0, REG_SZ, reinterpret_cast<const BYTE *>(string),
                             DWORD(2 * (len + 1)));
    }
    return err == ERROR_SUCCESS;
}

bool OsRegSetDword(HOsRegKey key, const char16_t *valueName, uint32_t value) {
    ASSERTMSG(valueName, "value");
    if (!key)
        return false;
    DWORD v = value;
    LONG err = s_regAnsi ? RegSetValueExA(Hkey(key), Ansi(valueName).bytes, 0, REG_DWORD,
                                          reinterpret_cast<const BYTE *>(&v), 4)
                         : RegSetValueExW(Hkey(key), OsWide(valueName), 0, REG_DWORD,
                                          reinterpret_cast<const BYTE *>(&v), 4);
    return err == ERROR_SUCCESS;
}

// ---- clipboard ---------------------------------------------------------------------

unsigned OsClipboardGetText(unsigned maxChars, char16_t *dest) {
    ASSERTMSG(maxChars, "maxChars");
    ASSERTMSG(dest, "text");
    unsigned copied = 0;
    // The format is tested first, so the clipboard is not opened when it holds no text.
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto *text = static_cast<const char16_t *>(GlobalLock(data))) {
                // The block's size bounds the loop, as text put there by another program need not
                // have a terminator. The block may also be larger than the text, so the terminator
                // ends the loop too.
                size_t limit = GlobalSize(data) / 2;
                while (copied + 1 < maxChars && copied < limit && text[copied]) {
                    dest[copied] = text[copied];
                    ++copied;
                }
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    dest[copied] = 0;
    return copied;
}

void OsClipboardSetText(const char16_t *text) {
    ASSERTMSG(text, "text");
    if (!OpenClipboard(nullptr))
        return;
    if (EmptyClipboard()) {
        size_t bytes = 2;
        for (const char16_t *p = text; *p; ++p)
            bytes += 2;
        if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes)) {
            if (void *dest = GlobalLock(mem)) {
                memcpy(dest, text, bytes);
                GlobalUnlock(mem);
                // Once SetClipboardData succeeds the system owns the memory, so it is freed here
                // just when the call fails.
                if (!SetClipboardData(CF_UNICODETEXT, mem))
                    GlobalFree(mem);
            } else {
                GlobalFree(mem);
            }
        }
    }
    CloseClipboard();
}

// ---- stack guard ------------------------------------------------------------------------

// After a stack overflow the thread's guard page is used up: a new guard
// region is committed below the current stack position, big enough for the
// thread's stack guarantee, so that the next overflow is caught again.
int OsResetStackGuard(uint32_t code) {
    if (code != 0xC00000FDu)
        return 0;
    // The address of a local stands in for the stack pointer, and the AllocationBase of its region
    // is the lowest address reserved for this stack.
    volatile char here = 0;
    auto pos = reinterpret_cast<uintptr_t>(&here);
    MEMORY_BASIC_INFORMATION mbi{};
    if (!VirtualQuery(reinterpret_cast<const void *>(pos), &mbi, sizeof(mbi)))
        return 0;
    auto base = reinterpret_cast<uintptr_t>(mbi.AllocationBase);
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    const uintptr_t page = si.dwPageSize;

    ULONG guarantee = 0;
    if (!s_regAnsi) {
        using GuaranteeProc = BOOL(WINAPI *)(PULONG);
        if (HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
            auto proc = reinterpret_cast<GuaranteeProc>(
                reinterpret_cast<void *>(GetProcAddress(kernel, "SetThreadStackGuarantee")));
            // Passing a size of 0 changes nothing and returns the guarantee in force.
            ULONG size = 0;
            if (proc && proc(&size) == 1 && size)
                guarantee = size;
        }
    }
    // Whole pages plus one, at least two in all: with 0x1000-byte pages a guarantee of 0x2100
    // bytes rounds to 0x3000 and gives 0x4000, and no guarantee gives 0x2000.
    uintptr_t size = guarantee ? (guarantee + page - 1) / page * page + page : 0;
    if (size < 2 * page)
        size = 2 * page;
    uintptr_t end = pos & ~(page - 1);
    // The region ends at the start of the page in use and must leave at least one page above the
    // reservation's base, or nothing is armed.
    if (end < base + page + size)
        return 0;
    void *start = reinterpret_cast<void *>(end - size);
    DWORD old = 0;
    // The pages may be reserved without being committed yet, and VirtualProtect works on committed
    // pages only.
    if (!VirtualAlloc(start, size, MEM_COMMIT, PAGE_READWRITE))
        return 0;
    return VirtualProtect(start, size, PAGE_READWRITE | PAGE_GUARD, &old) ? 1 : 0;
}
