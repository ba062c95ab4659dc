#include "agentview/avmap.h"

#include "base/rtl/rtllog.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "mission/cli/mscliapi.h"

namespace {
uint32_t s_mapKind = MISSION_MAPS;
const ConstMission *s_mission = nullptr;
}  // namespace

void AvMapLoad() {
    const uint32_t kind = MissionCliGetMap();
    s_mapKind = kind == MISSION_MAP_OUTPOST || kind == MISSION_MAP_GAME ? kind : MISSION_MAPS;
    // The mission id comes from the server; "none" (and anything past the
    // table) leaves the views without a record.
    const uint32_t id = MissionCliGetMissionId();
    s_mission = id < MISSIONS ? &ConstMissionGetClientData(id) : nullptr;
    if (!s_mission && id != MISSIONS)
        LogMsgA(2, "Agent view: mission %u has no client data", id);
}

void AvMapUnload() {
    s_mapKind = MISSION_MAPS;
    s_mission = nullptr;
}

uint32_t AvMapGetKind() {
    return s_mapKind;
}

uint32_t AvMapGetMissionFlags() {
    return s_mission ? s_mission->flags : 0;
}

uint32_t AvMapGetMissionValue() {
    return s_mission ? s_mission->loadingArt : 0;
}
