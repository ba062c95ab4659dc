#include "ksdata/datastage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/data/cpsdata.h"
#include "engine/model/mdlfile.h"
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
        EXPECT_TRUE(streams.insert({f.fileId, f.stream}).second) << "twice: " << f.fileId;
        EXPECT_FALSE(f.bytes.empty()) << f.fileId;
        bytes += f.bytes.size();
    }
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

    // The sounds are plain wav files.
    uint32_t sounds = 0;
    for (const DataFile &f : files) {
        if (f.fileId != PREGAME_MUSIC_FILE && f.fileId != PREGAME_STAGE_SOUND_FILE &&
            f.fileId != CHAR_KIND_SOUND_BUTTON)
            continue;
        ASSERT_GT(f.bytes.size(), 44u);
        EXPECT_EQ(std::memcmp(f.bytes.data(), "RIFF", 4), 0);
        EXPECT_EQ(std::memcmp(f.bytes.data() + 8, "WAVE", 4), 0);
        ++sounds;
    }
    EXPECT_EQ(sounds, 3u);
}

}  // namespace
