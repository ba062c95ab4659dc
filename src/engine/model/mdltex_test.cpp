/*
 * Checks how model textures are named, opened, shared between instances and recoloured by mip
 * level, using small files the tests write first. The fixture sets up the builtin textures before
 * a test, since the white fallback comes from them, and closes the tracked handles and geometries
 * before taking them down. Tests pass a geometry to ModelLoadTextures or a name to MdlTex, then
 * compare the results. Equal ids mean one shared texture, while different handles with equal ids
 * mean separate views of it. Blit arrays are not tracked, so tests close them themselves.
 */
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/model/mdlint.h"

#include "engine/model/testsupport/mdlarchivetest.h"
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A separate A-Z lower-casing, so the expected keys do not come from the function that
// ModelResolvePath itself uses.
std::u16string Lower(std::u16string s) {
    for (char16_t &c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return s;
}

// The raw slot values as LoadLayer reads them. In texSlot the low seven bits index the names and
// 0x80 asks for a cube; in blitSlot the low five bits are the slot and 0x20 asks for a second
// texture. Slot 6 in these tests leads to a base texture.
struct Layer {
    uint32_t texSlot;
    uint32_t blitSlot;
};

// Layered materials (each a list of layers, with its state bits) and one
// binary material over the given layers.
void SetMaterials(CModelGeometry *g, const std::vector<std::pair<uint32_t, std::vector<Layer>>> &layered,
                  const std::vector<Layer> &binary) {
    MdlLayeredMtls &m = g->m_layeredMtls;
    for (const auto &[stateBits, layers] : layered) {
        MdlMaterial mtl;
        mtl.stateBits = stateBits;
        mtl.layerCount = uint32_t(layers.size());
        m.mtls.push_back(mtl);
        // Layers go into the flat slot arrays in material order, which is the order
        // ModelLoadTextures walks with its running layer index.
        for (const Layer &l : layers) {
            m.texSlot.push_back(l.texSlot);
            m.blitSlot.push_back(l.blitSlot);
        }
    }
    m.mtlCount = uint32_t(m.mtls.size());
    m.layerCount = uint32_t(m.texSlot.size());
    for (const Layer &l : binary)
        g->m_binaryMtls.layers.push_back({0, l.texSlot, l.blitSlot});
    g->m_binaryMtls.layerCount = uint32_t(binary.size());
}

class MdlTexTest : public GrTexTest {
protected:
    void SetUp() override {
        GrTexTest::SetUp();
        // Comes after the base SetUp, because creating the builtin textures needs the graphics
        // side running.
        ModelMtlInitBuiltins();
    }
    void TearDown() override {
        for (HGrTexture t : m_textures)
            GrTextureClose(t);
        // The geometries' texture handles are closed before the objects go, and the builtin
        // textures follow once the tests' own handles are gone.
        for (CModelGeometry *g : m_geoms) {
            CloseTextures(g);
            delete g;
        }
        ModelMtlCloseBuiltins();
        GrTexTest::TearDown();
    }
    // The geometry's textures, closed and forgotten.
    static void CloseTextures(CModelGeometry *g) {
        // std::exchange leaves null behind, so a test may call this itself and TearDown can run it
        // again on the same geometry without closing a handle twice.
        for (HGrTexture &t : g->m_baseTexs)
            if (t)
                GrTextureClose(std::exchange(t, nullptr));
        for (uint32_t k = 0; k < MODEL_NUM_TEX_BLITIDS; ++k) {
            if (g->m_slotTexs[k])
                GrTextureClose(std::exchange(g->m_slotTexs[k], nullptr));
            if (g->m_slotTexs2[k])
                GrTextureClose(std::exchange(g->m_slotTexs2[k], nullptr));
        }
    }
    // The geometry stays owned by the fixture, which deletes it in TearDown; a test must not
    // delete it.
    CModelGeometry *Geometry(const std::u16string &fileName, const std::vector<std::u16string> &names) {
        auto *g = new CModelGeometry;
        g->m_fileName = fileName;
        MdlTestSetNames(&g->m_baseTexNames, names);
        m_geoms.push_back(g);
        return g;
    }
    // Takes over the handle and closes it in TearDown. The texture therefore stays alive to the
    // end of the test, which the sharing checks rely on.
    HGrTexture Keep(HGrTexture t) {
        m_textures.push_back(t);
        return t;
    }
    // Closes an instance's views and nulls them; the geometry's own handles are not touched.
    void CloseBlits(HGrTexture blits[MODEL_NUM_TEX_BLITIDS]) {
        for (uint32_t k = 0; k < MODEL_NUM_TEX_BLITIDS; ++k)
            if (blits[k])
                GrTextureClose(std::exchange(blits[k], nullptr));
    }
    std::u16string MakeDir(const char *name) {
        std::filesystem::create_directories(m_dir + "/" + name);
        return Path(name);
    }
    static uint32_t Flags(HGrTexture t) {
        return GrTextureDataFromHandle(t)->GetFlags();
    }
    // Returns an empty vector if the level has no bits. The caller chooses the byte count, which
    // must not exceed the size of the level.
    static std::vector<uint8_t> LevelBytes(HGrTexture t, uint32_t level, uint32_t bytes) {
        void *bits = nullptr;
        GrFormat format;
        Coord2u dims;
        GrTextureGetLevel(t, level, &bits, &format, &dims);
        if (!bits)
            return {};
        const auto *p = static_cast<const uint8_t *>(bits);
        return std::vector<uint8_t>(p, p + bytes);
    }

    std::vector<CModelGeometry *> m_geoms;
    std::vector<HGrTexture> m_textures;
};

TEST_F(MdlTexTest, NamesResolveAgainstTheModelFolder) {
    char16_t idModel[3], idTexture[3];
    BuildArchiveFilePath(0x1234, idModel);
    BuildArchiveFilePath(0x99, idTexture);
    const std::u16string root = Path("Art");
    // key is the expected return value and open the expected openPath. They differ in the last
    // case alone, where the name is joined to the model's folder.
    struct Case {
        std::u16string model, name, key, open;
    } cases[] = {
        // A model in the archive passes names on unchanged.
        {idModel, u"Tex\\Wall.DDS", u"Tex\\Wall.DDS", u"Tex\\Wall.DDS"},
        // A model without a folder, an absolute name, an archive-id name, no name.
        {u"Model.mdl", u"Wall.DDS", u"Wall.DDS", u"Wall.DDS"},
        {root + u"\\Model.mdl", root + u"\\Abs.DDS", root + u"\\Abs.DDS", root + u"\\Abs.DDS"},
        {root + u"\\Model.mdl", idTexture, idTexture, idTexture},
        {root + u"\\Model.mdl", u"", u"", u""},
        // A folder model: joined, made full ("..") and only the key lower-cased.
        {root + u"/Sub/Model.mdl", u"..\\Tex\\Wall.DDS", Lower(root + u"/Tex/Wall.DDS"), root + u"/Tex/Wall.DDS"},
    };
    for (const Case &c : cases) {
        std::u16string open;
        EXPECT_EQ(ModelResolvePath(c.model.c_str(), c.name.c_str(), &open), c.key);
        EXPECT_EQ(open, c.open);
    }
}

// The sharing key ignores case, but the file is opened by the name as it
// is spelled next to the model: the file system tells case apart.
TEST_F(MdlTexTest, TexturesOpenByTheirJoinedPathAndShareByTheKey) {
    const std::u16string dir = MakeDir("Models");
    WriteFile("Models/Wall.dds", GR_FORMAT_DXT1, Coord2u{8, 8}, 1, 0xFFFF0000u);
    HGrTexture a = Keep(ModelOpenTexture((dir + u"\\Hero.mdl").c_str(), u"Wall.dds", false, 0));
    // The red pixel shows that the file's content was loaded, not just that some handle came back.
    EXPECT_EQ(DriverRead(GrTextureGetId(a), 0)[0], 0xFFFF0000u);
    // Another spelling of the same folder and name shares the texture.
    HGrTexture b = Keep(ModelOpenTexture((Lower(dir) + u"\\Other.mdl").c_str(), u"WALL.dds", false, 0));
    // The lower-cased folder and upper-cased name give the same key as the first request, so the
    // texture still held by a is shared and the file is not looked up under the other spelling.
    EXPECT_EQ(GrTextureGetId(a), GrTextureGetId(b));
    // Checked before the cube request, whose Env.dds this test does not write.
    EXPECT_EQ(LogCount(u"not found"), 0u);
    // A cube texture goes through the cube files.
    HGrTexture cube = Keep(ModelOpenTexture((dir + u"\\Hero.mdl").c_str(), u"Env.dds", true, 0));
    EXPECT_EQ(GrTextureCubeGetLiveCount(), 1u);
    EXPECT_EQ(GrTextureViewGetType(GrTextureViewFromHandle(cube)), DDI_TEXTURE_CUBE);
}

TEST_F(MdlTexTest, LayersOpenBaseSlotAndSecondTexturesOnce) {
    const std::u16string dir = MakeDir("Dye");
    for (const char *name : {"Dye/base.dds", "Dye/slot.dds", "Dye/second.dds", "Dye/bin.dds", "Dye/cloud.dds"})
        WriteFile(name, GR_FORMAT_DXT1, Coord2u{8, 8}, 1, 0xFF00FF00u);
    CModelGeometry *g = Geometry(dir + u"\\dye.mdl", {u"base.dds", u"slot.dds", u"second.dds", u"bin.dds",
                                                      u"cloud.dds", u"unused.dds"});
    // Material 0: a base layer, a slot-2 layer with a second texture and a
    // layer past the names; material 1 a particle material; the binary
    // material a base layer and a cube layer in slot 4.
    SetMaterials(g, {{0, {{0, 6}, {1, 2 | 0x20}, {40, 6}}}, {0x8, {{4, 6}}}}, {{3, 6}, {0x80 | 5, 4}});
    // The layer {1, 0x22} means name 1 in slot 2 with name 2 as its second texture. The layer {40,
    // 6} points past the six names and is skipped. The binary layer {0x85, 4} means name 5 as a
    // cube in slot 4.
    HGrTexture first[MODEL_NUM_TEX_BLITIDS] = {};
    ModelLoadTextures(g, 1, first, 0);
    // The list has one entry per name, including names that serve just as slot, second or cube
    // textures; those entries stay null.
    ASSERT_EQ(g->m_baseTexs.size(), 6u);
    EXPECT_NE(g->m_baseTexs[0], nullptr);
    EXPECT_EQ(g->m_baseTexs[1], nullptr);  // only a slot texture
    EXPECT_NE(g->m_baseTexs[3], nullptr);
    EXPECT_NE(g->m_baseTexs[4], nullptr);
    EXPECT_EQ(g->m_baseTexs[5], nullptr);
    // The particle material's state bit 0x8 reaches the texture as a flag that turns mip levels
    // off; the base layer of material 0 has no such bit.
    EXPECT_EQ(Flags(g->m_baseTexs[4]) & GR_TEXTURE_NO_MIP_LEVELS, GR_TEXTURE_NO_MIP_LEVELS);
    EXPECT_EQ(Flags(g->m_baseTexs[0]) & GR_TEXTURE_NO_MIP_LEVELS, 0u);
    ASSERT_NE(g->m_slotTexs[2], nullptr);
    EXPECT_NE(Flags(g->m_slotTexs[2]) & GR_TEXTURE_ENABLE_MODIFICATION, 0u);
    EXPECT_NE(g->m_slotTexs2[2], nullptr);
    // Opening second.dds by name gives the same id, which proves that the second texture is the
    // name following the slot's own.
    EXPECT_EQ(GrTextureGetId(g->m_slotTexs2[2]), GrTextureGetId(Keep(ModelOpenTexture(g->m_fileName.c_str(),
                                                                                        u"second.dds", false, 0))));
    ASSERT_NE(g->m_slotTexs[4], nullptr);
    EXPECT_EQ(GrTextureCubeGetLiveCount(), 1u);
    for (uint32_t k : {0u, 1u, 3u, 5u})
        EXPECT_EQ(first[k], nullptr) << k;

    // A second instance: nothing is opened again, and its view is its own.
    const HGrTexture slot = g->m_slotTexs[2], base = g->m_baseTexs[0];
    // Taken before the second instance loads. The duplicates made for it must not raise the count,
    // as they are views of textures already live.
    const uint32_t live = GrTextureGetLiveCount();
    HGrTexture second[MODEL_NUM_TEX_BLITIDS] = {};
    ModelLoadTextures(g, 0, second, 0);
    EXPECT_EQ(g->m_slotTexs[2], slot);
    EXPECT_EQ(g->m_baseTexs[0], base);
    EXPECT_EQ(GrTextureGetLiveCount(), live);
    ASSERT_NE(second[2], nullptr);
    // A handle of its own on the same texture: the views are separate, but the content is still
    // shared.
    EXPECT_NE(second[2], first[2]);
    EXPECT_EQ(GrTextureGetId(second[2]), GrTextureGetId(first[2]));
    // Dyeing one instance's view leaves the other's as it was.
    GrTextureLimitModifications(false);
    GrTextureAdjust(second[2], 0.5f, 1.0f, 0.0f, 1.0f, 1.0f);
    // The adjustment moves the second view to a texture of its own, so the ids part, and the first
    // view still reads the green it was written with.
    EXPECT_NE(GrTextureGetId(second[2]), GrTextureGetId(first[2]));
    EXPECT_EQ(DriverRead(GrTextureGetId(first[2]), 0)[0], 0xFF00FF00u);
    CloseBlits(first);
    CloseBlits(second);
}

TEST_F(MdlTexTest, SlotTextureFlagsFollowTheInstance) {
    const std::u16string dir = MakeDir("Flags");
    WriteFile("Flags/slot.dds", GR_FORMAT_DXT1, Coord2u{8, 8}, 1, 0xFF0000FFu);
    // The argument and the instance's flag word are set to opposite values in both rounds, so code
    // reading the wrong one would fail each time.
    for (uint32_t textureFlag : {0u, 1u}) {
        CModelGeometry *g = Geometry(dir + u"\\m.mdl", {u"slot.dds"});
        SetMaterials(g, {{0, {{0, 1}}}}, {});
        HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
        // Only the texture-flag argument counts, not the instance's flag word.
        ModelLoadTextures(g, textureFlag, blits, textureFlag ? 0 : MODEL_CREATE_TEXTURE_FLAG);
        ASSERT_NE(g->m_slotTexs[1], nullptr);
        EXPECT_EQ(Flags(g->m_slotTexs[1]) & 0x80, textureFlag ? 0x80u : 0u);
        // With the views and the geometry's handles closed, the next round opens slot.dds anew and
        // cannot share a texture that carries this round's flags.
        CloseBlits(blits);
        CloseTextures(g);
    }
}

TEST_F(MdlTexTest, WithoutBlitSourcesNoSlotTextureIsOpened) {
    const std::u16string dir = MakeDir("NoBlit");
    WriteFile("NoBlit/slot.dds", GR_FORMAT_DXT1, Coord2u{8, 8}, 1, 0xFF0000FFu);
    CModelGeometry *g = Geometry(dir + u"\\m.mdl", {u"slot.dds", u"second.dds"});
    // Slot 3 also asks for a second texture, so the test can see that neither of the two is
    // opened.
    SetMaterials(g, {{0, {{0, 3 | 0x20}}}}, {});
    // The creator hands a texture for the slot: it is kept, nothing opened.
    const uint32_t red = 0xFFFF0000u;
    HGrTexture given[MODEL_NUM_TEX_BLITIDS] = {};
    given[3] = GrTextureCreateSolid(&red);
    const uint32_t live = GrTextureGetLiveCount();
    // given[3] is filled, so LoadLayer returns before it looks at the geometry's slots: both stay
    // null and the live count does not move.
    ModelLoadTextures(g, 0, given, MODEL_FLAG_NO_BLIT_SOURCES);
    EXPECT_EQ(g->m_slotTexs[3], nullptr);
    EXPECT_EQ(g->m_slotTexs2[3], nullptr);
    EXPECT_EQ(GrTextureGetLiveCount(), live);
    // An earlier instance opened the slot: a later one without sources gets a view.
    HGrTexture opener[MODEL_NUM_TEX_BLITIDS] = {};
    // An ordinary instance with an empty array makes the geometry open its slot texture, which the
    // next call needs.
    ModelLoadTextures(g, 0, opener, 0);
    HGrTexture later[MODEL_NUM_TEX_BLITIDS] = {};
    // The flag skips the opening but not the duplication, so this instance gets a view of what the
    // opener loaded.
    ModelLoadTextures(g, 0, later, MODEL_FLAG_NO_BLIT_SOURCES);
    ASSERT_NE(later[3], nullptr);
    EXPECT_EQ(GrTextureGetId(later[3]), GrTextureGetId(g->m_slotTexs[3]));
    CloseBlits(given);
    CloseBlits(opener);
    CloseBlits(later);
}

TEST_F(MdlTexTest, LayerCountOfSixteenIsFatal) {
    CModelGeometry *g = Geometry(u"m.mdl", {u"a.dds"});
    // The limit is exclusive, so sixteen layers fail the assertion. It fires before the material's
    // first layer is loaded, which is why a.dds need not exist.
    SetMaterials(g, {{0, std::vector<Layer>(16, Layer{0, 6})}}, {});
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    EXPECT_DEATH(ModelLoadTextures(g, 0, blits, 0), "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
}

// DXT1 blocks: endpoints e0, e1 and index bits; e0 > e1 is a four-colour block.
void PutBlock(uint8_t *p, uint16_t e0, uint16_t e1, uint32_t indexes) {
    // Writes the eight bytes of a block in place: two 16-bit endpoints, then 32 index bits holding
    // two for each of the 16 texels.
    std::memcpy(p, &e0, 2);
    std::memcpy(p + 2, &e1, 2);
    std::memcpy(p + 4, &indexes, 4);
}

// Builds the expected block with the same writer that fills the source levels, so both sides share
// one byte layout.
std::vector<uint8_t> Block(uint16_t e0, uint16_t e1, uint32_t indexes) {
    std::vector<uint8_t> b(8);
    PutBlock(b.data(), e0, e1, indexes);
    return b;
}

// The same texture stored by the DDS and by the ATEX writer.
class MdlTexFormatTest : public MdlTexTest, public testing::WithParamInterface<const char *> {};

// Covers the level colours, the kept order of three-colour blocks, the size below which a level is
// left alone, and the point where the chain is cut.
TEST_P(MdlTexFormatTest, MipViewColoursLevelsOfADxt1Texture) {
    const std::string name = std::string("mips.") + GetParam();
    const Coord2u dims{256, 128};
    const uint32_t levels = ImgCalcLevelCount(dims);
    // 256 halves to 1 in eight steps, which with level 0 makes nine levels.
    ASSERT_EQ(levels, 9u);
    ImgBits bits = GrImageAlloc(GR_FORMAT_DXT1, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t blocks = ImgCalcFormatLevelSize(GR_FORMAT_DXT1, dims, l) / 8;
        for (uint32_t b = 0; b < blocks; ++b) {
            // Level 3 holds three-colour blocks, the others four-colour ones.
            if (l == 3)
                PutBlock(static_cast<uint8_t *>(bits[l]) + 8 * b, 0x0010, 0x1234, 0x12345678);
            else
                PutBlock(static_cast<uint8_t *>(bits[l]) + 8 * b, 0x1234, 0x0010, 0x9ABCDEF0);
        }
    }
    const std::u16string path = Path(name.c_str());
    ASSERT_TRUE(GrImageWriteFile(path.c_str(), bits, nullptr, GR_FORMAT_DXT1, dims, levels));
    GrImageFree(bits);

    HGrTexture t = Keep(MdlTex(Path("m.mdl").c_str(), std::u16string(name.begin(), name.end()).c_str()));
    uint32_t d[2], count, flags;
    DdiTextureGetInfo(GrTextureGetId(t), d, &count, &flags);
    // One level fewer than the file has: the loop in MdlTex stops at level 7, which is 2x1, and
    // the 1x1 level is dropped.
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(d[0], 256u);
    EXPECT_EQ(d[1], 128u);
    const std::vector<uint8_t> four = Block(0x1234, 0x0010, 0x9ABCDEF0);
    struct Expect {
        uint32_t level;
        std::vector<uint8_t> block;
    } expects[] = {
        {0, four},
        {1, Block(0xF800, 0xF000, 0x9ABCDEF0)},
        {2, Block(0x07E0, 0x07D0, 0x9ABCDEF0)},
        {3, Block(0x001E, 0x001F, 0x12345678)},  // the three-colour order is kept
        {4, Block(0x001F, 0x001E, 0x9ABCDEF0)},
        {5, Block(0x001F, 0x001E, 0x9ABCDEF0)},
        {6, four},  // 4x2: fewer than 16 texels
        {7, four},
    };
    // Compares the first and the last block of a level, so a wrong block count or step shows up
    // even where the first block is right.
    for (const Expect &e : expects) {
        const std::vector<uint8_t> first = LevelBytes(t, e.level, 8);
        EXPECT_EQ(first, e.block) << "level " << e.level;
        // The last block of a recoloured level as well.
        const uint32_t size = ImgCalcFormatLevelSize(GR_FORMAT_DXT1, dims, e.level);
        // Read a second time at full size, because the last block sits at the level's end. Level 1
        // is 128x64, which is 512 blocks or 4096 bytes.
        const std::vector<uint8_t> all = LevelBytes(t, e.level, size);
        ASSERT_EQ(all.size(), size);
        EXPECT_TRUE(std::equal(e.block.begin(), e.block.end(), all.end() - 8)) << "level " << e.level;
    }
}

// The parameter is the file extension, so the same levels pass through both writers and must come
// back with the same result.
INSTANTIATE_TEST_SUITE_P(Writers, MdlTexFormatTest, testing::Values("dds", "atex"));

TEST_F(MdlTexTest, MipViewOfDxt5KeepsAlphaAndStopsAtTheChainEnd) {
    const Coord2u dims{8, 8};
    ImgBits bits = GrImageAlloc(GR_FORMAT_DXT5, dims, 4, nullptr);
    for (uint32_t l = 0; l < 4; ++l) {
        const uint32_t size = ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, l);
        // Fills the 16-byte blocks with 00, 11, 22 up to FF, so a byte that was changed or moved
        // can be told by its value.
        for (uint32_t i = 0; i < size; ++i)
            static_cast<uint8_t *>(bits[l])[i] = uint8_t(0x11 * (i % 16));
    }
    const std::u16string path = Path("alpha.dds");
    ASSERT_TRUE(GrImageWriteFile(path.c_str(), bits, nullptr, GR_FORMAT_DXT5, dims, 4));
    GrImageFree(bits);
    HGrTexture t = Keep(MdlTex(Path("m.mdl").c_str(), u"alpha.dds"));
    uint32_t d[2], count, flags;
    DdiTextureGetInfo(GrTextureGetId(t), d, &count, &flags);
    // Level 1 is 4x4 and recoloured, level 2 is 2x2 and left alone, and level 3 is 1x1 and ends
    // the loop. Stopping at 3 keeps 3 + 1 levels, the whole chain.
    EXPECT_EQ(count, 4u);
    const std::vector<uint8_t> level1 = LevelBytes(t, 1, 16);
    ASSERT_EQ(level1.size(), 16u);
    // The first eight bytes are the alpha half, unchanged. Then come the endpoints 0xF800 and
    // 0xF000, low byte first, and the last four bytes are the original indexes.
    const std::vector<uint8_t> want{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                    0x00, 0xF8, 0x00, 0xF0, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(level1, want);
}

TEST_F(MdlTexTest, MipViewFallsBackToWhite) {
    const HGrTexture white = ModelMtlBuiltinTexture(5);
    // An 8x8 file passes the dimension check but is not DXT, so it turns white without a log line.
    WriteFile("plain.tga", GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0xFF123456u);
    // A width of 12 fails the dimension check. That check runs before the one on the format, so
    // this file is logged although its format would be refused as well.
    WriteFile("odd.tga", GR_FORMAT_ARGB8888, Coord2u{12, 8}, 1, 0xFF123456u);
    WriteFile("tiny.dds", GR_FORMAT_DXT1, Coord2u{2, 2}, 1, 0xFF123456u);
    WriteBytes("junk.dds", {1, 2, 3, 4, 5, 6, 7, 8});
    struct Case {
        const char16_t *name;
        const char16_t *log;  // null: none
    } cases[] = {
        {u"plain.tga", nullptr},
        {u"", nullptr},
        {u"odd.tga", u"MdlTex: Invalid texture dimensions for '"},
        {u"tiny.dds", u"MdlTex: Invalid texture dimensions for '"},
        {u"missing.dds", u"MdlTex: can't load texture '"},
        {u"junk.dds", u"MdlTex: can't load texture '"},
    };
    for (const Case &c : cases) {
        // The log grows from case to case, so the expectation is the increase over this count and
        // not a total.
        const uint32_t before = LogCount(u"MdlTex:");
        HGrTexture t = Keep(MdlTex(Path("m.mdl").c_str(), c.name));
        // The same id as the builtin white but another handle: the result is a duplicate, which
        // Keep can close without harming the builtin.
        EXPECT_EQ(GrTextureGetId(t), GrTextureGetId(white));
        EXPECT_NE(t, white);
        EXPECT_EQ(LogCount(u"MdlTex:"), before + (c.log ? 1u : 0u));
        if (c.log) {
            // The message must name the full path next to the model, and not just the bare name
            // that was passed in.
            EXPECT_EQ(LogCount(c.log + Path(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)).c_str()) + u"'"), 1u);
        }
    }
}

