/*
 * Keeps lights in zones and gives those that reach a model one of GR_LIGHT_SLOTS device slots. An
 * enabled light sits in its zone's list or, if it is omni with a finite far distance and the zone
 * has a partition, in that partition. Selection walks up to three zones, drops lights that miss
 * the bound and queues a set command only when a light doesn't already own a slot. Setters release
 * the slot when they change a light, so its next use sends the new values. The slot table, its
 * order and the current and default zones are shared by the whole file without a lock.
 */
#include "engine/gr/grlight.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// As a near distance this means no attenuation, and TakeLight skips the bound test. As a far
// distance it keeps an omni light out of the partition.
constexpr float UNATTENUATING_NEAR_DIST = INFINITY;

// The owner is only compared by address and holds no reference; null marks a free slot.
struct GrLightSlot {
    const CGrLight *owner;
};

// Slot entries and their order: free and least recently used entries first.
GrLightSlot s_slots[GR_LIGHT_SLOTS];
uint8_t s_order[GR_LIGHT_SLOTS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// Neither zone pointer holds a reference. The zone destructor resets them when it destroys the
// zone they name.
CGrLightZone *s_defaultZone;
CGrLightZone *s_currentZone;
uint32_t s_lightsPerModelMax;
std::vector<CGrLight *> s_gathered;

// The moves below only rotate s_order, so it stays a permutation of the slot numbers and the
// search finds every valid slot.
uint32_t OrderPos(uint32_t slot) {
    return uint32_t(std::find(s_order, s_order + GR_LIGHT_SLOTS, uint8_t(slot)) - s_order);
}

// The entries before the slot shift up by one and keep their order: with 0, 1, 2, 3, moving slot 2
// gives 2, 0, 1, 3.
void MoveSlotToFront(uint32_t slot) {
    uint8_t *pos = s_order + OrderPos(slot);
    std::rotate(s_order, pos, pos + 1);
}

// The tail is the most recently used end. With 0, 1, 2, 3, moving slot 1 gives 0, 2, 3, 1.
void MoveSlotToTail(uint32_t slot) {
    uint8_t *pos = s_order + OrderPos(slot);
    std::rotate(pos, pos + 1, s_order + GR_LIGHT_SLOTS);
}

void GrLightReleaseSlot(const CGrLight *light) {
    ASSERTMSG(light->m_slot < GR_LIGHT_SLOTS, "bit < BIT_COUNT");
    // m_slot is only the last slot the light had. Another light may have taken it over since, and
    // that one must keep it.
    if (s_slots[light->m_slot].owner != light)
        return;
    s_slots[light->m_slot].owner = nullptr;
    MoveSlotToFront(light->m_slot);
}

// Scales bytes to floats where 255 at intensity 1 gives 1.0. Nothing is clamped: 128 at intensity
// 2 gives about 1.004.
void StoreColor(float out[3], const void *color, float intensity) {
    const auto *bytes = static_cast<const uint8_t *>(color);
    for (int i = 0; i < 3; ++i)
        out[i] = float(double(bytes[i]) * double(intensity) / 255.0);
}

void ZoneAddRef(CGrLightZone *zone) {
    zone->m_refCount.fetch_add(1);
}

// The count before the subtraction decides: 1 means this was the last reference. The caller must
// not touch the zone afterwards, as it may be gone.
void ZoneRelease(CGrLightZone *zone) {
    const int32_t prev = zone->m_refCount.fetch_sub(1);
    ASSERT(prev);
    if (prev == 1)
        delete zone;
}

void ZoneUnlink(CGrLightZone *zone, CGrLight *light) {
    // Makes the call harmless for a light that is not in the list. Below, a missing neighbour
    // means the light is at that end, so the zone's head or tail takes the write instead.
    if (!light->m_inList)
        return;
    (light->m_prev ? light->m_prev->m_next : zone->m_head) = light->m_next;
    (light->m_next ? light->m_next->m_prev : zone->m_tail) = light->m_prev;
    light->m_prev = light->m_next = nullptr;
    light->m_inList = false;
}

void ZoneLink(CGrLightZone *zone, CGrLight *light, bool front) {
    // Unlinking first turns a repeated link into a move; otherwise the light's old neighbours
    // would still point at it.
    ZoneUnlink(zone, light);
    light->m_inList = true;
    if (front) {
        light->m_next = zone->m_head;
        (zone->m_head ? zone->m_head->m_prev : zone->m_tail) = light;
        zone->m_head = light;
    } else {
        light->m_prev = zone->m_tail;
        (zone->m_tail ? zone->m_tail->m_next : zone->m_head) = light;
        zone->m_tail = light;
    }
}

// Puts a light where its state says it belongs, and must run after a change to enabled, position
// or far distance. Disabled lights go in neither place, which is what hides them from selection.
void GrLightRelink(CGrLight *light) {
    CGrLightZone *zone = light->m_zone;
    IPartition *part = zone->m_partition;
    if (!light->m_enabled) {
        ZoneUnlink(zone, light);
        if (light->IsOmni() && part)
            PartitionRemove(part, &light->m_partEntry);
        return;
    }
    // The partition stores a circle, so it needs a finite radius, and m_far serves as one. Only x
    // and y go in; z is left to the box test in TakeLight.
    if (light->IsOmni() && part && std::isfinite(light->m_far)) {
        PartitionInsertCircle(part, &light->m_partEntry, light->m_position[0], light->m_position[1], light->m_far);
        ZoneUnlink(zone, light);
        return;
    }
    // A light whose far distance has just become infinite may still be in the partition and would
    // be found twice. This also runs for a new light that was never inserted.
    if (light->IsOmni() && part)
        PartitionRemove(part, &light->m_partEntry);
    // Non-omni lights go to the head and omni lights to the tail, so selection offers slots to the
    // non-omni ones first.
    ZoneLink(zone, light, !light->IsOmni());
}

// Both distances start infinite, so a new light reaches everything until GrLightSetRange is
// called. The caller still has to fill in the colour and call GrLightRelink.
CGrLight *NewLight(CGrLightZone *zone, uint32_t type, bool ownedByZone) {
    auto *light = new CGrLight;
    light->m_zone = zone;
    light->m_type = type;
    light->m_near = light->m_far = UNATTENUATING_NEAR_DIST;
    light->m_ownedByZone = ownedByZone;
    light->m_partEntry.object = light;
    // A light made through a handle keeps its zone alive. One owned by the zone must not, or the
    // zone's count could not reach zero while its own lights exist.
    if (!ownedByZone)
        ZoneAddRef(zone);
    return light;
}

CGrLightZone *ZoneFromHandle(HGrLightZone zone) {
    return HandleGetObjectT<CGrLightZone>(zone, HANDLE_KEY_GRLIGHTZONE);
}

CGrLight *LightFromHandle(HGrLight light) {
    CGrLight *ptr = HandleGetObjectT<CGrLight>(light, HANDLE_KEY_GRLIGHT);
    ASSERT(ptr);
    return ptr;
}

// The rectangle and chunk size are stored in the zone so that GrLightZoneCopy can build an equal
// partition.
void MakePartition(CGrLightZone *zone, const PartitionRect &rect, uint32_t chunkTilesXy) {
    zone->m_partition = new IPartition;
    PartitionInit(zone->m_partition);
    zone->m_partition->m_queryStamp = 0;
    PartitionCreate(zone->m_partition, rect, chunkTilesXy);
    zone->m_rect = rect;
    zone->m_chunkTilesXy = chunkTilesXy;
}

void FreePartition(CGrLightZone *zone) {
    if (!zone->m_partition)
        return;
    PartitionClear(zone->m_partition);
    PartitionFree(zone->m_partition);
    delete zone->m_partition;
    zone->m_partition = nullptr;
}

// The distinct lights of the non-empty cells of the last query.
void GrLightZoneCollect(IPartition *part, std::vector<CGrLight *> *out) {
    // A light that covers several cells has a tag in each. The new stamp marks entries already
    // taken by this query, so a light in four cells is pushed once, and no marks need clearing
    // between queries.
    const uint32_t stamp = ++part->m_queryStamp;
    for (PartitionCell *cell : part->m_results)
        for (PartitionTag *tag = cell->head; tag; tag = tag->cellNext) {
            if (tag->entry->stamp == stamp)
                continue;
            tag->entry->stamp = stamp;
            out->push_back(static_cast<CGrLight *>(tag->entry->object));
        }
}

// Three cases: the light still owns its last slot and nothing is sent; that slot is free and is
// taken again; or another light has it, and the first slot in s_order outside usedMask is taken.
// Free slots come first there, then the least recently used. GR_LIGHT_SLOTS as the result means
// each slot is in use.
uint32_t GrLightAcquireSlot(CGrLight *light, uint32_t deviceIndex, uint32_t usedMask) {
    uint32_t slot = light->m_slot;
    if (s_slots[slot].owner == light) {
        MoveSlotToTail(slot);
        return slot;
    }
    if (s_slots[slot].owner) {
        slot = GR_LIGHT_SLOTS;
        for (uint8_t index : s_order)
            if (!((usedMask >> index) & 1)) {
                slot = index;
                break;
            }
        if (slot == GR_LIGHT_SLOTS)
            return GR_LIGHT_SLOTS;
    }
    // The former owner is not told. Its m_slot still names this slot, but the owner test fails at
    // its next use and it gets a slot and a command again.
    s_slots[slot].owner = light;
    MoveSlotToTail(slot);
    light->m_slot = slot;
    auto *cmd = static_cast<DdiCmdSetLight *>(GrDeviceQueueAlloc(deviceIndex, 2, sizeof(DdiCmdSetLight)));
    cmd->hdr.type = DDI_CMD_SET_LIGHT;
    cmd->slot = slot;
    // Layout: type in word 0, colour in 1 to 3, ambient in 4 to 6, position in 7 to 9, near in 10
    // and far in 11. The floats are copied bit for bit, not converted to integers.
    cmd->words[0] = light->m_type;
    std::memcpy(&cmd->words[1], light->m_color, 12);
    std::memcpy(&cmd->words[4], light->m_ambient, 12);
    std::memcpy(&cmd->words[7], light->m_position, 12);
    std::memcpy(&cmd->words[10], &light->m_near, 4);
    std::memcpy(&cmd->words[11], &light->m_far, 4);
    return slot;
}

// False when a light found no slot: bits set so far stay set.
bool TakeLight(CGrLight *light, uint32_t deviceIndex, const GrBound *bound, uint32_t *lightMask,
               uint32_t *usedMask, uint32_t *count) {
    // The reach is a box of m_far to each side: a light at x 10 with far 5 covers 5 to 15.
    if (std::isfinite(light->m_near)) {
        float lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = light->m_position[i] - light->m_far;
            hi[i] = light->m_position[i] + light->m_far;
        }
        // A light that misses the bound is skipped, not failed, so the walk goes on.
        if (!GrBoundOverlapsBox(bound, lo, hi))
            return true;
    }
    const uint32_t slot = GrLightAcquireSlot(light, deviceIndex, *usedMask);
    if (slot == GR_LIGHT_SLOTS)
        return false;
    *lightMask |= 1u << slot;
    *usedMask |= 1u << slot;
    ++*count;
    return true;
}

