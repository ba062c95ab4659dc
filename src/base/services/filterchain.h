// Upgrading versioned data step by step: each stage turns the previous
// stage's bytes into the next version's.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

using FilterStageProc = bool (*)(uint32_t bytes, const void *data, void *context, TArray<uint8_t> *out);

// Runs stages[fromStage] .. stages[toStage - 1]; outArray receives the last
// output (or the input when no stage ran). Returns the stage index reached:
// toStage when every stage ran, else the index of the missing or failed one.
uint32_t FilterChainRun(uint32_t bytes, const void *data, uint32_t fromStage, uint32_t toStage,
                        const FilterStageProc *stages, void *context, TArray<uint8_t> *outArray);
