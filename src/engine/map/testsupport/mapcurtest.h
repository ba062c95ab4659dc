// Map files for the current-map tests and what the tests read back of the
// element objects.
//
// A current map made by hand for query tests: a map record holding the
// stand-in element objects over a world rectangle, put in the map slot of
// the calling context for the fixture's lifetime. The stand-ins' settings
// (height field, props, obstacles) apply to objects made after they are set:
// set them first, then call Install.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/map/mapint.h"

// A bloated map file named fileName, its stripped form, and a bloated stream
// that no longer loads (what an old client left behind).
std::vector<uint8_t> MapCurTestBloated(const char16_t *fileName);
std::vector<uint8_t> MapCurTestStripped(const char16_t *fileName);
std::vector<uint8_t> MapCurTestStale(const char16_t *fileName);
// What bloating the stripped bytes as file id gives.
std::vector<uint8_t> MapCurTestBloatOf(uint32_t fileId, const std::vector<uint8_t> &stripped);
// True for a map made from the files above (not the default map).
bool MapCurTestIsFileMap(const CMapData *map);
// Makes every map load fail while bloating still works.
void MapCurTestSetLoadsFail(bool fail);
// Element objects alive.
uint32_t MapCurTestLiveObjects();
// The cut-scene calls made on the elements since the last reset.
std::vector<std::string> MapCurTestElementCalls();
void MapCurTestReset();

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
