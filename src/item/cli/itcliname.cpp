/*
 * Builds the coded texts of an item, its counted name, single name and description, from its base
 * name, type, flags, options and modifier words. Callers pack these into ItemNameArgs and hand
 * them to one builder kept in the client context, whose Build resets it, writes head lines, walks
 * the modifiers in groups, adds tail lines and joins the results. Within a group, Word gathers a
 * fragment and a detail, and Write moves both onto one of three line buffers. Modifiers also fill
 * the prefix and suffix, so NameForm has to run after them. Since the builder is shared, a build
 * must finish before the next one starts, and its intermediate texts last only until then.
 */
#include "item/cli/itcliname.h"

#include <tuple>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "const/constattrib.h"
#include "const/constids.h"
#include "const/constitem.h"
#include "const/constitempvp.h"
#include "const/constskill.h"
#include "const/programmer/constchar.h"
#include "const/tool/constitemcolor.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliint.h"

using namespace ItemClient;

namespace {

constexpr uint32_t NONE = 100298;  // a text id the tables leave out
constexpr uint32_t LINE_BREAK = 2;
// Stands for no damage type seen yet; damage lines then use the text without a type name.
constexpr uint32_t DAMAGE_NONE = 14;
// One past the last attribute, so the range checks in A and Requirement reject it when no modifier
// 633 has set a restriction.
constexpr uint32_t RESTRICT_NONE = CHAR_ATTRIBS;

// These are the builder's own bits, not the caller's options. Build translates between them and
// the values differ: option 0x1 becomes BF_COLOR, which is 0x4 here.
enum : uint32_t {
    BF_AUTO_COLOR = 0x1,
    BF_DAMAGE_PREFIX = 0x2,
    BF_COLOR = 0x4,
    BF_COUNTED = 0x8,
    BF_COMPONENT = 0x10,
    BF_PREFIX = 0x20,
    BF_SUFFIX = 0x40,
    BF_NO_MODIFIERS = 0x80,
    BF_OFFER = 0x100,
    BF_OPTION_200 = 0x200,
    BF_REQUIREMENT = 0x400,
    BF_TYPE_LINE = 0x800,
    BF_SKIP_NAME_PARTS = 0x1000,
    BF_COLOR_SUFFIX = 0x2000,
};

// Tells a word what kind of name part stands directly before it. The mark lasts for the next
// handled word and is then cleared.
enum : uint32_t { GF_COMPONENT = 0x1, GF_PREFIX = 0x2, GF_SUFFIX = 0x4 };

// Indexed by m_colorCurr. Entry 2 has no text because Write swaps that index for one from 3 to 7,
// according to the item flags, before it looks here. Index 8 serves the offer line.
const uint32_t s_colorText[] = {2366, 2363, NONE, 2364, 2370, 2368, 2371, 65820, 71727};
const uint32_t s_rankText[] = {2394, 2395, 2396};
// Several modifiers share this table at different offsets: 611 starts at entry 0, 615 at 2, 606 at
// 3 and 609 at 13. Moving an entry changes the text of more than one of them.
const uint32_t s_conditionLine[18] = {NONE,  2444,  2445, 2446,  2448,  2449,  2450,  2447,  74690,
                                      74699, NONE,  84431, 84432, 69416, 69417, 69418, 69419, 69420};
// Text ids for the restrictions 45 to 50, one row for each. A zero pads a short row and is skipped
// by modifier 634; modifier 636 reads row 0 without that test and relies on the row being full.
const uint32_t s_attribGroup[6][5] = {
    {2104, 2078, 2092, 2098, 2146}, {2078, 2080, 2082, 2084, 0},    {2092, 2086, 2090, 2088, 0},
    {2098, 2094, 2096, 2100, 2102}, {2104, 2106, 2110, 2108, 0},    {2144, 2148, 2150, 2146, 0},
};

// An index past the table gives NONE, like the gaps within it. Callers skip the line quietly in
// both cases, without marking the word as bad.
uint32_t CategoryText(uint32_t c) {
    static const uint32_t s_cat[30] = {NONE, 34036, 931,  956,  948,   946,   950,   936,  940,   32224,
                                       960,  32222, 952,  NONE, 911,   944,   942,   NONE, NONE,  923,
                                       938,  958,   NONE, 32219, 32220, 954, 38863, 36382, 18450, 51773};
    return c < 30 ? s_cat[c] : NONE;
}

// Typed text parameters, flattened into the encoder's (kind, value) pairs.
struct PC {
    uint32_t kind;
    // Null means that the text could not be made; AppendTo then refuses the whole string.
    const char16_t *v;
};
struct PN {
    uint32_t kind;
    uint32_t v;
};
// X, X2 and X3 fill the first, second and third coded-string slots of a text. Coded strings nest,
// so a value here is normally the result of another Encode.
PC X(const char16_t *v) { return {TEXT_PARAM_CODED1, v}; }
PC X2(const char16_t *v) { return {TEXT_PARAM_CODED1 + 1, v}; }
PC X3(const char16_t *v) { return {TEXT_PARAM_CODED3, v}; }
// For plain text that is not a coded string, such as the extra text of an item.
PC Lit(const char16_t *v) { return {TEXT_PARAM_STR1, v}; }
PN N(uint32_t v) { return {TEXT_PARAM_NUM1, v}; }
PN N2(uint32_t v) { return {TEXT_PARAM_NUM1 + 1, v}; }

// Splits a parameter into kind and value so that both can be passed on as separate arguments of
// the variadic encoder.
std::tuple<uint32_t, const char16_t *> Flat(PC p) { return {p.kind, p.v}; }
std::tuple<uint32_t, uint32_t> Flat(PN p) { return {p.kind, p.v}; }

bool Present(PC p) { return p.v != nullptr; }
bool Present(PN) { return true; }

// Nothing is appended unless each parameter is present, so a failed call leaves the buffer as it
// was. The closing zero ends the encoder's parameter list.
template <typename... Ps>
bool AppendTo(TArray<char16_t> *buffer, uint32_t id, Ps... ps) {
    if (!(Present(ps) && ...))
        return false;
    std::apply([&](auto... xs) { TextAppendTo(buffer, id, xs..., 0u); }, std::tuple_cat(Flat(ps)...));
    return true;
}

bool Empty(const TArray<char16_t> &b) { return b.Count() == 0; }
// Gives null for an empty buffer, which lets NameForm test prefix and suffix as pointers.
const char16_t *Coded(const TArray<char16_t> &b) { return b.Count() ? b.Ptr() : nullptr; }

void AppendCoded(TArray<char16_t> *buffer, const char16_t *coded) {
    if (coded && coded[0])
        TextAppendCodedTo(buffer, coded);
}

// Back to an earlier length, which ended a whole coded string.
void Truncate(TArray<char16_t> *b, uint32_t count) {
    if (b->Count() <= count)
        return;
    // The count includes the terminator. With a mark of 5 and a buffer since grown to 12, five
    // elements stay and element 4 is made the terminator again, because text joined on later may
    // have replaced it.
    b->SetCount(count);
    if (count)
        b->Ptr()[count - 1] = TERM_FINAL;
}

// Reads ten bits as two's complement: 5 stays 5, 0x3FF becomes -1 and 0x200 becomes -512.
int32_t SignedArg(uint32_t d) { return (d & 0x200) ? int32_t(d) - 0x400 : int32_t(d); }
// The same for the full 18-bit argument: 0x3FFFF becomes -1.
int32_t SignedValue(uint32_t e) { return (e & 0x20000) ? int32_t(e) - 0x40000 : int32_t(e); }

}  // namespace

