/*
 * Runs the model queries and setters on instances created from small model files that the tests
 * write themselves, then compares the results with the fields written and with the instance record
 * that Of gives for a handle. The fixture builds the files and supplies one-colour textures, a
 * pixel reader and the list that ModelUpdate fills. Stateful setters are tested as sequences in
 * which each step builds on the one before, so the order of calls inside a test matters. Handles
 * are closed by the test that made them; the fixture does not track them.
 */
#include "engine/model/testsupport/mdlimptest.h"

#include "base/rtl/rtlarray.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/model/mdlanim.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

class MdlQueryTest : public MdlImpTest {
protected:
    // A quad on a skeleton with the given fields, sounds "s0", "s1" and base
    // textures "t0", "t1".
    std::u16string WriteQuad(uint32_t id, const MdlExpSkeleton &s, const MdlExpGeometry &g = MdlTestQuadGeometry()) {
        // Sound file records refer to these names by position: a first word of 1 yields "s1". With
        // two names in the list, the records of a test may use only 0 and 1 there.
        return MdlTestPutModel(id, MdlwChunkFile(MDL_FILE_TYPE_MODEL,
                                                 {{MDL_CHUNK_GEOMETRY, MdlWriteGeometryChunk(g)},
                                                  {MDL_CHUNK_SKELETON, MdlWriteSkeletonChunk(s)},
                                                  {MDL_CHUNK_SOUND_NAMES, MdlWriteNameList({u"s0", u"s1"})},
                                                  {MDL_CHUNK_BASE_TEX_NAMES, MdlWriteNameList({u"t0", u"t1"})}}));
    }
    static void Close(HModel h) { HandleClose(HandleToRec(h)); }
    // Reads the first pixel of level 0, which is enough for the one-colour textures of Solid.
    // Without bits it returns 0, which matches none of the colours compared here, as those all
    // have alpha 0xFF.
    static uint32_t Pixel(HGrTexture t) {
        void *bits = nullptr;
        GrFormat format;
        Coord2u dims;
        GrTextureGetLevel(t, 0, &bits, &format, &dims);
        EXPECT_EQ(format, GR_FORMAT_ARGB8888);
        return bits ? *static_cast<uint32_t *>(bits) : 0;
    }
    // Makes a 4 x 4 texture of one level, hence the 16 pixels filled. The bits are not freed here
    // because the transfer flag hands them to the texture; the returned handle is the caller's to
    // close.
    static HGrTexture Solid(uint32_t argb) {
        ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, nullptr);
        for (uint32_t i = 0; i < 16; ++i)
            static_cast<uint32_t *>(bits[0])[i] = argb;
        return GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1,
                               GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_TRANSFER_OWNERSHIP);
    }

    TArray<HGrModel> list{8};
};