// Offers the zone's lights to TakeLight, first from the list and then from the partition cells
// near the bound. On false the masks hold the lights taken so far, and the per-model maximum is
// left alone.
bool GrLightZoneSelect(CGrLightZone *zone, uint32_t deviceIndex, const GrBound *bound, bool includeOmni,
                uint32_t *lightMask, uint32_t *usedMask) {
    uint32_t count = 0;
    for (CGrLight *light = zone->m_head; light; light = light->m_next) {
        // Omni lights with a finite far distance belong in the partition here, so the list may
        // hold only unattenuated ones.
        if (zone->m_partition)
            ASSERTMSG(!light->IsOmni() || light->m_far == UNATTENUATING_NEAR_DIST,
                      "!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST");
        if (light->IsOmni() && !includeOmni)
            continue;
        if (!TakeLight(light, deviceIndex, bound, lightMask, usedMask, &count))
            return false;
    }
    if (zone->m_partition && includeOmni) {
        const float r = bound->m_sphereRadius;
        // The square around the bounding sphere only picks cells: centre (10, 20) with radius 3
        // gives 7 to 13 by 17 to 23. Lights from those cells can still miss the bound, so
        // TakeLight tests each.
        const PartitionRect square = {bound->m_center.x - r, bound->m_center.y - r, bound->m_center.x + r,
                                      bound->m_center.y + r};
        uint32_t range[4];
        PartitionGetCellRange(zone->m_partition, range, square);
        PartitionQueryCells(zone->m_partition, range);
        // Shared scratch storage, so two selections must not run at the same time.
        s_gathered.clear();
        GrLightZoneCollect(zone->m_partition, &s_gathered);
        for (CGrLight *light : s_gathered)
            if (!TakeLight(light, deviceIndex, bound, lightMask, usedMask, &count))
                return false;
    }
    s_lightsPerModelMax = std::max(s_lightsPerModelMax, count);
    return true;
}