// State of one build, kept between builds so that its buffers are reused. It must not be copied,
// as the destructor deletes the scratch buffers through their pointers.
struct ItemClient::ItemNameBuilder {
    // Level and attribute of the item's restriction, both taken from modifier 633 before the other
    // modifiers are read.
    uint32_t attribLevel = 0;
    uint32_t m_attribRestrict = RESTRICT_NONE;
    const char16_t *m_baseName = nullptr;
    // Index into s_colorText for the pending fragment; 2 asks Write to choose by the item flags.
    uint32_t m_colorCurr = 1;
    uint32_t damageType = DAMAGE_NONE;
    uint32_t buildFlags = 0;
    uint32_t componentNameId = NONE;
    uint32_t itemFlags = 0;
    uint32_t itemType = ITEM_TYPES;
    uint32_t value = 0;
    // Carries a value from one modifier to a later one: the creature kind from 8 to 546 and 548, a
    // number from 579 to 578, and the skill from 600 to 601.
    uint32_t kind = 0;
    uint32_t skillAttrib = 0;
    // Which of the three line buffers the pending fragment goes to. The description joins them in
    // order 0, 1, 2, whatever the order of the modifiers.
    uint32_t line = 2;
    // Side remarks for the pending fragment, wrapped and placed after it by Write.
    TArray<char16_t> detail{32};
    TArray<char16_t> prefix{16};
    TArray<char16_t> fragment{16};
    TArray<char16_t> lines[3] = {TArray<char16_t>{32}, TArray<char16_t>{32}, TArray<char16_t>{32}};
    TArray<char16_t> suffix{16};
    uint32_t groupFlag = 0;
    uint32_t quantity = 0;
    uint32_t unitValue = 0;
    uint32_t offerPrice = 0;
    const uint32_t *mods = nullptr;
    uint32_t modCount = 0;
    // Raised when a word names an entry outside its table or a text is missing. Build clears it
    // before a modifier and undoes that modifier's pending text if it is set afterwards.
    bool badWord = false;
    // Intermediate texts of one build, kept here rather than in the text
    // module's per-thread buffers, which only a frame's flush returns.
    std::vector<TArray<char16_t> *> scratch;
    uint32_t scratchUsed = 0;

    ~ItemNameBuilder() {
        for (TArray<char16_t> *b : scratch) {
            b->Free();
            delete b;
        }
        detail.Free();
        prefix.Free();
        fragment.Free();
        for (auto &l : lines)
            l.Free();
        suffix.Free();
    }

    // Text of a table entry from server data; null (and the word left out)
    // when the index lies outside the table.
    TArray<char16_t> *Scratch() {
        // The vector holds pointers, so texts already handed out stay where they are when it
        // grows. Buffers are reused once Build sets scratchUsed back to zero.
        if (scratchUsed == scratch.size())
            scratch.push_back(new TArray<char16_t>(16));
        TArray<char16_t> *b = scratch[scratchUsed++];
        b->Clear();
        return b;
    }
    // Null passes through nested calls: if an inner text is missing, the outer one is null too.
    // The result stays valid until the next Build.
    template <typename... Ps>
    const char16_t *Encode(uint32_t id, Ps... ps) {
        TArray<char16_t> *b = Scratch();
        return AppendTo(b, id, ps...) ? b->Ptr() : nullptr;
    }
    const char16_t *T(uint32_t id) { return id == NONE ? nullptr : Encode(id); }
    // 750 uses the text for small amounts, 3000 the one for thousands with 3, and 2750 the one for
    // both with 2 and 750. Zero is shown as a small amount.
    const char16_t *Gold(uint32_t amount) {
        uint32_t thousands = amount / 1000, rest = amount % 1000;
        if (!thousands)
            return Encode(2498, N(rest));
        if (!rest)
            return Encode(2499, N(thousands));
        return Encode(2500, N(thousands), N2(rest));
    }
    // Returns null so that the lookups below can flag the word and give no text in a single
    // expression.
    const char16_t *Bad() {
        badWord = true;
        return nullptr;
    }
    // The lookups from here to L check an index taken from server data before it reaches its
    // table.
    const char16_t *A(uint32_t x) { return x < CHAR_ATTRIBS ? T(ConstAttribGetNameId(x)) : Bad(); }
    const char16_t *K(uint32_t x) { return x < CHAR_KINDS ? T(ConstCharGetKindNameId(x)) : Bad(); }
    const char16_t *KS(uint32_t x) { return x < CHAR_KINDS ? T(ConstCharGetKindSlayingId(x)) : Bad(); }
    const char16_t *DN(uint32_t x) { return x < CHAR_DAMAGE_TYPES ? T(ConstCharGetDamageTextId(x)) : Bad(); }
    const char16_t *DP(uint32_t x) { return x < CHAR_DAMAGE_TYPES ? T(ConstCharGetDamageNameId(x)) : Bad(); }
    const char16_t *CN(uint32_t x) { return x < CHAR_CONDITIONS ? T(ConstCharGetConditionNameId(x)) : Bad(); }
    const char16_t *TN(uint32_t x) { return x < ITEM_TYPES ? T(ItemCliTypeGetNameId(x)) : Bad(); }
    const char16_t *SkillName(uint32_t s) { return s < SKILLS ? T(ConstSkillGet(s).nameId) : Bad(); }
    const char16_t *L(uint32_t i) { return i < 18 ? T(s_conditionLine[i]) : Bad(); }

    // Adds to the pending fragment without writing it. Words of one group therefore share a
    // fragment, and the line and colour of the last call hold for all of it.
    template <typename... Ps>
    void Frag(uint32_t l, uint32_t c, uint32_t id, Ps... ps) {
        line = l;
        m_colorCurr = c;
        if (!AppendTo(&fragment, id, ps...))
            badWord = true;
    }
    void FragCoded(uint32_t l, uint32_t c, const char16_t *coded) {
        line = l;
        m_colorCurr = c;
        if (coded)
            AppendCoded(&fragment, coded);
        else
            badWord = true;
    }
    // f+ with v when v >= 0, else f- with -v.
    void FragSigned(uint32_t l, uint32_t c, uint32_t plus, uint32_t minus, const char16_t *x, int32_t v) {
        if (v >= 0)
            Frag(l, c, plus, X(x), N(uint32_t(v)));
        else
            Frag(l, c, minus, X(x), N(uint32_t(-v)));
    }
    // Parameters are checked before the separator goes in, so a missing text does not leave a
    // separator with nothing after it.
    template <typename... Ps>
    void Det(uint32_t id, Ps... ps) {
        if (!(Present(ps) && ...)) {
            badWord = true;
            return;
        }
        if (!Empty(detail))
            TextAppendIdTo(&detail, 2475);
        AppendTo(&detail, id, ps...);
    }
    void DetT(uint32_t id) { Det(id); }

