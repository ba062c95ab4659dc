// Stand-ins for what the character effect queue calls of parts not built
// yet: hit reactions and impact sounds, music, attached and effect models,
// selection, composite slots and the character client's held items. Each
// records its call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HModel);
class CCharView;

// Sounds.
void AvPlayImpactSound(uint32_t hitSoundClass, uint32_t slot, uint32_t outcome, const float position[3]);
// The agent sounds' impact of a blow: the attacker's model and impact
// class, the struck material bits, the point, the distance scale, the two
// flags (heavy hit, killing blow) and the controlled-agent priority.
void AvPlayImpactSound(HModel model, uint32_t impactClass, uint32_t targets, const float point[3],
                       float distanceScale, bool flagA, bool flagB, bool controlled);
void AvPlayModelSound(HModel model, uint32_t key, const float position[3], bool controlled);
void AvMusicCombatAction();

// Attached and effect models.
void CharViewAttachModel(CCharView *view, uint32_t fileRef, uint32_t linkType, uint32_t key, float scale);
void CharViewAddEffectModel(CCharView *view, uint32_t fileRef, uint32_t mode, uint32_t ghostFlags,
                            uint32_t followAgent);
// An effect model of the owner standing at a point (a pending ghost with
// the mode and ghost flags, submitted).
void CharViewAddEffectModelAt(CCharView *owner, uint32_t fileRef, const float point[3], uint32_t mode,
                              uint32_t ghostFlags);
void AddPointEffectModel(uint32_t fileRef, const float point[3], uint32_t plane, float seconds, uint32_t extra,
                         uint32_t mode);

// Selection.
void SelectOnViewDestroyed(uint32_t agentId, bool wasCharacter);
void SelectRefresh();

// Composite slots and the character client's held items.
void CharViewEmptyCompositeSlot(CCharView *view, uint32_t slot);
uint32_t CharCliAgentGetHeldItem(uint32_t agentId, uint32_t hand);

std::vector<std::string> AvNbEffectRecords();
void AvNbEffectReset();
// Test setting: the held items the character client reports.
void AvNbEffectSetHeldItem(uint32_t hand, uint32_t itemId);
