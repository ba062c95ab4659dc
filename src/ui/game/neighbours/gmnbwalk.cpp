/*
 * Records walker and skill calls by name and arguments and moves nothing; no state is kept between
 * calls. Key, tick, key registration and mouse-move calls leave no record.
 */
#include "ui/game/neighbours/gmnbwalk.h"

#include "main/neighbours/nbrecord.h"

void GmWalkSetPlayer(uint32_t player) {
    NbRecord("GmWalkSetPlayer(%u)", player);
}

void GmWalkReset() {
    NbRecord("GmWalkReset");
}

void GmWalkSetDoubleTap(uint32_t on) {
    NbRecord("GmWalkSetDoubleTap(%u)", on);
}

// Writing 0 through taken tells the caller that the key was not consumed; the pointer is written
// without a test, so it must be valid.
void GmWalkKeyDown(uint32_t, uint32_t *taken) {
    *taken = 0;
}

void GmWalkKeyUp(uint32_t, uint32_t *taken) {
    *taken = 0;
}

void GmWalkRegisterKeys(uint32_t) {
}

void GmWalkTick(float) {
}

void GmWalkSetAnalog(float x, float y) {
    NbRecord("GmWalkSetAnalog(%g, %g)", double(x), double(y));
}

void GmWalkClickGround(const float point[2]) {
    NbRecord("GmWalkClickGround(%g, %g)", double(point[0]), double(point[1]));
}

void GmWalkBothButtons() {
    NbRecord("GmWalkBothButtons");
}

void GmWalkMouseMove(const float[2]) {
}

void GmWalkButtons(uint32_t buttons, uint32_t down) {
    NbRecord("GmWalkButtons(%u, %u)", buttons, down);
}

void GmWalkLeftUp() {
    NbRecord("GmWalkLeftUp");
}

void GmWalkCancel() {
    NbRecord("GmWalkCancel");
}

// The result is 0 whatever agent or hot key is passed.
uint32_t GmSkillUse(uint32_t agent, uint32_t hotKey) {
    NbRecord("GmSkillUse(%u, %u)", agent, hotKey);
    return 0;
}
