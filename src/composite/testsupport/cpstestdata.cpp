/*
 * Stores raw bytes as an archive file and reads through the loaded composite tables, adding up
 * what it finds so that the reads really happen.
 */
#include "composite/testsupport/cpstestdata.h"

#include <gtest/gtest.h>

#include "base/rtl/rtlfile.h"
#include "composite/data/cpsdata.h"

namespace {
// Volatile, so the compiler has to carry out the store and cannot drop the reads that make up the
// sum.
volatile uint32_t s_sink;
}  // namespace

void CpsTestPutFile(uint32_t fileId, const CpsBytes &bytes) {
    HFile f = FileOpenById(fileId, FILE_OPEN_WRITE | FILE_OPEN_TRUNCATE, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(FileWrite(f, bytes.data(), uint32_t(bytes.size())));
    FileClose(f);
}

void CpsTestWalkTables() {
    uint32_t sum = 0, count = 0;
    // One past each range: out-of-range arguments answer nothing.
    for (uint32_t race = 0; race <= CompositeDataGetRowCount(); ++race)
        for (uint32_t p = 0; p <= COMPOSITE_PROFESSIONS; ++p)
            for (uint32_t t = 0; t <= COMPOSITE_PART_TYPES; ++t) {
                // The inner loop goes by count alone and never tests the pointer, so the walk
                // relies on count being 0 for arguments out of range.
                const uint16_t *ids = CompositeDataGetList(t, race, p, &count);
                for (uint32_t i = 0; i < count; ++i)
                    if (const CompositeDataEntry *e = CompositeDataGetEntry(ids[i]))
                        sum += e->word;
            }
    const CompositeDataEntry *entries = CompositeDataGetEntries(&count);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t f : entries[i].file) {
            char16_t path[4];
            sum += CompositeDataBuildPath(f, path, 4) ? path[0] : 0;
        }
    s_sink = s_sink + sum;
}
