/*
 * Classifies UTF-16 units by two ordered tables of inclusive ranges: a binary search gives the row
 * number, an ordered scan answers whether a unit is a letter, and upper-casing is ASCII
 * arithmetic.
 */
#include "base/services/charclass.h"

namespace {

struct CharRange {
    char16_t first;
    char16_t last;
};

// Rows ascend without overlap, as the binary search requires. The position is the returned index,
// so inserting a row renumbers the later ones.
const CharRange s_ranges[CHAR_NUM_RANGES] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

const CharRange s_letters[] = {
    {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3041, 0x3094},
    {0x30A1, 0x30FE}, {0x3105, 0x3129}, {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

}  // namespace

int CharGetRangeIndex(char16_t ch) {
    // First row whose last is not below ch, then check its first.
    int lo = 0, hi = CHAR_NUM_RANGES;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (s_ranges[mid].last < ch)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == CHAR_NUM_RANGES || ch < s_ranges[lo].first)
        return -1;
    return lo;
}

bool CharIsLetter(char16_t ch) {
    for (const CharRange &r : s_letters) {
        // Rows ascend, so a unit below this one cannot be in a later one.
        if (ch < r.first)
            return false;
        if (ch <= r.last)
            return true;
    }
    return false;
}

char16_t CharToUpper(char16_t ch) {
    return ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch;
}
