// Stand-ins for the agent view, models and sound calls the character client
// makes until those subsystems are built. Each records its call as one line
// ("AvSetPart 5 7 123") so tests can check what the character client asked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Agent view.
void AvSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);
void AvRefreshModel(uint32_t agent);
void AvSetAura(uint32_t agent, uint32_t aura, uint32_t on);
void AvSetPart(uint32_t agent, uint32_t part, uint32_t item);
void AvClearPart(uint32_t agent, uint32_t part);
void AvSetClassOverride(uint32_t agent, uint32_t classWord);
void AvClearClassOverride(uint32_t agent);
void AvForgetAgent(uint32_t agent);
void AvCreateMonsterView(uint32_t agent, uint32_t classWord);
void AvCreatePlayerView(uint32_t agent, uint32_t classWord, uint32_t playerId);
void AvDestroyView(uint32_t agent);
void AvResetCharData(uint32_t agent);
void AvSetControlledAgent(uint32_t agent);
void AvSetRelation(uint32_t agent, uint32_t relation);
void AvSetStatus(uint32_t agent, uint32_t status);
void AvSetStatusAnimated(uint32_t agent, uint32_t status);
bool AvIsCinematicActive();
// Runs proc at once unless the test holds visual events queued
// (AvNbHoldEvents), then in order at AvNbRunEvents.
using AvCallbackProc = void (*)();
void AvQueueCallback(AvCallbackProc proc);

// Models: starts loading a model file ahead of use.
int ModelPreload(const char16_t *path);
// Sound: stops a sound of the sound list with a fade and closes its handle.
void CharNbStopSound(uintptr_t sound, uint32_t fadeMs);

// Test controls.
void AvNbHoldEvents(bool hold);
void AvNbRunEvents();
void AvNbSetCinematic(bool active);
std::vector<std::string> CharNbRecords();
// Lines that start with prefix.
std::vector<std::string> CharNbRecords(const std::string &prefix);
void CharNbReset();
// Appends one record line (used by every stand-in of this folder).
void CharNbRecord(const std::string &line);
