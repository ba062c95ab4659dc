/*
 * Keeps the program's start-up options in three file-wide tables, for flags, strings and numbers,
 * which the rest of the program reads by id. The first parse runs the command line through a
 * parser built from s_options and copies each option's result into its table; later parses do
 * nothing until ParamReset. The setters change single entries at any time, but a first parse after
 * them overwrites the entries of the options it knows. Nothing here locks, so writes must not
 * overlap with reads on other threads.
 */
#include "param/param.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlcmd.h"
#include "base/rtl/rtllog.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Each kind of option has its own range of ids, and the index into a table is the id less the
// first id of its range. All entries start as zero or empty.
uintptr_t s_flags[PARAM_FLAG_COUNT];
char16_t s_strings[PARAM_STRING_COUNT][PARAM_STRING_CHARS];
uint32_t s_values[PARAM_VALUE_COUNT];
bool s_parsed;

// These equal the parser's own type codes, so s_options can go to the parser unchanged and the
// same field picks the table in Parse.
constexpr uint32_t PARAM_KIND_FLAG = CMD_TYPE_FLAG;
constexpr uint32_t PARAM_KIND_STRING = CMD_TYPE_STRING;
constexpr uint32_t PARAM_KIND_VALUE = CMD_TYPE_UNSIGNED;

// The id of a row must lie in the range of the row's kind, or Parse asserts. Row order has no
// effect on where a result is stored.
const CmdArgDef s_options[] = {
    {PARAM_KIND_STRING, u"authsrv", PARAM_AUTHSRV},
    {PARAM_KIND_FLAG, u"bmp", PARAM_BMP},
    {PARAM_KIND_STRING, u"character", PARAM_CHARACTER},
    {PARAM_KIND_FLAG, u"diag", PARAM_DIAG},
    {PARAM_KIND_FLAG, u"dsound", PARAM_DSOUND},
    {PARAM_KIND_FLAG, u"dx8", PARAM_DX8},
    {PARAM_KIND_STRING, u"email", PARAM_EMAIL},
    {PARAM_KIND_FLAG, u"exit", PARAM_EXIT},
    {PARAM_KIND_VALUE, u"fps", PARAM_FPS},
    {PARAM_KIND_FLAG, u"fqdn", PARAM_FQDN},
    {PARAM_KIND_FLAG, u"lodfull", PARAM_LODFULL},
    {PARAM_KIND_FLAG, u"image", PARAM_IMAGE},
    {PARAM_KIND_STRING, u"map", PARAM_MAP},
    {PARAM_KIND_FLAG, u"mce", PARAM_MCE},
    {PARAM_KIND_FLAG, u"mute", PARAM_MUTE},
    {PARAM_KIND_FLAG, u"newauth", PARAM_NEWAUTH},
    {PARAM_KIND_FLAG, u"oldauth", PARAM_OLDAUTH},
    {PARAM_KIND_FLAG, u"oldfov", PARAM_OLDFOV},
    {PARAM_KIND_STRING, u"password", PARAM_PASSWORD},
    {PARAM_KIND_FLAG, u"perf", PARAM_PERF},
    {PARAM_KIND_VALUE, u"port", PARAM_PORT},
    {PARAM_KIND_STRING, u"portal", PARAM_PORTAL},
    {PARAM_KIND_STRING, u"portaldll", PARAM_PORTALDLL},
    {PARAM_KIND_FLAG, u"repair", PARAM_REPAIR},
    {PARAM_KIND_FLAG, u"resetmap", PARAM_RESETMAP},
    {PARAM_KIND_FLAG, u"nofqdn", PARAM_NOFQDN},
    {PARAM_KIND_FLAG, u"noshaders", PARAM_NOSHADERS},
    {PARAM_KIND_FLAG, u"nosound", PARAM_NOSOUND},
    {PARAM_KIND_FLAG, u"noui", PARAM_NOUI},
    {PARAM_KIND_FLAG, u"sndasio", PARAM_SNDASIO},
    {PARAM_KIND_FLAG, u"sndfastbuf", PARAM_SNDFASTBUF},
    {PARAM_KIND_FLAG, u"sndwinmm", PARAM_SNDWINMM},
    {PARAM_KIND_FLAG, u"uninstall", PARAM_UNINSTALL},
    {PARAM_KIND_FLAG, u"update", PARAM_UPDATE},
    {PARAM_KIND_FLAG, u"windowed", PARAM_WINDOWED},
    {PARAM_KIND_FLAG, u"prefresetlocal", PARAM_PREFRESETLOCAL},
};
// Adding or removing a row means changing this count too.
static_assert(std::size(s_options) == 36);

// One comparison covers both ends of the range, because the subtraction is unsigned: an id one
// below the first wraps to 4294967295 and fails as well.
#define PARAM_ASSERT_FLAG(id) \
    ASSERTMSG((id) - PARAM_FLAG_FIRST < PARAM_FLAG_COUNT, \
              "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))")
#define PARAM_ASSERT_STRING(id) \
    ASSERTMSG((id) - PARAM_STRING_FIRST < PARAM_STRING_COUNT, \
              "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))")
#define PARAM_ASSERT_VALUE(id) \
    ASSERTMSG((id) - PARAM_VALUE_FIRST < PARAM_VALUE_COUNT, \
              "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))")

