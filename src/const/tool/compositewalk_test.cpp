/*
 * Feeds hand-built images to CompositeDataWalk and compares the calls it makes, in order, with the
 * expected log. CDataBuilder appends the parts in the order they are called, so the strings must
 * come before the first word. The recording procedures write to the shared s_calls, which the
 * fixture empties before every test, and ReadByte stands for an element reader with one-byte
 * elements. The cases cover order, nesting and the ways in which data can end too early.
 */
#include "const/tool/compositewalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Builds composite data images: the count, the strings, then groups.
class CDataBuilder {
public:
    explicit CDataBuilder(uint8_t count) : m_count(count) { m_bytes.push_back(count); }
    // Every string of the count gets this text.
    CDataBuilder &Strings(const std::u16string &text) {
        // One counted item needs 11 * 20 = 220 strings, so a count of 2 writes 440; a count of 0
        // writes none.
        for (uint32_t n = 0; n < m_count * COMPOSITE_STRING_GROUPS * COMPOSITE_STRING_ENTRIES; ++n) {
            U16(uint16_t(text.size()));
            for (char16_t c : text)
                U16(c);
        }
        return *this;
    }
    CDataBuilder &Word(uint32_t w) {
        // Lowest byte first, to match the order in which the walker assembles a word.
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(w >> (8 * i)));
        return *this;
    }
    CDataBuilder &Byte(uint8_t b) {
        m_bytes.push_back(b);
        return *this;
    }
    std::vector<uint8_t> bytes() const { return m_bytes; }

private:
    void U16(uint16_t v) {
        m_bytes.push_back(uint8_t(v));
        m_bytes.push_back(uint8_t(v >> 8));
    }
    uint8_t m_count;
    std::vector<uint8_t> m_bytes;
};

// A plain global, because the procedures are bare function pointers and cannot carry a log of
// their own.
std::vector<std::string> s_calls;

// Elements are one byte each.
const void *ReadByte(CompositeWalk *walk, const uint8_t *end) {
    // The bound is tested before the byte is touched; null tells the walker that the element is
    // missing.
    if (walk->cursor >= end)
        return nullptr;
    return walk->cursor++;
}

void OnCount(uint32_t count, uint32_t context, uint32_t argument) {
    s_calls.push_back("count " + std::to_string(count) + " " + std::to_string(context) + " " +
                      std::to_string(argument));
}
void OnWord(uint32_t word, uint32_t, uint32_t) {
    s_calls.push_back("word " + std::to_string(word));
}
void OnElement(const void *element, uint32_t bit, uint32_t, uint32_t) {
    s_calls.push_back("element " + std::to_string(*static_cast<const uint8_t *>(element)) + " bit " +
                      std::to_string(bit));
}
// Logging the first and last string of an item proves the nesting without 220 lines. The number
// shown is the low byte of the first character, so texts used with this procedure must not be
// empty.
void OnString(uint32_t i, uint32_t j, uint32_t k, uint32_t length, const uint8_t *chars, uint32_t, uint32_t) {
    if (j == 0 && k == 0)
        s_calls.push_back("string " + std::to_string(i) + " " + std::to_string(length) + " " +
                          std::to_string(chars[0]));
    if (j == COMPOSITE_STRING_GROUPS - 1 && k == COMPOSITE_STRING_ENTRIES - 1)
        s_calls.push_back("last string of " + std::to_string(i));
}

uint32_t Walk(const std::vector<uint8_t> &data, uint32_t size) {
    // 7 and 9 are arbitrary markers that OnCount logs, proving that context and argument arrive
    // unchanged and in order.
    CompositeWalk walk{data.data(), size, ReadByte, OnCount, OnWord, OnElement, OnString, 7, 9};
    return CompositeDataWalk(walk);
}

uint32_t Walk(const std::vector<uint8_t> &data) {
    return Walk(data, uint32_t(data.size()));
}

class CompositeDataWalker : public testing::Test {
protected:
    void SetUp() override { s_calls.clear(); }
};
}  // namespace

