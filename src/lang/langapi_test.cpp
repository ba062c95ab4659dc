/*
 * Checks the offered order, the audio fallback and the name lookups against literal values. The
 * tests change the module's global user default, so the fixture sets it back to the system's after
 * each one.
 */
#include "lang/langapi.h"

#include "base/os/ossysinfo.h"

#include <gtest/gtest.h>

namespace {

class Lang : public testing::Test {
protected:
    void TearDown() override { LangSetUserDefault(LangGetUserDefault()); }
};

TEST_F(Lang, UserLanguageIsOfferedFirst) {
    LangSetUserDefault(8);
    const uint32_t expected[] = {8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 17};
    for (uint32_t i = 0; i < LangGetCount(); ++i)
        EXPECT_EQ(LangFromEnum(i), expected[i]);
    // Setting 11 after 8 also shows that the table is rebuilt from the start, not reordered.
    LangSetUserDefault(11);  // not a listed language: the list stays as it is
    const uint32_t listed[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
    for (uint32_t i = 0; i < LangGetCount(); ++i)
        EXPECT_EQ(LangFromEnum(i), listed[i]);
    // The index check ends the process, so the call runs in a child process that must exit with
    // code 1.
    EXPECT_EXIT(LangFromEnum(12), testing::ExitedWithCode(1), "index < arrsize");
}

TEST_F(Lang, AudioLanguages) {
    for (uint32_t id = 0; id < 20; ++id)
        EXPECT_EQ(LangIsAudioLanguage(id), id <= 5 || id == 7) << id;
    LangSetUserDefault(3);
    EXPECT_EQ(LangClampAudioLanguage(8), 3u);
    EXPECT_EQ(LangClampAudioLanguage(2), 2u);
    LangSetUserDefault(9);
    // Neither 8 nor the default 9 has audio, which leaves language 0.
    EXPECT_EQ(LangClampAudioLanguage(8), 0u);
}

TEST_F(Lang, NameTexts) {
    EXPECT_EQ(LangGetNameTextId(0), 2563u);
    EXPECT_EQ(LangGetNameTextId(9), 44179u);
    EXPECT_EQ(LangGetNameTextId2(10), 58782u);
    EXPECT_EQ(LangGetNameTextId(17), 2572u);
    // 11 lies inside the range of ids but has no row, so it gets the same no-text value as 42.
    EXPECT_EQ(LangGetNameTextId(11), 100298u);
    EXPECT_EQ(LangGetNameTextId2(42), 100298u);
}

}  // namespace
