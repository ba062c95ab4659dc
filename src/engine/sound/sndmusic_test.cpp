/*
 * Checks the music queue through the real manager, with a recording device and decode passes that
 * the tests run by hand. Until repeats one round of decode pass, clock step and frame update until
 * a condition holds, so a request travels from its file through the decoder to the device without
 * a second thread. Streams then tells from the device's log which music has started, and
 * EndPlayback plays the part of a device that has run out of data. State numbers in the checks are
 * the raw values from SndMusicCurrentState.
 */
#include "engine/sound/sndmusic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/os/osreg.h"
#include "engine/sound/mp3/testsupport/mp3testframe.h"
#include "engine/sound/sndint.h"
#include "engine/sound/sndthread.h"
#include "engine/sound/testsupport/sndtestenv.h"

namespace {

// The decode thread is stopped so that each test steps the decode passes
// itself against the fake clock.
class SndMusic : public SndTest {
protected:
    // The thread goes right after Start, before any music is requested; otherwise it would take
    // work that the passes in the test are meant to do.
    void StartDevice(uint32_t setting = SND_DEVICE_LIBRARY) {
        Start(setting);
        SndDecodeThreadStop();
    }
    // Each frame gets its own seed, i + 1, so the frames differ from one another. The result is
    // the name under which the file can be requested.
    std::u16string PutMusic(uint32_t id, uint32_t frames = 8) {
        SndBytes mp3;
        for (uint32_t i = 0; i < frames; ++i) {
            std::vector<uint8_t> f = Mp3TestWriteFrame(Mp3TestNoisyFrame(1, 0, 1, i + 1));
            mp3.insert(mp3.end(), f.begin(), f.end());
        }
        return Put(id, mp3);
    }
    static SndPlayInfo MusicInfo(uint32_t flags = 0) {
        SndPlayInfo info;
        SndPlayInfoClear(&info);
        info.flags = SND_TYPE_MUSIC | flags;
        return info;
    }
    // One frame with a decode pass before it, until cond holds.
    bool Until(const std::function<bool()> &cond) {
        // The decode pass comes first, so that what it finishes can be picked up by the frame
        // update of the same round.
        return ExeTestWaitUntil([&] {
            SndDecodeRunPass();
            clock->Advance(20);
            SndUpdate();
            return cond();
        });
    }
    // The device buffers of the music streams started so far.
    std::vector<void *> Streams() const {
        // The streaming flag leaves out ordinary sounds. The buffers come in the order of their
        // start, so the front one belongs to the first music.
        std::vector<void *> out;
        for (const CSndRecordDevice::Call &c : dev.calls)
            if (c.op == "Play" && (c.flags & SND_FLAG_STREAMING))
                out.push_back(c.buffer);
        return out;
    }
    // Makes the buffer look as if its data had run out. The cast holds only for buffers of the
    // CMuteDevice kind.
    static void EndPlayback(void *buffer) { static_cast<CMuteDevice::Buffer *>(buffer)->playing = false; }
};

TEST_F(SndMusic, ScriptedMusicStreamsUntilItsBufferStops) {
    StartDevice();
    std::u16string music = PutMusic(30);
    CSndScriptAsm a;
    int32_t s = a.String(music);
    // The values are popped in reverse, so 7, 8, 9 are pushed in the order in which they must
    // arrive. The 5000 ms wait keeps the script alive; a script that ends would let go of its
    // music.
    a.Push(s).Push(7).Push(8).Push(9).Op(26).Push(5000).Op(11);
    HSound h = SndPlay(Put(5, a.File()).c_str(), SND_TYPE_EFFECT);
    ASSERT_TRUE(Until([&] { return !Streams().empty(); }));
    EXPECT_EQ(SndMusicCurrentState(), 2);
    const SndMusicState &state = SndMusicGetState();
    EXPECT_EQ(state.value[0], 7);
    EXPECT_EQ(state.value[1], 8);
    EXPECT_EQ(state.value[2], 9);
    // Stereo 44.1 kHz: 152 frames of 4608 bytes, made as a streaming buffer.
    const CSndRecordDevice::Call *made = dev.Last("CreateSound");
    ASSERT_NE(made, nullptr);
    // One frame is 1152 samples of 2 channels with 2 bytes each, which is 4608 bytes. 152 of them
    // hold just under four seconds, far more than the 8 frames of the file, so the size does not
    // follow the length of the music.
    EXPECT_EQ(made->value, 152 * 4608);
    EXPECT_TRUE(made->flags & SND_FLAG_STREAMING);
    EXPECT_FALSE(made->flags & SND_FLAG_LOOPING);

    // The record goes only after the device reports the buffer as stopped. The script's handle
    // stays open until then, so it is the end of the data that ends the music here.
    EndPlayback(Streams().front());
    ASSERT_TRUE(Until([] { return SndMusicCount() == 0; }));
    SndClose(h);
}

// In the first case the second request starts the fade of the first music, and the third finds it
// already stopping. In the other case the first music ignores both requests and plays on until its
// buffer ends.
TEST_F(SndMusic, RequestsQueueBehindTheCurrentMusic) {
    struct Case {
        uint32_t firstFlags;
        bool firstFades;
    } cases[] = {{0, true}, {SND_FLAG_UNINTERRUPTIBLE, false}};
    for (const Case &c : cases) {
        StartDevice();
        // The log is emptied for each case, because the stream counts below start from zero.
        dev.calls.clear();
        SndPlayInfo first = MusicInfo(c.firstFlags), later = MusicInfo();
        HMusic m1 = SndMusicPlay(PutMusic(31).c_str(), &first);
        ASSERT_TRUE(Until([&] { return Streams().size() == 1; }));
        HMusic m2 = SndMusicPlay(PutMusic(32).c_str(), &later);
        HMusic m3 = SndMusicPlay(PutMusic(33).c_str(), &later);
        EXPECT_EQ(SndMusicCount(), 3u);
        // 3 is stopping and 2 is playing.
        EXPECT_EQ(SndMusicCurrentState(), c.firstFades ? 3 : 2);
        if (!c.firstFades) {
            EndPlayback(Streams().front());
        }
        ASSERT_TRUE(Until([&] { return Streams().size() == 2; }));
        // The second request never started; the third is the only record.
        EXPECT_EQ(SndMusicCount(), 1u);
        EXPECT_FALSE(SndMusicIsPlaying(m1));
        EXPECT_FALSE(SndMusicIsPlaying(m2));
        EXPECT_TRUE(SndMusicIsPlaying(m3));
        // All three handles are closed, also those whose record is gone: a handle outlives its
        // music.
        SndMusicClose(m1);
        SndMusicClose(m2);
        SndMusicClose(m3);
        SndShutdown();
    }
}

TEST_F(SndMusic, StopWithFadeCapsTheFadeAndDropsQueuedRequests) {
    StartDevice();
    SndPlayInfo first = MusicInfo(SND_FLAG_UNINTERRUPTIBLE), later = MusicInfo();
    HMusic m1 = SndMusicPlay(PutMusic(31).c_str(), &first);
    ASSERT_TRUE(Until([&] { return Streams().size() == 1; }));
    void *buffer = Streams().front();
    // The level at the start of playback is what the fade has to begin from.
    int32_t start = dev.Last("Play")->value;
    HMusic m2 = SndMusicPlay(PutMusic(32).c_str(), &later);
    // Still playing, since a request alone does not stop uninterruptible music.
    // SndMusicStopWithFade does stop it.
    EXPECT_EQ(SndMusicCurrentState(), 2);
    SndMusicStopWithFade(10000);
    EXPECT_FALSE(SndMusicIsPlaying(m2));
    EXPECT_EQ(SndMusicCurrentFadeMs(), SND_MUSIC_MAX_FADE_MS);
    EXPECT_EQ(SndMusicCurrentState(), 3);
    // One pass before the clock moves lets the fade begin. The 10000 ms asked for were cut to
    // 3500, so 1750 ms is the middle, where a volume of 0.5 is added to the starting level.
    SndDecodeRunPass();
    clock->Advance(1750);
    SndDecodeRunPass();
    const CSndRecordDevice::Call *fade = dev.Last("SetVolume");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->buffer, buffer);
    EXPECT_EQ(fade->value, SndVolumeToAttenuation(0.5f) + start);
    ASSERT_TRUE(Until([] { return SndMusicCount() == 0; }));
    EXPECT_FALSE(SndMusicIsPlaying(m1));
    SndMusicClose(m1);
    SndMusicClose(m2);
}

