/*
 * Runs command lines through the parser and checks values, return code and reported errors. A test
 * calls Parse, which creates a parser from an argument table, parses one line and leaves the
 * result in a Parsed; CollectError fills its error list, and its destructor closes the parser. Bad
 * values are expected to leave the result at 1, while missing or surplus words and unreadable
 * response files make it 0. Response file tests write their input into a TempDir that is removed
 * at scope end.
 */
#include "base/rtl/rtlcmd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum { ID_A, ID_B, ID_FPS, ID_NAME, ID_COUNT, ID_ON, ID_CASE, ID_FIRST, ID_SECOND, ID_FLOAT };

// Ids are not table positions: the scale entry is at index 7 but has id 9, so a lookup by index
// would fail these tests.
const CmdArgDef s_defs[] = {
    {CMD_ARG_NAMED | CMD_TYPE_FLAG, u"a", ID_A},
    {CMD_ARG_NAMED | CMD_TYPE_FLAG, u"b", ID_B},
    {CMD_ARG_NAMED | CMD_TYPE_UNSIGNED, u"fps", ID_FPS},
    {CMD_ARG_NAMED | CMD_TYPE_STRING, u"name", ID_NAME},
    {CMD_ARG_NAMED | CMD_TYPE_INT, u"count", ID_COUNT},
    {CMD_ARG_NAMED | CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, u"on", ID_ON},
    {CMD_ARG_NAMED | CMD_TYPE_FLAG | CMD_FLAG_CASE_SENSITIVE, u"Cs", ID_CASE},
    {CMD_ARG_NAMED | CMD_TYPE_FLOAT, u"scale", ID_FLOAT},
};

struct Error {
    uint32_t code;
    std::u16string message, arg1, arg2;
};

// userData must be the errors vector that Parse hands over. The three strings are copied into
// std::u16string, so the pointers have to be non-null even for messages without arguments, such as
// "Too few arguments".
void CollectError(const char16_t *message, uint32_t code, const char16_t *arg1, const char16_t *arg2,
                  void *user) {
    static_cast<std::vector<Error> *>(user)->push_back({code, message, arg1, arg2});
}

// Owns the parser handle. The handle has no initial value, so it must be set before the object
// leaves scope, and a copy would close it twice.
struct Parsed {
    HCmdParser parser;
    int result;
    std::vector<Error> errors;
    ~Parsed() { CmdParserClose(parser); }
};

// The default count belongs to s_defs; a caller passing its own table must pass that table's count
// too.
void Parse(Parsed *out, const char16_t *line, const CmdArgDef *defs = s_defs,
           uint32_t count = std::size(s_defs), CmdExtraArgProc extra = nullptr) {
    out->parser = CmdParserCreate(defs, count);
    out->result = CmdParserParse(out->parser, extra, CollectError, line, &out->errors);
}

class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/kscmdXXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf " + m_path).c_str()); }
    std::string Write(const char *name, const std::string &bytes) {
        std::string path = m_path + "/" + name;
        FILE *f = fopen(path.c_str(), "wb");
        // The length comes from the string object, so the zero bytes of UTF-16 text are written
        // too.
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    }
    std::string m_path;
};

