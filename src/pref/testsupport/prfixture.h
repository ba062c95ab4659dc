// Runs preference code inside an event context driven by the fake
// executive, with the local file kept in memory. Account data goes to the
// login client's test hook: each call is recorded as
// "GcApiSetAuthData(<bytes>)" and no request is made.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class PrefFixture : public testing::Test {
public:
    // Whole contents of a file of the test's archive (empty when absent).
    static std::vector<uint8_t> ArchiveFile(uint32_t fileId);

protected:
    void SetUp() override;
    void TearDown() override;
    // Runs fn on the context's worker at its next tick.
    void InContext(const std::function<void()> &fn);
    // Lets the context run for ms of its time, in 20 ms ticks.
    void RunFor(uint32_t ms);
    // What the login client answers to account data writes (true at start).
    static void SetAuthDataAnswer(bool ok);
    // Neighbour records that start with prefix.
    std::vector<std::string> Records(const std::string &prefix);
    // Opens the test's archive as the default one, or closes it.
    void OpenArchive();
    void CloseArchive();

    std::string m_dir;
};
