/*
 * Runs the tracked allocator on the real C heap and checks what callers rely on: zero-filling,
 * usable size, resizing, copying, the size limit, memory status and the per-thread property
 * context. Each test frees its own blocks, and the last one sets the context back to null.
 */
#include "base/os/osmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

TEST(Mem, ZeroFillAndFreeNull) {
    auto *p = static_cast<unsigned char *>(MemAlloc(64, MEM_FLAG_ZERO, __FILE__, __LINE__));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(p[i], 0);
    MemFree(p);
    MemFree(nullptr);

    // With a null block MemRealloc hands over to MemAlloc, the only path on which it honours the
    // zero flag.
    auto *q = static_cast<unsigned char *>(MemRealloc(nullptr, 100, MEM_FLAG_ZERO, __FILE__, __LINE__));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(q[i], 0);
    MemFree(q);
}

TEST(Mem, SizeIsTheUsableSize) {
    void *p = MEMALLOC(13);
    size_t size = MemSize(p);
    EXPECT_GE(size, 13u);
    memset(p, 0xAB, size);  // the whole usable size may be written
    MemFree(p);
    EXPECT_EQ(MemSize(nullptr), 0u);
}

TEST(Mem, ReallocInPlaceNeverMoves) {
    auto *p = static_cast<char *>(MEMALLOC(16));
    memcpy(p, "kestrune", 9);
    size_t usable = MemSize(p);
    // Within the usable size the block stays; beyond it the call fails and p survives.
    EXPECT_EQ(MemRealloc(p, usable, MEM_FLAG_INPLACE, __FILE__, __LINE__), p);
    EXPECT_EQ(MemRealloc(p, 1 << 20, MEM_FLAG_INPLACE, __FILE__, __LINE__), nullptr);
    EXPECT_STREQ(p, "kestrune");
    p = static_cast<char *>(MEMREALLOC(p, 1 << 20));
    EXPECT_STREQ(p, "kestrune");
    MemFree(p);
}

TEST(Mem, DupCopies) {
    // sizeof counts the terminator, so 7 bytes are copied and the duplicate is a complete string.
    const char text[] = "abcdef";
    auto *p = static_cast<char *>(MEMDUP(text, sizeof(text)));
    EXPECT_STREQ(p, text);
    MemFree(p);
}

TEST(Mem, SizeLimit) {
    MemCheckSize(0x7FFFFFFE, __FILE__, __LINE__);  // the largest request passes
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(MemAlloc(0x7FFFFFFF, 0, "caller.cpp", 12), testing::ExitedWithCode(1),
                "bytes < MAX_ALLOC, file caller.cpp, line 12");
    void *p = MEMALLOC(8);
    // 1 << 32 would become 0 in 32 bits, so this also shows the size is checked at full width. The
    // exit happens in a child process, leaving p valid here.
    EXPECT_EXIT(MemRealloc(p, size_t(1) << 32, 0, "caller.cpp", 13), testing::ExitedWithCode(1),
                "bytes < MAX_ALLOC, file caller.cpp, line 13");
    MemFree(p);
}

TEST(Mem, StatusIsConsistent) {
    MemStatus status{};
    MemGetStatus(&status);
    EXPECT_GT(status.totalPhysMb, 0u);
    EXPECT_LE(status.availPhysMb, status.totalPhysMb);
    EXPECT_LE(status.availPageMb, status.totalPageMb);
    EXPECT_LE(status.loadPercent, 100u);
}

TEST(Mem, PropContextIsPerThread) {
    auto *mine = reinterpret_cast<PropContext *>(0x1000);
    PropContextSet(mine);
    // Starts non-null, so the null seen later must come from the new thread.
    PropContext *seen = mine;
    std::thread([&] { seen = PropContextGet(); }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(PropContextGet(), mine);
    PropContextSet(nullptr);
}
