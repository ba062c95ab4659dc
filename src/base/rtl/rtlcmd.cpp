/*
 * Parses a command line against a table of argument definitions and keeps the results for lookup
 * by id. CmdParserCreate builds the records and index tables; CmdParserParse then cuts the text
 * into words, and ParseText sends each one to a waiting option, the option parser, a response
 * file, the next positional argument or the caller's callback. SetValue converts and stores the
 * text, and the getters read it back. Problems go to the error callback, and only some of them
 * stop the parse. Values and given marks stay in the parser until a later parse overwrites them.
 */
#include "base/rtl/rtlcmd.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t CMD_PARSER_MAGIC = 0x20646d63;  // 'cmd '
// Response files may name further response files; a file that names itself
// (directly or through others) must not recurse without end.
constexpr int CMD_MAX_RESPONSE_DEPTH = 16;
// Response files larger than this are refused as invalid.
constexpr size_t CMD_MAX_RESPONSE_BYTES = 1 << 20;

// The double quote is included, so an unquoted word ends where a quoted one begins.
const char16_t s_wordSeparators[] = u" \"\t\r\n\x1a";
// ParseOptionWord cuts a word at these, so an option name containing one of them, such as a dash,
// can't match.
const char16_t s_partSeparators[] = u" \"\t\r\n\x1a-/=:+";
const char16_t s_empty[] = u"";

// One definition plus its current result. The name points to the caller's string and isn't copied.
struct CmdArgRec {
    uint32_t flags;
    const char16_t *name;
    uint32_t id;
    // Holds a 0/1 flag, an integer, the bit pattern of a float or a string pointer, depending on
    // the type bits in flags.
    uintptr_t value;
    // Owned text behind value for strings. It is kept apart from value because the default value
    // points to s_empty, which must not be freed.
    char16_t *copy;
    uint32_t nameLen;
    bool given;
};

}  // namespace

struct CmdParser {
    uint32_t magic;
    uint32_t count;
    CmdArgRec *args;
    uint32_t *idMap;  // id -> record index, or UINT32_MAX
    uint32_t idMapCount;
    uint32_t *positional;  // required first, then optional
    uint32_t positionalCount;
    uint32_t requiredCount;
};

