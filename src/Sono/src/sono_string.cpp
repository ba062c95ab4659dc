/*
 * Byte-by-byte routines that measure, copy, append, compare, search and move text and memory. The
 * four 8-bit text comparisons share one helper and differ only in limit and case folding, while
 * appending and duplicating are built on the length and copy routines. Pointers are not checked
 * for null and destinations are not checked for room, so both are up to the caller. Only
 * SonoStrDup allocates.
 */
#include "Sono/src/sono_string.h"

#include "Sono/src/sono_memory.h"

int32_t SonoStrLen(const char *s) {
    int32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

char *SonoStrCopy(char *dst, const char *src) {
    char *d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

char *SonoStrCopyN(char *dst, const char *src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        dst[i] = src[i];
        if (!src[i])
            break;
    }
    return dst;
}

char *SonoStrCat(char *dst, const char *src) {
    SonoStrCopy(dst + SonoStrLen(dst), src);
    return dst;
}

// The destination needs room for its own text, up to n characters and a terminator. The terminator
// is written after the loop, so it lands even when src is cut: "pre" with three characters of
// "fixing" becomes "prefix".
char *SonoStrCatN(char *dst, const char *src, int32_t n) {
    if (n <= 0)
        return dst;
    char *d = dst + SonoStrLen(dst);
    int32_t i = 0;
    for (; i < n && src[i]; ++i)
        d[i] = src[i];
    d[i] = 0;
    return dst;
}

int32_t SonoCharLower(int32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

namespace {

// A negative n means no limit, so the texts run until they differ or end together. Characters are
// compared as unsigned, which sorts bytes from 0x80 up after ASCII.
int32_t Compare(const char *a, const char *b, int32_t n, bool fold) {
    for (int32_t i = 0; n < 0 || i < n; ++i) {
        int32_t ca = static_cast<unsigned char>(a[i]);
        int32_t cb = static_cast<unsigned char>(b[i]);
        if (fold) {
            ca = SonoCharLower(ca);
            cb = SonoCharLower(cb);
        }
        // A shorter text ends here too, since its terminator differs from the other's character:
        // "ab" sorts before "abc".
        if (ca != cb)
            return ca - cb;
        if (!ca)
            return 0;
    }
    return 0;
}

}  // namespace

int32_t SonoStrCmp(const char *a, const char *b) {
    return Compare(a, b, -1, false);
}

// Zero and negative limits are answered here, because the helper would take a negative n as no
// limit.
int32_t SonoStrCmpN(const char *a, const char *b, int32_t n) {
    return n <= 0 ? 0 : Compare(a, b, n, false);
}

int32_t SonoStrCmpI(const char *a, const char *b) {
    return Compare(a, b, -1, true);
}

int32_t SonoStrCmpNI(const char *a, const char *b, int32_t n) {
    return n <= 0 ? 0 : Compare(a, b, n, true);
}

const char *SonoStrStr(const char *s, const char *t) {
    if (!*t)
        return s;
    for (; *s; ++s) {
        int32_t i = 0;
        // The terminator of s never equals a nonzero t[i], so the scan cannot run past the end of
        // s.
        while (t[i] && s[i] == t[i])
            ++i;
        if (!t[i])
            return s;
    }
    return nullptr;
}

int32_t SonoMemCmp(const void *a, const void *b, size_t n) {
    const unsigned char *pa = static_cast<const unsigned char *>(a);
    const unsigned char *pb = static_cast<const unsigned char *>(b);
    for (size_t i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return pa[i] - pb[i];
    }
    return 0;
}

void *SonoMemMove(void *dst, const void *src, size_t n) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    // When the source lies below the destination the copy runs from the end, so overlapping bytes
    // are read before they are overwritten. In the other case a forward copy gives the same
    // guarantee.
    if (s < d) {
        while (n--)
            d[n] = s[n];
    } else {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
    return dst;
}

// The caller owns the copy and gives it back with SONO_FREE.
char *SonoStrDup(const char *s) {
    int32_t len = SonoStrLen(s);
    char *copy = static_cast<char *>(SONO_ALLOC(static_cast<uint32_t>(len) + 1));
    if (copy)
        SonoStrCopy(copy, s);
    return copy;
}

const char *SonoSkipSpace(const char *s) {
    while (*s == ' ' || *s == '\t' || *s == '\n')
        ++s;
    return s;
}

int32_t SonoStr16Len(const char16_t *s) {
    int32_t n = 0;
    while (s[n])
        ++n;
    return n;
}

char16_t *SonoStr16Copy(char16_t *dst, const char16_t *src, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        dst[i] = src[i];
    return dst;
}

char16_t SonoChar16Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// The difference of the last pair compared is the result, so equal texts, texts that end together
// and a count of zero all give 0.
int32_t SonoStr16CmpNI(const char16_t *a, const char16_t *b, int32_t count) {
    int32_t ca = 0;
    int32_t cb = 0;
    for (int32_t i = 0; i < count; ++i) {
        ca = SonoChar16Lower(a[i]);
        cb = SonoChar16Lower(b[i]);
        if (ca != cb || !a[i])
            break;
    }
    return ca - cb;
}
