/*
 * Checks the level and fade arithmetic, the life of zone definitions, and the texture and model
 * tables. DefInput gathers entries into the parallel arrays that ZoneDefCreate reads, and the
 * fixture gives each definition test a fresh table of density 1. Definitions are then created,
 * referenced, released and purged in orders that show when an id is kept, freed or reused. The
 * model tests compare sizes and view distances computed from layer records with those loaded from
 * a file written on the spot.
 */
#include "engine/map/zones/znint.h"

#include "engine/model/write/mdlcollwrite.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One definition's inputs, each entry holding its models' names.
struct DefInput {
    // The arrays down to modelCount hold one value per entry; thresholds, flags and names hold one
    // per model, entry after entry.
    std::vector<uint32_t> fadeClass;
    std::vector<float> spacing, clearance, density, scale;
    std::vector<uint8_t> pattern;
    std::vector<uint32_t> modelCount;
    std::vector<float> thresholds;
    std::vector<uint32_t> flags;
    std::u16string names;  // zero-separated

    void AddEntry(float entrySpacing, const std::vector<std::u16string> &models, uint32_t fade = 0,
                  float entryScale = 0.25f) {
        fadeClass.push_back(fade);
        spacing.push_back(entrySpacing);
        clearance.push_back(0);
        density.push_back(1);
        scale.push_back(entryScale);
        pattern.push_back(4);
        modelCount.push_back(uint32_t(models.size()));
        for (size_t i = 0; i < models.size(); ++i) {
            // Thresholds rise in equal steps and end at 1: two models get 0.5 and 1.
            thresholds.push_back(float(i + 1) / float(models.size()));
            flags.push_back(0);
            names += models[i];
            names.push_back(u'\0');
        }
    }
    // The result points into this object's arrays, so it must be used before the next AddEntry and
    // while the object lives.
    ZoneDefDesc Desc(uint32_t id, const char16_t *name = nullptr) const {
        return ZoneDefDesc{id,           name,           uint32_t(spacing.size()), fadeClass.data(),
                           spacing.data(), clearance.data(), density.data(),         scale.data(),
                           pattern.data(), modelCount.data(), thresholds.data(),      names.data(),
                           flags.data()};
    }
};

struct ZoneDefsTest : testing::Test {
    ZoneDefs defs;
    void SetUp() override { ZoneDefsInit(&defs, 1); }
    // Destroying the table asserts that no definition is left, so a test that adds a reference
    // must release it first.
    void TearDown() override { ZoneDefsDestroy(&defs); }
};

