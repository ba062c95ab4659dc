/*
 * Stores what the server reports in the shared CharCliContext, broadcasts changes to the UI and
 * answers queries from that state. A statistic has two numbers: value, changed as soon as a gain
 * arrives, and reported, which queries return. They drift apart between OnStatGain and FlushStats,
 * which waits behind the agent view's queued visuals; OnStats sets both at once.
 * CharCliStatInstall has to run before the messages arrive, since it binds the handlers to their
 * ids.
 */
#include "char/cli/charclistat.h"

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliskill.h"
#include "agentview/avapi.h"
#include "comm/commcli.h"
#include "download/dlapi.h"
#include "engine/text/textapi.h"
#include "party/cli/pycliparty.h"
#include "pref/prapi.h"

namespace {

const CharCliPrefProcs s_prefDefault = {PrefSetValue, PrefSetFlag, PrefLoadAccountData};
CharCliPrefProcs s_pref = s_prefDefault;

// Statistic 9 is announced in chat with the step of its next threshold.
void AnnounceStat9(int32_t value) {
    // The value is compared unsigned, so a negative one counts as very large and gets step 15.
    // Otherwise 10 gives 5, 11 to 15 give 10, and 16 gives 15.
    uint32_t v = uint32_t(value);
    uint32_t step = v < 11 ? 5 : v <= 15 ? 10 : 15;
    CommPostCodedText(10, TextEncode(84410, TEXT_PARAM_NUM1, v, TEXT_PARAM_NUM1 + 1, step, TEXT_PARAM_NONE));
}

// Runs once the agent view has played what was queued before the gain, so
// the window changes with the visible effect. A context reset in between
// leaves nothing pending and nothing to report.
void FlushStats() {
    CharCliContext *c = CharCliContextGet();
    if (!c->pendingStat)
        return;
    // OnStatGain queues a flush only when the count is 0, so it must be back at 0 here; the
    // assertion guards that.
    --c->pendingStat;
    ASSERTMSG(!c->pendingStat, "!context->pendingStat");
    // The new values are all stored before the first broadcast, so a listener that reads another
    // statistic gets its new value too. Gains that cancel out, such as +5 and -5, leave no
    // difference and are not reported.
    uint32_t changed[CHAR_STATS], n = 0;
    for (uint32_t i = 0; i < CHAR_STATS; ++i) {
        if (c->stat[i].value != c->stat[i].reported) {
            c->stat[i].reported = c->stat[i].value;
            changed[n++] = i;
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        // The statistic's index travels in the pointer itself. Receivers must convert it back and
        // not dereference it.
        CharCliBroadcast(UI_MSG_STAT_CHANGED, reinterpret_cast<const void *>(uintptr_t(changed[k])));
        if (changed[k] == 9)
            AnnounceStat9(c->stat[9].reported);
    }
}

// Queues a floating number over the controlled character for statistics 0, 1, 3, 5 and 11. Losses
// and other statistics show nothing. The kinds do not follow the order of the statistics: 5 maps
// to 3 and 11 to 2.
void ShowGain(uint32_t stat, int32_t delta) {
    CCharCliChar *controlled = CharCliContextGet()->playerControlledChar;
    if (!controlled || delta < 0)
        return;
    uint32_t agent = controlled->m_agent;
    switch (stat) {
    case 0:
        AvCharQueueFloaterA(agent, delta);
        break;
    case 1:
        AvCharQueueFloaterB(agent, 0, delta);
        break;
    case 3:
        AvCharQueueFloaterB(agent, 1, delta);
        break;
    case 5:
        AvCharQueueFloaterB(agent, 3, delta);
        break;
    case 11:
        AvCharQueueFloaterB(agent, 2, delta);
        break;
    default:
        break;
    }
}

void OnStatGain(const CharMsgArgs &a) {
    uint32_t stat = CharMsgU32(a, 0);
    ASSERTMSG(stat < CHAR_STATS, "stat < CHAR_STATS");
    int32_t delta = CharMsgI32(a, 1);
    CharCliContext *c = CharCliContextGet();
    // Added as unsigned numbers so that an overflow wraps around; signed overflow would be
    // undefined behaviour.
    c->stat[stat].value = int32_t(uint32_t(c->stat[stat].value) + uint32_t(delta));
    // Comes before the pending check, so each gain gets its own floater even when several share
    // one report, and before the callback is queued, so the report follows the floater.
    ShowGain(stat, delta);
    // A flush already queued will pick up this change too: gains of 10 and 5 end in one report of
    // 15.
    if (c->pendingStat)
        return;
    c->pendingStat = 1;
    AvCharQueueCallback(FlushStats);
}

void OnPrefs224(const CharMsgArgs &a) {
    uint32_t agent = CharMsgU32(a, 0), value = CharMsgU32(a, 1);
    s_pref.setValue(34, value);
    s_pref.setValue(35, 20);
    for (uint32_t flag = 73; flag <= 77; ++flag)
        s_pref.setFlag(flag, 1);
    CharCliBroadcast(UI_MSG_PREF_224_B, reinterpret_cast<const void *>(uintptr_t(value)));
    // Unlike the broadcast before it, this one passes an address, and of a local variable, so it
    // is valid only during the call.
    CharCliBroadcast(UI_MSG_SKILLBAR_CHANGED, &agent);
}

void OnAccountPrefs(const CharMsgArgs &a) {
    s_pref.loadAccount(CharMsgU32(a, 0), CharMsgBytes(a, 1));
}

// A file asked for ahead of its use is requested once.
void OnPrefetch(const CharMsgArgs &a) {
    uint32_t fileId = CharMsgU32(a, 0);
    // The list is kept sorted without duplicates, so a binary search gives both the answer and the
    // insert position. With 100 and 300 stored, 200 ends at index 1 and goes between them.
    TArray<uint32_t> &list = CharCliContextGet()->prefetchFileList;
    uint32_t lo = 0, hi = list.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (list[mid] < fileId)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < list.Count() && list[lo] == fileId)
        return;
    *list.Insert(lo) = fileId;
    DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_NO_DEPS | DOWNLOAD_FLAG_HIGH_PRIORITY);
}

