/*
 * Checks names one character at a time against the rules of a script and reports what is wrong as
 * failure bits. Each character is sorted into a class, and that class decides which classes may
 * stand before it; a character that fails is written as '#', so positions in the copy still match
 * the source. Length limits, rule flags and mode lists come from constant tables picked by kind,
 * mode or territory. The entry points for character names, guild names and tags forward to the
 * general functions as kinds 0, 1 and 2. Nothing is kept between calls.
 */
#include "net/gamelib/gmname.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlstr.h"
#include "base/services/charclass.h"

namespace {

// One bit per class, so a set of permitted predecessors fits in one mask. CLASS_REFUSED also
// stands for a predecessor that was replaced by '#'.
enum ClassBits : uint32_t {
    CLASS_REFUSED = 1,
    CLASS_SPACE = 2,
    CLASS_LOWER = 4,
    CLASS_UPPER = 8,
    CLASS_DIGIT = 16,
    CLASS_HANGUL = 32,
    CLASS_IDEOGRAPH = 64,
    CLASS_KANA = 128,
    CLASS_KANA_DOT = 256,   // U+30FB
    CLASS_KANA_LONG = 512,  // U+30FC
    CLASS_ANY = 0x3FF,
    CLASS_NATIVE = CLASS_HANGUL | CLASS_IDEOGRAPH | CLASS_KANA | CLASS_KANA_DOT | CLASS_KANA_LONG,
};

// Indexed by mode. English (0x3B) lacks the no-spaces bit 0x40, and Korean (0x17) lacks both that
// and the no-digits bit 0x20; the other three refuse spaces and digits.
const uint32_t s_ruleFlags[NAME_MODES] = {0x77, 0x77, 0x3B, 0x77, 0x17};
// Without bit 0x04 a tag need not hold a native character; with 0x60 set it refuses digits and
// spaces in Korean and English too.
constexpr uint32_t kKind2Flags = 0x73;
// Bit 2 lets capitals stand inside a word and lower case open the name; bit 4 makes ideographs and
// kana count one instead of two.
constexpr uint32_t kKind2Options = 6;
// Indexed by kind, mode, then minimum and maximum. The numbers are counting units, not characters:
// 16 in a Chinese mode is eight ideographs.
const uint32_t s_limits[2][NAME_MODES][2] = {
    {{4, 16}, {3, 16}, {3, 19}, {4, 16}, {3, 19}},
    {{4, 16}, {3, 16}, {3, 31}, {4, 16}, {3, 31}},
};

// The number in each name is the territory served, with 0 as the fallback and 5 also used for 6.
// The local script comes first, English second.
const uint32_t s_modes0[] = {2};
const uint32_t s_modes1[] = {4, 2};
const uint32_t s_modes3[] = {1, 2};
const uint32_t s_modes4[] = {3, 2};
const uint32_t s_modes5[] = {0, 2};
const uint32_t s_kind2Modes0[] = {2};
const uint32_t s_kind2Modes1[] = {4};
const uint32_t s_kind2Modes3[] = {1};
const uint32_t s_kind2Modes4[] = {3};
const uint32_t s_kind2Modes5[] = {0};

bool IsSpaceChar(char16_t c) {
    return c == 32 || (c >= 9 && c <= 13);
}

// Returns exactly one bit. ASCII is sorted before the mode is looked at, so letters, digits and
// the space get the same class in each script.
uint32_t Classify(char16_t c, uint32_t mode) {
    if (c == ' ')
        return CLASS_SPACE;
    if (c >= 'a' && c <= 'z')
        return CLASS_LOWER;
    if (c >= 'A' && c <= 'Z')
        return CLASS_UPPER;
    if (c >= '0' && c <= '9')
        return CLASS_DIGIT;
    switch (mode) {
    case NAME_MODE_CHS:
        return (CharGetHanFlags(c) & 0x40) ? CLASS_IDEOGRAPH : CLASS_REFUSED;
    case NAME_MODE_CHT:
        return (CharGetHanFlags(c) & 0x10) ? CLASS_IDEOGRAPH : CLASS_REFUSED;
    case NAME_MODE_JPN:
        if (CharGetHanFlags(c) & 0x04)
            return CLASS_IDEOGRAPH;
        if (c == 0x30FB)
            return CLASS_KANA_DOT;
        if (c == 0x30FC)
            return CLASS_KANA_LONG;
        if ((c >= 0x3041 && c <= 0x3094) || (c >= 0x30A1 && c <= 0x30FA))
            return CLASS_KANA;
        return CLASS_REFUSED;
    case NAME_MODE_KOREAN:
        // Whole syllables only; single Korean letters (jamo) lie outside this range and are
        // refused.
        return (c >= 0xAC00 && c <= 0xD7A3) ? CLASS_HANGUL : CLASS_REFUSED;
    default:
        return CLASS_REFUSED;
    }
}

// Classes after which a character of class `cls` may stand.
uint32_t AllowedPrevious(uint32_t cls, uint32_t mode, uint32_t options, uint32_t rules) {
    // Without this option a capital must open a word: in "McDonald" the 'D' follows a lower-case
    // letter and is refused, and the 'o' after it passes because its predecessor now counts as
    // refused.
    const bool joinUpper = options & 2;
    switch (mode) {
    case NAME_MODE_ENGLISH:
        switch (cls) {
        // The second of two spaces fails here, and so does a leading one, because validation of
        // such names starts as if a space came before.
        case CLASS_SPACE: return CLASS_ANY & ~CLASS_SPACE;
        case CLASS_UPPER: return CLASS_REFUSED | CLASS_SPACE | (joinUpper ? uint32_t(CLASS_LOWER | CLASS_UPPER) : 0u);
        case CLASS_LOWER: return CLASS_REFUSED | CLASS_LOWER | CLASS_UPPER;
        default: return 0;
        }
    case NAME_MODE_CHS:
    case NAME_MODE_CHT:
        switch (cls) {
        case CLASS_UPPER:
            return CLASS_REFUSED | CLASS_SPACE | (joinUpper ? uint32_t(CLASS_LOWER | CLASS_UPPER | CLASS_IDEOGRAPH) : 0u);
        case CLASS_LOWER: return CLASS_REFUSED | CLASS_LOWER | CLASS_UPPER | CLASS_IDEOGRAPH;
        case CLASS_IDEOGRAPH: return CLASS_ANY;
        default: return 0;
        }
    case NAME_MODE_JPN:
        switch (cls) {
        case CLASS_UPPER:
            return CLASS_REFUSED | CLASS_SPACE |
                   (joinUpper ? uint32_t(CLASS_LOWER | CLASS_UPPER | CLASS_IDEOGRAPH | CLASS_KANA) : 0u);
        case CLASS_LOWER: return CLASS_REFUSED | CLASS_LOWER | CLASS_UPPER | CLASS_IDEOGRAPH | CLASS_KANA;
        case CLASS_IDEOGRAPH:
        case CLASS_KANA: return CLASS_ANY;
        // The dot needs a letter, digit, ideograph or kana directly before it, so it can neither
        // open a name nor follow another dot or a replaced character.
        case CLASS_KANA_DOT:
            return CLASS_LOWER | CLASS_UPPER | CLASS_DIGIT | CLASS_IDEOGRAPH | CLASS_KANA;
        case CLASS_KANA_LONG: return CLASS_IDEOGRAPH | CLASS_KANA;
        default: return 0;
        }
    case NAME_MODE_KOREAN:
        switch (cls) {
        case CLASS_SPACE: return CLASS_ANY & ~CLASS_SPACE;
        case CLASS_UPPER:
            return CLASS_REFUSED | CLASS_SPACE | (joinUpper ? uint32_t(CLASS_LOWER | CLASS_UPPER | CLASS_HANGUL) : 0u);
        case CLASS_LOWER: return CLASS_REFUSED | CLASS_LOWER | CLASS_UPPER | CLASS_DIGIT | CLASS_HANGUL;
        case CLASS_DIGIT: return (rules & NAME_RULE_FLAG_NO_DIGITS) ? 0u : uint32_t(CLASS_ANY);
        case CLASS_HANGUL: return CLASS_ANY;
        default: return 0;
        }
    default:
        return 0;
    }
}

}  // namespace

