/*
 * Implements string, number, formatting, token, UTF-8 and hash routines once as templates over the
 * character type, with thin public wrappers that fix the type and the case folding. Formatted
 * output runs through one engine: Format parses the text, reads arguments from a shared Args, and
 * pushes characters into a Sink that counts past its end. FormatCore turns that count into a fits
 * or does not fit result, VPrintf adds truncation and termination, and VPrintfAppend first runs
 * Format without a buffer to learn the length. No routine keeps state between calls; StrToken's
 * position lives in the caller's cursor.
 */
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtlformat.h"

#include "base/os/osmem.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

template <class C>
uint32_t Len(const C *str) {
    const C *p = str;
    while (*p)
        ++p;
    return uint32_t(p - str);
}

template <class C>
C Lower(C ch) {
    return ch >= C('A') && ch <= C('Z') ? C(ch + 32) : ch;
}

// Wide units compare unsigned, narrow bytes signed.
template <class C>
int CmpUnit(C a, C b) {
    using V = std::conditional_t<std::is_same_v<C, char>, signed char, char16_t>;
    // The cast decides the order of units above 0x7F: byte 0xE9 becomes -23 and sorts before 'a',
    // while the wide unit 0xE9 sorts after it.
    V va = V(a);
    V vb = V(b);
    return va == vb ? 0 : (va > vb ? 1 : -1);
}

// Folding goes to lower case, which matters for order as well as equality: '_' (0x5F) sorts after
// 'A' (0x41) in a plain compare but before it in a folded one, where 'A' counts as 0x61. A count
// of 0 compares equal.
template <class C, bool kFold>
int Cmp(const C *a, const C *b, uint32_t chars) {
    for (uint32_t i = 0; i < chars; ++i) {
        C ca = kFold ? Lower(a[i]) : a[i];
        C cb = kFold ? Lower(b[i]) : b[i];
        if (int r = CmpUnit(ca, cb))
            return r;
        // The units are known to be equal here, so one zero means both strings ended; without this
        // stop an unbounded compare of equal strings would run past their terminators.
        if (!ca)
            break;
    }
    return 0;
}

template <class C>
const C *Chr(const C *str, C ch, uint32_t chars) {
    for (uint32_t i = 0; i < chars; ++i) {
        // The match is tested before the end, which is what lets a search for 0 return the
        // terminator. Callers that test a character against a set must therefore rule out 0 first,
        // as StrToken does.
        if (str[i] == ch)
            return str + i;
        if (!str[i])
            break;
    }
    return nullptr;
}

// The loop stops before it looks at the terminator, so a search for 0 gives null here, unlike Chr.
template <class C>
const C *RChr(const C *str, C ch) {
    const C *found = nullptr;
    for (; *str; ++str) {
        if (*str == ch)
            found = str;
    }
    return found;
}

template <class C>
uint32_t Copy(C *dst, const C *src, uint32_t size, bool fold) {
    if (!size)
        return 0;
    uint32_t i = 0;
    // The last slot is kept for the terminator: "abcd" into size 3 stores "ab", writes the zero at
    // index 2 and returns 2.
    for (; i + 1 < size && src[i]; ++i)
        dst[i] = fold ? Lower(src[i]) : src[i];
    dst[i] = 0;
    return i;
}

// size is the whole capacity of dst, not the room left behind its text.
template <class C>
void Cat(C *dst, const C *src, uint32_t size) {
    if (!size)
        return;
    uint32_t i = 0;
    while (i < size - 1 && dst[i])
        ++i;
    // No terminator was found before the last slot, so there is no room to append; dst is closed
    // at that slot and src is ignored.
    if (i == size - 1) {
        dst[i] = 0;
        return;
    }
    Copy(dst + i, src, size - i, false);
}

// Tries a match at successive positions of str. The inner loop cannot run past the end of str,
// because its terminator differs from the nonzero part[i] and breaks the match.
template <class C>
const C *Find(const C *str, const C *part, bool fold) {
    for (; ; ++str) {
        uint32_t i = 0;
        for (; part[i]; ++i) {
            C a = fold ? Lower(str[i]) : str[i];
            C b = fold ? Lower(part[i]) : part[i];
            if (a != b)
                break;
        }
        // Reaching the end of part means a full match. This comes before the end-of-str test so
        // that an empty part matches at once, even in an empty str.
        if (!part[i])
            return str;
        if (!*str)
            return nullptr;
    }
}

