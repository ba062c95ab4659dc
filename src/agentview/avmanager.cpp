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
#include "agentview/neighbours/avnbparts.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/partition.h"
#include "engine/map/mapapi.h"
#include "engine/map/props/prapi.h"
#include "mission/cli/mscliapi.h"

namespace {

std::vector<CAgentView *> s_views;  // by agent id; one past the highest occupied id
std::vector<CAgentView *> s_charList;
std::vector<CAgentView *> s_otherList;
IPartition s_partition;
uint32_t s_partitionRange = 0;  // cells within the fade range
bool s_partitionMade = false;
std::vector<CAgentView *> s_reusableAgentArray;
std::vector<CAgentView *> s_rayOver;
TArray<HGrModel> s_frameModels;
TArray<HModel> s_releaseList;
TArray<uint8_t> s_cellMarks;

uint32_t s_focusAgent = 0;
uint32_t s_focusMarker = 0;
MathVec3 s_focusPoint{0, 0, 0};
uint32_t s_filterA = 0;
uint32_t s_filterB = 0;
uint32_t s_refCountAlert = 0;
uint32_t s_mode = 0;
int32_t s_interfaceDepth = 0;

std::vector<CAgentView *> &s_ListOf(const CAgentView *view) {
    return view->m_kind == AV_VIEW_CHAR ? s_charList : s_otherList;
}

void s_Insert(CAgentView *view) {
    if (s_partitionMade)
        PartitionInsertCircle(&s_partition, &view->m_partEntry, view->m_position[0], view->m_position[1],
                              view->m_cylinder[1][0]);
}

void s_ApplyFilter(CAgentView *view, uint32_t mask, uint32_t flag) {
    view->SetFlags(flag, mask && view->MatchesFilter(mask, nullptr));
}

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
    s_partitionRange = uint32_t(std::ceil(AV_PARTITION_RANGE * s_partition.m_invCell));
    s_partitionMade = true;
    s_focusPoint = {0, 0, 0};
    s_focusAgent = s_focusMarker = 0;
    s_filterA = s_filterB = 0;
    s_refCountAlert = 0;
    s_mode = 0;
    s_interfaceDepth = 0;
}

void ManagerShutdown() {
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

void ManagerAddView(CAgentView *view) {
    const uint32_t id = view->m_agentId;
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

void ManagerDestroyView(CAgentView *view) {
    if (view->m_selectLink.IsLinked())
        view->m_selectLink.Unlink();
    if (view->m_viewFlags & AV_VIEW_FLAG_RAY_OVER) {
        auto it = std::find(s_rayOver.begin(), s_rayOver.end(), view);
        if (it != s_rayOver.end()) {
            *it = s_rayOver.back();
            s_rayOver.pop_back();
        }
    }
    SelectOnViewLeaving(view->m_agentId, view->m_kind == AV_VIEW_CHAR);
    view->FlushActions();
    std::vector<CAgentView *> &list = s_ListOf(view);
    list.erase(std::find(list.begin(), list.end(), view));
    const uint32_t id = view->m_agentId;
    if (id < s_views.size() && s_views[id] == view) {
        s_views[id] = nullptr;
        while (!s_views.empty() && !s_views.back())
            s_views.pop_back();
    }
    if (s_partitionMade)
        PartitionRemove(&s_partition, &view->m_partEntry);
    delete view;
}

CAgentView *ManagerFindAgent(uint32_t agentId) {
    return agentId < s_views.size() ? s_views[agentId] : nullptr;
}

namespace {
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

uint32_t ManagerGetTableCount() {
    return uint32_t(s_views.size());
}

void ManagerEnumAgents(uint32_t mask, TArray<uint32_t> *ids) {
    for (CAgentView *view : s_views)
        if (view && view->MatchesFilter(mask, nullptr))
            ids->Add(view->m_agentId);
}

void ManagerEnumAgentsInRect(const MapRect &rect, uint32_t mask, TArray<uint32_t> *ids) {
    if (!s_partitionMade)
        return;
    ASSERTMSG(s_reusableAgentArray.empty(), "!s_reusableAgentArray.Count()");
    uint32_t range[4];
    PartitionGetCellRange(&s_partition, range, PartitionRect{rect.x0, rect.y0, rect.x1, rect.y1});
    PartitionQueryCells(&s_partition, range);
    const uint32_t stamp = ++s_partition.m_queryStamp;
    for (PartitionCell *cell : s_partition.m_results)
        for (PartitionTag *tag = cell->head; tag; tag = tag->cellNext) {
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

void ManagerUpdatePass(float seconds) {
    if (s_releaseList.Count()) {
        for (uint32_t i = 0; i < s_releaseList.Count(); ++i)
            HandleClose(HandleToRec(s_releaseList[i]));
        s_releaseList.Clear();
    }
    CharDataAdvanceAll(seconds);
    if (IsActionOrderStalled()) {
        LogMsg(2, u"Sequence queue congestion");
        ActionOrderFlush();
        for (CAgentView *view : s_charList)
            view->FlushActions();
        // The world view is in no list, but holds queued actions as well.
        if (CCharView *world = CharViewGetWorld())
            world->FlushActions();
    }
    for (uint32_t i = 0; i < s_views.size(); ++i) {
        CAgentView *view = s_views[i];
        if (!view)
            continue;
        view->Update(seconds);
        s_Insert(view);
    }
}

uint32_t ManagerRenderPass(float seconds, TArray<HGrModel> *out) {
    CharViewRenderPrepare(seconds);
    s_CloseModels(&s_frameModels);
    // Every non-empty cell within the fade range of the eye counts as seen in
    // both sets; views farther away are culled, and fade out beyond it anyway.
    int32_t query = -1;
    if (s_partitionMade) {
        PartitionQueryVisible(&s_partition, s_partitionRange, AV_PARTITION_VIS_LEVEL, *AvGetViewPoint(), nullptr,
                              nullptr, &s_cellMarks);
        query = int32_t(++s_partition.m_queryStamp);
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
    for (uint32_t i = 0; i < s_frameModels.Count(); ++i)
        s_frameModels[i] = HandleFromRec<HGrModel>(HandleDuplicate(HandleToRec(s_frameModels[i])));
    out->AddArray(s_frameModels);
    return s_frameModels.Count();
}

uint32_t ManagerGetFocusAgent() {
    return ManagerFindAgent(s_focusAgent) ? s_focusAgent : 0;
}
void ManagerSetFocusAgent(uint32_t agentId) {
    s_focusAgent = agentId;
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

void ManagerHideInterface() {
    if (s_interfaceDepth != 0) {
        --s_interfaceDepth;
        return;
    }
    SelectSaveAndClearTargets();
    for (CAgentView *view : s_views)
        if (view)
            view->SetFlags(AV_VIEW_FLAG_NO_INTERFACE, true);
    s_interfaceDepth = -1;
}

void ManagerShowInterface() {
    if (++s_interfaceDepth != 0)
        return;
    for (CAgentView *view : s_views)
        if (view)
            view->SetFlags(AV_VIEW_FLAG_NO_INTERFACE, false);
    SelectRestoreTargets();
}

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
void ManagerApplyFilters(CAgentView *view) {
    s_ApplyFilter(view, s_filterA, AV_VIEW_FLAG_FILTER_A);
    s_ApplyFilter(view, s_filterB, AV_VIEW_FLAG_FILTER_B);
}
