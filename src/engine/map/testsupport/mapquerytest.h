// A current map made by hand for query tests: a map record holding a default
// terrain, a path with one ground plane over the rectangle (replace it with
// MapTestSetPath, mappathtest.h) and default element objects over a world
// rectangle, put in the map slot of the calling context for the fixture's
// lifetime; shape the terrain after Install (mapterraintest.h).
#pragma once

#include "engine/map/mapint.h"

class CMapTestCurrent {
public:
    CMapTestCurrent() = default;
    ~CMapTestCurrent() { Remove(); }
    CMapTestCurrent(const CMapTestCurrent &) = delete;
    CMapTestCurrent &operator=(const CMapTestCurrent &) = delete;

    // Makes the map (terrain, path, path engine, props, sight) and makes it
    // current; a map installed before is removed first.
    CMapData *Install(const MapRect &rect);
    // Destroys the map and restores what the slot held before.
    void Remove();
    CMapData *Get() const { return m_map; }

private:
    CMapData *m_map = nullptr;
    void *m_previous = nullptr;
};
