// Stand-ins of the agent view's character and cut-scene calls (recorded;
// see msnbrecord.h).
#pragma once
#include <cstdint>

#include "engine/sound/sndmain.h"

// Agent view. Agents the test gave a view (MsnNbAddView) answer positions
// and heights.
bool AvHasView(uint32_t agent);
void AvGetPosition(float out[3], uint32_t agent);
float AvGetHeight(uint32_t agent);
void AvCinematicBegin();
void AvCinematicEnd();
void AvCharAnimate(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset);
void AvCharAnimateLoopEnd(uint32_t agent);
void AvCharDeformerStart(uint32_t agent, uint32_t sequence, uint32_t mode);
void AvCharDeformerStop(uint32_t agent, uint32_t sequence);
void AvCharDeformerSetPosition(uint32_t agent, uint32_t sequence, float fraction);
void AvCharAttachSound(uint32_t agent, HSound sound);
void AvCharDetachSounds(uint32_t agent);
void AvCharSetAlpha(uint32_t agent, float opacity, uint32_t ms);
void AvCharHideHeldItems(uint32_t agent, uint32_t hide);

// Test controls.
void MsnNbAddView(uint32_t agent, const float position[3], float height);
// The sound last attached to the agent's view, null when none.
HSound MsnNbAttachedSound(uint32_t agent);
void MsnNbCineReset();
