/*
 * Builds coded strings as arrays of 16-bit words: a string id, then pairs of parameter kind and
 * value, then a terminator, with more segments or a literal joined on behind. Functions that take
 * a buffer write into the caller's array, the others into one lent by the text context, and the
 * returned pointer points into whichever was used. BeginSegment must run before a segment's words
 * and EndString after them: the first turns the old terminator into a join word, the second adds
 * the new one.
 */
#include <cstdarg>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/textint.h"
#include "engine/text/textparser.h"

// Writes the number in base TEXT_VALUE_RADIX, highest digit first. WORD_VALUE_BASE keeps digits
// clear of the control words, and WORD_BIT_MORE marks every digit but the last. With the radix at
// 32512, 40000 has the digits 1 and 7488 and becomes 0x8101 0x1E40.
void TextWriteNumber(TArray<char16_t> *dest, uint32_t value) {
    if (value >= TEXT_VALUE_RADIX) {
        uint64_t power = TEXT_VALUE_RADIX;
        while (value / power >= TEXT_VALUE_RADIX)
            power *= TEXT_VALUE_RADIX;
        for (; power >= TEXT_VALUE_RADIX; power /= TEXT_VALUE_RADIX)
            dest->Add(char16_t((value / power) % TEXT_VALUE_RADIX + WORD_VALUE_BASE + WORD_BIT_MORE));
    }
    dest->Add(char16_t(value % TEXT_VALUE_RADIX + WORD_VALUE_BASE));
}

