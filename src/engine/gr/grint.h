// Graphics id objects: reference-counted objects that the driver knows by
// (id type, id). Ids are small integers per type, reused last in first out.
#pragma once
#include "base/rtl/rtlhandle.h"

#include <cstdint>

inline constexpr uint32_t DDI_INVALID_ID = 0xFFFFFFFF;

inline constexpr uint32_t DDI_ID_TEXTURE_SET = 0;
inline constexpr uint32_t DDI_ID_DEVICE = 1;
inline constexpr uint32_t DDI_ID_DYNASET = 2;
inline constexpr uint32_t DDI_ID_FRUSTUM = 3;
inline constexpr uint32_t DDI_ID_GEOSET = 4;
inline constexpr uint32_t DDI_ID_MODEL = 5;
inline constexpr uint32_t DDI_ID_PERF_GRAPH = 6;
inline constexpr uint32_t DDI_ID_SHADER = 7;
inline constexpr uint32_t DDI_ID_PROGRAM = 8;
inline constexpr uint32_t DDI_ID_PROGRAM_OTHER = 9;
inline constexpr uint32_t DDI_ID_TEXTURE = 10;
inline constexpr uint32_t DDI_IDS = 11;

class GrIdObject : public CHandleObject {
public:
    // Takes an id of the type at once.
    explicit GrIdObject(uint32_t type);
    // No id yet: GrIdObjectAssignId gives one later.
    GrIdObject();
    ~GrIdObject() override;

    uint32_t m_id;
    uint32_t m_type;
};

void GrIdObjectAssignId(GrIdObject *obj, uint32_t type);
// Queues frees to every device that made an object for the id, then gives
// the id back to its table.
void GrIdObjectReleaseId(GrIdObject *obj);
void GrIdObjectAddRef(GrIdObject *obj);
// The release that reaches zero destroys the object.
void GrIdObjectRelease(GrIdObject *obj);

// Lookups assert on a null entry or a wrong type.
GrIdObject *GrIdObjectFromId(uint32_t type, uint32_t id);
GrIdObject *GrIdObjectFromHandle(HandleRec *handle, uint32_t accessKey, uint32_t type);
// Null for id 0 and for free entries; asserts past the table.
GrIdObject *GrIdObjectPeek(uint32_t type, uint32_t id);

// Frees the driver objects of (type, id) on every device that holds one.
void GrIdObjectInvalidate(uint32_t type, uint32_t id);
