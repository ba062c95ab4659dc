/*
 * Exercises the growth rule by itself, then through typed arrays, sorted pairs and the fixed-size
 * entry points. Capacities are compared along with contents, because shrinking the count must keep
 * the buffer while the exact calls must resize it. The death tests expect a failed assertion to
 * end the process.
 */
#include "base/rtl/rtlarray.h"

#include <gtest/gtest.h>

#include <string>

TEST(Array, CalcAllocCases) {
    struct Case {
        uint32_t request, alloc, chunk, expected, chunkAfter;
    };
    const Case cases[] = {
        {5, 0, 16, 5, 16},      // empty: the request
        {40, 20, 16, 40, 16},   // at least twice the capacity: the request
        {10, 4, 16, 10, 16},    // below the step: larger of double and request
        {5, 4, 16, 8, 16},      // below the step: doubling wins
        {37, 20, 16, 48, 16},   // a step or more beyond: rounded to steps
        {21, 20, 16, 36, 16},   // otherwise one step more
        {301, 300, 16, 332, 32},  // sixteen steps reached: the step doubles
    };
    for (const Case &c : cases) {
        // A copy is needed because ArrayCalcAlloc may double the step through the pointer.
        uint32_t chunk = c.chunk;
        EXPECT_EQ(ArrayCalcAlloc(c.request, c.alloc, &chunk), c.expected) << c.request << "/" << c.alloc;
        EXPECT_EQ(chunk, c.chunkAfter) << c.request << "/" << c.alloc;
    }
}

TEST(Array, GrowShrinkAndExact) {
    TArray<uint32_t> array(4);
    // Capacities run 1, 2, 4, 8, then by 4 up to 64. Request 65 reaches sixteen steps of 4, so the
    // step becomes 8 and the capacity ends at 104.
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(array.Add(i), i);
    ASSERT_EQ(array.Count(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(array[i], i);
    uint32_t alloc = array.Alloc();
    array.SetCount(10);  // the capacity never shrinks here
    EXPECT_EQ(array.Alloc(), alloc);
    EXPECT_EQ(*array.Top(), 9u);
    array.ResizeExact(10, 10);
    EXPECT_EQ(array.Alloc(), 10u);
    EXPECT_EQ(array[9], 9u);
    array.ResizeExact(0, 0);
    EXPECT_EQ(array.Ptr(), nullptr);
    EXPECT_EQ(array.Alloc(), 0u);
}

TEST(Array, InsertDeleteAndRange) {
    TArray<uint16_t> array;
    // The 3 is left out so that the insertion at index 2 has to move 4 and 5 up.
    const uint16_t run[] = {1, 2, 4, 5};
    EXPECT_EQ(array.AddRange(run, 4), 0u);
    *array.Insert(2) = 3;
    ASSERT_EQ(array.Count(), 5u);
    for (uint16_t i = 0; i < 5; ++i)
        EXPECT_EQ(array[i], i + 1);
    array.Delete(0, 2);
    EXPECT_EQ(array[0], 3);
    EXPECT_EQ(array.Pop(), 5);
    EXPECT_EQ(array.Count(), 2u);
}

TEST(Array, SortedPairs) {
    TSortedArray pairs;
    // The keys arrive unsorted, and 0xFFFFFFF0 would sort first if keys were compared as signed
    // numbers.
    const uint32_t keys[] = {50, 10, 30, 0xFFFFFFF0, 20};
    for (uint32_t key : keys) {
        uint32_t index;
        ASSERT_EQ(SortedArrayFind(&pairs, key, &index), nullptr);
        SortedArrayInsertAt(&pairs, key, index)->value = key + 1;
    }
    uint32_t index;
    SortedPair *pair = SortedArrayFind(&pairs, 30, &index);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->value, 31u);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(SortedArrayFind(&pairs, 25, &index), nullptr);
    // A missing 25 gives the same index as 30, the first key not below it; the null result tells
    // the two apart.
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(pairs[4].key, 0xFFFFFFF0u);
}

TEST(Array, Assign2AndResize4B) {
    TArray<char16_t> text(1);
    const char16_t hello[] = u"hello";
    EXPECT_EQ(ArrayAssign2(&text, hello, 5), 5u);
    ASSERT_EQ(text.Count(), 5u);
    EXPECT_EQ(std::u16string(text.Ptr(), 5), u"hello");
    const uint32_t alloc = text.Alloc();
    EXPECT_EQ(ArrayAssign2(&text, u"ab", 2), 2u);  // smaller: the capacity stays
    EXPECT_EQ(std::u16string(text.Ptr(), 2), u"ab");
    EXPECT_EQ(text.Alloc(), alloc);
    // A null source is accepted here because zero bytes skip both the overlap check and the copy.
    EXPECT_EQ(ArrayAssign2(&text, nullptr, 0), 0u);  // empties, keeps the capacity
    EXPECT_EQ(text.Count(), 0u);
    EXPECT_EQ(text.Alloc(), alloc);

    TArray<uint32_t> words(64);
    for (uint32_t i = 0; i < 10; ++i)
        words.Add(100 + i);
    const uint32_t keptAlloc = words.Alloc();
    ArrayResize4B(&words, 3);  // smaller: the first three and the capacity stay
    ASSERT_EQ(words.Count(), 3u);
    EXPECT_EQ(words.Alloc(), keptAlloc);
    // At least twice the capacity of 16 and above the step of 64, so the request of 200 becomes
    // the capacity, and just three elements need to be carried over.
    ArrayResize4B(&words, 200);  // larger: the old elements come along
    ASSERT_EQ(words.Count(), 200u);
    EXPECT_GE(words.Alloc(), 200u);
    EXPECT_GE(words.Alloc(), keptAlloc);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(words[i], 100 + i);
}

TEST(ArrayDeath, Assign2FromItsOwnBuffer) {
    TArray<char16_t> text;
    ArrayAssign2(&text, u"abcdef", 6);
    // Four elements fit the capacity of 6, so the buffer stays put and the source, one element in,
    // overlaps it. The pattern matches the assertion text.
    EXPECT_DEATH(ArrayAssign2(&text, text.Ptr() + 1, 4), "source");
}

TEST(ArrayDeath, IndexPastCount) {
    TArray<int> array;
    array.Add(1);
    EXPECT_DEATH(array[1], "index < m_count");
}
