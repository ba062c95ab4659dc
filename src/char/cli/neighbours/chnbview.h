// Stand-ins for the agent view and model calls the character client makes
// until those subsystems are built. Each records its call as one line
// ("AvSetPart 5 7 123") so tests can check what the character client asked.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/agent/agmove.h"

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
// Whether the agent has a view: the stand-in counts the views created and
// not destroyed through the calls above.
bool AvAgentExists(uint32_t agent);

// Agent values passed on to the character view.
void AvCharValue1(uint32_t agent);
void AvCharValue2(uint32_t agent);
void AvCharValue3(uint32_t agent);
void AvCharValue4(uint32_t agent, uint32_t source, uint32_t value);
void AvCharValue9(uint32_t agent);
void AvCharValue11(uint32_t agent, uint32_t value);
void AvCharValue12(uint32_t agent);
void AvCharValue13(uint32_t agent);
void AvCharValue19(uint32_t agent);
void AvCharValue20(uint32_t agent, uint32_t source, uint32_t value);
void AvCharValue29(uint32_t agent, uint32_t value);
void AvCharValue30(uint32_t agent, uint32_t value);
void AvCharValue31(uint32_t agent, uint32_t value);
void AvCharValue38(uint32_t agent, uint32_t source, uint32_t value);
void AvCharValue39(uint32_t agent, uint32_t value);
void AvCharValue41(uint32_t agent, uint32_t which, uint32_t value);
void AvCharValue46(uint32_t agent);
void AvCharValue47(uint32_t agent);
void AvCharValue49(uint32_t agent);
void AvCharValue50(uint32_t agent, uint32_t source, uint32_t value);
void AvCharValue54(uint32_t agent, uint32_t which, uint32_t value);
void AvCharValue58(uint32_t agent);
void AvCharValue59(uint32_t agent);
void AvCharValue60(uint32_t agent, uint32_t source, uint32_t value);
void AvCharValue65(uint32_t agent, uint32_t value);
void AvCharValue66(uint32_t agent, uint32_t value);
void AvCharValue72(uint32_t agent, uint32_t value);
void AvCharValue92(uint32_t agent, uint32_t value);
void AvCharLook(uint32_t agent, uint32_t value, uint32_t look1, uint32_t look0);
void AvCharLook2(uint32_t agent, uint32_t value, uint32_t look);
void AvCharLook3(uint32_t agent, uint32_t value, uint32_t look);
void AvCharLook4(uint32_t agent, uint32_t value, uint32_t look);
void AvCharLevel(uint32_t agent, uint32_t level);
void AvCharHeroLevel(uint32_t agent, uint32_t level);
void AvCharFloat16(uint32_t agent, uint32_t source, float x, uint32_t extra, uint32_t which);
void AvCharFloat33(uint32_t agent, uint32_t which, float x);
void AvCharFloat43(uint32_t agent, uint32_t which, float x);
void AvCharFloat52(uint32_t agent, uint32_t source, uint32_t mode, float x, uint32_t extra, uint32_t which);
void AvCharFloat61(uint32_t agent, float x);
void AvCharFloat62(uint32_t agent, uint32_t which, float x);
void AvCharFloat63(uint32_t agent, float x);
void AvSetPoolRates(uint32_t agent, uint32_t which, float a, float b);
void AvCharFloatPair(uint32_t agent, float a, float b);
void AvPlayPointEffect(const AgentPoint &position, uint32_t agent, uint32_t value, uint32_t c, uint32_t d);
void AvCharPlayAt(uint32_t agent, const AgentPoint &position, float x, uint32_t a, uint32_t b);
void AvGadgetPlayAt(uint32_t agent, const AgentPoint &position, float x, uint32_t a, uint32_t b);
void AvCharPair(uint32_t agent, uint32_t a, uint32_t b);
void AvGadgetPair(uint32_t agent, uint32_t a, uint32_t b);
void AvCharAttachFile(uint32_t agent, const char16_t *path, uint32_t flags);
void AvMannequinSet(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t *words,
                    const uint32_t *halves, const uint32_t *bytes);
void AvMannequinClear(uint32_t index);
void AvMannequinPlace(uint32_t index, const uint32_t position[3], uint32_t a, uint32_t b);

// Observing and the player's target.
void AvObserveMarker(uint32_t marker);
uint32_t AvSelectGetManualTarget();
void AvSelectSetManualTarget(uint32_t agent);

// Runs proc at once unless the test holds visual events queued
// (AvNbHoldEvents), then in order at AvNbRunEvents.
using AvCallbackProc = void (*)();
void AvQueueCallback(AvCallbackProc proc);

// Test controls.
void AvNbHoldEvents(bool hold);
void AvNbRunEvents();
void AvNbSetCinematic(bool active);
std::vector<std::string> CharNbRecords();
// Lines that start with prefix.
std::vector<std::string> CharNbRecords(const std::string &prefix);
void CharNbReset();
// Forgets the recorded lines only (views and settings stay).
void CharNbClearRecords();
// Appends one record line (used by every stand-in of this folder).
void CharNbRecord(const std::string &line);
