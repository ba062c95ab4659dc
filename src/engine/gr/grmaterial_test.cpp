/*
 * Checks what the material creators make of their arguments by reading the result back as the
 * driver would. A test builds a material through the fixture, takes its draw info, and feeds the
 * shader, texture set and program ids found there to the driver callbacks. Handles are gathered in
 * the fixture's lists and closed at teardown, which then expects no live material records, so a
 * material kept out of the lists fails its test there. Rejected arguments are tested as process
 * deaths matched against the failure message.
 */
#include "engine/gr/grmaterial.h"

#include "engine/gr/grmatint.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtextest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Owns the handles a test creates. Tests call the creators freely and pass the result through
// Keep, while Solid and Program register their own handles.
class GrMaterialTest : public GrTexTest {
protected:
    // Materials go first, then the programs and textures they were built from. The live count is
    // read only after the closes, and as a non-fatal check, so the base teardown still runs when
    // it fails.
    void TearDown() override {
        for (HGrMaterial m : m_materials)
            GrMaterialClose(m);
        for (HGrMaterialProgram p : m_programs)
            GrMaterialProgramClose(p);
        for (HGrTexture t : m_textures)
            GrTextureClose(t);
        EXPECT_EQ(GrMaterialGetLiveCount(), 0u);
        GrTexTest::TearDown();
    }
    HGrTexture Solid(uint32_t argb) {
        HGrTexture t = GrTextureCreateSolid(&argb);
        m_textures.push_back(t);
        return t;
    }
    // A null handle is reported but does not stop the test; it is stored and returned like the
    // others. Two handles to one shared record are both stored, since each creation needs its own
    // close.
    HGrMaterial Keep(HGrMaterial m) {
        EXPECT_NE(m, nullptr);
        m_materials.push_back(m);
        return m;
    }
    // Makes one layer per op, each on its own solid colour: 0xFF000001 for layer 0, 0xFF000002 for
    // layer 1. The flags list is either empty, which passes null, or as long as ops.
    HGrMaterial Layers(const std::vector<uint32_t> &ops, const std::vector<uint32_t> &flags = {},
                       uint32_t materialFlags = 0, uint32_t sortOrder = GR_SORT_DEFAULT) {
        std::vector<HGrTexture> tex;
        for (size_t i = 0; i < ops.size(); ++i)
            tex.push_back(Solid(0xFF000000u | uint32_t(i + 1)));
        return Keep(GrMaterialCreate(uint32_t(ops.size()), tex.data(), ops.data(), flags.empty() ? nullptr : flags.data(),
                                     nullptr, nullptr, materialFlags, sortOrder));
    }
    static GrMaterialDrawInfo Info(HGrMaterial m) {
        GrMaterialDrawInfo info{};
        GrMaterialGetDrawInfo(IGrMaterialFromHandle(m), &info);
        return info;
    }
    // Pass `pass` through the driver callback, with the given record room.
    static std::vector<DdiStageDef> Pass(HGrMaterial m, uint32_t pass, uint32_t room, bool *ok = nullptr,
                                         uint32_t *last = nullptr) {
        // The count array is indexed by pass and works both ways: it carries the room in and the
        // number of records out. Filling all eight entries lets one helper serve passes 0 to 7;
        // room must not exceed the 16 records below.
        uint32_t counts[8] = {room, room, room, room, room, room, room, room};
        DdiStageDef records[16];
        uint32_t flags = 0, isLast = 0;
        const bool result = GrShaderGetPass(Info(m).shaderId, pass, counts, records, &flags, &isLast);
        if (ok)
            *ok = result;
        if (last)
            *last = isLast;
        // The records are copied on failure too, because a refused pass still delivers a fallback
        // that tests inspect.
        return std::vector<DdiStageDef>(records, records + counts[pass]);
    }
    // The same byte gives identical program data, which is how a test asks for two equal programs.
    HGrMaterialProgram Program(uint8_t byte) {
        const uint8_t data[2] = {byte, 7};
        HGrMaterialProgram p = GrMaterialProgramCreate(0, 2, data, 0, nullptr);
        m_programs.push_back(p);
        return p;
    }

