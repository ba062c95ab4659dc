// The graphics side of map lights, as the light tests and fuzz target see it.
#pragma once

#include <cstddef>

// Lights of the default zone (ranged or not, the zone keeps them in its list
// while it has no partition).
size_t MapLightTestZoneLights();
