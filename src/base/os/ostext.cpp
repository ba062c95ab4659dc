#include "base/os/ostext.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlstr.h"

namespace {

// Windows-1252 bytes 0x80-0x9F; the five unassigned ones map to themselves.
const char16_t s_cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char WideToAnsiChar(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return char(ch);
    for (unsigned i = 0; i < 32; ++i)
        if (s_cp1252High[i] == ch)
            return char(0x80 + i);
    return '?';
}

char16_t AnsiToWideChar(unsigned char ch) {
    if (ch >= 0x80 && ch < 0xA0)
        return s_cp1252High[ch - 0x80];
    return ch;
}

}  // namespace

char16_t OsAnsiCharToWide(unsigned char ch) {
    return AnsiToWideChar(ch);
}

uint32_t OsWideToAnsi(char *dest, const char16_t *src, uint32_t destChars) {
    ASSERT(dest != nullptr);
    ASSERT(destChars != (unsigned)-1);
    ASSERT(src);
    if (!destChars)
        return 0;
    uint32_t n = 0;
    for (; src[n]; ++n) {
        if (n + 1 >= destChars) {
            dest[destChars - 1] = 0;
            return destChars - 1;
        }
        dest[n] = WideToAnsiChar(src[n]);
    }
    dest[n] = 0;
    return n;
}

uint32_t OsAnsiToWide(char16_t *dest, const char *src, uint32_t destChars) {
    ASSERT(dest != nullptr);
    ASSERT(destChars != (unsigned)-1);
    ASSERT(src);
    if (!destChars)
        return 0;
    uint32_t n = 0;
    for (; src[n]; ++n) {
        if (n + 1 >= destChars) {
            dest[destChars - 1] = 0;
            return destChars - 1;
        }
        dest[n] = AnsiToWideChar((unsigned char)src[n]);
    }
    dest[n] = 0;
    return n;
}

bool OsPathToNative(char *dest, const char16_t *path, uint32_t destBytes) {
    ASSERT(dest);
    ASSERT(path);
    ASSERT(destBytes);
    uint32_t len = StrLen(path);
    if (StrUtf8Size(path, len) > destBytes) {
        dest[0] = 0;
        return false;
    }
    StrUnicodeToUtf8(dest, path, destBytes);
    for (char *p = dest; *p; ++p)
        if (*p == '\\')
            *p = '/';
    return true;
}

bool OsPathFromNative(char16_t *dest, const char *native, uint32_t destChars) {
    ASSERT(dest);
    ASSERT(native);
    ASSERT(destChars);
    // Every byte yields at most one unit.
    uint32_t bytes = StrLenA(native);
    if (bytes >= destChars) {
        // It may still fit when multi-byte forms shrink; decode and check.
        auto *tmp = static_cast<char16_t *>(MEMALLOC((size_t(bytes) + 1) * sizeof(char16_t)));
        uint32_t n = StrUtf8ToUnicode(tmp, native, bytes + 1);
        bool fits = n < destChars;
        if (fits)
            StrCopy(dest, tmp, destChars);
        else
            dest[0] = 0;
        MemFree(tmp);
        return fits;
    }
    StrUtf8ToUnicode(dest, native, destChars);
    return true;
}
