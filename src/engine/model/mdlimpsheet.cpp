// The impostor pool: render-target sheets cut into cells, target sets (one
// capture of one model configuration from eight angles) shared by key, the
// per-instance impostor records, and the service that keeps the most asked
// for angles in the sheets.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/mdlimp.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t HASH_SEED = 0x325D1EAE;
// In model clock ticks, 100000 to the second: half a second between service passes.
constexpr int32_t SERVICE_PERIOD = 50000;
constexpr uint32_t CAPS_RENDER_TO_TEXTURE = 0x100000;
// Both limits have to hold, bounds included, for a model to get the small 32 x 32 cell.
constexpr uint32_t SMALL_RADIUS = 45;
constexpr uint32_t SMALL_HEIGHT = 90;

// The state of the whole pool. Ids are indices into the two slot tables and are reused through the
// free lists. A freed impostor leaves a null slot, whereas a freed set leaves its object in place
// with count 0, which is why loops over the sets need no null check.
struct ImpostorManager {
    // A sheet is in exactly one of these lists. Acquiring or releasing a cell does not move it, so
    // a sheet may sit in the wrong list until MoveFullSheets or MoveRoomSheets runs.
    std::list<HGrTextureSheet> withRoom, full;
    uint32_t sheetWidth = 0, sheetHeight = 0;
    bool available = false;
    // Set when sheets are created or a cell is acquired, cleared by the service. While it is false
    // the service skips the repacking.
    bool pending = false;
    // The interface asked for impostors: a device that gets render-to-texture
    // back after a reset builds the sheets again.
    bool wanted = false;
    // Entry 0 of both arrays is a placeholder: id 0 means none.
    std::vector<std::unique_ptr<ModelImpostor>> impostors;
    std::vector<uint32_t> freeImpostors;
    std::vector<std::unique_ptr<ImpostorTargetSet>> sets;
    std::vector<uint32_t> freeSets;
    // Maps a key hash to set ids. Different keys may share a hash, so a lookup still has to
    // compare the key fields. Only sets in use are listed.
    std::unordered_multimap<uint32_t, uint32_t> byHash;
    // Holds the device's reset count, not a number of frames; a difference tells the service that
    // the cells must be drawn again.
    uint32_t lastFrameCount = 0;
    uint32_t lastService = 0;
    uint32_t captures = 0;
    uint32_t counters[IMP_COUNTERS] = {};
    // Stands in on quads whose cell has been released, so that they don't go on using a closed
    // material.
    HGrMaterial dummyMtl = nullptr;
};

ImpostorManager s_imp;

bool DeviceRendersToTexture() {
    return GrDeviceExists() && (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & CAPS_RENDER_TO_TEXTURE);
}

// FNV-1a over the eight bytes of v, lowest first. The width is fixed, so zero bytes at the top
// count too.
uint32_t Mix(uint32_t h, uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8)
        h = (h ^ uint32_t(v & 0xFF)) * 16777619u;
    return h;
}

// Hashes addresses, so the result means something only within one run. Angle and flag share one
// value: angle 2 with flag 1 is mixed in as 0x0000000200000001.
uint32_t KeyHash(const CModelGeometry *geom, const CModelSkeleton *skel, uint32_t angleKey, uint32_t flag) {
    uint32_t h = HASH_SEED;
    h = Mix(h, uint64_t(reinterpret_cast<uintptr_t>(geom)));
    h = Mix(h, uint64_t(reinterpret_cast<uintptr_t>(skel)));
    return Mix(h, uint64_t(angleKey) << 32 | flag);
}

// Has to run before the first TakeSlot on either table, or a real record would get id 0, which
// means none.
void EnsurePlaceholders() {
    if (s_imp.impostors.empty())
        s_imp.impostors.push_back(nullptr);
    if (s_imp.sets.empty())
        s_imp.sets.push_back(nullptr);
}

uint32_t SizeCounter(const ImpostorTarget &t) {
    if (t.width == 64 && t.height == 64)
        return IMP_COUNTER_64X64;
    if (t.width == 32 && t.height == 32)
        return IMP_COUNTER_32X32;
    return IMP_COUNTER_OTHER;
}

