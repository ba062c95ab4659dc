// The navigation-mesh library is not shipped with this client, so its wrapper
// never holds a library, an interface or a mesh: creating looks for nothing,
// a load keeps the element's bytes unread and succeeds without a mesh, and
// every query answers as off the mesh. The map then uses its own path data.
#include "engine/map/pathengine/peapi.h"

#include "base/os/exe/errdump/ederror.h"

struct PathEngineWrapper {
    // What a loaded library would fill in; all stay null here.
    void *iface;
    void *mesh;
    void *shape;
    void *errorHandler;
    void *module;
    void *entry;
};

PathEngineWrapper *PathEngineCreate() {
    return new PathEngineWrapper{};
}

PathEngineWrapper *PathEngineLoad(uint32_t bytes, const void *data) {
    // Without the library there is nothing to hand the mesh to.
    (void)bytes;
    (void)data;
    return PathEngineCreate();
}

void PathEngineDestroy(PathEngineWrapper *wrapper) {
    if (!wrapper)
        return;
    // An empty wrapper holds no library objects to release.
    delete wrapper;
}

bool PathEngineHasMesh(const PathEngineWrapper *wrapper) {
    return wrapper && wrapper->mesh;
}

bool PathEngineAltitude(const PathEngineWrapper *wrapper, float, float, float *altitude) {
    ASSERT(wrapper);
    if (altitude)
        *altitude = 0;
    return false;
}

void PathEngineFindPath(const PathEngineWrapper *wrapper, const MapPoint &, const MapPoint &, bool, uint32_t,
                        uint32_t *count, MapPathPoint *points) {
    ASSERT(wrapper);
    ASSERTMSG(count, "pathCount");
    ASSERTMSG(points, "pathArray");
    *count = 0;
}

void PathEngineMove(const PathEngineWrapper *wrapper, const MapPoint &, const MathVec2 &, bool, uint32_t maxCount,
                    uint32_t *count, MapPathPoint *points) {
    ASSERT(wrapper);
    ASSERTMSG(maxCount, "maxCount");
    ASSERTMSG(count, "pathCount");
    ASSERTMSG(points, "pathArray");
    *count = 0;
}
