#include "composite/cpsint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestparts.h"
#include "const/tool/constcomposite.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlskel.h"
#include "engine/model/testsupport/mdlpixtest.h"

namespace {

constexpr ConstColorShift DYE = {{0.1f, 1.1f, 1.3f, 0.7f, 0.9f}};
constexpr float ORIGIN[3] = {0, 0, 0};
// Per channel: the blit texture and the work texture are block-compressed,
// so an adjusted colour is kept to 5-6-5 twice.
constexpr int TOLERANCE = 10;

// The five values applied to one texel, as the graphics core adjusts a
// texture.
uint32_t Lerp(uint32_t a, uint32_t b, uint32_t alpha) {
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16}) {
        const uint32_t x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        out |= ((x * (255 - alpha) + y * alpha + 127) / 255) << shift;
    }
    return out;
}

// What one component puts into blit texture 1: its regions cut from the
// packed picture of their bounding box, coloured through the mask where a
// colour is given. `image` is the blit texture's size at this resolution.
struct ArmorBlit {
    uint32_t profession, sex, component, resolution;
    uint32_t source, mask;         // texture files (the half file at resolution 1); mask 0 none
    const ConstColorShift *color;  // null: copied as is
};

void ExpectArmor(const ArmorBlit &b, uint32_t width, std::vector<uint32_t> *image) {
    uint32_t count = 0;
    const ConstCompositeEntry *r = ConstCompositeGetEntries(b.profession, b.sex, 1, b.component, &count);
    ASSERT_GT(count, 0u);
    const uint32_t s = b.resolution ? 2 : 1;
    uint32_t ox = 0xFFFF, oy = 0xFFFF;
    for (uint32_t i = 0; i < count; ++i) {
        ox = std::min<uint32_t>(ox, r[i].x / s);
        oy = std::min<uint32_t>(oy, r[i].y / s);
    }
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t y = r[i].y / s; y < (r[i].y + r[i].height) / s; ++y)
            for (uint32_t x = r[i].x / s; x < (r[i].x + r[i].width) / s; ++x) {
                const uint32_t texel = CpsTestTexel(b.source, x - ox, y - oy);
                uint32_t out = texel;
                if (b.color) {
                    const uint32_t alpha = b.mask ? CpsTestTexel(b.mask, x - ox, y - oy) >> 24 : 255;
                    out = Lerp(texel, CpsTestAdjusted(texel, b.color->s), alpha);
                }
                (*image)[size_t(y) * width + x] = out;
            }
}

// Pixels whose colour channels differ by more than the tolerance, described
// (the first few) into `report`.
uint32_t Mismatches(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want, uint32_t width,
                    bool checkAlpha, std::string *report, uint32_t step = 1, uint32_t offset = 0) {
    uint32_t bad = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const uint32_t x = uint32_t(i % width), y = uint32_t(i / width);
        if ((x % step) != offset % step || (y % step) != offset % step)
            continue;
        bool ok = true;
        for (int shift : {0, 8, 16, 24}) {
            if (shift == 24 && !checkAlpha)
                continue;
            ok = ok && std::abs(int((got[i] >> shift) & 0xFF) - int((want[i] >> shift) & 0xFF)) <= TOLERANCE;
        }
        if (!ok && bad++ < 4) {
            char line[96];
            std::snprintf(line, sizeof(line), " (%u, %u): got %08X want %08X;", x, y, got[i], want[i]);
            *report += line;
        }
    }
    return bad;
}

class CompositeComponentTest : public CpsWorldTest {
protected:
    void SetUp() override {
        CpsWorldTest::SetUp();
        m_components.reserve(16);  // Set hands out pointers into it
    }
    void TearDown() override {
        for (CompositeComponent &c : m_components)
            CompositeComponentRelease(&c);
        for (HModel m : m_models)
            HandleClose(HandleToRec(m));
        CpsWorldTest::TearDown();
    }
    CompositeComponent *Set(const CpsTestPart &part, uint32_t sex, uint32_t resolution, bool *pending = nullptr) {
        EXPECT_LT(m_components.size(), m_components.capacity());
        m_components.push_back({});
        CompositeComponent *c = &m_components.back();
        CompositeComponentSet(c, part.id, sex, resolution, pending);
        return c;
    }
    HModel Model(uint32_t resolution, uint32_t flags = 0) {
        m_models.push_back(CompositeCreatePlayerModel(m_world.skeletonFile, resolution, ORIGIN, flags));
        return m_models.back();
    }
    std::vector<uint32_t> ReadBlit(HModel model, uint32_t blitId, uint32_t dims[2]) {
        HGrTexture t = nullptr;
        ModelGetBlitTexture(model, int32_t(blitId), &t, nullptr);
        EXPECT_NE(t, nullptr);
        if (!t)
            return {};
        EXPECT_TRUE(CpsTestSettleTextures());
        std::vector<uint32_t> out = CpsTestReadTexture(t, dims);
        GrTextureClose(t);
        return out;
    }

