/*
 * Keeps message definitions in a linked list of channels, one per pair of protocolId and owner,
 * and hands them out by message id. Registration checks each definition, merges it into the pair's
 * channel and records the largest receive record, from which a connection sizes its buffer.
 * Connections acquire the channel, look definitions up and release it; the reference count decides
 * when it is deleted. Two further parts stand apart: byte counters kept as running totals in time
 * buckets, and a per-context array of connections indexed by player id.
 */
#include "net/msg/msgchannel.h"

#include <cstring>
#include <mutex>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/oslock.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"

// Reference counted through its handle-object count: the registry holds one
// reference and every connection one more.
struct MsgChannel : public CHandleObject {
    ~MsgChannel() override = default;
    uint32_t protocolId = 0;
    uint32_t owner = 0;
    MsgChannel *next = nullptr;  // registry link
    uint32_t maxRecvBytes = 0;
    // Both arrays are indexed by message id; an id without a definition has a zeroed slot,
    // recognised by count 0.
    TArray<MsgSendDef> m_sendMsgs;
    TArray<MsgRecvDef> m_recvMsgs;
};

struct MsgProp {
    TArray<MsgConn *> msgConns;
};

namespace {

// The registry and its lock; the lock's initialised flag lets registrations
// that run before it is set up proceed unlocked.
struct Registry {
    bool initialised = false;
    CRITICAL_SECTION lock;
    MsgChannel *head = nullptr;
    Registry() { initialised = true; }
    ~Registry() {
        CritSectEnter(&lock);
        MsgChannel *channel = head;
        head = nullptr;
        while (channel) {
            // The link is read first because the channel may be deleted in the next step. A
            // channel that a connection still holds survives with its count lowered.
            MsgChannel *next = channel->next;
            if (channel->m_refCount.fetch_sub(1) == 1)
                delete channel;
            channel = next;
        }
        CritSectLeave(&lock);
        initialised = false;
    }
};
Registry s_registry;

MsgChannel *Find(uint32_t protocolId, uint32_t owner) {
    for (MsgChannel *c = s_registry.head; c; c = c->next) {
        if (c->protocolId == protocolId && c->owner == owner)
            return c;
    }
    return nullptr;
}

class CRegistryLock {
public:
    // Registering and unregistering pass false, because they may run before the registry is set
    // up; acquiring and releasing pass true. The decision is kept so that the destructor leaves
    // the lock exactly when the constructor entered it, even if the flag changed meanwhile.
    explicit CRegistryLock(bool always) : m_locked(always || s_registry.initialised) {
        if (m_locked)
            CritSectEnter(&s_registry.lock);
    }
    ~CRegistryLock() {
        if (m_locked)
            CritSectLeave(&s_registry.lock);
    }

private:
    bool m_locked;
};

[[noreturn]] void BadField() {
    ErrAssert("No valid case for switch variable 'cmds[i]'", __FILE__, __LINE__);
}

// Slot of one non-structure field in a packed record; `pendingVar` carries
// a type-11 field's block size to the type-6/10 field after it.
uint32_t FieldSlot(uint32_t word, uint32_t maxFieldBytes, uint32_t *pendingVar) {
    uint32_t type = MSG_FIELD_TYPE_GET(word);
    uint32_t count = MSG_FIELD_COUNT_GET(word);
    uint32_t shift = MSG_FIELD_INDEX_GET(word);
    // A count word must be followed directly by its block, so a pending size is an error for types
    // other than 6 and 10.
    if (type != MSG_FIELD_VAR_DATA && type != MSG_FIELD_VAR_DATA_ALT)
        ASSERTMSG(!*pendingVar, "!lastFieldMaxVarBytes");
    switch (type) {
    case MSG_FIELD_DWORD:
    case MSG_FIELD_DWORD_ALT:
        return 4;
    case MSG_FIELD_DWORD2:
        return 8;
    case MSG_FIELD_DWORD3:
        return 12;
    case MSG_FIELD_INTEGER:
    case MSG_FIELD_INTEGER_ALT:
        ASSERTMSG(count && count <= maxFieldBytes, "cmdBytes && (cmdBytes <= maxFieldBytes)");
        ASSERTMSG(count <= 4, "cmdBytes <= sizeof(dword)");
        return 4;
    case MSG_FIELD_DATA:
    case MSG_FIELD_DATA_ALT:
        ASSERTMSG(count && count <= maxFieldBytes, "cmdBytes && (cmdBytes <= maxFieldBytes)");
        return count;
    case MSG_FIELD_VAR_COUNT: {
        // Computed in 64 bits since a 24-bit count shifted by up to 15 does not fit 32. Word 0x82b
        // has count 8 and shift 2: the count itself takes 4 bytes and 32 become pending for the
        // block.
        uint64_t bytes = uint64_t(count) << shift;
        ASSERTMSG(bytes && bytes <= maxFieldBytes,
                  "currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes)");
        *pendingVar = uint32_t(bytes);
        return 4;
    }
    case MSG_FIELD_VAR_DATA:
    case MSG_FIELD_VAR_DATA_ALT: {
        // The block takes its maximum size in the record whatever the actual count; zero here
        // means no count word came before it.
        uint32_t bytes = *pendingVar;
        ASSERTMSG(bytes && bytes <= maxFieldBytes,
                  "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)");
        *pendingVar = 0;
        return bytes;
    }
    case MSG_FIELD_STRING:
        // The limit is halved because the count is in two-byte characters. An even count keeps the
        // slot a multiple of four bytes.
        ASSERTMSG(count && count <= maxFieldBytes / 2, "strChars && (strChars <= maxFieldBytes / sizeof(wchar))");
        ASSERTMSG(!(count & 1), "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))");
        ASSERTMSG((1u << shift) == 2, "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)");
        return count * 2;
    default:
        BadField();
    }
}

}  // namespace

