// Localised text. Texts travel as coded strings: zero-terminated arrays of
// 16-bit words naming strings of the string files by id, with the parameters
// that fill them. Encoding builds them (into per-thread buffers valid until
// the thread's next TextFlushBuffers, or into caller-owned arrays); decoding
// loads the strings of the current language, expands them and applies the
// language's grammatical fix-ups, answering through a callback.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

// One word of a coded string; a coded string is a pointer to its first word.
using CodedString = char16_t;

// Reserved words of a coded string.
inline constexpr char16_t TERM_FINAL = 0;          // end of the whole coded string
inline constexpr char16_t TERM_INTERMEDIATE = 1;   // end of a nested list, literal parameter or literal item
inline constexpr char16_t CONCAT_CODED = 2;        // a further segment follows
inline constexpr char16_t CONCAT_LITERAL = 3;      // a literal item follows
inline constexpr char16_t STRING_CHAR_FIRST = 10;  // lowest text character (line feed)
inline constexpr char16_t WORD_VALUE_BASE = 0x100; // value of digit 0
inline constexpr char16_t WORD_BIT_MORE = 0x8000;  // on every digit word of a number but its last
inline constexpr uint32_t TEXT_VALUE_RADIX = 0x7F00;

// Parameter kinds.
enum : uint32_t {
    TEXT_PARAM_NONE = 0,
    TEXT_PARAM_NUM1 = 1,  // numbers for %num1% .. %num6%
    TEXT_PARAM_NUM6 = 6,
    TEXT_PARAM_STR1 = 7,  // literal texts for %str1% .. %str3%
    TEXT_PARAM_STR3 = 9,
    TEXT_PARAM_CODED1 = 10,  // nested coded strings for %str1% .. %str3%
    TEXT_PARAM_CODED3 = 12,
    TEXT_PARAM_ID1 = 13,  // numbers resolved into nested strings by TextResolveParams
    TEXT_PARAM_ID3 = 15,
};

// Languages (table rows of the fix-ups use LANGUAGES for "any").
inline constexpr uint32_t LANGUAGES = 18;
enum : uint32_t {
    TEXT_LANGUAGE_ENGLISH = 0,
    TEXT_LANGUAGE_KOREAN = 1,
    TEXT_LANGUAGE_FRENCH = 2,
    TEXT_LANGUAGE_GERMAN = 3,
    TEXT_LANGUAGE_ITALIAN = 4,
    TEXT_LANGUAGE_SPANISH = 5,
};
// Used by requests when the chosen language has no string files.
inline constexpr uint32_t TEXT_LANGUAGE_DEFAULT = TEXT_LANGUAGE_ENGLISH;
inline constexpr uint32_t TEXT_STRINGS_PER_FILE = 1024;

struct TextRequest;
using TextResultFunc = void (*)(uintptr_t param, const char16_t *text);
using TextDownloadFunc = void (*)(uint32_t fileId);
using TextResolveFunc = const char16_t *(*)(uint32_t number);

// Encoding. Parameter lists are (uint32_t kind, value) pairs ended by a kind
// of 0; values are uint32_t for number kinds, const char16_t * text for the
// literal kinds and const char16_t * coded strings for the nested kinds.
// Results of the functions without To stay valid until TextFlushBuffers.
const char16_t *TextEncodeId(uint32_t stringId);
// The same, as the word a frame takes for its create parameter.
inline uintptr_t TextEncodeIdParam(uint32_t stringId) {
    return reinterpret_cast<uintptr_t>(TextEncodeId(stringId));
}
const char16_t *TextEncode(uint32_t stringId, ...);
const char16_t *TextEncodeIdTo(TArray<char16_t> *buffer, uint32_t stringId);
const char16_t *TextEncodeTo(TArray<char16_t> *buffer, uint32_t stringId, ...);
// The first segment's id and key with new parameters.
const char16_t *TextEncodeCodedId(const CodedString *codedString, ...);
const char16_t *TextAppendIdTo(TArray<char16_t> *buffer, uint32_t stringId);
const char16_t *TextAppendTo(TArray<char16_t> *buffer, uint32_t stringId, ...);
const char16_t *TextAppendCodedTo(TArray<char16_t> *buffer, const CodedString *codedString);
const char16_t *TextConcatCoded(const CodedString *existing, const CodedString *codedString);
const char16_t *TextConcatId(const CodedString *existing, uint32_t stringId);
const char16_t *TextConcat(const CodedString *existing, uint32_t stringId, ...);
// Appends a literal item (text shown as it is, words of 10 and up only).
const char16_t *TextConcatLiteral(const CodedString *existing, const char16_t *literal);
// Numbers of kinds firstKind..lastKind (at most three) become nested strings
// of kinds 10.. (the callback's result) or empty literals (a null result).
const char16_t *TextResolveParams(const CodedString *codedString, uint32_t firstKind, uint32_t lastKind,
                                  TextResolveFunc callback);
// Makes text from players or servers fit to be a literal parameter, in
// place: the words 1..9 end or break one (the encoders assert on them), so a
// tab becomes a space and the others are dropped. Returns how many words
// were changed.
uint32_t TextCleanLiteral(char16_t *text);
// Quiet check of text that claims to be coded (received from servers).
bool TextValidateCoded(const char16_t *words);
void TextFlushBuffers();
// bits: count bits, set for strings stored enciphered (kept by pointer).
void TextSetEncryptedIds(uint32_t count, const uint32_t *bits);

// Decoding. The callback runs once on this thread, inside TextDecode when all
// strings are cached, else inside a later TextUpdate; the text is valid during
// the call only. A string that cannot be had (bad or unreadable file data, an
// id beyond the registered files) completes the request with the empty text.
TextRequest *TextDecode(const CodedString *codedString, TextResultFunc resultFunc, uintptr_t param);
void TextDecodeCancel(TextResultFunc resultFunc, uintptr_t param);
void TextUpdate(uint32_t elapsedMs);
// Requests of this thread still waiting for their strings (cancelled ones
// included until TextUpdate recycles them).
uint32_t TextGetPendingCount();
void TextSetDownloadFunc(TextDownloadFunc func, uint32_t stringsPerFile);
void TextSetFileIds(uint32_t language, uint32_t count, const char16_t *const *paths);
void TextSetLanguage(uint32_t language);
uint32_t TextGetLanguage();
void TextSetSex(uint32_t sex);

// Download function that asks the file client for a missing string file.
void TextDownloadWithFileClient(uint32_t fileId);
