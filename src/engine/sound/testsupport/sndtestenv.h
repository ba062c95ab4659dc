// The common fixture of the sound manager's tests: an archive of its own in a
// temporary folder, the fake clock, the test decoder and a recording device
// registered as the sound-library device (setting 1).
#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/os/exe/testsupport/exefakeclock.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/testsupport/sndtestdata.h"

class SndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores an archive file and returns its archive-id path.
    std::u16string Put(uint32_t id, const SndBytes &bytes);
    std::u16string PutSound(uint32_t id, uint16_t channels = 1, uint32_t ms = 1000, uint32_t rate = 1000);
    // Loads a category file from the given sections.
    void LoadCategories(const std::vector<SndFixtureCategory> &categories);
    void Start(uint32_t setting = SND_DEVICE_LIBRARY);
    // Waits until every file being opened has loaded and its sounds started
    // (the clock stands still).
    void Settle();
    // Advances the clock and runs one frame.
    void Frame(uint32_t ms = 20);
    void Frames(uint32_t count, uint32_t ms = 20);
    // True when a logged line since the last call contains the text.
    bool Logged(const std::u16string &text);

    std::unique_ptr<CExeFakeClock> clock;
    CSndRecordDevice dev;
    CSndRecordDevice dsound;
    CRtlTestArchive archive;
    HLogQueue log = nullptr;
};