    // Flag 0x10 bars the item from taking a prefix or suffix unless 0x10000000 is set as well.
    bool MayTakeNamePart() const { return (itemFlags & 0x10000010) != 0x10; }
    // The first text to arrive wins, and later ones are ignored. The flag is set only when the
    // text was really taken.
    void SetPart(TArray<char16_t> *part, const char16_t *coded, uint32_t flag = 0) {
        if (!coded || !Empty(*part) || !MayTakeNamePart())
            return;
        AppendCoded(part, coded);
        buildFlags |= flag;
    }
    void SetSuffixWrapped(const char16_t *x, uint32_t flag = 0) { SetPart(&suffix, Encode(8, X(x)), flag); }

    // Moves the pending fragment, with its detail, to its line. With no fragment it returns at
    // once and leaves the detail waiting for the next fragment, which is how a group made up of
    // details alone can qualify the text after it.
    void Write() {
        if (Empty(fragment))
            return;
        TArray<char16_t> &target = lines[line];
        if (!Empty(target))
            TextAppendIdTo(&target, LINE_BREAK);
        if (m_colorCurr == 2) {
            // This also matters for the name: NameForm picks a different colour text once some
            // line has used the automatic colour.
            buildFlags |= BF_AUTO_COLOR;
            if (itemFlags & 0x10)
                m_colorCurr = (itemFlags & 0x10000000) ? 7 : 6;
            else if (itemFlags & 0x400000)
                m_colorCurr = 4;
            else if (itemFlags & 0x20000)
                m_colorCurr = 5;
            else
                m_colorCurr = 3;
        }
        ASSERTMSG(m_colorCurr < std::size(s_colorText), "m_colorCurr < arrsize(s_colorText)");
        ASSERTMSG(s_colorText[m_colorCurr] != NONE, "s_colorText[m_colorCurr] != TEXTSTRS");
        if (buildFlags & BF_COLOR)
            AppendTo(&target, s_colorText[m_colorCurr], X(fragment.Ptr()));
        else
            AppendCoded(&target, fragment.Ptr());
        if (!Empty(detail)) {
            const char16_t *p = Encode(2472, X(detail.Ptr()));
            if (buildFlags & BF_COLOR) {
                // A requirement gets its own colour only when the caller asked for it with option
                // 0x200. The mark is then cleared so that it does not spill over to the next
                // detail.
                bool both = (buildFlags & (BF_OPTION_200 | BF_REQUIREMENT)) == (BF_OPTION_200 | BF_REQUIREMENT);
                AppendTo(&target, both ? 2369 : 2366, X(p));
            } else {
                AppendCoded(&target, p);
            }
            buildFlags &= ~BF_REQUIREMENT;
            detail.Clear();
        }
        fragment.Clear();
    }

    // Writes at once, so the fragment has to be empty beforehand if the text is to stand on a line
    // of its own.
    template <typename... Ps>
    void Line(uint32_t l, uint32_t c, uint32_t id, Ps... ps) {
        Frag(l, c, id, ps...);
        Write();
    }

    void Requirement() {
        // Without a modifier 633 there is no attribute to name, and the word that needs one is
        // dropped.
        if (m_attribRestrict >= CHAR_ATTRIBS) {
            badWord = true;
            return;
        }
        Det(2473, X(A(m_attribRestrict)), N(attribLevel));
        buildFlags |= BF_REQUIREMENT;
    }

    // Modifier 634's line for attribute text a (0: none, as modifier 584).
    void AttribDamageLine(uint32_t w, uint32_t a) {
        uint32_t b = w & 0xFF, d = (w >> 8) & 0x3FF;
        // A low byte of 15 and an argument of 22 show as the pair 15 and 22. The damage type is
        // known here only if modifier 587 came earlier.
        if (damageType == DAMAGE_NONE)
            Frag(0, 1, 2440, X(T(2382)), N(b), N2(d));
        else
            Frag(0, (buildFlags & BF_DAMAGE_PREFIX) ? 2 : 1, 2441, X(T(2382)), X2(DN(damageType)), N(b), N2(d));
        if (a) {
            Det(2473, X(T(a)), N(attribLevel));
            buildFlags |= BF_REQUIREMENT;
        }
        Write();
    }

    void SkillLine(uint32_t skill, uint32_t rank) {
        if (skill >= SKILLS) {
            badWord = true;
            return;
        }
        const ConstSkill &s = ConstSkillGet(skill);
        // The skill names the item only when a suffix name part stands directly before the word.
        // Ranks 1 to 3 add a rank text; for other ranks the skill name stands alone.
        if (groupFlag & GF_SUFFIX) {
            const char16_t *n = T(s.nameId);
            if (n && rank >= 1 && rank <= 3)
                n = Encode(2443, X(n), X2(T(s_rankText[rank - 1])));
            SetSuffixWrapped(n);
        }
        if (s.flags & 0x10000)
            DetT(2481);
        if (s.flags & 0x20000)
            DetT(2482);
        // Maps ranks 1, 2 and 3 to levels 0, 8 and 15: rank 2 gives 16 >> 1 and rank 3 gives 31 >>
        // 1. Rank 0 also gives level 0.
        uint32_t level = (rank > 0 ? 15 * rank - 14 : 1) >> 1;
        int32_t v = ConstSkillScale(level, s.valueA0, s.valueA15);
        Frag(1, 2, 8, X(Encode(s.descId, N(uint32_t(v)))));
        Write();
    }

    // Modifiers 620, 621, 629 and 646.
    void ThreeRange(uint32_t id, const char16_t *x, uint32_t v) {
        // The listed item types have one fixed multiple of v and leave the fragment for the end of
        // the group. Other types get three lines written at once: v = 10 gives 30, 20 and 10, each
        // with its own detail.
        switch (itemType) {
        case 4:
        case 13:
        case 16:
            Frag(1, 2, id, X(x), N(v));
            break;
        case 7:
            Frag(1, 2, id, X(x), N(3 * v));
            break;
        case 19:
            Frag(1, 2, id, X(x), N(2 * v));
            break;
        default: {
            const uint32_t mult[3] = {3, 2, 1};
            const uint32_t det[3] = {51815, 51816, 51817};
            for (uint32_t i = 0; i < 3; ++i) {
                Frag(1, 2, id, X(x), N(mult[i] * v));
                DetT(det[i]);
                Write();
            }
        }
        }
    }

    // Looks through all the remaining modifiers, not just the current group. Modifiers 556, 572
    // and 584 use it so that only their last occurrence speaks; 600 and 644 use it to find a
    // partner.
    bool LaterHas(uint32_t index, uint32_t id, uint32_t *word = nullptr) const {
        for (uint32_t i = index + 1; i < modCount; ++i) {
            if (((mods[i] >> 20) & 0x3FF) == id) {
                if (word)
                    *word = mods[i];
                return true;
            }
        }
        return false;
    }

