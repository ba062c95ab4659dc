// What every fuzz target provides besides LLVMFuzzerTestOneInput: a few
// well-formed inputs, made by our own writers, for mutation to start from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

using FuzzInput = std::vector<uint8_t>;

void FuzzSeeds(std::vector<FuzzInput> *seeds);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
