// Name tags, speech bubbles and party markers register here; once per
// rendered frame the game view runs AtAvoidUpdate, which places each of them
// over its agent and raises overlapping ones so that they stack.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhash.h"
#include "ui/game/agenttext/atbase.h"

class AtAvoid : public AtBase {
public:
    explicit AtAvoid(FrameId frame);
    ~AtAvoid() override;

    FrameId m_key;         // registry key: the floater's frame
    THashLink m_hashLink;  // registry: full list (registration order) and slot list
};

// Sets up the registry on the first call; asserts no floater is alive.
void AtAvoidInitialize();
// Deletes every registered floater's object.
void AtAvoidDestroyAll();
// The per-frame pass: layout, sort by vertical centre, raise overlaps.
void AtAvoidUpdate();
// The registered floater of a frame, or null.
AtAvoid *AtAvoidFind(FrameId frame);
// Live AtAvoid objects.
uint32_t AtAvoidCount();
