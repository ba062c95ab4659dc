// The effect models as packed (the skills' hit and burst), read back through
// the model library and played as the agent view plays an effect (its first
// sequence from the start, as a whole): each starts its sound, a sound that
// is packed. The creatures as packed list their cries and their strike's
// impact, packed sounds too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "agentview/avsound.h"
#include "composite/write/cpsworldwrite.h"
#include "const/constview.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/sound/sndmain.h"
#include "ksdata/datashell.h"
#include "ksdata/datasound.h"
#include "ksdata/datastage.h"
#include "ui/game/missions/gmquestdone.h"

namespace {

std::vector<std::u16string> *s_played = nullptr;

HSound RecordPlay(const char16_t *file, uint32_t, const SndVec3 *, float) {
    s_played->push_back(file);
    return nullptr;
}
bool RecordMove(HSound, const SndVec3 *) {
    return false;
}
void RecordVariable(HSound, uint32_t, int32_t) {}
const ModelSoundCalls s_record = {RecordPlay, RecordMove, RecordVariable};

// The agent view plays an effect's sequence as a whole (its ghosts' flags).
constexpr uint32_t SEQUENCE_WHOLE = 6;

class DataModelSoundTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        archive.Open("ksdatamodel");
        ModelSetKeepUnusedFiles(0);
        s_played = &played;
        ModelSetSoundCalls(&s_record);
    }
    void TearDown() override {
        ModelSetSoundCalls(nullptr);
        s_played = nullptr;
        ModelShutdown();
        archive.Close();
        GrDeviceTest::TearDown();
    }
    CRtlTestArchive archive;
    std::vector<std::u16string> played;
};

TEST_F(DataModelSoundTest, EverySkillEffectStartsAPackedSound) {
    std::vector<DataFile> files;
    DataModelFiles(&files);
    std::vector<DataFile> sounds;
    DataSoundFiles(&sounds);
    for (const DataFile &f : files)
        MdlTestWriteStream(f.fileId, f.stream, f.bytes);
    const auto packed = [](const std::vector<DataFile> &list, uint32_t id) {
        return std::any_of(list.begin(), list.end(), [id](const DataFile &f) { return f.fileId == id; });
    };

    // The effects whose models are packed: those the sample world's skills
    // show (the servers name them).
    std::vector<uint32_t> models;
    for (uint32_t effect = 1; effect < CONST_EFFECTS; ++effect) {
        const uint32_t file = ConstEffectGet(effect).modelFileId;
        if (file && packed(files, file))
            models.push_back(file);
    }
    ASSERT_GE(models.size(), 2u);

    std::vector<std::u16string> heard;
    for (uint32_t file : models) {
        SCOPED_TRACE(file);
        played.clear();
        const float at[3] = {0, 0, 0};
        const HModel h = ModelCreate(MdlTestArchivePath(file).c_str(), at);
        ASSERT_NE(h, nullptr);
        ModelSetSequenceByIndex(h, 0, SEQUENCE_WHOLE);
        TArray<HGrModel> list;
        ModelUpdate(h, 0.05f, &list, 0);
        list.Free();
        HandleClose(HandleToRec(h));
        ASSERT_EQ(played.size(), 1u);
        ASSERT_GE(played[0].size(), 2u);
        const uint32_t sound = ExtractArchiveFileId(played[0].c_str(), nullptr);
        EXPECT_TRUE(packed(sounds, sound)) << std::hex << sound;
        heard.push_back(played[0]);
    }
    // The hit and the burst sound different.
    EXPECT_NE(heard.front(), heard.back());
}

// The wolf and the spider as the stage packs them: read back through the
// model library, each lists a cry for every degree of hurt the agent view
// tells (model sound keys 2-4) and the impact of its bite, each a packed
// sound; the cries are the hurt sound.
TEST_F(DataModelSoundTest, EveryCreatureCriesWhenHurtAndStrikesWithPackedSounds) {
    std::vector<DataFile> files;
    DataStageWorldFiles(&files);
    std::vector<DataFile> sounds;
    DataSoundFiles(&sounds);
    for (const DataFile &f : files)
        MdlTestWriteStream(f.fileId, f.stream, f.bytes);
    const auto packed = [&](uint32_t id) {
        return std::any_of(sounds.begin(), sounds.end(), [id](const DataFile &f) { return f.fileId == id; });
    };
    for (uint32_t k = 0; k < CPS_WORLD_CREATURES; ++k) {
        SCOPED_TRACE(k);
        const float at[3] = {0, 0, 0};
        const HModel h = ModelCreate(MdlTestArchivePath(CpsWorldCreatureOf(k).fileId).c_str(), at);
        ASSERT_NE(h, nullptr);
        for (const uint32_t key : {AvModelSoundKey(2), AvModelSoundKey(3), AvModelSoundKey(4), AV_IMPACT_KEY_FALLBACK}) {
            TArray<const char16_t *> names;
            ModelGetSoundFiles(h, key, &names);
            ASSERT_EQ(names.Count(), 1u) << std::hex << key;
            const uint32_t sound = ExtractArchiveFileId(names[0], nullptr);
            EXPECT_TRUE(packed(sound)) << std::hex << sound;
            if (key != AV_IMPACT_KEY_FALLBACK) {
                EXPECT_EQ(sound, DATA_SOUND_HURT);
            }
            names.Free();
        }
        HandleClose(HandleToRec(h));
    }
}

// The game view's mission celebration opens from the pack and holds every
// sequence a completion without a medal plays, each lasting a while (its
// length times the overlay's model).
TEST_F(DataModelSoundTest, TheMissionCelebrationHoldsEveryCompletionSequence) {
    std::vector<DataFile> files;
    DataModelFiles(&files);
    for (const DataFile &f : files)
        MdlTestWriteStream(f.fileId, f.stream, f.bytes);
    const float at[3] = {0, 0, 0};
    const HModel h = ModelCreate(MdlTestArchivePath(GM_QUEST_DONE_FILE_MISSION).c_str(), at);
    ASSERT_NE(h, nullptr);
    for (const uint32_t id : GM_QUEST_DONE_MISSION_SEQUENCES) {
        uint32_t count = 0, first = 0;
        ModelFindSequences(h, id, &count, &first);
        EXPECT_EQ(count, 1u) << std::hex << id;
        ModelSequenceInfo info{};
        ModelGetSequenceInfo(h, first, &info);
        EXPECT_EQ(info.id, id);
        EXPECT_GT(info.seconds, 1.0f) << std::hex << id;
    }
    HandleClose(HandleToRec(h));
}

}  // namespace
