// Temporary stand-in for the path-map builder: records its inputs and writes
// nothing. Weak, so the real builder wins when the branches meet; delete this
// file, its header and its test then.
#include "engine/map/path/pathtemp_c.h"

#include "engine/map/services/msprogress.h"

#include <cstdint>
#include <utility>

namespace {

uint32_t s_failAt = UINT32_MAX;

}  // namespace

struct PortalExtents {
    uint32_t unused;
};

std::vector<PathTempBuildCall> &PathTempBuildCalls() {
    static std::vector<PathTempBuildCall> calls;
    return calls;
}

void PathTempBuildFailAt(uint32_t map) {
    s_failAt = map;
}

__attribute__((weak)) PortalExtents *PortalExtentsCreate() {
    return new PortalExtents{};
}

__attribute__((weak)) void PortalExtentsDestroy(PortalExtents *extents) {
    delete extents;
}

__attribute__((weak)) bool PathMapBuild(uint32_t stage, uint32_t mapIndex, uint32_t segmentCount,
                                        const PathSegment *segments, uint32_t portalCount,
                                        const PathPortalInput *portals, uint32_t seedCount, const PathSeed *seeds,
                                        MsProgress *progress, PortalExtents *extents, TArray<uint8_t> *out) {
    (void)out;
    PathTempBuildCall call{stage,
                           mapIndex,
                           {segments, segments + segmentCount},
                           {portals, portals + portalCount},
                           {seeds, seeds + seedCount},
                           extents,
                           0.0f};
    if (progress && !progress->m_tasks.empty())
        call.progressSpan = progress->m_tasks.back().end - progress->m_tasks.back().start;
    PathTempBuildCalls().push_back(std::move(call));
    return mapIndex != s_failAt;
}
