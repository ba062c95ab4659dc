/*
 * Holds the client's copy of the account's unlocks in the account context's store: bit sets for
 * account bits and skills, and value lists for PvP unlocks. The lists lie end to end in one array;
 * a map sorted by unlock gives each list's start and length, and a bit set marks which unlocks
 * have one. A full set is staged and then committed as a whole, while single updates edit the
 * committed set directly. Handlers change the store before they broadcast, so a receiver that
 * reads back gets the new state.
 */
#include "account/cli/acctcliunlock.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "const/constitempvp.h"
#include "engine/frame/frapi.h"

namespace {

// While this is null, BuildInfo returns false and leaves both texts null.
AccountCliUnlockTextProc s_textProc = nullptr;

AccountUnlockStore &Store() {
    return AccountCliContextGet()->unlocks;
}

// Finds the entry of the unlock or, if it has none, the place to insert it. The map must be sorted
// by unlock.
std::vector<AccountUnlockEntry>::iterator Lower(std::vector<AccountUnlockEntry> &map, uint32_t unlock) {
    return std::lower_bound(map.begin(), map.end(), unlock,
                            [](const AccountUnlockEntry &e, uint32_t u) { return e.unlock < u; });
}

// The pointer goes into the map's vector, so an insert, erase or commit makes it stale.
AccountUnlockEntry *Find(AccountUnlockStore &s, uint32_t unlock) {
    auto it = Lower(s.map, unlock);
    return it != s.map.end() && it->unlock == unlock ? &*it : nullptr;
}

bool BuildInfo(uint32_t unlock, uint32_t flags, const char16_t **name, const char16_t **description) {
    *name = nullptr;
    *description = nullptr;
    uint32_t count = 0;
    const uint32_t *values = AccountCliUnlockGetValues(unlock, &count);
    // The constant list is used only when the server sent none. A list sent empty has its present
    // bit set and stays empty.
    if (!values && !AccountBitsTest(Store().present, unlock)) {
        const ConstItemPvpUnlock &record = ConstItemPvpGetUnlock(unlock);
        count = record.valueCount;
        values = record.values;
    }
    return s_textProc && s_textProc(unlock, flags, count, values, name, description);
}

// Replaces the whole set, size included; bits beyond the given words are gone.
void ReplaceWords(AccountBits *bits, const uint32_t *words, uint32_t count) {
    bits->assign(words, words + count);
}

}  // namespace

void AccountCliUnlockSetTextProc(AccountCliUnlockTextProc proc) {
    s_textProc = proc;
}

// The pointer goes into the shared array and holds only until a commit or a longer array moves it.
// A present bit without a map entry breaks the store's rule and asserts.
const uint32_t *AccountCliUnlockGetValues(uint32_t unlock, uint32_t *count) {
    AccountUnlockStore &s = Store();
    *count = 0;
    if (!AccountBitsTest(s.present, unlock))
        return nullptr;
    AccountUnlockEntry *e = Find(s, unlock);
    ASSERTMSG(e, "unlock");
    *count = e->count;
    // An empty list still counts as sent: point at a valid place.
    static const uint32_t s_none = 0;
    return e->count ? s.values.data() + e->first : &s_none;
}

bool AccountCliUnlockGetInfo(uint32_t unlock, uint32_t flags, const char16_t **name, const char16_t **description) {
    return BuildInfo(unlock, flags, name, description);
}

const AccountBits &AccountCliUnlockGetDataBits() {
    return Store().present;
}

// Bit 0 is set by the first commit; nothing here clears it.
bool AccountCliUnlockIsDataReady() {
    return Store().flags & 1;
}

const AccountBits &AccountCliSkillGetUnlockedBits() {
    return Store().skills;
}

bool AccountCliAccountBitIsSet(uint32_t bit) {
    return AccountBitsTest(Store().accountBits, bit);
}

void AccountCliOnUnlockBitClear(uint32_t bit) {
    AccountBitsClear(&Store().accountBits, bit);
    uint32_t notice[1] = {bit};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_UNLOCK_CLEARED, notice, nullptr);
}

// The three extra values are not stored: they travel only in the notice, so a quiet set drops
// them.
void AccountCliOnUnlockBitSet(uint32_t bit, uint32_t v0, uint32_t v1, uint32_t v2, bool quiet) {
    AccountBitsSet(&Store().accountBits, bit);
    if (quiet)
        return;
    uint32_t notice[4] = {bit, v0, v1, v2};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_UNLOCK_SET, notice, nullptr);
}

void AccountCliOnUnlockBitsReplace(const uint32_t *words, uint32_t count) {
    ReplaceWords(&Store().accountBits, words, count);
    FrameBroadcastMsg(UI_MSG_ACCOUNT_UNLOCKS_RESET, nullptr, nullptr);
}