void CopyLightInto(CGrLightZone *copy, const CGrLight *src) {
    CGrLight *light = NewLight(copy, src->m_type, true);
    std::memcpy(light->m_color, src->m_color, sizeof(light->m_color));
    std::memcpy(light->m_ambient, src->m_ambient, sizeof(light->m_ambient));
    std::memcpy(light->m_position, src->m_position, sizeof(light->m_position));
    light->m_near = src->m_near;
    light->m_far = src->m_far;
    light->m_enabled = src->m_enabled;
    // Only a hint: the slot's owner is compared by address, so the copy doesn't own it and sends
    // its own command when first used.
    light->m_slot = src->m_slot;
    // This chain reaches the copies wherever GrLightRelink puts them, so the zone destructor can
    // free those in the list and those in the partition alike.
    light->m_nextCopy = copy->m_copies;
    copy->m_copies = light;
    GrLightRelink(light);
}

}  // namespace

CGrLightZone::~CGrLightZone() {
    // Copied lights go before the partition because their destructor still unlinks them from the
    // zone and its partition.
    while (CGrLight *light = m_copies) {
        m_copies = light->m_nextCopy;
        light->m_refCount = 0;
        delete light;
    }
    FreePartition(this);
    // The default is cleared first. If this zone is both default and current, the current pointer
    // then becomes null and not the dying zone again.
    if (s_defaultZone == this)
        s_defaultZone = nullptr;
    if (s_currentZone == this)
        s_currentZone = s_defaultZone;
}

