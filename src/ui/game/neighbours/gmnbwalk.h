// Stand-ins, recorded with NbRecord, of the walker and of skill use until
// they land: the calls the game view makes. A stand-in walker takes no key
// (key presses are not recorded).
#pragma once
#include <cstdint>

void GmWalkSetPlayer(uint32_t player);
void GmWalkReset();
void GmWalkSetDoubleTap(uint32_t on);
void GmWalkKeyDown(uint32_t key, uint32_t *taken);
void GmWalkKeyUp(uint32_t key, uint32_t *taken);
void GmWalkRegisterKeys(uint32_t frame);
void GmWalkTick(float seconds);
void GmWalkSetAnalog(float x, float y);
void GmWalkClickGround(const float point[2]);
void GmWalkBothButtons();
void GmWalkMouseMove(const float point[2]);
void GmWalkButtons(uint32_t buttons, uint32_t down);
void GmWalkLeftUp();
void GmWalkCancel();

uint32_t GmSkillUse(uint32_t agent, uint32_t hotKey);
