// Fuzz target over composite data files: any bytes are parsed into the
// tables; accepted tables are walked through every list and entry they hand
// out, rejected ones must be empty.
#include <cstdlib>
#include <vector>

#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestdata.h"
#include "fuzz/fuzzseed.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    seeds->push_back({0});
    CCpsDataWriter one(1);
    const uint32_t a = one.AddEntry(3u << COMPOSITE_WORD_CLASS_SHIFT, {{0, 0x100}, {1, 0x110}, {3, 0x130}});
    const uint32_t b = one.AddEntry(COMPOSITE_WORD_OVERLAY, {{5, 0x200}, {10, 0x300}});
    one.AddEntry(COMPOSITE_WORD_DEV);
    one.SetList(0, 0, COMPOSITE_TYPE_SKELETON, {uint16_t(a)});
    one.SetList(0, 7, COMPOSITE_TYPE_FACE_SEX0, {uint16_t(a), uint16_t(b), 9});
    seeds->push_back(one.Bytes());
    CCpsDataWriter none(0);
    none.AddEntry(0, {{2, 0x55}, {9, 0x56}});
    none.AddTrailingBytes(3);
    seeds->push_back(none.Bytes());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20))
        return 0;
    uint32_t count = 0;
    if (!CompositeDataParseBytes(data, uint32_t(size))) {
        if (CompositeDataGetRowCount() || CompositeDataGetEntries(&count) || count)
            abort();
        return 0;
    }
    CpsTestWalkTables();
    CompositeDataFree();
    return 0;
}