    // Kept in creation order, which tests rely on when they index the lists, as with m_textures[1]
    // for the second layer's texture.
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrMaterialProgram> m_programs;
    std::vector<HGrTexture> m_textures;
};

TEST_F(GrMaterialTest, LoadLayerDropsEverythingBeforeIt) {
    // Op 0 in the middle replaces what lies below it, so layer 0 goes and textures 1 and 2 remain,
    // in order.
    HGrMaterial m = Layers({3, 0, 5});
    uint32_t count = 0;
    const uint32_t *ids = nullptr;
    GrTextureSetGetLayers(Info(m).textureSetId, &count, &ids);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(ids[0], GrTextureGetId(m_textures[1]));
    EXPECT_EQ(ids[1], GrTextureGetId(m_textures[2]));
    // Translucency is judged after the drop: the op 3 that would have made the material
    // translucent is gone, and op 0 is now at the bottom.
    EXPECT_FALSE(Info(m).shaderFlags & GR_SHADER_DRIVER_TRANSLUCENT);
}

TEST_F(GrMaterialTest, EqualRequestsShareOneRecordAndShader) {
    HGrTexture t = Solid(0xFF112233);
    const uint32_t op = 0;
    HGrMaterial a = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 2));
    HGrMaterial b = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 2));
    // Compares records, not handles, because the record is what equal requests share.
    EXPECT_EQ(IGrMaterialFromHandle(a), IGrMaterialFromHandle(b));
    // Another sort order is another material on the same shader and set.
    HGrMaterial c = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 3));
    EXPECT_NE(IGrMaterialFromHandle(a), IGrMaterialFromHandle(c));
    EXPECT_EQ(Info(a).shaderId, Info(c).shaderId);
    EXPECT_EQ(Info(a).textureSetId, Info(c).textureSetId);
    // Sort order 1 changes the driver flags, so the shader.
    HGrMaterial d = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 1));
    EXPECT_NE(Info(a).shaderId, Info(d).shaderId);
    EXPECT_TRUE(Info(d).shaderFlags & 0x2000);
}

TEST_F(GrMaterialTest, SortOrdersFollowTranslucency) {
    // Op 3 makes a translucent material and op 0 an opaque one. An order that does not suit the
    // kind is logged and replaced by that kind's default, 11 or 2, while the default request gets
    // there silently. Opaque does not mean low orders only: 13 is kept, and two material flags
    // move the default to 12 and 14.
    struct Case {
        uint32_t op, flags, sortOrder, expected;
        const char16_t *logged;
    } cases[] = {
        {3, 0, 2, 11, u"Sort order 2 not valid for translucent material"},
        {3, 0, 5, 5, nullptr},
        {3, 0, GR_SORT_DEFAULT, 11, nullptr},
        {0, 0, 9, 2, u"Sort order 9 not valid for opaque material"},
        {0, 0, 13, 13, nullptr},
        {0, 0, GR_SORT_DEFAULT, 2, nullptr},
        {0, 0x100000, GR_SORT_DEFAULT, 12, nullptr},
        {0, 0x400000, GR_SORT_DEFAULT, 14, nullptr},
    };
    for (const Case &c : cases) {
        // Counted as a difference, so an earlier occurrence of the same message does not matter.
        const uint32_t before = c.logged ? LogCount(c.logged) : 0;
        HGrMaterial m = Layers({c.op}, {}, c.flags, c.sortOrder);
        EXPECT_EQ(Info(m).sortOrder, c.expected) << c.op << " " << c.sortOrder;
        if (c.logged) {
            EXPECT_EQ(LogCount(c.logged), before + 1);
        }
    }
}