    // Bits 1 to 16 hold the attribute, bit 17 marks a component and bit 0 a suffix: an argument of
    // 7 is attribute 3 as a suffix. The group mark is set even when that part was named before,
    // because the next word still has to know what it follows.
    void NamePart(uint32_t w) {
        uint32_t attribute = (w >> 1) & 0xFFFF;
        if (attribute >= ITEM_ATTRIBUTES) {
            badWord = true;
            return;
        }
        uint32_t id = ConstItemGetAttributeNameId(attribute);
        if (w & 0x20000) {
            groupFlag |= GF_COMPONENT;
            if (!(buildFlags & BF_COMPONENT)) {
                componentNameId = id;
                if (itemType != ITEM_TYPE_COMPONENT && id != NONE)
                    Line(1, 2, 56261, X(T(id)));
                buildFlags |= BF_COMPONENT;
            }
        } else if (w & 1) {
            groupFlag |= GF_SUFFIX;
            if (!(buildFlags & BF_SUFFIX)) {
                // An attribute without a name text leaves the suffix empty, and the word that
                // follows can then supply one of its own, such as a skill or an attribute with its
                // rank.
                SetPart(&suffix, T(id));
                buildFlags |= BF_SUFFIX;
            }
        } else {
            groupFlag |= GF_PREFIX;
            if (!(buildFlags & BF_PREFIX)) {
                SetPart(&prefix, T(id));
                buildFlags |= BF_PREFIX;
            }
        }
    }

    void Word(uint32_t index, uint32_t groupStart);
    void Build(const ItemNameArgs &a, std::u16string *name, std::u16string *single, std::u16string *desc);
    void NameForm(uint32_t n, std::u16string *out);
};