void AccountCliOnSkillLock(uint32_t skill) {
    AccountBitsClear(&Store().skills, skill);
    uint32_t notice[1] = {skill};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_SKILL_LOCKED, notice, nullptr);
}

void AccountCliOnSkillUnlock(uint32_t skill, bool quiet) {
    AccountBitsSet(&Store().skills, skill);
    if (quiet)
        return;
    uint32_t notice[1] = {skill};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_SKILL_UNLOCKED, notice, nullptr);
}

void AccountCliOnSkillsReplace(const uint32_t *words, uint32_t count) {
    ReplaceWords(&Store().skills, words, count);
    FrameBroadcastMsg(UI_MSG_ACCOUNT_SKILLS_RESET, nullptr, nullptr);
}

// Lookups do not see staged lists until the commit. The entry is pushed before its values, so the
// array size is still the list's start: lists of 2 and 3 values start at 0 and 2.
void AccountCliOnUnlockStage(uint32_t unlock, const uint32_t *values, uint32_t count) {
    AccountUnlockStore &s = Store();
    AccountBitsSet(&s.stagedPresent, unlock);
    s.stagedMap.push_back({unlock, uint32_t(s.stagedValues.size()), count});
    s.stagedValues.insert(s.stagedValues.end(), values, values + count);
}

// Replaces everything held before, so an unlock that was not staged loses its list. With nothing
// staged the store ends up empty but ready.
void AccountCliOnUnlockCommit() {
    AccountUnlockStore &s = Store();
    s.values = std::move(s.stagedValues);
    s.map = std::move(s.stagedMap);
    s.present = std::move(s.stagedPresent);
    // A moved-from vector has no guaranteed contents; clearing makes sure the next batch starts
    // from nothing.
    s.stagedValues.clear();
    s.stagedMap.clear();
    s.stagedPresent.clear();
    // Batches arrive in any order; lookups search by unlock. A repeated
    // unlock keeps its last list.
    std::stable_sort(s.map.begin(), s.map.end(),
                     [](const AccountUnlockEntry &a, const AccountUnlockEntry &b) { return a.unlock < b.unlock; });
    // Run backwards, unique keeps the last staged entry of each unlock and packs the survivors at
    // the back. Entries 5a, 5b, 9 read as 9, 5b, 5a; 9 and 5b stay, and the erase drops the one
    // slot in front of them.
    auto last = std::unique(s.map.rbegin(), s.map.rend(), [](const AccountUnlockEntry &a, const AccountUnlockEntry &b) {
        return a.unlock == b.unlock;
    });
    s.map.erase(s.map.begin(), last.base());
    s.flags |= 1;
    FrameBroadcastMsg(UI_MSG_ACCOUNT_UNLOCK_DATA_READY, nullptr, nullptr);
}

// Only the bit and the map entry go. The values stay in the array unused, since removing them
// would shift the start of later lists.
void AccountCliOnUnlockRemove(uint32_t unlock) {
    AccountUnlockStore &s = Store();
    if (!AccountBitsTest(s.present, unlock))
        return;
    AccountBitsClear(&s.present, unlock);
    auto it = Lower(s.map, unlock);
    ASSERTMSG(it != s.map.end() && it->unlock == unlock, "deleted");
    s.map.erase(it);
    uint32_t notice[1] = {unlock};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_UNLOCK_DATA_REMOVED, notice, nullptr);
}

// A list of unchanged length is overwritten in place; any other is appended and its entry pointed
// there. With 10 values stored, a list growing from 3 to 4 gets start 10, and its old three places
// stay unused until a commit.
void AccountCliOnUnlockData(uint32_t unlock, bool quiet, const uint32_t *values, uint32_t count) {
    AccountUnlockStore &s = Store();
    AccountBitsSet(&s.present, unlock);
    auto it = Lower(s.map, unlock);
    uint32_t end = uint32_t(s.values.size());
    if (it != s.map.end() && it->unlock == unlock) {
        if (it->count == count) {
            std::copy(values, values + count, s.values.begin() + it->first);
        } else {
            it->first = end;
            it->count = count;
            s.values.insert(s.values.end(), values, values + count);
        }
    } else {
        // Inserting at the lower bound keeps the map sorted.
        s.map.insert(it, {unlock, end, count});
        s.values.insert(s.values.end(), values, values + count);
    }
    if (quiet)
        return;
    const char16_t *name = nullptr;
    const char16_t *description = nullptr;
    // Runs after the list is stored, so the texts are built from the new values.
    BuildInfo(unlock, 1, &name, &description);
    struct {
        uintptr_t unlock;
        const char16_t *name;
        const char16_t *description;
        uintptr_t fileId;
    } notice = {unlock, name, description, ConstItemPvpGetUnlock(unlock).fileId};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_UNLOCK_DATA_CHANGED, &notice, nullptr);
}
