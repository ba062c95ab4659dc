// Map files for the current-map tests and what the tests read back of the
// element objects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CMapData;

// A bloated map file named fileName, its stripped form, and a bloated stream
// that no longer loads (what an old client left behind).
std::vector<uint8_t> MapCurTestBloated(const char16_t *fileName);
std::vector<uint8_t> MapCurTestStripped(const char16_t *fileName);
std::vector<uint8_t> MapCurTestStale(const char16_t *fileName);
// What bloating the stripped bytes as file id gives.
std::vector<uint8_t> MapCurTestBloatOf(uint32_t fileId, const std::vector<uint8_t> &stripped);
// True for a map made from the files above (not the default map).
bool MapCurTestIsFileMap(const CMapData *map);
// A map file at stage (1 stripped, 2 bloated) whose zones element does not
// read, so neither loading nor bloating it succeeds.
std::vector<uint8_t> MapCurTestBroken(const char16_t *fileName, uint32_t stage);
// Element objects alive.
uint32_t MapCurTestLiveObjects();
