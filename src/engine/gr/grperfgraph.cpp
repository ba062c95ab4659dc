/*
 * Keeps the description and latest values of performance graphs and passes them to the driver.
 * Creation copies names and colors into one object that a handle then holds; adding values stores
 * them there and queues a command with the object's id, and that id serves to query the
 * description and set the toggles. The command and the query point into the object, so those
 * pointers are good only while it lives.
 */
#include "engine/gr/grperfgraph.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"

namespace {

// The toggles share one 32-bit mask, one bit for each.
constexpr uint32_t PERF_GRAPH_TOGGLES = 32;

CGrPerfGraph *GraphFromHandle(HGrPerfGraph graph) {
    return static_cast<CGrPerfGraph *>(
        GrIdObjectFromHandle(HandleToRec(graph), HANDLE_KEY_GRPERFGRAPH, DDI_ID_PERF_GRAPH));
}

}  // namespace

CGrPerfGraph *IGrPerfGraphCreate(const char16_t *title, uint32_t seriesCount, const char16_t *const *seriesNames,
                                 const uint32_t *seriesColors, const float range[2], uint32_t toggleCount,
                                 const char16_t *const *toggleNames) {
    if (!title || !seriesCount || !seriesNames || !seriesColors || toggleCount > PERF_GRAPH_TOGGLES ||
        (toggleCount && !toggleNames)) {
        LogMsgA(2, "Performance graph refused: missing title or series, or %u toggles.\n", toggleCount);
        return nullptr;
    }
    // Checked before the object is made, so a refusal has nothing to free. A null toggle name, by
    // contrast, becomes an empty one.
    for (uint32_t i = 0; i < seriesCount; ++i)
        if (!seriesNames[i])
            return nullptr;
    auto *graph = new CGrPerfGraph;
    graph->m_title = title;
    for (uint32_t i = 0; i < seriesCount; ++i) {
        graph->m_seriesNames.emplace_back(seriesNames[i]);
        graph->m_seriesColors.push_back(seriesColors[i]);
    }
    // Pointers are taken only after every name is in place: growing the vector moves the strings,
    // and a short string may keep its text inside itself, so earlier pointers would dangle.
    for (const auto &name : graph->m_seriesNames)
        graph->m_seriesNamePtrs.push_back(name.c_str());
    for (uint32_t i = 0; i < toggleCount; ++i)
        graph->m_toggleNames.emplace_back(toggleNames[i] ? toggleNames[i] : u"");
    for (const auto &name : graph->m_toggleNames)
        graph->m_toggleNamePtrs.push_back(name.c_str());
    graph->m_range[0] = range ? range[0] : 0.0f;
    graph->m_range[1] = range ? range[1] : 0.0f;
    // This size decides how many floats later calls read from the caller's array.
    graph->m_values.assign(seriesCount, 0.0f);
    GrIdObjectAddRef(graph);
    return graph;
}

HGrPerfGraph GrPerfGraphCreate(const char16_t *title, uint32_t seriesCount, const char16_t *const *seriesNames,
                               const uint32_t *seriesColors, const float range[2], uint32_t toggleCount,
                               const char16_t *const *toggleNames) {
    CGrPerfGraph *graph =
        IGrPerfGraphCreate(title, seriesCount, seriesNames, seriesColors, range, toggleCount, toggleNames);
    if (!graph)
        return nullptr;
    HandleRec *rec = HandleCreate(graph, "HGrPerfGraph", HANDLE_KEY_GRPERFGRAPH, nullptr, nullptr);
    GrIdObjectRelease(graph);  // the handle holds it now
    return HandleFromRec<HGrPerfGraph>(rec);
}

void GrPerfGraphDestroy(HGrPerfGraph graph) {
    HandleClose(HandleToRec(graph));
}

void IGrPerfGraphAddValues(CGrPerfGraph *graph, const float *values) {
    for (size_t i = 0; i < graph->m_values.size(); ++i)
        graph->m_values[i] = values[i];
    uint32_t device = GrDeviceGetDefaultId();
    ASSERT(device != DDI_INVALID_ID);
    auto *cmd = static_cast<DdiCmdPerfGraph *>(GrDeviceQueueAlloc(device, 2, sizeof(DdiCmdPerfGraph)));
    if (!cmd)
        return;
    cmd->hdr.type = DDI_CMD_PERF_GRAPH;
    cmd->graphId = graph->m_id;
    // A pointer into the graph, not a copy: the caller's array may go after the call, but m_values
    // must keep its storage until the command is consumed.
    cmd->values = graph->m_values.data();
}

void GrPerfGraphAddValues(HGrPerfGraph graph, const float *values) {
    IGrPerfGraphAddValues(GraphFromHandle(graph), values);
}

void GrPerfGraphQuery(uint32_t graphId, GrPerfGraphInfo *info) {
    *info = GrPerfGraphInfo{};
    // The result is cleared first, so an unknown id leaves zero counts and null pointers.
    GrIdObject *obj = GrIdObjectPeek(DDI_ID_PERF_GRAPH, graphId);
    if (!obj)
        return;
    auto *graph = static_cast<CGrPerfGraph *>(obj);
    info->title = graph->m_title.c_str();
    info->seriesCount = uint32_t(graph->m_seriesNames.size());
    info->seriesNames = graph->m_seriesNamePtrs.data();
    info->seriesColors = graph->m_seriesColors.data();
    info->range[0] = graph->m_range[0];
    info->range[1] = graph->m_range[1];
    info->toggleCount = uint32_t(graph->m_toggleNames.size());
    info->toggleNames = graph->m_toggleNamePtrs.data();
    info->toggles = graph->m_toggles;
}

void GrPerfGraphSetToggles(uint32_t graphId, uint32_t toggles) {
    // The lookup is used without a null test, so the id must belong to a live graph.
    static_cast<CGrPerfGraph *>(GrIdObjectFromId(DDI_ID_PERF_GRAPH, graphId))->m_toggles = toggles;
}
