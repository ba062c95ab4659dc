/*
 * Walks coded strings, which are runs of 16-bit words forming nested lists of literals and
 * segments, to check, search or rewrite them. Each public method opens a debug scope, builds a
 * Reader over the data and starts a recursive list walk. All walks share the same item and
 * parameter readers, so they accept one grammar, and the rewriting ones append their output to a
 * destination array as they go. A failed check returns false up through the recursion, after
 * logging and asserting when the Reader is strict. The failure log takes its data from the text
 * context, so the scope must be open before reading starts.
 */
#include "engine/text/textparser.h"

#include <cstdio>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/textint.h"

namespace {

// Template characters below STRING_CHAR_FIRST cannot stand in a coded string;
// they become this control character, which the final text check rejects.
constexpr char16_t TEXT_CHAR_INVALID = 0x1A;

// Kinds 13 to 15 are encoded as numbers too, but ReadSlots gives them no placeholder slot.
bool IsParamNumeric(uint32_t kind) {
    return (kind >= 1 && kind <= 6) || (kind >= 13 && kind <= 15);
}
bool IsParamLiteral(uint32_t kind) {
    return kind >= 7 && kind <= 9;
}
// These kinds hold a nested list, which may contain further segments. Kinds 10 to 12 fill the same
// placeholders as the literal kinds 7 to 9.
bool IsParamSegment(uint32_t kind) {
    return kind >= 10 && kind <= 12;
}

void LogWords(const char16_t *start, const char16_t *term) {
    // Each word prints as exactly four hex digits and a space, so eight words take 40 characters
    // and the last byte is for the terminator.
    char line[8 * 5 + 1];
    uint32_t used = 0;
    for (const char16_t *p = start; p < term; ++p) {
        snprintf(line + used, sizeof(line) - used, "%04x ", unsigned(*p));
        used += 5;
        // The second condition flushes a last line with fewer than eight words.
        if (used == 8 * 5 || p + 1 == term) {
            LogMsgA(2, "%s", line);
            used = 0;
        }
    }
    LogMsgA(2, "%s", "");
}

// Prints the whole input of the innermost open CDebugScope, not the place of the failure. The
// template is added only while a substitution is running.
void ReportBadData() {
    TextContext *context = TextContextGet();
    if (context->parserDebugDataStart && context->parserDebugDataTerm > context->parserDebugDataStart) {
        LogMsgA(2, "%s", "Text parser data string:");
        LogWords(context->parserDebugDataStart, context->parserDebugDataTerm);
    }
    if (context->substituteString) {
        LogMsgA(2, "Text parser substitute string %u:", context->substituteId);
        LogWords(context->substituteString, context->substituteString + StrLen(context->substituteString));
    }
}

// Sets the debug record for one outer walk. A walk may start inside another
// (a resolve callback encodes its result), so the outer record is restored
// rather than the walks refusing to nest.
class CDebugScope {
public:
    // The old record is saved before it is overwritten. A walk without a template also clears the
    // substitute for its duration, so a failure in it is not logged with the outer walk's
    // template.
    CDebugScope(const char16_t *data, const char16_t *term, uint32_t substituteId = 0,
                const char16_t *substitute = nullptr)
        : m_context(TextContextGet()) {
        ASSERT(data);
        ASSERT(term);
        m_start = m_context->parserDebugDataStart;
        m_term = m_context->parserDebugDataTerm;
        m_subId = m_context->substituteId;
        m_sub = m_context->substituteString;
        m_context->parserDebugDataStart = data;
        m_context->parserDebugDataTerm = term;
        m_context->substituteId = substituteId;
        m_context->substituteString = substitute;
    }
    ~CDebugScope() {
        ASSERT(m_context->parserDebugDataStart);
        ASSERT(m_context->parserDebugDataTerm);
        m_context->parserDebugDataStart = m_start;
        m_context->parserDebugDataTerm = m_term;
        m_context->substituteId = m_subId;
        m_context->substituteString = m_sub;
    }
    CDebugScope(const CDebugScope &) = delete;
    CDebugScope &operator=(const CDebugScope &) = delete;

private:
    // The destructor writes back through this same pointer, so scopes must close in the reverse
    // order of opening, as locals do.
    TextContext *m_context;
    const char16_t *m_start, *m_term;
    uint32_t m_subId;
    const char16_t *m_sub;
};

// The cursor of a walk; term is one past the last word. Nested walks take it by reference, so when
// an inner list ends, p already stands at the outer segment's next parameter. A copy gives a
// look-ahead that leaves the original in place.
struct Reader {
    const char16_t *p;
    const char16_t *term;
    bool strict;
};

// Returns false in both modes, so that callers can return its result directly. Quiet mode leaves
// no trace in the log.
bool Fail(const Reader &r, const char *condition, int line) {
    if (r.strict) {
        ReportBadData();
        ErrAssert(condition, __FILE__, line);
    }
    return false;
}

// Only for functions returning bool. In NextParam the false would turn into 0, which there means
// an end word, so that function calls Fail itself.
#define PARSE_CHECK(r, cond, text)             \
    do {                                       \
        if (!(cond))                           \
            return Fail((r), (text), __LINE__); \
    } while (0)

// A number whose value does not fit max (four or more words for a 32-bit
// value) is bad data rather than a silently wrapped value.
bool ReadNumber(Reader &r, uint64_t max, uint64_t *out) {
    // Digits come most significant first, and WORD_BIT_MORE marks each one that has another after
    // it. The loop therefore ends at the first word without that bit.
    uint64_t value = 0;
    for (;;) {
        PARSE_CHECK(r, r.p < r.term, "data < term");
        char16_t w = *r.p;
        PARSE_CHECK(r, (w & ~WORD_BIT_MORE) >= WORD_VALUE_BASE, "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        ++r.p;
        uint64_t digit = uint64_t(w & ~WORD_BIT_MORE) - WORD_VALUE_BASE;
        if (w & WORD_BIT_MORE) {
            // Tests the multiplication before doing it. The digit is compared first because
            // otherwise max / TEXT_VALUE_RADIX - digit could wrap below zero and let a large value
            // through.
            PARSE_CHECK(r, digit <= max / TEXT_VALUE_RADIX && value <= max / TEXT_VALUE_RADIX - digit,
                        "number fits its type");
            value = (value + digit) * TEXT_VALUE_RADIX;
        } else {
            // The check above keeps value at or below max, so this subtraction cannot wrap.
            PARSE_CHECK(r, digit <= max - value, "number fits its type");
            *out = value + digit;
            return true;
        }
    }
}

// Passing UINT32_MAX as the limit is what makes the narrowing cast lossless.
bool ReadNumber32(Reader &r, uint32_t *out) {
    uint64_t value;
    if (!ReadNumber(r, UINT32_MAX, &value))
        return false;
    *out = uint32_t(value);
    return true;
}

// Reads a segment's id and its optional key. Parameter kind words never carry WORD_BIT_MORE, so
// that bit on the word after the id marks a key. A small key therefore needs a leading zero digit:
// 7 is written as a zero digit with the bit set, then 7.
bool ReadHead(Reader &r, uint32_t *id, uint64_t *key) {
    if (!ReadNumber32(r, id))
        return false;
    *key = 0;
    // At the end of the data the key stays 0 and this still succeeds; the next read reports the
    // missing end word.
    if (r.p < r.term && (*r.p & WORD_BIT_MORE))
        return ReadNumber(r, UINT64_MAX, key);
    return true;
}

// Characters up to and including TERM_INTERMEDIATE.
bool SkipChars(Reader &r) {
    for (;;) {
        PARSE_CHECK(r, r.p < r.term, "data < term");
        char16_t w = *r.p;
        // Tested before the range check, because the end word itself lies below STRING_CHAR_FIRST.
        if (w == TERM_INTERMEDIATE) {
            ++r.p;
            return true;
        }
        PARSE_CHECK(r, w >= STRING_CHAR_FIRST, "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
        ++r.p;
    }
}

// The next parameter's kind (word consumed), 0 at an end word (not consumed),
// -1 for bad data.
int NextParam(Reader &r) {
    // Fail returns false, so this yields -1.
    if (!(r.p < r.term))
        return Fail(r, "data < term", __LINE__) ? 0 : -1;
    char16_t w = *r.p;
    // End and concatenation words all close the parameter list. The word stays unread because
    // ReadItem has to see which of them it is.
    if (w <= CONCAT_LITERAL)
        return 0;
    if (!(w > WORD_VALUE_BASE && w < WORD_VALUE_BASE + 16))
        return Fail(r, "IsParam(data)", __LINE__) ? 0 : -1;
    ++r.p;
    return w - WORD_VALUE_BASE;
}

// Consumes a list's end word; *ended true when it was one.
bool ReadEnd(Reader &r, bool nested, bool *ended) {
    *ended = false;
    PARSE_CHECK(r, r.p < r.term, "data < term");
    char16_t w = *r.p;
    if (w == TERM_INTERMEDIATE) {
        // An intermediate end can never be the last word, since the enclosing segment and the
        // outer list still need words after it.
        PARSE_CHECK(r, r.p + 1 < r.term, "data + 1 < term");
        PARSE_CHECK(r, nested, "data + 1 == term");
        ++r.p;
        *ended = true;
    } else if (w == TERM_FINAL) {
        // This does not look at nested. A nested list closed by TERM_FINAL passes here with the
        // reader at term, and the enclosing segment's next NextParam call then fails.
        PARSE_CHECK(r, r.p + 1 == r.term, "data + 1 == term");
        ++r.p;
        *ended = true;
    }
    return true;
}

enum ItemKind { ITEM_BAD, ITEM_END, ITEM_LITERAL, ITEM_SEGMENT };

// One list item: its end word, a literal (skipped whole) or a segment up to
// the end of its head.
ItemKind ReadItem(Reader &r, bool nested, uint32_t *id, uint64_t *key) {
    bool ended;
    if (!ReadEnd(r, nested, &ended))
        return ITEM_BAD;
    if (ended)
        return ITEM_END;
    // ReadEnd has checked that a word is present, and it consumed nothing when it found no end.
    char16_t w = *r.p;
    if (w == CONCAT_LITERAL) {
        ++r.p;
        return SkipChars(r) ? ITEM_LITERAL : ITEM_BAD;
    }
    // The separator is optional here, for the first segment or one after a literal. Between two
    // segments it is needed, because without it the second id would be read as a parameter kind of
    // the first.
    if (w == CONCAT_CODED)
        ++r.p;
    return ReadHead(r, id, key) ? ITEM_SEGMENT : ITEM_BAD;
}

enum ParamRead { PARAM_BAD, PARAM_READ, PARAM_LIST };

// A number or literal parameter's value; a segment list is left for the
// caller to walk. number (may be null) receives a numeric value.
ParamRead ReadParamValue(Reader &r, uint32_t kind, uint32_t *number) {
    uint32_t value;
    if (IsParamNumeric(kind)) {
        if (!ReadNumber32(r, &value))
            return PARAM_BAD;
        if (number)
            *number = value;
        return PARAM_READ;
    }
    if (IsParamLiteral(kind))
        return SkipChars(r) ? PARAM_READ : PARAM_BAD;
    // Nothing after the kind word has been consumed in this case.
    return PARAM_LIST;
}

// Skips a segment's parameters up to its end word; walkList walks each
// nested list.
template <typename WalkList>
bool SkipParams(Reader &r, WalkList walkList) {
    // Stops in front of the end or concatenation word, which is what the following ReadItem call
    // expects.
    for (;;) {
        int kind = NextParam(r);
        if (kind < 0)
            return false;
        if (!kind)
            return true;
        ParamRead read = ReadParamValue(r, uint32_t(kind), nullptr);
        if (read == PARAM_BAD || (read == PARAM_LIST && !walkList(r)))
            return false;
    }
}

// Walks a list's items to its end word, skipping literals; onSegment(id, key)
// walks each segment's parameters.
template <typename OnSegment>
bool WalkSegments(Reader &r, bool nested, OnSegment onSegment) {
    for (;;) {
        uint32_t id = 0;
        uint64_t key = 0;
        ItemKind item = ReadItem(r, nested, &id, &key);
        if (item == ITEM_BAD)
            return false;
        if (item == ITEM_END)
            return true;
        if (item == ITEM_SEGMENT && !onSegment(id, key))
            return false;
    }
}

// The nested walks recurse through the lambda, so call depth follows the nesting depth of the
// data.
bool ValidateList(Reader &r, bool nested) {
    return WalkSegments(r, nested, [&](uint32_t, uint64_t) {
        return SkipParams(r, [](Reader &inner) { return ValidateList(inner, true); });
    });
}

// ids may be null (a look-ahead that keeps nothing).
bool CollectList(Reader &r, bool nested, TArray<uint32_t> *ids, bool *containsSegment) {
    // Nested lists are walked before the id is added, so inner ids come before outer ones. In 5
    // containing 7, only 7 is added, because 5 cannot be expanded while its parameter still holds
    // a segment. Repeated segments give repeated ids.
    return WalkSegments(r, nested, [&](uint32_t id, uint64_t) {
        if (containsSegment)
            *containsSegment = true;
        bool resolved = true;
        bool walked = SkipParams(r, [&](Reader &inner) {
            bool innerSegment = false;
            if (!CollectList(inner, true, ids, &innerSegment))
                return false;
            // One nested segment in any parameter is enough to hold this id back, even when the
            // other parameters are plain text.
            if (innerSegment)
                resolved = false;
            return true;
        });
        if (!walked)
            return false;
        if (resolved && ids)
            ids->Add(id);
        return true;
    });
}

bool FindKeyList(Reader &r, bool nested, uint32_t stringId, uint64_t *key) {
    return WalkSegments(r, nested, [&](uint32_t id, uint64_t segKey) {
        // Overwrites on every match, in reading order, with a segment handled before those nested
        // in it. A later match without a key therefore sets the result back to 0.
        if (id == stringId)
            *key = segKey;
        return SkipParams(r, [&](Reader &inner) { return FindKeyList(inner, true, stringId, key); });
    });
}

// What fills each placeholder of a segment: slots 1..6 numbers, 7..9 texts.
struct Slots {
    // Index 0 stays unused, because parameter kinds start at 1.
    bool set[10];
    uint32_t kind[10];
    uint32_t number[10];
    // Points into the walked input, just after the kind word; nothing is copied, so the input must
    // outlive the slots.
    const char16_t *words[10];
};

// Only set is initialized; the other arrays may be read only for slots marked as set. Like
// SkipParams, this leaves the reader at the word that closes the parameters.
bool ReadSlots(Reader &r, Slots *slots) {
    for (uint32_t i = 0; i < 10; ++i)
        slots->set[i] = false;
    for (;;) {
        int kind = NextParam(r);
        if (kind < 0)
            return false;
        if (!kind)
            return true;
        uint32_t k = uint32_t(kind);
        // Maps list kinds 10, 11 and 12 to the text slots 7, 8 and 9.
        uint32_t slot = IsParamSegment(k) ? k - 3 : k;
        const char16_t *start = r.p;
        uint32_t number = 0;
        ParamRead read = ReadParamValue(r, k, &number);
        // Here the list is only walked to move past it; ExpandSlot reads it again from start.
        if (read == PARAM_BAD || (read == PARAM_LIST && !CollectList(r, true, nullptr, nullptr)))
            return false;
        // The first parameter for a slot wins and later ones are read but dropped. Kinds 13 to 15
        // fail the bound and are dropped as well.
        if (slot < 10 && !slots->set[slot]) {
            slots->set[slot] = true;
            slots->kind[slot] = k;
            slots->number[slot] = number;
            slots->words[slot] = start;
        }
    }
}

// Entry i belongs to slot i + 1. The closing percent sign is part of the hashed text, so a longer
// name such as num12 is not taken for num1.
const uint32_t *PlaceholderHashes() {
    static const uint32_t s_hashes[9] = {
        StrHashI(u"num1%", 5), StrHashI(u"num2%", 5), StrHashI(u"num3%", 5),
        StrHashI(u"num4%", 5), StrHashI(u"num5%", 5), StrHashI(u"num6%", 5),
        StrHashI(u"str1%", 5), StrHashI(u"str2%", 5), StrHashI(u"str3%", 5),
    };
    return s_hashes;
}

void AddText(TArray<char16_t> *dest, const char *text) {
    while (*text)
        dest->Add(char16_t(*text++));
}

void ExpandNumber(TArray<char16_t> *dest, uint32_t number) {
    // A 32-bit number has at most ten digits, so the buffer has room for them and the terminator.
    char digits[12];
    int count = snprintf(digits, sizeof(digits), "%u", number);
    for (int i = 0; i < count; ++i) {
        uint32_t digit = uint32_t(digits[i] - '0');
        ASSERT(digit < 10);
        dest->Add(char16_t(u'0' + digit));
        int after = count - 1 - i;
        // Counts the digits still to come, so groups form from the right: in 1234567 six digits
        // follow the 1 and three follow the 4, giving 1[sep]234[sep]567.
        if (after > 0 && after % 3 == 0)
            AddText(dest, "[sep]");
    }
    // Only exactly 1 takes the singular tag; 0 takes the plural one.
    AddText(dest, number == 1 ? "[sing]" : "[plur]");
}

// Call only for a set slot, after ReadSlots has walked all parameters. That walk proved that each
// end word exists, which is why the loops here run without checking term.
bool ExpandSlot(Reader &r, const Slots &slots, uint32_t slot, TArray<char16_t> *dest) {
    uint32_t kind = slots.kind[slot];
    if (IsParamNumeric(kind)) {
        ExpandNumber(dest, slots.number[slot]);
        return true;
    }
    const char16_t *p = slots.words[slot];
    if (IsParamLiteral(kind)) {
        while (*p != TERM_INTERMEDIATE)
            dest->Add(*p++);
        return true;
    }
    // By now a list of literal items.
    for (;;) {
        if (*p == TERM_INTERMEDIATE)
            return true;
        // A segment here would mean that the caller expanded a string whose parameters were not
        // yet resolved.
        if (*p != CONCAT_LITERAL)
            return Fail(r, "*data == CONCAT_LITERAL", __LINE__);
        for (++p; *p != TERM_INTERMEDIATE; ++p)
            dest->Add(*p);
        // Steps over this literal's own end word. The next word is either another literal or the
        // end of the whole list.
        ++p;
    }
}

// Appends the template text with its placeholders filled in. A placeholder that is unknown, or
// whose slot is not set, produces nothing.
bool Expand(Reader &r, const char16_t *templ, const Slots &slots, TArray<char16_t> *dest) {
    const uint32_t *hashes = PlaceholderHashes();
    const char16_t *t = templ;
    for (;;) {
        char16_t c = *t;
        if (!c)
            return true;
        if (c != u'%') {
            dest->Add(c < STRING_CHAR_FIRST ? TEXT_CHAR_INVALID : c);
            ++t;
            continue;
        }
        // Must come before the search for a closing sign, which would otherwise take the pair as a
        // placeholder with an empty name.
        if (t[1] == u'%') {
            dest->Add(u'%');
            t += 2;
            continue;
        }
        const char16_t *close = StrChr(t + 1, u'%');
        // A percent sign without a partner drops the rest of the template, and this does not count
        // as an error.
        if (!close)
            return true;
        uint32_t hash = StrHashI(t + 1, 5);
        for (uint32_t i = 0; i < 9; ++i) {
            if (hashes[i] == hash && slots.set[i + 1]) {
                if (!ExpandSlot(r, slots, i + 1, dest))
                    return false;
                break;
            }
        }
        t = close + 1;
    }
}

// Passed by reference through all nesting levels, so nested output lands in dest at the right
// place and all ids gather in one array.
struct SubstState {
    uint32_t stringId;
    const char16_t *templ;
    TArray<char16_t> *dest;
    TArray<uint32_t> *ids;
};

// Walks a list's items to its end word, copying the end word and literals to
// dest; onSegment(itemStart, id) handles each segment after its head.
template <typename OnSegment>
bool CopyItems(Reader &r, bool nested, TArray<char16_t> *dest, OnSegment onSegment) {
    for (;;) {
        // Taken before ReadItem, so for a segment it includes a leading CONCAT_CODED.
        const char16_t *itemStart = r.p;
        uint32_t id = 0;
        uint64_t key = 0;
        ItemKind item = ReadItem(r, nested, &id, &key);
        if (item == ITEM_BAD)
            return false;
        if (item == ITEM_END) {
            dest->Add(*itemStart);
            return true;
        }
        if (item == ITEM_LITERAL) {
            dest->AddRange(itemStart, uint32_t(r.p - itemStart));
            continue;
        }
        // The segment's head is not copied here, because a substitution may replace the whole
        // item.
        if (!onSegment(itemStart, id))
            return false;
    }
}

// Copies one parameter, kind word and value, as it stands; copyList walks a
// segment list.
template <typename CopyList>
bool CopyParam(Reader &r, uint32_t kind, TArray<char16_t> *dest, CopyList copyList) {
    dest->Add(char16_t(WORD_VALUE_BASE + kind));
    const char16_t *start = r.p;
    ParamRead read = ReadParamValue(r, kind, nullptr);
    if (read == PARAM_BAD)
        return false;
    if (read == PARAM_LIST)
        return copyList(r);
    // The kind word is already written, so only the value is added. For a list, copyList has to
    // write the content and its end word.
    dest->AddRange(start, uint32_t(r.p - start));
    return true;
}

// Replaces each ready segment of the wanted id by one literal item and copies everything else. The
// two flags tell the enclosing segment whether this list still holds a segment and whether a
// segment directly in it was replaced.
bool SubstList(Reader &r, bool nested, SubstState &s, bool *unresolved, bool *resolvedSome) {
    return CopyItems(r, nested, s.dest, [&](const char16_t *itemStart, uint32_t id) {
        // Saved now because reading the parameters moves r.p, while a kept segment needs its head
        // copied first.
        const char16_t *headEnd = r.p;
        bool ready = false;
        if (id == s.stringId) {
            // Looks through the parameters on a copy, so that r can read them again for either
            // outcome.
            Reader look = r;
            bool hasSegment = false;
            if (!SkipParams(look, [&](Reader &inner) { return CollectList(inner, true, nullptr, &hasSegment); }))
                return false;
            ready = !hasSegment;
        }
        if (ready) {
            Slots slots;
            if (!ReadSlots(r, &slots))
                return false;
            // The literal replaces the item from itemStart on, so a leading CONCAT_CODED
            // disappears; a literal needs no separator in front.
            s.dest->Add(CONCAT_LITERAL);
            if (!Expand(r, s.templ, slots, s.dest))
                return false;
            s.dest->Add(TERM_INTERMEDIATE);
            *resolvedSome = true;
            return true;
        }
        *unresolved = true;
        s.dest->AddRange(itemStart, uint32_t(headEnd - itemStart));
        bool allResolved = true;
        bool some = false;
        for (;;) {
            int kind = NextParam(r);
            if (kind < 0)
                return false;
            if (!kind)
                break;
            bool copied = CopyParam(r, uint32_t(kind), s.dest, [&](Reader &inner) {
                bool innerUnresolved = false;
                bool innerResolved = false;
                if (!SubstList(inner, true, s, &innerUnresolved, &innerResolved))
                    return false;
                if (innerUnresolved)
                    allResolved = false;
                if (innerResolved)
                    some = true;
                return true;
            });
            if (!copied)
                return false;
        }
        // Requests an id only in the pass that makes its segment ready. If 5 holds 7 and 8,
        // replacing 7 requests nothing, and replacing 8 afterwards requests 5. Without the some
        // test, a segment that was ready before this pass would be requested again.
        if (allResolved && some)
            s.ids->Add(id);
        return true;
    });
}

bool ResolveList(Reader &r, bool nested, uint32_t firstKind, uint32_t lastKind, TextResolveFunc callback,
                 TArray<char16_t> *dest) {
    return CopyItems(r, nested, dest, [&](const char16_t *itemStart, uint32_t) {
        dest->AddRange(itemStart, uint32_t(r.p - itemStart));
        for (;;) {
            int kind = NextParam(r);
            if (kind < 0)
                return false;
            if (!kind)
                return true;
            uint32_t k = uint32_t(kind);
            // Numbers outside the range fall through and are copied unchanged.
            if (IsParamNumeric(k) && k >= firstKind && k <= lastKind) {
                uint32_t number;
                if (!ReadNumber32(r, &number))
                    return false;
                const char16_t *result = callback(number);
                if (result) {
                    // The place within the range is kept: a number of kind firstKind + 1 becomes
                    // the second coded kind.
                    dest->Add(char16_t(WORD_VALUE_BASE + TEXT_PARAM_CODED1 + (k - firstKind)));
                    // StrLen stops at the result's zero TERM_FINAL, which must not be copied into
                    // the middle of a string. The TERM_INTERMEDIATE added below closes the nested
                    // list instead.
                    dest->AddRange(result, StrLen(result));
                } else {
                    // Without a result the parameter becomes an empty literal, so its placeholder
                    // expands to nothing.
                    dest->Add(char16_t(WORD_VALUE_BASE + TEXT_PARAM_STR1 + (k - firstKind)));
                }
                dest->Add(TERM_INTERMEDIATE);
                continue;
            }
            bool copied = CopyParam(r, k, dest, [&](Reader &inner) {
                return ResolveList(inner, true, firstKind, lastKind, callback, dest);
            });
            if (!copied)
                return false;
        }
    });
}

}  // namespace

const char16_t *TextCodedTerm(const char16_t *codedString) {
    // Works because TERM_FINAL is the zero word, and in a valid string neither number words nor
    // literal characters can be zero.
    return codedString + StrLen(codedString) + 1;
}

const char16_t *CParser::Validate(const char16_t *data, const char16_t *term, bool strict) {
    CDebugScope scope(data, term);
    Reader r{data, term, strict};
    // The top list can end only at a TERM_FINAL that is the last word, so success always leaves
    // r.p equal to term.
    if (!ValidateList(r, false))
        return nullptr;
    return r.p;
}

const char16_t *CParser::CollectIds(const char16_t *data, const char16_t *term, TArray<uint32_t> *ids) {
    CDebugScope scope(data, term);
    Reader r{data, term, true};
    CollectList(r, false, ids, nullptr);
    return r.p;
}

uint64_t CParser::FindKey(const char16_t *data, const char16_t *term, uint32_t stringId) {
    CDebugScope scope(data, term);
    Reader r{data, term, true};
    uint64_t key = 0;
    FindKeyList(r, false, stringId, &key);
    return key;
}

void CParser::Substitute(const char16_t *data, const char16_t *term, uint32_t stringId, const char16_t *templ,
                         TArray<char16_t> *dest, TArray<uint32_t> *ids) {
    CDebugScope scope(data, term, stringId, templ);
    Reader r{data, term, true};
    SubstState s{stringId, templ, dest, ids};
    // Needed by the recursion only; at the top level there is no enclosing segment to act on them.
    bool unresolved = false;
    bool resolved = false;
    SubstList(r, false, s, &unresolved, &resolved);
}

void CParser::ResolveParams(const char16_t *data, const char16_t *term, uint32_t firstKind, uint32_t lastKind,
                            TextResolveFunc callback, TArray<char16_t> *dest) {
    // A range of at most three kinds keeps k - firstKind within 0 to 2, matching the three literal
    // and three list kinds it is added to.
    ASSERT(firstKind && firstKind <= lastKind && lastKind - firstKind < 3);
    CDebugScope scope(data, term);
    Reader r{data, term, true};
    ResolveList(r, false, firstKind, lastKind, callback, dest);
}