namespace {

// State of one CmdParserParse call. Nested response files share it, so an option at the end of a
// file can take its value from the text after it, and positional arguments keep counting across
// files.
struct ParseState {
    CmdParser *parser;
    CmdExtraArgProc extraProc;
    CmdErrorProc errorProc;
    void *userData;
    CmdArgRec *waiting;  // option whose value is the next word
    uint32_t positionalTaken;
    int depth;
};

size_t StrLen16(const char16_t *s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

bool IsOneOf(char16_t c, const char16_t *set) {
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

CmdParser *GetParser(HCmdParser parser) {
    ASSERTMSG(parser && parser->magic == CMD_PARSER_MAGIC, "ptr");
    return parser;
}

// Ids below idMapCount are looked up directly, larger ones by a scan. Both give the first
// definition when an id occurs twice.
CmdArgRec *FindArg(CmdParser *p, uint32_t id) {
    if (id < p->idMapCount) {
        uint32_t index = p->idMap[id];
        return index == UINT32_MAX ? nullptr : &p->args[index];
    }
    for (uint32_t i = 0; i < p->count; ++i)
        if (p->args[i].id == id)
            return &p->args[i];
    return nullptr;
}

// The strings passed to the callback last only for the call, so a callback that keeps them has to
// copy them.
void Report(ParseState *st, uint32_t code, const std::u16string &a1, const std::u16string &a2) {
    std::u16string msg;
    switch (code) {
        case CMD_ERROR_INVALID_ARGUMENT: msg = u"Invalid argument: " + a1; break;
        case CMD_ERROR_INVALID_FILE: msg = u"Invalid file: " + a1; break;
        case CMD_ERROR_INVALID_VALUE: msg = u"Argument " + a1 + u" invalid value: " + a2; break;
        case CMD_ERROR_TOO_FEW: msg = u"Too few arguments"; break;
        case CMD_ERROR_TOO_MANY: msg = u"Too many arguments: " + a1; break;
        default: ErrAssert("No valid case for switch variable 'errorCode'", __FILE__, __LINE__);
    }
    if (st->errorProc)
        st->errorProc(msg.c_str(), code, a1.c_str(), a2.c_str(), st->userData);
}

std::u16string ArgName(const CmdArgRec *arg) {
    return arg->name ? std::u16string(arg->name) : std::u16string();
}

// Converts text by the argument's type. A value that fails to convert is reported but doesn't stop
// the parse, and given is set regardless.
void SetValue(ParseState *st, CmdArgRec *arg, const std::u16string &text) {
    arg->given = true;
    switch (arg->flags & CMD_TYPE_MASK) {
        case CMD_TYPE_FLAG:
            // A bare flag switches away from its default: 1 normally, 0 when it is on by default.
            // An explicit + or - ignores the default.
            if (text.empty())
                arg->value = (arg->flags & CMD_FLAG_DEFAULT_ON) ? 0 : 1;
            else if (text == u"+")
                arg->value = 1;
            else if (text == u"-")
                arg->value = 0;
            else
                Report(st, CMD_ERROR_INVALID_VALUE, ArgName(arg), text);
            return;
        case CMD_TYPE_FLOAT:
        case CMD_TYPE_INT:
        case CMD_TYPE_UNSIGNED: {
            // Numbers are ASCII; anything else is left over and reported.
            std::string narrow;
            for (char16_t c : text)
                narrow.push_back(c < 0x80 ? char(c) : '\x7f');
            const char *begin = narrow.c_str();
            char *end = nullptr;
            errno = 0;
            uint32_t type = arg->flags & CMD_TYPE_MASK;
            if (type == CMD_TYPE_FLOAT) {
                float f = float(strtod(begin, &end));
                uint32_t bits;
                // The bits are stored, not the rounded number: 1.0 becomes 0x3F800000, and
                // CmdParserGetFloat reverses the copy.
                memcpy(&bits, &f, sizeof(bits));
                arg->value = bits;
            } else if (type == CMD_TYPE_INT) {
                // Base 0 accepts 0x for hexadecimal and a leading 0 for octal, so 010 is 8.
                // Negative numbers are sign-extended to the full width of value.
                arg->value = uintptr_t(int32_t(strtol(begin, &end, 0)));
            } else {
                arg->value = uint32_t(strtoul(begin, &end, 0));
            }
            // An empty value is as wrong as trailing garbage.
            if (*end || end == begin)
                Report(st, CMD_ERROR_INVALID_VALUE, ArgName(arg), text);
            return;
        }
        case CMD_TYPE_STRING: {
            // A repeated option replaces its earlier text, so a pointer fetched before this is no
            // longer valid.
            MemFree(arg->copy);
            size_t bytes = (text.size() + 1) * sizeof(char16_t);
            arg->copy = static_cast<char16_t *>(MEMALLOC(bytes));
            memcpy(arg->copy, text.c_str(), bytes);
            arg->value = reinterpret_cast<uintptr_t>(arg->copy);
            return;
        }
        default:
            ErrAssert("No valid case for switch variable 'argType'", __FILE__, __LINE__);
    }
}

// Tells whether text begins with the name minus its first k characters. Text may go on after the
// name; the caller must keep k within nameLen.
bool NameMatches(const CmdArgRec *arg, const char16_t *text, size_t textLen, uint32_t k) {
    uint32_t len = arg->nameLen - k;
    if (len > textLen)
        return false;
    const char16_t *name = arg->name + k;
    if (arg->flags & CMD_FLAG_CASE_SENSITIVE)
        return memcmp(name, text, len * sizeof(char16_t)) == 0;
    for (uint32_t i = 0; i < len; ++i)
        if (FoldAscii(name[i]) != FoldAscii(text[i]))
            return false;
    return true;
}

// Longest option name at the start of text. After a flag matched in the same
// part, names that extend the previous one are tried first (k > 0).
CmdArgRec *MatchName(CmdParser *p, const char16_t *text, size_t textLen, const CmdArgRec *prev,
                     size_t *advance) {
    // Lets flags share a prefix. With flags fa and fb, the part "fab" first matches fa; for the
    // remaining "b", k = 2 finds nothing, and k = 1 matches fb from its second character, so both
    // are set.
    for (int64_t k = prev ? prev->nameLen : 0; k >= 0; --k) {
        CmdArgRec *best = nullptr;
        uint32_t bestLen = 0;
        for (uint32_t i = 0; i < p->count; ++i) {
            CmdArgRec *arg = &p->args[i];
            if ((arg->flags & CMD_ARG_KIND_MASK) != CMD_ARG_NAMED)
                continue;
            // Shorter names can't beat the best so far. Equal lengths pass, so a later definition
            // replaces an earlier one unless that one already covered the whole text.
            if (arg->nameLen < uint32_t(k) + bestLen || arg->nameLen == 0)
                continue;
            if (k > 0) {
                if (arg->nameLen <= uint32_t(k))
                    continue;
                bool samePrefix = true;
                for (uint32_t j = 0; j < uint32_t(k) && samePrefix; ++j)
                    samePrefix = FoldAscii(arg->name[j]) == FoldAscii(prev->name[j]);
                if (!samePrefix)
                    continue;
            }
            if (!NameMatches(arg, text, textLen, uint32_t(k)))
                continue;
            best = arg;
            bestLen = arg->nameLen - uint32_t(k);
            if (bestLen == textLen)
                break;
        }
        if (best) {
            *advance = bestLen;
            return best;
        }
    }
    return nullptr;
}

// Handles the text after the leading dash or slash; false when a name fails to match.
bool ParseOptionWord(ParseState *st, const std::u16string &word) {
    CmdParser *p = st->parser;
    size_t pos = 1;
    const size_t end = word.size();
    // Each round handles one part of the word, a run without separators. Thus -a/b holds two
    // options.
    for (;;) {
        while (pos < end && IsOneOf(word[pos], s_partSeparators))
            ++pos;
        if (pos >= end)
            return true;
        size_t partEnd = pos;
        while (partEnd < end && !IsOneOf(word[partEnd], s_partSeparators))
            ++partEnd;

        const CmdArgRec *prev = nullptr;
        CmdArgRec *arg = nullptr;
        // Flags can be run together: each one matched with text left in the part is set, and the
        // search resumes behind it. A match covers at least one character, so the loop ends.
        for (;;) {
            size_t advance = 0;
            arg = MatchName(p, word.c_str() + pos, partEnd - pos, prev, &advance);
            if (!arg) {
                // Options matched earlier in the word keep their new values. ParseText goes on to
                // offer the whole word as a positional argument.
                Report(st, CMD_ERROR_INVALID_ARGUMENT, word.substr(pos), u"");
                return false;
            }
            pos += advance;
            if ((arg->flags & CMD_TYPE_MASK) == CMD_TYPE_FLAG && pos < partEnd) {
                SetValue(st, arg, u"");
                prev = arg;
                continue;
            }
            break;
        }

        // Takes the rest of the word unsplit, so values with separator characters need this form:
        // -n=-5 works, while in -n-5 the dash ends the part.
        if (partEnd < end && (word[partEnd] == u'=' || word[partEnd] == u':')) {
            SetValue(st, arg, word.substr(partEnd + 1));
            return true;
        }
        if ((arg->flags & CMD_TYPE_MASK) != CMD_TYPE_FLAG) {
            // The value may be attached, as in -n5; otherwise the next word supplies it.
            if (pos < partEnd)
                SetValue(st, arg, word.substr(pos, partEnd - pos));
            else
                st->waiting = arg;
            pos = partEnd;
            continue;
        }
        // A sign right behind a flag is its value rather than a separator: -a-b sets a to 0 and
        // then b by its default rule.
        if (partEnd < end && (word[partEnd] == u'+' || word[partEnd] == u'-')) {
            SetValue(st, arg, word.substr(partEnd, 1));
            pos = partEnd + 1;
        } else {
            SetValue(st, arg, u"");
            pos = partEnd;
        }
    }
}

// Next word; a word starting with a double quote runs to the closing quote.
bool NextToken(const char16_t **cursor, std::u16string *token) {
    const char16_t *c = *cursor;
    bool quoted = false;
    // Stops just behind an opening quote, so blanks at the start of a quoted word are kept.
    while (*c && IsOneOf(*c, s_wordSeparators)) {
        if (*c++ == u'"') {
            quoted = true;
            break;
        }
    }
    token->clear();
    while (*c) {
        if (quoted ? *c == u'"' : IsOneOf(*c, s_wordSeparators))
            break;
        token->push_back(*c++);
    }
    if (quoted && *c == u'"')
        ++c;
    *cursor = c;
    // A pair of quotes with nothing between them counts as an empty word; false means the end of
    // the text. An unclosed quote runs to the end.
    return quoted || !token->empty();
}

// Windows-1252 code points for bytes 0x80-0x9F.
const char16_t s_cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns false on a bad lead byte, a missing continuation byte or a sequence cut off at the end,
// which makes DecodeText fall back. The output may then hold a partial result.
bool DecodeUtf8(const unsigned char *b, size_t n, std::u16string *out) {
    out->clear();
    for (size_t i = 0; i < n;) {
        unsigned c = b[i];
        if (c < 0x80) {
            out->push_back(char16_t(c));
            ++i;
            continue;
        }
        unsigned need = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        if (need == 9 || i + need >= n)
            return false;
        // The shift keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes.
        uint32_t cp = c & (0x3F >> need);
        for (unsigned j = 1; j <= need; ++j) {
            if ((b[i + j] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b[i + j] & 0x3F);
        }
        i += need + 1;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
            cp -= 0x10000;
            out->push_back(char16_t(0xD800 + (cp >> 10)));
            out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(char16_t(cp));
        }
    }
    return true;
}

// Response file text: UTF-16 in either byte order with its mark, else UTF-8
// when it decodes as such, else Windows-1252.
void DecodeText(const std::vector<unsigned char> &bytes, std::u16string *out) {
    size_t n = bytes.size();
    const unsigned char *b = bytes.data();
    out->clear();
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        bool little = b[0] == 0xFF;
        // An odd last byte is dropped.
        for (size_t i = 2; i + 1 < n; i += 2)
            out->push_back(little ? char16_t(b[i] | (b[i + 1] << 8)) : char16_t((b[i] << 8) | b[i + 1]));
        return;
    }
    size_t skip = (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;
    if (DecodeUtf8(b + skip, n - skip, out))
        return;
    out->clear();
    // Only 0x80 to 0x9F need the table; other bytes equal their code points.
    for (size_t i = 0; i < n; ++i)
        out->push_back(b[i] >= 0x80 && b[i] < 0xA0 ? s_cp1252High[b[i] - 0x80] : char16_t(b[i]));
}

// Joins surrogate pairs into four-byte sequences. An unpaired surrogate isn't rejected but written
// as three bytes.
std::string ToUtf8(const std::u16string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Reads the whole file before decoding and leaves text untouched on failure. A relative path is
// resolved against the working directory, not against the response file that named it.
bool ReadResponseFile(const std::u16string &path, std::u16string *text) {
    std::string native = ToUtf8(path);
    // Accepts paths written with backslashes, so a file name that really contains one can't be
    // opened.
    for (char &c : native)
        if (c == '\\')
            c = '/';
    int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char buf[4096];
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, buf, sizeof(buf));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // Checked before appending, so exactly 1048576 bytes still pass and the buffer can't
        // outgrow the limit.
        if (bytes.size() + size_t(got) > CMD_MAX_RESPONSE_BYTES) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), buf, buf + got);
    }
    close(fd);
    if (ok)
        DecodeText(bytes, text);
    return ok;
}

