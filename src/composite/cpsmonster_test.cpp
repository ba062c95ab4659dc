/*
 * Checks composites made from a model file and from a character against a small world of test
 * models and textures. The fixture writes the files, and each character test registers a monster
 * class, enters an agent of it and creates the composite from the pair. The tests then look at the
 * model's geometry, scale, skin texture and log lines. The skin cache is shared by all composites,
 * so each test deletes its own to leave the cache empty.
 */
#include "composite/cpsbase.h"

#include <gtest/gtest.h>

#include <array>

#include "char/cli/charcliagent.h"
#include "composite/testsupport/cpstestclass.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlcomptest.h"

namespace {

constexpr uint32_t PLAIN_FILE = 0x7100;
constexpr uint32_t SKIN_MODEL_FILE = 0x7110;
constexpr uint32_t SKIN_FILE = 0x7120;
// No file is put under this id, so a part that names it cannot be combined.
constexpr uint32_t MISSING_FILE = 0x7300;
constexpr uint32_t CLASS = 6;

class CompositeMonsterTest : public CpsClassTest {
protected:
    void SetUp() override {
        CpsClassTest::SetUp();
        m_world = CpsTestPutWorld();
        PutModel(PLAIN_FILE);
        // A creature whose skin samples blit slot 0.
        MdlCompBones bones;
        bones.moving = 2;
        MdlCompPart part;
        part.blitSlot = 0;
        MdlTestPutModel(SKIN_MODEL_FILE, MdlCompPartFile(part, MdlCompSkeleton(bones, false)));
        CpsTestPutTexture(SKIN_FILE, 16, 16);
    }
    // A monster class and an agent of it with the appearance word given.
    void Monster(uint32_t index, uint32_t agent, uint32_t modelFile, uint32_t skinFile, uint32_t word,
                 uint32_t flags = 0) {
        // The first two words are the model and skin file that CreateNpc reads from the class
        // record; the third is the appearance word, the last the character flags.
        const std::array<uint32_t, 5> values{modelFile, skinFile, word, 0, flags};
        CharCliMonsterSet(index, values.data(), 1, 1, u"Beast");
        m_chars->Enter(agent, CHAR_CLASS_MONSTER_BASE + index);
    }
    // Gives the texture data behind the model's skin handle. The handle is closed before
    // returning, so the pointer serves for comparison and null checks while the model lives.
    static CIGrTextureData *Skin(CCompositeBase *c) {
        HGrTexture t = nullptr;
        ModelGetBlitTexture(c->m_model, COMPOSITE_BLIT_SKIN, &t, nullptr);
        CIGrTextureData *data = GrTextureDataFromHandle(t);
        if (t)
            GrTextureClose(t);
        return data;
    }
    CpsTestWorld m_world;
    const float m_at[3] = {1, 2, 3};
};

}  // namespace

TEST_F(CompositeMonsterTest, ModelFileWithAnOptionalPart) {
    CCompositeMonster *plain = CCompositeMonster::CreateFromFile(PLAIN_FILE, 0, m_at);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(ModelHasGeometry(plain->m_model));
    CCompositeMonster *combined =
        CCompositeMonster::CreateFromFile(m_world.skeletonFile, m_world.body[0].geometry[0], m_at);
    EXPECT_TRUE(ModelHasGeometry(combined->m_model));
    // A part that cannot be combined leaves the model file's own model.
    CCompositeMonster *fallback = CCompositeMonster::CreateFromFile(PLAIN_FILE, MISSING_FILE, m_at);
    EXPECT_TRUE(ModelHasGeometry(fallback->m_model));
    // A composite from a file has nothing queued, so its update reports that no work is left.
    EXPECT_EQ(plain->Update(), true);
    delete plain;
    delete combined;
    delete fallback;
}

