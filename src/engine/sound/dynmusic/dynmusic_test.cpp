/*
 * Runs the dynamic-music interface against a fake library whose functions are handed over by a
 * test resolver. The fixture gives each test its own registry root in a temporary folder and puts
 * the fake's static settings back to defaults. Tests write the library folder to the registry,
 * load, and then change those settings to steer what the library answers. They cover the state
 * changes, the lifetime of source numbers, and the limits on formats and volumes.
 */
#include "engine/sound/dynmusic/dynmusic.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/os/osreg.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"

namespace {

// A library of our own behind the resolver: it streams bytes 1, 2, 3, ...
// in pieces of at most 100.
struct FakeLibrary {
    static inline bool initOk = true;
    // Makes Resolve succeed with a null entry for DynMusicStop, which is how a library lacking one
    // function looks to the loader.
    static inline bool missingStop = false;
    static inline int destroyed = 0;
    static inline uint8_t next = 0;
    static inline SndWaveFormat format = {1, 2, 22050, 88200, 4, 16, 0};
    static inline int32_t volume = -300;
    static int Initialize() { return initOk; }
    static void Destroy() { ++destroyed; }
    static void SetLogging() {}
    // Mode 0 stands for music the library declines, so a test can get a refused start from a
    // loaded library.
    static int Start(const SndMusicState *s) { return s->mode != 0; }
    static void Stop() {}
    static int GetFormat(SndWaveFormat *f) {
        *f = format;
        return 1;
    }
    // The 100-byte cap forces the caller to ask repeatedly for larger requests. The running value
    // carries over between calls, so a gap or overlap between pieces would show in the bytes.
    static uint32_t GetData(void *dest, uint32_t bytes) {
        uint32_t n = bytes < 100 ? bytes : 100;
        for (uint32_t i = 0; i < n; ++i)
            static_cast<uint8_t *>(dest)[i] = ++next;
        return n;
    }
    static int32_t GetVolume() { return volume; }
    // The path check holds for folders given with or without a trailing slash. Unknown names also
    // answer true with a null entry, so the loader has to look at the entry and not just the
    // result.
    static bool Resolve(const char *path, const char *name, void **entry) {
        EXPECT_TRUE(std::string(path).ends_with("/dm_Kestrune.dll")) << path;
        struct Entry {
            const char *name;
            void *fn;
        } table[] = {{"DynMusicInitialize", reinterpret_cast<void *>(Initialize)},
                     {"DynMusicDestroy", reinterpret_cast<void *>(Destroy)},
                     {"DynMusicSetLogging", reinterpret_cast<void *>(SetLogging)},
                     {"DynMusicStart", reinterpret_cast<void *>(Start)},
                     {"DynMusicStop", missingStop ? nullptr : reinterpret_cast<void *>(Stop)},
                     {"DynMusicGetFormat", reinterpret_cast<void *>(GetFormat)},
                     {"DynMusicGetData", reinterpret_cast<void *>(GetData)},
                     {"DynMusicGetVolume", reinterpret_cast<void *>(GetVolume)}};
        for (const Entry &e : table)
            if (!strcmp(e.name, name)) {
                *entry = e.fn;
                return true;
            }
        *entry = nullptr;
        return true;
    }
};

class SndDynMusic : public ::testing::Test {
protected:
    // The fake's settings are static and outlive a test, so each one is restored here. No resolver
    // is installed by default; a test that wants the fake library sets it itself.
    void SetUp() override {
        char tmpl[] = "/tmp/ksdynXXXXXX";
        root = mkdtemp(tmpl);
        setenv("KS_REGISTRY_ROOT", root.c_str(), 1);
        OsRegReset();
        FakeLibrary::initOk = true;
        FakeLibrary::missingStop = false;
        FakeLibrary::destroyed = 0;
        FakeLibrary::next = 0;
        FakeLibrary::format = {1, 2, 22050, 88200, 4, 16, 0};
        FakeLibrary::volume = -300;
        SndDynMusicSetResolver(nullptr);
    }
    // Unloading comes first so that a library left loaded by the test is destroyed and its
    // pointers dropped before the next test starts.
    void TearDown() override {
        SndDynMusicUnload();
        SndDynMusicSetResolver(nullptr);
        std::filesystem::remove_all(root);
        unsetenv("KS_REGISTRY_ROOT");
        OsRegReset();
    }
    // A failed ASSERT_NE returns only from this helper, not from the calling test.
    void SetPath(const char16_t *folder) {
        HOsRegKey key = OsRegCreateKey(OsRegUser(), u"Software\\DynMusic", OS_REG_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
        OsRegSetString(key, u"MusicPath", folder);
        OsRegCloseKey(key);
    }
    std::string root;
};

TEST_F(SndDynMusic, StatesFollowTheRegistryAndTheLibrary) {
    SndDynMusicLoad();
    EXPECT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_ABSENT);
    SndMusicState music = {1, 2, 7, {0, 0, 0}};
    EXPECT_EQ(SndDynMusicStart(&music), 0u);

    SetPath(u"/opt/music");
    SndDynMusicLoad();  // nothing resolves on this platform
    EXPECT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_UNUSABLE);

