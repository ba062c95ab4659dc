/*
 * Forwards camera settings and view requests to the camera module, picks value tables, and answers
 * questions about missions and views from client state read afresh on each call. Nothing is cached
 * here, so an answer holds only until the character, party or mission changes. The agent and
 * player view checks both let an observer through first and then share one rule for players: the
 * own one at once, a party member only while the controlled character is dead. Mission types come
 * from the constant mission record unless an unlock bit is still missing.
 */
#include "ui/game/gmapi.h"

#include <cmath>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlbits.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliprogress.h"
#include "chat/ctapi.h"
#include "const/constmission.h"
#include "friend/friendapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/game/autotourn/atncontext.h"
#include "ui/game/camera/gmcam.h"

namespace {

constexpr uint32_t LOCATION_LOCKED = 10;
constexpr uint32_t LOCATION_SPECIAL_DONE = 5;
constexpr uint32_t MISSION_SPECIAL = 38;
constexpr uint32_t STATUS_DEAD = 0x10;

// Both tables are flat lists of pairs, so their counts are half the number of values: 6 values
// make 3 pairs here, 16 make 8 below.
constexpr uint32_t ORDER_THREE[] = {2, 2, 0, 0, 1, 1};
constexpr uint32_t ORDER_EIGHT[] = {0, 0, 1, 1, 2, 2, 3, 7, 4, 3, 5, 4, 6, 5, 7, 6};

bool BitSetInArray(const CBitArray *bits, uint32_t bit) {
    // An array shorter than four words is not trusted to hold the bits.
    return bits && bits->WordCount() >= 4 && bits->BitTest(bit);
}

bool BitSetInEither(uint32_t bit) {
    return BitSetInArray(CharCliMissionBits0(), bit) || BitSetInArray(CharCliMissionBits1(), bit);
}

// With no controlled agent the answer is false, so missing a character does not count as being
// dead.
bool ControlledIsDead() {
    const uint32_t controlled = CharCliAgentGetControlled();
    return controlled && (AvCharGetStatus(controlled) & STATUS_DEAD);
}

// Index 0 is the party that the focus rule for players also looks in; heroes are searched before
// henchmen, and empty slots are skipped.
bool IsOwnHeroOrHenchman(uint32_t agent) {
    for (uint32_t i = 0, n = PartyCliPartyGetHeroCount(0); i < n; ++i)
        if (const PartyHero *hero = PartyCliPartyGetHero(0, i); hero && hero->agentId == agent)
            return true;
    for (uint32_t i = 0, n = PartyCliPartyGetHenchmanCount(0); i < n; ++i)
        if (const PartyHenchman *henchman = PartyCliPartyGetHenchman(0, i); henchman && henchman->agentId == agent)
            return true;
    return false;
}

// An own id of 0 refuses everyone, even before the comparison with playerId.
bool CanFocusOtherPlayer(uint32_t playerId) {
    const uint32_t own = MissionCliGetPlayerId();
    if (!own)
        return false;
    if (playerId == own)
        return true;
    return ControlledIsDead() && PartyCliPartyGetMemberByPlayer(0, playerId) != nullptr;
}

}  // namespace

void GmSetCameraFov(float degrees) {
    GmCamSetFov(degrees);
}

void GmSetCameraRotateSpeed(float speed) {
    GmCamSetRotateSpeed(speed);
}

void GmCamGetViewFromPoint(const float point[2], float yaw, float outEye[3], float outTarget[3]) {
    GmCamViewFromPoint(point, yaw, outEye, outTarget);
}

void GmGetOrderTable(uint32_t kind, const uint32_t **outPairs, uint32_t *outCount) {
    switch (kind) {
    case 16:
    case 18:
        *outPairs = ORDER_THREE;
        *outCount = 3;
        return;
    case 17:
        *outPairs = ORDER_EIGHT;
        *outCount = 8;
        return;
    case 0:
        // This kind has its pairs supplied by the view-mode preference, which fills both outputs
        // itself.
        AtnPrefViewModeValues(outPairs, outCount);
        return;
    default:
        *outPairs = nullptr;
        *outCount = 0;
        return;
    }
}

uint32_t GmMissionGetLocationType(uint32_t mission) {
    // The special mission never reaches its record: bits 116, 117 and 118 must all be set, though
    // one may come from the first array and another from the second.
    if (mission == MISSION_SPECIAL)
        return BitSetInEither(116) && BitSetInEither(117) && BitSetInEither(118) ? LOCATION_SPECIAL_DONE
                                                                                 : LOCATION_LOCKED;
    const ConstMission &record = ConstMissionGetClientData(mission);
    // Only a mission with no progress can be locked, and only in worlds 4 and 5 with the
    // party-size flag and an unlock bit. Any one of these failing gives the record's own type.
    const bool lockable = (record.world == 4 || record.world == 5) && (record.flags & MISSION_FLAG_PARTY_SIZE) &&
                          !CharCliMissionGetProgress(mission) && record.locationBit != MISSION_LOCATION_BIT_NONE;
    if (lockable) {
        // A missing bit array counts as nothing unlocked, so the mission shows as locked.
        const CBitArray *unlocked = CharCliLocationBits();
        if (!unlocked || !unlocked->BitTest(record.locationBit))
            return LOCATION_LOCKED;
    }
    return record.type;
}

const char16_t *GmSkillGetDescriptionForRanks(uint32_t skill, uint32_t concise) {
    return GmSkillGetDescriptionRange(skill, 0, GmSkillGetDescriptionTopLevel(skill), concise != 0);
}

bool GmCanFocusAgent(uint32_t agent) {
    if (!agent)
        return false;
    if (MissionCliIsObserver())
        return true;
    // Agents that belong to a player are settled by player id, so the comparisons below see only
    // agents without one.
    if (const uint32_t playerId = AvCharGetPlayerId(agent))
        return CanFocusOtherPlayer(playerId);
    const uint32_t controlled = CharCliAgentGetControlled();
    if (!controlled)
        return false;
    if (agent == controlled)
        return true;
    return ControlledIsDead() && IsOwnHeroOrHenchman(agent);
}

bool GmCanFocusPlayer(uint32_t playerId) {
    if (!playerId)
        return false;
    if (MissionCliIsObserver())
        return true;
    return CanFocusOtherPlayer(playerId);
}

void GmFriendNoteRecent(uint32_t playerId, uint32_t kind) {
    const char16_t *name = CharCliPlayerGetCharName(playerId);
    if (!name || !*name)
        return;
    // The same plain name is passed for both name arguments, and a player without a name has
    // already been turned away.
    char16_t plain[CHAT_NAME_CHARS];
    ChatCopyPlainName(plain, name, CHAT_NAME_CHARS);
    FriendAdd(plain, plain, kind);
}