// Acquire and release must see the same size and onePass, or different counters would go up and
// down. A 64 x 64 one-pass cell touches the total, the 64 x 64 and the one-pass counter. A step of
// -1 becomes 0xFFFFFFFF, and the unsigned addition wraps round to one less; the assertion catches
// a counter already at 0.
void CountTarget(const ImpostorTargetSet &set, const ImpostorTarget &t, int32_t step) {
    const uint32_t which[3] = {IMP_COUNTER_TARGETS, SizeCounter(t),
                               set.onePass ? IMP_COUNTER_ONE_PASS : IMP_COUNTER_TWO_PASS};
    for (uint32_t c : which) {
        if (step < 0)
            ASSERTMSG(s_imp.counters[c], "s_perfCounts[IMP_COUNTER_TARGETS]");
        s_imp.counters[c] += uint32_t(step);
    }
}

// Without render-to-texture this returns with nothing changed, so available stays false and the
// service can try again after a reset.
void CreateSheetsNow(uint32_t n, uint32_t w, uint32_t h) {
    ASSERTMSG(s_imp.withRoom.empty() && s_imp.full.empty(), "!m_freeSheetCount");
    if (!DeviceRendersToTexture())
        return;
    s_imp.sheetWidth = w;
    s_imp.sheetHeight = h;
    s_imp.available = true;
    s_imp.pending = true;
    std::vector<HGrTexture> textures;
    for (uint32_t i = 0; i < n; ++i) {
        HGrTextureSheet sheet = GrTextureSheetCreate(Coord2u{w, h});
        s_imp.withRoom.push_back(sheet);
        textures.push_back(GrTextureSheetGetTexture(sheet));
    }
    GrDevicePreloadTextures(nullptr, uint32_t(textures.size()), textures.data());
    // These handles were fetched only for the preload; the sheets themselves stay open in
    // withRoom.
    for (HGrTexture t : textures)
        GrTextureClose(t);
    const uint32_t white = 0xFFFFFFFF;
    s_imp.dummyMtl = GrMaterialCreateSolid(&white, 0, 0);
    // Remembering the present reset count keeps the next service call from taking an old reset for
    // a new one.
    s_imp.lastFrameCount = GrDeviceGetResetCount(nullptr);
}

// Drops the device objects but keeps the impostor and set records with their ids, keys and counts,
// so live models keep valid ids while the sheets are gone. The wanted flag is left alone, which
// lets the service build new sheets after a reset.
void ReleaseAll() {
    for (size_t id = 1; id < s_imp.sets.size(); ++id) {
        ImpostorTargetSet *set = s_imp.sets[id].get();
        for (ImpostorTarget &t : set->targets) {
            HandleCloseSafe(HandleToRec(t.renderTarget));
            HandleCloseSafe(HandleToRec(t.mtl));
            t.renderTarget = nullptr;
            t.mtl = nullptr;
            t.status = IMP_STATUS_NOT_AVAILABLE;
            t.requestCount = 0;
        }
    }
    for (size_t id = 1; id < s_imp.impostors.size(); ++id) {
        ModelImpostor *imp = s_imp.impostors[id].get();
        if (!imp)
            continue;
        HandleCloseSafe(HandleToRec(imp->quad));
        imp->quad = nullptr;
        imp->shownMtl = nullptr;
    }
    for (auto *list : {&s_imp.withRoom, &s_imp.full}) {
        for (HGrTextureSheet sheet : *list)
            GrTextureSheetClose(sheet);
        list->clear();
    }
    // The cells above were dropped without CountTarget, so the counters are cleared in one go.
    for (uint32_t &c : s_imp.counters)
        c = 0;
    s_imp.available = false;
    s_imp.pending = false;
    HandleCloseSafe(HandleToRec(s_imp.dummyMtl));
    s_imp.dummyMtl = nullptr;
}

// Sheets that filled up go to the end of the full list.
void MoveFullSheets() {
    for (auto it = s_imp.withRoom.begin(); it != s_imp.withRoom.end();) {
        if (GrTextureSheetIsFull(*it)) {
            s_imp.full.push_back(*it);
            it = s_imp.withRoom.erase(it);
        } else {
            ++it;
        }
    }
}

