// Environments made in place for tests of the environment runtime: the
// global record starts from the built-in defaults and a builder fills the
// rest (records, tags, file names) before the names are interned and the
// object is finished for the map, as a load finishes an imported one.
#pragma once

#include "engine/map/environment/env.h"

#include <functional>
#include <vector>

// Fills env; false refuses it. File references may point at the builder's
// own strings.
using EnvTestBuilder = std::function<bool(CEnvironment *env)>;

// Null when the builder refuses (nothing is left behind).
CEnvironment *EnvTestMake(const MapRect &rect, EnvTestBuilder build, CTerrain *terrain, CMapWater *water);

// A positioned record appended to envArray with the global record's settings
// under the given shape and flags.
EnvRecord *EnvTestAddCircle(CEnvironment *env, MathVec2 centre, float innerRadius, float outerRadius, uint32_t flags);
// The outline's centre and outer radius are fitted around its points;
// fadeDistance 0 gives full weight everywhere inside.
EnvRecord *EnvTestAddPolygon(CEnvironment *env, const std::vector<MathVec2> &outline, float fadeDistance,
                             uint32_t flags);