void OnPlayerMarker(const CharMsgArgs &a) {
    PartyCliSetPlayerMarker(CharMsgU32(a, 0), CharMsgU32(a, 1));
}

// Replaces value and reported together, so a flush still queued finds no difference left by
// earlier gains.
void OnStats(const CharMsgArgs &a) {
    CharCliContext *c = CharCliContextGet();
    for (uint32_t i = 0; i < CHAR_STATS; ++i) {
        int32_t value = CharMsgI32(a, i);
        int32_t old = c->stat[i].reported;
        c->stat[i] = {value, value};
        // A statistic that was shown as 0 is filled in silently, which keeps the first full report
        // quiet. From 5 to 7 is broadcast, from 0 to 7 is not.
        if (old && old != value)
            CharCliBroadcast(UI_MSG_STAT_CHANGED, reinterpret_cast<const void *>(uintptr_t(i)));
    }
}

void OnFactionMax(const CharMsgArgs &a) {
    // Indexed like factionMax by message id less 235, so the order is statistics 1, 3, 11, 5.
    // Message 238 lands at index 3, which belongs to statistic 5.
    static const uint32_t s_notice[4] = {UI_MSG_FACTION_MAX_1, UI_MSG_FACTION_MAX_3, UI_MSG_FACTION_MAX_11,
                                         UI_MSG_FACTION_MAX_5};
    uint32_t which = a.id - 235;
    CharCliContextGet()->factionMax[which] = CharMsgU32(a, 0);
    CharCliBroadcast(s_notice[which], nullptr);
}