CGrLight::~CGrLight() {
    ZoneUnlink(m_zone, this);
    if (IsOmni() && m_zone->m_partition)
        PartitionRemove(m_zone->m_partition, &m_partEntry);
    // A later light must not find this one's identity as a slot owner.
    GrLightReleaseSlot(this);
    // Must come last: it may delete the zone, which the steps above still use.
    if (!m_ownedByZone)
        ZoneRelease(m_zone);
}

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    ASSERT(PropIsInteractive());
    auto *zone = new CGrLightZone;
    zone->m_flags = flags;
    return HandleFromRec<HGrLightZone>(HandleCreate(zone, "HGrLightZone", HANDLE_KEY_GRLIGHTZONE, nullptr, nullptr));
}

void GrLightZoneSetPartition(HGrLightZone zone, const PartitionRect &rect, uint32_t chunkTilesXy) {
    // A null handle means the default zone, which exists only once GrLightCreate has made it.
    CGrLightZone *ptr = zone ? ZoneFromHandle(zone) : s_defaultZone;
    ASSERT(ptr);
    FreePartition(ptr);
    MakePartition(ptr, rect, chunkTilesXy);
    for (CGrLight *light = ptr->m_head; light;) {
        CGrLight *next = light->m_next;
        if (light->IsOmni())
            GrLightRelink(light);
        light = next;
    }
}

