// The current map's environment made again by a builder,
// so that frame tests draw and reflect with the real environment, sky and
// water under settings of their own.
#pragma once

#include "engine/map/testsupport/envbuild.h"

// Replaces the current map's environment with one whose records the builder
// fills (its global record starts from the built-in defaults); the map's
// water and terrain are handed to it as a map load does.
void MapTestUseEnvironment(EnvTestBuilder build);
