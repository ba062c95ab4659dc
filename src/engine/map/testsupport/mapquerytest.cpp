/*
 * Assembles a complete map by hand and swaps it into the map slot, keeping the slot's earlier
 * value for Remove. The elements are built before the map becomes current and destroyed after it
 * stops being so.
 */
#include "engine/map/testsupport/mapquerytest.h"

#include "base/rtl/rtlprop.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/pathengine/peapi.h"
#include "engine/map/testsupport/mappathtest.h"

CMapData *CMapTestCurrent::Install(const MapRect &rect) {
    Remove();
    m_map = MapDataAlloc(MAP_TYPE_CLIENT);
    m_map->params.x0 = rect.x0;
    m_map->params.y0 = rect.y0;
    m_map->params.x1 = rect.x1;
    m_map->params.y1 = rect.y1;
    m_map->terrain = TerrainCreateDefault(rect, 0);
    m_map->path = PathCreate(m_map->params.masked, 0, nullptr);
    // Needs the params rectangle set above. On success it destroys the empty path just created; on
    // failure that path stays, so m_map->path still has an owner.
    MapTestSetPath({}, m_map);
    m_map->pathEngine = PathEngineCreate();
    m_map->props = PropsCreate(rect);
    m_map->sight = StCreateDefault(m_map->params.masked, rect);
    m_previous = PropGetValue(PROP_SLOT_MAP);
    PropSetValue(PROP_SLOT_MAP, m_map);
    return m_map;
}

void CMapTestCurrent::Remove() {
    // Makes repeated calls harmless, as when the destructor follows an explicit Remove.
    if (!m_map)
        return;
    PropSetValue(PROP_SLOT_MAP, m_previous);
    StDestroy(m_map->sight);
    PropsDestroy(m_map->props);
    PathEngineDestroy(m_map->pathEngine);
    PathDestroy(m_map->path);
    TerrainDestroy(m_map->terrain);
    MapDataFree(m_map);
    m_map = nullptr;
    m_previous = nullptr;
}