// Indexed by the low four bits of the running value in Hash; changing an entry changes the
// results, so hashes kept from before would no longer match.
const uint32_t kStrHashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// h mixes in the units and shifts left by 3, so a unit drops out of h after eleven further steps
// (33 bits). The sum a and the result r carry its influence on, which keeps early characters
// significant in long strings.
template <class C>
uint32_t Hash(const C *str, uint32_t chars, bool upper) {
    uint32_t h = 0xE2C15C9D;
    uint32_t r = 0x325D1EAE;
    uint32_t a = 0x2170A28A;
    for (uint32_t i = 0; i < chars && str[i]; ++i) {
        uint32_t c;
        // Narrow bytes are sign extended: 0xE9 enters as 0xFFFFFFE9, but as the wide unit 0xE9 it
        // stays 0xE9. Narrow and wide hashes agree for ASCII text and should not be mixed beyond
        // it.
        if constexpr (std::is_same_v<C, char>)
            c = uint32_t(int32_t(static_cast<signed char>(str[i])));
        else
            c = str[i];
        // Folds to upper case where Cmp folds to lower. Both touch the same 26 letters, so strings
        // equal under StrCmpI still get equal folded hashes.
        if (upper && c >= 'a' && c <= 'z')
            c -= 32;
        h = c ^ (h << 3);
        a += kStrHashTable[h & 15];
        r ^= a + h;
    }
    return r;
}

// ---- conversions -----------------------------------------------------------

template <class C>
bool IsSpace(C ch) {
    return ch == ' ' || (ch >= 9 && ch <= 13);
}

template <class C>
int DigitValue(C ch) {
    if (ch >= '0' && ch <= '9')
        return int(ch - '0');
    if (ch >= 'a' && ch <= 'z')
        return int(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'Z')
        return int(ch - 'A' + 10);
    // 99 is above the largest base, 36, so the terminator and other non-digits end the digit loop
    // in Convert without a test of their own.
    return 99;
}

// strtol / strtoul with 32-bit longs: out-of-range values saturate.
template <class C>
uint32_t Convert(const C *text, const C **end, int base, bool isSigned) {
    const C *p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    // The prefix is skipped only when a hex digit follows. For "0xg" the 0 is read as the number
    // and *end is left at the x.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        // The leading 0 is not skipped, so a lone "0" still counts as a digit read and *end moves
        // past it.
        base = p[0] == '0' ? 8 : 10;
    }
    if (base < 2 || base > 36) {
        if (end)
            *end = text;
        return 0;
    }
    uint64_t value = 0;
    bool overflow = false;
    const C *digits = p;
    for (int d; (d = DigitValue(*p)) < base; ++p) {
        // value is at most 0xFFFFFFFF before this step and base at most 36, so the 64-bit product
        // cannot wrap. After an overflow the loop goes on, so that *end lands behind the whole
        // number.
        value = value * uint64_t(base) + uint64_t(d);
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    // Without digits *end goes back to the very start, giving back skipped spaces and sign; a
    // caller can detect "no number" by *end == text.
    if (end)
        *end = p == digits ? text : p;
    if (p == digits)
        return 0;
    if (isSigned) {
        // The negative side reaches one further than the positive: "-2147483648" has value
        // 0x80000000 and is exact, anything larger is clamped to it. The result is the bit pattern
        // of the signed number.
        if (negative)
            return overflow || value > 0x80000000ull ? 0x80000000u : uint32_t(0 - uint32_t(value));
        return overflow || value > 0x7FFFFFFFull ? 0x7FFFFFFFu : uint32_t(value);
    }
    if (overflow)
        return 0xFFFFFFFFu;
    // As with strtoul, a minus sign wraps rather than fails: "-1" gives 0xFFFFFFFF.
    return negative ? uint32_t(0 - uint32_t(value)) : uint32_t(value);
}

// ---- formatting ------------------------------------------------------------

// The narrow code page is Windows-1252; these are its 0x80-0x9F characters.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Positions without a character, such as 0x81, map to themselves in the table, so a byte widened
// here comes back unchanged from NarrowUnit.
char16_t WidenByte(char ch) {
    auto b = static_cast<unsigned char>(ch);
    return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b);
}

// ASCII and 0xA0-0xFF pass straight through; the rest is looked up backwards in the table, so
// 0x20AC at index 0 becomes byte 0x80. Units with no narrow form become '?'.
char NarrowUnit(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch < 0x100))
        return char(ch);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == ch)
            return char(0x80 + i);
    }
    return '?';
}

