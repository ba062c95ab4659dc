/*
 * Holds the account state of the current property context: features, timers, unlock data and
 * templates. The context is created and destroyed through procedures registered for its property
 * slot, and everything else here fetches it from that slot. The handlers for server messages
 * change the state first and then broadcast a notice, so a listener that reads back sees the new
 * values. Features stay sorted for binary search, while timers keep their order of arrival, with
 * the front one running and the others waiting.
 */
#include "account/cli/acctclictx.h"

#include "account/cli/acctclitemplate.h"

#include <algorithm>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"

// Seconds left at which a warning is due. The order must stay descending, because the loops below
// stop at the first threshold not yet reached, and a threshold's index is also its bit in the
// warned mask.
const uint32_t g_accountTimerWarnings[ACCOUNT_TIMER_WARNINGS] = {2700, 1800, 600, 300, 60, 30};

namespace {

void *ContextCreateProc() {
    return AccountCliContextCreate();
}

void ContextDestroyProc(void *value) {
    AccountCliContextDestroy(static_cast<AccountCliContext *>(value));
}

// Registration happens as a side effect of initialising this constant; the comma expressions only
// supply a value for it.
const bool s_registered = (PropRegisterCreateProc(PROP_SLOT_ACCOUNT, ContextCreateProc),
                           PropRegisterDestroyProc(PROP_SLOT_ACCOUNT, ContextDestroyProc), true);

// Writes the index only when the type is found. Callers need it because index 0 means the timer is
// running.
AccountTimer *FindTimer(AccountCliContext *c, uint32_t type, size_t *at) {
    for (size_t i = 0; i < c->timers.size(); ++i) {
        if (c->timers[i].type == type) {
            *at = i;
            return &c->timers[i];
        }
    }
    return nullptr;
}

uint32_t Until(uint32_t when, uint32_t now) {
    // The signed difference stays right when the 32-bit clock wraps: when 5 and now 0xFFFFFFFB
    // give 10. A moment already past gives 0.
    return int32_t(when - now) > 0 ? when - now : 0;
}

// The running timer counts to the earlier of its end and its deadline; a
// waiting one shows the time to its deadline, at most its duration.
uint32_t Remaining(const AccountTimer &t, bool first, uint32_t now) {
    if (first) {
        uint32_t end = int32_t(t.endTime - t.deadline) < 0 ? t.endTime : t.deadline;
        return Until(end, now);
    }
    // A waiting timer has not started, so its end time is not used. With 300 seconds of duration
    // and a deadline 5000 away, it shows 300.
    return std::min(Until(t.deadline, now), t.duration);
}

}  // namespace

// Bits beyond the stored words read as clear, so the vector need only reach its highest set bit.
bool AccountBitsTest(const AccountBits &bits, uint32_t bit) {
    size_t word = bit / 32;
    return word < bits.size() && (bits[word] >> (bit % 32) & 1);
}

void AccountBitsSet(AccountBits *bits, uint32_t bit) {
    size_t word = bit / 32;
    if (bits->size() <= word)
        bits->resize(word + 1, 0);
    (*bits)[word] |= 1u << (bit % 32);
}

void AccountBitsClear(AccountBits *bits, uint32_t bit) {
    size_t word = bit / 32;
    if (word < bits->size())
        (*bits)[word] &= ~(1u << (bit % 32));
    // Trims trailing zero words, so two sets that hold the same bits after clearing also compare
    // equal as vectors.
    while (!bits->empty() && bits->back() == 0)
        bits->pop_back();
}

AccountCliContext *AccountCliContextCreate() {
    auto *c = new AccountCliContext{};
    c->templates = AccountCliTemplatesCreate();
    return c;
}

// Accepts null. The context owns its templates, so they are destroyed before it.
void AccountCliContextDestroy(AccountCliContext *context) {
    if (!context)
        return;
    AccountCliTemplatesDestroy(context->templates);
    delete context;
}

AccountCliContext *AccountCliContextGet() {
    return static_cast<AccountCliContext *>(PropGetValue(PROP_SLOT_ACCOUNT));
}

// Drops features, timers and staged unlock data without broadcasting. Committed unlocks and the
// skill bits are left as they are.
void AccountCliReset() {
    AccountCliContext *c = AccountCliContextGet();
    c->features.clear();
    c->timers.clear();
    AccountUnlockStore &u = c->unlocks;
    u.stagedValues = {};
    u.stagedMap = {};
    u.stagedPresent = {};
}

void AccountCliOnGameEnter() {}

static const AccountFeature *FindFeature(uint32_t feature) {
    const auto &table = AccountCliContextGet()->features;
    // Features are ordered as signed numbers, so the key is cast here and on insertion alike;
    // mixing the two orders would break the search.
    auto it = std::lower_bound(table.begin(), table.end(), int32_t(feature),
                               [](const AccountFeature &e, int32_t f) { return e.feature < f; });
    return it != table.end() && it->feature == int32_t(feature) ? &*it : nullptr;
}

