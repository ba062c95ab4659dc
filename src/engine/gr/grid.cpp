/*
 * Hands out numeric ids for graphics objects and tracks which ids each device holds. Each type has
 * its own IdMgr, which maps ids to objects under a lock. DdiIdMarkHeld sets bits in a per-device
 * bitmap, and the notify functions read them to queue free and update commands only for devices
 * holding the id. A separate bitmap gathers the textures used until it is sent and cleared.
 */
#include "engine/gr/grid.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"

#include <cstring>

namespace {

IdMgr s_mgrs[DDI_IDS];

struct DeviceHoldings {
    std::vector<uint32_t> held[DDI_IDS];
    std::vector<uint32_t> texturesUsed;
    uint32_t texturesUsedCount = 0;
};

// Indexed by device id; records are never removed.
std::vector<DeviceHoldings> s_devices;
// Set at the first mark of a type and not reset, so notifications for types no device has held
// return at once.
uint32_t s_typeHeld[DDI_IDS];

// Growing the vector can move the records, so a returned reference must not be kept across a call
// with a higher device id.
DeviceHoldings &Holdings(uint32_t device) {
    if (s_devices.size() < size_t(device) + 1)
        s_devices.resize(size_t(device) + 1);
    return s_devices[device];
}

bool TestBit(const std::vector<uint32_t> &words, uint32_t id) {
    return id / 32 < words.size() && ((words[id / 32] >> (id % 32)) & 1);
}

}  // namespace

IdMgr *GrIdGetMgr(uint32_t type) {
    ASSERT(type < DDI_IDS);
    return &s_mgrs[type];
}

// Freed ids are reused last in, first out: after removing 3 and then 7, the next object gets 7. A
// held bit left over from the old object would then appear to belong to the new one.
uint32_t IdMgrNew(IdMgr *mgr, GrIdObject *object) {
    ASSERT(object);
    std::lock_guard<std::mutex> guard(mgr->lock);
    if (!mgr->freeIds.empty()) {
        uint32_t id = mgr->freeIds.back();
        mgr->freeIds.pop_back();
        mgr->m_refArray[id] = object;
        return id;
    }
    mgr->m_refArray.push_back(object);
    return uint32_t(mgr->m_refArray.size() - 1);
}

GrIdObject *IdMgrGet(IdMgr *mgr, uint32_t id) {
    std::lock_guard<std::mutex> guard(mgr->lock);
    ASSERTMSG(id < mgr->m_refArray.size(), "index < m_refArray.Count()");
    // Only id 0 may have no object, in which case null is returned.
    ASSERTMSG(!id || mgr->m_refArray[id], "!index || m_refArray[index]");
    return mgr->m_refArray[id];
}

void IdMgrRemove(IdMgr *mgr, uint32_t id) {
    std::lock_guard<std::mutex> guard(mgr->lock);
    ASSERTMSG(id < mgr->m_refArray.size(), "index < m_refArray.Count()");
    // Removing an id twice would list it twice in freeIds and give it to two objects.
    ASSERTMSG(mgr->m_refArray[id], "m_refArray[index]");
    mgr->m_refArray[id] = nullptr;
    mgr->freeIds.push_back(id);
}

bool IdMgrIsValid(IdMgr *mgr, uint32_t id) {
    std::lock_guard<std::mutex> guard(mgr->lock);
    return id < mgr->m_refArray.size() && mgr->m_refArray[id];
}

const uint32_t *DdiIdMarkHeld(uint32_t device, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    std::vector<uint32_t> &words = Holdings(device).held[type];
    // Id 70 needs three words and is bit 6 of word 2. Growing may move the words, so a pointer
    // returned earlier is then stale.
    if (words.size() < id / 32 + 1)
        words.resize(id / 32 + 1, 0);
    s_typeHeld[type] = 1;
    words[id / 32] |= 1u << (id % 32);
    return words.data();
}

bool GrIdIsHeld(uint32_t device, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    return device < s_devices.size() && TestBit(s_devices[device].held[type], id);
}

