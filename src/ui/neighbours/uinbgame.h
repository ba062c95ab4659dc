// Stand-ins, recorded with NbRecord, of the subsystems the shell calls that
// are not built yet: the game screen, the agent view, model impostors and
// effects.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Game screen: asks the game screen for the values behind a numeric preference.
void GmPrefGetSkillListValues(uint32_t pref, uint32_t *a, uint32_t *b);

// Agent view: the controlled player's composite: cleared on leaving the game.
void AvClearControlledComposite();

// Login client: the latency samples (current, average of the recent
// non-zero ones) and the server's CPU report; 0 until they land.
void GcApiGetLatency(uint32_t *current, uint32_t *average);
void GcApiGetServerCpu(float *fraction);
// Test control: the load the server reports (0 until set).
void GcApiSetServerCpu(float fraction);
// Platform layer: the application name of its own messages (recorded).
void OsSetAppName(const char *name, bool flag);

// Mission client: resets the game libraries when a game was joined.
void MsCliResetGame();
// The current map's location value (the character summary's location code).
uint32_t MsCliGetLocationValue();
// Font caches.
void FontFlushCaches();

// NPC services: true when the first item's name (item message 72, into a
// UTF-16 array) sorts after the second's, compared over the shorter length.
bool AcctNameItemCompare(FrameId a, FrameId b);

