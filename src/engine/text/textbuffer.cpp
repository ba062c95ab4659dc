/*
 * Hands out word arrays from a free list and takes every lent one back in a single flush, so a
 * returned pointer is good only until the next TextFlushBuffers.
 */
#include "base/os/exe/errdump/ederror.h"
#include "engine/text/textint.h"

TArray<char16_t> *TextBufferGet(TextContext *context) {
    TextBuffer *buffer = context->freeList.Head();
    if (buffer) {
        ASSERTMSG(context->m_freeCount, "m_freeCount");
        --context->m_freeCount;
    } else {
        buffer = new TextBuffer;
    }
    context->lentList.LinkTail(buffer);
    ++context->lentCount;
    return &buffer->words;
}

void TextFlushBuffers() {
    TextContext *context = TextContextGet();
    // LinkTail must move the buffer off lentList, or this loop would not end.
    while (TextBuffer *buffer = context->lentList.Head())
        context->freeList.LinkTail(buffer);
    context->m_freeCount += context->lentCount;
    context->lentCount = 0;
    // Buffers keep their capacity; a burst must not hold memory for good.
    while (context->m_freeCount > TEXT_FREE_BUFFERS_MAX) {
        delete context->freeList.Head();
        --context->m_freeCount;
    }
}
