/*
 * Tests the account rules together with chat text and the random pool. Digest and challenge cases
 * build the expected input bytes by hand and hash them separately, which fixes the byte layout as
 * well as the result. The other cases check results against literal values, and the random test
 * compares draws with each other because no fixed output exists.
 */
#include "net/gamelib/gmrules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/crypt/cptapi.h"
#include "net/gamelib/gmchattext.h"
#include "net/gamelib/gmrandom.h"

namespace {

TEST(GmRules, PasswordLengthAndDigest) {
    // Six and seven characters sit on either side of the minimum.
    EXPECT_FALSE(GmPasswordIsValid(u"abcdef"));
    EXPECT_TRUE(GmPasswordIsValid(u"abcdefg"));
    uint8_t a[20], b[20];
    GmPasswordDigest(u"Player@Example.com", u"secret!", a);
    GmPasswordDigest(u"player@example.com", u"secret!", b);
    EXPECT_EQ(0, memcmp(a, b, 20));  // the e-mail is folded to lower case
    // SHA-1 over UTF-16LE "secret!player@example.com".
    std::u16string text = u"secret!player@example.com";
    // Splits each UTF-16 unit low byte first, without using the code under test for the layout.
    std::string bytes;
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    uint8_t want[20];
    CptHash(CPT_ALGORITHM_SHA1, want, bytes.size(), bytes.data());
    EXPECT_EQ(0, memcmp(a, want, 20));

    uint8_t answer[20], expect[20];
    GmChallengeResponse(0x01020304, 0xA0B0C0D0, a, answer);
    // 0x01020304 must appear as 4, 3, 2, 1, and the challenge likewise; the digest fills the
    // remaining 20 bytes.
    uint8_t block[28] = {4, 3, 2, 1, 0xD0, 0xC0, 0xB0, 0xA0};
    memcpy(block + 8, a, 20);
    CptHash(CPT_ALGORITHM_SHA1, expect, 28, block);
    EXPECT_EQ(0, memcmp(answer, expect, 20));
}

TEST(GmRules, Regions) {
    EXPECT_FALSE(GmRegionIsAvailable(5, GM_REGION_INTERNATIONAL));
    EXPECT_TRUE(GmRegionIsAvailable(0, GM_REGION_INTERNATIONAL));
    EXPECT_TRUE(GmRegionIsAvailable(4, 0));
    // Both lack the international region, yet 5 and 6 are in different groups and cannot reach
    // each other.
    EXPECT_FALSE(GmRegionIsAvailable(5, 6));
    EXPECT_TRUE(GmRegionIsAvailable(6, 6));
    // 7 is one past the last index and is tried once as territory and once as region.
    EXPECT_FALSE(GmRegionIsAvailable(7, 0));
    EXPECT_FALSE(GmRegionIsAvailable(0, 7));
    EXPECT_EQ(GmRegionLanguage(2, 9), 9u);
    // 1 is not among the languages of region 2, so the default 0 comes back.
    EXPECT_EQ(GmRegionLanguage(2, 1), 0u);
    // 3 is a listed language, but the list applies to region 2 only.
    EXPECT_EQ(GmRegionLanguage(1, 3), 0u);
    uint32_t count;
    // Index 6 is the last entry, which ties the reported count to the end of the table.
    EXPECT_EQ(GmRegionLanguages(2, &count)[6], 10u);
    EXPECT_EQ(count, 7u);
    GmRegionLanguages(0, &count);
    EXPECT_EQ(count, 1u);
}

TEST(GmRules, EmailAddresses) {
    struct Case {
        std::u16string text;
        uint32_t flags;
        uint32_t result;
    } cases[] = {
        {u"Name@Host.com", 0, 0},
        {u"name@host", 0, 27},
        {u"name@host", GM_EMAIL_FLAG_NO_DOT, 0},
        {u"@host.com", 0, 27},
        {u"name@host..com", 0, 28},
        {u"name@host.com.", 0, 28},
        {u"na+me@host.com", 0, 0},
        {u"name@ho+st.com", 0, 28},
        {u"name@host@x.com", 0, 28},
        {u"na me@host.com", 0, 28},
        {u"name\\host.com", GM_EMAIL_FLAG_BACKSLASH_AT, 0},
    };
    // The same "name@host" gives 27 or 0 depending on whether the flag drops the dot. '+' passes
    // before the '@' and gives 28 after it.
    for (const Case &c : cases) {
        char16_t dst[64];
        EXPECT_EQ(GmEmailValidate(dst, c.text.c_str(), 64, c.flags), c.result)
            << std::string(c.text.begin(), c.text.end());
    }
    char16_t dst[64];
    GmEmailValidate(dst, u"Name@Host.com", 64, 0);
    EXPECT_EQ(std::u16string(dst), u"name@host.com");
    // Only the repeated dot is replaced; the first stays as a valid separator.
    GmEmailValidate(dst, u"a@b..c", 64, 0);
    EXPECT_EQ(std::u16string(dst), u"a@b.#c");
    // Room for four characters and the terminator, so the copy ends just before the '@'.
    EXPECT_EQ(GmEmailValidate(dst, u"name@host.com", 5, 0), 30u);
    EXPECT_EQ(std::u16string(dst), u"name");
}

TEST(GmRules, ChatTextByTerritory) {
    char16_t dst[32];
    uint32_t fail = 0;
    // The ideograph is replaced in place and the text around it is kept.
    EXPECT_EQ(GmChatTextValidate(dst, u"hi \u4e2d!", 32, 0, false, &fail), 138u);
    EXPECT_EQ(std::u16string(dst), u"hi #!");
    EXPECT_EQ(fail, GM_CHAT_FAIL_NOT_ALLOWED);
    EXPECT_EQ(GmChatTextValidate(dst, u"hi \u4e2d!", 32, 5, false, &fail), 0u);
    // The bell character sets the control bit alone, apart from the one for characters a territory
    // does not allow.
    EXPECT_EQ(GmChatTextValidate(dst, u"a\u0007b", 32, 7, false, &fail), 138u);
    EXPECT_EQ(fail, GM_CHAT_FAIL_CONTROL);
    // The same text passes once the unrestricted argument is true.
    EXPECT_EQ(GmChatTextValidate(dst, u"a\u0007b", 32, 0, true, &fail), 0u);
    // A size of 4 leaves three characters and the terminator.
    EXPECT_EQ(GmChatTextValidate(dst, u"abcdef", 4, 0, false, &fail), 138u);
    EXPECT_EQ(fail, GM_CHAT_FAIL_TOO_LONG);
    EXPECT_EQ(std::u16string(dst), u"abc");
    // Hangul is allowed in Korea only.
    EXPECT_EQ(GmChatTextValidate(dst, u"\ud55c\ud55c", 32, 1, false, &fail), 0u);
    EXPECT_EQ(GmChatTextValidate(dst, u"\ud55c\ud55c", 32, 9, false, &fail), 138u);
    EXPECT_EQ(std::u16string(dst), u"##");
}

TEST(GmRules, RandomPoolGivesFreshBytes) {
    uint8_t a[20] = {}, b[20] = {};
    // Both buffers start as zeros, so a difference can only come from the pool, clocks and
    // counters.
    GmRandomGet(20, a);
    GmRandomGet(20, b);
    EXPECT_NE(0, memcmp(a, b, 20));
    // The buffer's previous content is mixed in, then fresh bytes XORed over it.
    uint8_t c[4] = {1, 2, 3, 4}, d[4] = {1, 2, 3, 4};
    // Equal starting content again, now with a buffer shorter than the pool.
    GmRandomGet(4, c);
    GmRandomGet(4, d);
    EXPECT_NE(0, memcmp(c, d, 4));
}

}  // namespace