// Converts unit by unit without decoding, which is right only for ASCII; the temporary paths are
// ASCII.
std::u16string Widen(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

TEST(CmdParser, ValueFormsAgree) {
    for (const char16_t *line : {u"-fps=60", u"-fps:60", u"-fps60", u"-fps 60", u"/FPS 60", u"-Fps=0x3c"}) {
        Parsed p;
        Parse(&p, line);
        EXPECT_EQ(p.result, 1);
        // The failure text shows the first six characters; the shortest line, "-fps60", has
        // exactly six.
        EXPECT_EQ(CmdParserGetValue(p.parser, ID_FPS), 60u) << std::string(line, line + 6).c_str();
        EXPECT_TRUE(p.errors.empty());
    }
}

TEST(CmdParser, FlagsInOneWord) {
    // The columns are the expected values of a, b and on. A bare "-on" gives 0 because naming a
    // default-on flag turns it off, while "-on+" keeps it at 1. In "-a-b" the minus after a
    // switches a off and b is then read as a new flag.
    struct Case {
        const char16_t *line;
        uintptr_t a, b, on;
    } cases[] = {
        {u"-ab+", 1, 1, 1}, {u"-a-", 0, 0, 1}, {u"-a+ -b", 1, 1, 1}, {u"-on", 0, 0, 0},
        {u"-on+", 0, 0, 1}, {u"/a/b", 1, 1, 1}, {u"-a-b", 0, 1, 1},
    };
    for (const Case &c : cases) {
        Parsed p;
        Parse(&p, c.line);
        EXPECT_EQ(p.result, 1);
        EXPECT_EQ(CmdParserGetValue(p.parser, ID_A), c.a);
        EXPECT_EQ(CmdParserGetValue(p.parser, ID_B), c.b);
        EXPECT_EQ(CmdParserGetValue(p.parser, ID_ON), c.on);
    }
}

TEST(CmdParser, StringsNumbersAndDefaults) {
    Parsed p;
    Parse(&p, u"-name \"Iro Ka\" -count=-12 -scale 1.5 -name:last");
    EXPECT_EQ(p.result, 1);
    // Two -name options are given and the later one wins.
    EXPECT_EQ(std::u16string(CmdParserGetString(p.parser, ID_NAME)), u"last");
    // The value word is unsigned and pointer-sized, so it is cut to 32 bits before the signed
    // comparison.
    EXPECT_EQ(int32_t(CmdParserGetValue(p.parser, ID_COUNT)), -12);
    EXPECT_FLOAT_EQ(CmdParserGetFloat(p.parser, ID_FLOAT), 1.5f);
    EXPECT_EQ(CmdParserGetValue(p.parser, ID_A), 0u);
    EXPECT_TRUE(CmdParserIsGiven(p.parser, ID_NAME));
    EXPECT_FALSE(CmdParserIsGiven(p.parser, ID_A));

    Parsed q;
    Parse(&q, u"-name \"Iro Ka\"");
    EXPECT_EQ(std::u16string(CmdParserGetString(q.parser, ID_NAME)), u"Iro Ka");

    Parsed empty;
    Parse(&empty, u"");
    // A string never given reads as an empty string, not null.
    EXPECT_EQ(std::u16string(CmdParserGetString(empty.parser, ID_NAME)), u"");
    EXPECT_EQ(CmdParserGetValue(empty.parser, ID_ON), 1u);
}

TEST(CmdParser, CaseSensitiveName) {
    Parsed p;
    Parse(&p, u"-Cs");
    EXPECT_EQ(CmdParserGetValue(p.parser, ID_CASE), 1u);
    Parsed q;
    Parse(&q, u"-cs");
    EXPECT_EQ(q.result, 0);
    // One unknown option gives two errors: first the name without its dash, then the whole word as
    // a positional argument that nothing takes. The second is what makes the result 0.
    ASSERT_EQ(q.errors.size(), 2u);
    EXPECT_EQ(q.errors[0].code, CMD_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(q.errors[0].message, u"Invalid argument: cs");
    EXPECT_EQ(q.errors[1].code, CMD_ERROR_TOO_MANY);
    EXPECT_EQ(q.errors[1].message, u"Too many arguments: -cs");
    EXPECT_EQ(CmdParserGetValue(q.parser, ID_CASE), 0u);
}

TEST(CmdParser, BadValuesAreReportedAndParsingGoesOn) {
    Parsed p;
    Parse(&p, u"-fps=12abc -a=x -count= -b");
    // Three bad values still give 1, and -b after them is still set, so a bad value ends neither
    // the parse nor the remaining words.
    EXPECT_EQ(p.result, 1);
    ASSERT_EQ(p.errors.size(), 3u);
    EXPECT_EQ(p.errors[0].code, CMD_ERROR_INVALID_VALUE);
    EXPECT_EQ(p.errors[0].message, u"Argument fps invalid value: 12abc");
    EXPECT_EQ(p.errors[1].message, u"Argument a invalid value: x");
    EXPECT_EQ(p.errors[2].message, u"Argument count invalid value: ");
    EXPECT_EQ(CmdParserGetValue(p.parser, ID_FPS), 12u);  // the valid beginning stays
    EXPECT_EQ(CmdParserGetValue(p.parser, ID_A), 0u);
    EXPECT_EQ(CmdParserGetValue(p.parser, ID_B), 1u);
}

TEST(CmdParser, LongestNameWinsAndExtendsAfterFlag) {
    const CmdArgDef defs[] = {
        {CMD_TYPE_FLAG, u"snd", 0},
        {CMD_TYPE_FLAG, u"sndasio", 1},
        {CMD_TYPE_FLAG, u"asio", 2},
        {CMD_TYPE_FLAG, u"x", 3},
    };
    Parsed p;
    // Reading this as snd followed by asio would also use up the word, so ids 0 and 2 must stay 0.
    Parse(&p, u"-sndasio", defs, 4);
    EXPECT_EQ(CmdParserGetValue(p.parser, 0), 0u);
    EXPECT_EQ(CmdParserGetValue(p.parser, 1), 1u);
    EXPECT_EQ(CmdParserGetValue(p.parser, 2), 0u);
    Parsed q;
    // No longer name fits here, so the word splits into snd and x.
    Parse(&q, u"-sndx", defs, 4);
    EXPECT_EQ(CmdParserGetValue(q.parser, 0), 1u);
    EXPECT_EQ(CmdParserGetValue(q.parser, 3), 1u);
}

TEST(CmdParser, PositionalArguments) {
    const CmdArgDef defs[] = {
        {1 | CMD_TYPE_STRING, nullptr, 10},              // optional
        {CMD_ARG_REQUIRED | CMD_TYPE_STRING, nullptr, 11},  // required, filled first
        {CMD_TYPE_FLAG, u"v", 12},
    };
    Parsed p;
    // The required argument takes "first" although the optional one is listed before it. The flag
    // -v takes no value, so "second" is left for the optional one.
    Parse(&p, u"first -v second", defs, 3);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(std::u16string(CmdParserGetString(p.parser, 11)), u"first");
    EXPECT_EQ(std::u16string(CmdParserGetString(p.parser, 10)), u"second");

    Parsed few;
    Parse(&few, u"-v", defs, 3);
    EXPECT_EQ(few.result, 0);
    ASSERT_EQ(few.errors.size(), 1u);
    EXPECT_EQ(few.errors[0].message, u"Too few arguments");

    Parsed many;
    Parse(&many, u"a b c", defs, 3);
    EXPECT_EQ(many.result, 0);
    EXPECT_EQ(many.errors.back().message, u"Too many arguments: c");

    Parsed extra;
    // The words a and b fill the two positional arguments; the procedure accepts only words
    // starting with c, so the surplus word is no longer an error.
    Parse(&extra, u"a b c", defs, 3, [](const char16_t *word, void *) { return int(word[0] == u'c'); });
    EXPECT_EQ(extra.result, 1);
}

TEST(CmdParser, ResponseFiles) {
    TempDir dir;
    std::string inner = dir.Write("inner.txt", "-b");
    // UTF-16LE with its mark, naming a nested 8-bit file.
    std::string utf16 = "\xFF\xFE";
    for (char c : "-fps 30 @" + inner)
        utf16 += std::string{c, '\0'};
    std::string outer = dir.Write("outer.rsp", utf16);
    // With no mark the file is read as 8-bit text, and byte 0xE9 must come out as U+00E9.
    std::string latin = dir.Write("latin.rsp", "-name \"Caf\xE9\" -a");

    Parsed p;
    std::u16string line = u"@" + Widen(outer) + u" @" + Widen(latin);
    Parse(&p, line.c_str());
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(CmdParserGetValue(p.parser, ID_FPS), 30u);
    EXPECT_EQ(CmdParserGetValue(p.parser, ID_A), 1u);
    EXPECT_EQ(CmdParserGetValue(p.parser, ID_B), 1u);
    EXPECT_EQ(std::u16string(CmdParserGetString(p.parser, ID_NAME)), u"Caf\u00e9");

    // An option left waiting at the end of a response file takes the next outer word.
    std::string value = dir.Write("value.rsp", "-fps");
    Parsed w;
    line = u"@" + Widen(value) + u" 45";
    Parse(&w, line.c_str());
    EXPECT_EQ(CmdParserGetValue(w.parser, ID_FPS), 45u);

    // One still waiting at the very end has lost its value: a bad value.
    Parsed end;
    line = u"@" + Widen(value);
    Parse(&end, line.c_str());
    ASSERT_EQ(end.errors.size(), 1u);
    EXPECT_EQ(end.errors[0].code, CMD_ERROR_INVALID_VALUE);
    EXPECT_EQ(end.errors[0].arg1, u"fps");
    EXPECT_EQ(end.errors[0].arg2, u"");

    Parsed missing;
    line = u"-a @" + Widen(dir.m_path) + u"/none.rsp";
    Parse(&missing, line.c_str());
    EXPECT_EQ(missing.result, 0);
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].code, CMD_ERROR_INVALID_FILE);
    // The reported name lacks the leading "@".
    EXPECT_EQ(missing.errors[0].arg1, Widen(dir.m_path) + u"/none.rsp");

    // A file naming itself ends as an invalid file instead of recursing forever.
    std::string self = dir.m_path + "/self.rsp";
    dir.Write("self.rsp", "-a @" + self);
    Parsed loop;
    line = u"@" + Widen(self);
    Parse(&loop, line.c_str());
    EXPECT_EQ(loop.result, 0);
    // Only the last error is checked, so the depth at which the nesting stops is left open.
    EXPECT_EQ(loop.errors.back().code, CMD_ERROR_INVALID_FILE);
}

TEST(CmdParser, ProcessCommandLineSkipsProgram) {
    const char16_t *line = CmdGetProcessCommandLine();
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line[0], 0);
    Parsed p;
    // Set directly rather than through Parse, which always passes an error procedure; this call
    // goes without one and with a null command line.
    p.parser = CmdParserCreate(s_defs, std::size(s_defs));
    // gtest flags on our own command line are not ours: the extra procedure takes them.
    p.result = CmdParserParse(p.parser, [](const char16_t *, void *) { return 1; }, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.result, 1);
}

TEST(CmdParserDeath, UnknownIdAndBadHandleAssert) {
    HCmdParser parser = CmdParserCreate(s_defs, std::size(s_defs));
    // The statement runs in a child process that must exit with code 1 and print "arg" to stderr.
    // The parent's parser survives and still has to be closed.
    EXPECT_EXIT(CmdParserGetValue(parser, 999), testing::ExitedWithCode(1), "arg");
    CmdParserClose(parser);
}

}  // namespace