// Returns false when parsing must stop: an unreadable or too deeply nested response file, or a
// word nobody takes. The order of the tests decides what a word means, and quoting doesn't change
// it, because NextToken has removed the quotes.
bool ParseText(ParseState *st, const char16_t *text) {
    CmdParser *p = st->parser;
    std::u16string word;
    const char16_t *cursor = text;
    while (NextToken(&cursor, &word)) {
        // Comes first so that a value may begin with a dash, slash or @, as in "-n -5".
        if (st->waiting) {
            CmdArgRec *arg = st->waiting;
            st->waiting = nullptr;
            SetValue(st, arg, word);
            continue;
        }
        if (!word.empty() && (word[0] == u'-' || word[0] == u'/') && ParseOptionWord(st, word))
            continue;
        if (!word.empty() && word[0] == u'@') {
            std::u16string path = word.substr(1), contents;
            // The command line itself is depth 0, so 16 files can be open inside one another and a
            // 17th is refused.
            if (st->depth >= CMD_MAX_RESPONSE_DEPTH || !ReadResponseFile(path, &contents)) {
                Report(st, CMD_ERROR_INVALID_FILE, path, u"");
                return false;
            }
            ++st->depth;
            bool ok = ParseText(st, contents.c_str());
            --st->depth;
            if (!ok)
                return false;
            continue;
        }
        if (st->positionalTaken < p->positionalCount) {
            SetValue(st, &p->args[p->positional[st->positionalTaken++]], word);
            continue;
        }
        // The callback returns nonzero to accept a surplus word; without a callback the word is an
        // error.
        if (st->extraProc && st->extraProc(word.c_str(), st->userData))
            continue;
        Report(st, CMD_ERROR_TOO_MANY, word, u"");
        return false;
    }
    return true;
}

}  // namespace

