#include "engine/gr/grint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"

#include <mutex>
#include <vector>

namespace {

struct IdTable {
    std::mutex lock;
    std::vector<GrIdObject *> objects{nullptr};  // id 0 is never given out
    std::vector<uint32_t> freed;
};

IdTable s_tables[DDI_IDS];

// Per device index and id type: one bit per id the driver created.
std::mutex s_markLock;
std::vector<std::vector<uint32_t>> s_marks;  // [device * DDI_IDS + type]

uint32_t IdMgrAdd(IdTable &table, GrIdObject *obj) {
    std::lock_guard<std::mutex> guard(table.lock);
    if (!table.freed.empty()) {
        uint32_t id = table.freed.back();
        table.freed.pop_back();
        table.objects[id] = obj;
        return id;
    }
    table.objects.push_back(obj);
    return uint32_t(table.objects.size() - 1);
}

void IdMgrRemove(IdTable &table, uint32_t id) {
    std::lock_guard<std::mutex> guard(table.lock);
    ASSERT(id < table.objects.size());
    ASSERT(table.objects[id]);
    table.objects[id] = nullptr;
    table.freed.push_back(id);
}

GrIdObject *IdMgrLookup(IdTable &table, uint32_t id) {
    std::lock_guard<std::mutex> guard(table.lock);
    ASSERTMSG(id < table.objects.size(), "index < m_refArray.Count()");
    return table.objects[id];
}

std::vector<uint32_t> &MarkWords(uint32_t device, uint32_t type) {
    size_t slot = size_t(device) * DDI_IDS + type;
    if (s_marks.size() <= slot)
        s_marks.resize(slot + 1);
    return s_marks[slot];
}

}  // namespace

GrIdObject::GrIdObject(uint32_t type) : m_id(DDI_INVALID_ID), m_type(DDI_IDS) {
    ASSERT(type < DDI_IDS);
    m_id = IdMgrAdd(s_tables[type], this);
    m_type = type;
}

GrIdObject::GrIdObject() : m_id(DDI_INVALID_ID), m_type(DDI_IDS) {}

GrIdObject::~GrIdObject() {
    ASSERT((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS));
    if (m_id != DDI_INVALID_ID)
        GrIdObjectReleaseId(this);
}

void GrIdObjectAssignId(GrIdObject *obj, uint32_t type) {
    ASSERT(type < DDI_IDS);
    ASSERT(obj->m_id == DDI_INVALID_ID);
    ASSERT(obj->m_type == DDI_IDS);
    obj->m_id = IdMgrAdd(s_tables[type], obj);
    obj->m_type = type;
}

void GrIdObjectReleaseId(GrIdObject *obj) {
    ASSERT(obj->m_id != DDI_INVALID_ID);
    ASSERT(obj->m_type < DDI_IDS);
    GrIdObjectInvalidate(obj->m_type, obj->m_id);
    IdMgrRemove(s_tables[obj->m_type], obj->m_id);
    obj->m_id = DDI_INVALID_ID;
    obj->m_type = DDI_IDS;
}

void GrIdObjectAddRef(GrIdObject *obj) {
    obj->m_refCount.fetch_add(1);
}

void GrIdObjectRelease(GrIdObject *obj) {
    int32_t prevCount = obj->m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete obj;
}

GrIdObject *GrIdObjectPeek(uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    return IdMgrLookup(s_tables[type], id);
}

GrIdObject *GrIdObjectFromId(uint32_t type, uint32_t id) {
    GrIdObject *ptr = GrIdObjectPeek(type, id);
    if (!ptr)
        LogMsgA(2, "Dereferenced id object of type %u is null.\n", type);
    ASSERT(ptr);
    ASSERT(ptr->m_type == type);
    return ptr;
}

GrIdObject *GrIdObjectFromHandle(HandleRec *handle, uint32_t accessKey, uint32_t type) {
    auto *ptr = static_cast<GrIdObject *>(HandleGetObject(handle, accessKey));
    ASSERT(ptr);
    if (ptr->m_type != type)
        LogMsgA(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->m_type);
    ASSERT(ptr->m_type == type);
    return ptr;
}

void GrIdMarkCreated(uint32_t deviceIndex, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    std::lock_guard<std::mutex> guard(s_markLock);
    std::vector<uint32_t> &words = MarkWords(deviceIndex, type);
    if (words.size() <= id / 32)
        words.resize(id / 32 + 1);
    words[id / 32] |= 1u << (id % 32);
}

bool GrIdIsMarkedCreated(uint32_t deviceIndex, uint32_t type, uint32_t id) {
    std::lock_guard<std::mutex> guard(s_markLock);
    size_t slot = size_t(deviceIndex) * DDI_IDS + type;
    if (slot >= s_marks.size() || s_marks[slot].size() <= id / 32)
        return false;
    return (s_marks[slot][id / 32] >> (id % 32)) & 1;
}

void GrIdObjectInvalidate(uint32_t type, uint32_t id) {
    uint32_t devices;
    {
        std::lock_guard<std::mutex> guard(s_markLock);
        devices = uint32_t(s_marks.size() / DDI_IDS + 1);
    }
    for (uint32_t device = devices; device >= 1; --device) {
        {
            std::lock_guard<std::mutex> guard(s_markLock);
            size_t slot = size_t(device) * DDI_IDS + type;
            if (slot >= s_marks.size() || s_marks[slot].size() <= id / 32 ||
                !((s_marks[slot][id / 32] >> (id % 32)) & 1))
                continue;
            s_marks[slot][id / 32] &= ~(1u << (id % 32));
        }
        auto *cmd = static_cast<DdiCmdFree *>(GrDeviceQueueAlloc(device, 0, sizeof(DdiCmdFree)));
        if (!cmd)
            continue;
        cmd->hdr.type = DDI_CMD_FREE;
        cmd->idType = type;
        cmd->id = id;
    }
}

void GrIdDropDevice(uint32_t deviceIndex) {
    std::lock_guard<std::mutex> guard(s_markLock);
    for (uint32_t type = 0; type < DDI_IDS; ++type) {
        size_t slot = size_t(deviceIndex) * DDI_IDS + type;
        if (slot < s_marks.size())
            s_marks[slot].clear();
    }
}