namespace {

bool IsNumericKind(uint32_t kind) {
    return (kind >= 1 && kind <= 6) || (kind >= 13 && kind <= 15);
}

// An empty buffer gets no join word. Otherwise the terminator is overwritten in place, so the
// buffer must hold a finished string.
void BeginSegment(TArray<char16_t> *buffer) {
    if (buffer->Count()) {
        ASSERTMSG(*buffer->Top() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
        *buffer->Top() = CONCAT_CODED;
    }
}

void EndString(TArray<char16_t> *buffer) {
    ASSERTMSG(buffer->Count(), "m_buffer->Count()");
    ASSERTMSG(*buffer->Top() != TERM_FINAL, "*m_buffer->Top() != TERM_FINAL");
    ASSERTMSG(*buffer->Top() != CONCAT_CODED, "*m_buffer->Top() != CONCAT_CODED");
    ASSERTMSG(*buffer->Top() != CONCAT_LITERAL, "*m_buffer->Top() != CONCAT_LITERAL");
    buffer->Add(TERM_FINAL);
}

// Validates the whole buffer, earlier segments included, before handing out a pointer that a later
// change to the buffer can make stale.
const char16_t *Checked(TArray<char16_t> *buffer) {
    const char16_t *term = buffer->Term();
    ASSERTMSG(CParser::Validate(buffer->Ptr(), term, true) == term, "CParser::Validate(result, term, true) == term");
    return buffer->Ptr();
}

// Replaces an id marked in the context's bit table by 0 and logs it. Id 37 is bit 5 of word 1; ids
// at or past strCount have no bit and pass through.
uint32_t CheckEncrypted(TextContext *context, uint32_t stringId) {
    if (context->encryptedBits && stringId < context->strCount &&
        ((context->encryptedBits[stringId >> 5] >> (stringId & 31)) & 1)) {
        LogMsg(2, u"Text: Encoding encrypted string (%u). Check this string's security field.", stringId);
        return 0;
    }
    return stringId;
}

// Reads kind and value pairs until a kind of 0, so each argument list has to end in 0. The kind
// alone decides which type va_arg reads next; a value of another type is undefined behaviour.
void EncodeParams(TArray<char16_t> *buffer, va_list args) {
    for (;;) {
        uint32_t kind = va_arg(args, uint32_t);
        if (!kind)
            return;
        ASSERTMSG(kind < 16, "kind < 16");
        buffer->Add(char16_t(WORD_VALUE_BASE + kind));
        if (kind >= TEXT_PARAM_STR1 && kind <= TEXT_PARAM_STR3) {
            const char16_t *string = va_arg(args, const char16_t *);
            ASSERTMSG(string, "string");
            for (; *string; ++string) {
                // Unescaped, these characters would act as fix-ups or escapes in the expanded
                // text.
                if (*string == u'[' || *string == u'\\' || *string == u']')
                    buffer->Add(u'\\');
                buffer->Add(*string);
            }
            buffer->Add(TERM_INTERMEDIATE);
        } else if (kind >= TEXT_PARAM_CODED1 && kind <= TEXT_PARAM_CODED3) {
            const char16_t *codedString = va_arg(args, const char16_t *);
            ASSERTMSG(codedString, "codedString");
            // StrLen leaves out the inner terminator, which would end the outer string early.
            buffer->AddRange(codedString, StrLen(codedString));
            buffer->Add(TERM_INTERMEDIATE);
        } else {
            ASSERT(IsNumericKind(kind));
            TextWriteNumber(buffer, va_arg(args, uint32_t));
        }
    }
}

// One segment appended to buffer (empty or holding a valid string).
const char16_t *EncodeSegment(TArray<char16_t> *buffer, uint32_t stringId, va_list args) {
    BeginSegment(buffer);
    TextWriteNumber(buffer, CheckEncrypted(TextContextGet(), stringId));
    EncodeParams(buffer, args);
    EndString(buffer);
    return Checked(buffer);
}

// Turns an empty parameter list into a va_list; the caller still passes the closing 0.
const char16_t *EncodeSegmentNoParams(TArray<char16_t> *buffer, uint32_t stringId, ...) {
    va_list args;
    va_start(args, stringId);
    const char16_t *result = EncodeSegment(buffer, stringId, args);
    va_end(args);
    return result;
}

void AssertEmptyOrValid(const TArray<char16_t> *buffer) {
    ASSERTMSG(!buffer->Count() || CParser::Validate(buffer->Ptr(), buffer->Term(), true) == buffer->Term(),
              "!buffer->Count() || CParser::Validate(buffer, term, true) == term");
}

void AssertCoded(const char16_t *codedString) {
    ASSERTMSG(codedString, "codedString");
    ASSERTMSG(codedString[0], "codedString[0]");
    ASSERTMSG(CParser::Validate(codedString, TextCodedTerm(codedString), true) == TextCodedTerm(codedString),
              "CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true )");
}

// A fresh thread buffer holding existing (empty or valid) with its terminator.
TArray<char16_t> *CopyExisting(const char16_t *existing) {
    ASSERTMSG(existing, "existing");
    const char16_t *existingTerm = TextCodedTerm(existing);
    ASSERTMSG(!existing[0] || (CParser::Validate(existing, existingTerm, true) == existingTerm),
              "!existing[0] || (CParser::Validate(existing, existingTerm, true ) == existingTerm)");
    // This buffer is separate from those lent before it, so existing may be the result of an
    // earlier encode.
    TArray<char16_t> *buffer = TextBufferGet(TextContextGet());
    buffer->Clear();
    // existingTerm lies one past the terminator, so the copy includes it and BeginSegment finds it
    // on top.
    if (existing[0])
        buffer->AddRange(existing, uint32_t(existingTerm - existing));
    return buffer;
}

// codedString must not point into buffer, because BeginSegment overwrites the terminator before
// StrLen looks for it.
void AppendCoded(TArray<char16_t> *buffer, const char16_t *codedString) {
    AssertCoded(codedString);
    BeginSegment(buffer);
    buffer->AddRange(codedString, StrLen(codedString));
    EndString(buffer);
}

// Copies one number's words (the first segment's id or key).
const char16_t *CopyNumberWords(TArray<char16_t> *buffer, const char16_t *p) {
    for (;;) {
        char16_t value = *p++;
        ASSERTMSG((value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE, "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        buffer->Add(value);
        if (!(value & WORD_BIT_MORE))
            return p;
    }
}

}  // namespace

const char16_t *TextEncodeId(uint32_t stringId) {
    return TextEncode(stringId, 0);
}

const char16_t *TextEncode(uint32_t stringId, ...) {
    TArray<char16_t> *buffer = TextBufferGet(TextContextGet());
    buffer->Clear();
    va_list args;
    va_start(args, stringId);
    const char16_t *result = EncodeSegment(buffer, stringId, args);
    va_end(args);
    return result;
}

const char16_t *TextEncodeIdTo(TArray<char16_t> *buffer, uint32_t stringId) {
    return TextEncodeTo(buffer, stringId, 0);
}

const char16_t *TextEncodeTo(TArray<char16_t> *buffer, uint32_t stringId, ...) {
    ASSERT(buffer);
    buffer->Clear();
    va_list args;
    va_start(args, stringId);
    const char16_t *result = EncodeSegment(buffer, stringId, args);
    va_end(args);
    return result;
}

const char16_t *TextEncodeCodedId(const char16_t *codedString, ...) {
    ASSERTMSG(codedString, "codedString");
    TArray<char16_t> *buffer = TextBufferGet(TextContextGet());
    buffer->Clear();
    const char16_t *p = CopyNumberWords(buffer, codedString);
    // A second number starting with WORD_BIT_MORE is the key; a parameter kind is below 16 and
    // needs no such bit. What follows is dropped. The id does not go through CheckEncrypted, so a
    // marked id is kept.
    if (*p & WORD_BIT_MORE)
        CopyNumberWords(buffer, p);
    va_list args;
    va_start(args, codedString);
    EncodeParams(buffer, args);
    va_end(args);
    EndString(buffer);
    return Checked(buffer);
}

const char16_t *TextAppendIdTo(TArray<char16_t> *buffer, uint32_t stringId) {
    return TextAppendTo(buffer, stringId, 0);
}

const char16_t *TextAppendTo(TArray<char16_t> *buffer, uint32_t stringId, ...) {
    ASSERT(buffer);
    AssertEmptyOrValid(buffer);
    va_list args;
    va_start(args, stringId);
    const char16_t *result = EncodeSegment(buffer, stringId, args);
    va_end(args);
    return result;
}

const char16_t *TextAppendCodedTo(TArray<char16_t> *buffer, const char16_t *codedString) {
    ASSERT(buffer);
    AssertEmptyOrValid(buffer);
    AppendCoded(buffer, codedString);
    return Checked(buffer);
}

const char16_t *TextConcatCoded(const char16_t *existing, const char16_t *codedString) {
    TArray<char16_t> *buffer = CopyExisting(existing);
    AppendCoded(buffer, codedString);
    return Checked(buffer);
}

const char16_t *TextConcatId(const char16_t *existing, uint32_t stringId) {
    return TextConcat(existing, stringId, 0);
}

const char16_t *TextConcat(const char16_t *existing, uint32_t stringId, ...) {
    TArray<char16_t> *buffer = CopyExisting(existing);
    va_list args;
    va_start(args, stringId);
    const char16_t *result = EncodeSegment(buffer, stringId, args);
    va_end(args);
    return result;
}

const char16_t *TextConcatLiteral(const char16_t *existing, const char16_t *literal) {
    ASSERTMSG(literal, "literal");
    TArray<char16_t> *buffer = CopyExisting(existing);
    // Unlike a segment, a literal needs its join word even as the first item.
    if (buffer->Count())
        *buffer->Top() = CONCAT_LITERAL;
    else
        buffer->Add(CONCAT_LITERAL);
    for (; *literal; ++literal) {
        ASSERTMSG(*literal >= STRING_CHAR_FIRST, "*literal >= STRING_CHAR_FIRST");
        buffer->Add(*literal);
    }
    buffer->Add(TERM_INTERMEDIATE);
    buffer->Add(TERM_FINAL);
    return Checked(buffer);
}

const char16_t *TextResolveParams(const char16_t *codedString, uint32_t firstKind, uint32_t lastKind,
                                  TextResolveFunc callback) {
    ASSERTMSG(codedString, "codedString");
    ASSERT(callback);
    TArray<char16_t> *buffer = TextBufferGet(TextContextGet());
    buffer->Clear();
    CParser::ResolveParams(codedString, TextCodedTerm(codedString), firstKind, lastKind, callback, buffer);
    // The callback's text can break the string, and string 0 is then returned instead. The buffer
    // is cleared first because EncodeSegment expects it empty or valid.
    if (CParser::Validate(buffer->Ptr(), buffer->Term(), false) != buffer->Term()) {
        buffer->Clear();
        return EncodeSegmentNoParams(buffer, 0, 0);
    }
    return buffer->Ptr();
}

// Edits in place: out never gets ahead of in, so no unread character is lost. Tabs become spaces,
// other characters below STRING_CHAR_FIRST vanish, and both count as changed.
uint32_t TextCleanLiteral(char16_t *text) {
    ASSERT(text);
    uint32_t changed = 0;
    char16_t *out = text;
    for (const char16_t *in = text; *in; ++in) {
        if (*in >= STRING_CHAR_FIRST) {
            *out++ = *in;
            continue;
        }
        ++changed;
        if (*in == u'\t')
            *out++ = u' ';
    }
    *out = 0;
    return changed;
}

bool TextValidateCoded(const char16_t *words) {
    // The first word must be a number, which turns away an empty string and one that begins with a
    // literal. The mask also catches a word such as 0x8001, whose low bits are a control word.
    if (!words || (words[0] & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
        return false;
    const char16_t *term = TextCodedTerm(words);
    return CParser::Validate(words, term, false) == term;
}
