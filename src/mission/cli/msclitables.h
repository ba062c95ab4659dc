// The per-instance tables of the mission client (clock, progress bars,
// collected text, feats, observable games, server settings, tournaments,
// manifests and mission versions, score timers and teams), held by the
// mission context of the current event context. Each table's owner file
// reads and changes its part; the reset empties them when the game
// connection ends.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mission/cli/mscliapi.h"
#include "mission/cli/mscliclock.h"
#include "mission/cli/msclifeat.h"
#include "mission/cli/mscliman.h"
#include "mission/cli/mscliobserve.h"
#include "mission/cli/msclitourn.h"
#include "mission/msnscore.h"
#include "mission/msnteam.h"

struct MissionClock {
    uint32_t limit;  // 0: counts up
    uint32_t time;   // start tick while running, else the frozen elapsed ms
    uint32_t flags;  // bits 0 and 1 the server's, bit 2 running
    std::u16string text;
};

struct MissionProgressBar {
    MissionCliProgress values;
    std::u16string first, second;
    bool hasFirst = false, hasSecond = false;
};

struct MissionFeatGroup {
    uint32_t a = 0, b = 0;
    std::vector<std::unique_ptr<MissionCliFeatEntry>> entries;
    uint32_t completedMs = 0;
    bool complete = false;
};

struct MissionObserveRecord {
    uint32_t key = 0;
    MissionCliObservable game{};
    std::u16string names;
};

// Observable games: pending, then published in order with a key index.
struct MissionObserveTable {
    std::vector<std::unique_ptr<MissionObserveRecord>> pending;
    std::vector<std::unique_ptr<MissionObserveRecord>> published;
    std::map<uint32_t, MissionObserveRecord *> byKey;
};

struct MissionTournamentTable {
    std::vector<std::unique_ptr<MissionCliTournament>> byId;
    uint32_t count = 0;
};

struct MissionVersions {
    uint32_t versions[MISSIONS] = {};
    uint8_t mask[MISSION_MASK_BYTES] = {};
    uint64_t resetTime = 0;
    uint32_t flags = MISSION_VERSIONS_CHANGED;
};

struct MissionScoreSlot {
    bool present = false;
    MissionCliScoreEntry entry{};
    std::u16string first, second;
};

struct MissionCliTables {
    // Mission clock, progress bars, collected text.
    std::unique_ptr<MissionClock> clock;
    std::unique_ptr<MissionProgressBar> bars[MISSION_PROGRESS_BAR_COUNT];
    std::u16string text;
    // Feats by key (a << 16 | b).
    std::map<uint32_t, MissionFeatGroup> feats;
    // Observable games: pending, then published in order with a key index.
    MissionObserveTable observeTable;
    // Server settings by narrow name.
    std::map<std::string, uint32_t> settingsFirst;
    std::map<std::string, uint32_t> settingsSecond;
    std::map<std::string, std::u16string> settingsText;
    // Tournaments: the current table and the building one (the same table
    // outside a batch), the teams, the pending matches, the notice flag.
    MissionTournamentTable tournamentTables[2];
    uint32_t tournamentCurrent = 0;
    uint32_t tournamentBuilding = 0;
    std::vector<MissionCliTournamentTeam> tournamentTeams;
    std::vector<std::unique_ptr<MissionCliTournamentMatch>> pendingMatches;
    bool tournamentNotice = false;
    // Manifests.
    std::vector<uint8_t> manifestBuffers[2];
    uint32_t manifestPhase = MANIFEST_PHASE_NONE;
    uint32_t manifestType = MANIFEST_TYPES;
    uint32_t manifestMission = MISSIONS;
    uint32_t manifestValue = 0;
    std::deque<uint32_t> manifestQueue;
    std::vector<uint32_t> skillIconFiles;
    std::unordered_set<uint32_t> skillIconSet;
    MissionVersions versions;
    // Score entries by index, teams by party id (and in arrival order).
    std::vector<MissionScoreSlot> scores;
    std::vector<std::unique_ptr<MissionCliTeam>> teamsByParty;
    std::vector<MissionCliTeam *> teams;
};

MissionCliTables *MissionCliTablesCreate();
void MissionCliTablesDestroy(MissionCliTables *tables);
// Empties every table that lives for one connection (the server settings
// and the mission versions stay).
void MissionCliTablesReset(MissionCliTables *tables);
// The tables of the current event context's mission client.
MissionCliTables *MissionCliTablesGet();
// Gives the mission protocol's handlers of the tables' messages.
void MissionCliTablesInstallHandlers();

// Message handlers of the tables' owners (record: the unpacked message).
void MissionCliClockOnMsg(uint32_t id, const void *record);
void MissionCliProgressOnMsg(uint32_t id, const void *record);
void MissionCliFeatOnMsg(uint32_t id, const void *record);
void MissionCliObserveOnMsg(uint32_t id, const void *record);
void MissionCliConfigOnMsg(uint32_t id, const void *record);
void MissionCliTournamentOnMsg(uint32_t id, const void *record);
void MissionCliManifestOnMsg(uint32_t id, const void *record);
void MissionCliScoreOnMsg(uint32_t id, const void *record);
void MissionCliTeamOnMsg(uint32_t id, const void *record);
void MissionCliGameOnMsg(uint32_t id, const void *record);
// Resets of the owners (their part of the context reset).
void MissionCliTournamentClear(MissionCliTables *tables);
