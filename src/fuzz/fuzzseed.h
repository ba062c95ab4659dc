// What every fuzz target provides besides LLVMFuzzerTestOneInput: a few
// well-formed inputs, made by our own writers, for mutation to start from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

using FuzzInput = std::vector<uint8_t>;

void FuzzSeeds(std::vector<FuzzInput> *seeds);

// Mutated inputs the test command's run tries after the seeds (2000 unless
// the target defines it). A target whose every input sets up a whole game
// view asks for fewer: its seeds all run either way, and libFuzzer
// campaigns are where it is explored.
unsigned long FuzzSmokeRuns();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