TEST_F(MdlTexTest, BlankTextureIsThreeLevelsOfOneWhiteBlock) {
    HGrTexture t = Keep(ModelTexCreateBlank(GR_TEXTURE_ENABLE_MODIFICATION));
    uint32_t d[2], count, flags;
    DdiTextureGetInfo(GrTextureGetId(t), d, &count, &flags);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(d[0], 4u);
    EXPECT_EQ(d[1], 4u);
    // The caller's flag must survive being combined with the ownership flag that
    // ModelTexCreateBlank adds.
    EXPECT_NE(Flags(t) & GR_TEXTURE_ENABLE_MODIFICATION, 0u);
    const std::vector<uint8_t> block{0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    // The 2x2 and 1x1 levels hold the same whole block as the 4x4 one, so eight bytes are compared
    // at each level.
    for (uint32_t l = 0; l < 3; ++l) {
        void *bits = nullptr;
        GrFormat format;
        Coord2u dims;
        GrTextureGetLevel(t, l, &bits, &format, &dims);
        EXPECT_EQ(format, GR_FORMAT_DXT1);
        EXPECT_EQ(LevelBytes(t, l, 8), block) << l;
    }
    // Reads the texel back from the driver, so the block is checked for the colour it decodes to
    // and not just for its bytes.
    EXPECT_EQ(DriverRead(GrTextureGetId(t), 0)[0], 0xFFFFFFFFu);
}

}  // namespace