// The definitions array may go away afterwards, but its name strings must outlive the parser.
// Named arguments must have a name and positional ones must not.
HCmdParser CmdParserCreate(const CmdArgDef *defs, uint32_t count) {
    ASSERT(defs || !count);
    auto *p = static_cast<CmdParser *>(MEMALLOCZ(sizeof(CmdParser)));
    p->magic = CMD_PARSER_MAGIC;
    p->count = count;
    p->args = static_cast<CmdArgRec *>(MEMALLOCZ(sizeof(CmdArgRec) * (count ? count : 1)));
    p->positional = static_cast<uint32_t *>(MEMALLOCZ(sizeof(uint32_t) * (count ? count : 1)));
    uint32_t maxId = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const CmdArgDef &def = defs[i];
        bool flagged = (def.flags & CMD_ARG_KIND_MASK) != CMD_ARG_NAMED;
        ASSERTMSG(flagged || def.name, "flagged || !def[loop].name");
        ASSERTMSG(!flagged || !def.name, "flagged || !def[loop].name");
        CmdArgRec &arg = p->args[i];
        arg.flags = def.flags;
        arg.name = def.name;
        arg.id = def.id;
        arg.nameLen = def.name ? uint32_t(StrLen16(def.name)) : 0;
        switch (def.flags & CMD_TYPE_MASK) {
            case CMD_TYPE_FLAG: arg.value = (def.flags & CMD_FLAG_DEFAULT_ON) ? 1 : 0; break;
            case CMD_TYPE_FLOAT:
            case CMD_TYPE_INT:
            case CMD_TYPE_UNSIGNED: arg.value = 0; break;
            case CMD_TYPE_STRING: arg.value = reinterpret_cast<uintptr_t>(s_empty); break;
            default: ErrAssert("No valid case for switch variable 'argType'", __FILE__, __LINE__);
        }
        if (def.id > maxId)
            maxId = def.id;
    }
    // Required arguments are filled first wherever they stand in the table: with an optional A
    // defined before a required B, the first word goes to B. This also lets the final check
    // compare just positionalTaken with requiredCount.
    for (uint32_t i = 0; i < count; ++i)
        if ((p->args[i].flags & CMD_ARG_KIND_MASK) == CMD_ARG_REQUIRED)
            p->positional[p->positionalCount++] = i;
    p->requiredCount = p->positionalCount;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind = p->args[i].flags & CMD_ARG_KIND_MASK;
        if (kind != CMD_ARG_NAMED && kind != CMD_ARG_REQUIRED)
            p->positional[p->positionalCount++] = i;
    }
    // Computed in 64 bits so that the largest id plus one can't wrap. The cap keeps scattered ids
    // from inflating the table: ids 1, 2 and 100 give 6 entries, and id 100 is found by scanning.
    uint64_t mapCount = count ? uint64_t(maxId) + 1 : 0;
    if (mapCount > uint64_t(count) * 2)
        mapCount = uint64_t(count) * 2;
    p->idMapCount = uint32_t(mapCount);
    if (p->idMapCount) {
        p->idMap = static_cast<uint32_t *>(MEMALLOC(sizeof(uint32_t) * p->idMapCount));
        for (uint32_t i = 0; i < p->idMapCount; ++i)
            p->idMap[i] = UINT32_MAX;
        // Runs backwards so that the first definition of a duplicate id is written last and wins.
        for (uint32_t i = count; i-- > 0;)
            if (p->args[i].id < p->idMapCount)
                p->idMap[p->args[i].id] = i;
    }
    return p;
}

