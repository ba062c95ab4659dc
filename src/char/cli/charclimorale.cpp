#include "char/cli/charclimorale.h"

#include <bit>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliplayer.h"

namespace {

constexpr uint32_t SAMPLE_BYTES = CHAR_SCORE_COLUMNS * 4;

CharCliContext *Ctx() {
    return CharCliContextGet();
}

void FreeSeries(CharCliContext *context) {
    for (uint32_t i = 0; i < context->scoreSeries.Count(); ++i)
        ArrayFree(&context->scoreSeries[i]);
    context->scoreSeries.Free();
}

ArrayRaw *GrowSeries(uint32_t series) {
    TArray<ArrayRaw> &list = Ctx()->scoreSeries;
    while (list.Count() <= series)
        *list.New() = {nullptr, 0, 0, 21};
    return &list[series];
}

// Words the slices need against the words collected; false (logged, the
// collected words dropped) when they differ.
bool WordsMatch(uint32_t msgId, uint64_t needed) {
    TArray<uint32_t> &accum = Ctx()->scoreAccumList;
    if (needed == accum.Count())
        return true;
    LogMsgA(2, "Character message %u dropped: needs %llu score words, %u collected", msgId,
            static_cast<unsigned long long>(needed), accum.Count());
    accum.Clear();
    return false;
}

void RemoveMember(CharCliPlayer *leader, uint32_t playerId) {
    ArrayRaw &members = leader->observeMembers;
    auto *ids = static_cast<uint32_t *>(members.m_data);
    for (uint32_t i = 0; i < members.m_count; ++i) {
        if (ids[i] == playerId) {
            ids[i] = ids[members.m_count - 1];
            --members.m_count;
            return;
        }
    }
}

}  // namespace

int32_t CharCliMoraleGet(uint32_t agent) {
    const TArray<CharCliMorale> &list = Ctx()->morale;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i].agent == agent)
            return list[i].morale;
    }
    return 0;
}

void CharCliMoraleSet(uint32_t agent, int32_t morale) {
    TArray<CharCliMorale> &list = Ctx()->morale;
    uint32_t i = 0;
    while (i < list.Count() && list[i].agent < agent)
        ++i;
    if (i == list.Count() || list[i].agent != agent)
        *list.Insert(i) = {agent, 0};
    list[i].morale = morale;
    const int32_t data[2] = {int32_t(agent), morale};
    CharCliBroadcast(UI_MSG_MORALE, data);
}

bool CharCliScoreEnumSeries(uint32_t *cursor, uint32_t *series) {
    const TArray<ArrayRaw> &list = Ctx()->scoreSeries;
    for (uint32_t i = *cursor; i < list.Count(); ++i) {
        if (list[i].m_count) {
            *series = i;
            *cursor = i + 1;
            return true;
        }
    }
    *cursor = list.Count();
    return false;
}

uint32_t CharCliScoreGetSeriesCount() {
    return Ctx()->scoreSeries.Count();
}

uint32_t CharCliScoreGetTimeSliceCount() {
    return Ctx()->timeSliceCount;
}

void CharCliScoreGetColumn(uint32_t series, uint32_t column, TArray<uint32_t> *out) {
    const TArray<ArrayRaw> &list = Ctx()->scoreSeries;
    ASSERTMSG(series < list.Count(), "series < count");
    ASSERTMSG(column < CHAR_SCORE_COLUMNS, "column < 3");
    const ArrayRaw &samples = list[series];
    const auto *words = static_cast<const uint32_t *>(samples.m_data);
    for (uint32_t i = 0; i < samples.m_count; ++i)
        out->Add(words[i * CHAR_SCORE_COLUMNS + column]);
}

void CharCliScoreCollect(uint32_t count, const uint32_t *words) {
    TArray<uint32_t> &accum = Ctx()->scoreAccumList;
    if (uint64_t(accum.Count()) + count > CHAR_SCORE_ACCUM_LIMIT) {
        LogMsgA(2, "Character message 192 dropped: %u score words already collected", accum.Count());
        return;
    }
    accum.AddRange(words, count);
}

