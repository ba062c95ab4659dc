/*
 * Lays out a string with mark-up tags inside a rectangle and hands each piece to the caller's
 * callbacks for drawing. Markup walks the text from start to end: MatchTag and ConvertParamSeries
 * read a tag, span tags go on the shared stack s_stack, and Rebuild derives the current State from
 * the defaults plus that stack before the next piece. Y grows upward, so finished lines lower the
 * top of the free area. Images also narrow that area until UpdateFloats gives the room back.
 * Bullet art set through CtlTextMlSetArt is kept between passes.
 */
#include "engine/controls/ctltextmlparse.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <iterator>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"

namespace CtlTextMl {
namespace {

constexpr int LOG_SEVERITY = 2;
constexpr uint32_t MAX_NAME_CHARS = 80;

// Tag, colour and alignment names with what each stands for.
struct NamedValue {
    const char16_t *name;
    uint32_t value;
};

// Names that begin alike: the first in this order wins.
constexpr NamedValue s_tags[] = {
    {u"<brx", TAG_BREAK_HALF},
    {u"<br", TAG_BREAK},
    {u"<img", TAG_IMAGE},
    {u"<p", TAG_PARAGRAPH},
    {u"<quote", TAG_QUOTE},
    {u"<a", TAG_ANCHOR | TAG_SPAN},
    {u"</a", TAG_ANCHOR | TAG_SPAN | TAG_CLOSE},
    {u"<b", TAG_BOLD | TAG_SPAN},
    {u"</b", TAG_BOLD | TAG_SPAN | TAG_CLOSE},
    {u"<c", TAG_COLOR | TAG_SPAN},
    {u"</c", TAG_COLOR | TAG_SPAN | TAG_CLOSE},
    {u"<font", TAG_FONT | TAG_SPAN},
    {u"</font", TAG_FONT | TAG_SPAN | TAG_CLOSE},
    {u"<indent", TAG_INDENT | TAG_SPAN},
    {u"</indent", TAG_INDENT | TAG_SPAN | TAG_CLOSE},
    {u"<li", TAG_LIST_ITEM | TAG_SPAN},
    {u"</li", TAG_LIST_ITEM | TAG_SPAN | TAG_CLOSE},
    {u"<u", TAG_UNDERLINE | TAG_SPAN},
    {u"</u", TAG_UNDERLINE | TAG_SPAN | TAG_CLOSE},
    {u"<s", TAG_STRIKE | TAG_SPAN},
    {u"</s", TAG_STRIKE | TAG_SPAN | TAG_CLOSE},
};

// The order matters: ConvertParamSeries uses the kind as an index into s_kindErrors. KIND_UNSIGNED
// and KIND_COLOR share one parser and differ only in the message logged on failure.
enum ParamKind { KIND_ALIGN, KIND_COORD, KIND_UNSIGNED, KIND_COLOR, KIND_TEXT };

struct ParamName {
    const char16_t *name;
    ParamKind kind;
};

// Indexed by parameter number.
constexpr ParamName s_params[TAG_PARAMS] = {
    {u"halign=", KIND_ALIGN},      {u"artSize=", KIND_COORD},   {u"consumeV=", KIND_UNSIGNED},
    {u"fileId=", KIND_UNSIGNED},   {u"color=", KIND_COLOR},     {u"size=", KIND_COORD},
    {u"hoverColor=", KIND_COLOR},  {u"textFlow=", KIND_UNSIGNED}, {u"viewPos=", KIND_COORD},
    {u"viewSize=", KIND_COORD},    {u"=", KIND_UNSIGNED},       {u"text=", KIND_TEXT},
};

// One message per ParamKind, in enum order. Each takes a single string, the text from the failed
// value onward.
const char16_t *const s_kindErrors[] = {
    u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".",
    u"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".",
};

// Values are ARGB with the alpha in the top byte. A text reaches them with '@', so "@ItemRare"
// gives 0xffffd24f.
constexpr NamedValue s_colours[] = {
    {u"CinName", 0xffffd373},      {u"ItemCommon", 0xffffffff}, {u"ItemEnhance", 0xffa0f5f8},
    {u"ItemUncommon", 0xffb38aec}, {u"ItemRare", 0xffffd24f},   {u"ItemUnique", 0xff00ff00},
    {u"ItemUniquePvp", 0xffed1c24}, {u"ItemDull", 0xffa0a0a0},  {u"ItemBasic", 0xffffffff},
    {u"ItemBonus", 0xffa0f5f8},    {u"ItemAssign", 0xff6cc16d}, {u"ItemCustom", 0xffa0a0a0},
    {u"ItemRestrict", 0xfff67d4d}, {u"ItemSell", 0xffffff00},   {u"Label", 0xffffeab8},
    {u"Quest", 0xff00ff00},        {u"SkillDull", 0xffa0a0a0},  {u"Warning", 0xffed0002},
};

constexpr NamedValue s_alignments[] = {{u"center", HALIGN_CENTER}, {u"left", HALIGN_LEFT}, {u"right", HALIGN_RIGHT}};

// An open span tag with the parameters it was opened with. They are kept because Rebuild applies
// every open tag again each time the stack changes.
struct StackEntry {
    uint32_t tag;
    TagParams params;
};
TArray<StackEntry> s_stack{1};
// Set while a pass runs: the stack is shared, so passes never nest.
bool s_inMarkup;

// Bullet art shared by all passes. It owns its material, and a null material means that no bullet
// is drawn.
Art s_art;

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
}

// Returns -1 for anything that is not a hex digit, the string terminator included, so digit loops
// stop at the end of the text by themselves.
int HexValue(char16_t ch) {
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// A mark-up message with its context; the context is the rest of the text,
// so everything after the first '>' is cut off.
void Log(const char16_t *format, ...) {
    char16_t line[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    StrVPrintf(line, LOG_MAX_CHARS, format, args);
    va_end(args);
    // The '>' itself is kept. Writing at close[1] stays inside the buffer because at least the
    // terminator follows the '>'.
    if (char16_t *close = StrChr(line, u'>'))
        close[1] = 0;
    LogMsg(LOG_SEVERITY, u"%s", line);
}

// Length of a name up to a blank, '>' or the end; 0 when longer than the
// limit.
uint32_t NameLength(const char16_t *text) {
    uint32_t n = 0;
    while (text[n] && !IsBlank(text[n]) && text[n] != u'>') {
        // Exactly MAX_NAME_CHARS characters still pass. One more gives 0, which callers treat like
        // an empty name.
        if (++n > MAX_NAME_CHARS)
            return 0;
    }
    return n;
}

bool NameEquals(const char16_t *text, uint32_t length, const char16_t *name) {
    // The length test keeps a shortened name from matching: "lef" agrees with "left" over three
    // characters but is not accepted.
    return StrLen(name) == length && !StrCmpI(text, name, length);
}

const char16_t *SkipToBlankOrClose(const char16_t *p) {
    while (*p && !IsBlank(*p) && *p != u'>')
        ++p;
    return p;
}

// A whole name (up to a blank or '>') that the table holds, case aside;
// out is left alone when there is none.
template <size_t N>
bool ConvertName(const char16_t **cursor, const NamedValue (&table)[N], uint32_t *out) {
    const uint32_t length = NameLength(*cursor);
    for (const NamedValue &n : table) {
        // A zero length, from an empty or overlong name, matches nothing. The cursor moves only on
        // a match, so the caller can still report the text from its start.
        if (length && NameEquals(*cursor, length, n.name)) {
            *out = n.value;
            *cursor += length;
            return true;
        }
    }
    return false;
}

// Images, bullet art included, are drawn with one texture layer of this
// material.
HGrMaterial ImageMaterial(const char16_t *path) {
    // The caller owns the returned material and has to close it with GrMaterialClose.
    HGrTexture texture = GrTextureCreateFromFile(path, 48);
    const uint32_t texOp = 7, layerFlags = 0x12;
    HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, 0, 0);
    GrTextureClose(texture);
    return material;
}

// Takes everything up to '>', blanks included, so a text parameter swallows whatever follows it in
// the tag and has to come last. Text that does not fit in TEXT_CHARS with its terminator is
// refused whole: out becomes empty and the cursor stays.
bool ConvertText(const char16_t **cursor, char16_t *out) {
    uint32_t n = 0;
    const char16_t *p = *cursor;
    while (p[n] && p[n] != u'>') {
        if (n + 1 >= TEXT_CHARS) {
            out[0] = 0;
            return false;
        }
        out[n] = p[n];
        ++n;
    }
    out[n] = 0;
    *cursor = p + n;
    return true;
}

}  // namespace

// The first character picks the form: '#' six hex digits, '@' a colour name, '$' a text style
// name, "0x" up to eight hex digits, otherwise decimal. out is set to UINT32_MAX before anything
// is read, so a failed call leaves that value there, and the cursor moves only on success.
bool ConvertParamUnsigned(const char16_t **cursor, uint32_t *out, bool warnDigitSeparators) {
    const char16_t *text = *cursor;
    *out = UINT32_MAX;
    if (text[0] == u'#') {
        uint32_t value = 0;
        // Exactly six digits are read and full alpha is added: "#32F00d" becomes 0xff32f00d. A
        // seventh digit would be left at the cursor for the caller.
        for (uint32_t i = 1; i <= 6; ++i) {
            const int digit = HexValue(text[i]);
            if (digit < 0) {
                Log(u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that "
                    u"should be a set of six hex digits. Both upper and lower case letters are accepted. Example of "
                    u"a correct number: \"#32F00d\". Context: \"%s\".",
                    text);
                return false;
            }
            value = (value << 4) | uint32_t(digit);
        }
        *out = 0xff000000 | value;
        *cursor = text + 7;
        return true;
    }
    if (text[0] == u'@') {
        const char16_t *name = text + 1;
        if (!ConvertName(&name, s_colours, out))
            return false;
        *cursor = name;
        return true;
    }
    if (text[0] == u'$') {
        const uint32_t length = NameLength(text + 1);
        if (!length)
            return false;
        char16_t name[MAX_NAME_CHARS + 1];
        StrCopy(name, text + 1, length + 1);
        *out = uint32_t(FrameFindTextStyle(name));
        *cursor = text + 1 + length;
        return true;
    }
    // Has to be tested before the decimal form, which would read "0x10" as 0 and stop at the 'x'.
    if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        uint32_t value = 0, n = 2;
        // Stops after eight digits, as many as 32 bits hold. Further digits stay unread at the
        // cursor.
        for (int digit; n < 10 && (digit = HexValue(text[n])) >= 0; ++n)
            value = (value << 4) | uint32_t(digit);
        *out = value;
        *cursor = text + n;
        return true;
    }
    if (text[0] >= u'0' && text[0] <= u'9') {
        uint64_t value = 0;
        uint32_t n = 0;
        // Clamping at every step keeps the 64-bit product from overflowing however many digits
        // follow. "4294967296" ends as 4294967295.
        for (; text[n] >= u'0' && text[n] <= u'9'; ++n)
            value = std::min<uint64_t>(value * 10 + uint64_t(text[n] - u'0'), UINT32_MAX);
        // Parsing still succeeds with the digits before the separator: "1,000" gives 1 and leaves
        // ",000" at the cursor. Coordinates pass false because a comma separates their dimensions.
        if (warnDigitSeparators && (text[n] == u',' || text[n] == u'.'))
            Log(u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of text "
                u"for an unsigned integer. If this is because of a numerical substitution being made during text "
                u"decoding, please use \"[nosep]\" to remove these digit serperators. Context: \"%s\".",
                text);
        *out = uint32_t(value);
        *cursor = text + n;
        return true;
    }
    return false;
}