// len counts characters offered, not stored, so it ends as the full length of the text even when
// buf was too small. With size 0 buf is not touched and may be null, which makes the sink a pure
// measuring device.
template <class C>
struct Sink {
    C *buf;
    size_t size;
    size_t len = 0;
    void Put(C ch) {
        if (len < size)
            buf[len] = ch;
        ++len;
    }
    void Fill(C ch, int count) {
        for (; count > 0; --count)
            Put(ch);
    }
};

// Wrapping the va_list lets helpers share it by pointer, so that what FormatInteger reads also
// moves Format's position. A bare va_list parameter would not do this on all platforms.
struct Args {
    va_list ap;
};

enum LengthMod { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_Z, LEN_J, LEN_T, LEN_BIGL, LEN_I32 };

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    // -1 means no precision was given; 0 is a real value, which prints no digits for a zero
    // integer and no characters of a string.
    int precision = -1;
    LengthMod len = LEN_NONE;
};

// Space padding goes before the prefix, zero padding between prefix and digits. For "%06d" and -42
// the body is 3 and pad 3, giving "-00042". Left alignment wins over the zero flag.
template <class C>
void PutPadded(Sink<C> *out, const Spec &spec, const C *prefix, int prefixLen, const char *digits, int digitLen,
               int zeros) {
    int body = prefixLen + zeros + digitLen;
    int pad = spec.width > body ? spec.width - body : 0;
    if (!spec.left && !spec.zero)
        out->Fill(C(' '), pad);
    for (int i = 0; i < prefixLen; ++i)
        out->Put(prefix[i]);
    if (!spec.left && spec.zero)
        out->Fill(C('0'), pad);
    out->Fill(C('0'), zeros);
    for (int i = 0; i < digitLen; ++i)
        out->Put(C(digits[i]));
    if (spec.left)
        out->Fill(C(' '), pad);
}

template <class C>
void FormatInteger(Sink<C> *out, Spec spec, char conv, Args *args) {
    bool isSigned = conv == 'd' || conv == 'i';
    uint64_t value;
    bool negative = false;
    // The type read must match what the caller passed, or later arguments are misread. char and
    // short arrive promoted to int, so they are read as int and then cut to their size.
    if (isSigned) {
        int64_t v;
        switch (spec.len) {
        case LEN_HH: v = static_cast<signed char>(va_arg(args->ap, int)); break;
        case LEN_H: v = static_cast<short>(va_arg(args->ap, int)); break;
        case LEN_L: v = va_arg(args->ap, long); break;
        case LEN_LL: v = va_arg(args->ap, long long); break;
        case LEN_Z:
        case LEN_T: v = va_arg(args->ap, ptrdiff_t); break;
        case LEN_J: v = va_arg(args->ap, intmax_t); break;
        default: v = va_arg(args->ap, int); break;
        }
        negative = v < 0;
        // Negating in unsigned arithmetic keeps the smallest 64-bit value valid; negating it as
        // signed would overflow.
        value = negative ? 0 - uint64_t(v) : uint64_t(v);
    } else {
        switch (spec.len) {
        case LEN_HH: value = static_cast<unsigned char>(va_arg(args->ap, unsigned)); break;
        case LEN_H: value = static_cast<unsigned short>(va_arg(args->ap, unsigned)); break;
        case LEN_L: value = va_arg(args->ap, unsigned long); break;
        case LEN_LL: value = va_arg(args->ap, unsigned long long); break;
        case LEN_Z:
        case LEN_T: value = va_arg(args->ap, size_t); break;
        case LEN_J: value = va_arg(args->ap, uintmax_t); break;
        default: value = va_arg(args->ap, unsigned); break;
        }
    }
    unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
    const char *digitSet = conv == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // The longest case, a 64-bit value in octal, takes 22 digits.
    char digits[32];
    int n = 0;
    for (uint64_t v = value; v; v /= base)
        digits[n++] = digitSet[v % base];
    // A zero value leaves the loop above with no digits, so its '0' is added here, except at
    // precision 0, which prints none.
    if (!value && spec.precision != 0)
        digits[n++] = '0';
    for (int i = 0; i < n / 2; ++i) {
        char t = digits[i];
        digits[i] = digits[n - 1 - i];
        digits[n - 1 - i] = t;
    }
    // Two slots are enough: a sign occurs only for the signed decimal forms, and 0x only in base
    // 16.
    C prefix[2];
    int prefixLen = 0;
    if (negative)
        prefix[prefixLen++] = C('-');
    else if (isSigned && spec.plus)
        prefix[prefixLen++] = C('+');
    else if (isSigned && spec.space)
        prefix[prefixLen++] = C(' ');
    if (spec.alt && value && base == 16) {
        prefix[prefixLen++] = C('0');
        prefix[prefixLen++] = C(conv == 'X' ? 'X' : 'x');
    }
    int zeros = spec.precision > n ? spec.precision - n : 0;
    // Octal '#' guarantees one leading 0: 8 prints as "010", while a zero that already printed its
    // digit gets no second one.
    if (spec.alt && base == 8 && !zeros && (n == 0 || digits[0] != '0'))
        zeros = 1;
    // An explicit precision switches the zero flag off, so "%08.3d" of 5 gives five spaces and
    // "005".
    if (spec.precision >= 0)
        spec.zero = false;
    PutPadded(out, spec, prefix, prefixLen, digits, n, zeros);
}

