// Id managers per id type, the ids each device's driver holds (so frees and
// texture updates go only where needed), the textures each device used since
// its last flush, and the registry of named material shader constants.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

class GrIdObject;

struct IdMgr {
    std::mutex lock;
    std::vector<GrIdObject *> m_refArray{nullptr};  // id 0 is never given out
    std::vector<uint32_t> freeIds;
};

// The manager of an id type (below DDI_IDS).
IdMgr *GrIdGetMgr(uint32_t type);
uint32_t IdMgrNew(IdMgr *mgr, GrIdObject *object);
// Null for id 0; asserts an id past the array or with no entry.
GrIdObject *IdMgrGet(IdMgr *mgr, uint32_t id);
void IdMgrRemove(IdMgr *mgr, uint32_t id);
bool IdMgrIsValid(IdMgr *mgr, uint32_t id);

// Callback slot 18: the device's driver made an object for (type, id).
// Answers the bit set's words of that type.
const uint32_t *DdiIdMarkHeld(uint32_t device, uint32_t type, uint32_t id);
bool GrIdIsHeld(uint32_t device, uint32_t type, uint32_t id);
// Queues DDI_CMD_FREE to every device holding the id and forgets it there.
void GrIdNotifyFree(uint32_t type, uint32_t id);
// Queues DDI_CMD_TEXTURE_UPDATE to every device holding the texture.
void GrIdNotifyTextureUpdate(uint32_t textureId, const uint32_t rect[4]);
// With n below 32, only the ids whose bit is set in mask.
void GrIdMarkTexturesUsed(uint32_t device, uint32_t n, const uint32_t *ids, uint32_t mask, float depth);
void GrIdSendTexturesUsed(uint32_t device);
void GrIdClearTexturesUsed(uint32_t device);
uint32_t GrIdGetTexturesUsedCount(uint32_t device);
// Empties the record of a destroyed device.
void GrIdFreeDevice(uint32_t device);

// Material constants: the index of a named constant, registered when new
// (callback slot 24); a differing register count is logged and the smaller
// one kept.
uint32_t GrMatConstRegisterCount(const char *name, uint32_t registerCount);
uint32_t GrMatConstRegister(const char *name);
// Callback slot 25: the name, or "" for an index never given.
const char *DdiMatConstGetName(uint32_t index);
uint32_t GrMatConstGetRegisterCount(uint32_t index);
