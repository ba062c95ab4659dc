// The writer moved beside the map library; tests keep this path.
#pragma once
#include "engine/map/write/mapzonewrite.h"
