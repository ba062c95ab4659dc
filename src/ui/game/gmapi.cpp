#include "ui/game/gmapi.h"

#include <cmath>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlbits.h"
#include "base/rtl/rtlstr.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliprogress.h"
#include "chat/ctapi.h"
#include "const/constmission.h"
#include "friend/friendapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/game/neighbours/gmnbhud.h"
#include "ui/game/neighbours/gmnbcam.h"

namespace {

constexpr uint32_t LOCATION_LOCKED = 10;
constexpr uint32_t LOCATION_SPECIAL_DONE = 5;
constexpr uint32_t MISSION_SPECIAL = 38;
constexpr uint32_t STATUS_DEAD = 0x10;

constexpr uint32_t ITEM_FLAG_A = 0x10000;
constexpr uint32_t ITEM_FLAG_B = 0x100000;
constexpr uint32_t ITEM_FLAG_ALL = 0x4000000;

constexpr uint32_t ORDER_THREE[] = {2, 2, 0, 0, 1, 1};
constexpr uint32_t ORDER_EIGHT[] = {0, 0, 1, 1, 2, 2, 3, 7, 4, 3, 5, 4, 6, 5, 7, 6};

// Item types with a text of their own: {type, text with flag A, with flag B}.
struct ItemTypeText {
    uint32_t type, textA, textB;
};
constexpr ItemTypeText ITEM_TYPE_TEXTS[] = {
    {0, 53717, 8629},          {4, 53717, 8629},          {7, 53717, 8629},          {13, 53717, 8629},
    {16, 53717, 8629},         {19, 53717, 8629},         {2, 8624, 8636},           {5, 8625, 8637},
    {15, 8626, 8638},          {26, 8627, 8639},          {27, 8628, 8640},          {32, 21694, 21697},
    {35, 39535, 39539},        {36, 39536, 39540},        {12, GM_TEXT_NONE, 39659}, {22, GM_TEXT_NONE, 39660},
    {24, GM_TEXT_NONE, 39661},
};
// The types whose text needs no flag (the text of flag B stands without either).
bool TakesPlainText(uint32_t type) {
    return type == 0 || type == 4 || type == 7 || type == 13 || type == 16 || type == 19;
}

bool BitSetInArray(const CBitArray *bits, uint32_t bit) {
    // An array shorter than four words is not trusted to hold the bits.
    return bits && bits->WordCount() >= 4 && bits->BitTest(bit);
}

bool BitSetInEither(uint32_t bit) {
    return BitSetInArray(CharCliMissionBits0(), bit) || BitSetInArray(CharCliMissionBits1(), bit);
}

bool ControlledIsDead() {
    const uint32_t controlled = CharCliAgentGetControlled();
    return controlled && (AvCharGetStatus(controlled) & STATUS_DEAD);
}

bool IsOwnHeroOrHenchman(uint32_t agent) {
    for (uint32_t i = 0, n = PartyCliPartyGetHeroCount(0); i < n; ++i)
        if (const PartyHero *hero = PartyCliPartyGetHero(0, i); hero && hero->agentId == agent)
            return true;
    for (uint32_t i = 0, n = PartyCliPartyGetHenchmanCount(0); i < n; ++i)
        if (const PartyHenchman *henchman = PartyCliPartyGetHenchman(0, i); henchman && henchman->agentId == agent)
            return true;
    return false;
}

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
        GmNbAutoTournGetOrderTable(outPairs, outCount);
        return;
    default:
        *outPairs = nullptr;
        *outCount = 0;
        return;
    }
}

uint32_t GmMissionGetLocationType(uint32_t mission) {
    if (mission == MISSION_SPECIAL)
        return BitSetInEither(116) && BitSetInEither(117) && BitSetInEither(118) ? LOCATION_SPECIAL_DONE
                                                                                 : LOCATION_LOCKED;
    const ConstMission &record = ConstMissionGetClientData(mission);
    const bool lockable = (record.world == 4 || record.world == 5) && (record.flags & MISSION_FLAG_PARTY_SIZE) &&
                          !CharCliMissionGetProgress(mission) && record.locationBit != MISSION_LOCATION_BIT_NONE;
    if (lockable) {
        const CBitArray *unlocked = CharCliLocationBits();
        if (!unlocked || !unlocked->BitTest(record.locationBit))
            return LOCATION_LOCKED;
    }
    return record.type;
}

float GmTextGetDisplaySeconds(const char16_t *text) {
    ASSERTMSG(text, "text");
    return 1.0f + 0.075f * float(StrLen(text));
}

uint32_t GmItemTypeGetTextId(uint32_t itemType, uint32_t itemFlags) {
    if (itemFlags & ITEM_FLAG_ALL)
        return 39906;
    for (const ItemTypeText &row : ITEM_TYPE_TEXTS) {
        if (row.type != itemType)
            continue;
        if (itemFlags & ITEM_FLAG_A)
            return row.textA;
        if ((itemFlags & ITEM_FLAG_B) || TakesPlainText(itemType))
            return row.textB;
        return GM_TEXT_NONE;
    }
    return GM_TEXT_NONE;
}

bool GmCanFocusAgent(uint32_t agent) {
    if (!agent)
        return false;
    if (MissionCliIsObserver())
        return true;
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
    char16_t plain[CHAT_NAME_CHARS];
    ChatCopyPlainName(plain, name, CHAT_NAME_CHARS);
    FriendAdd(plain, plain, kind);
}
