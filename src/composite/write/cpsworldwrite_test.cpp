#include "composite/write/cpsworldwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/data/cpsdata.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlint.h"
#include "engine/model/mdlskel.h"
#include "engine/model/testsupport/mdlarchivetest.h"

namespace {

const CpsWorldFile *Find(const std::vector<CpsWorldFile> &files, uint32_t fileId) {
    const auto it = std::find_if(files.begin(), files.end(), [fileId](const CpsWorldFile &f) { return f.fileId == fileId; });
    return it == files.end() ? nullptr : &*it;
}

class CpsWorldWriteTest : public testing::Test {
protected:
    void TearDown() override { CompositeDataFree(); }
    CpsWorld Load(const CpsWorldOptions &options) {
        const CpsWorld w = CpsWorldWrite(options, &files);
        const CpsWorldFile *data = Find(files, w.dataFileId);
        EXPECT_NE(data, nullptr);
        if (data) {
            EXPECT_TRUE(CompositeDataParseBytes(data->bytes.data(), uint32_t(data->bytes.size())));
        }
        return w;
    }
    std::vector<CpsWorldFile> files;
};

TEST_F(CpsWorldWriteTest, TheCreationWorldOffersSeveralFacesAndHairStylesEverywhereAndStartingArmour) {
    CpsWorldOptions options;
    options.choices = 6;
    options.startingItems = true;
    options.fullTextures = false;
    const CpsWorld w = Load(options);
    EXPECT_EQ(w.choices, 6u);
    for (uint32_t row = 0; row < CPS_WORLD_ROWS; ++row)
        for (uint32_t profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession)
            for (uint32_t type : {COMPOSITE_TYPE_FACE_SEX0, COMPOSITE_TYPE_FACE_SEX1, COMPOSITE_TYPE_HAIR_SEX0,
                                  COMPOSITE_TYPE_HAIR_SEX1}) {
                uint32_t count = 0;
                const uint16_t *ids = CompositeDataGetList(type, row, profession, &count);
                ASSERT_EQ(count, 6u) << row << ' ' << profession << ' ' << type;
                EXPECT_EQ(std::set<uint16_t>(ids, ids + count).size(), 6u);
            }
    // Five pieces for every profession 1-10, each of its own profession,
    // with its model files written.
    std::set<uint32_t> ids;
    for (uint32_t profession = 1; profession < CPS_WORLD_PROFESSIONS; ++profession)
        for (uint32_t piece = 0; piece < CPS_WORLD_STARTING_PIECES; ++piece) {
            const CpsWorldPart &p = w.starting[profession][piece];
            const CompositeDataEntry *e = CompositeDataGetEntry(p.id);
            ASSERT_NE(e, nullptr) << profession << ' ' << piece;
            EXPECT_EQ(e->word >> COMPOSITE_WORD_PROFESSION_SHIFT & COMPOSITE_WORD_PROFESSION_MASK, profession);
            EXPECT_GE(e->word >> COMPOSITE_WORD_CLASS_SHIFT, COMPOSITE_CLASS_FIRST_ITEM);
            for (uint32_t sex = 0; sex < 2; ++sex) {
                EXPECT_NE(Find(files, p.geometry[sex]), nullptr);
                EXPECT_NE(Find(files, p.texture[sex][0] + 1), nullptr);
            }
            ids.insert(p.id);
        }
    EXPECT_EQ(ids.size(), 50u);
    EXPECT_EQ(w.starting[0][0].id, 0u);
    // Every part's files are distinct from every other's.
    std::set<uint32_t> fileIds;
    size_t written = 0;
    for (const CpsWorldPart *p : w.Parts())
        for (uint32_t sex = 0; sex < 2; ++sex)
            if (p->type > COMPOSITE_TYPE_SKELETON_ALT && p->geometry[sex]) {
                fileIds.insert(p->geometry[sex]);
                ++written;
            }
    EXPECT_EQ(fileIds.size(), written);
}

TEST_F(CpsWorldWriteTest, TheDefaultWorldKeepsTwoChoicesAndNoStartingArmour) {
    const CpsWorld w = Load({});
    uint32_t count = 0;
    const uint16_t *ids = CompositeDataGetList(COMPOSITE_TYPE_FACE_SEX1, 1, 3, &count);
    ASSERT_EQ(count, CPS_WORLD_CHOICES);
    EXPECT_EQ(ids[1], w.face[1][1].id);
    EXPECT_EQ(w.Parts().size(), 2 + 4 * CPS_WORLD_CHOICES + 4 + 1 + 7);
}

// The figure world's files in a test archive, read back through the model
// library as the composite builds a character: the skeleton with every
// body part merged onto it.
class CpsWorldFigureTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        archive.Open("kscpsfigure");
        ModelSetKeepUnusedFiles(0);
        CpsWorldOptions options;
        options.figure = true;
        options.sounds = {{0x51, u"step"}};
        options.heldSounds = {{0x61, u"swing"}};
        world = CpsWorldWrite(options, &files);
        for (const CpsWorldFile &f : files)
            MdlTestWriteStream(f.fileId, f.stream, f.bytes);
    }
    void TearDown() override {
        for (HModel h : models)
            HandleClose(HandleToRec(h));
        ModelShutdown();
        archive.Close();
        GrDeviceTest::TearDown();
    }
    HModel Figure() {
        constexpr uint32_t FLAGS = MODEL_CREATE_NO_SOUNDS | MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FORCE_LOD0 |
                                   MODEL_CREATE_NO_FADE_IN;
        const float at[3] = {0, 0, 0};
        const HModel h =
            ModelCreateFromSkeleton(MdlTestArchivePath(world.skeletonFile).c_str(), at, FLAGS, nullptr);
        models.push_back(h);
        std::vector<uint32_t> parts = {world.face[0][0].geometry[0], world.hair[0][0].geometry[0]};
        for (const CpsWorldPart &p : world.body)
            parts.push_back(p.geometry[0]);
        ModelSetCompositePartIds(h, uint32_t(parts.size()), parts.data(), nullptr);
        return h;
    }
    static MathVec3 Point(HModel h, uint32_t key) {
        TArray<MathVec3> positions, directions;
        ModelGetActionPoints(h, key, &positions, &directions);
        const MathVec3 p = positions.Count() ? positions[0] : MathVec3{1e9f, 1e9f, 1e9f};
        positions.Free();
        directions.Free();
        return p;
    }
    static void Advance(HModel h, float seconds) {
        TArray<HGrModel> list;
        ModelUpdate(h, seconds, &list, 0);
        list.Free();
    }

    CRtlTestArchive archive;
    std::vector<CpsWorldFile> files;
    CpsWorld world;
    std::vector<HModel> models;
};