// Takes no reference. If the zone is destroyed while current, its destructor falls back to the
// default zone.
CGrLightZone *GrLightZoneSetCurrent(HGrLightZone zone) {
    CGrLightZone *ptr = ZoneFromHandle(zone);
    ASSERT(ptr);
    s_currentZone = ptr;
    return ptr;
}

void GrLightZoneResetCurrent() {
    s_currentZone = s_defaultZone;
}

CGrLightZone *GrLightZoneGetCurrent() {
    return s_currentZone;
}

CGrLightZone *GrLightZoneGetDefault() {
    return s_defaultZone;
}

CGrLightZone *GrLightZoneCopy(const CGrLightZone *zone) {
    auto *copy = new CGrLightZone;
    // This one reference belongs to the caller.
    copy->m_refCount = 1;
    copy->m_flags = zone->m_flags;
    copy->m_rect = zone->m_rect;
    copy->m_chunkTilesXy = zone->m_chunkTilesXy;
    // The partition has to exist before any light is copied, since GrLightRelink looks at it to
    // choose between list and partition.
    if (zone->m_partition)
        MakePartition(copy, zone->m_rect, zone->m_chunkTilesXy);
    // Disabled lights are in neither the list nor the partition, so they don't reach the copy.
    for (const CGrLight *light = zone->m_head; light; light = light->m_next)
        CopyLightInto(copy, light);
    if (zone->m_partition) {
        uint32_t range[4];
        PartitionGetCellRange(zone->m_partition, range, zone->m_rect);
        PartitionQueryCells(zone->m_partition, range);
        std::vector<CGrLight *> found;
        found.reserve(64);
        GrLightZoneCollect(zone->m_partition, &found);
        for (const CGrLight *light : found)
            CopyLightInto(copy, light);
    }
    return copy;
}

