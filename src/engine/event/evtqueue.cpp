/*
 * Collects events behind one mutex and hands them over in posting order. Each post function takes
 * the lock and ends in PostLocked, which copies the payload, so the caller may reuse its memory on
 * return. A reader swaps the whole deque out, works through it without the lock and can put the
 * rest back ahead of newer events. Once an event with id 6 is queued, later posts return false.
 */
#include "engine/event/evtqueue.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/event/evtrec.h"

#include <cstring>

namespace {

// The caller must already hold queue->lock; std::mutex is not recursive, so it cannot be taken
// again here.
bool PostLocked(EvtQueue *queue, uint32_t id, uint32_t bytes, const void *data, uint32_t bytes2, const void *data2,
                bool live) {
    ASSERTMSG(id < EVT_SOURCE_FLAG, "hdr.id < SOURCE_FLAG");
    ASSERTMSG(!bytes || data, "!bytes || data");
    ASSERTMSG(!bytes2 || data2, "!bytes2 || data2");
    // The sum is made in 64 bits, since two large sizes could wrap in 32 bits and pass the limit.
    ASSERT(uint64_t(bytes) + bytes2 <= EVT_MAX_PAYLOAD);
    if (queue->closed)
        return false;
    EvtQueuedEvent event;
    event.id = uint16_t(id);
    event.live = live;
    event.data.resize(size_t(bytes) + bytes2);
    if (bytes)
        memcpy(event.data.data(), data, bytes);
    if (bytes2)
        memcpy(event.data.data() + bytes, data2, bytes2);
    queue->events.push_back(std::move(event));
    // The exit event itself is accepted; only posts after it are refused.
    if (id == 6)
        queue->closed = true;
    return true;
}

}  // namespace

bool EvtQueuePost(EvtQueue *queue, uint32_t id, uint32_t bytes, const void *data, uint32_t bytes2,
                  const void *data2) {
    std::lock_guard<std::mutex> lock(queue->lock);
    return PostLocked(queue, id, bytes, data, bytes2, data2, queue->markLive);
}

bool EvtQueuePostLive(EvtQueue *queue, uint32_t id, uint32_t bytes, const void *data, bool live) {
    std::lock_guard<std::mutex> lock(queue->lock);
    return PostLocked(queue, id, bytes, data, 0, nullptr, live);
}

bool EvtQueuePostMessage(EvtQueue *queue, uint32_t origin, uint32_t code, const void *data, uint32_t bytes) {
    // Twelve little-endian bytes: code, origin, data size. EvtRecParse checks the same layout for
    // id 35.
    uint8_t head[12];
    const uint32_t words[3] = {code, origin, bytes};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 4; ++i)
            head[w * 4 + i] = uint8_t(words[w] >> (8 * i));
    std::lock_guard<std::mutex> lock(queue->lock);
    return PostLocked(queue, 35, sizeof(head), head, bytes, data, queue->markLive);
}

bool EvtQueueStreamWrite(EvtQueue *queue, const uint8_t *bytes, uint32_t *count) {
    ASSERTMSG(bytes, "streamData");
    ASSERTMSG(count, "streamBytes");
    const uint8_t *cursor = bytes;
    const uint8_t *end = bytes + *count;
    bool ok = true;
    // Held across the whole loop, so no other thread's post lands between the records of one call.
    std::lock_guard<std::mutex> lock(queue->lock);
    for (;;) {
        EvtRecRecord record;
        EvtRecParseResult result = EvtRecParse(&cursor, end, &record);
        if (result == EVT_REC_INVALID)
            ok = false;
        if (result != EVT_REC_OK)
            break;
        if (!PostLocked(queue, record.id, record.bytes, record.data, 0, nullptr, record.live)) {
            ok = false;
            break;
        }
    }
    *count -= uint32_t(cursor - bytes);
    return ok;
}

bool EvtQueueIsEmpty(EvtQueue *queue) {
    std::lock_guard<std::mutex> lock(queue->lock);
    return queue->events.empty();
}

uint32_t EvtQueueBytesPending(EvtQueue *queue) {
    std::lock_guard<std::mutex> lock(queue->lock);
    // Each event counts 4 bytes plus its payload rounded up to a multiple of 4: a 5-byte payload
    // adds 4 + 8 = 12.
    uint32_t total = 0;
    for (const EvtQueuedEvent &event : queue->events)
        total += 4 + ((uint32_t(event.data.size()) + 3) & ~3u);
    return total;
}

void EvtQueueTakeAll(EvtQueue *queue, std::deque<EvtQueuedEvent> *out) {
    std::lock_guard<std::mutex> lock(queue->lock);
    out->clear();
    out->swap(queue->events);
}

void EvtQueuePutBack(EvtQueue *queue, std::deque<EvtQueuedEvent> *unread) {
    if (unread->empty())
        return;
    std::lock_guard<std::mutex> lock(queue->lock);
    // Events posted since the take are newer, so they go behind the unread ones: unread A, B and
    // queued C become A, B, C.
    for (auto it = queue->events.begin(); it != queue->events.end(); ++it)
        unread->push_back(std::move(*it));
    queue->events.swap(*unread);
    unread->clear();
}

void EvtQueueClear(EvtQueue *queue) {
    std::lock_guard<std::mutex> lock(queue->lock);
    queue->events.clear();
}