// Full sheets that have room again go back to the end of the list with room.
void MoveRoomSheets() {
    for (auto it = s_imp.full.begin(); it != s_imp.full.end();) {
        if (!GrTextureSheetIsFull(*it)) {
            s_imp.withRoom.push_back(*it);
            it = s_imp.full.erase(it);
        } else {
            ++it;
        }
    }
}

// One angle of one set with the requests that count for it. It stores indices only; Held looks up
// the present state, which changes while Repack moves cells.
struct Rank {
    uint32_t score;
    uint32_t set;
    uint32_t angle;
};

bool Held(const Rank &r) {
    return s_imp.sets[r.set]->targets[r.angle].renderTarget != nullptr;
}

// Gives cells to the most requested angles. With k = 2 cells held and scores 9, 5, 3 and then
// zeros, where rank 2 and a zero entry hold them, the zero entry is released and bottom stops at
// 2. Rank 0 is then served, and rank 2 gives up its cell only if no sheet has room.
void Repack(uint32_t clock) {
    std::vector<Rank> ranks;
    for (size_t id = 1; id < s_imp.sets.size(); ++id) {
        const ImpostorTargetSet *set = s_imp.sets[id].get();
        ASSERTMSG(set->numAngles == MODEL_IMPOSTOR_ANGLES || !set->count, "(*imp)->numAngles == MODEL_IMPOSTOR_ANGLES");
        for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            const ImpostorTarget &t = set->targets[a];
            // A set without users, or requests stamped at another clock, score 0, so old
            // popularity does not keep a cell.
            const uint32_t score = (set->count && t.requestStamp == clock) ? t.requestCount : 0;
            ranks.push_back({score, uint32_t(id), a});
        }
    }
    std::stable_sort(ranks.begin(), ranks.end(), [](const Rank &a, const Rank &b) { return a.score > b.score; });
    // Taken before the releases below, so k stays the number held at the start. The indices are
    // signed because with k = 0 and no requests bottom runs down to -1.
    const int32_t k = int32_t(s_imp.counters[IMP_COUNTER_TARGETS]);
    int32_t bottom = int32_t(ranks.size()) - 1;
    for (; bottom > k - 1 && ranks[size_t(bottom)].score == 0; --bottom)
        if (Held(ranks[size_t(bottom)]))
            ImpostorCellRelease(ranks[size_t(bottom)].set, ranks[size_t(bottom)].angle);
    // ImpostorCellAcquire looks only through withRoom, so sheets that just regained room must be
    // moved back first.
    MoveRoomSheets();
    // Nothing beyond the first k ranks was asked for, so there is no competition for the cells.
    if (bottom == k - 1)
        return;
    int32_t cursor = bottom;
    // The entry at bottom has a score above 0 and the ranks are sorted, so everything served here
    // was really asked for.
    for (int32_t i = 0; i <= k - 2 && i < int32_t(ranks.size()); ++i) {
        const Rank &served = ranks[size_t(i)];
        if (!served.set || Held(served))
            continue;
        bool got = ImpostorCellAcquire(served.set, served.angle);
        // One victim may not be enough: a 64 x 64 cell does not fit into the hole of a 32 x 32
        // one. Victims come from behind the first k ranks only; when those run out the whole pass
        // ends.
        while (!got) {
            if (cursor <= k - 1 || cursor <= i)
                return;
            const Rank &victim = ranks[size_t(cursor--)];
            if (!Held(victim))
                continue;
            ImpostorCellRelease(victim.set, victim.angle);
            MoveRoomSheets();
            got = ImpostorCellAcquire(served.set, served.angle);
        }
        // An acquired cell has no picture yet. The service asserts that held cells have a
        // material, so the capture follows at once.
        ImpostorCapture(served.set, served.angle);
        MoveFullSheets();
    }
}

// A freed index when there is one, else a new empty slot at the end.
template <class T>
uint32_t TakeSlot(std::vector<std::unique_ptr<T>> &slots, std::vector<uint32_t> &freed) {
    if (!freed.empty()) {
        const uint32_t id = freed.back();
        freed.pop_back();
        return id;
    }
    // Growing the table moves the owning pointers, not the records, so pointers from ImpostorGet
    // and ImpostorSetGet stay valid.
    slots.push_back(nullptr);
    return uint32_t(slots.size() - 1);
}

}  // namespace

