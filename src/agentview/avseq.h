// Sequence services of the agent views: variant choice, durations, trigger
// times, and the fallback table that names what a model plays when it lacks
// a sequence.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HModel);
struct ModelSequenceFallback;

inline constexpr uint32_t SEQ_FALLBACKS = 2;
inline constexpr uint32_t SEQ_NONE = 0xFFFFFFFF;

struct AvSeqFallbackRecord {
    uint32_t id;
    uint32_t fallback[SEQ_FALLBACKS];
    uint32_t generic;
};
inline constexpr uint32_t AV_SEQ_FALLBACK_RECORDS = 57;
extern const AvSeqFallbackRecord g_avSeqFallbacks[AV_SEQ_FALLBACK_RECORDS];

// The model's sequence index with that id: -1 none, the only one, else the
// (n - 1)th variant modulo the count, or a random one for n = 0.
int32_t SeqPickVariant(HModel model, uint32_t sequenceId, uint32_t n);
float SeqGetDuration(HModel model, int32_t sequenceIndex);
// Seconds into the sequence of its first trigger with the key; +infinity
// when none.
float SeqTriggerTime(HModel model, int32_t sequenceIndex, uint32_t triggerKey);
// Attempt 0 is the id itself, 1 and 2 its fallbacks; SEQ_NONE when unknown.
uint32_t AvSeqFallback(uint32_t sequenceId, uint32_t attempt);

// The weapon-letter aliases of every record with a generic id, each mapped
// to that generic id (nine per record).
std::vector<ModelSequenceFallback> AvSeqBuildAliases();
// Hands the aliases to the model system; once per process (the model system
// refuses a second table).
void AvSeqInstallModelFallbacks();
