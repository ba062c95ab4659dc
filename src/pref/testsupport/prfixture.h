// Runs preference code inside an event context driven by the fake
// executive, with the local file kept in memory.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

std::map<uint32_t, std::vector<uint8_t>> &PrefFixture_Files();

class PrefFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs fn on the context's worker at its next tick.
    void InContext(const std::function<void()> &fn);
    // Lets the context run for ms of its time, in 20 ms ticks.
    void RunFor(uint32_t ms);
    // Neighbour records that start with prefix.
    std::vector<std::string> Records(const std::string &prefix);

public:
    static std::map<uint32_t, std::vector<uint8_t>> s_files;
};
