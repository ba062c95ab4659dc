// Read-only tables of the item system: attribute names, books, descriptions,
// elements, formulas and the starter items of new characters.
#pragma once
#include <cstdint>

inline constexpr uint32_t ITEM_ATTRIBUTES = 549;
inline constexpr uint32_t ITEM_BOOKS = 33;
inline constexpr uint32_t ITEM_DESCRIPTIONS = 355;
inline constexpr uint32_t ITEM_ELEMENTS = 41;
inline constexpr uint32_t ITEM_FORMULAS = 1498;
inline constexpr uint32_t ITEM_STARTER_TYPES = 6;
inline constexpr uint32_t MISSION_CHAPTER_COUNT = 5;

struct ConstItemPageList {
    uint32_t count;
    const uint32_t *pages;
};

struct ConstItemBook {
    uint32_t book;
    uint32_t kind;
    uint32_t value;
    uint32_t nameId;
    uint32_t value2;
    const ConstItemPageList *pages[2];
};

struct ConstItemElement {
    uint32_t nameId;
    uint32_t kind;
    uint32_t value;
};

// One material a formula consumes: units of an element per formula unit.
struct ConstItemFormulaElement {
    uint32_t element;
    uint32_t countPerUnit;
    uint32_t value2;
    uint32_t value3;
};

// What one unit of a formula costs: gold, skill points and up to four
// materials.
struct ConstItemFormula {
    float factor;
    uint32_t goldCost;
    uint32_t skillPointCost;
    uint32_t elementCount;
    const ConstItemFormulaElement *elements;
};
inline constexpr uint32_t ITEM_FORMULA_ELEMENTS_MAX = 4;

uint32_t ConstItemGetAttributeNameId(uint32_t attribute);
const ConstItemBook &ConstItemGetBook(uint32_t book);
uint32_t ConstItemGetDescriptionId(uint32_t description);
const ConstItemElement &ConstItemGetElement(uint32_t element);
const ConstItemFormula &ConstItemGetFormula(uint32_t formula);
// Puts a table of ITEM_FORMULAS formulas in place of the built-in one (tests);
// null restores it.
void ConstItemUseFormulas(const ConstItemFormula *table);
// Chapters 1-5; the second value through second when it is not null; 0 = no item.
uint32_t ConstItemGetStarterItem(uint32_t chapter, uint32_t profession, uint32_t type, uint32_t *second);