HGrLight GrLightCreateInZone(HGrLightZone zone, int32_t type, const void *color, float intensity) {
    ASSERT(PropIsInteractive());
    CGrLightZone *zonePtr = zone ? ZoneFromHandle(zone) : nullptr;
    ASSERT(zonePtr);
    // The cast lets one comparison catch negative types too: -1 becomes 4294967295.
    ASSERTMSG(uint32_t(type) < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
    if (!zonePtr || uint32_t(type) >= GR_LIGHTTYPES)
        return nullptr;
    CGrLight *light = NewLight(zonePtr, uint32_t(type), false);
    StoreColor(light->m_color, color, intensity);
    GrLightRelink(light);
    return HandleFromRec<HGrLight>(HandleCreate(light, "HGrLight", HANDLE_KEY_GRLIGHT, nullptr, nullptr));
}

HGrLight GrLightCreate(int32_t type, const void *color, float intensity) {
    ASSERT(PropIsInteractive());
    ASSERTMSG(uint32_t(type) < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
    if (uint32_t(type) >= GR_LIGHTTYPES)
        return nullptr;
    // The default zone is made on first use, and becomes current only if no other zone was set
    // before.
    if (!s_defaultZone) {
        s_defaultZone = new CGrLightZone;
        if (!s_currentZone)
            s_currentZone = s_defaultZone;
    }
    CGrLight *light = NewLight(s_defaultZone, uint32_t(type), false);
    StoreColor(light->m_color, color, intensity);
    GrLightRelink(light);
    return HandleFromRec<HGrLight>(HandleCreate(light, "HGrLight", HANDLE_KEY_GRLIGHT, nullptr, nullptr));
}

CGrLight *GrLightGetObject(HGrLight light) {
    return LightFromHandle(light);
}

void GrLightEnable(HGrLight light) {
    CGrLight *ptr = LightFromHandle(light);
    if (ptr->m_enabled)
        return;
    ptr->m_enabled = true;
    GrLightRelink(ptr);
    GrLightReleaseSlot(ptr);
}

void GrLightDisable(HGrLight light) {
    CGrLight *ptr = LightFromHandle(light);
    if (!ptr->m_enabled)
        return;
    ptr->m_enabled = false;
    GrLightRelink(ptr);
    // Selection can no longer find the light, so its slot goes to the front of the order for
    // others to take.
    GrLightReleaseSlot(ptr);
}

void GrLightSetColor(HGrLight light, const void *color, float intensity) {
    CGrLight *ptr = LightFromHandle(light);
    StoreColor(ptr->m_color, color, intensity);
    // Colour has no say in where the light is stored, so there is no relink.
    GrLightReleaseSlot(ptr);
}

void GrLightSetAmbient(HGrLight light, const void *color, float intensity) {
    CGrLight *ptr = LightFromHandle(light);
    StoreColor(ptr->m_ambient, color, intensity);
    GrLightReleaseSlot(ptr);
}

// The direction is stored in m_position, the field the set command sends for each type.
void GrLightSetDirection(HGrLight light, const float dir[3], bool throughWorld) {
    CGrLight *ptr = LightFromHandle(light);
    ASSERTMSG(ptr->m_type == GR_LIGHT_DIRECTIONAL, "m_type == GR_LIGHT_DIRECTIONAL");
    MathVec3 v = {dir[0], dir[1], dir[2]};
    if (throughWorld) {
        const GrMatrix *m = GrTransformGetCurrent(GR_TRANSFORM_WORLD);
        // Only the 3x3 part applies, as a direction must not be moved by the translation. The
        // matrix may scale, so the result is normalized afterwards.
        v = {m->m[0][0] * dir[0] + m->m[0][1] * dir[1] + m->m[0][2] * dir[2],
             m->m[1][0] * dir[0] + m->m[1][1] * dir[1] + m->m[1][2] * dir[2],
             m->m[2][0] * dir[0] + m->m[2][1] * dir[1] + m->m[2][2] * dir[2]};
    }
    MathNormalize3InPlace(&v);
    ptr->m_position[0] = v.x;
    ptr->m_position[1] = v.y;
    ptr->m_position[2] = v.z;
    GrLightReleaseSlot(ptr);
}

void GrLightSetPosition(HGrLight light, const float pos[3], bool throughWorld) {
    CGrLight *ptr = LightFromHandle(light);
    ASSERTMSG(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    float p[3] = {pos[0], pos[1], pos[2]};
    if (throughWorld) {
        const GrMatrix *m = GrTransformGetCurrent(GR_TRANSFORM_WORLD);
        // Unlike a direction, a position takes the translation in column 3: with an identity 3x3
        // part and m[0][3] = 5, x 2 becomes 7.
        for (int r = 0; r < 3; ++r)
            p[r] = m->m[r][0] * pos[0] + m->m[r][1] * pos[1] + m->m[r][2] * pos[2] + m->m[r][3];
    }
    // Compared after the transform, so the same input under a new world matrix still counts as a
    // change. An unmoved light keeps its slot and sends nothing.
    if (p[0] == ptr->m_position[0] && p[1] == ptr->m_position[1] && p[2] == ptr->m_position[2])
        return;
    std::memcpy(ptr->m_position, p, sizeof(p));
    GrLightReleaseSlot(ptr);
    GrLightRelink(ptr);
}

void GrLightSetRange(HGrLight light, float nearDist, float farDist) {
    CGrLight *ptr = LightFromHandle(light);
    ASSERTMSG(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    if (nearDist == ptr->m_near && farDist == ptr->m_far)
        return;
    ptr->m_near = nearDist;
    ptr->m_far = farDist;
    GrLightReleaseSlot(ptr);
    // A change of far distance alters the circle in the partition, or moves an omni light between
    // partition and list.
    GrLightRelink(ptr);
}

// Zones are tried in the order extra, model or current, default. lightMask starts empty for each
// model, but usedMask comes from the caller and only gains bits, so slots marked by earlier calls
// can't be taken over. False means the slots ran out, with both masks partly filled.
bool GrLightSelectForModel(uint32_t deviceIndex, CGrLightZone *modelZone, CGrLightZone *extraZone,
                           const GrBound *bound, bool includeOmni, uint32_t *lightMask, uint32_t *usedMask) {
    *lightMask = 0;
    bool ok = true;
    if (extraZone)
        ok = GrLightZoneSelect(extraZone, deviceIndex, bound, includeOmni, lightMask, usedMask);
    CGrLightZone *zone = modelZone ? modelZone : s_currentZone;
    if (!zone)
        return ok;
    if (ok)
        ok = GrLightZoneSelect(zone, deviceIndex, bound, includeOmni, lightMask, usedMask);
    // The default zone is added on top of another zone, unless it was the one just walked or the
    // zone is exclusive.
    if (zone == s_defaultZone || (zone->m_flags & GR_LIGHTZONE_EXCLUSIVE))
        return ok;
    if (!ok)
        return false;
    if (!s_defaultZone)
        return true;
    return GrLightZoneSelect(s_defaultZone, deviceIndex, bound, includeOmni, lightMask, usedMask);
}

// Free slots sit at the front of s_order, so walking back from the tail can stop at the first free
// one. Afterwards each light needs a new command before its next use.
void GrLightReleaseAllSlots() {
    for (uint32_t i = GR_LIGHT_SLOTS; i-- > 0;) {
        GrLightSlot &entry = s_slots[s_order[i]];
        if (!entry.owner)
            break;
        entry.owner = nullptr;
    }
}

// Reports the largest light count one zone gave in a single selection since the last flush, not a
// sum.
void GrLightFrameStatsFlush() {
    GrPerfAdd(GR_COUNTER_LIGHTS, s_lightsPerModelMax);
    s_lightsPerModelMax = 0;
}

void GrLightEndPass() {
    GrLightReleaseAllSlots();
}

void GrLightEndFrame() {
    GrLightFrameStatsFlush();
}

uint32_t GrLightGetAmbient() {
    const CGrLightZone *zone = s_currentZone ? s_currentZone : s_defaultZone;
    float sum[3] = {};
    for (const CGrLight *light = zone ? zone->m_head : nullptr; light; light = light->m_next)
        if (light->m_enabled)
            for (int i = 0; i < 3; ++i)
                sum[i] += light->m_ambient[i];
    uint32_t argb = 0xFF000000;
    for (int i = 0; i < 3; ++i) {
        // Clamping the sum keeps a channel from spilling into the next byte. Adding 0.5 rounds to
        // nearest: 0.5 gives 128, and 1 or more gives 255.5, cut to 255.
        const float scaled = std::clamp(sum[i], 0.0f, 1.0f) * 255.0f + 0.5f;
        argb |= uint32_t(scaled) << (8 * i);  // blue, green, red from the low byte up
    }
    return argb;
}

uint32_t GrLightGetBatchWord() {
    return 0;
}

const CGrLight *GrLightGetSlotOwner(uint32_t slot) {
    return slot < GR_LIGHT_SLOTS ? s_slots[slot].owner : nullptr;
}

// Puts the file's state back to its starting values. Zones and lights are not destroyed here; the
// file only forgets its pointers to them.
void GrLightSystemReset() {
    for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i) {
        s_slots[i].owner = nullptr;
        s_order[i] = uint8_t(i);
    }
    s_lightsPerModelMax = 0;
    s_gathered.clear();
    s_defaultZone = nullptr;
    s_currentZone = nullptr;
}