TEST(ZoneLevels, GridSidesAndLevelsFromSpacing) {
    // One row for density 1 and one for density 2, in cells along the whole side.
    const uint32_t sides[2][ZONE_LEVEL_COUNT] = {{48, 48, 40, 34, 22}, {168, 94, 78, 66, 42}};
    for (uint32_t d = 1; d <= 2; ++d)
        for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
            EXPECT_EQ(2 * ZoneLevelHalfSize(level, d), sides[d - 1][level]) << "D " << d << " level " << level;
    // Density 0 counts as 1.
    EXPECT_EQ(ZoneLevelHalfSize(3, 0), ZoneLevelHalfSize(3, 1));

    const struct {
        float spacing;
        uint32_t level;
    } cases[] = {{9.59f, 0}, {9.6f, 1}, {19.19f, 1}, {19.2f, 2}, {76.7f, 3}, {76.8f, 4}, {500, 4}, {0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ZoneDefLevelFromSpacing(c.spacing), c.level) << c.spacing;
}

TEST(ZoneLevels, FadeStartByClass) {
    // The reach here is 7296, less 500 for class 0.
    EXPECT_EQ(ZoneDefFadeStart(2, 0, 1), 6796.0f);
    EXPECT_EQ(ZoneDefFadeStart(2, 2, 1), 5296.0f);
    // Class 7 is past the table and fades like class 1.
    EXPECT_EQ(ZoneDefFadeStart(2, 7, 1), 6296.0f);
    EXPECT_EQ(ZoneDefFadeStart(2, 1, 1), 6296.0f);
    // 4416 - 2000 = 2416 still lies beyond half the reach, 2208.
    EXPECT_EQ(ZoneDefFadeStart(1, 2, 1), 2416.0f);
    // Level 0 reaches less than the largest reduction: half the reach, no wrap.
    EXPECT_EQ(ZoneDefFadeStart(0, 2, 1), 960.0f);
    EXPECT_EQ(ZoneDefFadeStart(0, 0, 2), 7180.0f);
}

TEST(ZoneLevels, TextureClasses) {
    // Width and height double in turn, width first. The values fit 8 << ((c + 1) / 2) by 8 << (c /
    // 2), so class 3 is 32 by 16.
    EXPECT_EQ(ZoneTexClassWidth(0), 8u);
    EXPECT_EQ(ZoneTexClassHeight(0), 8u);
    EXPECT_EQ(ZoneTexClassWidth(1), 16u);
    EXPECT_EQ(ZoneTexClassHeight(1), 8u);
    EXPECT_EQ(ZoneTexClassWidth(3), 32u);
    EXPECT_EQ(ZoneTexClassHeight(3), 16u);
    EXPECT_EQ(ZoneTexClassWidth(15), 2048u);
    EXPECT_EQ(ZoneTexClassHeight(15), 1024u);
    EXPECT_EQ(ZoneTexClassWidth(16), 2048u);
    EXPECT_EQ(ZoneTexClassHeight(16), 2048u);
}

TEST_F(ZoneDefsTest, EntriesTakeTheirSlicesLevelsAndFades) {
    DefInput in;
    in.AddEntry(5, {u"grass_a", u"grass_b"});
    in.AddEntry(50, {u"rock"}, 2);
    ZoneDef *def = ZoneDefCreate(&defs, in.Desc(0, u"Meadow"));
    ASSERT_NE(def, nullptr);
    // The first automatic id is 1, since slot 0 is reserved.
    EXPECT_EQ(def->id, 1u);
    EXPECT_EQ(def->refCount, 0u);
    ASSERT_EQ(def->entryCount, 2u);
    const ZoneDefEntry &e0 = def->entries[0], &e1 = def->entries[1];
    EXPECT_EQ(e0.level, 0u);
    EXPECT_EQ(e1.level, 3u);
    EXPECT_EQ(e1.fadeStart, 12288.0f - 2000.0f);
    ASSERT_EQ(e0.modelCount, 2u);
    EXPECT_EQ(std::u16string(e0.names[1]), u"grass_b");
    EXPECT_EQ(std::u16string(e1.names[0]), u"rock");
    // The second entry's slice starts right after the first entry's two models.
    EXPECT_EQ(e1.thresholds, e0.thresholds + 2);
    EXPECT_EQ(e1.thresholds[0], 1.0f);
    EXPECT_EQ(e0.models[0], nullptr);
    EXPECT_EQ(e1.fades[0], 0.0f);
    EXPECT_EQ(std::u16string(def->name), u"Meadow");
    THashKeyStrI key;
    // The name is found whatever its case.
    key.m_str = u"MEADOW";
    EXPECT_EQ(defs.m_nameHash.Find(key), def);
}

TEST_F(ZoneDefsTest, IdsAreReusedAndRefusedWhenTaken) {
    DefInput in;
    in.AddEntry(5, {u"a"});
    ZoneDef *five = ZoneDefCreate(&defs, in.Desc(5));
    ASSERT_NE(five, nullptr);
    // Slots 0 to 5 exist now, with 1 to 4 empty.
    EXPECT_EQ(defs.m_defArray.Count(), 6u);
    EXPECT_EQ(ZoneDefsFind(&defs, 5), five);
    EXPECT_EQ(ZoneDefsFind(&defs, 4), nullptr);
    EXPECT_EQ(ZoneDefsFind(&defs, 99), nullptr);

    // Data faults: a duplicate id, an id too large, a scale outside 0..0.5.
    EXPECT_EQ(ZoneDefCreate(&defs, in.Desc(5)), nullptr);
    EXPECT_EQ(ZoneDefCreate(&defs, in.Desc(ZONE_DEF_ID_LIMIT)), nullptr);
    for (float bad : {-0.01f, 0.51f, NAN}) {
        DefInput scaled;
        scaled.AddEntry(5, {u"a"}, 0, bad);
        EXPECT_EQ(ZoneDefCreate(&defs, scaled.Desc(7)), nullptr) << bad;
    }
    EXPECT_EQ(ZoneDefsFind(&defs, 7), nullptr);

    // A reference carries the definition through a purge. After the release it takes a second
    // purge to remove it.
    ZoneDefAddRef(five);
    ZoneDefsPurge(&defs);
    EXPECT_EQ(ZoneDefsFind(&defs, 5), five);
    ZoneDefRelease(five);
    ZoneDefsPurge(&defs);
    EXPECT_EQ(ZoneDefsFind(&defs, 5), nullptr);
    ZoneDef *again = ZoneDefCreate(&defs, in.Desc(0));
    ASSERT_NE(again, nullptr);
    // The freed id comes back first. With the list empty again, the next id is the array's length,
    // 6, not one of the unused 1 to 4.
    EXPECT_EQ(again->id, 5u);
    ZoneDef *fresh = ZoneDefCreate(&defs, in.Desc(0));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->id, 6u);

    // An id taken explicitly leaves the free list.
    ZoneDefsPurge(&defs);
    // The purge freed 5 and then 6, leaving 6 next in line. If it stayed listed after being taken
    // here, the following automatic request would pick it and be refused.
    ASSERT_NE(ZoneDefCreate(&defs, in.Desc(6)), nullptr);
    ZoneDef *next = ZoneDefCreate(&defs, in.Desc(0));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id, 5u);
}