void GrIdNotifyFree(uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    if (!s_typeHeld[type])
        return;
    // Runs from the last device down to 1; device 0 gets no command.
    for (size_t device = s_devices.size(); device-- > 1;) {
        std::vector<uint32_t> &words = s_devices[device].held[type];
        if (!TestBit(words, id))
            continue;
        // Clearing the bit means one free command per device until the id is marked again.
        words[id / 32] &= ~(1u << (id % 32));
        auto *cmd = static_cast<DdiCmdFree *>(GrDeviceQueueAlloc(uint32_t(device), 0, sizeof(DdiCmdFree)));
        cmd->hdr.type = DDI_CMD_FREE;
        cmd->idType = type;
        cmd->id = id;
    }
}

void GrIdNotifyTextureUpdate(uint32_t textureId, const uint32_t rect[4]) {
    if (!s_typeHeld[DDI_ID_TEXTURE])
        return;
    for (size_t device = s_devices.size(); device-- > 1;) {
        if (!TestBit(s_devices[device].held[DDI_ID_TEXTURE], textureId))
            continue;
        auto *cmd = static_cast<DdiCmdTextureUpdate *>(
            GrDeviceQueueAlloc(uint32_t(device), 1, sizeof(DdiCmdTextureUpdate)));
        cmd->hdr.type = DDI_CMD_TEXTURE_UPDATE;
        cmd->textureId = textureId;
        std::memcpy(cmd->rect, rect, sizeof(cmd->rect));
    }
}

void GrIdMarkTexturesUsed(uint32_t device, uint32_t n, const uint32_t *ids, uint32_t mask, float depth) {
    ASSERT(depth >= 0);
    DeviceHoldings &rec = Holdings(device);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = ids[i];
        // With 32 ids or more the mask is not consulted, which also keeps the shift below 32.
        if (id == DDI_INVALID_ID || (n < 32 && !((mask >> i) & 1)))
            continue;
        if (rec.texturesUsed.size() < id / 32 + 1)
            rec.texturesUsed.resize(id / 32 + 1, 0);
        uint32_t bit = 1u << (id % 32);
        // Counting only newly set bits keeps texturesUsedCount equal to the number of distinct
        // textures.
        if (!(rec.texturesUsed[id / 32] & bit)) {
            rec.texturesUsed[id / 32] |= bit;
            ++rec.texturesUsedCount;
        }
    }
}

void GrIdSendTexturesUsed(uint32_t device) {
    if (device >= s_devices.size())
        return;
    const std::vector<uint32_t> &words = s_devices[device].texturesUsed;
    // A mask without bits tells the driver nothing.
    if (words.empty() || !s_devices[device].texturesUsedCount)
        return;
    // The bitmap follows the struct directly, and count is in words: a highest id of 40 gives 2
    // words, 8 bytes.
    size_t bytes = sizeof(DdiCmdTextureCreate) + words.size() * 4;
    auto *cmd = static_cast<DdiCmdTextureCreate *>(GrDeviceQueueAlloc(device, 1, bytes));
    cmd->hdr.type = DDI_CMD_TEXTURE_CREATE;
    cmd->count = uint32_t(words.size());
    std::memcpy(cmd + 1, words.data(), words.size() * 4);
}

void GrIdClearTexturesUsed(uint32_t device) {
    if (device >= s_devices.size())
        return;
    DeviceHoldings &rec = s_devices[device];
    // The words keep their size, so an unused bitmap need not be empty; the count tells the sender
    // so.
    std::fill(rec.texturesUsed.begin(), rec.texturesUsed.end(), 0u);
    rec.texturesUsedCount = 0;
}

uint32_t GrIdGetTexturesUsedCount(uint32_t device) {
    return device < s_devices.size() ? s_devices[device].texturesUsedCount : 0;
}

void GrIdFreeDevice(uint32_t device) {
    if (device >= s_devices.size())
        return;
    // The slot is reset, not erased, since erasing would shift the records of later device ids.
    s_devices[device] = DeviceHoldings{};
}