    std::vector<CompositeComponent> m_components;
    std::vector<HModel> m_models;
};

struct FlagCase {
    const char *name;
    CpsTestPart CpsTestWorld::*part;
    uint32_t sex, resolution;
    uint32_t flags;
    bool textures[4];
};

}  // namespace

// Which colours a part takes, from its entry and its texture slots; the
// files of the sex's slots; half resolution loading the files F + 1.
TEST_F(CompositeComponentTest, SetTakesFlagsFilesAndTexturesOfTheSex) {
    PutWorld();
    const FlagCase cases[] = {
        {"base part", &CpsTestWorld::emblem, 0, 0, COMPONENT_FIRST_COLOR | COMPONENT_SECOND_COLOR, {1, 0, 0, 0}},
        {"dyed item, sex 1, half", &CpsTestWorld::itemDyed, 1, 1,
         COMPONENT_FIRST_COLOR | COMPONENT_SECOND_COLOR | COMPONENT_HALF_RES, {1, 1, 1, 1}},
        {"overlay item", &CpsTestWorld::itemOverlay, 0, 0, COMPONENT_OVERLAY, {1, 0, 0, 0}},
        {"item without texture 1", &CpsTestWorld::itemNoFirstTexture, 1, 0, COMPONENT_SECOND_COLOR, {1, 0, 0, 1}},
        {"item without geometry", &CpsTestWorld::itemNoGeometry, 0, 1, COMPONENT_HALF_RES, {1, 0, 0, 0}},
    };
    for (const FlagCase &fc : cases) {
        SCOPED_TRACE(fc.name);
        const CpsTestPart &part = m_world.*fc.part;
        bool pending = true;
        CompositeComponent *c = Set(part, fc.sex, fc.resolution, &pending);
        EXPECT_FALSE(pending);
        EXPECT_EQ(c->flags, fc.flags);
        EXPECT_EQ(c->fileBase, fc.sex ? 5u : 0u);
        EXPECT_EQ(c->m_id, part.id);
        bool overlay = false;
        EXPECT_EQ(CompositeComponentGetGeometry(c, &overlay), part.geometry[fc.sex]);
        EXPECT_EQ(overlay, (fc.flags & COMPONENT_OVERLAY) != 0);
        for (uint32_t t = 0; t < 4; ++t) {
            ASSERT_EQ(c->m_texture[t] != nullptr, fc.textures[t]) << "texture " << t;
            if (!c->m_texture[t])
                continue;
            uint32_t dims[2], want[2];
            ASSERT_TRUE(CpsTestSettleTextures());
            const std::vector<uint32_t> texels = CpsTestReadTexture(c->m_texture[t], dims);
            CpsTestTextureDims(t, fc.resolution, want);
            EXPECT_EQ(dims[0], want[0]);
            EXPECT_EQ(dims[1], want[1]);
            ASSERT_FALSE(texels.empty());
            EXPECT_EQ(texels[5], CpsTestTexel(part.texture[fc.sex][t] + fc.resolution, 5, 0));
        }
    }
    // Release empties the record and its colours; Set again on a used record
    // replaces its textures.
    CompositeComponent *c = &m_components[1];
    CompositeComponentSetDye(c, DYE);
    CompositeComponentSetFirstColor(c, ConstColorRecord{{128, 64, 10, 64, 128}});
    CompositeComponentSet(c, m_world.itemOverlay.id, 0, 0, nullptr);
    EXPECT_EQ(c->m_texture[1], nullptr);
    EXPECT_NE(c->firstColor, nullptr);
    CompositeComponentRelease(c);
    EXPECT_EQ(c->flags | c->fileBase | c->m_id | c->geometry, 0u);
    EXPECT_TRUE(std::all_of(c->m_texture, c->m_texture + 4, [](HGrTexture t) { return !t; }));
    EXPECT_EQ(c->firstColor, nullptr);
    EXPECT_EQ(c->secondColor, nullptr);

    // An id the data file does not hold leaves the component empty.
    bool pending = true;
    CompositeComponentSet(c, 999, 0, 0, &pending);
    EXPECT_FALSE(pending);
    EXPECT_EQ(c->m_id, 0u);
    EXPECT_EQ(LogCount(u"no data for composite id 999"), 1u);
}