// Covers three ways to fail: the script is turned away by its RIFF type, the empty file by its
// size, and the missing one when it is opened. Each ends its record without a stream reaching the
// device.
TEST_F(SndMusic, FilesThatCannotPlayEndTheirRecord) {
    StartDevice();
    // A sound script and an empty file.
    const SndBytes files[] = {CSndScriptAsm().Push(1).Op(10).File(), {}};
    uint32_t id = 40;
    for (const SndBytes &file : files) {
        SndPlayInfo info = MusicInfo();
        HMusic m = SndMusicPlay(Put(id++, file).c_str(), &info);
        ASSERT_TRUE(Until([] { return SndMusicCount() == 0; }));
        EXPECT_FALSE(SndMusicIsPlaying(m));
        SndMusicClose(m);
    }
    SndPlayInfo info = MusicInfo();
    HMusic m = SndMusicPlay(u"no such music.mp3", &info);
    ASSERT_TRUE(Until([] { return SndMusicCount() == 0; }));
    EXPECT_TRUE(Logged(u"Music 'no such music.mp3' failed to open"));
    SndMusicClose(m);
    EXPECT_TRUE(Streams().empty());
}

// The handle is real and must be closed, but no record is made behind it, so the count stays at 0.
TEST_F(SndMusic, NoSoundGivesHandlesThatNeverPlay) {
    StartDevice(SND_DEVICE_NONE);
    SndPlayInfo info = MusicInfo();
    HMusic m = SndMusicPlay(PutMusic(30).c_str(), &info);
    EXPECT_NE(m, nullptr);
    EXPECT_FALSE(SndMusicIsPlaying(m));
    EXPECT_EQ(SndMusicCount(), 0u);
    SndMusicClose(m);
}