// Null text stores an empty string, and longer text is cut to PARAM_STRING_CHARS - 1 characters so
// that the closing zero fits. The id must have been checked by the caller.
void CopyString(uint32_t id, const char16_t *text) {
    char16_t *dst = s_strings[id - PARAM_STRING_FIRST];
    uint32_t i = 0;
    for (; text && text[i] && i < PARAM_STRING_CHARS - 1; ++i)
        dst[i] = text[i];
    dst[i] = 0;
}

// A mistyped option must not pass unnoticed: say what was wrong.
void ReportError(const char16_t *message, uint32_t, const char16_t *, const char16_t *, void *) {
    // Each UTF-16 unit outside ASCII becomes one question mark. The text is passed as an argument
    // and not as the format, so a percent sign typed by the user is printed as it is.
    std::string text;
    for (const char16_t *c = message; *c; ++c)
        text.push_back(*c < 0x80 ? char(*c) : '?');
    fprintf(stderr, "Command line: %s\n", text.c_str());
    LogMsgA(2, "Command line: %s", text.c_str());
}

// A stray word must not stop the options after it from being read. Bad option
// words were reported already; other words are named here.
int TakeExtraWord(const char16_t *word, void *) {
    // The word "foo" gives "Ignored argument: foo", while "-foo" and "/foo" pass through here
    // without a second report.
    if (word[0] != u'-' && word[0] != u'/') {
        std::u16string message = u"Ignored argument: ";
        message += word;
        ReportError(message.c_str(), 0, word, u"", nullptr);
    }
    return 1;
}

// cmdLine may be null, as ParamParseCommandLine passes it; the parser decides what that means.
void Parse(const char16_t *cmdLine) {
    if (s_parsed)
        return;
    s_parsed = true;
    HCmdParser parser = CmdParserCreate(s_options, uint32_t(std::size(s_options)));
    ASSERTMSG(parser, "parser");
    // Storing goes on whatever the parser met: errors only reach ReportError, and the loop below
    // still copies what the parser holds.
    CmdParserParse(parser, TakeExtraWord, ReportError, cmdLine, nullptr);
    for (const CmdArgDef &def : s_options) {
        // The mask drops any other bits of the field, leaving the kind. The "password" row, for
        // example, takes the string case and fills the slot of PARAM_PASSWORD.
        switch (def.flags & CMD_TYPE_MASK) {
            case PARAM_KIND_FLAG:
                ASSERTMSG(def.id - PARAM_FLAG_FIRST < PARAM_FLAG_COUNT, "ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags)");
                s_flags[def.id - PARAM_FLAG_FIRST] = CmdParserGetValue(parser, def.id);
                break;
            case PARAM_KIND_STRING:
                ASSERTMSG(def.id - PARAM_STRING_FIRST < PARAM_STRING_COUNT,
                          "ptr->id - PARAM_STRING_FIRST < arrsize(s_strings)");
                CopyString(def.id, CmdParserGetString(parser, def.id));
                break;
            case PARAM_KIND_VALUE:
                ASSERTMSG(def.id - PARAM_VALUE_FIRST < PARAM_VALUE_COUNT, "ptr->id - PARAM_VALUE_FIRST < arrsize(s_values)");
                // Numbers are kept in 32 bits, while flags keep the full width the parser returns.
                s_values[def.id - PARAM_VALUE_FIRST] = uint32_t(CmdParserGetValue(parser, def.id));
                break;
            default:
                ErrAssert("No valid case for switch variable 'ptr->flags & CMD_TYPE_MASK'", __FILE__, __LINE__);
        }
    }
    // Closed only after the loop, since the strings are read from the parser; the tables hold
    // copies and need it no more.
    CmdParserClose(parser);
}

}  // namespace

void ParamParseCommandLine() {
    Parse(nullptr);
}

// Takes the options from the given text. It has no effect if either parse function ran before
// without a ParamReset in between.
void ParamParseCommandLineText(const char16_t *cmdLine) {
    ASSERT(cmdLine);
    Parse(cmdLine);
}

uintptr_t ParamGetFlag(uint32_t id) {
    PARAM_ASSERT_FLAG(id);
    return s_flags[id - PARAM_FLAG_FIRST];
}

// Returns the table entry itself, never null: an option without text gives an empty string. A
// later set, parse or reset changes the text behind a pointer the caller kept.
const char16_t *ParamGetString(uint32_t id) {
    PARAM_ASSERT_STRING(id);
    return s_strings[id - PARAM_STRING_FIRST];
}

uint32_t ParamGetValue(uint32_t id) {
    PARAM_ASSERT_VALUE(id);
    return s_values[id - PARAM_VALUE_FIRST];
}

// Returns true in every case; a bad id is caught by the assertion and not by the result.
bool ParamSetFlag(uint32_t id, uintptr_t value) {
    PARAM_ASSERT_FLAG(id);
    s_flags[id - PARAM_FLAG_FIRST] = value;
    return true;
}

// Null clears the entry. Text that is too long is cut, and the result is still true.
bool ParamSetString(uint32_t id, const char16_t *text) {
    PARAM_ASSERT_STRING(id);
    CopyString(id, text);
    return true;
}

// Puts the file back in its starting state, so the next parse reads a command line again. String
// pointers handed out earlier then read as empty.
void ParamReset() {
    memset(s_flags, 0, sizeof(s_flags));
    memset(s_strings, 0, sizeof(s_strings));
    memset(s_values, 0, sizeof(s_values));
    s_parsed = false;
}
