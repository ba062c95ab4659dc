/*
 * Keeps the agent views of the client and drives them once per frame. A registered view sits in a
 * table indexed by agent id, in one of two lists split by kind and, while a partition exists, in
 * the spatial partition; destroying it takes it out of all three and deletes it. The update pass
 * moves views and refreshes their partition entries. The render pass then stamps those near the
 * eye with a query number and gathers their models. Ray picking reads the stamps and model ranges
 * of the last render pass, so it depends on that pass having run. Startup must come before views
 * are added, shutdown after their last use.
 */
#include "agentview/avmanager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avchardata.h"
#include "agentview/avmannequin.h"
#include "agentview/avprefs.h"
#include "agentview/avview.h"
#include "agentview/avcharaction.h"
#include "agentview/avcycle.h"
#include "agentview/avitem.h"
#include "agentview/avselect.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclimarker.h"
#include "engine/gr/grgeoray.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/partition.h"
#include "engine/map/mapapi.h"
#include "engine/map/props/prapi.h"
#include "mission/cli/mscliapi.h"

namespace {

// The index is the agent id, so unused ids in between hold null and each walk over the table has
// to skip them.
std::vector<CAgentView *> s_views;  // by agent id; one past the highest occupied id
std::vector<CAgentView *> s_charList;
std::vector<CAgentView *> s_otherList;
IPartition s_partition;
uint32_t s_partitionRange = 0;  // cells within the fade range
bool s_partitionMade = false;
// Scratch space for the rectangle enumeration, empty between calls.
std::vector<CAgentView *> s_reusableAgentArray;
// Views that carry AV_VIEW_FLAG_RAY_OVER since the last pick. Raw pointers, so a destroyed view
// must be taken out.
std::vector<CAgentView *> s_rayOver;
// The models of the last render pass, kept open until the next one because picking tests rays
// against them. The m_renderFirst and m_renderCount of a view index into this array.
TArray<HGrModel> s_frameModels;
TArray<HModel> s_releaseList;
// One byte per cell in the partition's result list: bit 1 marks the cell for the visible stamp,
// bit 2 for the secondary one.
TArray<uint8_t> s_cellMarks;

uint32_t s_focusAgent = 0;
uint32_t s_focusMarker = 0;
MathVec3 s_focusPoint{0, 0, 0};
// A mask of 0 means that the filter is off.
uint32_t s_filterA = 0;
uint32_t s_filterB = 0;
uint32_t s_refCountAlert = 0;
uint32_t s_mode = 0;
// Below 0 the interface is hidden. Hides and shows nest by lowering and raising it, and it may
// rise above 0.
int32_t s_interfaceDepth = 0;
int32_t s_renderQuery = -1;

// The kind of a view must not change while it is registered, since the same choice finds the list
// to erase it from.
std::vector<CAgentView *> &s_ListOf(const CAgentView *view) {
    return view->m_kind == AV_VIEW_CHAR ? s_charList : s_otherList;
}

// Runs when a view is added and again after each of its updates, so that the partition entry
// follows its position and radius.
void s_Insert(CAgentView *view) {
    if (s_partitionMade)
        PartitionInsertCircle(&s_partition, &view->m_partEntry, view->m_position[0], view->m_position[1],
                              view->m_cylinder[1][0]);
}

// With a mask of 0 the flag is cleared without asking the view.
void s_ApplyFilter(CAgentView *view, uint32_t mask, uint32_t flag) {
    view->SetFlags(flag, mask && view->MatchesFilter(mask, nullptr));
}

// Setting the same mask again leaves the views untouched and returns 0. A new mask is tested
// against the views already in the table; later ones get their flags in ManagerAddView.
uint32_t s_SetFilter(uint32_t *current, uint32_t mask, uint32_t flag) {
    if (*current == mask)
        return 0;
    for (CAgentView *view : s_views)
        if (view)
            s_ApplyFilter(view, mask, flag);
    *current = mask;
    return 1;
}

void s_CloseModels(TArray<HGrModel> *models) {
    for (uint32_t i = 0; i < models->Count(); ++i)
        HandleClose(HandleToRec((*models)[i]));
    models->Clear();
}

// The cast relies on views of kind AV_VIEW_ITEM being CItemView objects.
void s_RefreshItemTags() {
    for (CAgentView *view : s_otherList)
        if (view->m_kind == AV_VIEW_ITEM)
            ItemRefreshPassiveTag(static_cast<CItemView *>(view));
}

// Records which slice of s_frameModels each view filled: with 10 models before its call and 13
// after, it gets first 10 and count 3. A view that returns false gets an empty slice, so
// RayModelHit finds nothing to test for it.
void s_AddModels(const std::vector<CAgentView *> &list, float seconds, int32_t query) {
    for (CAgentView *view : list) {
        const uint32_t before = s_frameModels.Count();
        if (view->AddRenderModels(!view->IsSeen(query), seconds, &s_frameModels)) {
            view->m_renderFirst = uint16_t(before);
            view->m_renderCount = uint16_t(s_frameModels.Count() - before);
        } else {
            view->m_renderFirst = view->m_renderCount = 0;
        }
    }
}

}  // namespace