// Adds up the field slots after a 4-byte id. The words {2, 0x0, 0x204, 0x1005, 0x82b, 0x6, 0x1417}
// give 4 + 4 + 4 + 16 + 4 + 32 + 40 = 104.
uint32_t MsgDefValidate(const uint32_t *cmds, uint32_t count, uint32_t maxFieldBytes) {
    ASSERTMSG(count, "count");
    ASSERTMSG(cmds, "cmds");
    uint64_t bytes = 4;
    uint32_t pendingVar = 0;
    uint64_t structStart = 0;
    uint32_t structMaxCount = 0;
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t word = cmds[i];
        if (MSG_FIELD_TYPE_GET(word) == MSG_FIELD_STRUCT) {
            ASSERTMSG(!pendingVar, "!lastFieldMaxVarBytes");
            // Zero can stand for "no structure seen", because the first element starts at offset 8
            // or later. A second structure word asserts, as the words after the first one belong
            // to its element.
            ASSERTMSG(!structStart, "!structCmdStartBytes");
            structMaxCount = MSG_FIELD_COUNT_GET(word);
            ASSERTMSG(structMaxCount && structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT,
                      "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)");
            bytes += 4;
            structStart = bytes;
            continue;
        }
        bytes += FieldSlot(word, maxFieldBytes, &pendingVar);
    }
    ASSERTMSG(!pendingVar, "!lastFieldMaxVarBytes");
    if (structStart) {
        // The loop has already counted one element, so adding structMaxCount more leaves room for
        // one above the maximum. For {3, 0x0, 0x400c, 0x0, 0x104} the sum is 20 with elements
        // starting at 12, and 8 * 64 more make 532.
        uint64_t itemBytes = bytes - structStart;
        ASSERTMSG(itemBytes, "structItemBytes");
        bytes += itemBytes * structMaxCount;
    }
    // Guards the narrowing to 32 bits; MsgChannelRegister applies the 8192-byte limit.
    ASSERTMSG(bytes <= 0xFFFFFFFFull, "bytes <= MSG_MAX_BUFFER_SIZE");
    return uint32_t(bytes);
}

uint32_t MsgDefElementBytes(const uint32_t *field, const uint32_t *end) {
    uint32_t bytes = 0;
    uint32_t pendingVar = 0;
    for (const uint32_t *w = field + 1; w < end; ++w)
        bytes += FieldSlot(*w, 0xFFFFFFFF, &pendingVar);
    return bytes;
}

// With bit 0x80 clear, owner 0 sends fields of up to 512 bytes and accepts 4096, while a nonzero
// owner has the reverse, so the two ends match. With the bit set both limits are 4096.
uint32_t MsgChannelGetSendLimit(uint32_t protocolId, uint32_t owner) {
    return (!owner && !(protocolId & 0x80)) ? 512 : 4096;
}

uint32_t MsgChannelGetRecvLimit(uint32_t protocolId, uint32_t owner) {
    return (!owner || (protocolId & 0x80)) ? 4096 : 512;
}