// Reads "(a, b, ...)" with exactly dims values, so "(200, 100)" with dims 2 gives 200 and 100.
// Each value goes through ConvertParamUnsigned, which takes neither a sign nor a fraction. On
// failure all dims outputs are zeroed and the cursor is not moved.
bool ConvertParamCoordinateFloat(const char16_t **cursor, uint32_t dims, float *out) {
    const char16_t *text = *cursor;
    const char16_t *p = text;
    auto fail = [&] {
        for (uint32_t i = 0; i < dims; ++i)
            out[i] = 0;
        return false;
    };
    auto tooFew = [&](uint32_t parsed) {
        Log(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u "
            u"dimension(s) could be parsed out. Context: \"%s\".",
            dims, parsed, text);
        return fail();
    };
    if (*p != u'(') {
        Log(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left parenthesis. "
            u"Example: \"(200, 100)\" Context: \"%s\".",
            text);
        return fail();
    }
    ++p;
    for (uint32_t i = 0; i < dims; ++i) {
        while (IsBlank(*p))
            ++p;
        uint32_t value = 0;
        if (!ConvertParamUnsigned(&p, &value, false))
            return tooFew(i);
        out[i] = float(value);
        while (IsBlank(*p))
            ++p;
        if (i + 1 < dims) {
            // Tested before the comma so that a short coordinate such as "(200)" is reported as
            // having too few dimensions and not as lacking a delimiter.
            if (*p == u')')
                return tooFew(i + 1);
            if (*p != u',') {
                Log(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but could "
                    u"not be found. Context: \"%s\".",
                    text);
                return fail();
            }
            ++p;
        }
    }
    if (*p != u')') {
        Log(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the coordinate's end "
            u"was not found after %u dimensions were parsed out. Context: \"%s\".",
            dims, dims, text);
        return fail();
    }
    *cursor = p + 1;
    return true;
}