// Full-resolution parts whose files are still being fetched show the
// half-resolution files scaled up and stay pending until the files arrive.
// A player model keeps its skeleton's sounds by key (several files under
// one key are all offered) and the steps of each foot in the walk and run
// sequences, and none while idle.
TEST_F(CompositeComponentTest, ThePlayerModelKeepsTheSkeletonsSoundsAndFootsteps) {
    CpsTestWorldOptions options;
    options.sounds = {{0x3282286F, u"AB"}, {0x0000D519, u"CD"}, {0x3282286F, u"EF"}};
    PutWorld(options);
    HModel model = Model(0);
    ASSERT_NE(model, nullptr);
    const auto sounds = [&](uint32_t key) {
        TArray<const char16_t *> files;
        ModelGetSoundFiles(model, key, &files);
        std::vector<std::u16string> names;
        for (uint32_t i = 0; i < files.Count(); ++i)
            names.push_back(files[i]);
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(sounds(0x3282286F), (std::vector<std::u16string>{u"AB", u"EF"}));
    EXPECT_EQ(sounds(0x0000D519), (std::vector<std::u16string>{u"CD"}));
    EXPECT_TRUE(sounds(0x0000D51A).empty());
    for (uint32_t id : {CPS_WORLD_SEQ_IDLE, CPS_WORLD_SEQ_WALK, CPS_WORLD_SEQ_RUN}) {
        uint32_t count = 0, index = 0;
        ModelFindSequences(model, id, &count, &index);
        ASSERT_EQ(count, 1u) << id;
        uint32_t entries = 0;
        const MdlTimeEntry *times = ModelGetSequenceTimeTable(model, index, &entries);
        std::vector<uint32_t> codes;
        for (uint32_t i = 0; i < entries; ++i) {
            codes.push_back(times[i].code);
            EXPECT_GT(times[i].seconds, 0.0f);
            EXPECT_LT(times[i].seconds, 1.0f);
        }
        const bool walking = id == CPS_WORLD_SEQ_WALK || id == CPS_WORLD_SEQ_RUN;
        EXPECT_EQ(codes, (walking ? std::vector<uint32_t>{2, 6} : std::vector<uint32_t>{})) << id;
    }
}

TEST_F(CompositeComponentTest, SubstitutesArePendingUntilTheFullFilesArrive) {
    CpsTestWorldOptions options;
    options.fullTextures = false;
    PutWorld(options);
    const CpsTestPart &part = m_world.itemDyed;
    bool pending = false;
    CompositeComponent *c = Set(part, 0, 0, &pending);
    EXPECT_TRUE(pending);
    EXPECT_EQ(c->flags & 0x1E0, 0x1E0u);
    CompositeComponentCheckSubstitutes(c, &pending);
    EXPECT_TRUE(pending);

    // Data freed at shutdown under a live composite: it keeps its stand-ins
    // and waits for nothing.
    CompositeComponent *held = Set(part, 0, 0, &pending);
    CompositeDataFree();
    CompositeComponentCheckSubstitutes(held, &pending);
    EXPECT_FALSE(pending);
    EXPECT_NE(held->m_texture[0], nullptr);
    ASSERT_TRUE(CompositeDataLoad(m_world.dataFileId));

    // Half resolution never needs a stand-in.
    Set(part, 0, 1, &pending);
    EXPECT_FALSE(pending);

    CpsTestPutPartTextures(part, 0, true, false);
    CompositeComponentCheckSubstitutes(c, &pending);
    EXPECT_FALSE(pending);
    EXPECT_EQ(c->flags, COMPONENT_FIRST_COLOR | COMPONENT_SECOND_COLOR);
    uint32_t dims[2];
    ASSERT_TRUE(CpsTestSettleTextures());
    EXPECT_EQ(CpsTestReadTexture(c->m_texture[2], dims)[0], CpsTestTexel(part.texture[0][2], 0, 0));
    CompositeComponentCheckSubstitutes(c, &pending);
    EXPECT_FALSE(pending);
}

// Half resolution: blit texture 1 receives the dyed item through its mask
// and, beside it, an item without texture 1 copied as it is although it has
// a dye; the skin part goes into blit texture 0 over what is there.
TEST_F(CompositeComponentTest, HalfResolutionBlitsDyeThroughTheMaskAndCopyWithoutTexture1) {
    PutWorld();
    const uint32_t profession = CPS_TEST_PROFESSION, sex = 1;
    HModel model = Model(1);
    CompositeComponent *dyed = Set(m_world.itemDyed, sex, 1);
    CompositeComponent *plain = Set(m_world.itemNoFirstTexture, sex, 1);
    CompositeComponentSetDye(dyed, DYE);
    CompositeComponentSetDye(plain, DYE);
    ASSERT_TRUE(CpsTestSettleTextures());
    CompositeComponentBlit(dyed, model, profession, sex, 3, 1);
    CompositeComponentBlit(plain, model, profession, sex, 5, 1);

    uint32_t dims[2];
    const std::vector<uint32_t> got = ReadBlit(model, 1, dims);
    ASSERT_EQ(dims[0], 128u);
    ASSERT_EQ(dims[1], 128u);
    {
        HGrTexture t = nullptr;
        ModelGetBlitTexture(model, 1, &t, nullptr);
        EXPECT_EQ(GrTextureDataFromHandle(t)->GetFormat(), ConstCompositeGetBlitFormat(1));
        GrTextureClose(t);
    }
    std::vector<uint32_t> want(size_t(dims[0]) * dims[1], 0);
    const CpsTestPart &d = m_world.itemDyed, &p = m_world.itemNoFirstTexture;
    ExpectArmor({profession, sex, 3, 1, d.texture[sex][0] + 1, d.texture[sex][1] + 1, &DYE}, dims[0], &want);
    ExpectArmor({profession, sex, 5, 1, p.texture[sex][0] + 1, 0, nullptr}, dims[0], &want);
    std::string report;
    EXPECT_EQ(Mismatches(got, want, dims[0], true, &report), 0u) << report;

    // The skin part of the dyed item: blended (mode 1) into blit texture 0,
    // which holds nothing yet, so its regions show the coloured picture
    // where the mask lets the dye through.
    const std::vector<uint32_t> skin = ReadBlit(model, 0, dims);
    EXPECT_EQ(dims[0], 256u);
    uint32_t count = 0;
    const ConstCompositeEntry *r = ConstCompositeGetEntries(profession, sex, 0, 3, &count);
    ASSERT_EQ(count, 2u);
    const uint32_t x = r[0].x / 2 + 1, y = r[0].y / 2 + 1;
    EXPECT_NE(skin[size_t(y) * dims[0] + x] & 0xFFFFFF, 0u);
    EXPECT_EQ(skin[0] & 0xFFFFFF, 0u);
}

// The model of a player: blit textures 0-2 of the layout's sizes and
// formats, halved (with the detail bias) at resolution 1; an item model
// (flag bit 0) only has texture 1.
TEST_F(CompositeComponentTest, PlayerModelCarriesTheBlitTextures) {
    PutWorld();
    for (uint32_t resolution : {0u, 1u}) {
        HModel model = Model(resolution);
        for (uint32_t id : {0u, 1u, 2u}) {
            HGrTexture t = nullptr;
            ModelGetBlitTexture(model, int32_t(id), &t, nullptr);
            ASSERT_NE(t, nullptr);
            Coord2u dims{};
            ASSERT_TRUE(GrTextureGetDims(t, &dims));
            EXPECT_EQ(dims.x, ConstCompositeGetBlitSize(id).width >> resolution);
            CIGrTextureData *data = GrTextureDataFromHandle(t);
            EXPECT_EQ((data->GetFlags() & GR_TEXTURE_DETAIL_BIAS) != 0, resolution == 1);
            GrTextureClose(t);
        }
        HGrTexture t = nullptr;
        ModelGetBlitTexture(model, 4, &t, nullptr);
        EXPECT_NE(t, nullptr);
        if (t)
            HandleClose(HandleToRec(t));
    }
    HModel item = Model(1, MODEL_CREATE_NO_BLIT_SOURCES);
    for (uint32_t id : {0u, 1u, 2u}) {
        HGrTexture t = nullptr;
        ModelGetBlitTexture(item, int32_t(id), &t, nullptr);
        EXPECT_EQ(t != nullptr, id == 1) << id;
        if (t)
            GrTextureClose(t);
    }
}

// ---------------------------------------------------------------------------
// On the OpenGL back-end: blit texture 1 of a composite model after the
// region blits of a dyed item (coloured through its mask) and of an item
// without texture 1, drawn over the whole view and read back, beside the
// regions the test copies and adjusts itself. Tolerance 10 per
// channel; pixels are compared at the middle of each 4 x 4 block, so that
// the draw's sampling of a texel's neighbour stays inside the block.
class CompositeComponentGl : public ::testing::Test {
protected:
    static constexpr uint32_t W = 256, H = 256;
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, false);
        ASSERT_NE(m_device, nullptr) << "no OpenGL here: the blit pixel test needs it";
        GrTestGlPixelView(W, H, 100);
        GrTextureLimitModifications(false);
        m_files.Open("kscpsgl");
        ModelSetKeepUnusedFiles(0);
    }
    void TearDown() override {
        CompositeTextureCacheClear();
        CompositeDataFree();
        ModelShutdown();
        m_files.Close();
        if (m_device)
            GrTestGlDeviceDestroy(m_device);
    }
    HGrDevice m_device = nullptr;
    CRtlTestArchive m_files;
};