// Radius 50 and height 120 give 64 x 64; radius 200 and height 80 give 64 x 32, since 200 > 160;
// radius 20 and height 120 give 32 x 64, since 120 > 80.
void ImpostorCellSize(float radius, float top, float bottom, uint32_t *width, uint32_t *height) {
    const float h = std::fabs(top - bottom);
    if (radius <= float(SMALL_RADIUS) && h <= float(SMALL_HEIGHT)) {
        *width = *height = 32;
        return;
    }
    *width = *height = 64;
    if (radius > 2 * h)
        *height = 32;
    else if (h > 4 * radius)
        *width = 32;
}

void ImpostorsInitialize() {
    ImpostorSheetsCreate(IMP_SHEET_COUNT, IMP_SHEET_SIZE, IMP_SHEET_SIZE);
}

// The request is remembered even when the device can't serve it yet. Sheets built later by the
// service use the default count and size, not the ones passed here.
void ImpostorSheetsCreate(uint32_t count, uint32_t width, uint32_t height) {
    EnsurePlaceholders();
    s_imp.wanted = true;
    s_imp.lastService = ModelGetClock();
    CreateSheetsNow(count, width, height);
}

void ImpostorsRelease() {
    s_imp.wanted = false;
    ReleaseAll();
    // With no impostor left the tables start over: ids and sets are handed
    // out afresh after the next start-up.
    if (s_imp.freeImpostors.size() + 1 >= s_imp.impostors.size()) {
        s_imp.impostors.clear();
        s_imp.freeImpostors.clear();
        s_imp.sets.clear();
        s_imp.freeSets.clear();
        s_imp.byHash.clear();
        s_imp.captures = 0;
    }
}

bool ImpostorsAvailable() {
    return s_imp.available;
}

uint32_t ImpostorAlloc() {
    EnsurePlaceholders();
    const uint32_t id = TakeSlot(s_imp.impostors, s_imp.freeImpostors);
    ASSERTMSG(id, "newIndex");
    s_imp.impostors[id] = std::make_unique<ModelImpostor>();
    s_imp.impostors[id]->index = id;
    return id;
}

// Leaves the count of the impostor's target set alone; that reference is given back through
// ImpostorSetRelease.
void ImpostorFree(uint32_t id) {
    ASSERTMSG(id && id < s_imp.impostors.size() && s_imp.impostors[id], "impostorId");
    s_imp.impostors[id].reset();
    s_imp.freeImpostors.push_back(id);
}

ModelImpostor *ImpostorGet(uint32_t id) {
    ASSERTMSG(id, "impostorId");
    ASSERTMSG(id < s_imp.impostors.size() && s_imp.impostors[id], "impostorId < m_impostors.Count()");
    return s_imp.impostors[id].get();
}

// Includes the placeholder and freed slots, so it is the upper bound for ids, not the number of
// live impostors.
uint32_t ImpostorCount() {
    return uint32_t(s_imp.impostors.size());
}

ImpostorTargetSet *ImpostorSetGet(uint32_t targetId) {
    ASSERTMSG(targetId, "targetId");
    ASSERTMSG(targetId < s_imp.sets.size(), "targetId < m_targetSetRef.Count()");
    return s_imp.sets[targetId].get();
}