// Rewrites the buffer in place. The write index never passes the read index, since a separating
// space is written only after at least one whitespace character was skipped.
uint32_t GmNameNormalize(char16_t *name) {
    ASSERTMSG(name, "name");
    uint32_t out = 0, letters = 0;
    bool wordStart = true;
    for (uint32_t in = 0; name[in]; ++in) {
        char16_t c = name[in];
        if (IsSpaceChar(c)) {
            wordStart = true;
            continue;
        }
        // Written when the next word begins, not when whitespace is met, so leading and trailing
        // whitespace leaves nothing behind.
        if (wordStart && out)
            name[out++] = ' ';
        name[out++] = wordStart ? CharToUpper(c) : CharToLower(c);
        wordStart = false;
        ++letters;
    }
    name[out] = 0;
    // The buffer has been rewritten even when this fails: "  q " becomes "Q" and returns 27.
    return letters < 2 ? 27 : 0;
}

uint32_t GmNameGetRuleFlags(uint32_t mode) {
    return mode < NAME_MODES ? s_ruleFlags[mode] : 0;
}

uint32_t GmNameGetRuleFlagsKind2(uint32_t) {
    return kKind2Flags;
}

void GmNameGetLimits(uint32_t kind, uint32_t mode, uint32_t *cchMin, uint32_t *cchMax) {
    ASSERTMSG(cchMin, "cchMin");
    ASSERTMSG(cchMax, "cchMax");
    ASSERT(kind < NAME_CREATOR_TYPES);
    // Tested before the kind, so an unknown mode yields 0 and 0 for tags as well and never indexes
    // the table.
    if (mode >= NAME_MODES) {
        *cchMin = *cchMax = 0;
        return;
    }
    // The table has rows for kinds 0 and 1 only, so kind 2 must return before the lookup.
    if (kind == 2) {
        *cchMin = 2;
        *cchMax = 4;
        return;
    }
    *cchMin = s_limits[kind][mode][0];
    *cchMax = s_limits[kind][mode][1];
}