TEST_F(CompositeComponentGl, BlitTexture1ShowsTheRegionsCopiedAndDyed) {
    const CpsTestWorld world = CpsTestPutWorld();
    ASSERT_TRUE(CompositeDataLoad(world.dataFileId));
    const uint32_t profession = CPS_TEST_PROFESSION, sex = 0;
    HModel model = CompositeCreatePlayerModel(world.skeletonFile, 0, ORIGIN, 0);
    CompositeComponent dyed = {}, plain = {};
    CompositeComponentSet(&dyed, world.itemDyed.id, sex, 0, nullptr);
    CompositeComponentSet(&plain, world.itemNoFirstTexture.id, sex, 0, nullptr);
    CompositeComponentSetDye(&dyed, DYE);
    CompositeComponentSetDye(&plain, DYE);
    ASSERT_TRUE(CpsTestSettleTextures());
    CompositeComponentBlit(&dyed, model, profession, sex, 3, 0);
    CompositeComponentBlit(&plain, model, profession, sex, 5, 0);
    ASSERT_TRUE(CpsTestSettleTextures());

    HGrTexture blit = nullptr;
    ModelGetBlitTexture(model, 1, &blit, nullptr);
    ASSERT_NE(blit, nullptr);
    const uint32_t op = 0, texFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &blit, &op, &texFlags, nullptr, nullptr, 0, 0);
    ASSERT_NE(material, nullptr);
    HandleRec *quad = nullptr;
    const uint32_t white = 0xFFFFFFFF;
    HGrModel drawn = MdlTestViewQuad(W, H, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), white, material, white, &quad);
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(GrTestGlWaitForMaterials({drawn}));
    const std::vector<uint32_t> frame =
        GrTestGlFrame(m_device, W, H, 0xFF000000, [&] { GrDeviceRenderModels(m_device, 1, &drawn, 0); });
    ASSERT_EQ(frame.size(), size_t(W) * H);

    std::vector<uint32_t> want(size_t(W) * H, 0xFF000000);
    const CpsTestPart &d = world.itemDyed, &p = world.itemNoFirstTexture;
    ExpectArmor({profession, sex, 3, 0, d.texture[sex][0], d.texture[sex][1], &DYE}, W, &want);
    ExpectArmor({profession, sex, 5, 0, p.texture[sex][0], 0, nullptr}, W, &want);
    // The quad's v runs up the view, so texture row t is frame row H - 1 - t.
    std::vector<uint32_t> texels(frame.size());
    for (uint32_t r = 0; r < H; ++r)
        std::copy_n(frame.begin() + size_t(H - 1 - r) * W, W, texels.begin() + size_t(r) * W);
    std::string report;
    EXPECT_EQ(Mismatches(texels, want, W, false, &report, 4, 1), 0u) << report;
    EXPECT_EQ(Mismatches(texels, want, W, false, &report, 4, 2), 0u) << report;
    // Something of both parts is there at all.
    EXPECT_GT(std::count_if(frame.begin(), frame.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; }), 2 * 32 * 40);

    HandleClose(HandleToRec(drawn));
    HandleClose(quad);
    GrMaterialClose(material);
    GrTextureClose(blit);
    CompositeComponentRelease(&dyed);
    CompositeComponentRelease(&plain);
    HandleClose(HandleToRec(model));
}