// Several calls may add to the same pair as long as their ids differ. The definitions are copied
// but their word arrays are just pointed to, so those must outlive the channel.
void MsgChannelRegister(uint32_t protocolId, uint32_t owner, const MsgSendDef *sendDefs, uint32_t sendCount,
                        const MsgRecvDef *recvDefs, uint32_t recvCount) {
    CRegistryLock lock(false);
    MsgChannel *channel = Find(protocolId, owner);
    if (!channel) {
        channel = new MsgChannel;
        channel->protocolId = protocolId;
        channel->owner = owner;
        channel->m_sendMsgs.SetChunk(32);
        channel->m_recvMsgs.SetChunk(21);
        channel->next = s_registry.head;
        s_registry.head = channel;
        channel->m_refCount.fetch_add(1);
    }
    // No connection may hold the channel now: connections keep pointers into the receive array and
    // a buffer sized from maxRecvBytes, and both can change below.
    ASSERTMSG(channel->m_refCount.load() == 1, "channel->GetRefCount() == 1");

    const uint32_t sendLimit = MsgChannelGetSendLimit(protocolId, owner);
    for (uint32_t i = 0; i < sendCount; ++i) {
        const MsgSendDef &src = sendDefs[i];
        ASSERTMSG(src.count, "msgs[i].count");
        uint32_t id = src.cmds[0];
        // The array grows to reach the id, and the new slots are zeroed so that gaps count as
        // undefined. Id 5 in an empty array makes six slots, of which 0 to 4 stay empty.
        if (id >= channel->m_sendMsgs.Count()) {
            uint32_t old = channel->m_sendMsgs.Count();
            channel->m_sendMsgs.SetCount(id + 1);
            memset(channel->m_sendMsgs.Ptr() + old, 0, (id + 1 - old) * sizeof(MsgSendDef));
        }
        MsgSendDef *dst = &channel->m_sendMsgs[id];
        ASSERTMSG(!dst->count, "!dst->count");
        *dst = src;
        ASSERTMSG(MsgDefValidate(src.cmds, src.count, sendLimit) <= MSG_MAX_BUFFER_SIZE,
                  "bytes <= MSG_MAX_BUFFER_SIZE");
    }

    const uint32_t recvLimit = MsgChannelGetRecvLimit(protocolId, owner);
    for (uint32_t i = 0; i < recvCount; ++i) {
        const MsgRecvDef &src = recvDefs[i];
        ASSERTMSG(src.count, "msgs[i].count");
        // Required because the receive loop calls it without testing for null.
        ASSERTMSG(src.dispatch, "src->dispatch");
        uint32_t id = src.cmds[0];
        if (id >= channel->m_recvMsgs.Count()) {
            uint32_t old = channel->m_recvMsgs.Count();
            channel->m_recvMsgs.SetCount(id + 1);
            memset(channel->m_recvMsgs.Ptr() + old, 0, (id + 1 - old) * sizeof(MsgRecvDef));
        }
        MsgRecvDef *dst = &channel->m_recvMsgs[id];
        ASSERTMSG(!dst->count, "!dst->count");
        *dst = src;
        uint32_t bytes = MsgDefValidate(src.cmds, src.count, recvLimit);
        ASSERTMSG(bytes <= MSG_MAX_BUFFER_SIZE, "bytes <= MSG_MAX_BUFFER_SIZE");
        if (bytes > channel->maxRecvBytes)
            channel->maxRecvBytes = bytes;
    }
}

// A successful call must be paired with one MsgChannelRelease. When the pair is unknown the result
// is null and the reported size 0.
MsgChannel *MsgChannelAcquire(uint32_t protocolId, uint32_t owner, uint32_t *maxRecvBytes) {
    CRegistryLock lock(true);
    MsgChannel *channel = Find(protocolId, owner);
    if (!channel) {
        if (maxRecvBytes)
            *maxRecvBytes = 0;
        return nullptr;
    }
    // Taken under the lock, so the channel cannot be deleted between the search and the increment.
    channel->m_refCount.fetch_add(1);
    if (maxRecvBytes)
        *maxRecvBytes = channel->maxRecvBytes;
    return channel;
}

void MsgChannelRelease(MsgChannel *channel) {
    ASSERT(channel);
    CRegistryLock lock(true);
    uint32_t prevCount = channel->m_refCount.fetch_sub(1);
    ASSERTMSG(prevCount, "prevCount");
    if (prevCount == 1)
        delete channel;
}

void MsgChannelUnregister(uint32_t protocolId, uint32_t owner) {
    CRegistryLock lock(false);
    // Walking the links rather than the channels lets the head be removed like an inner entry. An
    // unknown pair is ignored.
    MsgChannel **link = &s_registry.head;
    while (*link && !((*link)->protocolId == protocolId && (*link)->owner == owner))
        link = &(*link)->next;
    MsgChannel *channel = *link;
    if (!channel)
        return;
    *link = channel->next;
    channel->next = nullptr;
    if (channel->m_refCount.fetch_sub(1) == 1)
        delete channel;
}

const MsgSendDef *MsgChannelGetSendDef(const MsgChannel *channel, uint32_t messageId) {
    // Outgoing ids come from the program itself, so an undefined one asserts, whereas
    // MsgChannelGetRecvDef returns null for an id that a peer sent.
    ASSERTMSG(messageId < channel->m_sendMsgs.Count(), "messageId < channel->m_sendMsgs.Count()");
    const MsgSendDef *sendMsg = &channel->m_sendMsgs[messageId];
    ASSERTMSG(sendMsg->count, "sendMsg->count");
    return sendMsg;
}

