/*
 * Picks the sequence index a model should play, reads that sequence's length and trigger times,
 * and supplies substitutes for sequences the model lacks. Callers turn an id into an index with
 * SeqPickVariant and pass it on; its -1 for "none" is accepted by both timing functions.
 * Substitutes come from one constant table used in two ways: AvSeqFallback searches it through a
 * hash built on first use, while AvSeqInstallModelFallbacks expands its generic ids into alias
 * pairs and hands them to the model system once.
 */
#include "agentview/avseq.h"

#include <array>
#include <limits>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtlrand.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlskel.h"

constexpr uint32_t N = SEQ_NONE;
// N marks an empty field. Records can name each other: 0x33E46F23 and 0x3712868A are each other's
// first fallback, so code that follows fallbacks of fallbacks needs its own stop. The array length
// is AV_SEQ_FALLBACK_RECORDS, so that constant must change along with the list.
const AvSeqFallbackRecord g_avSeqFallbacks[AV_SEQ_FALLBACK_RECORDS] = {
    {0x337C96C1, {0x3712868A, N}, 0x9F04883F},          {0x34D2901F, {0x337C96C1, 0x3712868A}, 0x9F04883F},
    {0x30213BC4, {0x3001EFF5, N}, 0x9F04883F},          {0x3001DCFE, {0x337C96C1, 0x3712868A}, 0x9F04883F},
    {0x33E47BF0, {N, N}, N},                            {0x3001EFF5, {0x338019B5, N}, 0x9F04883F},
    {0x37128598, {0x3712868A, 0x33E46F23}, N},          {0x33E46E31, {0x33E46F23, N}, N},
    {0x370D234D, {0x33E48D3C, N}, N},                   {0x372F7BDC, {0x33E48DF5, N}, N},
    {0x30022D0D, {0x3001CE8E, N}, N},                   {0x3001CE8E, {0x3001EFF5, N}, 0x9F04883F},
    {0x3011E7B1, {0x337C96C1, N}, 0x9F04883F},          {0x35B1C59C, {0x33E46F23, N}, N},
    {0x365BD0E4, {0x365BEA51, 0x365BE353}, 0x9F04883F}, {0x37136D6F, {0x371386DC, 0x365BEA51}, 0x9F04883F},
    {0x372D0C35, {0x372D25A2, 0x365BEA51}, 0x9F04883F}, {0x35A3BF31, {0x365BE353, 0x365BEA51}, 0x9F04883F},
    {0x365BEA51, {0x37316AC3, 0x365BE353}, 0x9F04883F}, {0x371386DC, {0x365BEA51, 0x365BE353}, 0x9F04883F},
    {0x372D25A2, {0x365BEA51, 0x365BE353}, 0x9F04883F}, {0x304ED229, {0x365BEA51, 0x365BE353}, 0x9F04883F},
    {0x304FEF53, {0x365BEA51, 0x365BE353}, 0x9F04883F}, {0x37316AC3, {0x365BEA51, 0x365BE353}, 0x9F04883F},
    {0x300025FB, {0x33E46F23, N}, N},                   {0x33E48D3C, {0x33E46F23, N}, N},
    {0x305EA15B, {0x30321B82, 0x3158BD67}, 0x9F04883F}, {0x34249693, {0x35731EB7, 0x305009BE}, 0x9F04883F},
    {0x30398267, {0x305009BE, 0x337C96C1}, 0x9F04883F}, {0x3160244C, {0x30398267, 0x305009BE}, 0x9F04883F},
    {0x305009BE, {0x3176ABA3, 0x337C96C1}, 0x9F04883F}, {0x3176ABA3, {0x305009BE, 0x337C96C1}, 0x9F04883F},
    {0x3869A0D8, {0x3712868A, N}, N},                   {0x37306E37, {0x305009BE, 0x337C96C1}, 0x9F04883F},
    {0x30500FF1, {0x37306E37, 0x337C96C1}, 0x9F04883F}, {0x35621277, {0x35731EB7, 0x305009BE}, 0x9F04883F},
    {0x30321B82, {0x3158BD67, 0x3712868A}, 0x9F04883F}, {0x3158BD67, {0x30321B82, 0x3712868A}, 0x9F04883F},
    {0x36557AF2, {0x30321B82, 0x3158BD67}, 0x9F04883F}, {0x3719E6E0, {0x30321B82, 0x33E46F23}, 0x9F04883F},
    {0x300F0B66, {0x3712868A, N}, N},                   {0x3712868A, {0x33E46F23, N}, N},
    {0x33D7112B, {0x300F0B66, 0x3712868A}, N},          {0x33E46F23, {0x3712868A, N}, N},
    {0x370D243F, {0x33D7112B, N}, N},                   {0x372F7CCE, {0x370D243F, N}, N},
    {0x338019B5, {N, N}, N},                            {0x36FF1A97, {0x304FEF10, 0x33E46F23}, 0x9F04883F},
    {0x304FEF10, {0x36FF1A97, 0x33E46F23}, 0x9F04883F}, {0x33E48DF5, {0x33E48D3C, 0x33E46F23}, N},
    {0x36738A6D, {0x338019B5, N}, N},                   {0x31B7057B, {0x300025FB, 0x33E46F23}, N},
    {0x33BBD495, {0x300F0B66, 0x305009BE}, 0x9F04883F}, {0x337428C9, {0x365BE353, N}, 0x9F04883F},
    {0x3712C1C2, {0x365BE353, N}, 0x9F04883F},          {0x372C6088, {0x365BE353, N}, 0x9F04883F},
    {0x365BE353, {0x365BEA51, 0x337428C9}, 0x9F04883F},
};