// Points the impostor at the set for its key, sharing an existing one or building a new one
// without cells. The set the impostor used before is not released here; its reference has to be
// given back separately.
uint32_t ImpostorSetAcquire(uint32_t impostorId, CModelGeometry *geom, CModelSkeleton *skel,
                            const float position[3], const float forward[3], uint32_t flag) {
    ModelImpostor *imp = ImpostorGet(impostorId);
    float fx = forward[0], fy = forward[1];
    const float len = std::sqrt(fx * fx + fy * fy);
    // A forward vector pointing straight up or down has no horizontal part; +y replaces it and
    // avoids a division by zero.
    if (len > 0) {
        fx /= len;
        fy /= len;
    } else {
        fx = 0;
        fy = 1;
    }
    const uint32_t angleKey = ImpostorOctant(fx, fy);
    const uint32_t hash = KeyHash(geom, skel, angleKey, flag);
    auto range = s_imp.byHash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        ImpostorTargetSet *existing = s_imp.sets[it->second].get();
        if (existing->geom != geom || existing->skel != skel || existing->angleKey != angleKey ||
            existing->flag != flag)
            continue;
        ASSERTMSG(existing->count, "existing->count");
        ASSERTMSG(existing->skel == skel, "existing->skel == skel");
        ++existing->count;
        imp->targetId = existing->index;
        return existing->index;
    }
    const uint32_t id = TakeSlot(s_imp.sets, s_imp.freeSets);
    s_imp.sets[id] = std::make_unique<ImpostorTargetSet>();
    ImpostorTargetSet *set = s_imp.sets[id].get();
    set->hash = hash;
    set->geom = geom;
    set->skel = skel;
    set->angleKey = angleKey;
    set->flag = flag;
    set->count = 1;
    ASSERTMSG(imp->numAngles, "m_impostors[impostorId]->numAngles");
    set->numAngles = imp->numAngles;
    set->onePass = geom->m_layeredMtls.mtlCount == 0;
    // Position and direction come from the instance that creates the set. One that joins later
    // shares them: after a first instance at 5 degrees, another at 35 uses the direction of 5.
    for (int i = 0; i < 3; ++i)
        set->position[i] = position[i];
    set->direction[0] = fx;
    set->direction[1] = fy;
    set->direction[2] = 0;
    ImpostorCaptureGeometry(set);
    const MdlCylinder &c = skel->m_cylinders[0];
    uint32_t w, h;
    ImpostorCellSize(c.radius, c.top, c.bottom, &w, &h);
    for (ImpostorTarget &t : set->targets) {
        t.width = w;
        t.height = h;
    }
    set->index = id;
    s_imp.byHash.emplace(hash, id);
    imp->targetId = id;
    return id;
}

// The last release frees the cells, takes the set out of the lookup and recycles its id. The
// object stays in its slot with count 0, so loops over the table still meet it.
void ImpostorSetRelease(uint32_t targetId) {
    ImpostorTargetSet *set = ImpostorSetGet(targetId);
    ASSERTMSG(set && set->count, "m_targetSetRef[targetId]->count");
    if (--set->count)
        return;
    for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
        if (set->targets[a].renderTarget)
            ImpostorCellRelease(targetId, a);
    MoveRoomSheets();
    auto range = s_imp.byHash.equal_range(set->hash);
    // Other sets may have the same hash, so the entry is found by id. The loop must stop after
    // erasing, as the iterator is then invalid.
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == targetId) {
            s_imp.byHash.erase(it);
            break;
        }
    }
    set->geom = nullptr;
    set->skel = nullptr;
    s_imp.freeSets.push_back(targetId);
}

// Takes the first sheet that fits; on failure nothing changes. Success only reserves the place:
// the caller still has to capture the picture.
bool ImpostorCellAcquire(uint32_t targetId, uint32_t angle) {
    ImpostorTargetSet *set = ImpostorSetGet(targetId);
    ImpostorTarget &t = set->targets[angle];
    ASSERTMSG(t.status == IMP_STATUS_NOT_AVAILABLE,
              "m_targetSetRef[id]->targets[angle].status == IMP_STATUS_NOT_AVAILABLE");
    for (HGrTextureSheet sheet : s_imp.withRoom) {
        Rect2u r{};
        HGrTexture cell = GrTextureSheetAlloc(sheet, Coord2u{t.width, t.height}, &r);
        if (!cell)
            continue;
        ASSERTMSG(!t.renderTarget, "!impostor->renderTarget");
        t.renderTarget = cell;
        // Stored as fractions of the sheet: 64 pixels starting at x = 64 on a sheet 256 wide run
        // from 0.25 to 0.5.
        t.cell[0] = float(r.x0) / float(s_imp.sheetWidth);
        t.cell[1] = float(r.y0) / float(s_imp.sheetHeight);
        t.cell[2] = float(r.x1) / float(s_imp.sheetWidth);
        t.cell[3] = float(r.y1) / float(s_imp.sheetHeight);
        t.status = IMP_STATUS_HELD;
        CountTarget(*set, t, 1);
        s_imp.pending = true;
        return true;
    }
    return false;
}