TEST_F(GrMaterialTest, DriverFlagsFromMaterialFlags) {
    // The first three rows show that exactly one of the driver bits 0x4, 0x8 and 0x10 is set.
    // Disabling culling wins over 0x200000 in that choice, yet 0x200000 still adds 0x1000000.
    // Likewise 0x10000 maps to itself alone, but together with 0x400000 it becomes 0x2000000
    // instead.
    struct Case {
        uint32_t flags, expectedBits, absentBits;
    } cases[] = {
        {0, 0x4, 0x18},
        {GR_MATERIAL_DISABLE_CULLING | 0x200000, 0x10 | 0x1000000, 0xC},
        {0x200000, 0x8 | 0x1000000, 0x14},
        {0x1 | 0x20 | 0x40, 0x2 | 0x80 | 0x100, 0},
        {0x10000, 0x10000, 0},
        {0x10000 | 0x400000, 0x2000000, 0x10000},
        {0x400, 0x800 | 0x20000000, 0},
    };
    for (const Case &c : cases) {
        const uint32_t d = Info(Layers({0}, {}, c.flags)).shaderFlags;
        // Compared with the whole mask, since a plain truth test would pass with just one of the
        // expected bits set.
        EXPECT_EQ(d & c.expectedBits, c.expectedBits) << std::hex << c.flags;
        EXPECT_EQ(d & c.absentBits, 0u) << std::hex << c.flags;
    }
}

TEST_F(GrMaterialTest, LayerRecordsCarryArgumentsAndCoordinates) {
    // Constant colour added on a stage without a texture of its own.
    HGrMaterial constant = Layers({0}, {GR_TEXFLAG_ADD_ARG | GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_TEXTURE_IDENTITY});
    std::vector<DdiStageDef> r = Pass(constant, 0, 8);
    // A pass has one record per stage plus a closing one for the blend into the frame, so one
    // layer gives two records and two layers give three.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].args, 0x4u);
    // The identity flag takes the texture out of the stage, so the record names no layer and holds
    // the out-of-range array value.
    EXPECT_EQ(r[0].layer, -1);
    EXPECT_EQ(r[0].texArray, 0x7FFFFFFF);
    EXPECT_TRUE(Info(constant).shaderFlags & 0x20000);

    // Texture modulated by diffuse on the first record; transformed second layer.
    HGrTexture t[2] = {Solid(0xFF0000FF), Solid(0xFF00FF00)};
    const uint32_t ops[2] = {0, 3};
    const uint32_t flags[2] = {GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_DIFFUSE, GR_TEXFLAG_TRANSFORM};
    const int32_t arrays[2] = {0, 1}, transforms[2] = {5, 2};
    HGrMaterial m = Keep(GrMaterialCreate(2, t, ops, flags, arrays, transforms, 0, 0));
    r = Pass(m, 0, 8);
    ASSERT_EQ(r.size(), 3u);
    // Modulating by an argument changes the stored op: op 0 is kept as 0 on a plain layer but
    // becomes 13 here.
    EXPECT_EQ(r[0].colorOp, 13u);
    EXPECT_EQ(r[0].args, 0x401u);      // texture times diffuse
    EXPECT_EQ(r[0].texTransform, -1);  // no transform flag on layer 0
    EXPECT_EQ(r[1].args, 0x1u);
    EXPECT_EQ(r[1].colorOp, 3u);
    EXPECT_EQ(r[1].texArray, 1);
    EXPECT_EQ(r[1].texTransform, 2);
    EXPECT_EQ(GrMaterialGetTexArrayRange(IGrMaterialFromHandle(m)), 2u);
    // The range is the highest index in use plus one. Layer 0 asks for transform 5 but lacks the
    // transform flag, so only layer 1's index 2 counts, giving 3 and not 6.
    EXPECT_EQ(GrMaterialGetTexTransformRange(IGrMaterialFromHandle(m)), 3u);
    EXPECT_TRUE(Info(m).shaderFlags & 0x80000);

    // Without a transform list a transformed layer reads transform 0.
    HGrMaterial untold = Layers({0, 3}, {GR_TEXFLAG_TRANSFORM, 0});
    r = Pass(untold, 0, 8);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].texTransform, 0);
    EXPECT_EQ(r[1].texTransform, -1);
    EXPECT_EQ(GrMaterialGetTexTransformRange(IGrMaterialFromHandle(untold)), 1u);
}