// Needs a loaded map, because the partition takes its bounds from the map's rectangle.
void ManagerStartup() {
    ASSERTMSG(MapIsLoaded(), "MapIsLoaded()");
    MapRect rect;
    MapGetRect(&rect);
    ManagerStartupRect(rect);
}

void ManagerStartupRect(const MapRect &rect) {
    PartitionInit(&s_partition);
    PartitionCreate(&s_partition, PartitionRect{rect.x0, rect.y0, rect.x1, rect.y1}, AV_PARTITION_CELL_TILES);
    s_partition.m_queryStamp = 0;
    // Rounded up so that a partly covered cell still counts: if m_invCell were 1/2000, a range of
    // 5000 would give 2.5 and so 3 cells.
    s_partitionRange = uint32_t(std::ceil(AV_PARTITION_RANGE * s_partition.m_invCell));
    s_partitionMade = true;
    s_focusPoint = {0, 0, 0};
    s_focusAgent = s_focusMarker = 0;
    s_filterA = s_filterB = 0;
    s_refCountAlert = 0;
    s_mode = 0;
    s_interfaceDepth = 0;
    s_renderQuery = -1;
}

// Views go first, while the partition still exists, because ManagerDestroyView unlinks their
// entries from it. The release list is closed after them, which also covers models handed to
// ManagerReleaseModel during their destruction.
void ManagerShutdown() {
    // The size is read anew at each step because ManagerDestroyView shortens the table as its last
    // entries go.
    for (uint32_t i = 0; i < s_views.size(); ++i)
        if (s_views[i])
            ManagerDestroyView(s_views[i]);
    for (uint32_t i = 0; i < s_releaseList.Count(); ++i)
        HandleClose(HandleToRec(s_releaseList[i]));
    s_releaseList.Free();
    s_CloseModels(&s_frameModels);
    s_frameModels.Free();
    s_cellMarks.Free();
    s_views = {};
    s_rayOver = {};
    s_charList = {};
    s_otherList = {};
    if (s_partitionMade) {
        PartitionClear(&s_partition);
        PartitionFree(&s_partition);
        s_partitionMade = false;
    }
}

// Takes over ownership: the view must come from new, as ManagerDestroyView deletes it. Its id,
// kind, position and radius have to be set before the call, since they decide the slot, the list
// and the partition cells.
void ManagerAddView(CAgentView *view) {
    const uint32_t id = view->m_agentId;
    // Adding id 12 to an empty table makes 13 slots, of which 0 to 11 are null.
    if (id >= s_views.size())
        s_views.resize(size_t(id) + 1, nullptr);
    s_views[id] = view;
    s_ListOf(view).push_back(view);
    s_Insert(view);
    if (s_filterA && view->MatchesFilter(s_filterA, nullptr))
        view->SetFlags(AV_VIEW_FLAG_FILTER_A, true);
    if (s_filterB && view->MatchesFilter(s_filterB, nullptr))
        view->SetFlags(AV_VIEW_FLAG_FILTER_B, true);
}