void ImpostorCellRelease(uint32_t targetId, uint32_t angle) {
    ImpostorTargetSet *set = ImpostorSetGet(targetId);
    ImpostorTarget &t = set->targets[angle];
    ASSERTMSG(t.renderTarget, "m_targetSetRef[targetId]->targets[angle].renderTarget");
    ASSERTMSG(s_imp.counters[IMP_COUNTER_TARGETS], "s_perfCounts[IMP_COUNTER_TARGETS]");
    ASSERTMSG(s_imp.dummyMtl, "s_dummyMtl");
    // All quads of this set switch to the dummy, whichever angle they show, before the cell's
    // material is closed. The sheet returns to withRoom only when the caller runs MoveRoomSheets.
    for (size_t id = 1; id < s_imp.impostors.size(); ++id) {
        ModelImpostor *imp = s_imp.impostors[id].get();
        if (!imp || imp->targetId != targetId || !imp->quad || imp->shownMtl == s_imp.dummyMtl)
            continue;
        GrModelSetSubmodelMaterial(imp->quad, 0, s_imp.dummyMtl);
        imp->shownMtl = s_imp.dummyMtl;
    }
    HandleCloseSafe(HandleToRec(t.mtl));
    HandleCloseSafe(HandleToRec(t.renderTarget));
    t.mtl = nullptr;
    t.renderTarget = nullptr;
    t.status = IMP_STATUS_NOT_AVAILABLE;
    t.requestCount = 0;
    CountTarget(*set, t, -1);
}

bool ImpostorHasRoom(uint32_t width, uint32_t height) {
    for (HGrTextureSheet sheet : s_imp.withRoom)
        if (GrTextureSheetCanFit(sheet, Coord2u{width, height}))
            return true;
    return false;
}

HGrMaterial ImpostorDummyMaterial() {
    return s_imp.dummyMtl;
}

void ImpostorCountCapture() {
    ++s_imp.captures;
}

uint32_t ImpostorGetCounter(ImpCounter counter) {
    return s_imp.counters[counter];
}

uint32_t ImpostorGetCaptureCount() {
    return s_imp.captures;
}

void ImpostorGetSheetCounts(uint32_t *withRoom, uint32_t *full) {
    *withRoom = uint32_t(s_imp.withRoom.size());
    *full = uint32_t(s_imp.full.size());
}

// Handles a device reset on each call, but repacks at most once per period. The clock passed in
// must be the one the requests were stamped with, because Repack ignores others.
void ImpostorService(uint32_t clockBefore) {
    if (GrDeviceExists()) {
        const uint32_t frames = GrDeviceGetResetCount(nullptr);
        if (frames != s_imp.lastFrameCount) {
            s_imp.lastFrameCount = frames;
            // After this release no cell is held, so the recapture loop below finds nothing to do.
            if (!DeviceRendersToTexture() && s_imp.available)
                ReleaseAll();
            if (s_imp.withRoom.empty() && s_imp.full.empty() && s_imp.wanted)
                CreateSheetsNow(IMP_SHEET_COUNT, IMP_SHEET_SIZE, IMP_SHEET_SIZE);
            for (size_t id = 1; id < s_imp.sets.size(); ++id) {
                ImpostorTargetSet *set = s_imp.sets[id].get();
                for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
                    ImpostorTarget &t = set->targets[a];
                    if (!t.renderTarget)
                        continue;
                    ASSERTMSG(t.mtl, "m_targetSetRef[id]->targets[angle].mtl");
                    HandleClose(HandleToRec(t.mtl));
                    t.mtl = nullptr;
                    ImpostorCapture(uint32_t(id), a);
                }
            }
        }
    }
    if (ModelClockDiff(clockBefore, s_imp.lastService) <= SERVICE_PERIOD)
        return;
    s_imp.lastService = clockBefore;
    s_imp.captures = 0;
    if (!s_imp.pending)
        return;
    MoveFullSheets();
    MoveRoomSheets();
    // Room for a 32 x 32 cell, the smallest size handed out, is enough to leave the cells where
    // they are.
    for (HGrTextureSheet sheet : s_imp.withRoom) {
        if (GrTextureSheetCanFit(sheet, Coord2u{32, 32})) {
            s_imp.pending = false;
            return;
        }
    }
    Repack(clockBefore);
    s_imp.pending = false;
}