TEST_F(GrMaterialTest, PassMaterials) {
    HGrTexture t[2] = {Solid(0xFF0000FF), nullptr};
    // Stage arrays run flat across the passes: counts of 1 and 1 make the total of 2, and entry 1
    // of each belongs to pass 1. That stage has a null texture and so reads back with layer -1.
    const uint32_t bufferOp[2] = {0, 19}, counts[2] = {1, 1}, args[2] = {0x1, 0x10};
    const uint32_t colorOps[2] = {0, 0}, alphaOps[2] = {16, 16};
    HGrMaterial m = Keep(GrMaterialCreatePasses(2, bufferOp, counts, 2, args, t, colorOps, alphaOps, nullptr, nullptr,
                                                nullptr, 0, 0));
    uint32_t last = 0;
    std::vector<DdiStageDef> p1 = Pass(m, 1, 8, nullptr, &last);
    ASSERT_EQ(p1.size(), 2u);
    EXPECT_EQ(p1[0].layer, -1);
    EXPECT_EQ(p1[1].colorOp, 4u);  // buffer op 19 is stored as 4
    EXPECT_EQ(p1[1].alphaOp, GR_TEXOPS);
    EXPECT_EQ(last, 1u);
    EXPECT_TRUE(Info(m).shaderFlags & 0x80000);  // diffuse argument

    // Too little room: the fallback pass.
    bool ok = true;
    // Pass 0 needs two records, its stage and the closing one, so room for 1 is one short. The
    // fallback itself has two records whatever room was stated, so a caller's buffer must hold at
    // least two.
    std::vector<DdiStageDef> fallback = Pass(m, 0, 1, &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(fallback.size(), 2u);
    EXPECT_EQ(fallback[0].args, 0x10u);
    EXPECT_EQ(fallback[0].alphaOp, 16u);
    EXPECT_EQ(fallback[1].alphaOp, 24u);

    // Array indices 0 and 2 leave 1 unused, and creation refuses such a gap.
    const int32_t gapArrays[2] = {0, 2};
    const uint32_t one[1] = {2};
    const uint32_t ops2[2] = {0, 3}, alpha2[2] = {16, 16};
    HGrTexture t2[2] = {Solid(0xFF000001), Solid(0xFF000002)};
    EXPECT_DEATH(GrMaterialCreatePasses(1, bufferOp, one, 2, args, t2, ops2, alpha2, nullptr, gapArrays, nullptr, 0, 0),
                 "texArrayBits");
}

TEST_F(GrMaterialTest, ProgramMaterialsTranslucency) {
    HGrMaterialProgram p = Program(1);
    HGrMaterialProgram again = Program(1);
    // Equal program data shares one object behind two handles, and each handle is closed
    // separately.
    EXPECT_EQ(HandleGetObject(HandleToRec(p), HANDLE_KEY_GRMATPROGRAM),
              HandleGetObject(HandleToRec(again), HANDLE_KEY_GRMATPROGRAM));
    HGrTexture t = Solid(0xFF0000FF);
    HGrTexture textures[2] = {t, t};
    const HGrMaterialProgram programs[2] = {p, p};
    const uint32_t counts[2] = {1, 1};
    struct Case {
        uint32_t blends[2];
        bool translucent, blendPasses;
    } cases[] = {{{3, 13}, true, false}, {{3, 3}, true, false}, {{3, 7}, true, true}, {{0, 7}, false, false}};
    // The first pass decides translucency: blend 3 gives it, and blend 0 does not even when the
    // second pass uses 7. The blend-passes flag needs a translucent first pass as well as a second
    // blend such as 7; 3 and 13 do not raise it.
    for (const Case &c : cases) {
        HGrMaterial m = Keep(GrMaterialCreateFromPrograms(2, programs, nullptr, counts, textures, nullptr, nullptr,
                                                          nullptr, c.blends, 0, 0));
        const uint32_t d = Info(m).shaderFlags;
        EXPECT_EQ((d & GR_SHADER_DRIVER_TRANSLUCENT) != 0, c.translucent) << c.blends[1];
        EXPECT_EQ((d & GR_SHADER_DRIVER_BLEND_PASSES) != 0, c.blendPasses) << c.blends[1];
        EXPECT_TRUE(d & 0x10000000);
    }
    std::vector<DdiStageDef> r = Pass(m_materials[0], 1, 8);
    ASSERT_EQ(r.size(), 2u);
    // Layers are numbered across the whole material, so pass 1 starts at 1 although both passes
    // use the same texture.
    EXPECT_EQ(r[0].layer, 1);
    // Constants starts at 5 so that the 0 expected below proves the query wrote it.
    uint32_t bytes = 0, constants = 5;
    const void *data = nullptr;
    const char *const *names = nullptr;
    // The program id travels in the closing record of the pass, after its texture stage.
    DdiProgramQuery(uint32_t(r[1].program), &bytes, &data, &constants, &names);
    EXPECT_EQ(bytes, 2u);
    EXPECT_EQ(constants, 0u);
}

TEST_F(GrMaterialTest, ReadinessWaitsForTexturesOnlyWhenAsked) {
    std::u16string path = WriteFile("wait.dds", GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0xFF336699);
    // Held before the texture is created, so the load cannot finish ahead of the not-ready check.
    // The checks in between are non-fatal, so the release is reached even when one fails.
    HoldFileWorkers();
    HGrTexture t = GrTextureCreateFromFile(path.c_str(), 0);
    m_textures.push_back(t);
    const uint32_t op = 0;
    HGrMaterial any = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0));
    // Differs from the other material only in flag 0x2, which makes readiness depend on the
    // texture.
    HGrMaterial waits = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0x2, 0));
    EXPECT_TRUE(GrMaterialIsReady(any));
    EXPECT_FALSE(GrMaterialIsReady(waits));
    ReleaseFileWorkers();
    // Readiness is checked straight afterwards without polling, so the load has to be complete
    // when this returns.
    GrTextureViewPrepare(GrTextureViewFromHandle(t));
    EXPECT_TRUE(GrMaterialIsReady(waits));
}