TEST_F(MdlQueryTest, RecordFieldsAndDefaults) {
    MdlExpSkeleton s;
    // The skeleton and the geometry get different class flags, so a query that read the wrong
    // record would return the other value.
    s.classFlags = 0x1234;
    s.attachKey = 0xABCD;
    // Each entry is slot, radius, top, bottom: {1, 5, 60, -2} must come back from index 1 as
    // radius 5, top 60 and bottom -2.
    s.cylinders = {{0, 10, 20, 0}, {1, 5, 60, -2}, {2, 7, 8, 9}};
    MdlExpGeometry g = MdlTestQuadGeometry();
    g.classFlags = 0x40;
    const std::u16string name = WriteQuad(1, s, g);
    HModel h = Create(name, 0, 0);
    EXPECT_EQ(ModelGetClassFlags(h), 0x40u);
    EXPECT_EQ(ModelGetSkeletonClassFlags(h), 0x1234u);
    EXPECT_EQ(ModelGetAttachKey(h), 0xABCDu);
    // Every slot from the file; a missing file has the defaults.
    char16_t missing[3];
    BuildArchiveFilePath(0x7777, missing);
    HModel none = Create(missing, 0, 0);
    struct Cyl {
        HModel model;
        uint32_t index;
        float radius, top, bottom;
    };
    for (const Cyl &c : {Cyl{h, 0, 10, 20, 0}, Cyl{h, 1, 5, 60, -2}, Cyl{h, 2, 7, 8, 9}, Cyl{none, 2, 36, 72, 0}}) {
        // None of the expected values is -1, so an output the query failed to write shows up as a
        // mismatch.
        float r = -1, t = -1, b = -1;
        ModelGetBoundingCylinder(c.model, c.index, &r, &t, &b);
        EXPECT_EQ(r, c.radius) << c.index;
        EXPECT_EQ(t, c.top) << c.index;
        EXPECT_EQ(b, c.bottom) << c.index;
    }
    Close(none);
    // The file name, whole and cut to the buffer (always terminated).
    char16_t buf[8] = {u'x', u'x', u'x', u'x'};
    ModelGetFileName(h, 8, buf);
    EXPECT_EQ(std::u16string(buf), name);
    // A size of 2 leaves room for one character and the terminator. The buffer still holds the
    // whole name from the call before, so the zero in buf[1] must come from this call.
    ModelGetFileName(h, 2, buf);
    EXPECT_EQ(buf[0], name[0]);
    EXPECT_EQ(buf[1], 0);
    // Posed by the first update that renders.
    EXPECT_EQ(ModelIsPosed(h), 0u);
    ModelUpdate(h, 0, &list, 0);
    EXPECT_EQ(ModelIsPosed(h), 1u);
    Close(h);
}

TEST_F(MdlQueryTest, SkeletonScaleOfZeroReadsAsOne) {
    const struct {
        // Negative zero compares equal to 0.0f, so it takes the same branch and reads as 1.0 too.
        float stored, read;
    } cases[] = {{0.0f, 1.0f}, {-0.0f, 1.0f}, {2.5f, 2.5f}, {1.0f, 1.0f}};
    uint32_t id = 1;
    for (const auto &c : cases) {
        MdlExpSkeleton s;
        s.scale = c.stored;
        // Every case needs its own id. A closed model's records can stay in the cache for a second
        // under their file name, and a reused name could bring back the previous case's scale.
        HModel h = Create(WriteQuad(id++, s), 0, 0);
        EXPECT_EQ(ModelGetSkeletonScale(h), c.read) << c.stored;
        Close(h);
    }
}

TEST_F(MdlQueryTest, SoundFilesOfAKeyInRecordOrder) {
    MdlExpSkeleton s;
    // Sorted by key; key 5 has three records, one name twice.
    s.soundFiles = {{0, 0, 1}, {1, 0, 5}, {0, 0, 5}, {1, 0, 5}, {1, 0, 9}};
    HModel h = Create(WriteQuad(1, s), 0, 0);
    // Returns the names joined in the order they were added, so one comparison covers order,
    // duplicates and the entry present beforehand. The added pointers come from the skeleton
    // record's name list, so they are read while the model is open.
    auto names = [&](uint32_t key) {
        TArray<const char16_t *> files;
        files.Add(u"kept");  // appended to, never cleared
        ModelGetSoundFiles(h, key, &files);
        std::u16string joined;
        for (uint32_t i = 0; i < files.Count(); ++i)
            joined += std::u16string(files[i]) + u",";
        files.Free();
        return joined;
    };
    // The search narrows [0, 5) to record 1, the first with key 5. Records 1 to 3 then give name
    // indices 1, 0, 1, and record 4 with key 9 ends the loop.
    EXPECT_EQ(names(5), u"kept,s1,s0,s1,");
    EXPECT_EQ(names(1), u"kept,s0,");
    EXPECT_EQ(names(9), u"kept,s1,");
    // Absent keys end in three ways: 0 stops at record 0 (key 1), 7 stops at record 4 (key 9), and
    // 10 puts the start at 5, the record count, so the loop does not run.
    EXPECT_EQ(names(0), u"kept,");
    EXPECT_EQ(names(7), u"kept,");
    EXPECT_EQ(names(10), u"kept,");
    Close(h);
}