namespace {

// Open addressing over the table: the next power of two at or above
// count + 1, doubled.
constexpr uint32_t s_CapacityFor(uint32_t count) {
    // For 57 records c stops at 64 and the result is 128. A power of two lets the probes wrap with
    // a mask, and the doubling keeps more than half the slots empty.
    uint32_t c = 1;
    while (c < count + 1)
        c <<= 1;
    return c * 2;
}
constexpr uint32_t SEQ_HASH_SLOTS = s_CapacityFor(AV_SEQ_FALLBACK_RECORDS);

// Holds pointers into g_avSeqFallbacks, not copies. Ids must be unique, since Find stops at the
// first match on the probe path and would never reach a second record with the same id.
struct FallbackHash {
    std::array<const AvSeqFallbackRecord *, SEQ_HASH_SLOTS> slots{};
    FallbackHash() {
        for (const AvSeqFallbackRecord &r : g_avSeqFallbacks) {
            uint32_t i = HashUnsigned(r.id) & (SEQ_HASH_SLOTS - 1);
            while (slots[i])
                i = (i + 1) & (SEQ_HASH_SLOTS - 1);
            slots[i] = &r;
        }
    }
    const AvSeqFallbackRecord *Find(uint32_t id) const {
        // An empty slot ends the search for an unknown id, so the table must never be full; with
        // 57 records in 128 slots, 71 stay empty.
        for (uint32_t i = HashUnsigned(id) & (SEQ_HASH_SLOTS - 1); slots[i]; i = (i + 1) & (SEQ_HASH_SLOTS - 1))
            if (slots[i]->id == id)
                return slots[i];
        return nullptr;
    }
};

const FallbackHash &s_Hash() {
    static const FallbackHash s_hash;
    return s_hash;
}

// The arithmetic is meant to wrap modulo 2^32. Beyond id * 23 - 0x20000000, 'b' adds 1, 's' adds
// 18 - 1 = 17 and 'w' adds 22 - 1 - 1 = 20. A zero character adds -97.
uint32_t s_AliasOf(uint32_t sequenceId, char c) {
    const uint32_t k = c >= 'k', v = c >= 'v', isV = c == 'v', z = c >= 'z', isZ = c == 'z';
    return sequenceId * 23u + uint32_t(c - 'a') - 0x20000000u - k - v - 4u * isV - z - isZ;
}

}  // namespace

// Relies on the variants of an id lying side by side from first. With first 1 and count 3, n = 5
// gives 1 + 4 % 3 = 2. A single match returns before a random number is drawn.
int32_t SeqPickVariant(HModel model, uint32_t sequenceId, uint32_t n) {
    uint32_t count = 0, first = 0;
    ModelFindSequences(model, sequenceId, &count, &first);
    if (!count)
        return -1;
    if (count == 1)
        return int32_t(first);
    const uint32_t pick = n ? (n - 1) % count : RandomUnsigned() % count;
    return int32_t(first + pick);
}

float SeqGetDuration(HModel model, int32_t sequenceIndex) {
    if (sequenceIndex == -1)
        return 1.0f;
    ModelSequenceInfo info{};
    ModelGetSequenceInfo(model, uint32_t(sequenceIndex), &info);
    return info.seconds;
}

// Returns the first match in table order. Infinity for a missing trigger means that a test for
// elapsed time having reached it stays false.
float SeqTriggerTime(HModel model, int32_t sequenceIndex, uint32_t triggerKey) {
    if (sequenceIndex == -1)
        return std::numeric_limits<float>::infinity();
    uint32_t count = 0;
    const MdlTimeEntry *entries = ModelGetSequenceTimeTable(model, uint32_t(sequenceIndex), &count);
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].code == triggerKey)
            return entries[i].seconds;
    return std::numeric_limits<float>::infinity();
}

uint32_t AvSeqFallback(uint32_t sequenceId, uint32_t attempt) {
    ASSERTMSG(attempt <= SEQ_FALLBACKS, "attempt <= SEQ_FALLBACKS");
    // Attempt 0 returns before the lookup, so an id outside the table still comes back as itself;
    // only later attempts give SEQ_NONE for it.
    if (!attempt)
        return sequenceId;
    const AvSeqFallbackRecord *r = s_Hash().Find(sequenceId);
    return r ? r->fallback[attempt - 1] : SEQ_NONE;
}

std::vector<ModelSequenceFallback> AvSeqBuildAliases() {
    static constexpr char s_letters[] = "bhwsutpd";  // and the terminating zero
    std::vector<ModelSequenceFallback> pairs;
    for (const AvSeqFallbackRecord &r : g_avSeqFallbacks) {
        if (r.generic == SEQ_NONE)
            continue;
        // The range covers the whole array, so the terminating zero yields the ninth alias of each
        // record.
        for (char c : s_letters)
            pairs.push_back({s_AliasOf(r.id, c), r.generic});
    }
    return pairs;
}

void AvSeqInstallModelFallbacks() {
    static bool s_installed = false;
    if (s_installed)
        return;
    s_installed = true;
    const std::vector<ModelSequenceFallback> pairs = AvSeqBuildAliases();
    ModelSetSequenceFallbacks(uint32_t(pairs.size()), pairs.data());
}
