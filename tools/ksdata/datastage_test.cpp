/*
 * Packs the pre-game stage's files into a scratch archive and checks that the client's own code
 * can use them. The list from DataStageFiles is first checked in memory, then written out, and
 * only then do the composite loader and the existence checks run, since they look in that archive.
 * The sounds are decoded straight from the list's bytes instead.
 */
#include "ksdata/datastage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/data/cpsdata.h"
#include "engine/model/mdlfile.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndthread.h"
#include "ui/char/uicharkind.h"
#include "ui/uipregame.h"
#include "ui/uipregamestage.h"

namespace {

bool Exists(uint32_t fileId, uint32_t stream = 0) {
    return FileExists(nullptr, fileId, stream);
}

TEST(DataStage, EveryFileTheStageNeedsIsPackedAndTheCompositeDataNamesOnlyPackedFiles) {
    std::vector<DataFile> files;
    DataStageFiles(&files);
    std::set<std::pair<uint32_t, uint32_t>> streams;
    size_t bytes = 0;
    for (const DataFile &f : files) {
        // The key is file id and stream together, so one id may appear again under another stream;
        // insert reports false for a repeated pair.
        EXPECT_TRUE(streams.insert({f.fileId, f.stream}).second) << "twice: " << f.fileId;
        EXPECT_FALSE(f.bytes.empty()) << f.fileId;
        bytes += f.bytes.size();
    }
    // The limit below, 3 << 19, is 1,572,864 bytes, or 1.5 MiB.
    RecordProperty("bytes", int(bytes));
    // Textures and models are stored uncompressed (the archive compresses
    // them); the whole stays small.
    EXPECT_LT(bytes, 3u << 19);

    CRtlTestArchive archive;
    archive.Open("ksdatastage");
    for (const DataFile &f : files) {
        HFile out = FileOpenInArchive(nullptr, f.fileId, f.stream, FILE_OPEN_WRITE | FILE_OPEN_TRUNCATE, nullptr);
        ASSERT_NE(out, nullptr) << f.fileId;
        EXPECT_TRUE(FileWrite(out, f.bytes.data(), uint32_t(f.bytes.size())));
        FileClose(out);
    }
    ExeFileTaskDrain();

    // The composite data loads, and every file an entry names is there:
    // models as expanded files, textures as they are.
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    uint32_t count = 0;
    const CompositeDataEntry *entries = CompositeDataGetEntries(&count);
    EXPECT_GT(count, 1u);
    // A zero in an entry's file list names no file and passes.
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t f : entries[i].file)
            EXPECT_TRUE(!f || Exists(f) || Exists(f, MDL_STREAM_EXPANDED)) << "entry " << i << " file " << f;
    CompositeDataFree();

    for (const PregameStageModelDef &def : PREGAME_STAGE_MODEL_DEFS)
        EXPECT_TRUE(Exists(def.fileId, MDL_STREAM_EXPANDED)) << def.fileId;
    for (uint32_t t = 0; t < DATA_STAGE_TEXTURES; ++t)
        EXPECT_TRUE(Exists(DATA_STAGE_TEXTURE_FIRST + t));
    for (const CharKindCard &card : CHAR_KIND_CARDS)
        EXPECT_TRUE(Exists(card.pictureFile)) << card.pictureFile;

    // The sounds are mp3 files the client's decoder plays: audible samples
    // at the rate written.
    uint32_t sounds = 0;
    for (const DataFile &f : files) {
        if (f.fileId != PREGAME_MUSIC_FILE && f.fileId != PREGAME_STAGE_SOUND_FILE &&
            f.fileId != CHAR_KIND_SOUND_BUTTON)
            continue;
        SndWaveFormat format{};
        std::vector<uint8_t> pcm;
        ASSERT_TRUE(SndDecodeWhole(f.bytes.data(), uint32_t(f.bytes.size()), &format, &pcm)) << f.fileId;
        EXPECT_EQ(format.channels, 1u);
        EXPECT_EQ(format.samplesPerSec, 22050u);
        // This stops the test on a mismatch because the peak loop below reads two bytes per
        // sample.
        ASSERT_EQ(format.bitsPerSample, 16u);
        int peak = 0;
        // Samples are little-endian: bytes 0x18, 0xFC give 0xFC18, which is -1000 as int16_t and
        // counts as 1000. Widening to int before abs keeps -32768 in range.
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
            peak = std::max(peak, std::abs(int(int16_t(uint16_t(pcm[i] | pcm[i + 1] << 8)))));
        EXPECT_GT(peak, 3000) << f.fileId;
        ++sounds;
    }
    // Without this count the loop would pass even if no sound had been packed.
    EXPECT_EQ(sounds, 3u);
}

}  // namespace
