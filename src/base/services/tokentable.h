// Fixed, case-insensitive map from 16-bit tokens to values that can also
// recognise a token at the start of a text. Token texts are the caller's and
// must outlive the table.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

struct TokenPair {
    const char16_t *token;
    int32_t value;
};

struct TokenSlot {
    const char16_t *token;  // null = empty
    int32_t value;
    uint32_t hash;
    uint32_t length;
};

struct CTokenTable {
    TArray<TokenSlot> slots;
    uint32_t m_hashLength = 0;  // only this many leading characters are hashed
    uint32_t mask = 0;
};

void TokenTableInit(CTokenTable *table, uint32_t count, const TokenPair *pairs);
bool TokenTableMatchPrefix(const CTokenTable *table, const char16_t **cursor, int32_t *out);
bool TokenTableFind(const CTokenTable *table, const char16_t *text, int32_t *out);
