// The automatic-target options as the game screen last set them (0 off):
// A picks foes in combat, B objects and animals out of it.
#pragma once
#include <cstdint>

uint32_t SelectGetAutoOptionA();
uint32_t SelectGetAutoOptionB();