// Returns 1 on success and 0 when parsing stopped or required arguments are missing. Bad values
// alone still give 1 and show up only through errorProc. A cmdLine passed in must not include the
// program word, as it is skipped only for the process's own line.
int CmdParserParse(HCmdParser parser, CmdExtraArgProc extraProc, CmdErrorProc errorProc,
                   const char16_t *cmdLine, void *userData) {
    CmdParser *p = GetParser(parser);
    if (!cmdLine) {
        // Skip the program word and the blanks after it.
        cmdLine = CmdGetProcessCommandLine();
        std::u16string program;
        NextToken(&cmdLine, &program);
        while (*cmdLine == u' ' || *cmdLine == u'\t')
            ++cmdLine;
    }
    ParseState st{p, extraProc, errorProc, userData, nullptr, 0, 0};
    if (!ParseText(&st, cmdLine))
        return 0;
    // An option still waiting has lost its value: reported like a bad value.
    if (st.waiting)
        Report(&st, CMD_ERROR_INVALID_VALUE, ArgName(st.waiting), u"");
    if (st.positionalTaken < p->requiredCount) {
        Report(&st, CMD_ERROR_TOO_FEW, u"", u"");
        return 0;
    }
    return 1;
}

// Gives the raw stored word, which is the default when the argument didn't occur. Floats need
// CmdParserGetFloat, since this returns their bit pattern.
uintptr_t CmdParserGetValue(HCmdParser parser, uint32_t id) {
    CmdArgRec *arg = FindArg(GetParser(parser), id);
    ASSERTMSG(arg, "arg");
    return arg->value;
}