// Turns one modifier into pending text, name parts or values kept for later words. Most cases
// leave their fragment for Build to write at the end of the group; those that make several lines
// call Write themselves. Ids without a case add nothing.
void ItemNameBuilder::Word(uint32_t i, uint32_t groupStart) {
    uint32_t w = mods[i];
    // The fields overlap, and each id decides which to read. For 0x24B00904 the id is 587, d is 9,
    // b is 4 and e is 0x904, that is, both arguments as one number.
    uint32_t id = (w >> 20) & 0x3FF, b = w & 0xFF, d = (w >> 8) & 0x3FF, e = w & 0x3FFFF;
    int32_t S = SignedArg(d);
    auto R = [&](uint32_t v) { Frag(1, 2, 2436, X(T(2372)), N(v)); };
    auto Q = [&] { Frag(1, 2, 2437, X(T(2380)), N(b)); };
    auto P = [&] { Frag(1, 2, 2430, X(T(56143)), N(b)); };
    auto I = [&] { Det(2439, X(T(2376)), N(d)); };
    switch (id) {
    case 1:
        Det(2473, X(A(d)), N(b));
        buildFlags |= BF_REQUIREMENT;
        break;
    case 3: DetT(2477); break;
    case 4: DetT(2480); break;
    case 9: DetT(2484); break;
    case 10: DetT(2496); break;
    case 12: DetT(2489); break;
    case 13: DetT(2495); break;
    case 17: DetT(2490); break;
    case 18: DetT(52062); break;
    case 19: DetT(52064); break;
    case 5:
        // Types above 13 fall back to a fixed text here instead of going through the table, so
        // they do not mark the word as bad.
        Det(2476, X(d > 13 ? T(3) : DN(d)));
        break;
    case 6:
        // Bit 31 decides the place: with it the level becomes a requirement beside the pending
        // text, without it a line of its own.
        if (w & 0x80000000) {
            Det(2473, X(T(2390)), N(d));
            buildFlags |= BF_REQUIREMENT;
        } else {
            Frag(2, 0, 2474, X(T(2389)), N(d));
        }
        break;
    case 8:
        Det(2479, X(K(d)));
        // Kept for a slaying suffix, which 546 and 548 may build from it two words later.
        kind = d;
        break;
    case 11:
    case 20:
        if (CategoryText(d) != NONE) {
            Det(id == 11 ? 52124 : 52125, X(T(CategoryText(d))));
            buildFlags |= BF_REQUIREMENT;
        }
        break;
    case 14:
        Det(2483, X(A(d)), N(b));
        buildFlags |= BF_REQUIREMENT;
        break;
    case 15:
    case 16:
        Det(id == 15 ? 27726 : 31874, N(d));
        break;
    case 513:
    case 514:
        DetT(id == 513 ? 2484 : 2485);
        Frag(1, 2, 2430, X(T(2372)), N(b));
        break;
    case 515:
    case 516:
        // Shows the distance from 100: an argument of 80 gives 20.
        Frag(1, 2, 2431, X(T(id == 515 ? 2374 : 2375)), N(100 - d));
        break;
    case 517:
    case 518:
        Frag(1, 2, 2431, X(T(id == 517 ? 2379 : 2380)), N(b));
        break;
    case 519:
        I();
        P();
        break;
    case 520:
    case 521:
    case 522: {
        const uint32_t t[] = {2487, 2488, 2490};
        DetT(t[id - 520]);
        P();
        break;
    }
    case 523:
    case 524:
    case 525:
    case 526: {
        const uint32_t t[] = {2383, 2385, 2386, 2387};
        Frag(1, 2, 2430, X(T(t[id - 523])), N(b));
        break;
    }
    case 527:
    case 613:
    case 619:
    case 641: {
        uint32_t x = id == 613 ? 2071 : id == 619 ? 56143 : 2372;
        FragSigned(1, 2, 2436, 2430, T(x), S);
        if (id == 641)
            Requirement();
        break;
    }
    case 528:
        R(b);
        break;
    case 529:
        Det(2476, X(DN(d)));
        R(b);
        break;
    case 530:
    case 531:
    case 533:
    case 534:
    case 535:
    case 536:
    case 537:
    case 540: {
        // The first two tests cover pairs: 530 and 531 take 2477, 533 and 534 take 2480. Id 532
        // has its own case below, so it does not reach this chain.
        uint32_t t = id <= 531 ? 2477 : id <= 534 ? 2480 : id == 535 ? 2484 : id == 536 ? 2485 : id == 537 ? 2487 : 2488;
        DetT(t);
        R(b);
        break;
    }
    case 532:
        Det(2479, X(K(d)));
        R(b);
        break;
    case 538:
    case 539:
        Det(id == 538 ? 2492 : 2491, X(T(2386)), N(d));
        R(b);
        break;
    case 541:
        Frag(1, 2, 2437, X(T(2374)), N(d));
        break;
    case 542:
    case 543:
        if (groupFlag & GF_SUFFIX) {
            // A value of 1 to 3 adds the rank text to the attribute in the suffix; a higher one
            // leaves the attribute name alone.
            const char16_t *a = A(d);
            if (a && b >= 1 && b <= 3)
                a = Encode(2443, X(a), X2(T(s_rankText[b - 1])));
            SetSuffixWrapped(a);
        }
        DetT(id == 542 ? 2482 : 2481);
        Frag(1, 2, 2436, X(A(d)), N(b));
        break;
    case 544:
        I();
        Frag(1, 2, 2432, X(T(2375)));
        break;
    case 545:
    case 569:
        I();
        Frag(1, 2, 2433, X(T(id == 545 ? 2375 : 2392)), X2(A(b)));
        break;
    case 546:
    case 548:
        if ((groupFlag & GF_SUFFIX) && i >= groupStart + 2 && ((mods[i - 2] >> 20) & 0x3FF) == 8)
            SetPart(&suffix, KS(kind));
        // The suffix above needs the order kind (8), name part, this word within one group: the
        // name part sits at i - 1 and the kind at i - 2. The groupStart test keeps it from looking
        // into the group before.
        if (id == 546)
            FragSigned(1, 2, 2436, 2430, T(2382), S);
        else
            FragSigned(1, 2, 2437, 2431, T(2382), S);
        break;
    case 547:
        Q();
        break;
    case 549:
    case 550:
    case 553:
    case 554:
        DetT(id == 549 ? 2478 : id == 550 ? 2487 : id == 553 ? 2488 : 2490);
        Q();
        break;
    case 551:
    case 552:
        Det(id == 551 ? 2492 : 2491, X(T(2386)), N(d));
        Q();
        break;
    case 555:
        Frag(1, 2, 2466, N(b));
        break;
    case 556:
        if (!LaterHas(i, 556))
            FragSigned(0, 1, 2436, 2430, T(2071), S);
        break;
    case 557:
        Frag(1, 2, 2436, X(T(2383)), N(b));
        break;
    case 558:
    case 563:
    case 565:
        FragSigned(1, 2, 2436, 2430, T(id == 558 ? 2072 : id == 563 ? 2069 : 2070), S);
        break;
    case 559:
    case 562:
        DetT(id == 559 ? 2487 : 2488);
        Frag(1, 2, 2436, X(T(2383)), N(b));
        break;
    case 560:
    case 561:
        Det(id == 560 ? 2492 : 2491, X(T(2386)), N(d));
        Frag(1, 2, 2436, X(T(2383)), N(b));
        break;
    case 564:
        Frag(1, 2, 2436, X(T(2386)), N(d));
        break;
    case 566:
    case 567:
    case 568:
        DetT(id == 566 ? 2487 : id == 567 ? 2488 : 2490);
        Frag(1, 2, 2436, X(T(2386)), N(d));
        break;
    case 570:
        I();
        if (b == 1)
            Frag(0, 1, 2432, X(T(2392)));
        else
            Frag(1, 2, 2432, X(T(2392)));
        break;
    case 571:
    case 602:
        Det(2439, X(T(2376)), N(b));
        Frag(1, 2, id == 571 ? 2465 : 2467);
        break;
    case 572:
        if (!LaterHas(i, 572))
            Frag(0, 1, 2438, X(T(2372)), N(d));
        break;
    case 573:
        // A chosen value places the number between b and d in twentieths: b = 10, d = 20 and value
        // = 10 give 15, and value = 20 gives d itself. With no value both ends are shown.
        if (value)
            Frag(0, 1, 2438, X(T(2372)), N(uint32_t(b + value * (d - b) / 20)));
        else
            Frag(0, 1, 2440, X(T(2372)), N(b), N2(d));
        DetT(51163);
        break;
    case 574:
        Frag(1, 2, 2437, X(T(2373)), N(b));
        break;
    case 575:
        I();
        Frag(1, 2, 2437, X(T(2373)), N(b));
        break;
    case 577:
        if (groupFlag & GF_SUFFIX)
            SetPart(&suffix, A(d));
        Det(2497, N(b));
        Frag(1, 2, 2436, X(A(d)), N(1));
        break;
    case 578: {
        const char16_t *s = SkillName(e);
        if (groupFlag & GF_SUFFIX)
            SetSuffixWrapped(s);
        Det(2494, X(s));
        // The attribute and number come from modifier 579, which must stand earlier in the list.
        Frag(1, 2, 2436, X(A(skillAttrib)), N(kind));
        break;
    }
    case 579:
        kind = b;
        skillAttrib = d;
        break;
    case 580:
        Frag(0, 1, 2464, N(d));
        break;
    case 581:
        Frag(1, 0, 2438, X(T(2377)), N(e));
        break;
    case 582:
    case 583:
        DetT(2481);
        Frag(1, 2, id == 582 ? 2468 : 2471, X(SkillName(e)));
        break;
    case 584:
        if (!LaterHas(i, 584)) {
            AttribDamageLine(w, 0);
            // The automatic colour that a damage prefix brings belongs to this line alone, so
            // later damage lines go back to colour 1.
            buildFlags &= ~BF_DAMAGE_PREFIX;
        }
        break;
    case 585:
        // Only the part above 100 is shown: 120 gives 20, and 100 or less gives no line.
        if (d > 100)
            Frag(1, 1, 2437, X(T(2380)), N(d - 100));
        break;
    case 587:
        // Kept for the damage lines of 584 and 634, so this word has to come before them to have
        // an effect there.
        damageType = d;
        // The damage type supplies a prefix only where the name part before it had no text and the
        // item may take one.
        if ((groupFlag & GF_PREFIX) && d < CHAR_DAMAGE_TYPES && Empty(prefix) && MayTakeNamePart()) {
            SetPart(&prefix, DP(d));
            buildFlags |= BF_DAMAGE_PREFIX;
        }
        if (itemType == ITEM_TYPE_COMPONENT)
            Frag(1, 2, 2443, X(T(2380)), X2(DN(d)));
        break;
    case 589:
        if (d >= ITEM_COLORS) {
            badWord = true;
            break;
        }
        // Colour 0 adds nothing. Other colours become the suffix, with a flag that makes NameForm
        // use different name patterns; colour 1 also gets a line.
        if (d > 0) {
            const char16_t *q = T(ConstItemGetColorNameId(d));
            if (d == 1)
                Frag(0, 1, 2442, X(T(2378)), X2(q));
            SetSuffixWrapped(q, BF_COLOR_SUFFIX);
        }
        break;
    case 593:
        Frag(1, 2, 2438, X(T(2384)), N(b));
        break;
    case 594:
        Frag(1, 2, 2438, X(T(2388)), N(d));
        break;
    case 596:
        Frag(1, 2, 2439, X(T(2391)), N(b));
        break;
    case 600:
        // With a 601 further on, the skill is only remembered and 601 writes the line with its own
        // rank. Without one the skill is written here at rank 1.
        if (LaterHas(i, 601))
            kind = e;
        else
            SkillLine(e, 1);
        break;
    case 601:
        SkillLine(kind, e + 1);
        break;
    case 603:
        if (d < ITEM_TYPES && ItemCliTypeGetNameId(d) != NONE) {
            if (itemType == ITEM_TYPE_COMPONENT && (itemFlags & 0x4000000))
                Frag(2, 0, 37404, X(Encode(56363, X(TN(d)))));
            else
                Frag(2, 0, 37404, X(TN(d)));
        }
        break;
    case 606:
        if ((buildFlags & BF_TYPE_LINE) && d + 3 < 18 && s_conditionLine[d + 3] != NONE)
            FragCoded(2, 0, L(d + 3));
        break;
    case 607:
        FragCoded(1, 2, T(2470));
        break;
    case 608:
        FragCoded(1, 2, T(2469));
        break;
    case 610:
        FragCoded(1, 1, T(2505));
        break;
    case 609:
        if (itemType == 5)
            Frag(2, 0, 69415, X(L(d + 13)));
        break;
    case 611:
        if (d >= 18)
            badWord = true;
        else if (s_conditionLine[d] != NONE)
            FragCoded(2, 0, L(d));
        break;
    case 615:
        // The entry found here is used as the text id itself, with d as its number, so it is
        // checked by hand instead of through L.
        if (b + 2 >= 18 || s_conditionLine[b + 2] == NONE)
            badWord = true;
        else
            Frag(2, 1, s_conditionLine[b + 2], N(d));
        break;
    case 620:
        ThreeRange(2436, T(2383), b);
        break;
    case 621:
        ThreeRange(2436, T(2386), d);
        break;
    case 622:
    case 623:
    case 626: {
        const uint32_t odd[] = {1, 3, 5}, first[] = {1, 2, 3};
        const uint32_t *xs = id == 623 ? first : odd;
        uint32_t detId = id == 622 ? 27726 : id == 623 ? 31874 : 52063;
        // Three lines with the same number and different details, which run 1, 2, 3 for id 623 and
        // 1, 3, 5 for the other two. Write is called inside the loop so that each detail stays
        // with its own line.
        for (uint32_t k = 0; k < 3; ++k) {
            R(d);
            Det(detId, N(xs[k]));
            Write();
        }
        break;
    }
    case 624: {
        const uint32_t ts[] = {2094, 2096, 2100, 2102};
        for (uint32_t t : ts) {
            R(d);
            Det(2473, X(T(t)), N(b));
            Write();
        }
        break;
    }
    case 625:
        if (CategoryText(b) != NONE) {
            for (uint32_t x = 1; x <= 4; ++x) {
                R(d);
                Det(52126, X(T(CategoryText(b))), N(x));
                Write();
            }
        }
        break;
    case 627: {
        const uint32_t xs[] = {80, 60, 40, 20};
        for (uint32_t x : xs) {
            R(d);
            Det(2491, X(T(2386)), N(x));
            Write();
        }
        break;
    }
    case 628:
        DetT(53730);
        R(d);
        break;
    case 629:
    case 646:
        ThreeRange(53729, DN(b), d);
        break;
    case 631:
        // The value 9 in either half means that there is nothing to show. The second of the two
        // lines is left pending for the end of the group.
        if (b != 9 && d != 9) {
            DetT(2482);
            Frag(1, 2, 2471, X(CN(b)));
            Write();
            DetT(2482);
            Frag(1, 2, 2471, X(CN(d)));
        }
        break;
    case 632:
        if (e < ITEM_DESCRIPTIONS)
            FragCoded(2, 0, T(ConstItemGetDescriptionId(e)));
        else
            badWord = true;
        break;
    case 634:
        // Restrictions 45 to 50 stand for sets of attributes and give one damage line for each
        // member; a smaller restriction gives a single line.
        if (m_attribRestrict >= 45 && m_attribRestrict <= 50) {
            for (uint32_t a : s_attribGroup[m_attribRestrict - 45]) {
                if (a)
                    AttribDamageLine(w, a);
            }
        } else if (m_attribRestrict < CHAR_ATTRIBS) {
            AttribDamageLine(w, ConstAttribGetNameId(m_attribRestrict));
        } else {
            badWord = true;
        }
        buildFlags &= ~BF_DAMAGE_PREFIX;
        break;
    case 635:
        Frag(0, 1, 2438, X(T(2372)), N(d));
        Requirement();
        break;
    case 636:
        if (m_attribRestrict == 45) {
            for (uint32_t a : s_attribGroup[0]) {
                FragSigned(0, 1, 2436, 2430, T(2071), S);
                Det(2473, X(T(a)), N(attribLevel));
                buildFlags |= BF_REQUIREMENT;
                Write();
            }
        } else {
            FragSigned(0, 1, 2436, 2430, T(2071), S);
            Requirement();
        }
        break;
    case 637:
        FragSigned(0, 1, 2436, 2430, T(2069), S);
        Requirement();
        break;
    case 638:
        // The skill is in the low 16 bits and the rank, less one, in the two above: 0x10005 is
        // skill 5 at rank 2.
        SkillLine(w & 0xFFFF, ((w >> 16) & 3) + 1);
        break;
    case 639:
        Frag(1, 2, 2430, X(T(56143)), N(d));
        break;
    case 640:
    case 642: {
        uint32_t t = id == 640 ? 2375 : 2392;
        I();
        // A missing restriction is allowed here and selects a general text, unlike in Requirement,
        // where it drops the word.
        if (m_attribRestrict == RESTRICT_NONE)
            Frag(1, 2, 56260, X(T(t)));
        else
            Frag(1, 2, 2433, X(T(t)), X2(A(m_attribRestrict)));
        break;
    }
    case 643:
        I();
        Frag(1, 2, 2436, X(m_attribRestrict == RESTRICT_NONE ? T(56454) : A(m_attribRestrict)), N(1));
        break;
    case 644: {
        DetT(2481);
        uint32_t later = 0;
        // The attribute is read from the argument of a later 542, if there is one; otherwise a
        // general text takes its place.
        if (LaterHas(i, 542, &later))
            Frag(1, 2, 2436, X(A((later >> 8) & 0x3FF)), N(b));
        else
            Frag(1, 2, 2436, X(T(56454)), N(b));
        break;
    }
    case 645:
        if (d != 9) {
            DetT(2481);
            Frag(1, 2, 2471, X(CN(d)));
        }
        break;
    case 649:
        FragSigned(1, 2, 2436, 2430, T(2069), SignedValue(e));
        break;
    default:
        break;
    }
}

