// The game screen's small API for other screens: camera settings, text
// display time, item-type and mission-location texts, and whether the
// player may take the view of an agent or another player.
#pragma once
#include <cstdint>

// Display time and item-type texts live with the skill texts.
#include "ui/game/skills/gmskhelpers.h"

void GmSetCameraFov(float degrees);
void GmSetCameraRotateSpeed(float speed);
// The camera's view from a ground point (x, y) looking along yaw.
void GmCamGetViewFromPoint(const float point[2], float yaw, float outEye[3], float outTarget[3]);
// Value pairs of a list kind; (null, 0) for a kind without a table.
void GmGetOrderTable(uint32_t kind, const uint32_t **outPairs, uint32_t *outCount);
// The location type of a mission for map icons; 10 = locked.
uint32_t GmMissionGetLocationType(uint32_t mission);
// The skill's description over attribute ranks 0..12 (0..15 for a title
// skill), concise (non-zero) or full.
const char16_t *GmSkillGetDescriptionForRanks(uint32_t skill, uint32_t concise);
bool GmCanFocusAgent(uint32_t agent);
bool GmCanFocusPlayer(uint32_t playerId);
// Lists the player among the recent ones of `kind` (3 joined the party,
// 4 traded) under the plain character name.
void GmFriendNoteRecent(uint32_t playerId, uint32_t kind);