TEST_F(MdlQueryTest, BlitTexturesOfTheInstanceAndTheFile) {
    // One layer on blit slot 0 with a second texture (bit 0x20).
    MdlExpGeometry g = MdlTestQuadGeometry();
    g.blitSlotFlag = 1;
    // 0x21 is 0x1 | 0x20. The low part places the layer's texture in slot 0, as the plain 0x1 does
    // in the reset test.
    g.layers[0].blit = 0x21;
    HModel h = Create(WriteQuad(1, MdlExpSkeleton{}, g), 0, 0);
    const CModel *m = Of(h);
    ASSERT_NE(m->blitTexs[0], nullptr);
    ASSERT_NE(m->m_geom->m_slotTexs2[0], nullptr);

    HGrTexture inst = nullptr, file = nullptr;
    ModelGetBlitTexture(h, 0, &inst, &file);
    ASSERT_NE(inst, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(inst, m->blitTexs[0]);  // new handles the caller closes
    // The instance's own view: what the caller changes through it, the model shows.
    EXPECT_EQ(GrTextureViewFromHandle(inst), GrTextureViewFromHandle(m->blitTexs[0]));
    // The file's texture is duplicated as a texture rather than as a handle, so only the data
    // behind it is compared, not the view.
    EXPECT_EQ(GrTextureDataFromHandle(file), GrTextureDataFromHandle(m->m_geom->m_slotTexs2[0]));
    GrTextureClose(inst);
    GrTextureClose(file);

    // Nothing asked for: nothing made. A slot without textures: both null.
    const uint32_t live = GrTextureGetLiveCount();
    ModelGetBlitTexture(h, 0, nullptr, nullptr);
    EXPECT_EQ(GrTextureGetLiveCount(), live);
    // Both outputs start as a valid handle, so the nulls below prove that the query wrote them.
    // The dummy keeps its own variable because inst and file are overwritten before it is closed.
    HGrTexture dummy = Solid(0xFF000000u);
    inst = file = dummy;
    ModelGetBlitTexture(h, 5, &inst, &file);
    EXPECT_EQ(inst, nullptr);
    EXPECT_EQ(file, nullptr);
    GrTextureClose(dummy);
    Close(h);
}

TEST_F(MdlQueryTest, ResetCopiesTheFileTextureIntoTheInstanceTexture) {
    MdlExpGeometry g = MdlTestQuadGeometry();
    g.blitSlotFlag = 1;
    g.layers[0].blit = 0x1;
    HModel h = Create(WriteQuad(1, MdlExpSkeleton{}, g), 0, 0);
    CModel *m = Of(h);
    // The file's source texture red, the instance's blue.
    GrTextureClose(m->m_geom->m_slotTexs[0]);
    // The geometry record takes over this handle and closes it at teardown, so the test does not.
    // The handle it replaces had to be closed first or it would leak.
    m->m_geom->m_slotTexs[0] = Solid(0xFFFF0000u);
    HGrTexture blue = Solid(0xFF0000FFu);
    ModelSetBlitTexture(h, 0, blue);
    // The test gives up its own handle before reading, so the blue pixel below comes from what the
    // instance holds itself.
    GrTextureClose(blue);
    EXPECT_EQ(Pixel(m->blitTexs[0]), 0xFF0000FFu);
    ModelResetBlitTexture(h, 0);
    GrTextureUpdateFrame();
    EXPECT_EQ(Pixel(m->blitTexs[0]), 0xFFFF0000u);
    // A slot without an instance texture is left alone.
    ModelResetBlitTexture(h, 3);
    // With no destination the reset returns without copying, and it must not create a texture for
    // the slot either.
    EXPECT_EQ(m->blitTexs[3], nullptr);
    Close(h);
}

TEST_F(MdlQueryTest, LayerGoesToBothGraphicsModels) {
    const std::u16string name = WriteQuad(1, MdlExpSkeleton{});
    HModel a = Create(name, 0, 0);
    HModel b = Create(name, 0, 0);
    ModelSetLayer(a, 3);
    EXPECT_EQ(IGrModelFromHandle(Of(a)->m_grModel)->m_category, 3u);
    // With an overlay model (here b's graphics model), both change.
    Of(a)->m_grEffectModel = HGrModel(HandleDuplicate(HandleToRec(Of(b)->m_grModel)));
    // No call names b, so its change to 5 can only come through the second handle in a. That
    // handle is a duplicate, which leaves a and b each with one of their own.
    ModelSetLayer(a, 5);
    EXPECT_EQ(IGrModelFromHandle(Of(a)->m_grModel)->m_category, 5u);
    EXPECT_EQ(IGrModelFromHandle(Of(b)->m_grModel)->m_category, 5u);
    Close(a);
    Close(b);
}

TEST_F(MdlQueryTest, ImpostorDistanceZeroRestoresInfinityTurnsOff) {
    ImpostorsInitialize();
    // The last argument of Write is the skeleton's impostor distance; a distance of 0 further down
    // brings back this 1000.
    HModel h = Create(Write(1, 20, 60, 0, 1000), 2000, 0, 0, MODEL_CREATE_NO_FADE_IN);
    CModel *m = Of(h);
    ASSERT_TRUE(m->m_flags & MODEL_FLAG_IMPOSTOR);
    const HGrModel quad = ImpostorGet(m->m_impostor)->quad;
    // Tells whether an update lists the given graphics model. The list is emptied first, so that
    // an entry left by an earlier update cannot count.
    auto shows = [&](HGrModel which) {
        list.SetCount(0);
        ModelUpdate(h, 0, &list, 0);
        for (uint32_t i = 0; i < list.Count(); ++i)
            if (list[i] == which)
                return true;
        return false;
    };

    // Stored as a signed square.
    ModelSetImpostorDistance(h, 300);
    EXPECT_EQ(m->m_impostorDistance, 90000.0f);
    ModelSetImpostorDistance(h, -3);
    // The product is distance times its absolute value, -3 * 3 = -9, so the sign survives the
    // squaring.
    EXPECT_EQ(m->m_impostorDistance, -9.0f);
    ModelSetImpostorDistance(h, 0);
    EXPECT_EQ(m->m_impostorDistance, 1000.0f * 1000.0f);
    EXPECT_TRUE(shows(quad));

    // +infinity: the model itself, however far, until a finite distance.
    ModelSetImpostorDistance(h, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(m->m_flags & MODEL_FLAG_IMPOSTOR);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_DIRTY);
    EXPECT_FALSE(shows(quad));
    EXPECT_TRUE(shows(m->m_grModel));
    // Infinity cleared the flag but left m_impostor in place, so a finite distance only has to set
    // the flag again.
    ModelSetImpostorDistance(h, 1000);
    EXPECT_TRUE(m->m_flags & MODEL_FLAG_IMPOSTOR);
    EXPECT_TRUE(shows(quad));
    Close(h);

    // Without an impostor skeleton, or without real geometry: nothing.
    HModel plain = Create(WriteQuad(2, MdlExpSkeleton{}), 0, 0);
    ModelSetImpostorDistance(plain, 50);
    // The skeleton lacks the impostor flag, so the setter returns before storing anything;
    // otherwise the value here would be 50 * 50 = 2500.
    EXPECT_EQ(Of(plain)->m_impostorDistance, std::numeric_limits<float>::infinity());
    Close(plain);
    char16_t missing[3];
    BuildArchiveFilePath(0x7777, missing);
    HModel none = Create(missing, 0, 0);
    ModelSetImpostorDistance(none, 50);
    EXPECT_EQ(Of(none)->m_impostorDistance, std::numeric_limits<float>::infinity());
    Close(none);
}

TEST_F(MdlQueryTest, DisplayAndOverlayForward) {
    HModel h = Create(WriteQuad(1, MdlExpSkeleton{}), 0, 0);
    CModel *m = Of(h);
    ModelSetDisplay(h, 2);
    // The material set is read through m after each call, not kept in a local, so the check holds
    // even if the setter swaps the pointer.
    EXPECT_EQ(m->m_iOpaqueMtls->kind, MODEL_MTL_KIND_COMPLEXITY);
    ModelSetDisplay(h, 0);
    EXPECT_EQ(m->m_iOpaqueMtls->kind, 0);
    ModelSetOverlayKind(h, 4);
    EXPECT_EQ(m->m_overlayKind, 4u);
    Close(h);
}

// The owner's selected effect replaces only its previous selection; one
// that finds four larger ids is not kept as the selection either.
TEST_F(MdlQueryTest, SelectedEffectReplacesOnlyItsOwnSelection) {
    HModel h = Create(WriteQuad(1, MdlExpSkeleton{}), 0, 0);
    CModel *m = Of(h);
    // Copies the four effect places, where 0 means empty and larger ids come first.
    const auto ids = [m] { return std::vector<uint32_t>(m->m_effects, m->m_effects + 4); };
    ModelEffectAdd(h, 5);  // someone else's
    ModelSetEffect(h, 3);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{5, 3, 0, 0}));
    ModelSetEffect(h, 9);
    // Selecting 9 removes 3, the previous selection, and leaves 5 alone. 9 then goes in front of 5
    // as the larger id.
    EXPECT_EQ(ids(), (std::vector<uint32_t>{9, 5, 0, 0}));
    // The first id fills the low byte and the second the next one: 9 | 5 << 8 = 0x0509.
    EXPECT_EQ(m->m_iOpaqueMtls->kind, 0x0509);
    ModelSetEffect(h, 0);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{5, 0, 0, 0}));
    ModelSetEffect(h, 5);  // already someone else's: selecting and leaving it keeps it
    ModelSetEffect(h, 0);
    EXPECT_EQ(ids(), (std::vector<uint32_t>{5, 0, 0, 0}));
    for (uint32_t id : {255u, 254u, 253u})
        ModelEffectAdd(h, id);
    ModelSetEffect(h, 2);  // below four larger ids: not added
    // The selection is still 0 because 2 found no place, so this call returns at the equality
    // check and removes nothing.
    ModelSetEffect(h, 0);  // and nothing of the others' taken away
    EXPECT_EQ(ids(), (std::vector<uint32_t>{255, 254, 253, 5}));
    // The texture mode is the display mode.
    ModelSetTextureMode(h, 2);
    EXPECT_EQ(m->m_iOpaqueMtls->kind, MODEL_MTL_KIND_COMPLEXITY);
    ModelSetTextureMode(h, 0);
    // Four effects are still set, so the material kind need not be 0 here; the stored mode is
    // checked instead.
    EXPECT_EQ(m->m_displayMode, 0u);
    Close(h);
}

TEST_F(MdlQueryTest, OutOfRangeCallsAreFatal) {
    // In this style each death statement runs in a freshly started copy of the test program, not
    // just in a forked child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HModel h = Create(WriteQuad(1, MdlExpSkeleton{}), 0, 0);
    float r, t, b;
    EXPECT_DEATH(ModelGetBoundingCylinder(h, 3, &r, &t, &b), "index < 3");
    HGrTexture x;
    // Slot 5 was accepted above, so 6 is the first one out of range. The -1 below turns into
    // 4294967295 in the unsigned comparison and fails the same check.
    EXPECT_DEATH(ModelGetBlitTexture(h, 6, &x, &x), "blitTexId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_DEATH(ModelGetBlitTexture(h, -1, &x, &x), "blitTexId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_DEATH(ModelResetBlitTexture(h, 6), "blitTexId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_DEATH(ModelGetSoundFiles(h, 1, nullptr), "files");
    EXPECT_DEATH(ModelGetFileName(h, 4, nullptr), "filename");
    // The null handle is caught while it is converted to the instance, hence a message that names
    // iModel and not an argument.
    EXPECT_DEATH(ModelGetAttachKey(nullptr), "iModel");
    Close(h);
}

}  // namespace
