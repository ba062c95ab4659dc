/*
 * Keeps tags in a circular list whose head is a sentinel, so linking and unlinking need no special
 * case for an empty list or its ends. Each tag owns its name and data, which are copied in when it
 * is added. New data for an existing tag goes through SonoTagUpdate, whether it comes from a
 * unique add or from a merge, so terminator room and the updated mark are handled in one place.
 * Reading a tag with SonoTagListGet clears that mark, while counting leaves it alone.
 */
#include "Sono/src/sono_metadata.h"

#include <cstring>

#include "Sono/src/sono_memory.h"

namespace {

// Bytes of zero after the data of a text type.
uint32_t TerminatorRoom(int32_t dataType) {
    // UTF-16 ends in a two-byte zero unit. Other types get no room and are stored at their exact
    // length.
    switch (dataType) {
    case SONO_TAGDATA_STRING:
        return 1;
    case SONO_TAGDATA_STRING_UTF16:
    case SONO_TAGDATA_STRING_UTF16BE:
        return 2;
    default:
        return 0;
    }
}

// Bytes of the tag's data without its terminator room.
uint32_t ContentLength(const SonoTag *tag) {
    const uint32_t room = TerminatorRoom(tag->dataType);
    // The guard keeps the unsigned subtraction from wrapping when a tag holds fewer bytes than its
    // room.
    return tag->dataLength >= room ? tag->dataLength - room : 0;
}

// The tag must be on a list. It ends up linked to itself, so nothing in it points back into the
// old list.
void Unlink(SonoTag *tag) {
    tag->prev->next = tag->next;
    tag->next->prev = tag->prev;
    tag->next = tag;
    tag->prev = tag;
}

// The place before the sentinel is the end of the list, which keeps insertion order. The tag's old
// links are overwritten, so it must be unlinked first.
void Append(SonoTagList *list, SonoTag *tag) {
    SonoTag *head = &list->head;
    tag->next = head;
    tag->prev = head->prev;
    head->prev->next = tag;
    head->prev = tag;
}

// Does not touch the links: the caller unlinks the tag first, or has not appended it yet. Name and
// data may be null in a half-built tag.
void FreeTag(SonoTag *tag) {
    SONO_FREE(tag->name);
    SONO_FREE(tag->data);
    SONO_FREE(tag);
}

// A null name matches nothing, not even another null.
bool SameName(const SonoTag *tag, const char *name) {
    return tag->name && name && std::strcmp(tag->name, name) == 0;
}

}  // namespace

// Zeroed links would not make an empty list. Every walk stops on reaching the head, so the head
// must point to itself both ways.
SonoResult SonoTagListCreate(SonoTagList **out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = static_cast<SonoTagList *>(SONO_CALLOC(sizeof(SonoTagList)));
    if (!*out)
        return SONO_RESULT_OUT_OF_MEMORY;
    (*out)->head.next = &(*out)->head;
    (*out)->head.prev = &(*out)->head;
    return SONO_RESULT_OK;
}

void SonoTagListRelease(SonoTagList *list) {
    if (!list)
        return;
    SonoTag *head = &list->head;
    while (head->next != head) {
        SonoTag *tag = head->next;
        // Unlinking first moves head->next on to the following tag, so the loop never reads a
        // freed one.
        Unlink(tag);
        FreeTag(tag);
    }
    SONO_FREE(list);
}

SonoResult SonoTagUpdate(SonoTag *tag, const void *data, uint32_t length) {
    if (!tag || (!data && length))
        return SONO_RESULT_BAD_ARGUMENT;
    // Text keeps its terminator: a reader may take the data as a string.
    const uint32_t room = TerminatorRoom(tag->dataType);
    // Equal content keeps the buffer, so data pointers given out by SonoTagListGet stay good, but
    // the tag is still marked updated below. The length test guards memcmp, since data may be null
    // when length is 0.
    if (length != ContentLength(tag) || (length && std::memcmp(tag->data, data, length) != 0)) {
        // The copy is complete before the old data is freed. A failed allocation therefore leaves
        // the tag unchanged, and the new bytes may even come from the tag's own buffer.
        auto *copy = static_cast<uint8_t *>(SONO_CALLOC(length + room));
        if (!copy && length + room)
            return SONO_RESULT_OUT_OF_MEMORY;
        if (length)
            std::memcpy(copy, data, length);
        SONO_FREE(tag->data);
        tag->data = copy;
        tag->dataLength = length + room;
    }
    tag->updated = 1;
    return SONO_RESULT_OK;
}

