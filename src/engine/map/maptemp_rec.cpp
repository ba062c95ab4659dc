// Temporary: the visibility module's margin setter, until it lands.
#include "engine/map/mapapi.h"

namespace {
float s_margin = 240.0f;
}

float MapRecTempMargin();  // what the tests read back

void MapVisSetMargin(float margin) {
    s_margin = margin;
}

float MapRecTempMargin() {
    return s_margin;
}
