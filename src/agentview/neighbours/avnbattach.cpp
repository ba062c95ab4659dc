#include "agentview/neighbours/avnbattach.h"

#include <cstdio>

#include "agentview/neighbours/avnbparts.h"
#include "engine/model/mdlapi.h"

namespace {
std::vector<std::string> s_records;
char s_ghosts[64];
uint32_t s_ghostFlags[sizeof(s_ghosts)];
uint32_t s_nextGhost = 0;
struct WaterEffect {
    uint32_t agentId;
    AvGhost *ghost;
};
std::vector<WaterEffect> s_water;
constexpr uint32_t GHOST_FLAG_WATER = 0x8;

AvGhost *s_NewGhost(uint32_t flags) {
    const uint32_t index = s_nextGhost++ % sizeof(s_ghosts);
    s_ghostFlags[index] = flags;
    return reinterpret_cast<AvGhost *>(&s_ghosts[index]);
}
uint32_t s_Index(const AvGhost *ghost) {
    return uint32_t(reinterpret_cast<const char *>(ghost) - s_ghosts);
}
void s_ForgetWater(const AvGhost *ghost) {
    std::erase_if(s_water, [ghost](const WaterEffect &w) { return w.ghost == ghost; });
}
}  // namespace

AvGhost *GhostCreateFromModel(HModel model, uint32_t sequenceId, float duration, const float position[3],
                              uint32_t flags) {
    AvNbRecordf(&s_records, "GhostCreateFromModel(key=0x%x,seq=0x%x,%g,%.1f,%.1f,%.1f,0x%x)",
                model ? ModelGetAttachKey(model) : 0, sequenceId, double(duration), double(position[0]),
                double(position[1]), double(position[2]), flags);
    return s_NewGhost(flags);
}
AvGhost *GhostCreateOnAgent(HModel model, uint32_t sequenceId, float duration, uint32_t agentId, uint32_t flags) {
    AvNbRecordf(&s_records, "GhostCreateOnAgent(key=0x%x,seq=0x%x,%g,%u,0x%x)", model ? ModelGetAttachKey(model) : 0,
                sequenceId, double(duration), agentId, flags);
    return s_NewGhost(flags);
}
void GhostAttachToAgent(AvGhost *ghost, uint32_t agentId) {
    AvNbRecordf(&s_records, "GhostAttachToAgent(%u)", agentId);
    if (s_ghostFlags[s_Index(ghost)] & GHOST_FLAG_WATER) s_water.push_back({agentId, ghost});
}
void GhostSetBeamTarget(AvGhost *, uint32_t agentId) { AvNbRecordf(&s_records, "GhostSetBeamTarget(%u)", agentId); }
void GhostSetFaceTarget(AvGhost *, uint32_t agentId) { AvNbRecordf(&s_records, "GhostSetFaceTarget(%u)", agentId); }
void GhostSetTeamColor(AvGhost *, uint32_t teamColour) { AvNbRecordf(&s_records, "GhostSetTeamColor(%u)", teamColour); }
void GhostSetScale(AvGhost *, float scale) { AvNbRecordf(&s_records, "GhostSetScale(%.3f)", double(scale)); }
void GhostDestroy(AvGhost *ghost) {
    AvNbRecordf(&s_records, "GhostDestroy(#%u)", s_Index(ghost));
    s_ForgetWater(ghost);
}
void GhostDestroyAfter(AvGhost *ghost, float delay) {
    AvNbRecordf(&s_records, "GhostDestroyAfter(#%u,%g)", s_Index(ghost), double(delay));
    s_ForgetWater(ghost);
}
void GhostSetSequence(AvGhost *ghost, uint32_t sequenceId) {
    AvNbRecordf(&s_records, "GhostSetSequence(#%u,0x%X)", s_Index(ghost), sequenceId);
}
AvGhost *GhostFindWaterEffect(uint32_t agentId) {
    AvNbRecordf(&s_records, "GhostFindWaterEffect(%u)", agentId);
    for (const WaterEffect &w : s_water)
        if (w.agentId == agentId) return w.ghost;
    return nullptr;
}

void ItemStartDrop(uint32_t itemAgentId, bool withEffect) {
    AvNbRecordf(&s_records, "ItemStartDrop(%u,%d)", itemAgentId, int(withEffect));
}

std::vector<std::string> AvNbAttachRecords() { return s_records; }
void AvNbAttachReset() {
    s_records.clear();
    s_nextGhost = 0;
    s_water.clear();
}
