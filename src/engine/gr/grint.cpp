/*
 * Ties each reference-counted object to an id in the table of its type, so that (type, id) leads
 * back to the object. An object holds either a real id with a type below DDI_IDS, or neither;
 * construction, late assignment and release keep the two in step. Invalidating an id also moves a
 * shared change stamp on.
 */
#include "engine/gr/grint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grchange.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"

#include <atomic>

namespace {

IdMgr *Mgr(uint32_t type) {
    return GrIdGetMgr(type);
}

std::atomic<uint32_t> s_changeStamp{0};

}  // namespace

GrIdObject::GrIdObject(uint32_t type) : m_id(DDI_INVALID_ID), m_type(DDI_IDS) {
    ASSERT(type < DDI_IDS);
    m_id = IdMgrNew(Mgr(type), this);
    m_type = type;
}

GrIdObject::GrIdObject() : m_id(DDI_INVALID_ID), m_type(DDI_IDS) {}

GrIdObject::~GrIdObject() {
    ASSERT((m_id != DDI_INVALID_ID) == (m_type < DDI_IDS));
    // GrIdObjectReleaseId may have run earlier; it leaves the invalid pair, so there is nothing to
    // give back twice.
    if (m_id != DDI_INVALID_ID)
        GrIdObjectReleaseId(this);
}

void GrIdObjectAssignId(GrIdObject *obj, uint32_t type) {
    ASSERT(type < DDI_IDS);
    ASSERT(obj->m_id == DDI_INVALID_ID);
    ASSERT(obj->m_type == DDI_IDS);
    obj->m_id = IdMgrNew(Mgr(type), obj);
    obj->m_type = type;
}

void GrIdObjectReleaseId(GrIdObject *obj) {
    ASSERT(obj->m_id != DDI_INVALID_ID);
    ASSERT(obj->m_type < DDI_IDS);
    // The free notice goes out while the id is still taken. After IdMgrRemove the number can go to
    // a new object, and a late notice would hit that one.
    GrIdObjectInvalidate(obj->m_type, obj->m_id);
    IdMgrRemove(Mgr(obj->m_type), obj->m_id);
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
    // Free entries answer null here; IdMgrGet would assert on them.
    IdMgr *mgr = Mgr(type);
    if (!IdMgrIsValid(mgr, id)) {
        std::lock_guard<std::mutex> guard(mgr->lock);
        ASSERTMSG(id < mgr->m_refArray.size(), "index < m_refArray.Count()");
        return nullptr;
    }
    return IdMgrGet(mgr, id);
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
    // Logged ahead of the assert so that both type numbers are on record when it fires.
    if (ptr->m_type != type)
        LogMsgA(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->m_type);
    ASSERT(ptr->m_type == type);
    return ptr;
}

void GrIdObjectInvalidate(uint32_t type, uint32_t id) {
    GrNoteChange();
    GrIdNotifyFree(type, id);
}

void GrNoteChange() {
    // Relaxed order keeps the count exact but publishes no other data: seeing a new stamp doesn't
    // make other writes visible.
    s_changeStamp.fetch_add(1, std::memory_order_relaxed);
}

uint32_t GrDeviceGetChangeStamp() {
    return s_changeStamp.load(std::memory_order_relaxed);
}