// Rebuilds the specification as a narrow format with '*' for width and precision, and leaves the
// digits to snprintf. The length modifier must match the type read, so L is passed on only for
// long double.
template <class C>
void FormatFloat(Sink<C> *out, const Spec &spec, char conv, Args *args) {
    char fmt[32];
    int f = 0;
    fmt[f++] = '%';
    if (spec.left) fmt[f++] = '-';
    if (spec.plus) fmt[f++] = '+';
    if (spec.space) fmt[f++] = ' ';
    if (spec.alt) fmt[f++] = '#';
    if (spec.zero) fmt[f++] = '0';
    fmt[f++] = '*';
    fmt[f++] = '.';
    fmt[f++] = '*';
    bool isLong = spec.len == LEN_BIGL;
    if (isLong)
        fmt[f++] = 'L';
    fmt[f++] = conv;
    fmt[f] = 0;
    int precision = spec.precision;  // negative: the conversion's default
    char local[128];
    char *text = local;
    int n;
    if (isLong) {
        long double v = va_arg(args->ap, long double);
        n = snprintf(local, sizeof(local), fmt, spec.width, precision, v);
        // snprintf's count leaves out the terminator, so 128 already does not fit in local. A "%f"
        // of 1e200 needs 208 characters and takes this path; v was saved because an argument can
        // be read only once.
        if (n >= int(sizeof(local))) {
            text = static_cast<char *>(MEMALLOC(size_t(n) + 1));
            snprintf(text, size_t(n) + 1, fmt, spec.width, precision, v);
        }
    } else {
        double v = va_arg(args->ap, double);
        n = snprintf(local, sizeof(local), fmt, spec.width, precision, v);
        if (n >= int(sizeof(local))) {
            text = static_cast<char *>(MEMALLOC(size_t(n) + 1));
            snprintf(text, size_t(n) + 1, fmt, spec.width, precision, v);
        }
    }
    for (int i = 0; i < n; ++i)
        out->Put(C(text[i]));
    if (text != local)
        MemFree(text);
}

template <class C, class S>
void FormatString(Sink<C> *out, const Spec &spec, const S *str) {
    static const S kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (!str)
        str = kNull;
    int n = 0;
    // Precision is tested before the character is read, so "%.3s" accepts a string of three
    // characters without a terminator.
    while ((spec.precision < 0 || n < spec.precision) && str[n])
        ++n;
    int pad = spec.width > n ? spec.width - n : 0;
    if (!spec.left)
        out->Fill(C(' '), pad);
    // Conversion between widths is one to one, so n and the padding computed from it hold for the
    // output too.
    for (int i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<C, S>)
            out->Put(str[i]);
        else if constexpr (std::is_same_v<C, char16_t>)
            out->Put(WidenByte(str[i]));
        else
            out->Put(NarrowUnit(str[i]));
    }
    if (spec.left)
        out->Fill(C(' '), pad);
}