const MsgRecvDef *MsgChannelGetRecvDef(const MsgChannel *channel, uint32_t messageId) {
    if (messageId >= channel->m_recvMsgs.Count())
        return nullptr;
    const MsgRecvDef *def = &channel->m_recvMsgs[messageId];
    return def->count ? def : nullptr;
}

uint32_t MsgChannelGetRefCount(const MsgChannel *channel) {
    return channel->m_refCount.load();
}

// ---- Traffic counters ----

namespace {

MsgPerfTable s_tables[2];
std::mutex s_perfLock;
std::atomic<uint32_t (*)()> s_perfClock{nullptr};

uint32_t PerfNow() {
    uint32_t (*clock)() = s_perfClock.load();
    return clock ? clock() : TimeGetMs();
}

}  // namespace

void MsgPerfSetClock(uint32_t (*clock)()) {
    s_perfClock = clock;
}

void MsgPerfTableAdd(MsgPerfTable *table, uint32_t nowMs, uint32_t bytes) {
    // Start of the 512 ms window: 1500 becomes 1024, for example. While the current slot matches,
    // adding needs no lock.
    const uint32_t bucket = nowMs & ~511u;
    MsgPerfSlot *slot = &table->slots[table->index.load()];
    if (slot->bucket != bucket) {
        std::lock_guard<std::mutex> lock(s_perfLock);
        uint32_t index = table->index.load();
        slot = &table->slots[index];
        if (slot->bucket != bucket) {
            uint32_t next = (index + 1) % 8;
            // The new bucket continues the running total of the old one, so the difference between
            // two slots is the traffic between them. The index moves last, once the slot is
            // filled.
            table->slots[next].total = slot->total.load();
            table->slots[next].bucket = bucket;
            table->index = next;
            slot = &table->slots[next];
        }
    }
    slot->total.fetch_add(bytes);
}

uint32_t MsgPerfTableGet(MsgPerfTable *table, uint32_t nowMs) {
    std::lock_guard<std::mutex> lock(s_perfLock);
    const uint32_t now = nowMs & ~511u;
    uint32_t index = table->index.load();
    const MsgPerfSlot &current = table->slots[index];
    // Goes from the oldest slot round to the current one, so the first slot within 4096 ms gives
    // the longest usable span.
    for (uint32_t k = 1; k <= 8; ++k) {
        const MsgPerfSlot &slot = table->slots[(index + k) % 8];
        int32_t age = int32_t(now - slot.bucket);
        if (age < 0 || age > 4096)
            continue;
        // There is no earlier bucket to compare with; returning here also avoids a division by
        // zero.
        if (&slot == &current || now == slot.bucket)
            return 0;
        // The 32-bit subtraction survives a wrapped total, and the product needs 64 bits. Totals
        // of 1124 and 100 in buckets 1024 ms apart give 1024 * 1000 / 1024 = 1000.
        uint64_t diff = uint64_t(current.total.load() - slot.total.load());
        return uint32_t(diff * 1000 / (now - slot.bucket));
    }
    return 0;
}

void MsgPerfAddBytes(uint32_t counter, uint32_t bytes) {
    ASSERTMSG(counter < 2, "counter < arrsize(s_tables)");
    MsgPerfTableAdd(&s_tables[counter], PerfNow(), bytes);
}

uint32_t MsgPerfGetBytes(uint32_t counter) {
    ASSERTMSG(counter < 2, "counter < arrsize(s_tables)");
    return MsgPerfTableGet(&s_tables[counter], PerfNow());
}

// ---- Per-context connection array ----

namespace {

void *MsgPropCreate() {
    MsgProp *prop = new MsgProp;
    prop->msgConns.SetChunk(64);
    return prop;
}

void MsgPropDestroy(void *value) {
    MsgProp *prop = static_cast<MsgProp *>(value);
    prop->msgConns.Free();
    delete prop;
}

}  // namespace

void MsgPropRegister() {
    PropRegisterCreateProc(PROP_SLOT_MSG, MsgPropCreate);
    PropRegisterDestroyProc(PROP_SLOT_MSG, MsgPropDestroy);
}

namespace {

// Every context gets its record in slot 9; the slot table is constant
// initialised, so registering from a static initialiser is safe.
struct CMsgPropRegistration {
    CMsgPropRegistration() { MsgPropRegister(); }
};
const CMsgPropRegistration s_propRegistration;

}  // namespace

MsgConn **MsgPropGetConnSlot(uint32_t playerId) {
    MsgProp *prop = static_cast<MsgProp *>(PropGetValue(PROP_SLOT_MSG));
    ASSERTMSG(prop, "prop");
    if (playerId >= prop->msgConns.Count())
        return nullptr;
    return &prop->msgConns[playerId];
}
