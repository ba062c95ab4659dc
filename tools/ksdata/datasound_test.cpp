#include "ksdata/datasound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "base/services/profile.h"
#include "base/services/riff.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndthread.h"
#include "ksworld/demoworld.h"

namespace {

// The init files load as the client loads them at start-up: every category
// a sound falls back to or music plays in, with a sound type in range, and
// the room presets; every interface sound decodes to audible samples.
TEST(DataSound, InitFilesLoadAndEverySoundIsHeard) {
    std::vector<DataFile> files;
    DataSoundFiles(&files);
    CRtlTestArchive archive;
    archive.Open("ksdatasound");
    for (const DataFile &f : files) {
        HFile out = FileOpenInArchive(nullptr, f.fileId, f.stream, FILE_OPEN_WRITE | FILE_OPEN_TRUNCATE, nullptr);
        ASSERT_NE(out, nullptr) << f.fileId;
        EXPECT_TRUE(FileWrite(out, f.bytes.data(), uint32_t(f.bytes.size())));
        FileClose(out);
    }
    ExeFileTaskDrain();

    char16_t path[3];
    BuildArchiveFilePath(DATA_SOUND_CATEGORY_FILE, path);
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileAddFile(profile, path));
    for (const char16_t *name : {u"default", u"music", u"ui", u"foot"}) {
        EXPECT_GT(ProfileGetInt(profile, name, u"MaxSounds", 0, 0), 0) << "category";
        EXPECT_LT(ProfileGetInt(profile, name, u"SoundType", 99, 0), 5) << "category";
    }
    EXPECT_EQ(ProfileGetInt(profile, u"music", u"SoundType", 0, 0), 3);
    ProfileClose(profile);

    BuildArchiveFilePath(DATA_SOUND_ENVIRONMENT_FILE, path);
    ASSERT_TRUE(SndLoadEnvironments(path));
    EXPECT_EQ(SndEnvPresetCount(), 5u);
    EXPECT_GT(SndEnvPreset(2).decayTime, SndEnvPreset(0).decayTime);  // the hall rings longer
    SndEnvFreePresets();

    uint32_t sounds = 0;
    for (const DataFile &f : files) {
        if (f.fileId == DATA_SOUND_CATEGORY_FILE || f.fileId == DATA_SOUND_ENVIRONMENT_FILE ||
            RiffGetType(uint32_t(f.bytes.size()), f.bytes.data()) == SND_SCRIPT_RIFF_TYPE)
            continue;
        SndWaveFormat format{};
        std::vector<uint8_t> pcm;
        ASSERT_TRUE(SndDecodeWhole(f.bytes.data(), uint32_t(f.bytes.size()), &format, &pcm)) << f.fileId;
        ASSERT_EQ(format.bitsPerSample, 16u);
        int peak = 0;
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
            peak = std::max(peak, std::abs(int(int16_t(uint16_t(pcm[i] | pcm[i + 1] << 8)))));
        EXPECT_GT(peak, 3000) << f.fileId;
        ++sounds;
    }
    EXPECT_GE(sounds, 20u);
}

// The sample map's ambience and music are scripts the sound manager loads
// as scripts and that keep their samples going: the ambience's play is
// marked looping (a duration of 0 before it), the music's play is followed
// by a wait for its end and a jump back to the start. Their one string
// names the samples, which decode.
TEST(DataSound, MapAmbienceLoopsAndMusicStartsAgain) {
    std::vector<DataFile> files;
    DataSoundFiles(&files);
    const auto find = [&](uint32_t id) -> const std::vector<uint8_t> * {
        for (const DataFile &f : files)
            if (f.fileId == id)
                return &f.bytes;
        return nullptr;
    };
    struct Case {
        uint32_t script, samples;
        bool music;
    };
    for (const Case &c : {Case{DEMO_WORLD_AMBIENCE_FILE, DEMO_WORLD_AMBIENCE_SAMPLES, false},
                          Case{DEMO_WORLD_MUSIC_FILE, DEMO_WORLD_MUSIC_SAMPLES, true}}) {
        SCOPED_TRACE(c.script);
        const std::vector<uint8_t> *bytes = find(c.script);
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(RiffGetType(uint32_t(bytes->size()), bytes->data()), SND_SCRIPT_RIFF_TYPE);
        HRiff riff = RiffOpen(0, uint32_t(bytes->size()), bytes->data());
        ASSERT_NE(riff, nullptr);
        HSndScriptCode built = SndScriptBuildCode(u"", riff);
        EXPECT_NE(built, nullptr);
        SndScriptCodeClose(built);
        uint32_t size = 0;
        const auto *strings = static_cast<const uint8_t *>(RiffChunkLock(riff, SND_SCRIPT_CHUNK_STRINGS, &size));
        ASSERT_GE(size, 6u);
        char16_t path[3];
        BuildArchiveFilePath(c.samples, path);
        EXPECT_EQ(char16_t(strings[0] | strings[1] << 8), path[0]);
        EXPECT_EQ(char16_t(strings[2] | strings[3] << 8), path[1]);
        EXPECT_EQ(strings[4] | strings[5], 0);
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_STRINGS);
        const auto *code = static_cast<const uint8_t *>(RiffChunkLock(riff, SND_SCRIPT_CHUNK_CODE, &size));
        // Instructions by their start, with the immediate of each push.
        std::vector<std::pair<uint8_t, int32_t>> ops;
        for (uint32_t at = 0; at < size;) {
            const uint8_t op = code[at];
            const uint32_t length = op <= 1 ? 2 : op == 2 ? 5 : op >= 7 && op <= 9 ? 3 : 1;
            ASSERT_LE(at + length, size);
            int32_t operand = 0;
            for (uint32_t i = 1; i < length; ++i)
                operand |= int32_t(uint32_t(code[at + i]) << (8 * (i - 1)));
            ops.emplace_back(op, operand);
            at += length;
        }
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_CODE);
        HandleClose(HandleToRec(riff));
        const auto play = std::find_if(ops.begin(), ops.end(), [&](const auto &o) { return o.first == (c.music ? 26 : 13); });
        ASSERT_NE(play, ops.end());
        if (c.music) {
            ASSERT_GE(ops.end() - play, 3);
            EXPECT_EQ(play[1].first, 27);  // waits while the music plays
            EXPECT_EQ(play[2], std::make_pair(uint8_t(9), 0));  // then plays it again
        } else {
            ASSERT_GE(play - ops.begin(), 3);
            EXPECT_EQ(play[-3], std::make_pair(uint8_t(2), 0));  // duration 0 ...
            EXPECT_EQ(play[-2].first, 19);                       // ... loops the play
            EXPECT_EQ(play[-1], std::make_pair(uint8_t(2), 0));  // of string 0
        }
        const std::vector<uint8_t> *samples = find(c.samples);
        ASSERT_NE(samples, nullptr);
        SndWaveFormat format{};
        std::vector<uint8_t> pcm;
        EXPECT_TRUE(SndDecodeWhole(samples->data(), uint32_t(samples->size()), &format, &pcm));
    }
}

}  // namespace