// Parses flags, width, precision, length and conversion in that order, reading '*' values as it
// meets them, since they stand in the argument list before the value itself.
template <class C>
void Format(Sink<C> *out, const C *format, Args *args) {
    constexpr bool kWide = std::is_same_v<C, char16_t>;
    const C *p = format;
    while (*p) {
        if (*p != '%') {
            out->Put(*p++);
            continue;
        }
        ++p;
        Spec spec;
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '+') spec.plus = true;
            else if (*p == ' ') spec.space = true;
            else if (*p == '#') spec.alt = true;
            else if (*p == '0') spec.zero = true;
            else break;
        }
        if (*p == '*') {
            spec.width = va_arg(args->ap, int);
            // A negative '*' width means left alignment with its absolute value, so -8 acts like
            // "%-8".
            if (spec.width < 0) {
                spec.left = true;
                spec.width = -spec.width;
            }
            ++p;
        } else {
            for (; *p >= '0' && *p <= '9'; ++p)
                spec.width = spec.width * 10 + int(*p - '0');
        }
        if (*p == '.') {
            ++p;
            spec.precision = 0;
            if (*p == '*') {
                // A negative value is kept as it is, since below 0 already reads as no precision
                // given.
                spec.precision = va_arg(args->ap, int);
                ++p;
            } else {
                for (; *p >= '0' && *p <= '9'; ++p)
                    spec.precision = spec.precision * 10 + int(*p - '0');
            }
        }
        // Which width a string or character argument has: 0 default, 1 narrow, 2 wide.
        int textWidth = 0;
        for (bool more = true; more;) {
            switch (*p) {
            case 'h':
                if (p[1] == 'h') {
                    spec.len = LEN_HH;
                    ++p;
                } else {
                    spec.len = LEN_H;
                }
                textWidth = 1;
                ++p;
                break;
            case 'l':
                if (p[1] == 'l') {
                    spec.len = LEN_LL;
                    ++p;
                } else {
                    spec.len = LEN_L;
                }
                textWidth = 2;
                ++p;
                break;
            case 'w': spec.len = LEN_L; textWidth = 2; ++p; break;
            case 'L': spec.len = LEN_BIGL; ++p; break;
            case 'z': spec.len = LEN_Z; ++p; break;
            case 'j': spec.len = LEN_J; ++p; break;
            case 't': spec.len = LEN_T; ++p; break;
            case 'I':
                if (p[1] == '6' && p[2] == '4') {
                    spec.len = LEN_LL;
                    p += 3;
                } else if (p[1] == '3' && p[2] == '2') {
                    spec.len = LEN_I32;
                    p += 3;
                } else {
                    spec.len = LEN_Z;
                    ++p;
                }
                break;
            default: more = false; break;
            }
        }
        // The format ended inside a specification; the unfinished part prints nothing.
        if (!*p)
            break;
        C conv = *p++;
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            FormatInteger(out, spec, char(conv), args);
            break;
        case 'p': {
            spec.len = LEN_Z;
            // Two hex digits per byte, zero filled: a 64-bit pointer prints as 16 upper-case
            // digits, and null as 16 zeros.
            spec.precision = int(sizeof(void *) * 2);
            FormatInteger(out, spec, 'X', args);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            FormatFloat(out, spec, char(conv), args);
            break;
        case 'c':
        case 'C': {
            // Without a modifier, lower-case c follows the format's own width and upper-case C
            // means the other one: in a wide format %c is wide and %C narrow, in a narrow format
            // the reverse.
            bool wideArg = textWidth ? textWidth == 2 : ((conv == 'c') == kWide);
            int v = va_arg(args->ap, int);
            C ch;
            if (wideArg)
                ch = kWide ? C(char16_t(v)) : C(NarrowUnit(char16_t(v)));
            else
                ch = kWide ? C(WidenByte(char(v))) : C(char(v));
            int pad = spec.width > 1 ? spec.width - 1 : 0;
            if (!spec.left)
                out->Fill(C(' '), pad);
            out->Put(ch);
            if (spec.left)
                out->Fill(C(' '), pad);
            break;
        }
        case 's':
        case 'S': {
            bool wideArg = textWidth ? textWidth == 2 : ((conv == 's') == kWide);
            if (wideArg)
                FormatString(out, spec, va_arg(args->ap, const char16_t *));
            else
                FormatString(out, spec, va_arg(args->ap, const char *));
            break;
        }
        case 'n':
            // Writing through an argument is never wanted; skip it.
            (void)va_arg(args->ap, void *);
            break;
        default:
            // Also serves "%%", whose second '%' arrives here as the conversion and is printed;
            // unknown letters print themselves and read no argument.
            out->Put(conv);
            break;
        }
    }
}

// The bounded print with the C library's traditional contract: the length
// when the text fits, terminated only when there is room for it; -1 when
// it does not fit (what fitted is written, unterminated).
template <class C>
int FormatCore(C *buffer, uint32_t size, const C *format, va_list ap) {
    Sink<C> out{buffer, size};
    Args args;
    // Working on a copy leaves the caller's list unread, which VPrintfAppend needs to format the
    // same arguments a second time.
    va_copy(args.ap, ap);
    Format(&out, format, &args);
    va_end(args.ap);
    // With size 5, "hello!" gives -1 with "hello" stored, "hello" gives 5 without a terminator,
    // and "hell" gives 4 with one.
    if (out.len > size)
        return -1;
    if (out.len < size)
        buffer[out.len] = 0;
    return int(out.len);
}