// Joins count, base name, prefix and suffix into one coded string. Without a valid base name the
// result is empty. A component that has a component name uses that instead and ignores the other
// parts, and the count too.
void ItemNameBuilder::NameForm(uint32_t n, std::u16string *out) {
    out->clear();
    if (!m_baseName || !m_baseName[0])
        return;
    const char16_t *name;
    const char16_t *pre = Coded(prefix), *suf = Coded(suffix);
    bool colourSuffix = buildFlags & BF_COLOR_SUFFIX;
    if (itemType == ITEM_TYPE_COMPONENT && componentNameId != NONE) {
        name = Encode(56261, X(T(componentNameId)));
    } else if (n > 1 || (buildFlags & BF_COUNTED)) {
        if (pre && suf)
            name = Encode(colourSuffix ? 2360 : 2359, N(n), X(m_baseName), X2(pre), X3(suf));
        else if (pre)
            name = Encode(2358, N(n), X(m_baseName), X2(pre));
        else if (suf)
            name = Encode(colourSuffix ? 2362 : 2361, N(n), X(m_baseName), X2(suf));
        else
            name = Encode(2357, N(n), X(m_baseName));
    } else {
        if (pre && suf)
            name = Encode(colourSuffix ? 2354 : 2353, X(m_baseName), X2(pre), X3(suf));
        else if (pre)
            name = Encode(2352, X(m_baseName), X2(pre));
        else if (suf)
            name = Encode(colourSuffix ? 2356 : 2355, X(m_baseName), X2(suf));
        else
            name = m_baseName;
    }
    if (buildFlags & BF_COLOR) {
        uint32_t f;
        // Flag 0x20000 is tested before 0x400000 here, while Write tests them the other way round;
        // an item with both gets different colours in its name and its lines.
        if (itemFlags & 0x10)
            f = (itemFlags & 0x10000000) ? 65820 : 2371;
        else if (itemFlags & 0x20000)
            f = 2368;
        else if (itemFlags & 0x400000)
            f = 2370;
        else
            f = (buildFlags & BF_AUTO_COLOR) ? 2367 : 2365;
        name = Encode(f, X(name));
    }
    if (buildFlags & BF_OFFER) {
        TArray<char16_t> *b = Scratch();
        TextAppendCodedTo(b, name);
        TextAppendCodedTo(b, T(71729));
        name = b->Ptr();
    }
    // Copies the text out of the scratch buffers, so the result outlives the next Build.
    out->assign(name);
}

