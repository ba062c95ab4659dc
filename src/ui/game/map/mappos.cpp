/*
 * Answers questions about mission locations by reading the constant mission records, the
 * character's unlock bits and the current mission context afresh at each call. A position query
 * takes the record's explicit position first and otherwise the centre of a rectangle chosen by the
 * current map kind. Travel flags combine the record's type and flags with the unlock bit and the
 * active quest, and the port list is built from chapter records and the same bits. Mission ids at
 * or beyond MISSIONS are turned away before a record is looked up.
 */
#include "ui/game/map/mappos.h"

#include <limits>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlbits.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliprogress.h"
#include "char/cli/charcliquest.h"
#include "const/constids.h"
#include "engine/map/mapapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// This is also the order of the finished list, so the highest unlocked chapter comes first.
constexpr uint32_t CHAPTER_PORT_ORDER[] = {5, 4, 3, 2, 1};
// Mission 857 is bit 25 of word 26 (26 * 32 = 832), so the array must hold more than 26 words
// before the bit is tested.
constexpr uint32_t PORT_EXTRA_WORDS = 26;  // the extra port's bit lies beyond these words

// The record's outpost (town) area and its explorable or mission area.
const ConstRect &OutpostRect(const ConstMission &m) {
    return m.mapRect;
}
const ConstRect &GameRect(const ConstMission &m) {
    return m.mapRectAlt;
}

// Only (0, 0) means unplaced; a location with a single zero coordinate still counts as placed.
bool HasPosition(const ConstMission &m) {
    return m.mapX != 0 || m.mapY != 0;
}

// The word count is checked first because the bit array may be shorter than the mission table; a
// missing word means locked.
bool Unlocked(uint32_t mission) {
    const CBitArray *bits = CharCliMissionBits4();
    return mission / 32 < bits->WordCount() && bits->BitTest(mission);
}

// With shift the centre is rounded down to a whole unit: left 10 and right 15 give 12 instead of
// 12.5.
MathVec2 Centre(const ConstRect &r, bool shift) {
    if (shift)
        return {float((r.left + r.right) >> 1), float((r.top + r.bottom) >> 1)};
    return {float(r.left + r.right) / 2.0f, float(r.top + r.bottom) / 2.0f};
}

}  // namespace

bool MapRectIsEmpty(const ConstRect &rect) {
    return !(rect.left < rect.right && rect.top < rect.bottom);
}

// Narrower than empty: {5, 5, 5, 9} is empty but still counts as a stored rectangle.
bool MapRectIsNone(const ConstRect &rect) {
    return !rect.left && !rect.top && !rect.right && !rect.bottom;
}

MathVec2 *MapWorldToMap(MathVec2 *out, const ConstRect &m, const MathVec2 &world) {
    if (MapRectIsEmpty(m)) {
        *out = {float(m.left), float(m.top)};
        return out;
    }
    // World y grows north and map y south, hence y1 - world.y: a point 384 world units below y1
    // lands 4 map units under m.top.
    MapRect r;
    MapGetRect(&r);
    *out = {(world.x - r.x0) / MAP_WORLD_UNITS_PER_MAP_UNIT + float(m.left),
            (r.y1 - world.y) / MAP_WORLD_UNITS_PER_MAP_UNIT + float(m.top)};
    return out;
}

ConstRect *MapMissionGetMapRect(ConstRect *out, uint32_t mission) {
    if (mission >= MISSIONS) {
        *out = {};
        return out;
    }
    const ConstMission &m = ConstMissionGetClientData(mission);
    const ConstRect &first = MissionCliGetMap() != 0 ? GameRect(m) : OutpostRect(m);
    // Map kind 0 prefers the outpost rectangle. When both are all zero the result is all zero too,
    // which callers test with MapRectIsNone.
    const ConstRect &second = MissionCliGetMap() != 0 ? OutpostRect(m) : GameRect(m);
    *out = MapRectIsNone(first) ? second : first;
    return out;
}

