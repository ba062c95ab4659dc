// Services of neighbouring subsystems that the login client calls.
#pragma once
#include <cstdint>

// Graphics core: a performance counter over a period.
#include "engine/gr/grperf.h"

struct MsgConn;