// Runs one complete build; an output that is null is left out. The base name and modifiers are
// borrowed and must stay alive during the call.
void ItemNameBuilder::Build(const ItemNameArgs &a, std::u16string *name, std::u16string *single,
                            std::u16string *desc) {
    // From here on the texts of the previous build may be overwritten, so the arguments must not
    // point into them.
    scratchUsed = 0;
    m_baseName = a.baseName;
    itemFlags = a.itemFlags;
    itemType = a.type;
    value = a.value;
    quantity = a.quantity;
    unitValue = a.unitValue;
    offerPrice = a.offerPrice;
    mods = a.modifiers;
    modCount = a.modifiers ? a.modifierCount : 0;
    buildFlags = 0;
    m_attribRestrict = RESTRICT_NONE;
    attribLevel = 0;
    m_colorCurr = 1;
    damageType = DAMAGE_NONE;
    componentNameId = NONE;
    kind = skillAttrib = 0;
    line = 2;
    groupFlag = 0;
    detail.Clear();
    prefix.Clear();
    fragment.Clear();
    for (auto &l : lines)
        l.Clear();
    suffix.Clear();
    // The flags have to be set before the first line is written, because Write reads the colour
    // flags as it goes.
    const uint32_t o = a.options;
    if (o & 0x1)
        buildFlags |= BF_COLOR;
    if (o & 0x200)
        buildFlags |= BF_OPTION_200;
    if (o & 0x400)
        buildFlags |= BF_COUNTED;
    if (o & 0x100)
        buildFlags |= BF_SKIP_NAME_PARTS;

    // Head lines.
    if ((o & 0x8) && offerPrice)
        buildFlags |= BF_OFFER;
    if (o & 0x20)
        buildFlags |= BF_TYPE_LINE;
    if (itemFlags & 0x800000)
        Line(1, 2, 2453);
    // Bits 26 and 27 are read as one number: the line appears when 0x8000000 is set and 0x4000000
    // is not.
    if (((itemFlags >> 26) & 3) == 2)
        Line(2, 2, 55327);
    if ((itemFlags & 0x2) && itemType && (itemFlags & 0x4000))
        Line(2, 1, 70534);
    if (o & 0x40) {
        if (itemType == 0 || itemType == 17)
            Line(0, 1, 2461);
        else if (itemType == 8)
            Line(0, 1, 2454);
        else if (itemType == 21)
            Line(0, 1, 2460);
        else if (itemType == 11 && !(itemFlags & (0x20000 | 0x100)))
            Line(0, 1, (itemFlags & 0x20) ? 2458 : 2457);
    }
    if (itemType == 17)
        buildFlags |= BF_NO_MODIFIERS;
    if ((itemFlags & 0x200000) && itemType != 5)
        Line(2, 0, itemType == 32 ? 2451 : 2452);
    // Done ahead of the main loop because words that need the restriction may stand before the 633
    // that sets it. If there are several, the last one counts.
    for (uint32_t i = 0; i < modCount; ++i) {
        if (((mods[i] >> 20) & 0x3FF) == 633) {
            attribLevel = mods[i] & 0xFF;
            m_attribRestrict = (mods[i] >> 8) & 0x3FF;
        }
    }

    // The modifiers, group by group.
    if (!(buildFlags & BF_NO_MODIFIERS)) {
        uint32_t groupStart = 0;
        for (uint32_t i = 0; i < modCount; ++i) {
            uint32_t w = mods[i];
            // Bit 0x80000 closes a group. It is read before the word is filtered, so a word hidden
            // by bit 0x40000 can still end its group.
            bool ends = (w & 0x80000) != 0;
            if (w < ITEM_CODE_TERMINATOR && !(w & 0x40000)) {
                uint32_t id = (w >> 20) & 0x3FF;
                uint32_t held = groupFlag;
                groupFlag = 0;
                if (id == 7 || id == 595) {
                    if (buildFlags & BF_SKIP_NAME_PARTS) {
                        // The name part and the word it qualifies.
                        if (i + 1 < modCount) {
                            // The skipped word may be the one that closes the group, so its end
                            // bit is carried over; otherwise the next group would run into this
                            // one.
                            ++i;
                            ends = ends || (mods[i] & 0x80000) != 0;
                        }
                    } else {
                        NamePart(w);
                    }
                } else {
                    groupFlag = held;
                    badWord = false;
                    // A bad index may show up after part of the word's text is already in, so both
                    // lengths are noted first. If the word has called Write in between, the
                    // buffers are shorter than the marks and Truncate leaves them alone.
                    uint32_t detailMark = detail.Count(), fragmentMark = fragment.Count();
                    Word(i, groupStart);
                    if (badWord) {
                        // Nothing of the word stays, not even its detail.
                        Truncate(&detail, detailMark);
                        Truncate(&fragment, fragmentMark);
                        LogMsgA(2, "Item text: modifier %08x names a table entry out of range", w);
                    }
                    groupFlag = 0;
                }
            }
            if (ends) {
                Write();
                groupFlag = 0;
                groupStart = i + 1;
            }
        }
        // Writes what a last group without an end bit has left pending.
        Write();
    }

    // Tail lines.
    if ((o & 0x80) && unitValue && itemType != 20 && itemType != 3 && (itemFlags & 0x1))
        Line(2, 0, 2442, X(T(2393)), X2(Gold(quantity * unitValue)));
    if (buildFlags & BF_OFFER)
        Line(2, 8, 2442, X(T(71728)), X2(Gold(offerPrice)));
    if ((buildFlags & BF_TYPE_LINE) && itemType <= 34) {
        uint32_t t = NONE;
        switch (itemType) {
        case 0:
        case 17: t = 2462; break;
        case 8: t = 2455; break;
        case 10: t = 2456; break;
        case 14: t = 2459; break;
        case 31: t = 2463; break;
        case 33: t = 771; break;
        case 34: t = 770; break;
        default: break;
        }
        if (t != NONE)
            Line(2, 0, t);
    }
    Write();

    // For type 20 the name counts the item's value, not its quantity.
    if (name)
        NameForm(itemType == 20 ? unitValue : quantity, name);
    if (single)
        NameForm(1, single);
    if (desc) {
        TArray<char16_t> out;
        for (auto &l : lines) {
            if (Empty(l))
                continue;
            if (!Empty(out))
                TextAppendIdTo(&out, LINE_BREAK);
            AppendCoded(&out, l.Ptr());
        }
        // An empty array has no string to point to, so the empty text is given explicitly.
        desc->assign(out.Count() ? out.Ptr() : u"");
        out.Free();
    }
}

