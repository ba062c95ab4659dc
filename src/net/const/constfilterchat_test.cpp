#include "net/const/constfilterchat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Filter(const std::u16string &text, uint32_t level) {
    std::u16string copy = text;
    ChatFilterApply(copy.data(), level);
    return copy;
}

TEST(ChatFilter, LevelsAndActions) {
    // Level 0 and levels above 3 leave the text alone.
    EXPECT_EQ(Filter(u"you idiot", 0), u"you idiot");
    EXPECT_EQ(Filter(u"you idiot", 4), u"you idiot");
    EXPECT_EQ(Filter(u"you idiot", 1), u"you -----");
    // Case and full-width forms are folded before matching.
    EXPECT_EQ(Filter(u"IDIOT!", 1), u"-----!");
    EXPECT_EQ(Filter(u"\uff29\uff44iot", 2), u"-----");
    // Action 1 never crosses a space; action 2 does.
    EXPECT_EQ(Filter(u"i diot", 3), u"i diot");
    EXPECT_EQ(Filter(u"w t f", 1), u"- - -");
    // Action 3 needs a word start; action 4 also a word end.
    EXPECT_EQ(Filter(u"so stupid", 3), u"so ------");
    EXPECT_EQ(Filter(u"nostupid", 3), u"nostupid");
    EXPECT_EQ(Filter(u"hell no", 3), u"---- no");
    EXPECT_EQ(Filter(u"hello", 3), u"hello");
    EXPECT_EQ(Filter(u"shell", 3), u"shell");
    // A level's action 0 lets the word through.
    EXPECT_EQ(Filter(u"damn", 2), u"damn");
    EXPECT_EQ(Filter(u"damn", 3), u"----");
    // Katakana is matched as hiragana.
    EXPECT_EQ(Filter(u"\u30d0\u30ab", 1), u"--");
    EXPECT_EQ(Filter(u"\uff8a\uff9e\uff76", 1), u"\uff8a\uff9e\uff76");  // half-width: voiced mark stays apart
}

}  // namespace