template <class C>
int VPrintf(C *buffer, uint32_t size, const C *format, va_list ap) {
    ASSERT(format);
    if (!size)
        return 0;
    const int written = FormatCore(buffer, size, format, ap);
    ASSERTMSG(written <= int(size), "result <= (int)count");
    // Both the cut text and the exact fit lack a terminator, so the last character gives way to
    // it: "hello" in size 5 becomes "hell" and returns 4.
    if (written < 0 || written == int(size)) {
        buffer[size - 1] = 0;
        return int(size - 1);
    }
    return written;
}

template <class C>
int VPrintfAppend(TArray<C> *dest, const C *format, va_list ap) {
    ASSERT(format);
    // The old terminator has to go first, or the new text would stand behind a zero and stay
    // invisible to string routines.
    if (dest->Count() && !*dest->Top())
        dest->Reduce(dest->Count() - 1);
    Sink<C> measure{nullptr, 0};
    Args args;
    va_copy(args.ap, ap);
    Format(&measure, format, &args);
    va_end(args.ap);
    uint32_t room = 128;
    // room must exceed the length so that VPrintf has space for the terminator and cuts nothing:
    // 127 characters fit in 128, but 128 need 256.
    while (room <= measure.len)
        room *= 2;
    uint32_t count = dest->Count();
    dest->Resize(count + room, count);
    int written = VPrintf(dest->Ptr() + count, room, format, ap);
    // Drops the unused room; the extra 1 keeps the terminator inside the count, as the next append
    // expects.
    dest->SetCount(count + uint32_t(written) + 1);
    ASSERT(!*dest->Top());
    return written;
}

}  // namespace

uint32_t StrLen(const char16_t *str) {
    return Len(str);
}

uint32_t StrLenA(const char *str) {
    return Len(str);
}

uint32_t StrBytes(const char16_t *str) {
    return 2 * Len(str) + 2;
}

uint32_t StrBytesA(const char *str) {
    return Len(str) + 1;
}

const char16_t *StrChr(const char16_t *str, char16_t ch, uint32_t chars) {
    return Chr(str, ch, chars);
}

const char *StrChrA(const char *str, char ch, uint32_t chars) {
    return Chr(str, ch, chars);
}

const char16_t *StrRChr(const char16_t *str, char16_t ch) {
    return RChr(str, ch);
}

const char *StrRChrA(const char *str, char ch) {
    return RChr(str, ch);
}

int StrCmp(const char16_t *a, const char16_t *b, uint32_t chars) {
    return Cmp<char16_t, false>(a, b, chars);
}

int StrCmpA(const char *a, const char *b, uint32_t chars) {
    return Cmp<char, false>(a, b, chars);
}

int StrCmpI(const char16_t *a, const char16_t *b, uint32_t chars) {
    return Cmp<char16_t, true>(a, b, chars);
}

int StrCmpIA(const char *a, const char *b, uint32_t chars) {
    return Cmp<char, true>(a, b, chars);
}

void StrCopy(char16_t *dst, const char16_t *src, uint32_t size) {
    Copy(dst, src, size, false);
}

void StrCopyA(char *dst, const char *src, uint32_t size) {
    Copy(dst, src, size, false);
}

uint32_t StrCopyLen(char16_t *dst, const char16_t *src, uint32_t size) {
    return Copy(dst, src, size, false);
}

void StrCopyLower(char16_t *dst, const char16_t *src, uint32_t size) {
    Copy(dst, src, size, true);
}

// The unit at size - 1 is left alone, being reserved for the terminator even if the text has none.
void StrLower(char16_t *str, uint32_t size) {
    for (uint32_t i = 0; i + 1 < size && str[i]; ++i)
        str[i] = Lower(str[i]);
}

char16_t CharToLowerLatin1(char16_t ch) {
    if ((ch >= u'A' && ch <= u'Z') || (ch >= 0xC0 && ch <= 0xD6) || (ch >= 0xD9 && ch <= 0xDD))
        return char16_t(ch + 32);
    return ch;
}

void StrCat(char16_t *dst, const char16_t *src, uint32_t size) {
    Cat(dst, src, size);
}

void StrCatA(char *dst, const char *src, uint32_t size) {
    Cat(dst, src, size);
}