    SndDynMusicSetResolver(FakeLibrary::Resolve);
    FakeLibrary::missingStop = true;
    // Lookup stops at the fifth name, after DynMusicDestroy has resolved, so the clean-up can
    // still call it once.
    SndDynMusicLoad();
    EXPECT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_UNUSABLE);
    EXPECT_EQ(FakeLibrary::destroyed, 1);  // what resolved is destroyed

    FakeLibrary::missingStop = false;
    FakeLibrary::initOk = false;
    // Here all eight entries resolve and the refusal comes from the initialize call instead.
    SndDynMusicLoad();
    EXPECT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_UNUSABLE);

    FakeLibrary::initOk = true;
    // UNUSABLE is not final: each load starts over from ABSENT, so a library that now initializes
    // reaches READY.
    SndDynMusicLoad();
    EXPECT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_READY);
}

TEST_F(SndDynMusic, StreamsFillRequestsAndOldSourcesGetNothing) {
    SetPath(u"/opt/music/");
    SndDynMusicSetResolver(FakeLibrary::Resolve);
    SndDynMusicLoad();
    ASSERT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_READY);
    SndMusicState quiet = {1, 0, 0, {0, 0, 0}};
    EXPECT_EQ(SndDynMusicStart(&quiet), 0u);
    SndMusicState music = {1, 2, 7, {0, 0, 0}};
    uint32_t source = SndDynMusicStart(&music);
    ASSERT_NE(source, 0u);
    EXPECT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_PLAYING);
    SndWaveFormat f{};
    EXPECT_TRUE(SndDynMusicGetFormat(source, &f));
    EXPECT_EQ(f.samplesPerSec, 22050u);
    EXPECT_EQ(SndDynMusicGetVolume(source), -300);
    uint8_t buf[250];
    // Filled by three calls of 100, 100 and 50 bytes. The values count up from 1, so the last byte
    // is 250 only if the pieces join without a break.
    EXPECT_EQ(SndDynMusicGetData(source, buf, sizeof(buf)), 250u);
    EXPECT_EQ(buf[249], 250);
    SndDynMusicStop(source);
    EXPECT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_READY);
    // From here the stopped number gets the neutral answers: no bytes, no format, volume 0.
    EXPECT_EQ(SndDynMusicGetData(source, buf, sizeof(buf)), 0u);
    EXPECT_FALSE(SndDynMusicGetFormat(source, &f));
    EXPECT_EQ(SndDynMusicGetVolume(source), 0);
    uint32_t second = SndDynMusicStart(&music);
    EXPECT_EQ(second, source + 1);
    // The old number must stay refused even while a newer stream is playing.
    EXPECT_EQ(SndDynMusicGetData(source, buf, sizeof(buf)), 0u);
    SndDynMusicUnload();
    EXPECT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_ABSENT);
    // Counts the unload just above. TearDown unloads again, but by then the table is empty and
    // destroy is not called a second time.
    EXPECT_EQ(FakeLibrary::destroyed, 1);
}

// The stream's buffer is sized from the library's format and its volume
// joins the attenuation sums: only playable PCM is taken, and the volume
// stays within silence either way.
TEST_F(SndDynMusic, FormatsAndVolumesOutsideWhatPlaysAreRefusedOrClamped) {
    SetPath(u"/opt/music");
    SndDynMusicSetResolver(FakeLibrary::Resolve);
    SndDynMusicLoad();
    ASSERT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_READY);
    struct Case {
        SndWaveFormat format;
        bool taken;
    };
    // Each refused row targets a particular check. With a rate of 0xFFFFFFFF, four times the rate
    // wraps to 0xFFFFFFFC, so the byte rate agrees and only the upper rate limit refuses it. The
    // 1000 Hz row is likewise consistent, 1000 * 4 = 4000, and falls to the lower limit.
    const Case cases[] = {
        {{1, 2, 22050, 88200, 4, 16, 0}, true},
        {{1, 1, 8000, 8000, 1, 8, 0}, true},
        {{1, 2, 96000, 384000, 4, 16, 0}, true},
        {{1, 2, 22050, 0xFFFFFFFFu, 4, 16, 0}, false},  // four seconds of it: 16 GB
        {{1, 2, 0xFFFFFFFFu, 0xFFFFFFFCu, 4, 16, 0}, false},
        {{1, 2, 22050, 88200, 1, 16, 0}, false},
        {{1, 0, 22050, 0, 0, 16, 0}, false},
        {{1, 6, 22050, 529200, 24, 32, 0}, false},
        {{2, 2, 22050, 88200, 4, 16, 0}, false},
        {{1, 2, 1000, 4000, 4, 16, 0}, false},
    };
    SndMusicState music = {1, 2, 7, {0, 0, 0}};
    for (const Case &c : cases) {
        FakeLibrary::format = c.format;
        // A new start is needed on each round because the stop at its end retires the number.
        uint32_t source = SndDynMusicStart(&music);
        ASSERT_NE(source, 0u);
        SndWaveFormat f{};
        EXPECT_EQ(SndDynMusicGetFormat(source, &f), c.taken) << c.format.samplesPerSec << " " << c.format.avgBytesPerSec;
        SndDynMusicStop(source);
    }
    // Values within the limits pass unchanged, while both integer extremes land on the nearer
    // limit.
    const std::pair<int32_t, int32_t> volumes[] = {
        {-300, -300}, {0, 0}, {INT32_MIN, SND_ATTEN_SILENT}, {INT32_MAX, -SND_ATTEN_SILENT}, {-10001, SND_ATTEN_SILENT}};
    for (const auto &[given, kept] : volumes) {
        FakeLibrary::volume = given;
        uint32_t source = SndDynMusicStart(&music);
        EXPECT_EQ(SndDynMusicGetVolume(source), kept) << given;
        SndDynMusicStop(source);
    }
}

}  // namespace
