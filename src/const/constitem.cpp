/*
 * Serves the item system's constant records by index. The Build functions fill the tables at
 * compile time from the entry number, and each getter asserts its index before it reads. The
 * records refer to page and material lists with static storage, so references and pointers from
 * the built-in tables stay valid for the whole run. The formula table is the one piece of
 * changeable state: a caller can swap in another, and ConstItemGetFormula looks at that pointer on
 * each call.
 */
#include "const/constitem.h"

#include <array>

#include "base/os/exe/errdump/ederror.h"
#include "const/constids.h"
#include "const/constitempvp.h"

namespace {
// ---- Data: every item table below is a placeholder set, generated in one
// place each, until the game's item data replaces it.
template <uint32_t N>
constexpr std::array<uint32_t, N> Ids(uint32_t base) {
    // Consecutive ids from base: the 549 attribute names take 95000 to 95548, which stays below
    // the descriptions starting at 95600.
    std::array<uint32_t, N> ids{};
    for (uint32_t i = 0; i < N; ++i)
        ids[i] = base + i;
    return ids;
}

constexpr std::array<uint32_t, ITEM_ATTRIBUTES> s_attributeName = Ids<ITEM_ATTRIBUTES>(95000);
constexpr std::array<uint32_t, ITEM_DESCRIPTIONS> s_description = Ids<ITEM_DESCRIPTIONS>(95600);

constexpr uint32_t s_pageIds[] = {96000, 96001, 96002};
// Shared by all the books, whose second page list is null; readers of a book have to allow for
// that.
constexpr ConstItemPageList s_pages = {3, s_pageIds};

constexpr std::array<ConstItemBook, ITEM_BOOKS> BuildBooks() {
    std::array<ConstItemBook, ITEM_BOOKS> books{};
    for (uint32_t i = 0; i < ITEM_BOOKS; ++i)
        books[i] = {i, i % 3, 0, 96100 + i, 0, {&s_pages, nullptr}};
    return books;
}
constexpr std::array<ConstItemBook, ITEM_BOOKS> s_books = BuildBooks();

constexpr std::array<ConstItemElement, ITEM_ELEMENTS> BuildElements() {
    std::array<ConstItemElement, ITEM_ELEMENTS> e{};
    for (uint32_t i = 0; i < ITEM_ELEMENTS; ++i)
        e[i] = {96200 + i, i % 4, i};
    return e;
}
constexpr std::array<ConstItemElement, ITEM_ELEMENTS> s_elements = BuildElements();

constexpr ConstItemFormulaElement s_formulaElements[ITEM_FORMULA_ELEMENTS_MAX] = {
    {0, 1, 0, 0}, {1, 2, 0, 0}, {2, 1, 0, 0}, {3, 3, 0, 0}};
constexpr std::array<ConstItemFormula, ITEM_FORMULAS> BuildFormulas() {
    std::array<ConstItemFormula, ITEM_FORMULAS> f{};
    // The formulas share one material array, so elementCount decides how much of it belongs to a
    // formula. Formula 7 costs 7 % 3 = 1 skill point and has 7 % 5 = 2 materials: one unit of
    // element 0 and two of element 1. Formula 5 has none, though its pointer is set.
    for (uint32_t i = 0; i < ITEM_FORMULAS; ++i)
        f[i] = {1.0f, 2, i % 3, i % (ITEM_FORMULA_ELEMENTS_MAX + 1), s_formulaElements};
    return f;
}
constexpr std::array<ConstItemFormula, ITEM_FORMULAS> s_formulas = BuildFormulas();
// Null selects the built-in table. The caller keeps ownership of a table set here, so it must
// outlive its use.
const ConstItemFormula *s_formulaTable;

struct StarterItem {
    uint32_t first;
    uint32_t second;
};
// [chapter - 1][type][profession]; no starter items in the placeholder set.
constexpr StarterItem s_starter[MISSION_CHAPTER_COUNT][ITEM_STARTER_TYPES][11] = {};

// Every piece carries a flag (bit 0, which names leave out) and every
// unlock one of the three kinds of upgrade, in turn: the PvP equipment
// lists offer only entries of their kind.
constexpr uint32_t PVP_PIECE_FLAGS = 0x1;
constexpr uint32_t PVP_UNLOCK_KINDS[3] = {0x10000, 0x100000, 0x4000000};
constexpr ConstItemPvp s_pvpEmpty = {0, CONST_TEXT_NONE, 0, 0, 11, 0, 0, 0, nullptr};
constexpr std::array<ConstItemPvp, ITEM_PVP_ITEM_COUNT> BuildPvp() {
    std::array<ConstItemPvp, ITEM_PVP_ITEM_COUNT> items{};
    // Index 0 stands for no piece: file id 0, no text and profession 11, any.
    items[0] = s_pvpEmpty;
    // Professions run from 1 to 11, so each eleventh piece fits any: piece 10 gets 1 + 10 = 11,
    // piece 11 gets 1 again.
    for (uint32_t i = 1; i < ITEM_PVP_ITEM_COUNT; ++i)
        items[i] = {300000 + i, 96300 + i, 2 + i % 30, i % ITEM_PVP_ITEM_COUNT % 50, 1 + i % 11, 0, PVP_PIECE_FLAGS,
                    0, nullptr};
    return items;
}
constexpr std::array<ConstItemPvp, ITEM_PVP_ITEM_COUNT> s_pvpItems = BuildPvp();

constexpr std::array<ConstItemPvpUnlock, ITEM_PVP_UNLOCK_COUNT> BuildUnlocks() {
    std::array<ConstItemPvpUnlock, ITEM_PVP_UNLOCK_COUNT> u{};
    u[0] = {0, CONST_TEXT_NONE, 0, 0, 0, 0, 11, 0, 0, nullptr};
    // Odd unlocks have no item type and even ones do. Unlock 4 gets type 2 + 4 = 6, kind 4 % 3 =
    // 1, that is 0x100000, and profession 5. The entry number doubles as the sort key, which keeps
    // the keys unique.
    for (uint32_t i = 1; i < ITEM_PVP_UNLOCK_COUNT; ++i)
        u[i] = {310000 + i, 96700 + i, i % 2 ? 0u : 2 + i % 30, 0, PVP_UNLOCK_KINDS[i % 3], 0, 1 + i % 11, i, 0, nullptr};
    return u;
}
constexpr std::array<ConstItemPvpUnlock, ITEM_PVP_UNLOCK_COUNT> s_pvpUnlocks = BuildUnlocks();
}  // namespace

