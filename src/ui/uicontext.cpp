/*
 * Keeps two singletons: the session record and a linked list of district-count queries, one per
 * pair of mission and key. A request finds or appends its record, sends the query and marks it
 * pending. The answer comes back as an event message, is matched by the same pair, stored with its
 * time and broadcast to the frames. Readers then take status and counts from the record.
 * UiContextCreate also sets up the query list and the game context, and UiContextDestroy takes
 * them down again.
 */
#include "ui/uicontext.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcevent.h"
#include "net/cli/gctrans.h"
#include "ui/game/gmcontext.h"
#include "ui/uidefs.h"

namespace {
// Held as the answer time until an answer arrives. In 32-bit subtraction it acts as -1, so the
// record's age is the clock plus 1: at tick 300999 the age is 301000, over the limit of 300999,
// and a purge drops it.
constexpr uint32_t ANSWER_NONE = 0xFFFFFFFF;

UiContext *s_context;

struct QueryRecord {
    uint32_t mission;
    uint32_t key;
    uint32_t districtCounts[DISTRICT_LANGUAGES];
    // Stays set after the first good answer, so the old counts remain readable while a new query
    // is pending or after it fails.
    uint32_t answered;
    uint32_t pending;
    uint32_t answerTime;  // TimeGetMs of the last answer
    QueryRecord *next;
};

struct DistrictCountsContext {
    QueryRecord *head;
};
DistrictCountsContext *s_counts;

void SendToLoginServer(uint32_t gameType, uint32_t mission, uint32_t key) {
    if (!GcApiIsLoggedIn())
        GcApiPortalLogin(nullptr, nullptr, nullptr, nullptr);  // again, with the stored credentials
    GcApiQueryDistrictCounts(gameType, mission, key);
}
DistrictCountsSendProc s_send = SendToLoginServer;

// Null also when the list does not exist, so a status query then yields DISTRICT_COUNTS_NONE.
QueryRecord *Find(uint32_t mission, uint32_t key) {
    for (QueryRecord *r = s_counts ? s_counts->head : nullptr; r; r = r->next)
        if (r->mission == mission && r->key == key)
            return r;
    return nullptr;
}

void FreeWhere(bool (*doomed)(const QueryRecord &)) {
    // link is the address of the pointer that leads to the current record, so the head is unlinked
    // like any other. It moves on only past a kept record. s_counts must exist.
    for (QueryRecord **link = &s_counts->head; *link;) {
        QueryRecord *r = *link;
        if (doomed(*r)) {
            *link = r->next;
            delete r;
        } else {
            link = &r->next;
        }
    }
}

void OnAnswer(uint32_t bytes, const void *data) {
    GcDistrictResult result;
    if (bytes < sizeof(result))
        return;
    std::memcpy(&result, data, sizeof(result));
    // values: game type, mission, key.
    QueryRecord *r = Find(result.values[1], result.values[2]);
    if (!r)
        return;
    // A failed answer ends the wait too: left pending, the record would
    // refuse every later request until a purge.
    r->pending = 0;
    if (result.error)
        return;
    std::memcpy(r->districtCounts, result.counts, sizeof(r->districtCounts));
    r->answered = 1;
    r->answerTime = TimeGetMs();
    // Sent after the record is filled, so a frame that reads the counts on this message gets the
    // new ones.
    const uint32_t msg[2] = {r->mission, r->key};
    FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, msg, nullptr);
}

void OnEvent(const EventInfo *, const void *eventData) {
    EventMessageHeader head;
    const void *data = GcEventMessage(eventData, &head);
    if (head.code == GC_MSG_DISTRICT_COUNTS)
        OnAnswer(head.bytes, data);
}
}  // namespace

void UiContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new UiContext{};
    s_context->startMinutes = s_context->lastNoticeMinutes = TimeGetMinutes();
    DistrictCountsContextCreate();
    GmContextCreate();
}

void UiContextDestroy() {
    if (!s_context)
        return;
    DistrictCountsContextDestroy();
    GmContextDestroy();
    delete s_context;
    s_context = nullptr;
}

void UiContextReset(const uint8_t key[16]) {
    ASSERTMSG(s_context, "s_context");
    if (!std::memcmp(key, s_context->accountKey, sizeof(s_context->accountKey)))
        return;
    // An answer still under way for a dropped record finds no match and is ignored, unless the
    // pair has been requested again.
    DistrictCountsContextReset();
    GmContextReset();
    std::memcpy(s_context->accountKey, key, sizeof(s_context->accountKey));
    s_context->startMinutes = s_context->lastNoticeMinutes = TimeGetMinutes();
}

UiContext *UiContextGet() {
    ASSERTMSG(s_context, "s_context");
    return s_context;
}

void DistrictCountsContextCreate() {
    ASSERTMSG(!s_counts, "!DistrictCounts::s_context");
    s_counts = new DistrictCountsContext{};
    EventRegister(EVENT_MESSAGE, OnEvent, 0);
}

void DistrictCountsContextDestroy() {
    if (!s_counts)
        return;
    // Messages stop before the list goes. The reset still needs s_counts, so the delete comes
    // last.
    EventUnregister(EVENT_MESSAGE, OnEvent);
    DistrictCountsContextReset();
    delete s_counts;
    s_counts = nullptr;
}

void DistrictCountsContextReset() {
    FreeWhere([](const QueryRecord &) { return true; });
}

void DistrictCountsRequest(uint32_t mission, uint32_t key) {
    ASSERTMSG(s_counts, "DistrictCounts::s_context");
    QueryRecord *r = Find(mission, key);
    if (!r) {
        r = new QueryRecord{mission, key, {}, 0, 0, ANSWER_NONE, nullptr};
        QueryRecord **tail = &s_counts->head;
        while (*tail)
            tail = &(*tail)->next;
        *tail = r;
    }
    if (r->pending)
        return;
    // Unsigned subtraction holds across the wrap of the clock: answered at 0xFFFFFFF0 and asked at
    // 0x10 is 32 ms. At an age of 30999 nothing is sent; at 31000 the query goes out again.
    if (r->answered && TimeGetMs() - r->answerTime < DISTRICT_COUNTS_FRESH_MS)
        return;
    s_send(MissionCliGetGameType(mission, 0), mission, key);
    r->pending = 1;
}

// A record without a good answer yet counts as current, even after a failed one. A stale record
// stays stale while its new query is pending.
uint32_t DistrictCountsGetStatus(uint32_t mission, uint32_t key) {
    const QueryRecord *r = Find(mission, key);
    if (!r)
        return DISTRICT_COUNTS_NONE;
    if (r->answered && TimeGetMs() - r->answerTime >= DISTRICT_COUNTS_FRESH_MS)
        return DISTRICT_COUNTS_STALE;
    return DISTRICT_COUNTS_CURRENT;
}

// Needs an earlier request for the pair. The counts are 0 until the first good answer.
uint32_t DistrictCountsGetCount(uint32_t mission, uint32_t key, uint32_t language) {
    const QueryRecord *r = Find(mission, key);
    ASSERTMSG(r, "queryRecord");
    ASSERTMSG(language < DISTRICT_LANGUAGES, "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    return r->districtCounts[language];
}

void DistrictCountsPurge() {
    if (!s_counts)
        return;
    FreeWhere([](const QueryRecord &r) { return TimeGetMs() - r.answerTime > DISTRICT_COUNTS_KEEP_MS; });
}

void DistrictCountsTestSetSender(DistrictCountsSendProc proc) {
    s_send = proc ? proc : SendToLoginServer;
}
