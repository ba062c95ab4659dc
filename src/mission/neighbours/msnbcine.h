// Stand-ins of the agent view's character and cut-scene calls and the sound
// manager as the cut-scene client uses them (recorded;
// see msnbrecord.h). The sound calls keep to a namespace of their own
// because the sound library has the real ones.
#pragma once
#include <cstdint>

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
void AvCharAttachSound(uint32_t agent, uintptr_t sound);
void AvCharDetachSounds(uint32_t agent);
void AvCharSetAlpha(uint32_t agent, float opacity, uint32_t ms);
void AvCharHideHeldItems(uint32_t agent, uint32_t hide);

namespace MsnNb {
using SndCallbackProc = void (*)();
uintptr_t SndPlay(const char16_t *path, uint32_t flags);
uintptr_t SndPlay3d(const char16_t *path, uint32_t flags, const float position[3]);
void SndSetVolume(uintptr_t sound, float volume);
void SndStop(uintptr_t sound, uint32_t fadeMs);
float SndGetTypeVolume(uint32_t type);
void SndSetTypeVolume(uint32_t type, float volume);
void SndSetTypeScale(uint32_t type, float scale, uint32_t ms);
void SndSetVariable(uint32_t variable, uint32_t value);
void SndRegisterCallback(uint32_t nameHash, SndCallbackProc proc);
void SndUnregisterCallback(uint32_t nameHash, SndCallbackProc proc);
// Test control: fires the callback registered under the hash.
void SndFireCallback(uint32_t nameHash);
}  // namespace MsnNb

// Test controls.
void MsnNbAddView(uint32_t agent, const float position[3], float height);
void MsnNbCineReset();
