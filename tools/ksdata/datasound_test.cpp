#include "ksdata/datasound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "base/services/profile.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndthread.h"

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
        if (f.fileId == DATA_SOUND_CATEGORY_FILE || f.fileId == DATA_SOUND_ENVIRONMENT_FILE)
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

}  // namespace
