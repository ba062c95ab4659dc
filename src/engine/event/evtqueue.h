// Event queues: any thread posts, the context's worker drains. An event is
// {id, live flag, payload}; posting the exit event closes the queue.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

inline constexpr uint32_t EVT_SOURCE_FLAG = 0x8000;  // ids stay below it
inline constexpr uint32_t EVT_MAX_PAYLOAD = 0xFFFF;

struct EvtQueuedEvent {
    uint16_t id;
    bool live;
    std::vector<uint8_t> data;
};

struct EvtQueue {
    std::mutex lock;
    bool closed = false;
    bool markLive = false;  // posts count as live
    std::deque<EvtQueuedEvent> events;
};

bool EvtQueuePost(EvtQueue *queue, uint32_t id, uint32_t bytes, const void *data, uint32_t bytes2 = 0,
                  const void *data2 = nullptr);
bool EvtQueuePostLive(EvtQueue *queue, uint32_t id, uint32_t bytes, const void *data, bool live);
bool EvtQueuePostMessage(EvtQueue *queue, uint32_t origin, uint32_t code, const void *data, uint32_t bytes);
// Parses record-file bytes and posts each record with its own live flag;
// stops at the first incomplete record. *count is reduced by what was taken.
// False when a post fails or a record is invalid.
bool EvtQueueStreamWrite(EvtQueue *queue, const uint8_t *bytes, uint32_t *count);
bool EvtQueueIsEmpty(EvtQueue *queue);
uint32_t EvtQueueBytesPending(EvtQueue *queue);
// Takes every queued event at once; unread ones go back to the front.
void EvtQueueTakeAll(EvtQueue *queue, std::deque<EvtQueuedEvent> *out);
void EvtQueuePutBack(EvtQueue *queue, std::deque<EvtQueuedEvent> *unread);
void EvtQueueClear(EvtQueue *queue);
