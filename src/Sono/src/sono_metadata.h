#pragma once
// Tags: the named values a codec or a file finds (titles, stream titles, any
// metadata), kept in insertion order with an "updated" mark that readers
// clear, so a caller can poll for tags changed since it last looked.

#include <cstdint>

#include "Sono/src/sono_common.h"

// Data types stored as text and given terminator room.
enum : int32_t {
    SONO_TAGDATA_STRING = 3,
    SONO_TAGDATA_STRING_UTF16 = 4,
    SONO_TAGDATA_STRING_UTF16BE = 5,
};

struct SonoTag {
    SonoTag *next;
    SonoTag *prev;
    int32_t tagType;
    int32_t dataType;
    char *name;
    uint8_t *data;
    uint32_t dataLength;  // bytes held, the terminator room of text included
    uint8_t updated;
    uint8_t unique;
};

// A sentinel tag heads the circular list.
struct SonoTagList {
    SonoTag head;
};

// What a reader gets back; pointers stay the list's.
struct SonoTagRecord {
    int32_t tagType;
    int32_t dataType;
    const char *name;
    const void *data;
    uint32_t dataLength;
    bool updated;
};

// 42 when memory runs out.
SonoResult SonoTagListCreate(SonoTagList **out);
void SonoTagListRelease(SonoTagList *list);
// Unique: the first tag of the same name and tag type takes the new data
// instead of a second tag being added. 42 when memory runs out.
SonoResult SonoTagListAdd(SonoTagList *list, int32_t tagType, const char *name, const void *data, uint32_t length,
                          int32_t dataType, bool unique);
// New data for a tag (length bytes without terminator); marks it updated.
// Text keeps its terminator room.
SonoResult SonoTagUpdate(SonoTag *tag, const void *data, uint32_t length);
// Both outs optional.
SonoResult SonoTagListCount(const SonoTagList *list, int32_t *outTotal, int32_t *outUpdated);
// index >= 0: the index-th tag (of that name when name is given); index < 0:
// the first updated tag (of that name). Clears the tag's updated mark. 74
// when there is none.
SonoResult SonoTagListGet(SonoTagList *list, const char *name, int32_t index, SonoTagRecord *out);
// Moves every tag of source into list; a unique source tag whose name is
// already in list updates that tag instead.
SonoResult SonoTagListMerge(SonoTagList *list, SonoTagList *source);
