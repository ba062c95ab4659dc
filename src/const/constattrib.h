// Attributes: the profession each belongs to, its texts and whether it is
// its profession's primary attribute. Enumeration by profession follows the
// start-up sort of the table, which is the order attribute lists show.
#pragma once
#include <cstdint>

#include "const/constids.h"

struct ConstAttrib {
    uint32_t profession;  // CHAR_PROFESSION_NONE for an attribute of no profession
    uint32_t id;
    uint32_t nameId;
    uint32_t descId;
    uint32_t primary;
};

// The built-in table, CHAR_ATTRIBS records.
const ConstAttrib *ConstAttribData();

uint32_t ConstAttribGetProfession(uint32_t attrib);
uint32_t ConstAttribGetNameId(uint32_t attrib);
uint32_t ConstAttribGetDescId(uint32_t attrib);
bool ConstAttribIsPrimary(uint32_t attrib);
// Start with *cursor 0; returns CHAR_ATTRIBS after the last attribute.
uint32_t ConstAttribEnumerate(uint32_t profession, uint32_t *cursor);
