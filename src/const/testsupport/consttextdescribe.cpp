/*
 * Decodes the words of a coded string into readable text for comparisons in tests.
 * ConstTestDescribeCoded starts a cursor that DescribeList moves through segments, calling itself
 * for nested strings, while ReadNumber decodes the ids and numeric values. The cursor is shared by
 * the whole descent, so each level resumes where the inner one stopped.
 */
#include "const/testsupport/consttextdescribe.h"

namespace {

bool ReadNumber(const char16_t **at, uint64_t *value) {
    *value = 0;
    // Digits come highest first. A word with the more bit adds its digit and scales the sum by the
    // radix; the first word without it ends the number.
    for (;;) {
        uint32_t w = **at;
        // Words below the base are control words and cannot be digits.
        if ((w & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
            return false;
        ++*at;
        if (!(w & WORD_BIT_MORE)) {
            *value += w - WORD_VALUE_BASE;
            return true;
        }
        *value = (*value + (w & 0x7FFF) - WORD_VALUE_BASE) * TEXT_VALUE_RADIX;
    }
}

// One list of segments up to its end word; false when the words break the format.
bool DescribeList(const char16_t **at, std::string *out) {
    for (;;) {
        uint64_t id;
        if (!ReadNumber(at, &id))
            return false;
        *out += std::to_string(id);
        bool first = true;
        // Words 0-3 end the parameters.
        while (**at > 3) {
            uint32_t kind = uint32_t(*(*at)++) - WORD_VALUE_BASE;
            *out += first ? "(" : ",";
            first = false;
            *out += std::to_string(kind) + ":";
            if (kind >= 7 && kind <= 9) {
                *out += "'";
                for (; **at != TERM_INTERMEDIATE; ++*at) {
                    if (!**at)
                        return false;
                    // The word after a backslash is copied without being tested as the terminator.
                    if (**at == u'\\')
                        ++*at;
                    *out += **at < 0x80 ? char(**at) : '?';
                }
                ++*at;
                *out += "'";
            } else if (kind >= 10 && kind <= 12) {
                *out += "[";
                // The inner list leaves its end word unread, so the closing word is checked and
                // consumed here.
                if (!DescribeList(at, out) || *(*at)++ != TERM_INTERMEDIATE)
                    return false;
                *out += "]";
            } else {
                uint64_t value;
                if (!ReadNumber(at, &value))
                    return false;
                *out += std::to_string(value);
            }
        }
        if (!first)
            *out += ")";
        if (**at != CONCAT_CODED)
            return true;
        ++*at;
        *out += "+";
    }
}
}  // namespace

std::string ConstTestDescribeCoded(const CodedString *coded) {
    if (!coded)
        return "null";
    std::string out;
    const char16_t *at = coded;
    // Text rendered before a break is kept, which shows where the format failed.
    if (!DescribeList(&at, &out) || *at != TERM_FINAL)
        return out + "?";
    return out;
}