// Removes every reference the manager holds and then deletes the view, so the caller's pointer is
// dead afterwards. Queued actions are flushed while the object is still whole.
void ManagerDestroyView(CAgentView *view) {
    if (view->m_selectLink.IsLinked())
        CycleRemove(view);
    if (view->m_viewFlags & AV_VIEW_FLAG_RAY_OVER) {
        // The order of this list has no meaning, so the last entry fills the gap.
        auto it = std::find(s_rayOver.begin(), s_rayOver.end(), view);
        if (it != s_rayOver.end()) {
            *it = s_rayOver.back();
            s_rayOver.pop_back();
        }
    }
    SelectOnViewDestroyed(view->m_agentId, view->m_kind == AV_VIEW_CHAR);
    view->FlushActions();
    std::vector<CAgentView *> &list = s_ListOf(view);
    list.erase(std::find(list.begin(), list.end(), view));
    const uint32_t id = view->m_agentId;
    // If another view with the same id has since taken the slot, that newer entry stays.
    if (id < s_views.size() && s_views[id] == view) {
        s_views[id] = nullptr;
        // Trims empty slots off the end. With ids 3 and 12 present, removing 12 cuts the table
        // from 13 slots to 4; removing 3 first would leave it at 13.
        while (!s_views.empty() && !s_views.back())
            s_views.pop_back();
    }
    // Must come before the delete: the partition entry is a member of the view, and the cells'
    // tags point to it.
    if (s_partitionMade)
        PartitionRemove(&s_partition, &view->m_partEntry);
    delete view;
}

CAgentView *ManagerFindAgent(uint32_t agentId) {
    return agentId < s_views.size() ? s_views[agentId] : nullptr;
}

namespace {
// An agent of another kind gives null, just like an agent without a view.
CAgentView *s_FindKind(uint32_t agentId, uint32_t kind) {
    CAgentView *view = ManagerFindAgent(agentId);
    return view && view->m_kind == kind ? view : nullptr;
}
}  // namespace

CAgentView *ManagerFindChar(uint32_t agentId) {
    return s_FindKind(agentId, AV_VIEW_CHAR);
}
CAgentView *ManagerFindGadget(uint32_t agentId) {
    return s_FindKind(agentId, AV_VIEW_GADGET);
}
CAgentView *ManagerFindItem(uint32_t agentId) {
    return s_FindKind(agentId, AV_VIEW_ITEM);
}

// An upper bound for ids rather than a number of views, as empty slots count too.
uint32_t ManagerGetTableCount() {
    return uint32_t(s_views.size());
}

// Appends in rising id order and does not clear ids first, so a caller that reuses the array has
// to empty it.
void ManagerEnumAgents(uint32_t mask, TArray<uint32_t> *ids) {
    for (CAgentView *view : s_views)
        if (view && view->MatchesFilter(mask, nullptr))
            ids->Add(view->m_agentId);
}

// Works by whole cells: a view in a cell that the rectangle touches is reported even if its own
// position lies outside the rectangle. Like ManagerEnumAgents it appends to ids; without a
// partition it adds nothing.
void ManagerEnumAgentsInRect(const MapRect &rect, uint32_t mask, TArray<uint32_t> *ids) {
    if (!s_partitionMade)
        return;
    // The array is shared by all calls, so a filter test in the loop below must not start another
    // rectangle enumeration.
    ASSERTMSG(s_reusableAgentArray.empty(), "!s_reusableAgentArray.Count()");
    uint32_t range[4];
    PartitionGetCellRange(&s_partition, range, PartitionRect{rect.x0, rect.y0, rect.x1, rect.y1});
    PartitionQueryCells(&s_partition, range);
    // A fresh number makes the marks of earlier queries stale without having to reset them. The
    // render pass draws from the same counter.
    const uint32_t stamp = ++s_partition.m_queryStamp;
    for (PartitionCell *cell : s_partition.m_results)
        for (PartitionTag *tag = cell->head; tag; tag = tag->cellNext) {
            // A view whose circle spans several cells has a tag in each of them; the stamp lets it
            // through once.
            if (tag->entry->stamp == stamp)
                continue;
            tag->entry->stamp = stamp;
            s_reusableAgentArray.push_back(static_cast<CAgentView *>(tag->entry->object));
        }
    // Table order, as the unlimited enumeration gives them.
    std::sort(s_reusableAgentArray.begin(), s_reusableAgentArray.end(),
              [](const CAgentView *a, const CAgentView *b) { return a->m_agentId < b->m_agentId; });
    for (CAgentView *view : s_reusableAgentArray)
        if (view->MatchesFilter(mask, nullptr))
            ids->Add(view->m_agentId);
    s_reusableAgentArray.clear();
}

