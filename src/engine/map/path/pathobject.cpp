// The path object: the map's static path data plus the working state of
// searches and lookups. The per-plane and per-trapezoid arrays exist only once
// data is loaded; a path made without data answers every query with nothing.
#include "engine/map/path/pathint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"

namespace {

constexpr uint32_t PATH_NODE_CACHE_RESERVE = 512;

}  // namespace

CPath *PathObjectCreate(CPathStaticData *data) {
    ASSERTMSG(data, "staticData");
    CPath *path = new CPath;
    path->staticData = data;
    SparePoolInit(&path->nodePool);
    path->allocatedNodes.SetChunk(64);
    path->crossings.SetChunk(10);
    path->walkStack.SetChunk(64);
    return path;
}

void PathObjectSizeArrays(CPath *path) {
    const CPathStaticData *data = path->staticData;
    path->planeFlags.SetCountExact(data->map.Count());
    for (uint32_t i = 0; i < path->planeFlags.Count(); ++i)
        path->planeFlags[i] = 0;
    path->nodeTable.SetCountExact(data->trapezoidCount);
    for (uint32_t i = 0; i < path->nodeTable.Count(); ++i)
        path->nodeTable[i] = nullptr;
    IdCacheReserve(&path->nodeCache, PATH_NODE_CACHE_RESERVE);
}

void PathObjectDestroy(CPath *path) {
    if (!path)
        return;
    HandleCloseSafe(HandleToRec(path->debugModel));
    path->debugModel = nullptr;
    if (path->staticData)
        PathStaticDataDestroy(path->staticData);
    path->staticData = nullptr;
    SparePoolFreeAll(&path->nodePool);
    delete path;
}
