// Stand-ins for what the character effect queue calls of parts not built
// yet: agent sounds, music, selection and the character client's held
// items. Each records its call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HSound);
class CCharView;

// Sounds.
// The scripted sound of a hit sound class, struck material bits and an
// attack outcome.
void AvPlayScriptedSound(uint32_t a, uint32_t b, uint32_t c, const float point[3], bool controlled);
// The agent sounds' impact of a blow: the attacker's model and impact
// class, the struck material bits, the point, the distance scale, the two
// flags (heavy hit, killing blow) and the controlled-agent priority.
void AvPlayImpactSound(HModel model, uint32_t impactClass, uint32_t targets, const float point[3],
                       float distanceScale, bool flagA, bool flagB, bool controlled);
// The model's sound of a general key index; none without a model or file.
HSound AvPlayModelSound(HModel model, uint32_t key, const float position[3], bool controlled);
void AvMusicCombatAction();

// Selection.
void SelectOnViewDestroyed(uint32_t agentId, bool wasCharacter);
void SelectRefresh();

// The character client's held items.
uint32_t CharCliAgentGetHeldItem(uint32_t agentId, uint32_t hand);

std::vector<std::string> AvNbEffectRecords();
void AvNbEffectReset();
// Test setting: the held items the character client reports.
void AvNbEffectSetHeldItem(uint32_t hand, uint32_t itemId);