void ManagerReleaseModel(HModel model) {
    s_releaseList.Add(model);
}

// Closes released models, advances character data, clears a stalled action order and then updates
// the views, so that an update already works with the advanced data.
void ManagerUpdatePass(float seconds) {
    if (s_releaseList.Count()) {
        for (uint32_t i = 0; i < s_releaseList.Count(); ++i)
            HandleClose(HandleToRec(s_releaseList[i]));
        s_releaseList.Clear();
    }
    CharDataAdvanceAll(seconds);
    if (IsActionOrderStalled()) {
        LogMsg(2, u"Sequence queue congestion");
        // The shared order and the actions queued in the views are dropped together, before any
        // view updates in this pass.
        ActionOrderFlush();
        for (CAgentView *view : s_charList)
            view->FlushActions();
        // The world view is in no list, but holds queued actions as well.
        if (CCharView *world = CharViewGetWorld())
            world->FlushActions();
    }
    // Indexing instead of iterators keeps the loop valid if an update adds views and the table is
    // reallocated. A view must not destroy itself in its own Update, because it is used again
    // right after.
    for (uint32_t i = 0; i < s_views.size(); ++i) {
        CAgentView *view = s_views[i];
        if (!view)
            continue;
        view->Update(seconds);
        s_Insert(view);
    }
}

// Stamps the views near the eye, then collects models from the characters, the other views and the
// mannequins, in that order. The models of the previous pass are closed first, so the slices
// recorded then no longer apply.
uint32_t ManagerRenderPass(float seconds, TArray<HGrModel> *out) {
    CharViewRenderPrepare(seconds);
    s_CloseModels(&s_frameModels);
    // Every non-empty cell within the fade range of the eye counts as seen in
    // both sets; views farther away are culled, and fade out beyond it anyway.
    int32_t query = -1;
    if (s_partitionMade) {
        PartitionQueryVisible(&s_partition, s_partitionRange, AV_PARTITION_VIS_LEVEL, *AvGetViewPoint(), nullptr,
                              nullptr, &s_cellMarks);
        // Stored in s_renderQuery as well, so that later picks can ask IsSeen about this very
        // pass.
        query = int32_t(++s_partition.m_queryStamp);
        s_renderQuery = query;
        // Marks and results run in parallel. A view in several cells is stamped as soon as one of
        // them is marked.
        for (size_t i = 0; i < s_partition.m_results.size(); ++i) {
            const uint8_t mark = s_cellMarks[uint32_t(i)];
            for (PartitionTag *tag = s_partition.m_results[i]->head; tag; tag = tag->cellNext) {
                auto *view = static_cast<CAgentView *>(tag->entry->object);
                if (mark & 1)
                    view->m_visibleStamp = query;
                if (mark & 2)
                    view->m_secondaryStamp = query;
            }
        }
    }
    if (!s_charList.empty()) {
        // Remembers where the characters' models begin, so the frustum call below covers them
        // alone.
        const uint32_t start = s_frameModels.Count();
        GrTransformPush(1);
        GrTransformPush(0);
        s_AddModels(s_charList, seconds, query);
        // Character views may have drawn into textures of their own.
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrTransformPop(1, 1);
        GrTransformPop(0, 1);
        // The characters' models are still in the frame array here.
        if (s_frameModels.Count() > start)
            GrModelArraySetFrustum(s_frameModels.Count() - start, s_frameModels.Ptr() + start);
    }
    s_AddModels(s_otherList, seconds, query);
    MannequinCollect(*AvGetViewPoint(), seconds, &s_frameModels);
    // Both s_frameModels and out hold these handles. The extra reference lets the next render pass
    // close the manager's share while the caller still has its own.
    for (uint32_t i = 0; i < s_frameModels.Count(); ++i)
        s_frameModels[i] = HandleFromRec<HGrModel>(HandleDuplicate(HandleToRec(s_frameModels[i])));
    out->AddArray(s_frameModels);
    return s_frameModels.Count();
}

