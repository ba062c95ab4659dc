/*
 * Builds coded strings as 16-bit words and turns them back into readable text. A string is a
 * number for the id, then kind and value pairs, then an end word; control words lie below
 * VALUE_BASE, so numbers can never be mistaken for them. PutNumber and ReadNumber are inverses, as
 * are PutSegment and DescribeList, so a change to the format must be made on both sides.
 */
#include "const/neighbours/nbtext.h"

#include <cstdarg>
#include <deque>

namespace {
constexpr char16_t TERM_FINAL = 0;
constexpr char16_t TERM_INTERMEDIATE = 1;
constexpr char16_t CONCAT_CODED = 2;
constexpr uint32_t VALUE_BASE = 0x100;
constexpr uint32_t BIT_MORE = 0x8000;
constexpr uint32_t DIGIT = 0x7F00;
constexpr size_t KEPT_RESULTS = 64;

// Results stay valid until 64 later calls on the thread, enough for nesting.
thread_local std::deque<std::u16string> s_results;

// Writes base-0x7F00 digits, highest first, with BIT_MORE on all but the last. 40000 = 1 * 32512 +
// 7488 becomes 0x8101, 0x1E40. A digit plus VALUE_BASE is at most 0x7FFF, which leaves the top bit
// free.
void PutNumber(std::u16string *out, uint32_t n) {
    uint64_t power = 1;
    while (n / power >= DIGIT)
        power *= DIGIT;
    for (; power >= DIGIT; power /= DIGIT)
        out->push_back(char16_t((n / power) % DIGIT + VALUE_BASE + BIT_MORE));
    out->push_back(char16_t(n % DIGIT + VALUE_BASE));
}

// The kind decides the type that va_arg reads, so a value of the wrong type upsets everything
// after it. Id 5 with kind 1 and value 7 becomes 0x105, 0x101, 0x107, 0.
void PutSegment(std::u16string *out, uint32_t stringId, va_list args) {
    PutNumber(out, stringId);
    for (;;) {
        uint32_t kind = va_arg(args, uint32_t);
        if (kind == TEXT_PARAM_END)
            break;
        out->push_back(char16_t(VALUE_BASE + kind));
        if (kind >= 7 && kind <= 9) {
            for (const char16_t *c = va_arg(args, const char16_t *); *c; ++c) {
                // Brackets and backslashes are escaped with a backslash, which DescribeList drops
                // again.
                if (*c == '[' || *c == '\\' || *c == ']')
                    out->push_back(u'\\');
                out->push_back(*c);
            }
            out->push_back(TERM_INTERMEDIATE);
        } else if (kind >= 10 && kind <= 12) {
            // Copies the nested string without its final 0; an intermediate end word replaces it,
            // so the outer string does not stop there.
            for (const char16_t *c = va_arg(args, CodedString); *c; ++c)
                out->push_back(*c);
            out->push_back(TERM_INTERMEDIATE);
        } else {
            PutNumber(out, va_arg(args, uint32_t));
        }
    }
    out->push_back(TERM_FINAL);
}

// A deque leaves its other elements in place when one is added at the back or removed at the
// front, so pointers handed out earlier stay good.
CodedString Keep(std::u16string text) {
    s_results.push_back(std::move(text));
    if (s_results.size() > KEPT_RESULTS)
        s_results.pop_front();
    return s_results.back().c_str();
}

// On a control word it fails without stepping over it, so the reader cannot run past the final 0.
bool ReadNumber(const char16_t **at, uint64_t *value) {
    *value = 0;
    for (;;) {
        uint32_t w = **at;
        if ((w & ~BIT_MORE) < VALUE_BASE)
            return false;
        ++*at;
        if (!(w & BIT_MORE)) {
            *value += w - VALUE_BASE;
            return true;
        }
        *value = (*value + (w & 0x7FFF) - VALUE_BASE) * DIGIT;
    }
}

// One list of segments up to its end word; false when the words break the format.
bool DescribeList(const char16_t **at, std::string *out) {
    // Stops on the end word without consuming it; the caller checks which one it is, 0 at the top
    // level and 1 for a nested string.
    for (;;) {
        uint64_t id;
        if (!ReadNumber(at, &id))
            return false;
        *out += std::to_string(id);
        bool first = true;
        while (**at > 3) {
            uint32_t kind = uint32_t(*(*at)++) - VALUE_BASE;
            *out += first ? "(" : ",";
            first = false;
            *out += std::to_string(kind) + ":";
            if (kind >= 7 && kind <= 9) {
                *out += "'";
                for (; **at != TERM_INTERMEDIATE; ++*at) {
                    if (!**at)
                        return false;
                    if (**at == u'\\')
                        ++*at;
                    *out += **at < 0x80 ? char(**at) : '?';
                }
                ++*at;
                *out += "'";
            } else if (kind >= 10 && kind <= 12) {
                *out += "[";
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

__attribute__((weak)) CodedString TextEncodeId(uint32_t stringId) {
    return TextEncode(stringId, TEXT_PARAM_END);
}

__attribute__((weak)) CodedString TextEncode(uint32_t stringId, ...) {
    std::u16string text;
    va_list args;
    va_start(args, stringId);
    PutSegment(&text, stringId, args);
    // PutSegment has used up args, so only va_end may follow.
    va_end(args);
    return Keep(std::move(text));
}

std::string NbTextDescribe(CodedString coded) {
    if (!coded)
        return "null";
    std::string out;
    const char16_t *at = coded;
    // Broken input keeps the part read so far, followed by "?".
    if (!DescribeList(&at, &out) || *at != TERM_FINAL)
        return out + "?";
    return out;
}
