// The writer moved beside the model library; tests keep this path.
#pragma once
#include "engine/model/write/mdlcollwrite.h"