void CharCliScoreSetHistory(uint32_t sliceCount, uint32_t seriesMask) {
    CharCliContext *context = Ctx();
    TArray<uint32_t> &accum = context->scoreAccumList;
    if (!WordsMatch(194, uint64_t(sliceCount) * CHAR_SCORE_COLUMNS * std::popcount(seriesMask)))
        return;
    FreeSeries(context);
    const uint32_t *next = accum.Ptr();
    for (uint32_t i = 0; i < 32; ++i) {
        if (!(seriesMask & (1u << i)))
            continue;
        ArrayRaw *samples = GrowSeries(i);
        ArrayResizeRaw(samples, SAMPLE_BYTES, sliceCount, sliceCount);
        memcpy(samples->m_data, next, size_t(sliceCount) * SAMPLE_BYTES);
        next += size_t(sliceCount) * CHAR_SCORE_COLUMNS;
    }
    context->timeSliceCount = sliceCount;
    CharCliBroadcast(UI_MSG_SCORE_HISTORY, nullptr);
    accum.Free();
}

void CharCliScoreAddSlice(uint32_t slice, uint32_t seriesMask) {
    CharCliContext *context = Ctx();
    TArray<uint32_t> &accum = context->scoreAccumList;
    if (slice != context->timeSliceCount) {
        LogMsgA(2, "Character message 195 dropped: slice %u, expected %u", slice, context->timeSliceCount);
        accum.Clear();
        return;
    }
    if (!WordsMatch(195, uint64_t(CHAR_SCORE_COLUMNS) * std::popcount(seriesMask)))
        return;
    const uint32_t *next = accum.Ptr();
    for (uint32_t i = 0; i < 32; ++i) {
        if (!(seriesMask & (1u << i)))
            continue;
        ArrayRaw *samples = GrowSeries(i);
        const uint32_t old = samples->m_count;
        if (old < slice + 1) {
            ArrayResizeRaw(samples, SAMPLE_BYTES, slice + 1, slice + 1);
            memset(static_cast<uint8_t *>(samples->m_data) + size_t(old) * SAMPLE_BYTES, 0,
                   size_t(slice + 1 - old) * SAMPLE_BYTES);
        }
        memcpy(static_cast<uint8_t *>(samples->m_data) + size_t(slice) * SAMPLE_BYTES, next, SAMPLE_BYTES);
        next += CHAR_SCORE_COLUMNS;
    }
    context->timeSliceCount += 1;
    const uint32_t count = context->timeSliceCount;
    CharCliBroadcast(UI_MSG_SCORE_SLICE, &count);
    accum.Clear();
}

void CharCliObserveSetLeaderValue(uint32_t playerId, uint32_t value) {
    CharCliPlayer *player = CharCliPlayerGrow(playerId);
    player->observeA = playerId;
    player->observeB = value;
    // Copy: a handler of the broadcast may change the list.
    TArray<uint32_t> members{64};
    members.AddRange(static_cast<const uint32_t *>(player->observeMembers.m_data), player->observeMembers.m_count);
    for (uint32_t i = 0; i < members.Count(); ++i)
        CharCliBroadcast(UI_MSG_OBSERVE_LINK, &members[i]);
}

void CharCliObserveSetLink(uint32_t playerId, uint32_t leader) {
    CharCliContext *context = Ctx();
    CharCliPlayerGrow(std::max(playerId, leader));
    CharCliPlayer *player = &context->playerTable[playerId];
    if (player->observeLink == leader)
        return;
    if (player->observeLink)
        RemoveMember(&context->playerTable[player->observeLink], playerId);
    player->observeLink = leader;
    ArrayAdd4(&context->playerTable[leader].observeMembers, playerId);
    CharCliBroadcast(UI_MSG_OBSERVE_LINK, &playerId);
}

void CharCliMoraleReset(CharCliContext *context) {
    context->morale.Free();
    FreeSeries(context);
    context->timeSliceCount = 0;
}