// The returned array is static and has no end marker; read it only up to the count.
const uint32_t *GmNameGetModes(uint32_t territory, uint32_t *nameModeCount) {
    ASSERTMSG(nameModeCount, "nameModeCount");
    switch (territory) {
    case 1: *nameModeCount = 2; return s_modes1;
    case 3: *nameModeCount = 2; return s_modes3;
    case 4: *nameModeCount = 2; return s_modes4;
    case 5:
    case 6: *nameModeCount = 2; return s_modes5;
    default: *nameModeCount = 1; return s_modes0;
    }
}

const uint32_t *GmNameGetModesKind2(uint32_t territory, uint32_t *nameModeCount) {
    ASSERTMSG(nameModeCount, "nameModeCount");
    *nameModeCount = 1;
    switch (territory) {
    case 1: return s_kind2Modes1;
    case 3: return s_kind2Modes3;
    case 4: return s_kind2Modes4;
    case 5:
    case 6: return s_kind2Modes5;
    default: return s_kind2Modes0;
    }
}

// Goes through the whole name instead of stopping at the first fault, so several failure bits can
// be set together. dst must hold dstChars characters, terminator included, and all three outputs
// are required.
void GmNameValidate(uint32_t kind, char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t mode,
                    uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount) {
    ASSERTMSG(dst, "dst");
    ASSERTMSG(src, "src");
    ASSERTMSG(dstChars, "cchMaxDst");
    ASSERTMSG(failedRuleFlags, "failedRuleFlags");
    ASSERTMSG(vacantEnglishCount, "vacantEnglishCount");
    ASSERTMSG(mode < NAME_MODES, "(unsigned)nameMode < NAME_MODES");
    ASSERT(kind < NAME_CREATOR_TYPES);
    ASSERT(dstChars > 1);

    const uint32_t rules = kind == 2 ? kKind2Flags : s_ruleFlags[mode];
    const uint32_t options = kind == 2 ? kKind2Options : 0;
    uint32_t minChars, maxChars;
    GmNameGetLimits(kind, mode, &minChars, &maxChars);
    ASSERT(maxChars > 1);
    switch (mode) {
    case NAME_MODE_ENGLISH:
        ASSERT((rules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE);
        break;
    case NAME_MODE_KOREAN:
        ASSERT(rules & 0x13);
        break;
    default:
        // The forced flags of both Chinese modes and Japanese have the same value, 0x73, so one
        // check covers the three.
        ASSERT((rules & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE);
        break;
    }
    // With this set, two ideographs count four and meet the simplified Chinese minimum of 4. Tags
    // turn it off, so four ideographs fit their maximum of 4.
    const bool doubleNative = (mode == NAME_MODE_CHS || mode == NAME_MODE_CHT || mode == NAME_MODE_JPN) &&
                              !(options & 4);
    const bool digitsRefused = mode != NAME_MODE_KOREAN || (rules & NAME_RULE_FLAG_NO_DIGITS);
    // English letters are the native script of English names.
    const uint32_t nativeClasses =
        mode == NAME_MODE_ENGLISH ? uint32_t(CLASS_LOWER | CLASS_UPPER) : uint32_t(CLASS_NATIVE);

    // The first character is judged as if it followed this class. After a space, lower case is
    // refused, so "john Smith" becomes "#ohn Smith"; after a refused character it passes, so a tag
    // may be "ab".
    uint32_t prev = (options & 2) ? uint32_t(CLASS_REFUSED) : uint32_t(CLASS_SPACE);
    uint32_t counted = 0;
    uint32_t fail = 0;
    bool badSeen = false, digitSeen = false, spaceSeen = false, nativeSeen = false;
    uint32_t n = 0;
    // Stops one short of the buffer to leave room for the terminator; whatever remains in src is
    // dealt with after the loop.
    for (; src[n] && n < dstChars - 1; ++n) {
        char16_t c = src[n];
        uint32_t cls = Classify(c, mode);
        char16_t out = c;
        // Class, digit and space are tested before placement so that each fault sets its own bit:
        // "Jo3n Smith" reports a digit and no bad character.
        if (cls == CLASS_REFUSED) {
            out = '#';
            badSeen = true;
        } else if (cls == CLASS_DIGIT && digitsRefused) {
            out = '#';
            digitSeen = true;
        } else if (cls == CLASS_SPACE && (rules & NAME_RULE_FLAG_NO_SPACES)) {
            out = '#';
            spaceSeen = true;
        } else if (!(AllowedPrevious(cls, mode, options, rules) & prev)) {
            out = '#';
            badSeen = true;  // misplaced
        } else if (cls == CLASS_SPACE) {
            spaceSeen = true;
        }
        // Goes by the class and not the output, so a misplaced native character still counts as
        // native.
        if (cls & nativeClasses)
            nativeSeen = true;
        // Replaced characters are counted too, so a name does not become too short because some of
        // it was refused.
        counted += (doubleNative && (cls & (CLASS_IDEOGRAPH | CLASS_KANA | CLASS_KANA_DOT | CLASS_KANA_LONG)))
                       ? 2 : 1;
        dst[n] = out;
        // A replaced character stands as a refused one for the next.
        prev = out == '#' && c != '#' ? uint32_t(CLASS_REFUSED) : cls;
    }
    // Units still free, held at 0 because the subtraction is unsigned: "John Smith" uses 10 of 19
    // and leaves 9.
    dst[n] = 0;
    *vacantEnglishCount = counted < maxChars ? maxChars - counted : 0;

    if (src[n]) {
        // The source does not fit: mark what lies beyond the maximum.
        fail |= NAME_FAIL_TOO_LONG;
        // The units are counted again from src, since dst may already hold '#' in place of a
        // two-unit character.
        uint32_t total = 0;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t cls = Classify(src[i], mode);
            total += (doubleNative && (cls & (CLASS_IDEOGRAPH | CLASS_KANA | CLASS_KANA_DOT | CLASS_KANA_LONG)))
                         ? 2 : 1;
            if (total > maxChars)
                dst[i] = '#';
        }
    }

    if (counted < minChars)
        fail |= NAME_FAIL_TOO_SHORT;
    // Returns before the checks below, which read src[n - 1]. The too-short bit is already set
    // here.
    if (!n) {
        fail |= mode == NAME_MODE_ENGLISH ? NAME_FAIL_ONE_WORD : NAME_FAIL_NO_NATIVE;
        *failedRuleFlags = fail;
        return;
    }
    // A name that fits the buffer but exceeds the maximum gets the flag only; its text is not
    // marked.
    if (counted > maxChars)
        fail |= NAME_FAIL_TOO_LONG;
    if (badSeen)
        fail |= NAME_FAIL_BAD_CHAR;
    if (digitSeen)
        fail |= NAME_FAIL_DIGIT;
    if (rules & NAME_RULE_FLAG_NO_SPACES) {
        if (spaceSeen)
            fail |= NAME_FAIL_SPACE;
    } else if (mode == NAME_MODE_ENGLISH || mode == NAME_MODE_KOREAN) {
        // The loop accepts a single space without knowing whether a word follows, so a trailing
        // one is caught here: "John Smith " becomes "John Smith#".
        if (src[n - 1] == ' ') {
            dst[n - 1] = '#';
            fail |= NAME_FAIL_BAD_CHAR;
        }
        // spaceSeen is set here only by a space that passed the placement test, so a leading space
        // does not make a second word.
        if (mode == NAME_MODE_ENGLISH && !spaceSeen && !(options & 1))
            fail |= NAME_FAIL_ONE_WORD;
    }
    // The dot passes the loop when it follows kana, so the end of the name needs its own test.
    if (mode == NAME_MODE_JPN && (src[n - 1] == ' ' || src[n - 1] == 0x30FB)) {
        dst[n - 1] = '#';
        fail |= NAME_FAIL_BAD_CHAR;
    }
    if ((rules & NAME_RULE_FLAG_NATIVE_REQUIRED) && !nativeSeen)
        fail |= NAME_FAIL_NO_NATIVE;
    *failedRuleFlags = fail;
}

uint32_t GmNameGetTagRuleFlags(uint32_t mode) {
    return GmNameGetRuleFlagsKind2(mode);
}

const uint32_t *GmNameGetTagModes(uint32_t territory, uint32_t *nameModeCount) {
    return GmNameGetModesKind2(territory, nameModeCount);
}

void GmNameGetLengthLimits(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax) {
    GmNameGetLimits(0, mode, cchMin, cchMax);
}

// Differs from character names only in the English and Korean maxima, 31 against 19.
void GmNameGetGuildLengthLimits(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax) {
    GmNameGetLimits(1, mode, cchMin, cchMax);
}

void GmNameGetTagLengthLimits(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax) {
    GmNameGetLimits(2, mode, cchMin, cchMax);
}

void GmNameValidate(char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t mode, uint32_t *failedRuleFlags,
                    uint32_t *vacantEnglishCount) {
    // Seven arguments select the general overload; this one takes six and so does not call itself.
    GmNameValidate(0, dst, src, dstChars, mode, failedRuleFlags, vacantEnglishCount);
}

void GmNameValidateGuild(char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t mode,
                         uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount) {
    GmNameValidate(1, dst, src, dstChars, mode, failedRuleFlags, vacantEnglishCount);
}

void GmNameValidateTag(char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t mode,
                       uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount) {
    GmNameValidate(2, dst, src, dstChars, mode, failedRuleFlags, vacantEnglishCount);
}