// The focus may be set before the agent has a view. Until then this returns 0, though the id is
// remembered.
uint32_t ManagerGetFocusAgent() {
    return ManagerFindAgent(s_focusAgent) ? s_focusAgent : 0;
}
// The old view is released before the new one is taken, so focusing the same agent again leaves it
// controlled. The id is stored before item tags and filter flags are refreshed, so both are worked
// out under the new focus.
void ManagerSetFocusAgent(uint32_t agentId) {
    const uint32_t old = s_focusAgent;
    if (CCharView *view = CharViewFind(old))
        view->SetControlled(false);
    if (CCharView *view = CharViewFind(agentId))
        view->SetControlled(true);
    s_focusAgent = agentId;
    s_focusMarker = 0;
    if (agentId != CharCliAgentGetControlled())
        s_mode |= AV_MODE_OBSERVER;
    else
        s_mode &= ~AV_MODE_OBSERVER;
    s_RefreshItemTags();
    for (uint32_t id : {old, agentId})
        if (CAgentView *view = id ? ManagerFindAgent(id) : nullptr)
            ManagerApplyFilters(view);
}

// Observer mode and the marker id are set even when the marker is unknown; only the focus point
// then stays as it was. Without a loaded map the point gets height 0.
void ManagerSetFocusMarker(uint32_t markerId) {
    const uint32_t old = s_focusAgent;
    if (CCharView *view = CharViewFind(old))
        view->SetControlled(false);
    s_mode |= AV_MODE_OBSERVER;
    s_focusAgent = 0;
    s_focusMarker = markerId;
    CharMarker marker{};
    // Marker ids come from the server: an unknown one leaves the focus point.
    if (CharCliMarkerGet(markerId, &marker)) {
        const MapPoint at{marker.markerPos.x, marker.markerPos.y, marker.markerPos.plane};
        s_focusPoint = {at.x, at.y, MapIsLoaded() ? MapGetAltitude(at, 0) : 0.0f};
    } else {
        LogMsg(2, u"Focus marker %u unknown", markerId);
    }
    s_RefreshItemTags();
    if (CAgentView *view = old ? ManagerFindAgent(old) : nullptr)
        ManagerApplyFilters(view);
}

uint32_t ManagerGetFocusMarker() {
    return s_focusMarker;
}
const MathVec3 &ManagerGetFocusPoint() {
    return s_focusPoint;
}
void ManagerSetFocusPoint(const MathVec3 &point) {
    s_focusPoint = point;
}

bool ManagerIsInterfaceShown() {
    return s_interfaceDepth >= 0;
}
int32_t ManagerGetInterfaceDepth() {
    return s_interfaceDepth;
}

// Only the step from 0 to -1 saves the selection and flags the views. Below 0 a further hide just
// deepens the nesting, and above 0 it takes back one extra show.
void ManagerHideInterface() {
    if (s_interfaceDepth != 0) {
        --s_interfaceDepth;
        return;
    }
    SelectSaveAndClear();
    for (CAgentView *view : s_views)
        if (view)
            view->SetFlags(AV_VIEW_FLAG_NO_INTERFACE, true);
    s_interfaceDepth = -1;
}

// Acts only on the step from -1 to 0. Two hides need two shows: the depth runs -1, -2, -1, 0, and
// the selection returns at the last step.
void ManagerShowInterface() {
    if (++s_interfaceDepth != 0)
        return;
    for (CAgentView *view : s_views)
        if (view)
            view->SetFlags(AV_VIEW_FLAG_NO_INTERFACE, false);
    SelectRestore();
}