MathVec2 *MapMissionGetWorldMapPos(MathVec2 *out, const ConstRect &rect, uint32_t mission) {
    *out = {INF, INF};
    // The result already holds infinity here, so each early return below reports "no place".
    if (mission >= MISSIONS || MapRectIsEmpty(rect))
        return out;
    // Without a current mission there is no current world to compare with.
    if (MissionCliGetMissionId() >= MISSIONS)
        return out;
    const ConstMission &m = ConstMissionGetClientData(mission);
    if (m.world != MissionCliGetMissionWorld())
        return out;
    // Lifting subtracts because map y grows south: a location at y 200 gets its marker at 165.
    if (HasPosition(m)) {
        *out = {float(m.mapX), float(m.mapY) - MAP_MISSION_POS_LIFT};
        return out;
    }
    ConstRect r;
    MapMissionGetMapRect(&r, mission);
    if (!MapRectIsNone(r))
        *out = Centre(r, true);
    return out;
}

// Unlike the marker position there is no world check, and a record with neither position nor
// rectangle yields (0, 0) rather than infinity.
MathVec2 *MapMissionGetTagPos(MathVec2 *out, uint32_t mission) {
    if (mission >= MISSIONS) {
        *out = {INF, INF};
        return out;
    }
    const ConstMission &m = ConstMissionGetClientData(mission);
    if (HasPosition(m)) {
        *out = {float(m.mapX), float(m.mapY)};
        return out;
    }
    ConstRect r;
    MapMissionGetMapRect(&r, mission);
    *out = Centre(r, false);
    return out;
}

bool MapIsBlockExplored(const MathVec2 &mapPoint) {
    const uint32_t *dims = CharCliMapGetDims();
    if (!dims[0])
        return true;
    // Positions come from the server and may lie anywhere (even not be numbers).
    if (!(mapPoint.x >= 0.0f && mapPoint.y >= 0.0f))
        return false;
    const float bx = mapPoint.x / float(MAP_BLOCK_SIZE), by = mapPoint.y / float(MAP_BLOCK_SIZE);
    // The comparisons are negated so that NaN fails them, and the range is checked as float
    // because converting an out-of-range float to an integer is undefined.
    if (!(bx < float(dims[0]) && by < float(dims[1])))
        return false;
    // Blocks are numbered row by row: on a grid 64 wide, point (64, 32) is block (2, 1) and bit 2
    // + 1 * 64 = 66.
    const uint64_t bit = uint64_t(bx) + uint64_t(by) * dims[0];
    const CBitArray *bits = CharCliMapGetBits();
    return bit / 32 < bits->WordCount() && bits->BitTest(uint32_t(bit));
}

// An observer is in instance mode on whatever map; a player needs an overlay picture, the
// own-picture flag and a map kind other than 0.
bool MapIsInstanceMode() {
    if (MissionCliIsObserver())
        return true;
    if (MissionCliGetMissionId() >= MISSIONS)
        return false;
    const ConstMission &m = ConstMissionGetClientData(MissionCliGetMissionId());
    return m.overlayFileId && (m.flags & MAP_MISSION_FLAG_OWN_PICTURE) && MissionCliGetMap() != 0;
}

bool MapMissionUsesTrail(uint32_t mapKind, uint32_t missionFlags) {
    return mapKind != 0 && !(missionFlags & MAP_MISSION_FLAG_OWN_PICTURE);
}