// Reads parameters until '>' or the end of the text and returns a pointer to that character
// without stepping over it. Only specifiedParams is reset here, so a field means something only
// when its bit is set. Errors are logged and skipped, and the remaining parameters still count.
const char16_t *ConvertParamSeries(const char16_t *text, TagParams *record) {
    record->specifiedParams = 0;
    const char16_t *p = text;
    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (!*p || *p == u'>')
            return p;
        uint32_t n = 0;
        uint32_t nameLength = 0;
        for (; n < TAG_PARAMS; ++n) {
            nameLength = StrLen(s_params[n].name);
            // Compares only as many characters as the table name has, so the value may follow
            // directly. In "<c=#ff0000>" the text after the tag name starts with "=", which is the
            // plain value parameter.
            if (!StrCmpI(p, s_params[n].name, nameLength))
                break;
        }
        if (n == TAG_PARAMS) {
            Log(u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%s\".", p);
            p = SkipToBlankOrClose(p);
            continue;
        }
        // The first occurrence wins. Only the name is stepped over here, which is enough to keep
        // the loop moving forward.
        if (record->specifiedParams & (1u << n)) {
            // Its value is then read as a parameter name, fails and is skipped.
            Log(u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full Context: "
                u"\"%s\".",
                p);
            p += nameLength;
            continue;
        }
        p += nameLength;
        const char16_t *value = p;
        bool ok = false;
        switch (s_params[n].kind) {
        case KIND_ALIGN:
            ok = ConvertName(&p, s_alignments, &record->halign);
            break;
        case KIND_COORD: {
            float *pair = n == PARAM_ART_SIZE  ? record->artSize
                          : n == PARAM_SIZE    ? record->size
                          : n == PARAM_VIEW_POS ? record->viewPos
                                                : record->viewSize;
            ok = ConvertParamCoordinateFloat(&p, 2, pair);
            break;
        }
        case KIND_UNSIGNED:
        case KIND_COLOR: {
            uint32_t *field = n == PARAM_CONSUME_V    ? &record->consumeV
                              : n == PARAM_FILE_ID    ? &record->fileId
                              : n == PARAM_TEXT_FLOW  ? &record->textFlow
                              : n == PARAM_COLOR      ? &record->color
                              : n == PARAM_HOVER_COLOR ? &record->hoverColor
                                                      : &record->value;
            ok = ConvertParamUnsigned(&p, field, true);
            break;
        }
        case KIND_TEXT:
            ok = ConvertText(&p, record->text);
            break;
        }
        if (ok) {
            record->specifiedParams |= 1u << n;
        } else {
            Log(s_kindErrors[s_params[n].kind], value);
            // Restarts from the value, as the parser may have left p anywhere. The skip ends at a
            // blank, so for "(200, x)" the rest "x)" is then read as a parameter name and logged a
            // second time.
            p = SkipToBlankOrClose(value);
        }
    }
}

