#pragma once
// Checks of received records against the tables their fields index: a
// client's receive definition names, per field word, the table its value
// must fall in, and a record with a value out of range is dropped before
// any handler sees it.
#include <cstdint>

// A receive definition (id, then field words) with one check letter per
// field word; '-' or a letter past the string's end: no check. A letter on a
// count word (type 11) checks every element of its block, one on a word after
// a structure word (type 12) that field of every element.
struct MsgCheckedDef {
    const uint32_t *cmds;
    uint32_t count;
    const char *checks;
};

// False (with the client's log line) when `value` is out of range for `kind`.
using MsgCheckValueProc = bool (*)(uint32_t id, char kind, uint32_t value);
// The check letter of field word `field` (1: the first after the id).
using MsgCheckKindProc = char (*)(const MsgCheckedDef &def, uint32_t field);

// The letter the definition's string gives.
char MsgCheckKind(const MsgCheckedDef &def, uint32_t field);
// Walks the fields of a record, checking each integer, word, block element
// and structure element that has a letter. Structure arrays end a record, so
// their elements are walked last.
bool MsgCheckFields(const MsgCheckedDef &def, const uint8_t *record, MsgCheckKindProc kindOf,
                    MsgCheckValueProc check);

// Bytes of one field's slot in a record; `pendingVar` is the block size the
// count word before a block gave.
uint32_t MsgFieldSlotBytes(uint32_t word, uint32_t pendingVar);
uint32_t MsgReadU32(const uint8_t *p);
