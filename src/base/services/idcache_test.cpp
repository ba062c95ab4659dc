/*
 * Checks the id set's growth rule, duplicate handling and clearing, then the token table's prefix
 * and whole matching.
 */
#include "base/services/idcache.h"
#include "base/services/tokentable.h"

#include <gtest/gtest.h>

TEST(IdCache, LoadRuleRebuildsAtTwoThirds) {
    CIdCache cache;
    IdCacheReserve(&cache, 3);
    EXPECT_EQ(cache.slots.Count(), 8u);
    // With 8 slots, 1, 9 and 17 start at slot 1, and 4 and 100 at slot 4, so probing is tested
    // too; 5 * 3 = 15 stays below 16.
    const uint32_t five[] = {1, 9, 17, 4, 100};
    IdCacheAddArray(&cache, 5, five);
    EXPECT_EQ(cache.slots.Count(), 8u);
    EXPECT_EQ(cache.count, 5u);
    // 6 * 3 = 18 is past the limit of 16, so the table is rebuilt for 2 * 6 = 12, rounded up to
    // 16.
    const uint32_t sixth = 77;
    IdCacheAddArray(&cache, 1, &sixth);
    EXPECT_EQ(cache.slots.Count(), 16u);
    EXPECT_EQ(cache.count, 6u);
    for (uint32_t id : five)
        EXPECT_TRUE(IdCacheContains(&cache, id));
    EXPECT_TRUE(IdCacheContains(&cache, 77));
    EXPECT_FALSE(IdCacheContains(&cache, 0));
    EXPECT_FALSE(IdCacheContains(&cache, 25));
}

TEST(IdCache, DuplicatesCountOnceAndClearEmpties) {
    CIdCache cache;
    const uint32_t ids[] = {5, 5, 6};
    IdCacheAddArray(&cache, 3, ids);
    EXPECT_EQ(cache.count, 2u);
    IdCacheAddArray(&cache, 1, ids);
    EXPECT_EQ(cache.count, 2u);
    IdCacheClear(&cache);
    EXPECT_FALSE(IdCacheContains(&cache, 5));
    EXPECT_FALSE(IdCacheContains(&cache, 6));
}

TEST(TokenTable, PrefixAndWholeMatches) {
    const TokenPair pairs[] = {{u"ab", 1}, {u"abc", 2}};
    CTokenTable table;
    TokenTableInit(&table, 2, pairs);

    const char16_t *text = u"abcd";
    const char16_t *cursor = text;
    int32_t value = 0;
    // Both tokens begin the text; the match expected is the shorter "ab", and the cursor moves
    // just past it.
    EXPECT_TRUE(TokenTableMatchPrefix(&table, &cursor, &value));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(cursor, text + 2);

    EXPECT_TRUE(TokenTableFind(&table, u"ABC", &value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(TokenTableFind(&table, u"a", &value));
    EXPECT_EQ(value, -1);

    const char16_t *shortText = u"A";
    cursor = shortText;
    EXPECT_FALSE(TokenTableMatchPrefix(&table, &cursor, &value));
    EXPECT_EQ(cursor, shortText);
}