// Returns the matching bits themselves, so the result is nonzero if at least one of them is set.
uint32_t ManagerTestMode(uint32_t bits) {
    return s_mode & bits;
}
void ManagerSetMode(uint32_t bits) {
    s_mode |= bits;
}
void ManagerClearMode(uint32_t bits) {
    s_mode &= ~bits;
}

void ManagerAlertRaise() {
    ++s_refCountAlert;
}
// Each drop must pair with an earlier raise; the count is unsigned and would wrap below 0.
void ManagerAlertDrop() {
    ASSERTMSG(s_refCountAlert, "s_refCountAlert");
    --s_refCountAlert;
}
bool ManagerIsAlert() {
    return s_refCountAlert != 0;
}

bool ManagerIsObserverView() {
    return MissionCliIsObserver() || (s_mode & AV_MODE_OBSERVER);
}

uint32_t ManagerSetFilterA(uint32_t mask) {
    return s_SetFilter(&s_filterA, mask, AV_VIEW_FLAG_FILTER_A);
}
uint32_t ManagerSetFilterB(uint32_t mask) {
    return s_SetFilter(&s_filterB, mask, AV_VIEW_FLAG_FILTER_B);
}
// Works out both flags afresh for one view, clearing those that no longer match.
void ManagerApplyFilters(CAgentView *view) {
    s_ApplyFilter(view, s_filterA, AV_VIEW_FLAG_FILTER_A);
    s_ApplyFilter(view, s_filterB, AV_VIEW_FLAG_FILTER_B);
}

int32_t ManagerGetRenderQuery() {
    return s_renderQuery;
}

// Finds where the ray comes closest to the view's axis in the ground plane, then checks the
// sideways distance and the height there. For a level ray along x from (0, 0) and a view at (100,
// 5), t is 100 and the sideways distance 5; a radius of 10 and a margin of 0.025 allow 12.5.
bool RayNearView(const CAgentView *view, const MathVec3 &origin, const MathVec3 &direction, float maxDistance,
                 float margin) {
    if (!view->m_opacity)
        return false;
    const float x = view->m_position[0], y = view->m_position[1], z = view->m_position[2];
    const float radius = view->m_cylinder[1][0], height = view->m_cylinder[1][1];
    const float e = -(direction.x * direction.x + direction.y * direction.y);
    // Without horizontal movement the divisions by e below are impossible, so this case is handled
    // apart.
    if (e == 0) {
        // Straight up or down: the ray meets the view's ground level at t and
        // passes it at its horizontal distance.
        if (direction.z == 0)
            return false;
        const float t = (z - origin.z) / direction.z;
        if (t > maxDistance)
            return false;
        const float dx = origin.x - x, dy = origin.y - y;
        return std::sqrt(dx * dx + dy * dy) <= radius + t * margin;
    }
    const float t = (direction.x * (origin.x - x) + direction.y * (origin.y - y)) / e;
    if (t > maxDistance)
        return false;
    const float g = t * margin;
    if (g + radius < std::fabs((direction.x * (origin.y - y) - direction.y * (origin.x - x)) / e))
        return false;
    const float rayZ = origin.z + t * direction.z;
    // Heights grow toward negative z: the cylinder reaches from z at the ground to z - height at
    // its top.
    return rayZ >= z - height - g && rayZ <= z + g;
}

namespace {

// Tests the ray against the models the view added in the last render pass. The second loop bound
// keeps a slice from reaching past the current end of s_frameModels.
bool RayModelHit(const CAgentView *view, const MathVec3 &origin, const MathVec3 &direction, float *distance) {
    if (!view->m_opacity || !view->IsAnimated())
        return false;
    const float start[3] = {origin.x, origin.y, origin.z}, dir[3] = {direction.x, direction.y, direction.z};
    bool hit = false;
    const uint32_t end = uint32_t(view->m_renderFirst) + view->m_renderCount;
    for (uint32_t i = view->m_renderFirst; i < end && i < s_frameModels.Count(); ++i)
        hit |= GrModelIntersectRay(s_frameModels[i], start, dir, 0.01f, distance, 0);
    return hit;
}

}  // namespace

