/*
 * Runs the sound manager on a mute device that logs each start, and maps the logged buffers back
 * to file names. Put gives each file its own length and remembers the name under its byte count;
 * the device remembers each buffer's byte count, and Take joins the two. Start must come before
 * Take, which moves the fake clock.
 */
#include "agentview/testsupport/avtestsound.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/rtl/rtlfile.h"
#include "base/os/osmem.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/testsupport/sndtestdata.h"

void *AvTestSoundDevice::CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes, const void *data) {
    void *b = CMuteDevice::CreateSound(flags, format, bytes, data);
    // Overwrites any earlier entry, so a reused buffer address reports its newest size.
    sizes[b] = bytes;
    return b;
}

void AvTestSoundDevice::Play(const SndPlayInfo *info, const SndWaveFormat *format, void *buffer) {
    // Stores a copy of the info, so the log does not depend on the caller's struct staying alive.
    plays.emplace_back(buffer, *info);
    CMuteDevice::Play(info, format, buffer);
}

void AvTestSound::Start() {
    m_clock = std::make_unique<CExeFakeClock>(0x1000);
    SndResetAll();
    SndSetDecoder(SndFixtureDecode);
    SndRegisterDevice(SND_DEVICE_LIBRARY, &m_device);
    SndSetDeviceType(SND_DEVICE_LIBRARY);
    SndInit(1234);
    const SndVec3 origin = {0, 0, 0}, forward = {0, 1, 0};
    SndSetListener(&origin, &forward);
    SndUpdate();
}

AvTestSound::~AvTestSound() {
    // The clock exists only between Start and Stop, so it doubles as the running flag.
    if (m_clock)
        Stop();
}

void AvTestSound::StartWithArchive(const char *prefix) {
    // The default archive belongs to the default context.
    PropContext *current = PropContextGet();
    // The caller's context is put back before Start, so only the opening of the archive happens in
    // the default one.
    PropContextSet(nullptr);
    m_archive.Open(prefix);
    PropContextSet(current);
    Start();
}

void AvTestSound::Stop() {
    SndResetAll();
    // Withdraws the device pointer, because the device is a member and dies with this object.
    SndRegisterDevice(SND_DEVICE_LIBRARY, nullptr);
    m_clock.reset();
    PropContext *current = PropContextGet();
    PropContextSet(nullptr);
    m_archive.Close();
    PropContextSet(current);
}

std::string AvTestSound::Name(const char16_t *name) {
    char text[16];
    snprintf(text, sizeof(text), "%04X/%04X", unsigned(name[0]), unsigned(name[1]));
    return text;
}

void AvTestSound::Put(const char16_t *name) {
    const uint32_t id = ExtractArchiveFileId(name, nullptr);
    ASSERT_NE(id, 0u);
    // Mono 16-bit: each file's length tells it apart.
    const uint32_t frames = 20 + m_next++;
    const SndBytes bytes = SndFixtureSound(1, 1000, frames);
    HFile f = FileOpenById(id, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(f, nullptr);
    FileWrite(f, bytes.data(), uint32_t(bytes.size()));
    FileClose(f);
    // Two bytes per mono 16-bit frame: the first file has 20 frames and is filed under 40.
    m_files[frames * 2] = Name(name);
}

void AvTestSound::PutBytes(const char16_t *name, const std::vector<uint8_t> &bytes) {
    const uint32_t id = ExtractArchiveFileId(name, nullptr);
    ASSERT_NE(id, 0u);
    HFile f = FileOpenById(id, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(f, nullptr);
    FileWrite(f, bytes.data(), uint32_t(bytes.size()));
    FileClose(f);
}

void AvTestSound::Put(uint16_t word0, uint16_t word1) {
    const char16_t name[3] = {char16_t(word0), char16_t(word1), 0};
    Put(name);
}

std::vector<AvTestPlayed> AvTestSound::Take() {
    auto settle = [] {
        EXPECT_TRUE(ExeTestWaitUntil([] {
            SndCacheUpdate();
            return SndCachePendingCount() == 0;
        }));
    };
    // Loads must finish before the clock moves, and again after the first update, which may
    // request more files; the second update can then start what has just loaded.
    settle();
    // Longer than any test sound: what started last frame has ended.
    m_clock->Advance(200);
    SndUpdate();
    settle();
    SndUpdate();
    std::vector<AvTestPlayed> out;
    // m_taken persists between calls, so each start is reported once.
    for (; m_taken < m_device.plays.size(); ++m_taken) {
        const auto &[buffer, info] = m_device.plays[m_taken];
        auto size = m_device.sizes.find(buffer);
        auto file = size == m_device.sizes.end() ? m_files.end() : m_files.find(size->second);
        // A buffer whose size matches no file written by Put is reported as "?", which includes
        // files from PutBytes unless their decoded size happens to match.
        out.push_back({file == m_files.end() ? std::string("?") : file->second, info.flags, info.position});
    }
    return out;
}

std::vector<std::string> AvTestSound::TakeFiles() {
    std::vector<std::string> files;
    for (const AvTestPlayed &p : Take())
        files.push_back(p.file);
    return files;
}