uint32_t AccountCliFeatureGetCount(uint32_t feature) {
    const AccountFeature *e = FindFeature(feature);
    return e ? e->count : 0;
}

uint32_t AccountCliFeatureGetAvailable(uint32_t feature) {
    const AccountFeature *e = FindFeature(feature);
    // Guards the unsigned subtraction, since count 4 with 6 used would otherwise wrap to a huge
    // number.
    return e && e->count > e->used ? e->count - e->used : 0;
}

uint32_t AccountCliTimerGetActiveType() {
    const auto &timers = AccountCliContextGet()->timers;
    return timers.empty() ? ACCOUNT_TIMER_NONE : timers.front().type;
}

void AccountCliOnFeature(uint32_t feature, uint32_t count, uint32_t used) {
    auto &table = AccountCliContextGet()->features;
    auto it = std::lower_bound(table.begin(), table.end(), int32_t(feature),
                               [](const AccountFeature &e, int32_t f) { return e.feature < f; });
    // The search has already found where a new feature belongs, so inserting there keeps the table
    // sorted and free of duplicates.
    if (it == table.end() || it->feature != int32_t(feature))
        it = table.insert(it, AccountFeature{int32_t(feature), 0, 0});
    it->count = count;
    it->used = used;
    uint32_t notice[3] = {feature, count, used};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_FEATURE, notice, nullptr);
}

// A known type is restarted in its place and a new one joins the end, so a new timer never
// displaces the one that is running.
void AccountCliOnTimerSet(uint32_t type, uint32_t duration, uint32_t toDeadline) {
    AccountCliContext *c = AccountCliContextGet();
    uint32_t now = TimeGetSeconds();
    size_t at = 0;
    AccountTimer *t = FindTimer(c, type, &at);
    if (!t) {
        c->timers.push_back({});
        at = c->timers.size() - 1;
        t = &c->timers.back();
    }
    *t = {type, duration, now + duration, now + toDeadline, 0};
    uint32_t remaining = Remaining(*t, at == 0, now);
    // Thresholds already passed at the start are marked without a warning. With 1000 seconds left,
    // 2700 and 1800 are marked, giving a mask of 3.
    for (uint32_t i = 0; i < ACCOUNT_TIMER_WARNINGS && remaining < g_accountTimerWarnings[i]; ++i)
        t->warned |= 1u << i;
    if (at == 0) {
        uint32_t notice[4] = {type, remaining, toDeadline, t->deadline};
        FrameBroadcastMsg(UI_MSG_ACCOUNT_TIMER_STARTED, notice, nullptr);
    }
}

void AccountCliOnTimerShortened(uint32_t type, uint32_t duration) {
    AccountCliContext *c = AccountCliContextGet();
    size_t at = 0;
    AccountTimer *t = FindTimer(c, type, &at);
    if (!t)
        return;
    uint32_t now = TimeGetSeconds();
    // Can only bring the end closer; a later or equal end leaves the timer as it was.
    if (int32_t(now + duration - t->endTime) < 0) {
        t->duration = duration;
        t->endTime = now + duration;
    }
    uint32_t remaining = Remaining(*t, at == 0, now);
    // Runs even when the end did not move, because time has passed since the last check. Each
    // threshold newly passed sends its own notice, so dropping from 500 to 40 seconds sends two,
    // for 300 and 60.
    for (uint32_t i = 0; i < ACCOUNT_TIMER_WARNINGS; ++i) {
        if (t->warned >> i & 1)
            continue;
        if (remaining >= g_accountTimerWarnings[i])
            break;
        t->warned |= 1u << i;
        uint32_t notice[3] = {type, remaining, 0};
        FrameBroadcastMsg(UI_MSG_COUNTDOWN_UPDATE, notice, nullptr);
    }
}

void AccountCliOnTimerRemoved(uint32_t type) {
    AccountCliContext *c = AccountCliContextGet();
    size_t at = 0;
    if (!FindTimer(c, type, &at))
        return;
    c->timers.erase(c->timers.begin() + ptrdiff_t(at));
    uint32_t removed[1] = {type};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_TIMER_REMOVED, removed, nullptr);
    if (c->timers.empty())
        return;
    uint32_t now = TimeGetSeconds();
    AccountTimer &next = c->timers.front();
    // A timer that waited begins its full duration on reaching the front, so its end is counted
    // from now. Its deadline was fixed when it was set and does not move.
    next.endTime = now + next.duration;
    uint32_t notice[4] = {next.type, next.duration, next.deadline - now, next.deadline};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_TIMER_STARTED, notice, nullptr);
}

void AccountCliOnNotice(const char16_t *text) {
    // The text pointer itself is the payload, so receivers get a string and not an array of words
    // as with the other notices.
    FrameBroadcastMsg(UI_MSG_ACCOUNT_NOTICE, text, nullptr);
}