CAgentView *ManagerPickRay(uint32_t mask, float screenX, float screenY) {
    float nearPoint[3], farPoint[3];
    GrTransformScreenToWorld(nearPoint, screenX, screenY, false);
    GrTransformScreenToWorld(farPoint, screenX, screenY, true);
    return ManagerPickRayFrom(mask, {nearPoint[0], nearPoint[1], nearPoint[2]},
                              {farPoint[0], farPoint[1], farPoint[2]});
}

// Refreshes the ray-over marks, then looks for the best view. Hits from HitTestRay come first; a
// hit on rendered models counts only if no view passed the first test.
CAgentView *ManagerPickRayFrom(uint32_t mask, const MathVec3 &origin, const MathVec3 &through) {
    MathVec3 d{through.x - origin.x, through.y - origin.y, through.z - origin.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Rejects a ray of no length, and written this way also one whose length is not a number.
    if (!(length > 0))
        return nullptr;
    d = {d.x / length, d.y / length, d.z / length};
    float maxDistance = AV_PICK_RANGE;
    if (MapIsLoaded()) {
        float terrain = maxDistance;
        if (MapIntersectTerrain(origin, d, &terrain))
            maxDistance = std::min(maxDistance, terrain);
    }
    // Agents between the camera and the followed character are not picked.
    float minDistance = AV_PICK_MIN_RANGE;
    if (const CAgentView *focus = ManagerFindAgent(s_focusAgent)) {
        const float fx = focus->m_position[0] - origin.x, fy = focus->m_position[1] - origin.y,
                    fz = focus->m_position[2] - origin.z;
        // With the focus view 1000 units away, cylinder hits up to 900 units are ignored.
        minDistance = 0.9f * std::sqrt(fx * fx + fy * fy + fz * fz);
    }
    const bool shown = ManagerIsInterfaceShown();
    // Marked views are held to the wider margin: 1000 units out they stay within radius + 125 but
    // enter only within radius + 25, so a mark does not flicker at the edge. With the interface
    // hidden, all marks drop.
    for (CAgentView *view : s_rayOver) {
        const bool keep = view->IsSeen(s_renderQuery) && view->MatchesFilter(mask, nullptr) && shown &&
                          RayNearView(view, origin, d, maxDistance, AV_RAY_OVER_STAY);
        if (!keep)
            view->SetFlags(AV_VIEW_FLAG_RAY_OVER, false);
    }
    s_rayOver.clear();

    CAgentView *best = nullptr, *modelBest = nullptr;
    float bestDistance = maxDistance, modelDistance = maxDistance;
    for (CAgentView *view : s_views) {
        float w = 0;
        if (!view || !view->IsSeen(s_renderQuery) || !view->MatchesFilter(mask, &w))
            continue;
        if (shown) {
            if (view->m_viewFlags & AV_VIEW_FLAG_RAY_OVER) {
                s_rayOver.push_back(view);
            } else if (RayNearView(view, origin, d, maxDistance, AV_RAY_OVER_ENTER)) {
                s_rayOver.push_back(view);
                view->SetFlags(AV_VIEW_FLAG_RAY_OVER, true);
            }
        }
        float hit = bestDistance;
        if (view->HitTestRay(origin, d, &hit)) {
            // The filter's weight acts as extra distance: a hit at 700 with weight 1 counts as 900
            // and loses to one at 850 with weight 0. On a tie the higher id wins, as the table is
            // walked upward.
            const float b = std::min(w * 200.0f + hit, maxDistance);
            if (minDistance < b && b <= bestDistance) {
                best = view;
                bestDistance = b;
            }
        }
        // Once a view has passed the first test, a model hit can no longer change the result, so
        // the costlier test is skipped.
        if (best)
            continue;
        float model = maxDistance;
        if (RayModelHit(view, origin, d, &model)) {
            const float b = std::min(w * 200.0f + model, maxDistance);
            if (b > AV_PICK_MODEL_MIN && b <= modelDistance) {
                modelBest = view;
                modelDistance = b;
            }
        }
    }
    return best ? best : modelBest;
}
