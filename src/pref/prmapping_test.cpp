/*
 * Checks the pair tables of the four mapped preferences for their size, for the default in the
 * first pair and for values that occur twice, then checks that an unmapped preference gets no
 * table.
 */
#include "pref/prmapping.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(PrefMapping, EachMappedPreferenceOffersEveryValueOfItsWindowOnce) {
    struct Case {
        uint32_t pref;
        uint32_t values;  // client values 0 .. values-1
        uint32_t first;   // the default
    } cases[] = {{0, 3, 0}, {16, 4, 0}, {17, 8, 0}, {18, 3, 1}};
    for (const Case &c : cases) {
        const PrefMappingPair *table = nullptr;
        uint32_t count = 0;
        PrefGetUiMapping(c.pref, &table, &count);
        ASSERT_TRUE(table) << c.pref;
        ASSERT_EQ(count, c.values) << c.pref;
        EXPECT_EQ(table[0].clientValue, c.first) << c.pref;
        std::set<uint32_t> client, stored;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_LT(table[i].clientValue, c.values) << c.pref;
            client.insert(table[i].clientValue);
            stored.insert(table[i].storedValue);
        }
        // Distinct values that are all below c.values, and as many as c.values, leave no gap:
        // preference 18 lists 1, 0, 2 and so covers 0 to 2.
        EXPECT_EQ(client.size(), count) << c.pref;
        EXPECT_EQ(stored.size(), count) << c.pref;  // a stored form reads back as one value
    }
    // The outputs start non-null and at 9, so the checks below fail if the call leaves them
    // untouched.
    const PrefMappingPair dummy{};
    const PrefMappingPair *table = &dummy;
    uint32_t count = 9;
    PrefGetUiMapping(1, &table, &count);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
