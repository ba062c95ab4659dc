// The look of a character: its player or monster composite, built at
// creation and rebuilt when its appearance changes, a monster form taken
// and left, equipment put on and taken off, team colour, guild cape and
// glow, a weapon streak, a stand-alone copy for interface previews, and
// the sound flags of what each equip slot shows.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HComposite);
class CCharView;

// A character's scale lies strictly inside this range.
inline constexpr float CHAR_SCALE_MIN = 0.05f;
inline constexpr float CHAR_SCALE_MAX = 20.0f;
// Attachments of this link type stay when the appearance is rebuilt.
inline constexpr uint32_t CHAR_LINK_KEEP = 11;
// The sequence a copied appearance starts.
inline constexpr uint32_t CHAR_COPY_SEQUENCE = 0x8985FC38;

// A scale from model files or the agent's scale percent, inside the range:
// one outside it (or not a number) is logged and clamped to the nearest
// end (1.0 for not a number).
float CharScaleChecked(uint32_t agentId, float scale);
// The team colour shown (0 none): a hidden one still shows on team maps.
uint32_t CharTeamColourShown(uint32_t team, bool teamMap, bool hidden);
// Sound flags of a model's class flags (0x8 when none applies).
uint32_t CharSlotAttachFlags(uint32_t classFlags);

void BuildAppearance(CCharView *view);
// The same composite anew, keeping what the equip slots hold.
void RebuildAppearance(CCharView *view);
void TakeMonsterForm(CCharView *view, uint32_t classIndex);
void LeaveMonsterForm(CCharView *view);
void SetEquippedItem(CCharView *view, uint32_t slot, uint32_t item);
void ClearEquippedItem(CCharView *view, uint32_t slot);
void RefreshTeamColour(CCharView *view);
void SetGlow(CCharView *view, uint32_t glowId);
void StartWeaponStreak(CCharView *view, uint32_t streakClass, float seconds);
// A new model and composite of the same look (the caller closes both);
// both null when none can be made.
void CopyAppearance(CCharView *view, HModel *model, HComposite *composite);
uint32_t GetSlotAttachFlags(CCharView *view, uint32_t slot);