float CmdParserGetFloat(HCmdParser parser, uint32_t id) {
    uint32_t bits = uint32_t(CmdParserGetValue(parser, id));
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// The text belongs to the parser and lasts until the option is set again or the parser is closed.
const char16_t *CmdParserGetString(HCmdParser parser, uint32_t id) {
    CmdArgRec *arg = FindArg(GetParser(parser), id);
    ASSERTMSG(arg, "arg");
    ASSERT((arg->flags & CMD_TYPE_MASK) == CMD_TYPE_STRING);
    return reinterpret_cast<const char16_t *>(arg->value);
}

bool CmdParserIsGiven(HCmdParser parser, uint32_t id) {
    CmdArgRec *arg = FindArg(GetParser(parser), id);
    ASSERTMSG(arg, "arg");
    return arg->given;
}

void CmdParserClose(HCmdParser parser) {
    if (!parser)
        return;
    CmdParser *p = GetParser(parser);
    for (uint32_t i = 0; i < p->count; ++i)
        MemFree(p->args[i].copy);
    MemFree(p->args);
    MemFree(p->positional);
    MemFree(p->idMap);
    p->magic = 0;
    MemFree(p);
}

const char16_t *CmdGetProcessCommandLine() {
    // Built once: words from the kernel's copy of argv, quoted when they hold
    // blanks so that the parser splits them back the same way.
    static const std::u16string *s_cmdLine = [] {
        std::vector<unsigned char> bytes;
        int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            unsigned char buf[4096];
            ssize_t got;
            while ((got = read(fd, buf, sizeof(buf))) > 0)
                bytes.insert(bytes.end(), buf, buf + got);
            close(fd);
        }
        auto *line = new std::u16string;
        size_t start = 0;
        // Runs one step past the end to catch a last word without its terminator.
        for (size_t i = 0; i <= bytes.size(); ++i) {
            if (i < bytes.size() && bytes[i])
                continue;
            // Keeps empty arguments but adds none after the final terminator: the bytes of "a",
            // NUL, NUL give a and an empty word.
            if (i > start || i < bytes.size()) {
                std::vector<unsigned char> word(bytes.begin() + long(start), bytes.begin() + long(i));
                std::u16string w;
                DecodeText(word, &w);
                // Without quotes an empty argument would vanish and one with blanks would split.
                // The argument -f=a b is quoted as a whole and comes back as one word.
                bool quote = w.empty() || w.find_first_of(u" \t\r\n\x1a") != std::u16string::npos;
                if (!line->empty())
                    line->push_back(u' ');
                if (quote)
                    line->push_back(u'"');
                for (char16_t c : w)
                    if (c != u'"')
                        line->push_back(c);
                if (quote)
                    line->push_back(u'"');
            }
            start = i + 1;
        }
        return line;
    }();
    // The string is never freed, so the pointer stays valid for the life of the process. It is
    // empty if the kernel's copy couldn't be read.
    return s_cmdLine->c_str();
}
