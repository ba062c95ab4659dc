// The account client: what the game server says about the player's account
// rather than a character (features with their counts, countdown timers,
// notices) and the account-wide unlocks (unlock bits, unlocked skills, and
// per PvP unlock a value list that replaces the constant one). Its state
// lives in property slot 10 of the game's event context.
#pragma once
#include <cstdint>
#include <vector>

#include "const/programmer/constaccount.h"  // ACCOUNT_FEATURES
inline constexpr uint32_t ACCOUNT_TIMER_NONE = 10;
inline constexpr uint32_t ACCOUNT_TIMER_WARNINGS = 6;
inline constexpr uint32_t ACCOUNT_UNLOCK_BITS = 256;

// UI notifications of the account client.
inline constexpr uint32_t UI_MSG_ACCOUNT_FEATURE = 0x10000001;
inline constexpr uint32_t UI_MSG_TEMPLATE_ADDED = 0x10000002;
inline constexpr uint32_t UI_MSG_TEMPLATE_REMOVED = 0x10000003;
inline constexpr uint32_t UI_MSG_TEMPLATE_LIST_READY = 0x10000004;
inline constexpr uint32_t UI_MSG_TEMPLATE_CHANGED = 0x10000005;
inline constexpr uint32_t UI_MSG_ACCOUNT_UNLOCK_CLEARED = 0x100000a5;
inline constexpr uint32_t UI_MSG_ACCOUNT_UNLOCK_DATA_REMOVED = 0x100000a6;
inline constexpr uint32_t UI_MSG_ACCOUNT_SKILL_LOCKED = 0x100000a7;
inline constexpr uint32_t UI_MSG_ACCOUNT_UNLOCK_SET = 0x100000bc;
inline constexpr uint32_t UI_MSG_ACCOUNT_UNLOCKS_RESET = 0x100000bd;
inline constexpr uint32_t UI_MSG_ACCOUNT_UNLOCK_DATA_CHANGED = 0x100000be;
inline constexpr uint32_t UI_MSG_ACCOUNT_SKILL_UNLOCKED = 0x100000c1;
inline constexpr uint32_t UI_MSG_ACCOUNT_SKILLS_RESET = 0x100000c2;
inline constexpr uint32_t UI_MSG_ACCOUNT_NOTICE = 0x100000c4;
inline constexpr uint32_t UI_MSG_ACCOUNT_UNLOCK_DATA_READY = 0x100000fa;
inline constexpr uint32_t UI_MSG_ACCOUNT_TIMER_REMOVED = 0x10000144;
inline constexpr uint32_t UI_MSG_ACCOUNT_TIMER_STARTED = 0x10000145;
inline constexpr uint32_t UI_MSG_COUNTDOWN_UPDATE = 0x10000146;

// Warning thresholds in seconds, largest first; bit n of `warned` is the n-th.
extern const uint32_t g_accountTimerWarnings[ACCOUNT_TIMER_WARNINGS];

struct AccountFeature {
    int32_t feature;
    uint32_t count;
    uint32_t used;
};

struct AccountTimer {
    uint32_t type;
    uint32_t duration;  // seconds
    uint32_t endTime;   // absolute, TimeGetSeconds
    uint32_t deadline;  // absolute, TimeGetSeconds
    uint32_t warned;
};

struct AccountUnlockEntry {
    uint32_t unlock;
    uint32_t first;  // position in the value pool
    uint32_t count;
};

// Bit sets: bit n is bit n % 32 of word n / 32; bits beyond the words read clear.
using AccountBits = std::vector<uint32_t>;
bool AccountBitsTest(const AccountBits &bits, uint32_t bit);
void AccountBitsSet(AccountBits *bits, uint32_t bit);
// Clears the bit and drops every trailing zero word.
void AccountBitsClear(AccountBits *bits, uint32_t bit);

struct AccountUnlockStore {
    AccountBits accountBits;
    std::vector<uint32_t> values;
    std::vector<AccountUnlockEntry> map;  // sorted by unlock
    AccountBits present;
    std::vector<uint32_t> stagedValues;
    std::vector<AccountUnlockEntry> stagedMap;  // arrival order
    AccountBits stagedPresent;
    AccountBits skills;
    uint32_t flags;  // bit 0: staged data committed
};

struct AccountCliTemplates;

struct AccountCliContext {
    std::vector<AccountFeature> features;  // sorted by feature
    std::vector<AccountTimer> timers;      // the first one runs
    AccountCliTemplates *templates;
    AccountUnlockStore unlocks;
};

AccountCliContext *AccountCliContextCreate();
void AccountCliContextDestroy(AccountCliContext *context);
// The current event context's account client.
AccountCliContext *AccountCliContextGet();

// Forgets features, timers and staged unlock data (the game connection
// ended); committed unlocks, both bit sets and templates stay.
void AccountCliReset();
void AccountCliOnGameEnter();

uint32_t AccountCliFeatureGetCount(uint32_t feature);
uint32_t AccountCliFeatureGetAvailable(uint32_t feature);
uint32_t AccountCliTimerGetActiveType();

// Server messages of the account protocol.
void AccountCliOnFeature(uint32_t feature, uint32_t count, uint32_t used);
void AccountCliOnTimerRemoved(uint32_t type);
void AccountCliOnTimerSet(uint32_t type, uint32_t duration, uint32_t toDeadline);
void AccountCliOnTimerShortened(uint32_t type, uint32_t duration);
void AccountCliOnNotice(const char16_t *text);
