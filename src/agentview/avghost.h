// Ghosts: effect models placed in the world for a while. A spell effect at a
// point, an aura following an agent, a beam between two agents, a water
// splash kept on the water surface, a cursor or a map flag. A ghost plays a
// sequence, lives for its duration (or its sequence's length), fades out
// through its model's own fade time and is destroyed; triggers drive the
// ending.
#pragma once
#include <cstdint>

#include "agentview/avtrigger.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllist.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrModel);

inline constexpr uint32_t GHOST_FLAG_CENTER_ON_BODY = 0x1;  // agent positions raised to mid-body
inline constexpr uint32_t GHOST_FLAG_NO_PRELOAD = 0x2;      // do not wait for the file's preload
inline constexpr uint32_t GHOST_FLAG_CONTROLLED = 0x4;      // model creation flags 10 instead of 2
inline constexpr uint32_t GHOST_FLAG_WATER_EFFECT = 0x8;    // on the water surface, the agent's water effect
inline constexpr uint32_t GHOST_FLAG_FADING = 0x10;         // destruction started
inline constexpr uint32_t GHOST_FLAG_BEAM = 0x20;           // from the source agent to the target agent
inline constexpr uint32_t GHOST_FLAG_MOVED = 0x40;          // placed again at the next update
inline constexpr uint32_t GHOST_FLAG_FOLLOW_AGENT = 0x80;
inline constexpr uint32_t GHOST_FLAG_FACE_TARGET = 0x100;

// Waits on a sequence-change trigger; payload word 0 is the sequence id.
inline constexpr uint32_t ACTION_GHOST_CHANGE_SEQUENCE = 28;

// Ghosts end on their own: duration +infinity lives until destroyed.
inline constexpr float GHOST_FOREVER = __builtin_inff();

struct AvGhost;
using GhostCallback = void (*)(AvGhost *ghost);

struct AvGhost {
    AvGhost() : triggers(LIST_LINK_OFFSET(IAgentView::CTrigger, m_viewLink)) {}

    uint32_t sourceAgent = 0;     // followed with GHOST_FLAG_FOLLOW_AGENT
    uint32_t actionPointKey = 0;  // point of the source's model, 0 its position
    GhostCallback callback = nullptr;  // when destruction starts
    float facing[2] = {1, 0};
    uint32_t flags = 0;
    HModel model = nullptr;
    uint32_t targetAgent = 0;  // the beam's other end, or the agent faced
    float position[3] = {};
    TList<IAgentView::CTrigger> triggers;
    TLink link;  // active, dead or free list
};

// Null while the file is still loading (unless GHOST_FLAG_NO_PRELOAD), or
// for flags that cannot go together.
AvGhost *GhostCreateFromFile(const char16_t *path, uint32_t sequenceId, float duration, const float position[3],
                             uint32_t flags);
// The ghost takes its own handle of the model.
AvGhost *GhostCreateFromModel(HModel model, uint32_t sequenceId, float duration, const float position[3],
                              uint32_t flags);
AvGhost *GhostCreateOnAgent(HModel model, uint32_t sequenceId, float duration, uint32_t agentId, uint32_t flags);
// Immediately: the ghost goes to the dead list and is reused from the next
// frame on. A ghost that is not active any more is left alone.
void GhostDestroy(AvGhost *ghost);
// Starts its destruction after the delay (its model's fade follows).
void GhostDestroyAfter(AvGhost *ghost, float delay);
void GhostAttachToAgent(AvGhost *ghost, uint32_t agentId);
void GhostSetBeamTarget(AvGhost *ghost, uint32_t agentId);
void GhostSetFaceTarget(AvGhost *ghost, uint32_t agentId);
void GhostSetFacing(AvGhost *ghost, float x, float y);
void GhostSetScale(AvGhost *ghost, float scale);
void GhostSetSequence(AvGhost *ghost, uint32_t sequenceId);
void GhostSetTeamColor(AvGhost *ghost, uint32_t teamColor);
void GhostSetCallback(AvGhost *ghost, GhostCallback callback);
// Starts the sequence on the ghost's model after the delay, unless the ghost
// goes first.
void GhostQueueSequence(AvGhost *ghost, float delay, uint32_t sequenceId);
AvGhost *GhostFindWaterEffect(uint32_t agentId);

// Frees last frame's dead ghosts for reuse and updates every active one,
// appending their graphics models; true when models were added.
bool GhostUpdateAll(float seconds, TArray<HGrModel> *models);
void GhostShutdown();

// The active ghosts, oldest first.
AvGhost *GhostGetFirst();
AvGhost *GhostGetNext(const AvGhost *ghost);
uint32_t GhostGetActiveCount();