char16_t *StrDup(const char16_t *src) {
    // The byte count includes the terminator, so a plain memory copy yields a finished string. src
    // must not be null, as its length is read first.
    uint32_t bytes = StrBytes(src);
    return static_cast<char16_t *>(MemDup(src, bytes, 0, __FILE__, __LINE__));
}

char *StrDupA(const char *src) {
    return static_cast<char *>(MemDup(src, StrBytesA(src), 0, __FILE__, __LINE__));
}

const char16_t *StrStr(const char16_t *str, const char16_t *part) {
    return Find(str, part, false);
}

const char *StrStrA(const char *str, const char *part) {
    return Find(str, part, false);
}

const char16_t *StrStrI(const char16_t *str, const char16_t *part) {
    return Find(str, part, true);
}

const char *StrStrIA(const char *str, const char *part) {
    return Find(str, part, true);
}

// Exposes the raw contract: a result of -1 or of exactly chars means the buffer has no terminator,
// which the caller must handle.
int StrFormatCore(char16_t *dest, uint32_t chars, const char16_t *format, va_list args) {
    ASSERT(format);
    return FormatCore(dest, chars, format, args);
}

int StrVPrintf(char16_t *buffer, uint32_t size, const char16_t *format, va_list args) {
    return VPrintf(buffer, size, format, args);
}

int StrVPrintfA(char *buffer, uint32_t size, const char *format, va_list args) {
    return VPrintf(buffer, size, format, args);
}

int StrPrintf(char16_t *buffer, uint32_t size, const char16_t *format, ...) {
    va_list args;
    va_start(args, format);
    int result = VPrintf(buffer, size, format, args);
    va_end(args);
    return result;
}

int StrPrintfA(char *buffer, uint32_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int result = VPrintf(buffer, size, format, args);
    va_end(args);
    return result;
}

int StrVPrintfAppend(TArray<char16_t> *dest, const char16_t *format, va_list args) {
    return VPrintfAppend(dest, format, args);
}

int StrVPrintfAppendA(TArray<char> *dest, const char *format, va_list args) {
    return VPrintfAppend(dest, format, args);
}

int StrPrintfAppend(TArray<char16_t> *dest, const char16_t *format, ...) {
    va_list args;
    va_start(args, format);
    int result = VPrintfAppend(dest, format, args);
    va_end(args);
    return result;
}

int StrPrintfAppendA(TArray<char> *dest, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int result = VPrintfAppend(dest, format, args);
    va_end(args);
    return result;
}

int32_t StrToInt(const char16_t *text, const char16_t **end, int base) {
    return int32_t(Convert(text, end, base, true));
}

int32_t StrToIntA(const char *text, const char **end, int base) {
    return int32_t(Convert(text, end, base, true));
}

uint32_t StrToUnsigned(const char16_t *text, const char16_t **end, int base) {
    return Convert(text, end, base, false);
}

uint32_t StrToUnsignedA(const char *text, const char **end, int base) {
    return Convert(text, end, base, false);
}

float StrToFloat(const char *text, const char **end) {
    char *stop = nullptr;
    // Parsed as double and then rounded to float. strtod follows the C locale's decimal point.
    double value = strtod(text, &stop);
    if (end)
        *end = stop;
    return float(value);
}

// Skips leading separators, then copies up to the next one. A '"' met while skipping starts a
// quoted token: with space and '"' as separators, the text "a b" in quotes followed by c yields a
// b, then c.
bool StrToken(const char16_t **cursor, char16_t *buffer, uint32_t size, const char16_t *separators) {
    ASSERT(size);
    const char16_t *p = *cursor;
    bool quoted = false;
    // *p is tested first because StrChr finds the terminator when asked for 0, and the loop would
    // run past the end.
    while (*p && StrChr(separators, *p)) {
        if (*p++ == u'"') {
            quoted = true;
            break;
        }
    }
    uint32_t n = 0;
    bool copied = false;
    while (*p) {
        // An unquoted token stops at a '"' without consuming it, so the next call sees it and
        // opens a quoted token.
        if (quoted ? *p == u'"' : StrChr(separators, *p) != nullptr)
            break;
        // Characters beyond the buffer are dropped but still consumed, so the next call does not
        // return the tail of a long token as a new one.
        if (n + 1 < size)
            buffer[n++] = *p;
        copied = true;
        ++p;
    }
    if (quoted && *p == u'"')
        ++p;
    buffer[n] = 0;
    *cursor = p;
    // quoted makes an empty pair of quotes count as a token; copied covers tokens of which nothing
    // could be stored because size is 1.
    return copied || quoted;
}

