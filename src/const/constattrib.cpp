/*
 * Looks up attribute records by index and lists a profession's attributes one call at a time.
 * Lookups index the table directly behind a bounds assertion. Enumeration walks a separate array
 * of pointers, sorted by profession once on first use, while the caller's cursor keeps the
 * position between calls.
 */
#include "const/constattrib.h"

#include <mutex>

#include "base/os/exe/errdump/ederror.h"
#include "const/constsort.h"

namespace {
const ConstAttrib *s_sorted[CHAR_ATTRIBS];
std::once_flag s_sortOnce;

int64_t ProfessionKey(const void *record) {
    return int32_t(static_cast<const ConstAttrib *>(record)->profession);
}

const ConstAttrib *const *Sorted() {
    std::call_once(s_sortOnce, [] {
        const ConstAttrib *data = ConstAttribData();
        for (uint32_t i = 0; i < CHAR_ATTRIBS; ++i)
            s_sorted[i] = &data[i];
        ConstSortPointers(reinterpret_cast<const void **>(s_sorted), CHAR_ATTRIBS, ProfessionKey);
    });
    return s_sorted;
}

const ConstAttrib &Get(uint32_t attrib) {
    ASSERTMSG(attrib < CHAR_ATTRIBS, "index < arrsize(s_attrib)");
    return ConstAttribData()[attrib];
}
}  // namespace

uint32_t ConstAttribGetProfession(uint32_t attrib) {
    return Get(attrib).profession;
}

uint32_t ConstAttribGetNameId(uint32_t attrib) {
    return Get(attrib).nameId;
}

uint32_t ConstAttribGetDescId(uint32_t attrib) {
    return Get(attrib).descId;
}

bool ConstAttribIsPrimary(uint32_t attrib) {
    return Get(attrib).primary != 0;
}

uint32_t ConstAttribEnumerate(uint32_t profession, uint32_t *cursor) {
    const ConstAttrib *const *sorted = Sorted();
    uint32_t pos = *cursor;
    // Zero means a fresh start, and a hit stores at least 1. The search compares as signed, like
    // ProfessionKey, because it must agree with the sort.
    if (!pos) {
        uint32_t lo = 0, hi = CHAR_ATTRIBS;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (int32_t(sorted[mid]->profession) < int32_t(profession))
                lo = mid + 1;
            else
                hi = mid;
        }
        pos = lo;
    }
    // A miss leaves the cursor alone, so asking again gives CHAR_ATTRIBS again.
    if (pos >= CHAR_ATTRIBS || sorted[pos]->profession != profession)
        return CHAR_ATTRIBS;
    *cursor = pos + 1;
    return sorted[pos]->id;
}