TEST_F(CompositeDataWalker, EmptyAndMinimalData) {
    // Without even a count byte the walk fails before any procedure runs.
    EXPECT_EQ(Walk({}, 0), 0u);
    EXPECT_TRUE(s_calls.empty());
    CompositeWalk none{nullptr, 4, ReadByte, OnCount, nullptr, nullptr, nullptr, 0, 0};
    EXPECT_EQ(CompositeDataWalk(none), 0u);
    // A lone zero count is complete data: no strings, no groups.
    EXPECT_EQ(Walk({0}), 1u);
    EXPECT_EQ(s_calls, std::vector<std::string>{"count 0 7 9"});
}

TEST_F(CompositeDataWalker, GroupsHandOutTheirElementsLowestBitFirst) {
    // 0x800 lies outside the group mask, so it is reported as a word but takes no element. 0x005
    // takes two, for bits 1 and 4. The last three bytes are too few for another word and are
    // ignored.
    auto data = CDataBuilder(0).Word(0x800).Word(0x005).Byte(11).Byte(22).Word(0x400).Byte(33).Byte(1).Byte(2)
                    .Byte(3).bytes();
    EXPECT_EQ(Walk(data), 1u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"count 0 7 9", "word 2048", "word 5", "element 11 bit 1",
                                                 "element 22 bit 4", "word 1024", "element 33 bit 1024"}));
}

TEST_F(CompositeDataWalker, StringsAreNestedCountThenElevenThenTwenty) {
    // The letter a appears as 97 in the log, and the length 2 counts characters, not bytes.
    auto data = CDataBuilder(2).Strings(u"ab").Word(1).Byte(5).bytes();
    EXPECT_EQ(Walk(data), 1u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"count 2 7 9", "string 0 2 97", "last string of 0", "string 1 2 97",
                                                 "last string of 1", "word 1", "element 5 bit 1"}));
}

TEST_F(CompositeDataWalker, TruncatedDataFailsAtEveryCut) {
    // The image has 1 + 220 * 8 + 6 = 1767 bytes: count, strings of three characters with their
    // lengths, one word and two elements.
    auto data = CDataBuilder(1).Strings(u"xyz").Word(0x3).Byte(1).Byte(2).bytes();
    ASSERT_EQ(Walk(data), 1u);
    // Every cut inside a string or a group fails; a cut after the strings
    // that leaves 0-3 bytes of the group passes, those bytes being ignored.
    const uint32_t stringsEnd = uint32_t(data.size()) - 6;
    for (uint32_t size = 1; size < data.size(); ++size) {
        bool passes = size >= stringsEnd && size <= stringsEnd + 3;
        // From 1761 to 1764 bytes pass. At 1765 the word is complete, so its two elements become
        // required.
        EXPECT_EQ(Walk(data, size), passes ? 1u : 0u) << size;
    }
}

TEST_F(CompositeDataWalker, AStringRunningPastTheEndStopsBeforeItsProcedure) {
    // The length 0x7FFF asks for 65534 bytes of text where two remain.
    std::vector<uint8_t> data = {1, 0xFF, 0x7F, 'a', 0};
    EXPECT_EQ(Walk(data), 0u);
    EXPECT_EQ(s_calls, std::vector<std::string>{"count 1 7 9"});
}

TEST_F(CompositeDataWalker, AMissingElementFailsTheWalk) {
    // Three bits are set but two bytes follow, so the calls for bits 1 and 2 have happened before
    // the walk fails on bit 4.
    auto data = CDataBuilder(0).Word(0x7).Byte(1).Byte(2).bytes();
    EXPECT_EQ(Walk(data), 0u);
    EXPECT_EQ(s_calls.back(), "element 2 bit 2");
}

// A reader that claims an element past the data's end makes the data corrupt.
TEST_F(CompositeDataWalker, AReaderLeavingTheDataFailsTheWalk) {
    auto data = CDataBuilder(0).Word(0x1).Byte(1).bytes();
    // The reader returns a non-null element but moves the cursor 8 past offset 5 of a 6-byte
    // image. The empty log proves that the bounds are checked before the element is handed out.
    CompositeWalk walk{data.data(), uint32_t(data.size()),
                       [](CompositeWalk *w, const uint8_t *) -> const void * { return w->cursor += 8; },
                       nullptr, nullptr, OnElement, nullptr, 0, 0};
    EXPECT_EQ(CompositeDataWalk(walk), 0u);
    EXPECT_TRUE(s_calls.empty());
}