SonoResult SonoTagListAdd(SonoTagList *list, int32_t tagType, const char *name, const void *data, uint32_t length,
                          int32_t dataType, bool unique) {
    if (!list || !name || (!data && length))
        return SONO_RESULT_BAD_ARGUMENT;
    SonoTag *head = &list->head;
    if (unique) {
        for (SonoTag *t = head->next; t != head; t = t->next) {
            // Both type and name must match here, whereas a merge compares names only. The tag
            // found keeps its data type and its place in the list.
            if (t->tagType == tagType && SameName(t, name)) {
                t->unique = 1;
                return SonoTagUpdate(t, data, length);
            }
        }
    }
    auto *tag = static_cast<SonoTag *>(SONO_CALLOC(sizeof(SonoTag)));
    if (!tag)
        return SONO_RESULT_OUT_OF_MEMORY;
    const size_t nameBytes = std::strlen(name) + 1;
    tag->name = static_cast<char *>(SONO_ALLOC(uint32_t(nameBytes)));
    const uint32_t size = length + TerminatorRoom(dataType);
    // At least one byte is requested, so null can only mean failure. Zero-filling supplies the
    // terminator: "hello" as SONO_TAGDATA_STRING takes 5 + 1 = 6 bytes.
    tag->data = static_cast<uint8_t *>(SONO_CALLOC(size ? size : 1));
    if (!tag->name || !tag->data) {
        FreeTag(tag);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    std::memcpy(tag->name, name, nameBytes);
    if (length)
        std::memcpy(tag->data, data, length);
    tag->tagType = tagType;
    tag->dataType = dataType;
    tag->dataLength = size;
    tag->updated = 1;
    tag->unique = unique ? 1 : 0;
    // Linked only once complete, so a failure above leaves the list as it was.
    Append(list, tag);
    return SONO_RESULT_OK;
}

SonoResult SonoTagListCount(const SonoTagList *list, int32_t *outTotal, int32_t *outUpdated) {
    if (!list)
        return SONO_RESULT_BAD_ARGUMENT;
    int32_t total = 0, updated = 0;
    for (const SonoTag *t = list->head.next; t != &list->head; t = t->next) {
        ++total;
        updated += t->updated ? 1 : 0;
    }
    if (outTotal)
        *outTotal = total;
    if (outUpdated)
        *outUpdated = updated;
    return SONO_RESULT_OK;
}

SonoResult SonoTagListGet(SonoTagList *list, const char *name, int32_t index, SonoTagRecord *out) {
    if (!list || !out)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoTag *head = &list->head;
    SonoTag *found = nullptr;
    int32_t seen = 0;
    for (SonoTag *t = head->next; t != head && !found; t = t->next) {
        if (name && !SameName(t, name))
            continue;
        // seen counts only tags that pass the name filter. For tags A, B, B with name B and index
        // 1, the first B compares 0 and the second compares 1 and is taken.
        if (index < 0 ? t->updated != 0 : seen++ == index)
            found = t;
    }
    if (!found)
        return SONO_RESULT_UNSUPPORTED;
    out->tagType = found->tagType;
    out->dataType = found->dataType;
    out->name = found->name;
    out->data = found->data;
    out->dataLength = found->dataLength;
    // Copied before the mark is cleared, so the caller learns whether the tag had changed since it
    // was last read.
    out->updated = found->updated != 0;
    found->updated = 0;
    return SONO_RESULT_OK;
}

SonoResult SonoTagListMerge(SonoTagList *list, SonoTagList *source) {
    if (!list || !source)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoTag *from = &source->head;
    SonoResult result = SONO_RESULT_OK;
    // Each pass takes one tag off the source, so the loop ends with the source empty.
    while (from->next != from) {
        SonoTag *tag = from->next;
        Unlink(tag);
        SonoTag *match = nullptr;
        if (tag->unique) {
            for (SonoTag *t = list->head.next; t != &list->head && !match; t = t->next)
                if (SameName(t, tag->name))
                    match = t;
        }
        if (!match) {
            Append(list, tag);
            continue;
        }
        // The source's room is stripped and the target adds its own, so the terminator is not
        // counted twice: 4 stored bytes of "new" become 3, then 4 again.
        const SonoResult r = SonoTagUpdate(match, tag->data, ContentLength(tag));
        // An error is kept but does not stop the merge; the remaining tags are still handled.
        if (r != SONO_RESULT_OK)
            result = r;
        FreeTag(tag);
    }
    return result;
}
