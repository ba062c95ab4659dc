/*
 * Feeds option text to the command-line parser and reads the results back by id through the
 * getters. A table drives the main test, which checks that an option fills its own id and no
 * other; the rest cover parsing once, bad words, string truncation and id ranges. The parser's
 * state is global, so the fixture resets it around each test.
 */
#include "param/param.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Param : public testing::Test {
protected:
    // A parse is remembered until ParamReset; without this, one made by an earlier test would turn
    // the next parse into a no-op.
    void SetUp() override { ParamReset(); }
    void TearDown() override { ParamReset(); }
};

struct OptionCase {
    const char16_t *name;
    char kind;  // f flag, s string, v value
    uint32_t id;
};

// PARAM_LOCAL_SERVERS, PARAM_PLAYBACK_FILE and PARAM_RECORD_FILE have ids but no row here.
const OptionCase s_table[] = {
    {u"authsrv", 's', 40}, {u"bmp", 'f', 1},        {u"character", 's', 41}, {u"diag", 'f', 3},
    {u"dsound", 'f', 4},   {u"dx8", 'f', 6},        {u"email", 's', 42},     {u"exit", 'f', 38},
    {u"fps", 'v', 53},     {u"fqdn", 'f', 9},       {u"lodfull", 'f', 12},   {u"image", 'f', 5},
    {u"map", 's', 43},     {u"mce", 'f', 25},       {u"mute", 'f', 15},      {u"newauth", 'f', 35},
    {u"oldauth", 'f', 23}, {u"oldfov", 'f', 21},    {u"password", 's', 45},  {u"perf", 'f', 22},
    {u"port", 'v', 51},    {u"portal", 's', 49},    {u"portaldll", 's', 48}, {u"repair", 'f', 26},
    {u"resetmap", 'f', 27}, {u"nofqdn", 'f', 8},    {u"noshaders", 'f', 18}, {u"nosound", 'f', 19},
    {u"noui", 'f', 20},    {u"sndasio", 'f', 28},   {u"sndfastbuf", 'f', 29}, {u"sndwinmm", 'f', 30},
    {u"uninstall", 'f', 33}, {u"update", 'f', 34},  {u"windowed", 'f', 36},  {u"prefresetlocal", 'f', 37},
};

TEST_F(Param, EveryOptionReachesItsId) {
    static_assert(std::size(s_table) == 36);
    for (const OptionCase &c : s_table) {
        ParamReset();
        std::u16string line = u"-";
        line += c.name;
        if (c.kind == 's')
            line += u" \"some text\"";
        else if (c.kind == 'v')
            line += u"=1234";
        ParamParseCommandLineText(line.c_str());
        std::string name(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        // 55 is one past the last value id (51 + 4), so the sweep also shows that no other id was
        // touched.
        for (uint32_t id = 0; id < 55; ++id) {
            bool expected = id == c.id;
            if (id < PARAM_STRING_FIRST)
                EXPECT_EQ(ParamGetFlag(id) != 0, expected) << name << " flag " << id;
            else if (id < PARAM_VALUE_FIRST)
                EXPECT_EQ(std::u16string(ParamGetString(id)), expected ? u"some text" : u"") << name << " " << id;
            else
                EXPECT_EQ(ParamGetValue(id), expected ? 1234u : 0u) << name << " value " << id;
        }
    }
}

TEST_F(Param, ParsesOnceAndKeepsDefaults) {
    ParamParseCommandLineText(u"-windowed -email a@b.c /fps:30 -character Iro");
    EXPECT_NE(ParamGetFlag(PARAM_WINDOWED), 0u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_EMAIL)), u"a@b.c");
    EXPECT_EQ(ParamGetValue(PARAM_FPS), 30u);
    EXPECT_EQ(ParamGetValue(PARAM_PORT), 0u);
    EXPECT_EQ(std::u16string(ParamGetString(39)), u"");
    ParamParseCommandLineText(u"-mute -fps=60");
    // The second text is not parsed at all: mute stays clear and fps stays 30, not 60.
    EXPECT_EQ(ParamGetFlag(PARAM_MUTE), 0u);
    EXPECT_EQ(ParamGetValue(PARAM_FPS), 30u);
}

TEST_F(Param, StrayAndBadWordsDoNotStopParsing) {
    testing::internal::CaptureStderr();
    ParamParseCommandLineText(u"stray -bogus -fps=abc -windowed");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(ParamGetFlag(PARAM_WINDOWED), 0u);
    EXPECT_NE(err.find("Ignored argument: stray"), std::string::npos) << err;
    EXPECT_NE(err.find("Invalid argument: bogus"), std::string::npos) << err;
    EXPECT_NE(err.find("Argument fps invalid value: abc"), std::string::npos) << err;
}

TEST_F(Param, SettersTruncateAndCheckRanges) {
    std::u16string longText(400, u'x');
    EXPECT_TRUE(ParamSetString(PARAM_RECORD_FILE, longText.c_str()));
    // Of the 260 characters in a slot one goes to the terminator, so 259 of the 400 remain.
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_RECORD_FILE)), std::u16string(259, u'x'));
    EXPECT_TRUE(ParamSetFlag(11, 1));
    EXPECT_EQ(ParamGetFlag(11), 1u);
    // Each id lies just outside its getter's range: 39 is the first string, 51 the first value, 50
    // the last string. The getter ends the process with code 1, which EXPECT_EXIT observes in a
    // child process.
    EXPECT_EXIT(ParamGetFlag(39), testing::ExitedWithCode(1), "flag - PARAM_FLAG_FIRST");
    EXPECT_EXIT(ParamGetString(51), testing::ExitedWithCode(1), "string - PARAM_STRING_FIRST");
    EXPECT_EXIT(ParamGetValue(50), testing::ExitedWithCode(1), "value - PARAM_VALUE_FIRST");
}

}  // namespace
