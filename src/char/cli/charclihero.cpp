/*
 * Keeps the player's heroes and pets in three arrays of the character context: the pool of known
 * heroes by hero id, the activated heroes by agent, and the pets by agent. Each array is sorted by
 * its key, lookups are binary searches, and a new record must go in at the position the search
 * gave. Message handlers change a record and then broadcast a UI message about it. A hero has to
 * be in the pool before it can be activated, and activation links the pool record to the agent
 * until deactivation clears the link. Other functions send the player's hero commands to the
 * server.
 */
#include "char/cli/charclihero.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclistat.h"
#include "composite/cpsapi.h"
#include "engine/text/textapi.h"
#include "const/constids.h"
#include "const/programmer/constcostume.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "mission/cli/mscliapi.h"

namespace {

CharCliContext *Ctx() {
    return CharCliContextGet();
}

// Finds the first index whose key is not below the given one, or Count() if there is none. With
// keys 3, 7, 9 and key 8, mid 1 holds 7 and moves lo to 2, then mid 2 holds 9 and moves hi to 2;
// the result 2 is where 8 belongs. The array must be sorted by keyOf.
template <typename Array, typename Key>
uint32_t LowerBound(const Array &array, uint32_t key, Key keyOf) {
    uint32_t lo = 0, hi = array.Count();
    while (lo < hi) {
        // While lo < hi, mid lies below hi, so the read stays inside the array and either branch
        // shrinks the range.
        uint32_t mid = (lo + hi) / 2;
        if (keyOf(array[mid]) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t ActiveKey(const CharCliHeroActive &h) {
    return h.agent;
}
// The pool is sorted by hero and not by agent, so activation can change the agent field without
// moving the record.
uint32_t PoolKey(const CharCliHeroData &h) {
    return h.hero;
}
uint32_t PetKey(const CharCliPet &p) {
    return p.agent;
}

// Returns the active hero of an agent, or null. The position goes to `at` even when nothing is
// found, and is then the insertion point. The pointer leads into the array, so it must not be used
// after an insertion or deletion there.
CharCliHeroActive *FindActive(uint32_t agent, uint32_t *at = nullptr) {
    TArray<CharCliHeroActive> &list = Ctx()->heroes;
    uint32_t i = LowerBound(list, agent, ActiveKey);
    if (at)
        *at = i;
    // The search only promises a key that is not smaller, so the match has to be tested: looking
    // for 8 among 3, 7, 9 lands on 9.
    return i < list.Count() && list[i].agent == agent ? &list[i] : nullptr;
}

CharCliHeroData *FindPool(uint32_t hero, uint32_t *at = nullptr) {
    TArray<CharCliHeroData> &list = Ctx()->heroData;
    uint32_t i = LowerBound(list, hero, PoolKey);
    if (at)
        *at = i;
    return i < list.Count() && list[i].hero == hero ? &list[i] : nullptr;
}

CharCliPet *FindPet(uint32_t agent, uint32_t *at = nullptr) {
    TArray<CharCliPet> &list = Ctx()->pets;
    uint32_t i = LowerBound(list, agent, PetKey);
    if (at)
        *at = i;
    return i < list.Count() && list[i].agent == agent ? &list[i] : nullptr;
}

// Shared by the server's message and by the removal of an agent. Only the message logs a missing
// hero, since an agent that leaves need not be one.
void Deactivate(uint32_t agent, bool logMissing) {
    uint32_t at;
    CharCliHeroActive *active = FindActive(agent, &at);
    if (!active) {
        if (logMissing)
            LogMsgA(2, "HeroDeactivate (agent %d): Hero not activated", int32_t(agent));
        return;
    }
    // `active` points into the array that is about to close the gap, so the broadcast below needs
    // its own copy.
    const CharCliHeroActive copy = *active;
    // A missing pool record is only logged; the activation is removed all the same.
    if (CharCliHeroData *data = FindPool(copy.hero))
        data->agent = 0;
    else
        LogMsgA(2, "HeroDeactivate (agent %d): hero %u not in hero pool", int32_t(agent), copy.hero);
    ArrayDeleteRaw(&Ctx()->heroes, sizeof(CharCliHeroActive), at, 1);
    CharCliBroadcast(UI_MSG_HERO_DEACTIVATED, &copy);
}

void RemovePet(uint32_t agent, bool logMissing) {
    uint32_t at;
    CharCliPet *pet = FindPet(agent, &at);
    if (!pet) {
        if (logMissing)
            LogMsgA(2, "PetRemove (agent %d): Pet not added", int32_t(agent));
        return;
    }
    // The record owns its name, which must be freed while `pet` still refers to this record; after
    // the deletion the slot may hold the next pet.
    CharCliTextFree(&pet->name);
    ArrayDeleteRaw(&Ctx()->pets, sizeof(CharCliPet), at, 1);
    CharCliBroadcast(UI_MSG_PET_REMOVED, &agent);
}

// The first dword is the message id. A failed send is logged and not reported to the caller.
void Send(std::initializer_list<uintptr_t> dwords) {
    if (!CharCliMsgSend(dwords.begin(), uint32_t(dwords.size())))
        LogMsgA(2, "Character message %u not sent: no game connection", uint32_t(*dwords.begin()));
}

// Look pieces 0 to 4 come from equipment slots 2 to 6; the costume slots 7 and 8 lie just beyond
// them.
constexpr uint32_t LOOK_FIRST_SLOT = 2;
constexpr uint32_t COSTUME_BODY_SLOT = 7;
constexpr uint32_t COSTUME_HAT_SLOT = 8;
constexpr uint32_t DISPLAY_COSTUME_BODY = 0x10;
constexpr uint32_t DISPLAY_COSTUME_HAT = 0x40;

// The data of the item worn in an equipment slot of an inventory; null when
// the slot is empty.
const ItemCliData *WornItem(uint32_t inventory, uint32_t slot) {
    uint32_t visible;
    const uint32_t item = ItemCliInventoryGetEquipSlot(inventory, slot, &visible);
    // An item id that fails validation counts as an empty slot.
    return item && ItemCliValidate(item) ? ItemCliGetItemData(item) : nullptr;
}

// Packs the item type into the upper 16 bits and the key below it: type 4 with key 0x123 gives
// 0x00040123.
uint32_t LookWord(const ItemCliData &data, uint32_t key) {
    return uint32_t(data.type2) << 16 | key;
}

// A costume worn over the armour (when the character shows it) replaces the
// pieces it covers; the keys depend on the profession.
void ApplyCostumes(CharCliHeroData *data, uint32_t inventory) {
    // The profession is that of the controlled character, whose clothes are being copied, and not
    // the hero's.
    const uint32_t primary = CharCliAgentGetProfessionPrimary(CharCliAgentGetControlled());
    // Professions count from 1 and the tables from 0. A primary of 0 wraps to the largest value,
    // so the range check below catches it too.
    const uint32_t profession = primary - 1;
    if (profession >= CHAR_PROFESSIONS)
        return;
    const uint32_t display = CharCliGetEquipDisplayFlags();
    if (display & DISPLAY_COSTUME_BODY) {
        const ItemCliData *body = WornItem(inventory, COSTUME_BODY_SLOT);
        // A set of 0 means no costume; the armour pieces then stay as they are.
        if (const uint32_t set = body ? ConstCostumeFindBody(body->fileId, 0) : 0) {
            // Look pieces 0, 1, 3, 4 take the set's slots 3, 1, 0, 2.
            const struct {
                uint32_t piece, slot;
            } parts[] = {{0, 3}, {1, 1}, {3, 0}, {4, 2}};
            for (const auto &part : parts) {
                data->items[part.piece] = LookWord(*body, ConstCostumeGetBodyKey(set, part.slot, profession));
                data->dyes[part.piece] = body->dyeColor;
            }
        }
    }
    if (display & DISPLAY_COSTUME_HAT) {
        const ItemCliData *hat = WornItem(inventory, COSTUME_HAT_SLOT);
        if (const uint32_t set = hat ? ConstCostumeFindHat(hat->fileId, 0) : 0) {
            // The hat covers piece 2, the one piece that the body costume leaves alone.
            data->items[2] = LookWord(*hat, ConstCostumeGetHatKey(set, profession));
            data->dyes[2] = hat->dyeColor;
        }
    }
}

// Makes the hero wear the look of the controlled player's character (word
// not 0) or its own (0).
void SetMercenaryLook(uint32_t hero, uint32_t word) {
    CharCliHeroData *data = FindPool(hero);
    if (!data) {
        LogMsgA(2, "HeroEnable (hero %d): Hero not in hero pool", int32_t(hero));
        return;
    }
    // Set before the inventory is looked up, so the word is stored even if the look cannot be
    // copied.
    data->mercenary = word;
    if (!word) {
        memset(data->items, 0, sizeof(data->items));
        memset(data->dyes, 0, sizeof(data->dyes));
        return;
    }
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    if (!inventory)
        return;
    for (uint32_t i = 0; i < 5; ++i) {
        const ItemCliData *item = WornItem(inventory, LOOK_FIRST_SLOT + i);
        data->items[i] = item ? LookWord(*item, item->fileId) : 0;
        data->dyes[i] = item ? item->dyeColor : 0;
    }
    // Must come after the loop, because costumes overwrite the armour pieces written there.
    ApplyCostumes(data, inventory);
    // Clearing the whole buffer first supplies the terminator and leaves no tail of a longer
    // earlier name.
    memset(data->name, 0, sizeof(data->name));
    if (const char16_t *name = CharCliPlayerGetCharNameAlt(MissionCliGetPlayerId())) {
        // The last character stays the terminator.
        for (uint32_t i = 0; i + 1 < HERO_NAME_CHARS && name[i]; ++i)
            data->name[i] = name[i];
    }
}

// Hero commands that need an outpost; ids up to `last`.
uint32_t OutpostCommand(uint32_t msgId, uint32_t hero, uint32_t last = CHAR_HEROES - 1) {
    // The default limit is the last single hero id; CharCliHeroKick raises it to HEROES.
    if (hero == HERO_UNUSED || hero > last) {
        LogMsgA(2, "Hero command %u refused: hero %u", msgId, hero);
        return HERO_CMD_REFUSED;
    }
    // Any map value but 0 stops the command and is itself the result, so 0 tells the caller that
    // the command was passed to Send.
    if (uint32_t map = MissionCliGetMap())
        return map;
    Send({msgId, hero});
    return 0;
}

}  // namespace

// Start with a cursor of 0 and call until null. The cursor is a plain index, so adding or removing
// heroes during the walk can skip or repeat one.
const CharCliHeroActive *CharCliHeroEnum(uint32_t *cursor) {
    TArray<CharCliHeroActive> &list = Ctx()->heroes;
    return *cursor < list.Count() ? &list[(*cursor)++] : nullptr;
}

const CharCliHeroData *CharCliHeroPoolEnum(uint32_t *cursor) {
    TArray<CharCliHeroData> &list = Ctx()->heroData;
    return *cursor < list.Count() ? &list[(*cursor)++] : nullptr;
}

uint32_t CharCliHeroGetCount() {
    return Ctx()->heroes.Count();
}

uint32_t CharCliHeroPoolGetCount() {
    return Ctx()->heroData.Count();
}

const CharCliHeroData *CharCliHeroDataGet(uint32_t hero) {
    return FindPool(hero);
}

const CharCliHeroActive *CharCliHeroGetByAgent(uint32_t agent) {
    return FindActive(agent);
}

// Returns the flag's bit, not 0 or 1. An unknown hero gives 0, just like an enabled one.
uint32_t CharCliHeroIsDisabled(uint32_t hero) {
    const CharCliHeroData *data = FindPool(hero);
    return data ? data->flags & HERO_FLAG_DISABLED : 0;
}

uint32_t CharCliHeroGetOnAgent(uint32_t agent) {
    const CharCliHeroActive *active = FindActive(agent);
    return active ? active->hero : 0;
}

uint32_t CharCliHeroAddToParty(uint32_t hero) {
    return OutpostCommand(33, hero);
}

uint32_t CharCliHeroKick(uint32_t hero) {
    // HEROES dismisses every hero of the player.
    return OutpostCommand(34, hero, HEROES);
}

void CharCliHeroReleaseMercenary(uint32_t hero) {
    if (hero == HERO_UNUSED || hero >= CHAR_HEROES) {
        LogMsgA(2, "Hero command 93 refused: hero %u", hero);
        return;
    }
    CharCliHeroDisable(hero);
    SetMercenaryLook(hero, 0);
    // Message 34, the kick, goes out only when the map value is 0, the same condition as in
    // OutpostCommand; message 93 is sent in either case.
    if (MissionCliGetMap() == 0)
        Send({34, hero});
    Send({93, hero, 0});
}

void CharCliHeroSetMercenary(uint32_t hero, uint32_t slot) {
    if (hero == HERO_UNUSED || hero >= CHAR_HEROES) {
        LogMsgA(2, "Hero command 93 refused: hero %u", hero);
        return;
    }
    // Slot + 1 of 0 would tell the server to release the hero.
    if (slot == UINT32_MAX) {
        LogMsgA(2, "Hero command 93 refused: roster slot %u", slot);
        return;
    }
    // The first word of the summary serves as the mercenary word; if it is 0, SetMercenaryLook
    // clears the look instead of copying it.
    CompositeSummary summary;
    CompositeGetSummary(nullptr, &summary);
    SetMercenaryLook(hero, summary.words[0]);
    if (MissionCliGetMap() == 0)
        Send({34, hero});
    // Slots are sent one higher, as 0 stands for release: slot 0 goes out as 1.
    Send({93, hero, slot + 1});
}

// Yields agents rather than records, with 0 as the end of the walk.
uint32_t CharCliPetEnum(uint32_t *cursor) {
    TArray<CharCliPet> &list = Ctx()->pets;
    return *cursor < list.Count() ? list[(*cursor)++].agent : 0;
}

// Fills `out` only when the pet is known. The copied record shares the name text, which belongs to
// the list and is freed when the pet is renamed or removed.
bool CharCliPetGet(uint32_t agent, CharCliPet *out) {
    const CharCliPet *pet = FindPet(agent);
    if (!pet)
        return false;
    *out = *pet;
    return true;
}

uint32_t CharCliPetGetOwner(uint32_t agent) {
    const CharCliPet *pet = FindPet(agent);
    return pet ? pet->owner : 0;
}

void CharCliHeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode) {
    uint32_t at;
    // The position found here is used for the insertion below, so the active list must not change
    // in between.
    if (FindActive(agent, &at)) {
        LogMsgA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated",
                int32_t(hero), int32_t(agent), int32_t(inventoryId), int32_t(aiMode));
        return;
    }
    CharCliHeroData *data = FindPool(hero);
    if (!data) {
        LogMsgA(2, "HeroActivate (hero %d, agent %d): Hero not in hero pool", int32_t(hero), int32_t(agent));
        return;
    }
    data->agent = agent;
    // The new record starts with an infinite move point and no command target.
    CharCliHeroActive *active = Ctx()->heroes.Insert(at);
    *active = {hero, agent, inventoryId, aiMode, {INFINITY, INFINITY, 0, 0}, 0};
    CharCliBroadcast(UI_MSG_HERO_ACTIVATED, active);
}

void CharCliHeroDataAdd(const uint32_t values[8], uint32_t mercenary, const uint32_t *items, const uint32_t *dyes,
                        const char16_t *name) {
    uint32_t at;
    if (FindPool(values[0], &at)) {
        LogMsgA(2, "HeroDataAdd (hero %d, level %d): Hero already added", int32_t(values[0]), int32_t(values[1]));
        return;
    }
    // The record is zeroed after insertion, so its agent is 0 until activation and absent lists or
    // names read as empty.
    CharCliHeroData *data = Ctx()->heroData.Insert(at);
    *data = {};
    data->hero = values[0];
    data->level = values[1];
    data->profPrimary = values[2];
    data->profSecondary = values[3];
    data->modelFileId = values[4];
    data->partFileId = values[5];
    data->option = values[6];
    data->flags = values[7] ? HERO_FLAG_DISABLED : 0;
    data->mercenary = mercenary;
    if (items)
        memcpy(data->items, items, sizeof(data->items));
    if (dyes)
        memcpy(data->dyes, dyes, sizeof(data->dyes));
    if (mercenary && name) {
        // The last character stays the terminator.
        for (uint32_t i = 0; i + 1 < HERO_NAME_CHARS && name[i]; ++i)
            data->name[i] = name[i];
        // The name becomes a literal text parameter wherever it is shown.
        if (const uint32_t n = TextCleanLiteral(data->name))
            LogMsgA(2, "Hero %u: %u reserved characters dropped from its name", data->hero, n);
    }
    CharCliBroadcast(UI_MSG_HERO_ADDED, data);
}

void CharCliHeroDeactivate(uint32_t agent) {
    Deactivate(agent, true);
}

void CharCliHeroDisable(uint32_t hero) {
    CharCliHeroData *data = FindPool(hero);
    if (!data) {
        LogMsgA(2, "HeroDisable (hero %d): Hero not in hero pool", int32_t(hero));
        return;
    }
    data->flags |= HERO_FLAG_DISABLED;
    CharCliBroadcast(UI_MSG_HERO_DISABLED, data);
}

void CharCliHeroEnable(uint32_t hero) {
    CharCliHeroData *data = FindPool(hero);
    if (!data) {
        LogMsgA(2, "HeroEnable (hero %d): Hero not in hero pool", int32_t(hero));
        return;
    }
    data->flags &= ~HERO_FLAG_DISABLED;
    CharCliBroadcast(UI_MSG_HERO_ENABLED, data);
}

// Passes the list on to listeners without touching the hero pool. The records live on the stack,
// so listeners must copy what they keep.
void CharCliHeroList(uint32_t value, uint32_t count, const uint32_t *entries) {
    // The message's words are copied straight over the records, so both layouts must have the same
    // size.
    static_assert(sizeof(CharCliHeroData) == CHAR_MSG_HERO_ENTRY_WORDS * 4);
    // This check must precede the copy, as the local array holds no more than
    // CHAR_MSG_HERO_ENTRIES records.
    if (count > CHAR_MSG_HERO_ENTRIES) {
        LogMsgA(2, "Character message 120 dropped: %u heroes", count);
        return;
    }
    CharCliHeroData records[CHAR_MSG_HERO_ENTRIES];
    memcpy(records, entries, count * sizeof(CharCliHeroData));
    CharCliHeroListData list{value, count, records};
    CharCliBroadcast(UI_MSG_HERO_LIST, &list);
}

void CharCliHeroSetPart(uint32_t hero, uint32_t value) {
    CharCliHeroData *data = FindPool(hero);
    if (!data) {
        LogMsgA(2, "HeroEnable (hero %d): Hero not in hero pool", int32_t(hero));
        return;
    }
    data->partFileId = value;
    CharCliBroadcast(UI_MSG_HERO_LOOK_CHANGED, data);
}

// The agent may be a hero or a pet, so both lists are searched; if it is neither, nothing happens.
// Hero listeners get the whole record, pet listeners only the agent and the mode.
void CharCliCommandSetMode(uint32_t agent, uint32_t mode) {
    if (CharCliHeroActive *active = FindActive(agent)) {
        active->aiMode = mode;
        CharCliBroadcast(UI_MSG_HERO_MODE, active);
    }
    if (CharCliPet *pet = FindPet(agent)) {
        pet->aiMode = mode;
        const uint32_t data[2] = {agent, mode};
        CharCliBroadcast(UI_MSG_PET_MODE, data);
    }
}

void CharCliCommandSetTarget(uint32_t agent, uint32_t target) {
    if (CharCliHeroActive *active = FindActive(agent)) {
        active->commandTarget = target;
        CharCliBroadcast(UI_MSG_HERO_TARGET, active);
    }
    if (CharCliPet *pet = FindPet(agent)) {
        pet->commandTarget = target;
        const uint32_t data[2] = {agent, target};
        CharCliBroadcast(UI_MSG_PET_TARGET, data);
    }
}

// Unlike mode and target, a move point exists for heroes only, so an agent without an active hero
// is logged.
void CharCliCommandMoveToPoint(uint32_t agent, const AgentPoint &point) {
    CharCliHeroActive *active = FindActive(agent);
    if (!active) {
        LogMsgA(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", int32_t(agent),
                double(point.x), double(point.y));
        return;
    }
    active->movePoint = {point.x, point.y, point.plane, 0};
    struct {
        uint32_t agent;
        AgentPoint point;
    } data{agent, active->movePoint};
    CharCliBroadcast(UI_MSG_HERO_MOVE_POINT, &data);
}

void CharCliPetAdd(uint32_t agent, uint32_t owner, const char16_t *name, uint32_t value, uint32_t value2,
                   uint32_t aiMode) {
    uint32_t at;
    if (FindPet(agent, &at)) {
        LogMsgA(2, "PetAdd (agent %d, aiMode %d): Pet already added", int32_t(agent), int32_t(aiMode));
        return;
    }
    // The list takes its own copy of the name, which is later freed by a rename, a removal or the
    // reset.
    CharCliPet *pet = Ctx()->pets.Insert(at);
    *pet = {agent, owner, CharCliTextCopy(name), {value, value2}, aiMode, 0};
    const uint32_t data[2] = {agent, aiMode};
    CharCliBroadcast(UI_MSG_PET_ADDED, data);
}

void CharCliPetRemove(uint32_t agent) {
    RemovePet(agent, true);
}

void CharCliPetRename(uint32_t agent, const char16_t *name) {
    CharCliPet *pet = FindPet(agent);
    if (!pet) {
        LogMsgA(2, "PetRename (agent %d): Pet data not reported", int32_t(agent));
        return;
    }
    // The old text goes before the new one is copied, so `name` must not point to the pet's stored
    // name.
    CharCliTextFree(&pet->name);
    pet->name = CharCliTextCopy(name);
    CharCliBroadcast(UI_MSG_PET_NAME_CHANGED, &agent);
}

// Agents that are not active heroes are passed over silently. The level is stored in the pool
// record, and nothing is broadcast.
void CharCliHeroSetLevelOnAgent(uint32_t agent, uint32_t level) {
    const CharCliHeroActive *active = FindActive(agent);
    if (!active)
        return;
    if (CharCliHeroData *data = FindPool(active->hero))
        data->level = level;
    else
        LogMsgA(2, "Hero level of agent %u dropped: hero %u not in hero pool", agent, active->hero);
}

// Drops whatever is kept for an agent, hero or pet; finding neither is normal and not logged.
void CharCliHeroRemoveAgent(uint32_t agent) {
    Deactivate(agent, false);
    RemovePet(agent, false);
}

// Works on the context it is given and broadcasts nothing. The pet names must be freed first, as
// their pointers are lost with the array.
void CharCliHeroReset(CharCliContext *context) {
    for (uint32_t i = 0; i < context->pets.Count(); ++i)
        CharCliTextFree(&context->pets[i].name);
    context->pets.Free();
    context->heroes.Free();
    context->heroData.Free();
}