TEST_F(GrMaterialTest, SolidMaterials) {
    const uint32_t opaque = 0xFF204060, glass = 0x80204060;
    HGrMaterial a = Keep(GrMaterialCreateSolidColor(&opaque));
    HGrMaterial b = Keep(GrMaterialCreateSolid(&glass, 0x1, 0));
    EXPECT_EQ(Info(a).sortOrder, 2u);
    // Alpha 0x80 makes the material translucent, hence the translucent default of 11, where the
    // opaque colour gets 2.
    EXPECT_EQ(Info(b).sortOrder, 11u);
    EXPECT_TRUE(Info(b).shaderFlags & 0x2);
    EXPECT_EQ(Pass(a, 0, 8)[0].colorOp, 0u);
    std::vector<DdiStageDef> r = Pass(b, 0, 8);
    EXPECT_EQ(r.back().colorOp, 7u);  // blended by its alpha into the frame
}

TEST_F(GrMaterialTest, FileMaterialRejectsArrayOnlyFlags) {
    const uint8_t image[16] = {'A', 'M', 'A', 'T', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The layer creator accepts 0x400, as the driver flag table shows, but the data creator does
    // not. Matching the message ties the death to the flag check and not to the contents of the
    // image.
    EXPECT_DEATH(GrMaterialCreateFromData(16, image, 0, nullptr, 0, nullptr, 0x400), "invalidFlags");
}

}  // namespace