// The first character of a class decides the skin of every later one while
// the cache lives; a later one with other hue bytes shares it.
TEST_F(CompositeMonsterTest, CharactersOfOneClassShareTheFirstOnesSkin) {
    // The two words differ in every shift byte: hue -16 alone against hue 20 with saturation and
    // intensity 5. Equal skins can then come from the cache alone.
    Monster(CLASS, 20, SKIN_MODEL_FILE, SKIN_FILE, 0x0A0000F0);
    Monster(CLASS + 1, 21, SKIN_MODEL_FILE, SKIN_FILE, 0x00050514);
    const uint32_t classWord = CHAR_CLASS_MONSTER_BASE + CLASS;
    float scale = 0;
    CCompositeMonster *first = CCompositeMonster::CreateNpc(20, classWord, m_at, &scale);
    CIGrTextureData *skin = Skin(first);
    ASSERT_NE(skin, nullptr);
    HGrTexture cached = CompositeMonsterCacheFind(classWord);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(GrTextureDataFromHandle(cached), skin);
    // The find call gave a second handle, which is closed so that the cache and the models hold
    // the remaining ones.
    GrTextureClose(cached);
    // Agent 21 belongs to the next class but is created under the first one's class word. It
    // brings its own appearance word while the cache key stays the same.
    CCompositeMonster *second = CCompositeMonster::CreateNpc(21, classWord, m_at, &scale);
    EXPECT_EQ(Skin(second), skin);
    // Another class gets its own.
    CCompositeMonster *other = CCompositeMonster::CreateNpc(21, CHAR_CLASS_MONSTER_BASE + CLASS + 1, m_at, &scale);
    EXPECT_NE(Skin(other), skin);
    delete first;
    delete second;
    delete other;
    EXPECT_EQ(CompositeMonsterCacheFind(classWord), nullptr);  // the last composite emptied the cache
}

TEST_F(CompositeMonsterTest, ScalePercentOfTheAppearanceWord) {
    struct Case {
        uint32_t percent;
        float scale;
    };
    // The values cover the plain 100, a larger and a smaller scale, and 0, which means no scale is
    // set. A percent of 150 becomes the word 0x96000000 and must come back as 1.5.
    const Case cases[] = {{100, 1.0f}, {150, 1.5f}, {50, 0.5f}, {0, 1.0f}};
    uint32_t agent = 30;
    for (const Case &k : cases) {
        Monster(CLASS, agent, PLAIN_FILE, 0, k.percent << 24);
        // Starts at a value that no case expects, so the check fails if CreateNpc leaves it
        // unwritten.
        float scale = 0;
        CCompositeMonster *c = CCompositeMonster::CreateNpc(agent, CHAR_CLASS_MONSTER_BASE + CLASS, m_at, &scale);
        EXPECT_FLOAT_EQ(scale, k.scale) << k.percent;
        EXPECT_FLOAT_EQ(ModelGetScale(c->m_model), k.scale) << k.percent;
        delete c;
        ++agent;
    }
}

TEST_F(CompositeMonsterTest, HueShiftWithoutASkinSlotIsLogged) {
    // The word is 100 percent with hue 16. The plain model has no blit texture for the skin, so
    // the shift has nothing to work on, a line is logged and nothing is cached.
    Monster(CLASS, 20, PLAIN_FILE, 0, 0x64000010);
    float scale = 0;
    CCompositeMonster *c = CCompositeMonster::CreateNpc(20, CHAR_CLASS_MONSTER_BASE + CLASS, m_at, &scale);
    EXPECT_TRUE(LoggedLine("specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN"));
    EXPECT_EQ(CompositeMonsterCacheFind(CHAR_CLASS_MONSTER_BASE + CLASS), nullptr);
    delete c;
}

TEST_F(CompositeMonsterTest, CharacterPartsAreCombinedIntoTheClassModel) {
    const uint32_t part = m_world.body[0].geometry[0];
    // Both classes have the same skeleton file and the same part list and differ in the parts flag
    // alone. The second model therefore stays a bare skeleton without geometry.
    Monster(CLASS, 20, m_world.skeletonFile, 0, 0x64000000, COMPOSITE_CHAR_FLAG_PARTS);
    CharCliMonsterSetComposite(CLASS, 1, &part);
    Monster(CLASS + 1, 21, m_world.skeletonFile, 0, 0x64000000);
    CharCliMonsterSetComposite(CLASS + 1, 1, &part);
    float scale = 0;
    CCompositeMonster *withParts = CCompositeMonster::CreateNpc(20, CHAR_CLASS_MONSTER_BASE + CLASS, m_at, &scale);
    CCompositeMonster *without = CCompositeMonster::CreateNpc(21, CHAR_CLASS_MONSTER_BASE + CLASS + 1, m_at, &scale);
    EXPECT_TRUE(ModelHasGeometry(withParts->m_model));
    EXPECT_FALSE(ModelHasGeometry(without->m_model));
    uint32_t ids[COMPOSITE_AGENT_PARTS_MAX];
    // The id list is read directly here and does not depend on the flag; the callers test the flag
    // first.
    EXPECT_EQ(CompositeGetAgentPartIds(20, ids), 1u);
    EXPECT_EQ(ids[0], part);
    delete withParts;
    delete without;
}