void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t> *portList) {
    ASSERTMSG(sourceWorld < WORLDS, "sourceWorld < WORLDS");
    ASSERTMSG(portList, "portList");
    portList->Clear();
    if (MissionCliIsObserver())
        return;
    portList->ReserveExtra(5);
    const uint32_t home = ConstMissionGetChapterData(0).missions[0];
    if (!CharCliControlledHasPlayerFlag11()) {
        for (uint32_t chapter : CHAPTER_PORT_ORDER) {
            const uint32_t port = ConstMissionGetChapterData(chapter).missions[0];
            if (port < MISSIONS && Unlocked(port))
                portList->Add(port);
        }
        // Home is appended only behind another port, and its own unlock bit is not asked for.
        if (portList->Count() && home < MISSIONS)
            portList->Add(home);
    } else if (sourceWorld != MAP_PORT_NO_CHAPTER_WORLD && home < MISSIONS) {
        portList->Add(home);
    }
    const uint32_t extraWorld = ConstMissionGetClientData(MAP_PORT_EXTRA_MISSION).world;
    const CBitArray *bits = CharCliMissionBits4();
    // The first port found in the extra mission's world settles the matter; the break also ends
    // the loop right after the list may have grown.
    for (uint32_t i = portList->Count(); i-- > 0;) {
        if (ConstMissionGetClientData((*portList)[i]).world != extraWorld)
            continue;
        if (bits->WordCount() > PORT_EXTRA_WORDS && bits->BitTest(MAP_PORT_EXTRA_MISSION))
            portList->Add(MAP_PORT_EXTRA_MISSION);
        break;
    }
}

uint32_t MapMissionGetFactionOwner(uint32_t mission) {
    if (mission >= MISSIONS)
        return MAP_FACTION_NONE;
    const ConstMission &m = ConstMissionGetClientData(mission);
    if (m.world != MAP_FACTION_WORLD)
        return MAP_FACTION_NONE;
    // A fixed display state wins over the guild value.
    if (m.mapDisplayState != MAP_FACTION_NONE)
        return m.mapDisplayState;
    if (!m.guildThreshold)
        return MAP_FACTION_NONE;
    // With a threshold of 10, a value of 9 gives owner 1 and a value of 10 gives owner 0.
    return GuildCliLocationGetValue() < m.guildThreshold ? 1 : 0;
}

uint32_t MapFactionGetColorId(uint32_t owner) {
    switch (owner) {
        case 0:
            return 1;
        case 1:
            return 2;
        default:
            return 5;
    }
}

uint32_t MapMissionGetTravelFlags(uint32_t mission) {
    if (mission >= MISSIONS)
        return 0;
    const ConstMission *m = &ConstMissionGetClientData(mission);
    uint32_t id = mission;
    // One step only: from here the successor's type, flags, position and lock decide, and it is
    // the successor that is compared with the quest.
    if (m->flags & MAP_MISSION_FLAG_SUCCESSOR) {
        ASSERTMSG(m->successor != MISSIONS, "MISSIONS != testMissionData.successor");
        id = m->successor;
        m = &ConstMissionGetClientData(id);
    }
    bool travel = false, second = false, show = false;
    switch (m->type) {
        case MAP_MISSION_TYPE_SHOW_ONLY:
            show = true;
            break;
        case MAP_MISSION_TYPE_NONE:
            break;
        case MAP_MISSION_TYPE_SECOND_A:
        case MAP_MISSION_TYPE_SECOND_B:
            second = true;
            break;
        default:
            travel = second = show = true;
            break;
    }
    const uint32_t quest = MapGetActiveQuestMission();
    const bool locked = !(m->flags & MAP_MISSION_FLAG_NEVER_LOCKED) && !Unlocked(id);
    // The position is required wherever the second bit is wanted, which includes the default
    // types; without one they lose the travel bit as well.
    const bool noPosition = second && !HasPosition(*m);
    const bool hidden = (m->flags & MAP_MISSION_FLAG_HIDE) || locked || noPosition;
    uint32_t result = 0;
    if (travel && !hidden)
        result |= MAP_TRAVEL_FLAG_TRAVEL;
    if (second && !hidden)
        result |= MAP_TRAVEL_FLAG_SECOND;
    // The active quest's location keeps this bit even when locked or hidden, so a locked quest
    // town yields 4 alone.
    if (show && (id == quest || !hidden))
        result |= MAP_TRAVEL_FLAG_SHOW;
    return result;
}

uint32_t MapGetActiveQuestMission() {
    uint32_t mission = MISSIONS;
    // The id comes from the server: one beyond the table names no mission.
    if (!CharCliQuestGetActive(nullptr, nullptr, &mission) || mission >= MISSIONS)
        return MISSIONS;
    return mission;
}
