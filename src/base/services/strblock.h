// Walking blocks of back-to-back zero-terminated strings.
#pragma once

// The string at *cursor when its terminator lies before `end` (the cursor
// then moves past it); null, cursor unchanged, otherwise.
const char16_t *StrBlockNext(const char16_t **cursor, const char16_t *end);
const char *StrBlockNextA(const char **cursor, const char *end);
