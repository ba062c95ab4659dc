// Stand-in of the Environment chunk importer until it lands. It takes the
// stand-in chunks the map-file writer makes (refusing data that does not
// begin with the environment's tag word) and returns an environment whose
// global record holds the built-in defaults over every group; a test fills
// the rest through a builder, which the importer runs on the new object
// before it acquires the shared file names the records point at.
#pragma once

#include "engine/map/environment/env.h"

#include <functional>
#include <string>
#include <vector>

CEnvironment *EnvDataImport(uint32_t bytes, const void *data, const char16_t *fileNames);

// ---------------------------------------------------------------------------
// Test controls.

// Fills env (global settings, records, tags); false fails the import. File
// references may point at the builder's own strings.
using MapNbEnvBuilder = std::function<bool(CEnvironment *env)>;
struct MapNbEnvSettings {
    MapNbEnvBuilder build;
    bool failImports = false;
    bool record = true;
};
MapNbEnvSettings &MapNbEnvGetSettings();
// "EnvDataImport <bytes>" per call since the last reset.
std::vector<std::string> MapNbEnvRecords();
void MapNbEnvReset();

// Builder helpers: a positioned record appended to envArray with the global
// record's settings under the given shape and flags.
EnvRecord *MapNbEnvAddCircle(CEnvironment *env, MathVec2 centre, float innerRadius, float outerRadius,
                             uint32_t flags);
// The outline's centre and outer radius are fitted around its points;
// fadeDistance 0 gives full weight everywhere inside.
EnvRecord *MapNbEnvAddPolygon(CEnvironment *env, const std::vector<MathVec2> &outline, float fadeDistance,
                              uint32_t flags);
