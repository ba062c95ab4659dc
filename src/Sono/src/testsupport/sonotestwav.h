// The writer moved beside the sound library; tests keep this path.
#pragma once
#include "Sono/src/write/sonowavwrite.h"