// An outside music library of our own: mono 16-bit 22.05 kHz silence at -300
// for any music mode but 0.
struct FakeDynLibrary {
    static int Initialize() { return 1; }
    static void Destroy() {}
    static void SetLogging() {}
    // Declines mode 0, in which case the manager turns to the file.
    static int Start(const SndMusicState *s) { return s->mode != 0; }
    static void Stop() {}
    // 22050 samples of 2 bytes make 44100 bytes a second, so the four seconds the test expects are
    // 176400 bytes.
    static int GetFormat(SndWaveFormat *f) {
        *f = SndWaveFormat{1, 1, 22050, 44100, 2, 16, 0};
        return 1;
    }
    // Fills every request completely, so the stream does not end by itself and the test has to
    // close it.
    static uint32_t GetData(void *dest, uint32_t bytes) {
        memset(dest, 0, bytes);
        return bytes;
    }
    static int32_t GetVolume() { return -300; }
    // An unknown name gives a null entry but still counts as resolved. The first argument is
    // ignored.
    static bool Resolve(const char *, const char *name, void **entry) {
        struct Entry {
            const char *name;
            void *fn;
        } table[] = {{"DynMusicInitialize", reinterpret_cast<void *>(Initialize)},
                     {"DynMusicDestroy", reinterpret_cast<void *>(Destroy)},
                     {"DynMusicSetLogging", reinterpret_cast<void *>(SetLogging)},
                     {"DynMusicStart", reinterpret_cast<void *>(Start)},
                     {"DynMusicStop", reinterpret_cast<void *>(Stop)},
                     {"DynMusicGetFormat", reinterpret_cast<void *>(GetFormat)},
                     {"DynMusicGetData", reinterpret_cast<void *>(GetData)},
                     {"DynMusicGetVolume", reinterpret_cast<void *>(GetVolume)}};
        *entry = nullptr;
        for (const Entry &e : table)
            if (!strcmp(e.name, name))
                *entry = e.fn;
        return true;
    }
};

TEST_F(SndMusic, TheOutsideLibraryPlaysMusicThatAllowsIt) {
    char tmpl[] = "/tmp/ksmusregXXXXXX";
    std::string root = mkdtemp(tmpl);
    // The registry lives in a temporary directory, so the test leaves the user's settings alone.
    // OsRegReset follows the change of the variable here, and again when it is taken back at the
    // end.
    setenv("KS_REGISTRY_ROOT", root.c_str(), 1);
    OsRegReset();
    HOsRegKey key = OsRegCreateKey(OsRegUser(), u"Software\\DynMusic", OS_REG_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    OsRegSetString(key, u"MusicPath", u"/opt/music");
    OsRegCloseKey(key);
    // The resolver must be in place before SndDynMusicLoad looks up the entry points.
    SndDynMusicSetResolver(FakeDynLibrary::Resolve);
    StartDevice();
    SndDynMusicLoad();  // the library comes with the decode thread, stopped here
    ASSERT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_READY);
    SndSetMusicMode(2, 0);

    // No file is opened: the library's stream plays, four seconds long, at its volume.
    SndPlayInfo info = MusicInfo();
    // The name belongs to no file, so a stream that starts nevertheless can only come from the
    // library.
    HMusic m = SndMusicPlay(u"no such music.mp3", &info);
    ASSERT_TRUE(Until([&] { return Streams().size() == 1; }));
    EXPECT_EQ(dev.Last("CreateSound")->value, 176400);
    EXPECT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_PLAYING);
    SndPlayInfo plain = MusicInfo();
    // The library's -300 is added to the attenuation that the same request would have without it.
    EXPECT_EQ(dev.Last("Play")->value, SndInfoAttenuation(&plain) - 300);
    // Closing the handle only begins the stop. The library is back in its ready state once the
    // record has gone.
    SndMusicClose(m);
    ASSERT_TRUE(Until([] { return SndMusicCount() == 0; }));
    EXPECT_EQ(SndDynMusicGetState(), SND_DYNMUSIC_READY);

    // Music that must not use the library opens its file.
    info = MusicInfo(SND_FLAG_NO_DYNAMIC_MUSIC);
    m = SndMusicPlay(u"no such music.mp3", &info);
    ASSERT_TRUE(Until([] { return SndMusicCount() == 0; }));
    EXPECT_TRUE(Logged(u"failed to open"));
    SndMusicClose(m);

    // The library is unloaded while its resolver is still set, and the registry is put back last.
    SndDynMusicUnload();
    SndDynMusicSetResolver(nullptr);
    std::filesystem::remove_all(root);
    unsetenv("KS_REGISTRY_ROOT");
    OsRegReset();
}

}  // namespace
