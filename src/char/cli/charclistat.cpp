#include "char/cli/charclistat.h"

#include "base/os/exe/errdump/ederror.h"
#include "char/cli/charclictx.h"
#include "char/cli/charclimsg.h"

namespace {

void OnStats(const CharMsgArgs &a) {
    CharCliContext *c = CharCliContextGet();
    for (uint32_t i = 0; i < CHAR_STATS; ++i) {
        int32_t value = CharMsgI32(a, i);
        int32_t old = c->stat[i].reported;
        c->stat[i] = {value, value};
        if (old && old != value)
            CharCliBroadcast(UI_MSG_STAT_CHANGED, reinterpret_cast<const void *>(uintptr_t(i)));
    }
}

void OnFactionMax(const CharMsgArgs &a) {
    static const uint32_t s_notice[4] = {UI_MSG_FACTION_MAX_1, UI_MSG_FACTION_MAX_3, UI_MSG_FACTION_MAX_11,
                                         UI_MSG_FACTION_MAX_5};
    uint32_t which = a.id - 235;
    CharCliContextGet()->factionMax[which] = CharMsgU32(a, 0);
    CharCliBroadcast(s_notice[which], nullptr);
}

void OnVis(const CharMsgArgs &a) {
    CharCliContext *c = CharCliContextGet();
    uint32_t bits = CharMsgU32(a, 0), mask = CharMsgU32(a, 1);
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

uint32_t CharCliGetRankValue() {
    return CharCliContextGet()->rankValue;
}

uint32_t CharCliGetRankValue2() {
    return CharCliContextGet()->rankValue2;
}

void CharCliStatInstall() {
    CharCliMsgSetHandler(234, OnStats);
    for (uint32_t id = 235; id <= 238; ++id)
        CharCliMsgSetHandler(id, OnFactionMax);
    CharCliMsgSetHandler(240, OnVis);
    CharCliMsgSetHandler(253, OnRank);
}
