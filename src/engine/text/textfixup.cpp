// Grammatical fix-ups: bracketed names in expanded texts that make one
// template fit every value combined with it (articles, plural endings, digit
// separators, sex-dependent words, Korean particles).
#include <algorithm>
#include <mutex>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/text/textint.h"

namespace {

// Digits belong to word spans, and NameSpans turns a fix-up with an unknown name into a separator.
enum : uint32_t {
    SPAN_TYPE_FIXUP = 0,
    SPAN_TYPE_MARKUP = 1,
    SPAN_TYPE_WORD = 2,
    SPAN_TYPE_SEPARATOR = 3,
};

// Only BREAK and ARTICLE steer the code, through EndsScan: both close the stretch in which markers
// apply. What a fix-up writes depends on its FixupCode.
enum : uint32_t {
    FIXUP_TYPE_BREAK = 0,
    FIXUP_TYPE_ESCAPE = 1,
    FIXUP_TYPE_SEX = 2,
    FIXUP_TYPE_PLURAL = 3,
    FIXUP_TYPE_MARKER = 4,
    FIXUP_TYPE_ARTICLE = 5,
    FIXUP_TYPE_PARTICLE = 6,
};

// Where a name may stand, so that one name can have two meanings: in German, [n] straight after a
// word is a plural ending and elsewhere the marker n. The table writes these as plain 0, 1 and 2.
enum : uint32_t {
    FIXUP_POS_AFTER_WORD = 0,
    FIXUP_POS_NOT_AFTER_WORD = 1,
    FIXUP_POS_ANY = 2,
};

// What a row does; the table keys rows by the hash of their names.
enum FixupCode : uint8_t {
    // The order matters: FollowingGenderNumber picks out these seven markers with code <= FX_PN.
    FX_M, FX_F, FX_N, FX_P, FX_PM, FX_PF, FX_PN,
    FX_U, FX_PROPER, FX_NOSEP, FX_FEMALE, FX_MALE, FX_PLUR, FX_SING,
    FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR, FX_LBRACKET, FX_RBRACKET, FX_NULL, FX_B,
    FX_SEX, FX_QUOTE,
    FX_ENDING, FX_AL,
    // WriteGerman uses code - FX_DER as a table row and steps from an ein form to its der form by
    // FX_EIN - FX_DER, so the eight German codes must stay together in this order.
    FX_THE, FX_AN, FX_LE, FX_UN, FX_DER, FX_DEN, FX_DEM, FX_DES, FX_EIN, FX_EINEN, FX_EINEM, FX_EINES, FX_IL, FX_EL,
    FX_PARTICLE,
};

constexpr uint32_t ANY = LANGUAGES;
constexpr uint32_t EN = TEXT_LANGUAGE_ENGLISH, KO = TEXT_LANGUAGE_KOREAN, FR = TEXT_LANGUAGE_FRENCH,
                   DE = TEXT_LANGUAGE_GERMAN, IT = TEXT_LANGUAGE_ITALIAN, ES = TEXT_LANGUAGE_SPANISH;

struct FixupName {
    uint32_t language;
    uint32_t type;
    const char16_t *name;
    uint32_t position;
    FixupCode code;
};

// In table order; rows of one name keep this order after sorting by hash
// (the German ending n is found before the marker n).
const FixupName s_fixupNames[] = {
    {DE, FIXUP_TYPE_PLURAL, u"n", 0, FX_ENDING},
    {ANY, FIXUP_TYPE_MARKER, u"m", 1, FX_M},
    {ANY, FIXUP_TYPE_MARKER, u"f", 1, FX_F},
    {ANY, FIXUP_TYPE_MARKER, u"n", 1, FX_N},
    {ANY, FIXUP_TYPE_MARKER, u"p", 1, FX_P},
    {ANY, FIXUP_TYPE_MARKER, u"pm", 1, FX_PM},
    {ANY, FIXUP_TYPE_MARKER, u"pf", 1, FX_PF},
    {ANY, FIXUP_TYPE_MARKER, u"pn", 1, FX_PN},
    {ANY, FIXUP_TYPE_MARKER, u"u", 1, FX_U},
    {ANY, FIXUP_TYPE_MARKER, u"proper", 1, FX_PROPER},
    {ANY, FIXUP_TYPE_MARKER, u"nosep", 1, FX_NOSEP},
    {ANY, FIXUP_TYPE_MARKER, u"female", 1, FX_FEMALE},
    {ANY, FIXUP_TYPE_MARKER, u"male", 1, FX_MALE},
    {ANY, FIXUP_TYPE_MARKER, u"plur", 2, FX_PLUR},
    {ANY, FIXUP_TYPE_MARKER, u"sing", 2, FX_SING},
    {ANY, FIXUP_TYPE_ESCAPE, u"sep", 2, FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR},
    {ANY, FIXUP_TYPE_ESCAPE, u"lbracket", 2, FX_LBRACKET},
    {ANY, FIXUP_TYPE_ESCAPE, u"rbracket", 2, FX_RBRACKET},
    {ANY, FIXUP_TYPE_ESCAPE, u"null", 2, FX_NULL},
    {ANY, FIXUP_TYPE_BREAK, u"b", 2, FX_B},
    {ANY, FIXUP_TYPE_SEX, u"f:\"", 0, FX_SEX},
    {ANY, FIXUP_TYPE_PLURAL, u"\"", 0, FX_QUOTE},
    {ANY, FIXUP_TYPE_PLURAL, u"pl:\"", 0, FX_QUOTE},
    {ES, FIXUP_TYPE_PLURAL, u"s", 0, FX_ENDING},
    {EN, FIXUP_TYPE_PLURAL, u"s", 0, FX_ENDING},
    {FR, FIXUP_TYPE_PLURAL, u"s", 0, FX_ENDING},
    {DE, FIXUP_TYPE_PLURAL, u"s", 0, FX_ENDING},
    {IT, FIXUP_TYPE_PLURAL, u"e", 0, FX_ENDING},
    {DE, FIXUP_TYPE_PLURAL, u"e", 0, FX_ENDING},
    {DE, FIXUP_TYPE_PLURAL, u"en", 0, FX_ENDING},
    {DE, FIXUP_TYPE_PLURAL, u"er", 0, FX_ENDING},
    {IT, FIXUP_TYPE_PLURAL, u"a", 0, FX_ENDING},
    {IT, FIXUP_TYPE_PLURAL, u"i", 0, FX_ENDING},
    {IT, FIXUP_TYPE_PLURAL, u"hi", 0, FX_ENDING},
    {IT, FIXUP_TYPE_PLURAL, u"_", 0, FX_ENDING},
    {ES, FIXUP_TYPE_PLURAL, u"es", 0, FX_ENDING},
    {FR, FIXUP_TYPE_PLURAL, u"al", 0, FX_AL},
    {FR, FIXUP_TYPE_PLURAL, u"x", 0, FX_ENDING},
    {EN, FIXUP_TYPE_ARTICLE, u"the", 2, FX_THE},
    {EN, FIXUP_TYPE_ARTICLE, u"an", 2, FX_AN},
    {FR, FIXUP_TYPE_ARTICLE, u"le", 2, FX_LE},
    {ES, FIXUP_TYPE_ARTICLE, u"un", 2, FX_UN},
    {FR, FIXUP_TYPE_ARTICLE, u"un", 2, FX_UN},
    {IT, FIXUP_TYPE_ARTICLE, u"un", 2, FX_UN},
    {DE, FIXUP_TYPE_ARTICLE, u"der", 2, FX_DER},
    {DE, FIXUP_TYPE_ARTICLE, u"den", 2, FX_DEN},
    {DE, FIXUP_TYPE_ARTICLE, u"dem", 2, FX_DEM},
    {DE, FIXUP_TYPE_ARTICLE, u"des", 2, FX_DES},
    {DE, FIXUP_TYPE_ARTICLE, u"ein", 2, FX_EIN},
    {DE, FIXUP_TYPE_ARTICLE, u"einen", 2, FX_EINEN},
    {DE, FIXUP_TYPE_ARTICLE, u"einem", 2, FX_EINEM},
    {DE, FIXUP_TYPE_ARTICLE, u"eines", 2, FX_EINES},
    {IT, FIXUP_TYPE_ARTICLE, u"il", 2, FX_IL},
    {ES, FIXUP_TYPE_ARTICLE, u"el", 2, FX_EL},
    {KO, FIXUP_TYPE_PARTICLE, u"\uC774\uAC00", 2, FX_PARTICLE},
    {KO, FIXUP_TYPE_PARTICLE, u"\uC740\uB294", 2, FX_PARTICLE},
    {KO, FIXUP_TYPE_PARTICLE, u"\uC744\uB97C", 2, FX_PARTICLE},
    {KO, FIXUP_TYPE_PARTICLE, u"\uACFC\uC640", 2, FX_PARTICLE},
    {KO, FIXUP_TYPE_PARTICLE, u"\uC73C\uB85C\uB85C", 2, FX_PARTICLE},
};
// WriteParticle counts back five rows from this end, so the Korean rows have to stay last and in
// their order.
constexpr uint32_t FIXUP_ROWS = sizeof(s_fixupNames) / sizeof(s_fixupNames[0]);
static_assert(FIXUP_ROWS == 59);

// Sortable form of a table row: lookups compare the hash, and name leads back to the text and code
// needed for writing.
struct FixupRow {
    uint32_t language;
    uint32_t type;
    uint32_t fixup;
    uint32_t position;
    uint32_t name;  // index into s_fixupNames
};

// Shared by all runs; filled once under s_rowsOnce and only read after that.
FixupRow s_rows[FIXUP_ROWS];
std::once_flag s_rowsOnce;

void BuildRows() {
    for (uint32_t i = 0; i < FIXUP_ROWS; ++i) {
        const FixupName &n = s_fixupNames[i];
        s_rows[i] = {n.language, n.type, StrHashI(n.name), n.position, i};
    }
    std::stable_sort(s_rows, s_rows + FIXUP_ROWS,
                     [](const FixupRow &a, const FixupRow &b) { return a.fixup < b.fixup; });
}

// Goes to the first row with this hash, then takes the first in table order that fits both
// language and position. ANY and FIXUP_POS_ANY match from either side, the row's or the caller's.
// Returns -1 if none fits.
int FindRowIn(uint32_t hash, uint32_t language, uint32_t position) {
    const FixupRow *row = std::lower_bound(s_rows, s_rows + FIXUP_ROWS, hash,
                                           [](const FixupRow &r, uint32_t h) { return r.fixup < h; });
    for (; row < s_rows + FIXUP_ROWS && row->fixup == hash; ++row) {
        bool languageMatches = row->language == language || row->language == ANY || language == ANY;
        bool positionMatches =
            row->position == position || row->position == FIXUP_POS_ANY || position == FIXUP_POS_ANY;
        if (languageMatches && positionMatches)
            return int(row - s_rows);
    }
    return -1;
}

// Falls back to the English rows. The row found keeps its own language and the writers go by that:
// [s] in an Italian text appends an s and replaces no vowel.
int FindRow(uint32_t hash, uint32_t language, uint32_t position) {
    int row = FindRowIn(hash, language, position);
    if (row < 0 && language != EN)
        row = FindRowIn(hash, EN, position);
    return row;
}

bool IsSeparatorChar(char16_t ch) {
    // Digits and letters are word characters, and so is everything from 0xC0 up, which takes in
    // accented Latin letters and Hangul.
    return ch <= 0x2F || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) || (ch >= 0x7B && ch <= 0xBF);
}

