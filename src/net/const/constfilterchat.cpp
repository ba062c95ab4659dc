/*
 * Masks listed words in a chat text by walking a character trie. The text is first folded into a
 * normalised copy of the same length, then each character that is not a space starts a candidate,
 * and the live candidates advance together. A candidate remembers the longest match the level's
 * action allowed and writes its dashes once it can go no further. Matching reads just the copy, so
 * dashes already written do not disturb other candidates.
 */
#include "net/const/constfilterchat.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"

namespace {

// A character trie of 10-byte nodes; the root's children are nodes
// 0 .. kRootChildren - 1 and every node's children are contiguous and sorted.
struct FilterRec {
    uint16_t ch;
    // Index into s_nodes; without meaning when childCount is 0, since Find then searches an empty
    // range.
    uint16_t firstChild;
    uint16_t childCount;
    // 0 records no match, 1 matches when no space lies inside, 2 matches even across spaces, 3 is
    // 1 plus a word start, 4 is 3 plus a word end.
    uint8_t action[3];  // per filter level 1-3
    uint8_t pad;
};
static_assert(sizeof(FilterRec) == 10);

// "idiot" runs through nodes 3, 15, 27, 37 and 43, where the action is 1 at each level. Inserting
// a node shifts the later ones, so the firstChild values pointing past it must move too, and
// siblings must stay sorted by ch for Find.
const FilterRec s_nodes[] = {
    {0x0063, 12, 1, 0, 0, 0, 0},  // c
    {0x0064, 13, 1, 0, 0, 0, 0},  // d
    {0x0068, 14, 1, 0, 0, 0, 0},  // h
    {0x0069, 15, 1, 0, 0, 0, 0},  // i
    {0x006A, 16, 1, 0, 0, 0, 0},  // j
    {0x006C, 17, 1, 0, 0, 0, 0},  // l
    {0x006D, 18, 1, 0, 0, 0, 0},  // m
    {0x006E, 19, 1, 0, 0, 0, 0},  // n
    {0x0073, 20, 1, 0, 0, 0, 0},  // s
    {0x0077, 21, 1, 0, 0, 0, 0},  // w
    {0x3042, 22, 1, 0, 0, 0, 0},  // \u3042
    {0x3070, 23, 1, 0, 0, 0, 0},  // \u3070
    {0x0072, 24, 1, 0, 0, 0, 0},  // r
    {0x0061, 25, 1, 0, 0, 0, 0},  // a
    {0x0065, 26, 1, 0, 0, 0, 0},  // e
    {0x0064, 27, 1, 0, 0, 0, 0},  // d
    {0x0065, 28, 1, 0, 0, 0, 0},  // e
    {0x006F, 29, 1, 0, 0, 0, 0},  // o
    {0x006F, 30, 1, 0, 0, 0, 0},  // o
    {0x006F, 31, 1, 0, 0, 0, 0},  // o
    {0x0074, 32, 1, 0, 0, 0, 0},  // t
    {0x0074, 33, 1, 0, 0, 0, 0},  // t
    {0x307B, 0, 0, 0, 1, 1, 0},  // \u307b
    {0x304B, 0, 0, 1, 1, 1, 0},  // \u304b
    {0x0061, 34, 1, 0, 0, 0, 0},  // a
    {0x006D, 35, 1, 0, 0, 0, 0},  // m
    {0x006C, 36, 1, 0, 0, 0, 0},  // l
    {0x0069, 37, 1, 0, 0, 0, 0},  // i
    {0x0072, 38, 1, 0, 0, 0, 0},  // r
    {0x0073, 39, 1, 0, 0, 0, 0},  // s
    {0x0072, 40, 1, 0, 0, 0, 0},  // r
    {0x006F, 41, 1, 0, 0, 0, 0},  // o
    {0x0075, 42, 1, 0, 0, 0, 0},  // u
    {0x0066, 0, 0, 2, 2, 2, 0},  // f
    {0x0070, 0, 0, 0, 1, 1, 0},  // p
    {0x006E, 0, 0, 0, 0, 1, 0},  // n
    {0x006C, 0, 0, 0, 0, 4, 0},  // l
    {0x006F, 43, 1, 0, 0, 0, 0},  // o
    {0x006B, 0, 0, 0, 3, 3, 0},  // k
    {0x0065, 44, 1, 0, 0, 0, 0},  // e
    {0x006F, 45, 1, 0, 0, 0, 0},  // o
    {0x0062, 0, 0, 0, 0, 4, 0},  // b
    {0x0070, 46, 1, 0, 0, 0, 0},  // p
    {0x0074, 0, 0, 1, 1, 1, 0},  // t
    {0x0072, 0, 0, 0, 4, 4, 0},  // r
    {0x006E, 0, 0, 0, 1, 1, 0},  // n
    {0x0069, 47, 1, 0, 0, 0, 0},  // i
    {0x0064, 0, 0, 0, 0, 3, 0},  // d
};
// Must equal the number of root nodes at the head of s_nodes.
constexpr uint16_t kRootChildren = 12;

// Half-width katakana U+FF66-U+FF9F as the hiragana of the same sound.
const char16_t s_halfWidthKana[] = {
    0x3092, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3083, 0x3085,
    0x3087, 0x3063, 0x309C, 0x3042, 0x3044, 0x3046, 0x3048, 0x304A,
    0x304B, 0x304D, 0x304F, 0x3051, 0x3053, 0x3055, 0x3057, 0x3059,
    0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066, 0x3068, 0x306A,
    0x306B, 0x306C, 0x306D, 0x306E, 0x306F, 0x3072, 0x3075, 0x3078,
    0x307B, 0x307E, 0x307F, 0x3080, 0x3081, 0x3082, 0x3084, 0x3086,
    0x3088, 0x3089, 0x308A, 0x308B, 0x308C, 0x308D, 0x308F, 0x3093,
    0x309B, 0x309C,
};

// A slot is reused after 17 non-space characters, so a listed word may have at most 16: a longer
// one would lose its candidate before being masked. The longest now, "stupid", has 6.
constexpr int kRing = 17;
constexpr uint32_t kMaxChars = 1024;

// Maps one character to one character, so an index into the copy is also an index into the text.
char16_t Normalize(char16_t c) {
    // Done first so that full-width letters and punctuation pass through the tests below: U+FF29
    // becomes 'I', then 'i'.
    if (c >= 0xFF01 && c <= 0xFF5E)
        c = char16_t(c - 0xFEE0);
    if (c >= 'A' && c <= 'Z')
        return char16_t(c + 32);
    // Punctuation counts as a space, while the digits 48 to 57 stay as they are.
    if ((c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 191) ||
        (c >= 0x2010 && c <= 0x2670) || (c >= 0x3000 && c <= 0x301F) || (c >= 0xFF61 && c <= 0xFF65))
        return ' ';
    // Katakana lie 0x60 above their hiragana: U+30D0 becomes U+3070.
    if (c >= 0x30A1 && c <= 0x30F6)
        return char16_t(c - 0x60);
    if (c >= 0xFF66 && c <= 0xFF9F)
        return s_halfWidthKana[c - 0xFF66];
    return c;
}

struct Candidate {
    bool active;
    uint32_t start;
    // One past the last matched character, so a real match is at least 1 and 0 is free to mean
    // none.
    uint32_t matchEnd;  // 0: none recorded
    uint16_t first;     // current child range
    uint16_t count;
    bool wordStart;
};

// Binary search for the first child not below c. The bound is checked before the node is read, so
// an empty range gives null.
const FilterRec *Find(uint16_t first, uint16_t count, char16_t c) {
    uint32_t lo = first, hi = uint32_t(first) + count;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (s_nodes[mid].ch < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < uint32_t(first) + count && s_nodes[lo].ch == c ? &s_nodes[lo] : nullptr;
}

void Apply(char16_t *text, const char16_t *norm, const Candidate &cand) {
    for (uint32_t k = cand.start; k < cand.matchEnd; ++k) {
        // Spaces and punctuation inside the match survive: "w t f" becomes "- - -".
        if (norm[k] != ' ')
            text[k] = '-';
    }
}

}  // namespace

void ChatFilterApply(char16_t *text, uint32_t level) {
    ASSERT(text);
    if (level < 1 || level > 3)
        return;
    const uint32_t levelIndex = level - 1;
    ASSERTMSG(levelIndex < sizeof(s_nodes[0].action), "filterLevelIndex < marrsize(FilterRec, level)");

    // Texts longer than the normalised copy are filtered in their first part only.
    char16_t norm[kMaxChars + 1];
    uint32_t len = 0;
    for (; text[len] && len < kMaxChars; ++len)
        norm[len] = Normalize(text[len]);
    norm[len] = 0;

    Candidate ring[kRing] = {};
    int nextSlot = 0;
    bool wordStart = true;
    // Includes the terminator, which starts no candidate and ends those still alive, so a word at
    // the very end of the text is masked too.
    for (uint32_t i = 0; i <= len; ++i) {
        char16_t c = norm[i];
        // Candidates do not move on a space, which is what lets action 2 match across it.
        if (c == ' ') {
            wordStart = true;
            continue;
        }
        if (c) {
            Candidate &fresh = ring[nextSlot];
            nextSlot = (nextSlot + 1) % kRing;
            // Entered before the walk below, so the new candidate consumes its own first character
            // in this same step.
            fresh = {true, i, 0, 0, kRootChildren, wordStart};
        }
        for (Candidate &cand : ring) {
            if (!cand.active)
                continue;
            const FilterRec *node = c ? Find(cand.first, cand.count, c) : nullptr;
            if (!node) {
                // A shorter match recorded earlier still counts when the longer walk fails.
                if (cand.matchEnd)
                    Apply(text, norm, cand);
                cand.active = false;
                continue;
            }
            cand.first = node->firstChild;
            cand.count = node->childCount;
            bool noSpace = true;
            for (uint32_t k = cand.start; k <= i; ++k)
                noSpace &= norm[k] != ' ';
            switch (node->action[levelIndex]) {
            case 1:
                if (noSpace)
                    cand.matchEnd = i + 1;
                break;
            case 2:
                cand.matchEnd = i + 1;
                break;
            case 3:
                if (noSpace && cand.wordStart)
                    cand.matchEnd = i + 1;
                break;
            case 4:
                // In "hell no" the character after the last l is a space, so matchEnd becomes 4;
                // in "hello" it is 'o' and nothing is recorded. Reading i + 1 stays in bounds
                // because c is not the terminator here.
                if (noSpace && cand.wordStart && (norm[i + 1] == 0 || norm[i + 1] == ' '))
                    cand.matchEnd = i + 1;
                break;
            default:
                break;
            }
        }
        wordStart = false;
    }
}