TEST_F(ZoneDefsTest, ZeroModelsStillMakeADefinition) {
    DefInput in;
    in.AddEntry(5, {});
    ZoneDef *def = ZoneDefCreate(&defs, in.Desc(3));
    // Zero models are logged but not refused.
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->entries[0].modelCount, 0u);
}

TEST_F(ZoneDefsTest, TextureNamesOfLevelZeroEntriesOnce) {
    DefInput first, second;
    first.AddEntry(5, {u"A", u"b"});
    first.AddEntry(50, {u"tree"});
    second.AddEntry(2, {u"a", u"C"});
    ZoneDef *d1 = ZoneDefCreate(&defs, first.Desc(1));
    ZoneDef *d2 = ZoneDefCreate(&defs, second.Desc(2));
    ASSERT_TRUE(d1 && d2);
    ZoneDefAddRef(d2);
    TArray<const char16_t *> names;
    ZoneDefsCollectTextureNames(&defs, false, &names);
    // "tree" belongs to a level 3 entry and is skipped, and "a" repeats "A".
    ASSERT_EQ(names.Count(), 3u);
    EXPECT_EQ(std::u16string(names[0]), u"A");
    EXPECT_EQ(std::u16string(names[1]), u"b");
    EXPECT_EQ(std::u16string(names[2]), u"C");
    names.Clear();
    ZoneDefsCollectTextureNames(&defs, true, &names);
    // Only the second definition is referenced, so its own spelling "a" is now the first one met.
    ASSERT_EQ(names.Count(), 2u);
    EXPECT_EQ(std::u16string(names[0]), u"a");
    ZoneDefRelease(d2);
}

TEST(ZoneModels, TexturesNumberedInOrderOfFirstUse) {
    ZoneModels table;
    ZoneModelsInit(&table);
    const char16_t *names[] = {u"A", u"B", u"a", u"C"};
    const ZoneTexSize sizes[] = {{8, 8}, {16, 8}, {64, 64}, {32, 16}};
    ZoneModelsSetTextures(&table, 4, names, sizes);
    // The repeated "a" uses up no number, so C gets 3, and the first size given, 8 by 8, is kept
    // over 64 by 64.
    EXPECT_EQ(ZoneModelsFindTexture(&table, u"A")->index, 1u);
    EXPECT_EQ(ZoneModelsFindTexture(&table, u"B")->index, 2u);
    EXPECT_EQ(ZoneModelsFindTexture(&table, u"C")->index, 3u);
    EXPECT_EQ(ZoneModelsFindTexture(&table, u"a")->width, 8u);

    ZoneTexSize out[2];
    const char16_t *ask[] = {u"c", u"missing"};
    // One unknown name makes the result false, yet the known ones are still filled in and the
    // unknown one gets width 0.
    EXPECT_FALSE(ZoneModelsGetTextureSizes(&table, 2, ask, out));
    EXPECT_EQ(out[0].width, 32u);
    EXPECT_EQ(out[0].height, 16u);
    EXPECT_EQ(out[1].width, 0u);

    // A new list replaces the old one.
    const char16_t *again[] = {u"C"};
    ZoneModelsSetTextures(&table, 1, again, sizes);
    EXPECT_EQ(ZoneModelsFindTexture(&table, u"A"), nullptr);
    EXPECT_EQ(ZoneModelsFindTexture(&table, u"C")->index, 1u);
    ZoneModelsDestroy(&table);
}