// Compares prefixes without regard to case, so the order of s_tags decides: "<brx>" has to meet
// "<brx" before "<br" and "<b". Extra letters are not rejected here; in "<list>" the tag "<li"
// matches and "st" goes on to the parameter parser.
uint32_t MatchTag(const char16_t *text, uint32_t *nameChars) {
    for (const NamedValue &t : s_tags) {
        const uint32_t length = StrLen(t.name);
        if (!StrCmpI(text, t.name, length)) {
            *nameChars = length;
            return t.value;
        }
    }
    *nameChars = 1;
    return TAG_INVALID;
}

namespace {

// An image at the left or right edge that still takes room from the area. A nonzero flow means
// that the width it took is given back once the text has passed it.
struct Float {
    uint32_t flow;
    FrameRect rect;
};

// The edges are reversed so that IsValid fails. It stands for "nothing placed", and UnionInto
// ignores it or replaces it with the first valid rectangle.
constexpr FrameRect EMPTY_RECT{1, 1, 0, 0};

bool IsValid(const FrameRect &r) {
    return r.x0 <= r.x1 && r.y0 <= r.y1;
}

void UnionInto(FrameRect *into, const FrameRect &r) {
    if (!IsValid(r))
        return;
    if (!IsValid(*into)) {
        *into = r;
        return;
    }
    into->x0 = std::min(into->x0, r.x0);
    into->y0 = std::min(into->y0, r.y0);
    into->x1 = std::max(into->x1, r.x1);
    into->y1 = std::max(into->y1, r.y1);
}

// One pass over the text.
struct Flow {
    const State *defaults;
    float frameFontH;
    // The caller's rectangle, never changed during the pass. UpdateFloats restores edges from it.
    FrameRect initial;
    // The room still free. Its y1 is the top and drops as lines are finished, while images move
    // the other edges inward.
    FrameRect area;
    // Offset from the area's top left corner, so the current line's top is area.y1 + pen.y.
    FramePoint pen;
    float fontH;
    float lineH;
    float indentStep;
    State state;
    // Set by the first text that yields a valid rectangle and kept for the rest of the pass.
    bool anyText;
    TArray<Float> floats{4};
    const HGrMaterial *images;
    uint32_t imageCount;
    ImageProc imageProc;
    SnippetProc snippetProc;
    void *context;
};

float HeightOf(const Flow &f, const State &s) {
    return s.textStyle == FRAME_TEXT_STYLE_DEFAULT ? f.frameFontH : FrameGetTextStyleHeight(s.textStyle);
}

// Adds 30 to each colour channel, capped at 255, and keeps the alpha: 0xffa0f5f8 becomes
// 0xffbeffff.
uint32_t Lighten(uint32_t argb) {
    uint32_t out = argb & 0xff000000;
    for (uint32_t shift = 0; shift < 24; shift += 8)
        out |= std::min<uint32_t>(((argb >> shift) & 0xff) + 30, 255) << shift;
    return out;
}

// Moves the area's top to the current line and then down by the given distance. With pen.y at -10
// and down at 12 the top drops by 22. The pen has to be cleared with it, or its offset would count
// twice.
void EndLine(Flow *f, float down) {
    f->area.y1 += f->pen.y - down;
    f->pen = {0, 0};
}

// Starts from the defaults and applies the open tags from oldest to newest, so closing works in
// any order: after "<b><u></b>" only the underline is left. Later tags override earlier colours
// and styles, while font flags and indent levels add up.
void Rebuild(Flow *f) {
    State s = *f->defaults;
    for (uint32_t i = 0; i < s_stack.Count(); ++i) {
        const TagParams &p = s_stack[i].params;
        const bool hasValue = p.specifiedParams & (1u << PARAM_VALUE);
        switch (s_stack[i].tag & TAG_ID_MASK) {
        case TAG_ANCHOR:
            s.inAnchor = 1;
            s.anchorId = hasValue ? int32_t(p.value) : -1;
            if (p.specifiedParams & (1u << PARAM_COLOR)) {
                s.anchorColour = p.color;
                // Derived before the explicit hover colour is looked at, so that a given
                // hoverColor replaces it.
                s.anchorHoverColour = Lighten(p.color);
            }
            if (p.specifiedParams & (1u << PARAM_HOVER_COLOR))
                s.anchorHoverColour = p.hoverColor;
            if (p.specifiedParams & (1u << PARAM_TEXT))
                StrCopy(s.anchorText, p.text, TEXT_CHARS);
            else
                s.anchorText[0] = 0;
            break;
        case TAG_BOLD:
            s.fontFlags |= 0x1;
            break;
        case TAG_UNDERLINE:
            s.fontFlags |= 0x100;
            break;
        case TAG_STRIKE:
            s.fontFlags |= 0x80;
            break;
        case TAG_COLOR:
            // Without a valid value the colour falls back to UINT32_MAX, which as ARGB is opaque
            // white, and not to the enclosing colour.
            s.colour = hasValue ? p.value : UINT32_MAX;
            break;
        case TAG_FONT:
            s.textStyle = hasValue ? int32_t(p.value) : FRAME_TEXT_STYLE_DEFAULT;
            break;
        case TAG_INDENT:
        case TAG_LIST_ITEM:
            ++s.indentLevel;
            break;
        default:
            break;
        }
    }
    const float height = HeightOf(*f, s);
    // A line has a single height, so a change of height ends the current line, using the old
    // height for the step down.
    if (height != f->fontH) {
        EndLine(f, f->fontH);
        f->fontH = height;
        f->lineH = height + 2;
    }
    // Shifts by the change in level instead of setting x0 afresh, so an edge already moved by an
    // image is kept. Going from level 0 to 2 with a step of 36 moves it by 72. f->state still has
    // to hold the old level here, which is why it is replaced last.
    f->area.x0 += (float(s.indentLevel) - float(f->state.indentLevel)) * f->indentStep;
    f->state = s;
}

// The line's bottom is lowered so the rectangle holds a whole number of
// lines, one more than fit above the area's bottom.
float LineBottom(const Flow &f) {
    // The height from the new bottom to y1 comes to round(q) + 1 lines. With y0 = 0 and lineH =
    // 20, a y1 of 45 gives q = 2.25, a bottom of -15 and three lines; a y1 of 55 gives q = 2.75, a
    // bottom of -25 and four lines.
    const float q = (f.area.y1 - f.area.y0) / f.lineH;
    return f.area.y0 - (1 - (q - std::round(q))) * f.lineH;
}

// Drops the images whose lower edge is at or above the area's bottom and gives their room back.
// Images reaching further down stay. Without images it changes nothing.
void UpdateFloats(Flow *f) {
    bool removed = false, flowRemoved = false;
    // Runs from the end so that Delete does not disturb entries still to be visited.
    for (uint32_t i = f->floats.Count(); i-- > 0;) {
        const Float fl = f->floats[i];
        if (fl.rect.y0 < f->area.y0)
            continue;
        removed = true;
        if (fl.flow) {
            flowRemoved = true;
            // An edge is reset only if it lies inside the image's outer edge, that is, if it is
            // still narrowed past this image.
            if (f->area.x0 > fl.rect.x0)
                f->area.x0 = f->initial.x0;
            if (f->area.x1 < fl.rect.x1)
                f->area.x1 = f->initial.x1;
            f->pen.x = 0;
        }
        f->floats.Delete(i);
    }
    if (removed) {
        // The next bottom is the highest lower edge among the images that remain, or the caller's
        // bottom when there are none.
        f->area.y0 = f->initial.y0;
        for (uint32_t i = 0; i < f->floats.Count(); ++i)
            f->area.y0 = std::max(f->area.y0, f->floats[i].rect.y0);
    }
    if (flowRemoved) {
        // Same step as EndLine with fontH + 2: the widened area has to begin on a fresh line below
        // the one beside the image.
        f->area.y1 -= f->fontH + 2 - f->pen.y;
        f->pen.y = 0;
    }
}

// The top drops by multiples of fontH, while the reported rectangle uses lineH, which is 2 larger.
// With fontH 12 a plain break drops 12 and reports 14, and a paragraph drops 24 and reports 28.
// The rectangle has no width and only makes the bounds cover the vertical space.
void Break(Flow *f, uint32_t tag, FrameRect *step) {
    const float lineTop = f->area.y1 + f->pen.y;
    float down = f->fontH, grow = f->lineH;
    if (tag == TAG_BREAK_HALF) {
        down = FrameSnapToPixel(1.5f * f->fontH);
        grow = FrameSnapToPixel(1.5f * f->lineH);
    } else if (tag == TAG_PARAGRAPH) {
        down = 2 * f->fontH;
        grow = 2 * f->lineH;
    }
    EndLine(f, down);
    *step = {f->area.x0, lineTop - grow, f->area.x0, lineTop};
}

// Has to run after Break, which puts area.y1 at the top of the item's line, and before Rebuild has
// applied the item's indent.
void Bullet(Flow *f, const TagParams &params) {
    const Art &art = s_art;
    if (!f->imageProc || !art.material)
        return;
    float size[2] = {art.viewSize[0], art.viewSize[1]};
    if (params.specifiedParams & (1u << PARAM_SIZE)) {
        size[0] = params.size[0];
        size[1] = params.size[1];
    }
    // The indent is not yet in area.x0, so one step is added to reach the item's text edge; the
    // bullet ends half a font height left of that. With x0 = 0, font height 12, step 36 and width
    // 8, x is 22 before the offset.
    const float x = f->area.x0 - size[0] - f->frameFontH / 2 + f->indentStep + art.offset.x;
    const float y = f->area.y1 - size[1] + art.offset.y;
    const FrameRect rect{x, y, x + size[0], y + size[1]};
    f->imageProc(f->context, &f->state, art.material, &rect, art.artSize, art.viewPos, art.viewSize);
}

// An image tag: checks its source and sizes, ends a line that holds text,
// places the image and takes its room from the area.
void MarkupTagImage(Flow *f, const TagParams &params, const char16_t *tagText, FrameRect *step) {
    const uint32_t given = params.specifiedParams;
    const bool hasIndex = given & (1u << PARAM_VALUE);
    const bool hasFile = given & (1u << PARAM_FILE_ID);
    if ((given & (1u << PARAM_VIEW_SIZE)) && !(given & (1u << PARAM_ART_SIZE)))
        Log(u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size without also "
            u"specifying the artwork size. Context: \"%s\".",
            tagText);
    if (hasIndex && hasFile)
        Log(u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image index and a file "
            u"ID. Only one will be used. Context: \"%s\".",
            tagText);
    // The index takes precedence when both are given. All checks come before the layout is touched
    // or a material is made, so a rejected tag returns without moving anything.
    if (hasIndex) {
        if (params.value >= f->imageCount) {
            Log(u"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only %u image "
                u"filenames have been specified (max image index = %u). Context: \"%s\".",
                params.value, f->imageCount, f->imageCount ? f->imageCount - 1 : 0, tagText);
            return;
        }
    } else if (hasFile) {
        // File id 0 and ids past the archive's range name no file.
        if (!params.fileId || params.fileId >= FILE_ID_MAX || !FileExists(ArchiveGetDefault(), params.fileId, 0)) {
            Log(u"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does not exist in "
                u"this client's archive. Context: \"%s\".",
                params.fileId, tagText);
            return;
        }
    } else {
        Log(u"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag must be "
            u"specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".",
            tagText);
        return;
    }
    if (!(given & (1u << PARAM_SIZE))) {
        Log(u"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be specified. Example: "
            u"\"size=(32,32)\" Context: \"%s\".",
            tagText);
        return;
    }
    const float *size = params.size;
    // Art and view sizes default to the placement size, and the view position to the origin, so a
    // tag needs only its source and size.
    const float *artSize = (given & (1u << PARAM_ART_SIZE)) ? params.artSize : size;
    const float *viewSize = (given & (1u << PARAM_VIEW_SIZE)) ? params.viewSize : size;
    static const float s_origin[2] = {0, 0};
    const float *viewPos = (given & (1u << PARAM_VIEW_POS)) ? params.viewPos : s_origin;
    if (!(size[0] > 0 && size[1] > 0 && artSize[0] > 0 && artSize[1] > 0 && viewSize[0] > 0 && viewSize[1] > 0)) {
        Log(u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater than zero. "
            u"Context: \"%s\".",
            tagText);
        return;
    }
    const uint32_t halign = (given & (1u << PARAM_HALIGN)) ? params.halign : HALIGN_LEFT;
    const uint32_t consumeV = (given & (1u << PARAM_CONSUME_V)) ? params.consumeV : 0;
    const uint32_t textFlow = (given & (1u << PARAM_TEXT_FLOW)) ? params.textFlow : 1;

    // owned is set only for a material made here from a file. Materials from the images array
    // belong to the caller and are not closed.
    HGrMaterial material = nullptr, owned = nullptr;
    if (hasIndex) {
        material = f->images[params.value];
    } else {
        char16_t path[3];
        BuildArchiveFilePath(params.fileId, path);
        owned = material = ImageMaterial(path);
    }

    if (f->anyText)
        EndLine(f, f->lineH);
    const float w = size[0], h = size[1];
    // The image hangs from the top of the current line, since y0 is the lower edge.
    const float y = f->pen.y + f->area.y1 - h;
    const float x = halign == HALIGN_RIGHT    ? f->area.x1 - w
                    : halign == HALIGN_CENTER ? (f->area.x0 + f->area.x1) / 2 - w / 2
                                              : f->area.x0;
    const FrameRect rect{x, y, x + w, y + h};
    f->imageProc(f->context, &f->state, material, &rect, artSize, viewPos, viewSize);
    if (owned)
        GrMaterialClose(owned);
    *step = rect;
    // Nothing flows beside a centred image: the text goes on below it and no entry is added to the
    // floats.
    if (halign == HALIGN_CENTER) {
        f->area.y1 = rect.y0;
        return;
    }
    if (halign == HALIGN_RIGHT)
        f->area.x1 = rect.x0;
    else
        f->area.x0 = rect.x1;
    // Raising the bottom to the image's lower edge confines the text to the strip beside it until
    // UpdateFloats runs. In an area from (0,0) to (300,200), a 32 by 32 image on the left leaves x
    // from 32 to 300 and y from 168 to 200.
    f->area.y0 = rect.y0;
    if (consumeV)
        f->area.y1 = rect.y0;
    f->floats.Add({textFlow, rect});
}

}  // namespace

