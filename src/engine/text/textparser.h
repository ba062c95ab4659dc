// Walks over coded strings. Every walk follows the word grammar; in asserting
// mode broken data is printed to the log and then fails an assertion naming
// the broken condition.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/text/textapi.h"

class CParser {
public:
    // Position after the last word read; null in quiet mode (strict false)
    // when the data is invalid. Valid exactly when the result equals term.
    static const char16_t *Validate(const char16_t *data, const char16_t *term, bool strict);
    // Appends the ids of the segments without unresolved nested segments.
    static const char16_t *CollectIds(const char16_t *data, const char16_t *term, TArray<uint32_t> *ids);
    // Key of the last segment with this id; 0 when none or no key.
    static uint64_t FindKey(const char16_t *data, const char16_t *term, uint32_t stringId);
    // Replaces the ready segments of stringId by the expansion of the
    // template; appends the ids to request next.
    static void Substitute(const char16_t *data, const char16_t *term, uint32_t stringId, const char16_t *templ,
                           TArray<char16_t> *dest, TArray<uint32_t> *ids);
    // Copy in which numbers of kinds firstKind..lastKind become nested strings.
    static void ResolveParams(const char16_t *data, const char16_t *term, uint32_t firstKind, uint32_t lastKind,
                              TextResolveFunc callback, TArray<char16_t> *dest);
};

// One past the terminating TERM_FINAL.
const char16_t *TextCodedTerm(const char16_t *codedString);
