/*
 * Converts text between 16-bit characters, Windows-1252 and UTF-8 paths, and rebuilds the process
 * command line from the kernel's argument list. The ANSI conversions work character by character
 * through one table and cut text that is too long, whereas the path conversions refuse it. The
 * three command line getters build on each other, and each keeps its first result for the life of
 * the process.
 */
#include "base/os/ostext.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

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

// Characters that equal their Windows-1252 byte pass straight through and the rest are searched in
// the table: U+20AC sits at index 0 and becomes 0x80. A character with no match becomes '?', so
// the way back does not restore it.
char WideToAnsiChar(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return char(ch);
    for (unsigned i = 0; i < 32; ++i)
        if (s_cp1252High[i] == ch)
            return char(0x80 + i);
    return '?';
}

// Every byte has an answer; 0x99, for example, reads index 25 and gives U+2122.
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
        // Keeps one place for the terminator. With destChars 4, "hello" becomes "hel" and returns
        // 3, the same answer as for "abc", so the return value alone does not reveal a cut.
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
    // The size is checked before converting, so a long path fails instead of being cut into the
    // name of another file.
    if (StrUtf8Size(path, len) > destBytes) {
        dest[0] = 0;
        return false;
    }
    StrUnicodeToUtf8(dest, path, destBytes);
    // Replacing single bytes works in UTF-8 because every byte of a multi-byte character is 0x80
    // or above and cannot equal a backslash.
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
    // The byte count is only an upper limit: a two-byte and a three-byte character take 5 bytes
    // but 2 units, which fit in destChars 4 with the terminator.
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

namespace {

// The kernel's copy of argv: words separated by NUL bytes, UTF-8.
char16_t *ReadCommandLine() {
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    TArray<char> bytes{4096};
    char buf[4096];
    ssize_t got;
    // Reads until nothing more comes, since the length is not known beforehand.
    while ((got = read(fd, buf, sizeof(buf))) > 0)
        bytes.AddRange(buf, uint32_t(got));
    close(fd);
    TArray<char16_t> line{256};
    for (uint32_t start = 0; start < bytes.Count();) {
        uint32_t end = start;
        while (end < bytes.Count() && bytes[end])
            ++end;
        TArray<char> word{64};
        word.AddRange(bytes.Ptr() + start, end - start);
        // The slice has no terminator of its own, and the conversion below needs one.
        word.Add(0);
        auto *wide = static_cast<char16_t *>(MEMALLOC(word.Count() * sizeof(char16_t)));
        StrUtf8ToUnicode(wide, word.Ptr(), word.Count());
        // An empty argument would vanish from the joined line, so it is written as "". The
        // arguments prog, -x and "a b" give: prog -x "a b".
        bool quote = !wide[0];
        for (const char16_t *c = wide; *c; ++c)
            quote = quote || *c == u' ' || *c == u'\t';
        if (line.Count())
            line.Add(u' ');
        if (quote)
            line.Add(u'"');
        // Double quotes inside a word are dropped, so a quote in the line only marks the edge of a
        // word.
        for (const char16_t *c = wide; *c; ++c)
            if (*c != u'"')
                line.Add(*c);
        if (quote)
            line.Add(u'"');
        MemFree(wide);
        start = end + 1;
    }
    line.Add(0);
    // The line needs its own allocation because the array's storage ends with this function.
    auto *copy = static_cast<char16_t *>(MEMALLOC(line.Count() * sizeof(char16_t)));
    memcpy(copy, line.Ptr(), line.Count() * sizeof(char16_t));
    return copy;
}

}  // namespace

// The static is filled by the first call; a null result is kept too and not tried again.
const char16_t *GetCommandLineW() {
    static const char16_t *s_line = ReadCommandLine();
    return s_line;
}

const char *GetCommandLineA() {
    static const char *s_line = [] {
        const char16_t *wide = GetCommandLineW();
        // One byte per character is enough, as each 16-bit unit becomes exactly one ANSI byte. A
        // null wide line gives "".
        uint32_t chars = wide ? StrLen(wide) + 1 : 1;
        auto *ansi = static_cast<char *>(MEMALLOC(chars));
        ansi[0] = 0;
        if (wide)
            OsWideToAnsi(ansi, wide, chars);
        return ansi;
    }();
    return s_line;
}

const char16_t *OsGetCommandLine() {
    static const char16_t *s_line = [] {
        const char16_t *wide = GetCommandLineW();
        if (wide && wide[0])
            return wide;
        const char *ansi = GetCommandLineA();
        ASSERTMSG(ansi, "ansi");
        ASSERTMSG(*ansi, "*ansi");
        uint32_t chars = StrLenA(ansi) + 1;
        auto *copy = static_cast<char16_t *>(MEMALLOC(chars * sizeof(char16_t)));
        OsAnsiToWide(copy, ansi, chars);
        return static_cast<const char16_t *>(copy);
    }();
    return s_line;
}