// Each turn of the loop handles one tag or one run of text. The callbacks must not start another
// pass. outBounds is optional and stays an invalid rectangle when nothing was placed. The text
// after the point where room runs out is not drawn.
void Markup(const State *defaults, float fontHeight, const FrameRect *area, FrameRect *outBounds,
            const char16_t *text, const HGrMaterial *images, uint32_t imageCount, ImageProc imageProc,
            SnippetProc snippetProc, void *context) {
    ASSERTMSG(defaults && area && text && snippetProc, "markup");
    ASSERTMSG(images || !imageCount, "images");
    ASSERTMSG(!s_inMarkup, "!s_inMarkup");
    s_inMarkup = true;
    Flow f{};
    f.defaults = defaults;
    f.frameFontH = fontHeight;
    f.initial = *area;
    f.area = *area;
    f.indentStep = 3 * fontHeight;
    f.state = *defaults;
    f.images = images;
    f.imageCount = imageCount;
    f.imageProc = imageProc;
    f.snippetProc = snippetProc;
    f.context = context;
    f.fontH = HeightOf(f, f.state);
    f.lineH = f.fontH + 2;
    s_stack.Clear();
    if (outBounds)
        *outBounds = EMPTY_RECT;

    const char16_t *p = text;
    const char16_t *const end = text + StrLen(text);
    uint32_t quote = 0;
    bool changed = false;
    bool overflow = false;
    while (p < end && !overflow) {
        // Taken from the state before Rebuild, so that Rebuild can compare the new height with the
        // old one and end the line if they differ.
        f.fontH = HeightOf(f, f.state);
        f.lineH = f.fontH + 2;
        if (changed) {
            Rebuild(&f);
            changed = false;
        }
        FrameRect step = EMPTY_RECT;
        // While quote is above zero, '<' is ordinary text.
        if (*p == u'<' && !quote) {
            const char16_t *tagText = p;
            uint32_t nameChars = 0;
            const uint32_t tag = MatchTag(p, &nameChars);
            if (tag == TAG_INVALID) {
                Log(u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".", tagText);
                while (p < end && *p != u'>')
                    ++p;
                if (p < end)
                    ++p;
                continue;
            }
            TagParams params{};
            p = ConvertParamSeries(p + nameChars, &params);
            if (*p == u'>')
                ++p;
            const uint32_t id = tag & TAG_ID_MASK;
            if (tag & TAG_CLOSE) {
                // Searches from the newest entry, so the innermost tag of that kind is closed even
                // when others were opened after it. A closing tag without a partner changes
                // nothing.
                for (uint32_t i = s_stack.Count(); i-- > 0;) {
                    if ((s_stack[i].tag & TAG_ID_MASK) == id) {
                        s_stack.Delete(i);
                        changed = true;
                        break;
                    }
                }
            } else if (tag & TAG_SPAN) {
                if (s_stack.Count() >= MAX_OPEN_TAGS) {
                    Log(u"CtlTextMl::Markup() ERROR: Too many open tags; the tag is ignored. Context: \"%s\".",
                        tagText);
                } else {
                    s_stack.Add({tag, params});
                    changed = true;
                    if (id == TAG_LIST_ITEM) {
                        // The item's line starts now, while its indent is applied by Rebuild on
                        // the next turn. An item left open keeps its level, so the next one is
                        // nested deeper.
                        Break(&f, TAG_BREAK, &step);
                        Bullet(&f, params);
                    }
                }
            } else if (id == TAG_BREAK || id == TAG_BREAK_HALF || id == TAG_PARAGRAPH) {
                Break(&f, id, &step);
            } else if (id == TAG_QUOTE) {
                // The value is the number of characters to take literally: in "<quote=5><b>ab" the
                // five characters "<b>ab" are all text. Without a value the rest of the text is
                // literal.
                quote = (params.specifiedParams & (1u << PARAM_VALUE)) ? params.value : UINT32_MAX;
            } else if (id == TAG_IMAGE && imageProc) {
                MarkupTagImage(&f, params, tagText, &step);
            }
        } else {
            uint32_t count = 0;
            if (quote)
                count = uint32_t(std::min<uintptr_t>(quote, uintptr_t(end - p)));
            else
                while (p + count < end && p[count] != u'<')
                    ++count;
            const FrameRect line{f.area.x0, LineBottom(f), f.area.x1, f.area.y1};
            // The callback returns how many characters it placed and may take fewer than offered.
            // It also moves the pen and reports the covered rectangle in step.
            uint32_t used = snippetProc(context, &f.state, p, count, &line, &f.pen, &step);
            used = std::min(used, count);
            if (IsValid(step))
                f.anyText = true;
            const bool all = used == count;
            // Gives image room back when fewer than two lines are left above the area's bottom, or
            // when the text did not fit. With bottom 168, top 200 and lineH 14, a pen.y of 0
            // leaves 172 and keeps the image, while -14 leaves 158 and releases it.
            if (f.area.y1 + f.pen.y - 2 * f.lineH < f.area.y0 || !all)
                UpdateFloats(&f);
            if (used && p[used - 1] == u'\n') {
                f.pen.x = 0;
                f.area.y1 -= f.fontH;
                if (IsValid(step))
                    step.y0 -= f.fontH;
            }
            // Text that did not fit is offered again on the next turn if the line rectangle ended
            // above the caller's bottom, since an image was the limit there. Using no characters
            // has to end the pass, or the loop would not advance.
            if ((!all && line.y0 <= f.initial.y0) || !used)
                overflow = true;
            p += used;
            if (quote)
                quote -= used;
        }
        if (outBounds)
            UnionInto(outBounds, step);
    }
    f.floats.Free();
    s_inMarkup = false;
}