// Lists lower-case letters only, so callers first pass the character through CharToLowerLatin1.
// The codes are the grave and diaeresis forms of the five vowels.
bool IsVowel(char16_t ch) {
    switch (ch) {
    case u'a': case u'e': case u'i': case u'o': case u'u':
    case 0xE0: case 0xE4: case 0xE8: case 0xEB: case 0xEC: case 0xEF: case 0xF2: case 0xF6: case 0xF9: case 0xFC:
        return true;
    default:
        return false;
    }
}

void AddText(TArray<char16_t> *dest, const char16_t *text) {
    dest->AddRange(text, StrLen(text));
}

// One run of fix-ups over a source.
class CFixupRun {
public:
    // Borrows the context's span array and keeps the source pointer, so both must outlive the run.
    CFixupRun(TextContext *context, TArray<char16_t> *dest, const char16_t *source, uint32_t language, uint32_t sex)
        : m_spans(&context->m_spanArray), m_dest(dest), m_source(source), m_language(language), m_sex(sex) {}

    // Tokenise splits the source into spans, NameSpans finds a table row for each fix-up, and
    // FindForcing reads those rows, so the order is fixed. The loop then writes the spans from
    // left to right. A fix-up can change the output already written and can shorten the span after
    // it, so spans must not be copied ahead of their turn.
    void Run() {
        // The array belongs to the context, so a run started inside another would find it filled.
        ASSERTMSG(!m_spans->Count(), "!m_spanArray.Count()");
        Tokenise();
        NameSpans();
        FindForcing();
        for (uint32_t i = 0; i < m_spans->Count(); ++i) {
            FixupSpan &span = Span(i);
            if (span.type == SPAN_TYPE_FIXUP)
                WriteFixup(i);
            else
                CopyChars(span.start, span.end);
        }
        m_spans->Clear();
        m_dest->Add(0);
    }

private:
    FixupSpan &Span(uint32_t i) { return (*m_spans)[i]; }
    // Works for fix-up spans once NameSpans has run; other spans keep row -1, which lies outside
    // s_rows.
    const FixupName &Name(uint32_t i) { return s_fixupNames[s_rows[Span(i).row].name]; }
    bool IsFixup(uint32_t i) { return Span(i).type == SPAN_TYPE_FIXUP; }
    FixupCode Code(uint32_t i) { return Name(i).code; }
    // An article or [b] begins a new phrase, so markers beyond it do not count for the present
    // one.
    bool EndsScan(uint32_t i) {
        uint32_t type = s_rows[Span(i).row].type;
        return type == FIXUP_TYPE_BREAK || type == FIXUP_TYPE_ARTICLE;
    }
    // [plur] is left out because the scans ahead count it only under a condition of their own.
    bool IsPluralMarker(FixupCode code) { return code == FX_P || code == FX_PM || code == FX_PF || code == FX_PN; }