TEST_F(CpsWorldFigureTest, TheMergedFigureKeepsEveryBoneAndItsWalkSwingsTheHandsAndKeepsTheSteps) {
    const HModel h = Figure();
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    const CModel *m = MODEL_FROM_HANDLE(h);
    ASSERT_NE(m->m_skel, nullptr);
    // Every bone carries part vertices or a hand's point: none is dropped.
    EXPECT_EQ(m->m_skel->m_geoAnimCount, CPS_WORLD_BONES);

    ModelSetSequence(h, CPS_WORLD_SEQ_WALK, 0);
    uint32_t count = 0, first = 0;
    ModelFindSequences(h, CPS_WORLD_SEQ_WALK, &count, &first);
    ASSERT_EQ(count, 1u);
    uint32_t marks = 0;
    const MdlTimeEntry *table = ModelGetSequenceTimeTable(h, first, &marks);
    ASSERT_EQ(marks, 2u);
    EXPECT_FLOAT_EQ(table[0].seconds, 0.2f);
    EXPECT_FLOAT_EQ(table[1].seconds, 0.7f);

    // The left foot lands at 0.2 s with the right arm swung forward (+y),
    // the right foot at 0.7 s with it swung back; the left arm the other way.
    Advance(h, 0.2f);
    const MathVec3 right0 = Point(h, CPS_WORLD_POINT_RIGHT_HAND), left0 = Point(h, CPS_WORLD_POINT_LEFT_HAND);
    Advance(h, 0.5f);
    const MathVec3 right1 = Point(h, CPS_WORLD_POINT_RIGHT_HAND), left1 = Point(h, CPS_WORLD_POINT_LEFT_HAND);
    EXPECT_GT(right0.y - right1.y, 10.0f) << right0.y << ' ' << right1.y;
    EXPECT_GT(left1.y - left0.y, 10.0f) << left0.y << ' ' << left1.y;
    // The hands stay at the figure's sides, below the shoulders.
    EXPECT_LT(right0.x, -5.0f);
    EXPECT_GT(left0.x, 5.0f);
    for (const MathVec3 &p : {right0, right1, left0, left1})
        EXPECT_GT(p.z, -53.0f);
}

TEST_F(CpsWorldFigureTest, EverySequenceIsFoundByItsIdAndAnInstanceStartsAtRest) {
    const HModel h = Figure();
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    std::vector<uint32_t> all(std::begin(CPS_WORLD_SEQUENCES), std::end(CPS_WORLD_SEQUENCES));
    all.insert(all.end(), std::begin(CPS_WORLD_FIGURE_SEQUENCES), std::end(CPS_WORLD_FIGURE_SEQUENCES));
    for (uint32_t id : all) {
        uint32_t count = 0, first = 0;
        ModelFindSequences(h, id, &count, &first);
        EXPECT_EQ(count, 1u) << std::hex << id;
    }
    const CModel *m = MODEL_FROM_HANDLE(h);
    ASSERT_NE(m->m_play.sequence, nullptr);
    EXPECT_EQ(m->m_play.sequence->id, CPS_WORLD_SEQ_REST);
}

TEST_F(CpsWorldFigureTest, EachHeldItemIsAModelOfItsOwnAndOneProfessionStartsWithTheSword) {
    const CpsWorldHeldItem *sword = CpsWorldStartingWeapon(world, CPS_WORLD_PROFESSION);
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword, &world.held[CPS_WORLD_HELD_SWORD]);
    EXPECT_EQ(CpsWorldStartingWeapon(world, 9), nullptr);
    const float at[3] = {0, 0, 0};
    for (const CpsWorldHeldItem &held : world.held) {
        const HModel item = ModelCreate(MdlTestArchivePath(held.fileId).c_str(), at);
        ASSERT_NE(item, nullptr);
        models.push_back(item);
        EXPECT_EQ(ModelHasGeometry(item), 1u) << held.fileId;
        // The swing the agent view plays from the weapon in hand.
        TArray<const char16_t *> names;
        ModelGetSoundFiles(item, 0x61, &names);
        ASSERT_EQ(names.Count(), 1u) << held.fileId;
        EXPECT_EQ(std::u16string(names[0]), u"swing") << held.fileId;
        names.Free();
    }
}

}  // namespace
