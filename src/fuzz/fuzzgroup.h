// The fuzz targets linked into one smoke program: the build renames each
// target's entry points in its object (<file>_fuzz_One, _Seeds, _Runs) and
// generates the table of them.
#pragma once
#include "fuzz/fuzzseed.h"

struct FuzzTarget {
    const char *name;  // <file>_fuzz
    int (*one)(const uint8_t *data, size_t size);
    void (*seeds)(std::vector<FuzzInput> *seeds);
    unsigned long (*runs)();  // null: the driver's default
};

extern const FuzzTarget FUZZ_TARGETS[];
extern const size_t FUZZ_TARGET_COUNT;
