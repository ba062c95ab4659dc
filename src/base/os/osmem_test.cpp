#include "base/os/osmem.h"

#include <gtest/gtest.h>

TEST(Mem, ZeroFillAndFreeNull) {
    auto *p = static_cast<unsigned char *>(MemAlloc(64, MEM_FLAG_ZERO, __FILE__, __LINE__));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0);
    MemFree(p);
    MemFree(nullptr);
}