uint32_t ConstItemGetAttributeNameId(uint32_t attribute) {
    ASSERTMSG(attribute < ITEM_ATTRIBUTES, "attribute < ITEM_ATTRIBUTES");
    return s_attributeName[attribute];
}

const ConstItemBook &ConstItemGetBook(uint32_t book) {
    ASSERTMSG(book < ITEM_BOOKS, "book < ITEM_BOOKS");
    return s_books[book];
}

uint32_t ConstItemGetDescriptionId(uint32_t description) {
    ASSERTMSG(description < ITEM_DESCRIPTIONS, "description < ITEM_DESCRIPTIONS");
    return s_description[description];
}

const ConstItemElement &ConstItemGetElement(uint32_t element) {
    ASSERTMSG(element < ITEM_ELEMENTS, "element < ITEM_ELEMENTS");
    return s_elements[element];
}

const ConstItemFormula &ConstItemGetFormula(uint32_t formula) {
    ASSERTMSG(formula < ITEM_FORMULAS, "formula < ITEM_FORMULAS");
    // The bound above applies to a replacement table too, so it needs ITEM_FORMULAS records even
    // if few are used.
    return s_formulaTable ? s_formulaTable[formula] : s_formulas[formula];
}

void ConstItemUseFormulas(const ConstItemFormula *table) { s_formulaTable = table; }

uint32_t ConstItemGetStarterItem(uint32_t chapter, uint32_t profession, uint32_t type, uint32_t *second) {
    // Chapters count from 1 and the table from 0; chapter 0 would wrap to a huge index in the
    // subtraction below.
    ASSERTMSG(chapter, "chapter");
    ASSERTMSG(chapter <= MISSION_CHAPTER_COUNT, "chapter <= MISSION_CHAPTER_COUNT");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(type < ITEM_STARTER_TYPES, "type < ITEM_STARTER_TYPES");
    // The table is indexed by type before profession, the reverse of the parameter order.
    const StarterItem &item = s_starter[chapter - 1][type][profession];
    if (second)
        *second = item.second;
    return item.first;
}

const ConstItemPvp &ConstItemPvpGet(uint32_t index) {
    ASSERTMSG(index < ITEM_PVP_ITEM_COUNT, "index < ITEM_PVP_ITEM_COUNT");
    return s_pvpItems[index];
}

const ConstItemPvpUnlock &ConstItemPvpGetUnlock(uint32_t unlockIndex) {
    ASSERTMSG(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    return s_pvpUnlocks[unlockIndex];
}