// dest must be empty on entry and holds at least a terminator afterwards, even when no token is
// found, so a caller looping over tokens has to clear it between calls.
bool StrTokenToArray(const char16_t **cursor, TArray<char16_t> *dest, const char16_t *separators) {
    ASSERT(!dest->Count());
    // Measure the token first, then copy it whole.
    const char16_t *probe = *cursor;
    // Skips exactly as StrToken does; the rest of the text plus a terminator is then an upper
    // bound for the token, so nothing gets cut.
    while (*probe && StrChr(separators, *probe)) {
        if (*probe++ == u'"')
            break;
    }
    uint32_t limit = StrLen(probe) + 1;
    dest->SetCount(limit);
    bool found = StrToken(cursor, dest->Ptr(), limit, separators);
    dest->SetCount(StrLen(dest->Ptr()) + 1);
    return found;
}

uint32_t StrUnicodeToUtf8(char *dst, const char16_t *src, uint32_t bytes) {
    uint32_t n = 0;
    for (; *src; ++src) {
        char16_t ch = *src;
        uint32_t need = ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3;
        // The extra 1 holds the terminator's place. A character is written whole or not at all, so
        // the output does not end in a partial form.
        if (n + need + 1 > bytes)
            break;
        if (need == 1) {
            dst[n++] = char(ch);
        } else if (need == 2) {
            dst[n++] = char(0xC0 | (ch >> 6));
            dst[n++] = char(0x80 | (ch & 0x3F));
        } else {
            // The 16 bits are split 4, 6 and 6: 0x20AC becomes E2 82 AC. Surrogates take this path
            // one by one, giving six bytes for a pair.
            dst[n++] = char(0xE0 | (ch >> 12));
            dst[n++] = char(0x80 | ((ch >> 6) & 0x3F));
            dst[n++] = char(0x80 | (ch & 0x3F));
        }
    }
    // False only for bytes == 0, where there is no slot to write.
    if (n < bytes)
        dst[n] = 0;
    return n;
}

uint32_t StrUtf8Size(const char16_t *src, uint32_t chars) {
    // Starts at 1 for the terminator: 'a' and 0x20AC need 1 + 1 + 3 = 5. The thresholds must stay
    // in step with StrUnicodeToUtf8, whose buffers this sizes.
    uint32_t bytes = 1;
    for (uint32_t i = 0; i < chars && src[i]; ++i)
        bytes += src[i] < 0x80 ? 1 : src[i] < 0x800 ? 2 : 3;
    return bytes;
}

uint32_t StrUtf8ToUnicode(char16_t *dst, const char *src, uint32_t chars) {
    if (!chars)
        return 0;
    uint32_t n = 0;
    auto *p = reinterpret_cast<const unsigned char *>(src);
    while (*p && n + 1 < chars) {
        unsigned b = *p++;
        if (b < 0x80) {
            dst[n++] = char16_t(b);
            continue;
        }
        int more;
        uint32_t value;
        if ((b & 0xF0) == 0xE0) {
            more = 2;
            value = b & 0x0F;
        } else if ((b & 0xE0) == 0xC0) {
            more = 1;
            value = b & 0x1F;
        } else {
            // For a four-byte form the lead and its continuation bytes are skipped one at a time,
            // so the character leaves no output.
            continue;  // stray continuation or a form longer than 16 bits
        }
        // A byte that is not a continuation breaks the form: the form becomes
        // U+FFFD and that byte is decoded on its own, so no text is lost.
        bool broken = false;
        for (; more; --more) {
            // The terminator fails this test too, so a form cut off by the end of the text gives
            // U+FFFD and the read stops there. E2 followed by 'A' gives U+FFFD, then 'A'.
            if ((*p & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            value = (value << 6) | (*p++ & 0x3F);
        }
        dst[n++] = broken ? STR_REPLACEMENT_CHAR : char16_t(value);
    }
    dst[n] = 0;
    return n;
}

uint32_t StrHash(const char16_t *str, uint32_t chars) {
    return Hash(str, chars, false);
}

uint32_t StrHashA(const char *str, uint32_t chars) {
    return Hash(str, chars, false);
}

uint32_t StrHashI(const char16_t *str, uint32_t chars) {
    return Hash(str, chars, true);
}

// Uses the low four bits alone, so 0x1F gives 'F' and callers can pass a shifted value without
// masking it.
char16_t StrHexDigit(uint32_t value) {
    return char16_t("0123456789ABCDEF"[value & 15]);
}
