/*
 * Sorts received mission messages by id to the code that owns the data they change, and manages
 * the life of the tables object. Creating the tables installs one shared handler for each id in
 * the route list. When a message arrives, the handler reads its id, finds the range that holds it
 * and calls that range's owner. Resetting empties the object in place, so the pointer in the
 * mission context stays valid.
 */
#include "mission/cli/msclitables.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "mission/cli/msclimsg.h"

namespace {

// Both ends are inclusive. The ranges do not overlap, so their order in the list does not matter.
struct Route {
    uint32_t first, last;
    void (*proc)(uint32_t id, const void *record);
};

// Which owner takes which received ids.
const Route s_routes[] = {
    {372, 372, MissionCliGameOnMsg},       {373, 383, MissionCliTournamentOnMsg},
    {384, 385, MissionCliClockOnMsg},      {389, 393, MissionCliClockOnMsg},
    {394, 396, MissionCliConfigOnMsg},     {398, 398, MissionCliClockOnMsg},
    {399, 399, MissionCliGameOnMsg},       {400, 402, MissionCliClockOnMsg},
    {404, 404, MissionCliGameOnMsg},       {405, 406, MissionCliClockOnMsg},
    {407, 407, MissionCliGameOnMsg},       {408, 409, MissionCliFeatOnMsg},
    {410, 410, MissionCliClockOnMsg},      {411, 411, MissionCliGameOnMsg},
    {412, 414, MissionCliManifestOnMsg},   {415, 415, MissionCliGameOnMsg},
    {416, 418, MissionCliClockOnMsg},      {419, 420, MissionCliObserveOnMsg},
    {421, 421, MissionCliManifestOnMsg},   {422, 425, MissionCliProgressOnMsg},
    {426, 427, MissionCliGameOnMsg},       {428, 431, MissionCliScoreOnMsg},
    {432, 433, MissionCliClockOnMsg},      {434, 436, MissionCliTeamOnMsg},
    {437, 437, MissionCliClockOnMsg},      {439, 439, MissionCliClockOnMsg},
};

void OnMsg(const void *record) {
    uint32_t id;
    // The id is the first four bytes of the record. The owner still gets the whole record, id
    // included.
    memcpy(&id, record, 4);
    for (const Route &r : s_routes) {
        if (id >= r.first && id <= r.last) {
            r.proc(id, record);
            return;
        }
    }
}

}  // namespace

MissionCliTables *MissionCliTablesCreate() {
    MissionCliTablesInstallHandlers();
    return new MissionCliTables;
}

void MissionCliTablesDestroy(MissionCliTables *tables) {
    delete tables;
}

void MissionCliTablesReset(MissionCliTables *t) {
    t->clock.reset();
    for (auto &bar : t->bars)
        bar.reset();
    t->text.clear();
    t->feats.clear();
    // byKey holds plain pointers to records the two lists own, so all three are emptied together.
    t->observeTable.pending.clear();
    t->observeTable.published.clear();
    t->observeTable.byKey.clear();
    MissionCliTournamentClear(t);
    for (auto &buffer : t->manifestBuffers)
        buffer.clear();
    // These are the same values as the field initialisers.
    t->manifestPhase = MANIFEST_PHASE_NONE;
    t->manifestType = MANIFEST_TYPES;
    t->manifestMission = MISSIONS;
    t->manifestValue = 0;
    t->manifestQueue.clear();
    t->skillIconFiles.clear();
    t->skillIconSet.clear();
    t->scores.clear();
    // teams does not own its entries, teamsByParty does, so neither may outlive the other's
    // clearing.
    t->teams.clear();
    t->teamsByParty.clear();
}

MissionCliTables *MissionCliTablesGet() {
    MissionCliTables *t = MissionCliContextGet()->tables;
    ASSERTMSG(t, "tables");
    return t;
}

void MissionCliTablesInstallHandlers() {
    for (const Route &r : s_routes) {
        for (uint32_t id = r.first; id <= r.last; ++id)
            MissionCliMsgSetHandler(id, OnMsg);
    }
}