namespace {

// Created on first use and kept in the client context until NameBuilderFree.
ItemNameBuilder *Builder() {
    Context *c = ContextGet();
    if (!c->nameBuilder)
        c->nameBuilder = new ItemNameBuilder;
    return c->nameBuilder;
}

// A server's base name is used only when it is a valid coded string.
const char16_t *BaseName(const CItem *item) {
    const char16_t *n = item->baseName.c_str();
    if (!n[0] || !TextValidateCoded(n))
        return nullptr;
    return n;
}

// A quantity of 0 stands for the item's own. The stored modifier list ends in a closing word,
// which is not counted, so a list with just that word passes as none. The pointers lead into the
// item, which must not change during the build.
ItemNameArgs ArgsOf(const CItem *item, uint32_t options, uint32_t quantity, uint32_t value) {
    uint32_t count = item->modifiers.empty() ? 0 : uint32_t(item->modifiers.size() - 1);
    return ItemNameArgs{BaseName(item), quantity ? quantity : item->quantity, item->data.type, value, options,
                        item->data.flags, item->data.value, item->offerPrice, count,
                        count ? item->modifiers.data() : nullptr};
}

ItemNameBuilder *Builder();

// Adds the lines that the cached description leaves out, so the getters call it on their own copy
// after fetching or building the text.
void ExtraLines(const CItem *item, uint32_t options, std::u16string *desc) {
    ItemNameBuilder *nb = Builder();
    auto add = [&](const char16_t *text) {
        TArray<char16_t> out;
        if (!desc->empty()) {
            AppendCoded(&out, desc->c_str());
            TextAppendIdTo(&out, LINE_BREAK);
        }
        AppendCoded(&out, text);
        desc->assign(out.Ptr());
        out.Free();
    };
    if ((options & ITEM_NAME_EXTRA_TEXT) && item->hasExtraText && !item->extraText.empty())
        add(nb->Encode(2503, Lit(item->extraText.c_str())));
    if ((options & ITEM_NAME_FLAG_LINE) && (item->data.flags & 0x40000000))
        add(nb->T(77462));
}

}  // namespace

void ItemClient::NameBuilderFree(Context *c) {
    delete c->nameBuilder;
    c->nameBuilder = nullptr;
}

// Fills the cached texts with option bits 0 to 7 set; the getters below rely on that when they
// return a cache instead of building. Without withSingleName the old single name stays as it is.
void ItemClient::RebuildTexts(CItem *item, bool withSingleName) {
    ItemNameArgs a = ArgsOf(item, 255, 0, 0);
    Builder()->Build(a, &item->name, withSingleName ? &item->singleName : nullptr, &item->description);
}

void ItemNameBuild(const ItemNameArgs &args, std::u16string *name, std::u16string *singleName,
                   std::u16string *description) {
    Builder()->Build(args, name, singleName, description);
}

// The flag matters only for amounts with both parts: 2750 takes text 2500 with it and 2501
// without, while 750 and 3000 ignore it.
const char16_t *ItemCliFormatGold(uint32_t amount, bool flag) {
    uint32_t thousands = amount / 1000, rest = amount % 1000;
    if (!thousands)
        return TextEncode(2498, TEXT_PARAM_NUM1, rest, 0u);
    if (!rest)
        return TextEncode(2499, TEXT_PARAM_NUM1, thousands, 0u);
    return TextEncode(flag ? 2500 : 2501, TEXT_PARAM_NUM1, thousands, TEXT_PARAM_NUM1 + 1, rest, 0u);
}

std::u16string ItemCliItemGetName(uint32_t itemId, uint32_t options, uint32_t quantity) {
    CItem *item = ItemGetHigh(itemId);
    if ((options & 0x3) == 0x3 && !quantity)
        return item->name;
    std::u16string name;
    ItemNameArgs a = ArgsOf(item, options, quantity, 0);
    if (options & ITEM_NAME_QUANTITY)
        Builder()->Build(a, &name, nullptr, nullptr);
    else
        Builder()->Build(a, nullptr, &name, nullptr);
    return name;
}

void ItemCliItemGetNameAndDesc(uint32_t itemId, uint32_t options, uint32_t quantity, uint32_t value,
                               std::u16string *name, std::u16string *description) {
    CItem *item = ItemGetHigh(itemId);
    // The mask leaves out bit 0x2. A non-zero value forces a build, because it changes the number
    // shown by modifier 573.
    if ((options & 0xfd) == 0xfd && !value) {
        if (name)
            *name = (options & ITEM_NAME_QUANTITY) ? item->name : item->singleName;
        if (description)
            *description = item->description;
    } else {
        ItemNameArgs a = ArgsOf(item, options, quantity, value);
        bool counted = options & ITEM_NAME_QUANTITY;
        Builder()->Build(a, counted ? name : nullptr, counted ? nullptr : name, description);
    }
    if (description)
        ExtraLines(item, options, description);
}

std::u16string ItemCliItemGetDescription(uint32_t itemId, uint32_t options, uint32_t value) {
    CItem *item = ItemGetHigh(itemId);
    std::u16string desc;
    // Here the bits 0x2, 0x8 and 0x10 may differ and the cached description is still used.
    if (!value && (options & 0xe5) == 0xe5)
        desc = item->description;
    else
        Builder()->Build(ArgsOf(item, options, 0, value), nullptr, nullptr, &desc);
    ExtraLines(item, options, &desc);
    return desc;
}

// An index outside the table returns false and leaves both outputs untouched. The name is built in
// its single form, with a quantity of 1.
bool ItemCliPvpItemGetName(uint32_t pvpItemIndex, uint32_t options, std::u16string *name,
                           std::u16string *description) {
    if (pvpItemIndex >= ITEM_PVP_ITEM_COUNT)
        return false;
    const ConstItemPvp &p = ConstItemPvpGet(pvpItemIndex);
    TArray<char16_t> base;
    ItemNameArgs a{TextEncodeIdTo(&base, p.nameId), 1, p.itemType, 0, options, p.itemFlags & ITEM_FLAG_TEXT_MASK,
                   0, 0, p.modifierCount, p.modifiers};
    Builder()->Build(a, nullptr, name, description);
    // The arguments point into this buffer, so it is freed only after Build has copied its results
    // out.
    base.Free();
    return true;
}

// The type is fixed to component, so a component name part among the caller's modifiers replaces
// the table's name in the result.
bool ItemCliPvpUnlockGetName(uint32_t unlockIndex, uint32_t options, uint32_t modifierCount,
                             const uint32_t *modifiers, std::u16string *name, std::u16string *description) {
    if (unlockIndex >= ITEM_PVP_UNLOCK_COUNT)
        return false;
    const ConstItemPvpUnlock &u = ConstItemPvpGetUnlock(unlockIndex);
    TArray<char16_t> base;
    ItemNameArgs a{TextEncodeIdTo(&base, u.nameId), 1, ITEM_TYPE_COMPONENT, 0, options,
                   u.itemFlags & ITEM_FLAG_TEXT_MASK, 0, 0, modifierCount, modifiers};
    Builder()->Build(a, nullptr, name, description);
    base.Free();
    return true;
}
