/*
 * Steps through a block of back-to-back strings one call at a time, with one template serving both
 * character widths, and never reads at or past end.
 */
#include "base/services/strblock.h"

namespace {

template <class Char>
const Char *Next(const Char **cursor, const Char *end) {
    const Char *start = *cursor;
    for (const Char *p = start; p < end; ++p) {
        if (!*p) {
            *cursor = p + 1;
            return start;
        }
    }
    return nullptr;
}

}  // namespace

const char16_t *StrBlockNext(const char16_t **cursor, const char16_t *end) {
    return Next(cursor, end);
}

const char *StrBlockNextA(const char **cursor, const char *end) {
    return Next(cursor, end);
}
