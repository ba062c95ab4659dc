#include "ui/game/agenttext/atavoid.h"

AtAvoid::AtAvoid(FrameId frame) : AtBase(frame), m_key(frame) {}
AtAvoid::~AtAvoid() = default;
void AtAvoidInitialize() {}
void AtAvoidDestroyAll() {}
void AtAvoidUpdate() {}
uint32_t AtAvoidCount() {
    return 0;
}
