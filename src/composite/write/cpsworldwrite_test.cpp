#include "composite/write/cpsworldwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "composite/data/cpsdata.h"
#include "engine/gr/grimage.h"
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

// Part textures stored block-compressed decode to the texels written, at
// level 0 of every full- and half-resolution file, in far fewer bytes.
TEST_F(CpsWorldWriteTest, BlockCompressedPartTexturesKeepTheirTexels) {
    CpsWorldOptions options;
    options.textureFormat = GR_FORMAT_DXT5;
    const CpsWorld w = Load(options);
    std::vector<CpsWorldFile> plain;
    CpsWorldWrite({}, &plain);
    size_t checked = 0;
    for (const CpsWorldPart *p : {&w.body[0], &w.itemDyed, &w.face[1][0]})
        for (uint32_t t = 0; t < 4; ++t)
            for (uint32_t resolution = 0; resolution < 2 && p->texture[0][t]; ++resolution) {
                const uint32_t id = p->texture[0][t] + resolution;
                const CpsWorldFile *f = Find(files, id), *unpacked = Find(plain, id);
                ASSERT_NE(f, nullptr) << id;
                ASSERT_NE(unpacked, nullptr) << id;
                EXPECT_LT(f->bytes.size() * 3, unpacked->bytes.size()) << id;
                ImgBits bits = nullptr;
                GrFormat format = GR_FORMATS;
                Coord2u dims{};
                ASSERT_TRUE(GrImageDecode(uint32_t(f->bytes.size()), f->bytes.data(), &bits, nullptr, &format, &dims,
                                          nullptr));
                EXPECT_EQ(format, GR_FORMAT_DXT5);
                ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
                GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, bits, nullptr, GR_FORMAT_DXT5, dims, 1, 0);
                const auto *texels = static_cast<const uint32_t *>(argb[0]);
                uint32_t wrong = 0;
                for (uint32_t y = 0; y < dims.y; ++y)
                    for (uint32_t x = 0; x < dims.x; ++x)
                        wrong += texels[y * dims.x + x] != CpsWorldTexel(id, x, y);
                EXPECT_EQ(wrong, 0u) << id;
                GrImageFree(argb);
                GrImageFree(bits);
                ++checked;
            }
    EXPECT_GE(checked, 10u);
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
        options.creatureSounds = {{0x72, u"cry"}, {0x71, u"impact"}};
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
    // How far `point` moves from where it starts in the first 0.9 s of
    // `sequence`.
    static float Reach(HModel h, uint32_t sequence, uint32_t point) {
        ModelSetSequence(h, sequence, 0);
        Advance(h, 0.01f);
        const MathVec3 start = Point(h, point);
        float far = 0;
        for (uint32_t step = 0; step < 18; ++step) {
            Advance(h, 0.05f);
            const MathVec3 p = Point(h, point);
            far = std::max(far, std::hypot(p.x - start.x, p.y - start.y, p.z - start.z));
        }
        return far;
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

// Each held item's attack swings the hand that holds it (the bow's draws
// the other one back too); rising from the dead comes up to standing, the
// hand where the rest pose has it.
TEST_F(CpsWorldFigureTest, EachWeaponsAttackSwingsItsHandAndRisingComesUpToStanding) {
    const HModel h = Figure();
    ASSERT_EQ(ModelHasGeometry(h), 1u);
    const struct {
        uint32_t sequence, point;
    } swings[] = {
        {CPS_WORLD_SEQ_ATTACK_SWORD, CPS_WORLD_POINT_RIGHT_HAND},
        {CPS_WORLD_SEQ_ATTACK_BOW, CPS_WORLD_POINT_LEFT_HAND},
        {CPS_WORLD_SEQ_ATTACK_BOW, CPS_WORLD_POINT_RIGHT_HAND},
        {CPS_WORLD_SEQ_ATTACK_STAFF, CPS_WORLD_POINT_RIGHT_HAND},
        {CPS_WORLD_SEQ_ATTACK_STAFF, CPS_WORLD_POINT_LEFT_HAND},
    };
    for (const auto &s : swings)
        EXPECT_GT(Reach(h, s.sequence, s.point), 15.0f) << std::hex << s.sequence << ' ' << s.point;

    ModelSetSequence(h, CPS_WORLD_SEQ_REST, 0);
    Advance(h, 0.5f);
    const MathVec3 rest = Point(h, CPS_WORLD_POINT_RIGHT_HAND);
    ModelSetSequence(h, CPS_WORLD_SEQ_DEATH, 0);
    Advance(h, 0.95f);
    ModelSetSequence(h, CPS_WORLD_SEQ_RISE, 0);
    Advance(h, 0.05f);
    const MathVec3 down = Point(h, CPS_WORLD_POINT_RIGHT_HAND);
    EXPECT_GT(down.z, rest.z + 15.0f) << rest.z << ' ' << down.z;  // the axis points down
    float closest = 1e9f;
    for (uint32_t step = 0; step < 9; ++step) {
        Advance(h, 0.1f);
        closest = std::min(closest, std::fabs(Point(h, CPS_WORLD_POINT_RIGHT_HAND).z - rest.z));
    }
    EXPECT_LT(closest, 2.0f);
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

// Each creature is a model of its own: geometry on a skeleton of its own
// bones, every sequence the agent view looks up found by its id, its
// sounds by key, a walk and an attack that move its head, and a death that
// ends with the head near the ground, where it holds.
TEST_F(CpsWorldFigureTest, EachCreatureIsAModelWithItsOwnSkeletonThatWalksStrikesAndFallsDead) {
    const float at[3] = {0, 0, 0};
    for (uint32_t k = 0; k < CPS_WORLD_CREATURES; ++k) {
        const CpsWorldCreature &c = world.creatures[k];
        EXPECT_EQ(c.fileId, CpsWorldCreatureOf(k).fileId);
        ASSERT_NE(Find(files, c.textureFile), nullptr) << k;
        const HModel h = ModelCreate(MdlTestArchivePath(c.fileId).c_str(), at);
        ASSERT_NE(h, nullptr) << k;
        models.push_back(h);
        EXPECT_EQ(ModelHasGeometry(h), 1u) << k;
        const CModel *m = MODEL_FROM_HANDLE(h);
        ASSERT_NE(m->m_skel, nullptr);
        EXPECT_EQ(m->m_skel->m_geoAnimCount, c.bones) << k;
        EXPECT_GT(c.bones, CPS_WORLD_BONES / 2) << k;
        for (uint32_t id : {CPS_WORLD_SEQ_REST, CPS_WORLD_SEQ_IDLE, CPS_WORLD_SEQ_WALK, CPS_WORLD_SEQ_RUN,
                            CPS_WORLD_SEQ_ATTACK, CPS_WORLD_SEQ_HIT, CPS_WORLD_SEQ_DEATH}) {
            uint32_t count = 0, first = 0;
            ModelFindSequences(h, id, &count, &first);
            EXPECT_EQ(count, 1u) << k << ' ' << std::hex << id;
        }
        ASSERT_NE(m->m_play.sequence, nullptr);
        EXPECT_EQ(m->m_play.sequence->id, CPS_WORLD_SEQ_REST) << k;
        // Its sounds by key: a cry when hurt, the impact of its strike.
        for (const auto &[key, name] : {std::pair<uint32_t, std::u16string>{0x72, u"cry"}, {0x71, u"impact"}}) {
            TArray<const char16_t *> names;
            ModelGetSoundFiles(h, key, &names);
            ASSERT_EQ(names.Count(), 1u) << k << ' ' << key;
            EXPECT_EQ(std::u16string(names[0]), name) << k;
            names.Free();
        }

        // At rest the head is above the feet, within the cylinder's height.
        Advance(h, 0.01f);
        const MathVec3 rest = Point(h, CPS_WORLD_POINT_HEAD);
        EXPECT_LT(rest.z, -8.0f) << k;
        EXPECT_GT(rest.z, -c.height) << k;
        // The attack moves the head a good way from where it starts.
        EXPECT_GT(Reach(h, CPS_WORLD_SEQ_ATTACK, CPS_WORLD_POINT_HEAD), 3.0f) << k;
        // Dead, the head lies low and stays there.
        ModelSetSequence(h, CPS_WORLD_SEQ_DEATH, 0);
        Advance(h, 0.95f);
        const MathVec3 dead = Point(h, CPS_WORLD_POINT_HEAD);
        EXPECT_GT(dead.z, rest.z + 2.5f) << k << ": " << rest.z << ' ' << dead.z;
        EXPECT_LT(dead.z, 1.0f) << k;
    }
}

}  // namespace