    // end is inclusive, so a span of one character has start equal to end; row -1 means not named
    // yet.
    void AddSpan(uint32_t at, uint32_t type) {
        FixupSpan span = {at, at, type, -1};
        m_spans->Add(span);
    }

    // Gives each character a span type and stretches the last span while the type stays the same:
    // [the] sword[s] becomes fix-up, separator, word, fix-up.
    void Tokenise() {
        uint32_t escape = 0;
        bool inBracket = false;
        bool inAngle = false;
        for (uint32_t i = 0; m_source[i]; ++i) {
            char16_t ch = m_source[i];
            uint32_t type;
            bool startNew = false;
            if (inBracket) {
                type = SPAN_TYPE_FIXUP;
                // An escaped ] does not close the bracket.
                if (escape) {
                    --escape;
                } else if (ch == u'\\') {
                    escape = 1;
                } else if (ch == u']') {
                    inBracket = false;
                }
            } else if (inAngle) {
                type = SPAN_TYPE_MARKUP;
                if (ch == u'>')
                    inAngle = false;
            } else if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL) {
                // Tested before the escape, so a list word between a backslash and its character
                // does not use up the escape.
                type = SPAN_TYPE_SEPARATOR;
            } else if (escape) {
                // An escaped character counts as a separator whatever it is. That keeps an escaped
                // [ or < from opening anything and puts it in one span with its backslash, where
                // CopyChars can pair them.
                --escape;
                type = SPAN_TYPE_SEPARATOR;
            } else if (ch == u'\\') {
                escape = 1;
                type = SPAN_TYPE_SEPARATOR;
            } else if (ch == u'[') {
                inBracket = true;
                type = SPAN_TYPE_FIXUP;
                // Two fix-ups in a row, as in [f][plur], would otherwise run together into one
                // span.
                startNew = true;
            } else if (ch == u'<') {
                inAngle = true;
                type = SPAN_TYPE_MARKUP;
                startNew = true;
            } else {
                type = IsSeparatorChar(ch) ? SPAN_TYPE_SEPARATOR : SPAN_TYPE_WORD;
            }
            if (startNew || !m_spans->Count() || m_spans->Top()->type != type)
                AddSpan(i, type);
            else
                m_spans->Top()->end = i;
        }
    }

    void NameSpans() {
        // The start of the text counts as not after a word. A known fix-up leaves the position as
        // it was, so a second one directly behind sword[s] still counts as after the word.
        uint32_t position = FIXUP_POS_NOT_AFTER_WORD;
        for (uint32_t i = 0; i < m_spans->Count(); ++i) {
            FixupSpan &span = Span(i);
            if (span.type == SPAN_TYPE_WORD) {
                position = FIXUP_POS_AFTER_WORD;
                continue;
            }
            if (span.type != SPAN_TYPE_FIXUP) {
                position = FIXUP_POS_NOT_AFTER_WORD;
                continue;
            }
            uint32_t length = span.end - span.start + 1;
            const char16_t *name = m_source + span.start + 1;
            uint32_t chars;
            // A quoted form is looked up by its name up to and including the first quote:
            // [pl:"men"] by pl:" and ["men"] by the quote alone. The text inside stays out of the
            // hash.
            if (length > 3 && m_source[span.end - 1] == u'"') {
                chars = uint32_t(StrChr(name, u'"', length) - name) + 1;
            } else {
                // Takes off both brackets; the test keeps the unsigned length from wrapping when
                // an unclosed [ is the last character.
                chars = length >= 2 ? length - 2 : 0;
            }
            uint32_t hash = chars ? StrHashI(name, chars) : StrHashI(u"");
            span.row = FindRow(hash, m_language, position);
            if (span.row < 0) {
                // At most 15 characters and a terminator go into first, and a UTF-16 unit needs up
                // to three bytes in UTF-8, hence the size of head.
                char head[16 * 3 + 1];
                char16_t first[16];
                StrCopy(first, m_source + span.start, std::min<uint32_t>(length, 15) + 1);
                StrUnicodeToUtf8(head, first, sizeof(head));
                LogMsgA(2, "Invalid text fixup %s hash %u language %u position %u", head, hash, m_language,
                        position);
                uint32_t sourceChars = StrLen(m_source);
                TArray<char> whole;
                whole.SetCount(StrUtf8Size(m_source, sourceChars));
                StrUnicodeToUtf8(whole.Ptr(), m_source, whole.Count());
                LogMsgA(2, "in text string \"%s\"", whole.Ptr());
                // As a separator the unknown name is copied out with its brackets, and no later
                // step asks for its row.
                span.type = SPAN_TYPE_SEPARATOR;
                position = FIXUP_POS_NOT_AFTER_WORD;
            }
        }
    }

    // The first [female] or [male] wins, wherever it stands in the text, and overrides the sex
    // passed in; -1 leaves the choice to m_sex.
    void FindForcing() {
        m_forcing = -1;
        for (uint32_t i = 0; i < m_spans->Count(); ++i) {
            if (IsFixup(i) && (Code(i) == FX_FEMALE || Code(i) == FX_MALE)) {
                m_forcing = Code(i);
                return;
            }
        }
    }

    // Copies characters without the list words and unescaped backslashes.
    void CopyChars(uint32_t start, uint32_t end) {
        // Of a doubled backslash the first sets escaped and the second is copied.
        bool escaped = false;
        // DropSpace can move start past end when the span was a single space; nothing is copied
        // then.
        for (uint32_t i = start; i <= end && start <= end; ++i) {
            char16_t ch = m_source[i];
            if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL)
                continue;
            if (ch == u'\\' && !escaped) {
                escaped = true;
                continue;
            }
            escaped = false;
            ASSERTMSG(ch >= STRING_CHAR_FIRST, "ch >= STRING_CHAR_FIRST");
            m_dest->Add(ch);
        }
    }

    // The nearest number marker to the left decides: [plur]sword[s] gives swords and
    // [sing]sword[s] gives sword. Gender markers such as [f] are passed over, and reaching an
    // article, a break or the start of the text means singular.
    bool PrecedingPlural(uint32_t i) {
        while (i--) {
            if (!IsFixup(i))
                continue;
            if (EndsScan(i))
                return false;
            FixupCode code = Code(i);
            if (IsPluralMarker(code) || code == FX_PLUR)
                return true;
            if (code == FX_SING)
                return false;
        }
        return false;
    }

    bool StartsWithDigit(uint32_t i) {
        char16_t ch = m_source[Span(i).start];
        return ch >= u'0' && ch <= u'9';
    }

    // [plur] counts only if no word came before it other than one starting with a digit: after an
    // article, 5 [plur]swords is plural and red [plur]swords is not. A plural marker such as [pm]
    // counts even behind other words.
    bool FollowingPlural(uint32_t i) {
        bool passedWord = false;
        for (++i; i < m_spans->Count(); ++i) {
            if (Span(i).type == SPAN_TYPE_WORD && !StartsWithDigit(i))
                passedWord = true;
            if (!IsFixup(i))
                continue;
            if (EndsScan(i))
                return false;
            FixupCode code = Code(i);
            if (IsPluralMarker(code))
                return true;
            if (code == FX_PLUR)
                return !passedWord;
            if (code == FX_SING)
                return false;
        }
        return false;
    }

    // FX_M, FX_F or FX_N.
    FixupCode FollowingGender(uint32_t i) {
        // The nearest marker with a gender decides. [p] has none and is stepped over, and a phrase
        // without one gives FX_N, which French writes as a double form such as un(e).
        for (++i; i < m_spans->Count(); ++i) {
            if (!IsFixup(i))
                continue;
            if (EndsScan(i))
                return FX_N;
            FixupCode code = Code(i);
            if (code == FX_M || code == FX_PM)
                return FX_M;
            if (code == FX_F || code == FX_PF)
                return FX_F;
            if (code == FX_N || code == FX_PN)
                return FX_N;
        }
        return FX_N;
    }

    // One of FX_M, FX_F, FX_N, FX_PM, FX_PF, FX_PN.
    FixupCode FollowingGenderNumber(uint32_t i) {
        // The first gender marker is kept, but the scan runs on to the end of the phrase because a
        // later [plur], [p] or [sing] can still change the number. [f][plur] keeps FX_F and ends
        // as FX_PF; a kept marker that is already plural is returned as it is.
        int kept = -1;
        bool plural = false;
        bool passedWord = false;
        for (++i; i < m_spans->Count(); ++i) {
            if (Span(i).type == SPAN_TYPE_WORD && !StartsWithDigit(i))
                passedWord = true;
            if (!IsFixup(i))
                continue;
            if (EndsScan(i))
                break;
            FixupCode code = Code(i);
            if (kept < 0 && code <= FX_PN && code != FX_P)
                kept = code;
            if (code == FX_PLUR && !passedWord)
                plural = true;
            else if (code == FX_P)
                plural = true;
            else if (code == FX_SING)
                plural = false;
        }
        FixupCode marker = kept < 0 ? FX_N : FixupCode(kept);
        if (plural) {
            if (marker == FX_M)
                return FX_PM;
            if (marker == FX_F)
                return FX_PF;
            if (marker == FX_N)
                return FX_PN;
        }
        return marker;
    }

    // Stops at the next article or break, so a marker on a later noun does not affect this
    // article.
    bool FollowedBy(uint32_t i, FixupCode wanted) {
        for (++i; i < m_spans->Count(); ++i) {
            if (!IsFixup(i))
                continue;
            if (Code(i) == wanted)
                return true;
            if (EndsScan(i))
                return false;
        }
        return false;
    }

    // The first two characters of the next word span (0 when absent).
    char16_t NextWord(uint32_t i, char16_t *second = nullptr) {
        // Steps over articles and breaks too, unlike the marker scans.
        for (++i; i < m_spans->Count(); ++i) {
            const FixupSpan &span = Span(i);
            if (span.type != SPAN_TYPE_WORD)
                continue;
            if (second)
                *second = span.end > span.start ? m_source[span.start + 1] : 0;
            return m_source[span.start];
        }
        if (second)
            *second = 0;
        return 0;
    }

    // Reads the source, not the output, and passes over punctuation, markup and fix-ups to the
    // nearest word.
    char16_t LastCharBefore(uint32_t i) {
        while (i--) {
            if (Span(i).type == SPAN_TYPE_WORD)
                return m_source[Span(i).end];
        }
        return 0;
    }

    // Works on the output, so it also takes away what earlier fix-ups added to the word. For
    // man["men"] in the plural, man is removed back to the last separator before men is written.
    void DeleteWordBefore() {
        while (m_dest->Count() && !IsSeparatorChar(*m_dest->Top()))
            m_dest->Pop();
    }

    // Text between the quotes of [f:"text"], ["text"], [pl:"text"].
    void WriteQuoted(uint32_t i) {
        const FixupSpan &span = Span(i);
        // The closing quote is at end - 1, so the text runs from open + 1 to end - 2. For [""]
        // that range is empty and nothing is written; the test of end >= 2 keeps the unsigned
        // subtraction from wrapping.
        uint32_t open = uint32_t(StrChr(m_source + span.start, u'"', span.end - span.start + 1) - m_source);
        if (span.end >= 2 && open + 1 <= span.end - 2)
            CopyChars(open + 1, span.end - 2);
    }

    void WriteFixup(uint32_t i) {
        const FixupName &name = Name(i);
        bool plural;
        switch (name.code) {
        case FX_LBRACKET:
            m_dest->Add(u'[');
            return;
        case FX_RBRACKET:
            m_dest->Add(u']');
            return;
        case FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR:
            // Languages numbered from FR to ES take a dot, the rest a comma, so this depends on
            // the values of the language constants. 1[sep]234 comes out as 1,234 in English.
            if (!NoSepBefore(i))
                m_dest->Add(m_language >= FR && m_language <= ES ? u'.' : u',');
            return;
        case FX_SEX:
            // [female] or [male] decides when present; without them a non-zero m_sex picks the
            // quoted text.
            if (m_forcing == FX_FEMALE || (m_forcing < 0 && m_sex != 0)) {
                DeleteWordBefore();
                WriteQuoted(i);
            }
            return;
        case FX_QUOTE:
            if (PrecedingPlural(i)) {
                DeleteWordBefore();
                WriteQuoted(i);
            }
            return;
        case FX_ENDING:
            if (!PrecedingPlural(i))
                return;
            // Italian endings replace the final vowel: in the plural spada[e] gives spade and
            // lago[hi] gives laghi, while [_] only removes it. An output that does not end in a
            // vowel is left alone.
            if (name.language == IT) {
                if (!m_dest->Count() || !IsVowel(CharToLowerLatin1(*m_dest->Top())))
                    return;
                m_dest->Pop();
                if (name.name[0] != u'_')
                    AddText(m_dest, name.name);
            } else {
                AddText(m_dest, name.name);
            }
            return;
        case FX_AL:
            // cheval -> chevaux
            plural = PrecedingPlural(i);
            if (plural && m_dest->Count() && *m_dest->Top() == u'l') {
                m_dest->Pop();
                AddText(m_dest, u"ux");
            }
            return;
        case FX_THE:
        case FX_AN:
        case FX_LE:
        case FX_UN:
        case FX_DER:
        case FX_DEN:
        case FX_DEM:
        case FX_DES:
        case FX_EIN:
        case FX_EINEN:
        case FX_EINEM:
        case FX_EINES:
        case FX_IL:
        case FX_EL:
            WriteArticle(i, name);
            return;
        case FX_PARTICLE:
            WriteParticle(i, name);
            return;
        default:
            return;  // markers, [null], [b]
        }
    }

    // Looks back only within the current number: a separator or [b] ends the search, while words,
    // markup and other fix-ups are passed. [nosep]1[sep]234 gives 1234.
    bool NoSepBefore(uint32_t i) {
        while (i--) {
            const FixupSpan &span = Span(i);
            if (span.type == SPAN_TYPE_SEPARATOR)
                return false;
            if (span.type != SPAN_TYPE_FIXUP)
                continue;
            FixupCode code = Code(i);
            if (code == FX_B)
                return false;
            if (code == FX_NOSEP)
                return true;
        }
        return false;
    }

    // Swallows the one space after an article that is left out or ends in an apostrophe. It moves
    // the start of the next span, which works because Run copies that span later. A next span that
    // is no separator, or does not begin with a space, stays as it is.
    void DropSpace(uint32_t i) {
        if (i + 1 >= m_spans->Count())
            return;
        FixupSpan &next = Span(i + 1);
        if (next.type != SPAN_TYPE_SEPARATOR)
            return;
        uint32_t at = next.start;
        while (at <= next.end && (m_source[at] == TERM_INTERMEDIATE || m_source[at] == CONCAT_LITERAL))
            ++at;
        if (at <= next.end && m_source[at] == u' ')
            next.start = at + 1;  // the list words before it are dropped in any case
    }

    // The row's language picks the rules, so an English article found by the fallback follows the
    // English branch in a text of another language.
    void WriteArticle(uint32_t i, const FixupName &name) {
        bool followedByU = FollowedBy(i, FX_U);
        bool followedByProper = FollowedBy(i, FX_PROPER);
        FixupCode code = name.code;
        switch (name.language) {
        case EN:
            // The article is left out together with its space: [the] [proper]Rome gives Rome.
            if (followedByU || followedByProper)
                return DropSpace(i);
            if (code == FX_THE)
                return AddText(m_dest, u"the");
            {
                // Chosen by the first character of the next word: [an] axe gives an axe, and 8
                // takes an as well. With no word ahead both forms are offered as a(n).
                char16_t next = CharToLowerLatin1(NextWord(i));
                if (!next)
                    return AddText(m_dest, u"a(n)");
                bool an = next == u'a' || next == u'e' || next == u'i' || next == u'o' || next == u'u' || next == u'8';
                return AddText(m_dest, an ? u"an" : u"a");
            }
        case FR:
            if (followedByU)
                return DropSpace(i);
            // With [proper] in the phrase, [un] falls through to the definite forms below.
            if (code == FX_UN && !followedByProper) {
                if (FollowingPlural(i))
                    return AddText(m_dest, u"des");
                FixupCode gender = FollowingGender(i);
                return AddText(m_dest, gender == FX_M ? u"un" : gender == FX_F ? u"une" : u"un(e)");
            }
            if (FollowingPlural(i))
                return AddText(m_dest, u"les");
            {
                // The plural was handled above, so a vowel here means the singular l', which needs
                // no gender and joins the word: [le] arbre gives l'arbre.
                char16_t next = CharToLowerLatin1(NextWord(i));
                if (next == u'a' || next == u'e' || next == u'i' || next == u'o' || next == u'u' || next == u'y') {
                    AddText(m_dest, u"l'");
                    return DropSpace(i);
                }
                FixupCode gender = FollowingGender(i);
                return AddText(m_dest, gender == FX_M ? u"le" : gender == FX_F ? u"la" : u"le(la)");
            }
        case DE:
            return WriteGerman(i, code, followedByU, followedByProper);
        case IT:
            return WriteItalian(i, code, followedByU, followedByProper);
        case ES: {
            if (followedByU)
                return DropSpace(i);
            // Takes gender and number in one scan: [el] [f][plur]espadas finds FX_PF and gives
            // las. A phrase without a marker ends up with un or el.
            FixupCode gn = FollowingGenderNumber(i);
            if (code == FX_UN && !followedByProper) {
                return AddText(m_dest, gn == FX_PF ? u"unas" : gn == FX_F ? u"una" : gn == FX_PM ? u"unos" : u"un");
            }
            return AddText(m_dest, gn == FX_PF ? u"las" : gn == FX_F ? u"la" : gn == FX_PM ? u"los" : u"el");
        }
        default:
            return;
        }
    }

    void WriteGerman(uint32_t i, FixupCode code, bool followedByU, bool followedByProper) {
        if (followedByU)
            return DropSpace(i);
        // With [proper] an ein form becomes the der form of the same case: four codes back from
        // FX_EINEM is FX_DEM.
        if (followedByProper && code >= FX_EIN && code <= FX_EINES)
            code = FixupCode(code - (FX_EIN - FX_DER));
        // Plural, masculine, feminine, neuter; null: nothing and drop one space.
        static const char16_t *const s_forms[8][4] = {
            {u"die", u"der", u"die", u"das"},     {u"die", u"den", u"die", u"das"},
            {u"den", u"dem", u"der", u"dem"},     {u"der", u"des", u"der", u"des"},
            {nullptr, u"ein", u"eine", u"ein"},   {nullptr, u"einen", u"eine", u"ein"},
            {nullptr, u"einem", u"einer", u"einem"}, {nullptr, u"eines", u"einer", u"eines"},
        };
        // Rows follow the enum from FX_DER: FX_EINEM is row 6, and with [f] ahead column 2 gives
        // einer.
        const char16_t *const *forms = s_forms[code - FX_DER];
        const char16_t *form;
        if (FollowingPlural(i)) {
            form = forms[0];
        } else {
            FixupCode gender = FollowingGender(i);
            form = forms[gender == FX_M ? 1 : gender == FX_F ? 2 : 3];
        }
        // The ein rows have no plural, so article and space both disappear.
        if (!form)
            return DropSpace(i);
        AddText(m_dest, form);
    }

    void WriteItalian(uint32_t i, FixupCode code, bool followedByU, bool followedByProper) {
        if (followedByU)
            return DropSpace(i);
        if (code == FX_UN && followedByProper)
            code = FX_IL;
        char16_t c2;
        char16_t c1 = CharToLowerLatin1(NextWord(i, &c2));
        c2 = CharToLowerLatin1(c2);
        // The form depends on how the next word begins, so without a word nothing is written.
        if (!c1)
            return;
        enum { CONSONANT, VOWEL, SPECIAL } sound;
        // The order matters: i before a vowel has to be caught here, because the next test would
        // take it for a plain vowel. The third test gathers the other openings that need lo or
        // uno: gn, pn, ps, s before a consonant, z and x.
        if ((c1 == u'i' || c1 == 0xEC || c1 == 0xEF) && IsVowel(c2))
            sound = SPECIAL;
        else if (IsVowel(c1) || c1 == u'h' || c1 == u'y')
            sound = VOWEL;
        else if ((c1 == u'g' && c2 == u'n') || (c1 == u'p' && (c2 == u'n' || c2 == u's')) ||
                 (c1 == u's' && !IsVowel(c2)) || c1 == u'z' || c1 == u'x')
            sound = SPECIAL;
        else
            sound = CONSONANT;
        FixupCode gn = FollowingGenderNumber(i);
        const char16_t *form;
        bool drop = false;
        // For [il] zaino the z is SPECIAL, and without a marker the last choice, lo, is taken.
        if (code == FX_IL) {
            if (sound == CONSONANT)
                form = gn == FX_PF ? u"le" : gn == FX_F ? u"la" : gn == FX_PM ? u"i" : u"il";
            else if (sound == VOWEL) {
                // Only the elided l' joins the word, as in l'albero; the plurals le and gli keep
                // their space.
                form = gn == FX_PF ? u"le" : gn == FX_PM ? u"gli" : u"l'";
                drop = gn != FX_PF && gn != FX_PM;
            } else
                form = gn == FX_PF ? u"le" : gn == FX_F ? u"la" : gn == FX_PM ? u"gli" : u"lo";
        } else {
            if (sound == CONSONANT)
                form = gn == FX_PM ? u"dei" : gn == FX_PF ? u"delle" : gn == FX_F ? u"una" : u"un";
            else if (sound == VOWEL) {
                // Here only the feminine un' is elided and drops the space.
                form = gn == FX_PM ? u"degli" : gn == FX_PF ? u"delle" : gn == FX_F ? u"un'" : u"un";
                drop = gn == FX_F;
            } else
                form = gn == FX_PF ? u"delle" : gn == FX_F ? u"una" : gn == FX_PM ? u"degli" : u"uno";
        }
        AddText(m_dest, form);
        if (drop)
            DropSpace(i);
    }

    void WriteParticle(uint32_t i, const FixupName &name) {
        // The form depends on whether the sound before the particle ends in a consonant. With no
        // word before it this is 0, which leads to the combined form.
        char16_t last = LastCharBefore(i);
        int cls;  // 0 A (final consonant), 1 B (none), 2 C (unknown)
        // Hangul syllables come in groups of 28 by final consonant, the first of each group having
        // none: 0xAC00 leaves 0 and is class 1, 0xAC01 leaves 1 and is class 0. Digits are sorted
        // by how their Korean names end.
        if (last >= 0xAC00 && last <= 0xD7A3)
            cls = (last - 0xAC00) % 28 ? 0 : 1;
        else if (last == u'0' || last == u'1' || last == u'3' || last == u'6' || last == u'7' || last == u'8')
            cls = 0;
        else if (last == u'2' || last == u'4' || last == u'5' || last == u'9')
            cls = 1;
        else
            cls = 2;
        static const char16_t *const s_forms[5][3] = {
            {u"\uC774", u"\uAC00", u"\uC774(\uAC00)"},
            {u"\uC740", u"\uB294", u"\uC740(\uB294)"},
            {u"\uC744", u"\uB97C", u"\uC744(\uB97C)"},
            {u"\uACFC", u"\uC640", u"\uACFC(\uC640)"},
            {u"\uC73C\uB85C", u"\uB85C", u"(\uC73C)\uB85C"},
        };
        // name must refer to the element of s_fixupNames itself, since its address gives the row.
        // With 59 rows the first Korean one is row 54 and yields index 0; s_forms lists the
        // particles in the same order.
        uint32_t index = uint32_t(&name - s_fixupNames) - (FIXUP_ROWS - 5);
        AddText(m_dest, s_forms[index][cls]);
    }

    TArray<FixupSpan> *m_spans;
    TArray<char16_t> *m_dest;
    const char16_t *m_source;
    uint32_t m_language;
    uint32_t m_sex;
    // -1, FX_FEMALE or FX_MALE; an int because FixupCode has no value for none.
    int m_forcing = -1;
};

}  // namespace

// Appends the result and a terminator to dest without clearing it. source must not lie in dest,
// since the run reads it while dest grows, and a context can serve only one run at a time.
void TextApplyFixups(TextContext *context, TArray<char16_t> *dest, const char16_t *source, uint32_t language,
                     uint32_t sex) {
    // FindRow searches s_rows, so the table has to be sorted before the first run; call_once also
    // makes other threads wait until it is.
    std::call_once(s_rowsOnce, BuildRows);
    CFixupRun run(context, dest, source, language, sex);
    run.Run();
}
