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
// Mission client: ends the mission session (recorded).
void MissionCliEndSession();
// Platform layer: the application name of its own messages (recorded).
void OsSetAppName(const char *name, bool flag);

// Mission client: the in-game travel messages and session calls in the form
// the Game frame uses them, until the mission client offers them. Recorded.
void MsCliTravelSendByKey(const uint8_t key[16], uint32_t value);                        // message 184
void MsCliTravelSendToMission(uint32_t mission, int32_t territory, uint32_t district, uint8_t language,
                              uint32_t value);                                           // message 185
void MsCliTravelSendOwnPlace(uint32_t value);                                            // message 186
void MsCliEndSession();
// Resets the game libraries when a game was joined.
void MsCliResetGame();
// The current map's location value (the character summary's location code).
uint32_t MsCliGetLocationValue();
// Chat log: ends the logging session (back to the login page).
void ChatLogClose();
// Font caches.
void FontFlushCaches();
// The controlled player's composite summary: false when there is none.
bool AvGetControlledSummary();
// Login client: stores the character summary on the login server.
void GcApiSendCharacterSummary(const char16_t *name, const uint8_t key[16], uint32_t bytes, const uint8_t *data);

// NPC services: true when the first item's name (item message 72, into a
// UTF-16 array) sorts after the second's, compared over the shorter length.
bool AcctNameItemCompare(FrameId a, FrameId b);