void OnVis(const CharMsgArgs &a) {
    CharCliContext *c = CharCliContextGet();
    uint32_t bits = CharMsgU32(a, 0), mask = CharMsgU32(a, 1);
    // The mask clears old bits but does not limit the new ones. With flags 1, bits 5 and mask 1,
    // the result is 5.
    c->statsVisFlags = bits | (c->statsVisFlags & ~mask);
    uint32_t notice[2] = {mask, c->statsVisFlags};
    CharCliBroadcast(UI_MSG_STATS_VIS, notice);
}

void OnRank(const CharMsgArgs &a) {
    CharCliContext *c = CharCliContextGet();
    c->rankValue = CharMsgU32(a, 0);
    c->rankValue2 = CharMsgU32(a, 1);
    uint32_t notice[2] = {c->rankValue, c->rankValue2};
    CharCliBroadcast(UI_MSG_RANK_VALUES, notice);
}

}  // namespace

int32_t CharCliStatGet(uint32_t stat) {
    ASSERTMSG(stat < CHAR_STATS, "stat < arrsize(context->stat)");
    // Returns the reported number, so a gain stays invisible to callers until its flush has run.
    return CharCliContextGet()->stat[stat].reported;
}

uint32_t CharCliStatCompare13() {
    uint32_t s1 = uint32_t(CharCliStatGet(1)), s3 = uint32_t(CharCliStatGet(3));
    return s1 == s3 ? 4 : s3 > s1 ? 1 : 0;
}

uint32_t CharCliFactionMax1() {
    return CharCliContextGet()->factionMax[0];
}
uint32_t CharCliFactionMax3() {
    return CharCliContextGet()->factionMax[1];
}
uint32_t CharCliFactionMax11() {
    return CharCliContextGet()->factionMax[2];
}
uint32_t CharCliFactionMax5() {
    return CharCliContextGet()->factionMax[3];
}

bool CharCliStatVisGet(uint32_t vis) {
    ASSERTMSG(vis < CHAR_STATS_VIS, "vis < CHAR_STATS_VIS");
    return CharCliContextGet()->statsVisFlags >> vis & 1;
}

uint32_t CharCliGetEquipDisplayFlags() {
    return CharCliContextGet()->statsVisFlags;
}

bool CharCliSetEquipDisplayFlags(uint32_t value, uint32_t mask) {
    if (!mask)
        return false;
    // Bits of value outside the mask are cut off: value 7 with mask 5 sends 5 and 5. The stored
    // flags stay as they are until OnVis receives the answer.
    const uintptr_t words[3] = {CHAR_MSG_SET_DISPLAY_FLAGS, value & mask, mask};
    return CharCliMsgSend(words, 3);
}

uint32_t CharCliGetRankValue() {
    return CharCliContextGet()->rankValue;
}

uint32_t CharCliGetRankValue2() {
    return CharCliContextGet()->rankValue2;
}

void CharCliStatSetPrefProcs(const CharCliPrefProcs *procs) {
    // Starting from the defaults drops any earlier replacement, so a null argument restores the
    // whole table.
    s_pref = s_prefDefault;
    if (procs) {
        if (procs->setValue)
            s_pref.setValue = procs->setValue;
        if (procs->setFlag)
            s_pref.setFlag = procs->setFlag;
        if (procs->loadAccount)
            s_pref.loadAccount = procs->loadAccount;
    }
}

void CharCliStatInstall() {
    CharCliMsgSetHandler(239, OnStatGain);
    CharCliMsgSetHandler(224, OnPrefs224);
    CharCliMsgSetHandler(182, OnAccountPrefs);
    CharCliMsgSetHandler(106, OnPrefetch);
    CharCliMsgSetHandler(53, OnPlayerMarker);
    // 125 carries nothing the client uses: accepted without effect.
    CharCliMsgSetHandler(234, OnStats);
    // One handler serves the four ids and tells them apart by the id in its arguments.
    for (uint32_t id = 235; id <= 238; ++id)
        CharCliMsgSetHandler(id, OnFactionMax);
    CharCliMsgSetHandler(240, OnVis);
    CharCliMsgSetHandler(253, OnRank);
}