TEST(ZoneModels, SizeAndViewDistanceFromLayers) {
    // A first value of 300 gives 600 * 5.2083335 / 0.767327, about 4073. By the same formula 20
    // would give about 271 and 2000 about 27150, which are held at 3000 and 16000.
    const struct {
        std::vector<ModelLayerRecord> layers;
        uint32_t flags;
        float radius, height, far;
        uint32_t exempt;
    } cases[] = {
        {{}, 0, 0, 0, 3000, 0},
        {{{0, 20, 100, 0}}, 0, 0, 100, 3000, 0},
        {{{0, 300, 100, 0}}, 0x40, 0, 100, 600 * 5.2083335f / 0.767327f, 1},
        {{{0, 2000, 100, 0}}, 0, 0, 100, 16000, 0},
        // The first walkable layer gives the height, the last the distance;
        // a kind-1 record sets radius and height.
        {{{0, 300, 50, 0}, {0, 10, 80, 0}, {1, 42, 7, 0}}, 0, 42, 7, 3000, 0},
    };
    for (const auto &c : cases) {
        ZoneModelInfo info{};
        // The default is set beforehand because the case without layers expects to find it
        // unchanged.
        info.farDist = ZONE_MODEL_FAR_DEFAULT;
        ZoneModelInfoFromLayers(&info, c.flags, c.layers.data(), uint32_t(c.layers.size()));
        EXPECT_EQ(info.radius, c.radius);
        EXPECT_EQ(info.height, c.height);
        EXPECT_FLOAT_EQ(info.farDist, c.far);
        EXPECT_EQ(info.fadeExempt, c.exempt);
    }
}

TEST(ZoneModels, MissingModelFileKeepsDefaults) {
    ZoneModels table;
    ZoneModelsInit(&table);
    // A missing file still yields an entry, and asking again in another case returns the same one.
    ZoneModelInfo *info = ZoneModelsGetModel(&table, u"Nowhere\\missing.mdx");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->radius, 0.0f);
    EXPECT_EQ(info->farDist, 3000.0f);
    EXPECT_EQ(ZoneModelsGetModel(&table, u"nowhere\\MISSING.mdx"), info);
    ZoneModelsDestroy(&table);
}

TEST(ZoneModels, SizeAndViewDistanceFromTheModelFile) {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char dir[] = "/tmp/znmodelXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/bush.mdx";
    // Same numbers as the layer cases above: a kind-0 record for the distance, a kind-1 record for
    // radius and height, and flag 0x40 for the exemption.
    const MdlBytes stream = MdlwCollisionStream(MdlwClassFlagsChunk(0x40, 0), {},
                                                MdlwCylindersChunk({{300, 100, 0, 0}, {42, 7, 0, 1}}), {});
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(stream.data()), std::streamsize(stream.size()));
    // Widening char by char is enough because the path is plain ASCII.
    const std::u16string name(path.begin(), path.end());

    ZoneModels table;
    ZoneModelsInit(&table);
    ZoneModelInfo *info = ZoneModelsGetModel(&table, name.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->radius, 42.0f);
    EXPECT_EQ(info->height, 7.0f);
    EXPECT_FLOAT_EQ(info->farDist, 600 * 5.2083335f / 0.767327f);
    EXPECT_EQ(info->fadeExempt, 1u);
    ZoneModelsDestroy(&table);
    EXPECT_EQ(std::system((std::string("rm -rf ") + dir).c_str()), 0);
}

}  // namespace
