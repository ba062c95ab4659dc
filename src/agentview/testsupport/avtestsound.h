// The sound manager for the agent views' tests: a device that records each
// sound started with its flags and position, test sound files of distinct
// lengths so every start tells its file, and a fake millisecond clock.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/os/exe/testsupport/exefakeclock.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/sound/snddevice.h"

struct AvTestPlayed {
    std::string file;  // the archive name's two words, "9D39/0104"
    uint32_t flags;    // as the device got them
    SndVec3 position;
};

class AvTestSoundDevice : public CMuteDevice {
public:
    void *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes, const void *data) override;
    void Play(const SndPlayInfo *info, const SndWaveFormat *format, void *buffer) override;

    std::map<void *, uint32_t> sizes;
    std::vector<std::pair<void *, SndPlayInfo>> plays;
};

class AvTestSound {
public:
    AvTestSound() = default;
    // Stops what a failed test left running.
    ~AvTestSound();
    AvTestSound(const AvTestSound &) = delete;
    AvTestSound &operator=(const AvTestSound &) = delete;

    // Brings the sound manager up on the recording device, the listener at
    // the origin; the test archive must be open.
    void Start();
    // The same over an archive of its own, for tests that open none.
    void StartWithArchive(const char *prefix);
    void Stop();
    // Writes a test sound as the archive file of the two-word name.
    void Put(const char16_t *name);
    void Put(uint16_t word0, uint16_t word1);
    // Any bytes (a sound script's chunk file) as the file of the name.
    void PutBytes(const char16_t *name, const std::vector<uint8_t> &bytes);
    // Lets the files load and runs a frame; answers the sounds started since
    // the last call, in order.
    std::vector<AvTestPlayed> Take();
    // The files of Take().
    std::vector<std::string> TakeFiles();

    static std::string Name(const char16_t *name);

private:
    std::unique_ptr<CExeFakeClock> m_clock;
    CRtlTestArchive m_archive;
    AvTestSoundDevice m_device;
    std::map<uint32_t, std::string> m_files;  // bytes -> name
    size_t m_taken = 0;
    uint32_t m_next = 0;
};