// Points to the shared art itself, so a later CtlTextMlSetArt shows through it. The material is
// null when no art is set.
const Art *GetArt() {
    return &s_art;
}

// Frees the tag stack, which Markup only clears so that it can be used again. It must not be
// called from a callback, as the open tags of the running pass would be lost. The bullet art is
// not touched.
void MarkupRelease() {
    s_stack.Free();
}

}  // namespace CtlTextMl

// Replaces the bullet art and closes the previous material. A null textureFile only removes the
// art: the sizes and offset keep their old values, which Bullet does not read without a material.
void CtlTextMlSetArt(const char16_t *textureFile, FrameSize artSize, FramePoint viewPos, FrameSize viewSize,
                     FramePoint offset) {
    using CtlTextMl::s_art;
    if (s_art.material) {
        GrMaterialClose(s_art.material);
        s_art.material = nullptr;
    }
    if (!textureFile)
        return;
    s_art.material = CtlTextMl::ImageMaterial(textureFile);
    s_art.artSize[0] = artSize.w;
    s_art.artSize[1] = artSize.h;
    s_art.viewPos[0] = viewPos.x;
    s_art.viewPos[1] = viewPos.y;
    s_art.viewSize[0] = viewSize.w;
    s_art.viewSize[1] = viewSize.h;
    s_art.offset = offset;
}
