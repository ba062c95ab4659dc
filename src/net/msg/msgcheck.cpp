/*
 * Walks a packed record alongside its definition and passes the values to a callback with their
 * check letters, stopping at the first refusal. The position moves by whole slots, so it must
 * follow the same layout the receiver wrote.
 */
#include "net/msg/msgcheck.h"

#include <cstring>

#include "net/msg/msgchannel.h"

char MsgCheckKind(const MsgCheckedDef &def, uint32_t field) {
    const size_t at = field - 1;
    return at < strlen(def.checks) ? def.checks[at] : '-';
}

uint32_t MsgFieldSlotBytes(uint32_t word, uint32_t pendingVar) {
    switch (MSG_FIELD_TYPE_GET(word)) {
    case MSG_FIELD_DWORD2:
        return 8;
    case MSG_FIELD_DWORD3:
        return 12;
    case MSG_FIELD_DATA:
        return MSG_FIELD_COUNT_GET(word);
    case MSG_FIELD_STRING:
        return MSG_FIELD_COUNT_GET(word) * 2;
    case MSG_FIELD_VAR_DATA:
        return pendingVar;
    default:
        return 4;
    }
}

uint32_t MsgReadU32(const uint8_t *p) {
    uint32_t v;
    // Copied bytewise, so the position needs no alignment.
    memcpy(&v, p, 4);
    return v;
}

bool MsgCheckFields(const MsgCheckedDef &def, const uint8_t *record, MsgCheckKindProc kindOf,
                    MsgCheckValueProc check) {
    const uint32_t id = def.cmds[0];
    const uint8_t *p = record + 4;
    uint32_t pendingVar = 0, varCount = 0;
    char varKind = '-';
    for (uint32_t f = 1; f < def.count; ++f) {
        const uint32_t word = def.cmds[f];
        const uint32_t type = MSG_FIELD_TYPE_GET(word);
        const char kind = kindOf(def, f);
        if (type == MSG_FIELD_STRUCT) {
            const uint32_t n = MsgReadU32(p);
            p += 4;
            const uint32_t elementBytes = MsgDefElementBytes(&def.cmds[f], def.cmds + def.count);
            for (uint32_t e = 0; e < n; ++e, p += elementBytes) {
                const uint8_t *q = p;
                for (uint32_t g = f + 1; g < def.count; ++g) {
                    // The callback also gets words whose letter is '-', so it has to accept that
                    // letter.
                    if (!check(id, kindOf(def, g), MsgReadU32(q)))
                        return false;
                    q += MsgFieldSlotBytes(def.cmds[g], 0);
                }
            }
            return true;
        }
        if (type == MSG_FIELD_VAR_COUNT) {
            // The count and its letter are held until the block that follows, where the elements
            // are checked.
            varCount = MsgReadU32(p);
            varKind = kind;
            pendingVar = MSG_FIELD_COUNT_GET(word) << MSG_FIELD_INDEX_GET(word);
        } else if (type == MSG_FIELD_VAR_DATA) {
            if (varKind != '-') {
                // Elements are read in steps of four bytes, so a letter on a count word needs
                // four-byte elements.
                for (uint32_t e = 0; e < varCount; ++e) {
                    if (!check(id, varKind, MsgReadU32(p + 4 * e)))
                        return false;
                }
            }
            varKind = '-';
        } else if (type == MSG_FIELD_INTEGER || type == MSG_FIELD_DWORD) {
            if (!check(id, kind, MsgReadU32(p)))
                return false;
        }
        // A block moves the position by its maximum size: with word 0x82b and a count of 3, 12
        // bytes are checked but 32 are passed.
        p += MsgFieldSlotBytes(word, pendingVar);
        if (type == MSG_FIELD_VAR_DATA)
            pendingVar = 0;
    }
    return true;
}
