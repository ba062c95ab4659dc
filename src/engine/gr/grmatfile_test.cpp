/*
 * Builds material images, intact or damaged, makes materials from them and checks what those
 * answer about validity, draw information, passes and file chunks. Images go in as bytes through
 * FromData or as files opened by name or key. The fixture keeps the handles and closes them in
 * TearDown, which then expects no live material and no pending file. A damaged image has to end as
 * an invalid material that still answers, not as a null handle.
 */
#include "engine/gr/grmatfile.h"

#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/testsupport/grmatfilebuild.h"
#include "engine/gr/testsupport/grtextest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

class GrMatFileTest : public GrTexTest {
protected:
    // Materials are closed before the textures they were made from, and both counts are read
    // before the base class takes its own state down. gtest runs this even after a failed ASSERT.
    void TearDown() override {
        for (HGrMaterial m : m_materials)
            GrMaterialClose(m);
        for (HGrTexture t : m_textures)
            GrTextureClose(t);
        EXPECT_EQ(GrMaterialGetLiveCount(), 0u);
        EXPECT_EQ(GrMaterialGetPendingFileCount(), 0u);
        GrTexTest::TearDown();
    }
    // Colours differ in their low bits: a count of 2 gives 0xFF000001 and 0xFF000002. The fixture
    // closes these handles, so callers must not.
    std::vector<HGrTexture> Textures(uint32_t count) {
        std::vector<HGrTexture> out;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t argb = 0xFF000000u | (i + 1);
            out.push_back(GrTextureCreateSolid(&argb));
            m_textures.push_back(out.back());
        }
        return out;
    }
    // A null handle is reported with EXPECT because the ASSERT macros need a function returning
    // void. The record returned is borrowed from the handle in m_materials and must not be used
    // once that is closed.
    CIGrMaterial *FromData(const std::vector<uint8_t> &image, uint32_t textures, std::vector<int32_t> transforms = {},
                           uint32_t flags = 0) {
        std::vector<HGrTexture> t = Textures(textures);
        HGrMaterial m = GrMaterialCreateFromData(uint32_t(image.size()), image.data(), textures, t.data(),
                                                 uint32_t(transforms.size()), transforms.data(), flags);
        EXPECT_NE(m, nullptr);
        m_materials.push_back(m);
        return IGrMaterialFromHandle(m);
    }
    static GrMaterialDrawInfo Info(CIGrMaterial *m) {
        GrMaterialDrawInfo info{};
        GrMaterialGetDrawInfo(m, &info);
        return info;
    }
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrTexture> m_textures;
};

TEST_F(GrMatFileTest, ResolvesParametersAndLayers) {
    GrTestMatFile f;
    f.textureCount = 2;
    f.texTransformRange = 1;
    f.sortCode = 4;
    f.fileFlags = 0x80 | 0x2;  // translucent, lit
    f.masks[1] = 0x3;
    // As the checks below show, a layer's second value becomes texArray, the third picks from the
    // transform list when 0x400 is set, and the last is the texture slot. Entry 0 is the 6 handed
    // in, which makes the transform range 6 + 1 = 7.
    f.layers = {{0, 0, -1, 0, 1}, {3, 1, 0, 0x400 /* transform */, 0}, {3, -5, -1, 0, 0}};
    CIGrMaterial *m = FromData(f.Build(), 2, {6});
    ASSERT_TRUE(GrMaterialIsValid(m));
    const GrMaterialDrawInfo info = Info(m);
    EXPECT_EQ(info.sortOrder, 7u);
    EXPECT_EQ(info.shaderFlags & (GR_SHADER_DRIVER_TRANSLUCENT | 0x80000), GR_SHADER_DRIVER_TRANSLUCENT | 0x80000u);
    EXPECT_TRUE(DdiShaderIsFile(info.shaderId));
    EXPECT_EQ(GrMaterialGetTexArrayRange(m), 1u);
    EXPECT_EQ(GrMaterialGetTexTransformRange(m), 7u);

    uint32_t counts[1] = {8}, flags = 0, last = 0;
    DdiStageDef r[8];
    ASSERT_TRUE(GrShaderGetPass(info.shaderId, 0, counts, r, &flags, &last));
    ASSERT_EQ(counts[0], 4u);
    EXPECT_EQ(r[0].layer, 1);  // the texture slot of layer 0
    EXPECT_EQ(r[1].layer, 0);
    EXPECT_EQ(r[1].texArray, 1);
    EXPECT_EQ(r[1].texTransform, 6);  // through the caller's transform list
    EXPECT_EQ(r[2].texArray, -2);     // other negative sources become -2
    EXPECT_TRUE(r[2].texFlags & DDI_TEXFLAG_PROCEDURAL_3D);

    uint32_t tc = 0;
    const int32_t *tl = nullptr;
    const auto *chunk =
        static_cast<const uint8_t *>(DdiShaderGetFileChunk(info.shaderId, GR_MATFILE_CHUNK_DX9S, &flags, &tc, &tl));
    ASSERT_NE(chunk, nullptr);
    // Word 1 is the size of the block in bytes; the block itself starts at byte 8.
    EXPECT_EQ(GrMatFileWord(chunk, 1), 4u);
    EXPECT_EQ(tc, 1u);
    EXPECT_EQ(DdiShaderGetFileChunk(info.shaderId, GrMatFileChunkId("NONE"), &flags, &tc, &tl), nullptr);
}

TEST_F(GrMatFileTest, ParameterChecks) {
    static uint32_t s_run = 0;  // varies the logged values, which are throttled
    s_run += 1;
    // given is the number of textures handed over, textureCount the number the file asks for; a
    // surplus is accepted, a shortage is not. Sort code 0 gives order 1 on a valid material, yet
    // both invalid cases carry code 0 and end at 2.
    struct Case {
        const char *name;
        uint8_t texArrayRange, textureCount, sortCode;
        uint32_t given;
        bool valid;
        uint32_t sortOrder;
    } cases[] = {
        {"sort code 12", 1, 1, 12, 1, true, 2},
        {"more textures than expected", 1, 2, 0, 3, true, 1},
        {"fewer textures than expected", 1, 2, 0, 1, false, 2},
        {"coordinate sets past 8", uint8_t(8 + s_run), 1, 0, 1, false, 2},
    };
    for (const Case &c : cases) {
        GrTestMatFile f;
        f.texArrayRange = c.texArrayRange;
        f.textureCount = c.textureCount;
        f.sortCode = c.sortCode;
        f.layers.clear();
        CIGrMaterial *m = FromData(f.Build(), c.given);
        EXPECT_EQ(GrMaterialIsValid(m), c.valid) << c.name;
        EXPECT_EQ(m->m_sortOrder, c.sortOrder) << c.name;
        EXPECT_EQ(IGrMaterialIsReady(m), c.valid) << c.name;
    }
    // s_run grows when the test is repeated in one process. The first run has 9, looked for as 09
    // and expected no times; the second has 10, expected once.
    EXPECT_EQ(LogCount(u"Material texArrayRange " + std::u16string(1, char16_t(u'0' + (8 + s_run) / 10)) +
                       std::u16string(1, char16_t(u'0' + (8 + s_run) % 10)) + u" invalid."),
              (8 + s_run) >= 10 ? 1u : 0u);
}

TEST_F(GrMatFileTest, DamagedImagesAreInvalidAndLogged) {
    GrTestMatFile good;
    const std::vector<uint8_t> image = good.Build();
    std::vector<uint8_t> version = image;
    version[4] = 3;
    std::vector<uint8_t> signature = image;
    signature[0] = 'B';
    std::vector<uint8_t> sizeRuns = image;
    // Sets the low byte of the last size field to 240, more than the bytes left after it.
    sizeRuns[GrTestMatFileSizeFields(image).back()] = 0xF0;
    std::vector<uint8_t> empty16{'A', 'M', 'A', 'T', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    GrTestMatFile badSlot;
    // Slot 7 is asked for with one texture given; the transform below asks for entry 3 of an empty
    // list.
    badSlot.layers = {{0, 0, -1, 0, 7}};
    GrTestMatFile badTransform;
    badTransform.layers = {{0, 0, 3, 0x400, 0}};
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char16_t *logged;
    } cases[] = {
        {"version 3", version, u"Incorrect version"},
        {"signature", signature, u"Incorrect signature"},
        {"chunk size past the end", sizeRuns, u"Damaged chunk"},
        {"no parameter chunk", empty16, nullptr},
        {"texture slot past the textures", badSlot.Build(), nullptr},  // throttled line
        {"transform past the list", badTransform.Build(), nullptr},
    };
    for (const Case &c : cases) {
        const uint32_t before = c.logged ? LogCount(c.logged) : 0;
        CIGrMaterial *m = FromData(c.bytes, 1);
        EXPECT_FALSE(GrMaterialIsValid(m)) << c.name;
        if (c.logged) {
            EXPECT_EQ(LogCount(c.logged), before + 1) << c.name;
        }
        // The driver still gets a pass to draw with.
        uint32_t counts[1] = {8}, flags = 0, last = 0;
        DdiStageDef r[8];
        // Whether the call succeeds is left open; the count must stay within the 8 records r has
        // room for.
        GrShaderGetPass(Info(m).shaderId, 0, counts, r, &flags, &last);
        EXPECT_LE(counts[0], 8u);
    }
}

TEST_F(GrMatFileTest, NamedFileIsReadOnceAndShared) {
    GrTestMatFile f;
    std::u16string path = WriteBytes("shared.amat", f.Build());
    std::vector<HGrTexture> t = Textures(1);
    HGrMaterial a = GrMaterialCreateFromFile(path.c_str(), 1, t.data(), 0, nullptr, 0);
    HGrMaterial b = GrMaterialCreateFromFile(path.c_str(), 1, t.data(), 0, nullptr, 0);
    m_materials.push_back(a);
    m_materials.push_back(b);
    EXPECT_EQ(IGrMaterialFromHandle(a), IGrMaterialFromHandle(b));
    // Both creations share one read, which may already have finished, hence at most 1.
    EXPECT_LE(GrMaterialGetPendingFileCount(), 1u);
    // The first question blocks on the file and resolves the material.
    EXPECT_TRUE(GrMaterialIsValid(IGrMaterialFromHandle(a)));
    EXPECT_EQ(Info(IGrMaterialFromHandle(a)).sortOrder, 2u);
    GrMaterialUpdatePendingFiles();
    EXPECT_EQ(GrMaterialGetPendingFileCount(), 0u);

    const uint32_t before = LogCount(u"file not found");
    HGrMaterial missing = GrMaterialCreateFromFile(Path("missing.amat").c_str(), 1, t.data(), 0, nullptr, 0);
    m_materials.push_back(missing);
    EXPECT_EQ(LogCount(u"file not found"), before + 1);
    EXPECT_FALSE(GrMaterialIsValid(IGrMaterialFromHandle(missing)));
    EXPECT_FALSE(GrMaterialIsReady(missing));
}

TEST_F(GrMatFileTest, FileSharedByKeyIsOpenedByItsOwnName) {
    GrTestMatFile f;
    std::u16string path = WriteBytes("Shared.amat", f.Build());
    std::vector<HGrTexture> t = Textures(1);
    HGrMaterial a = GrMaterialCreateFromFileEx(path.c_str(), u"key", 1, t.data(), 0, nullptr, 0);
    // other.amat is not written in this test. The second handle can be valid only because the
    // equal key finds the record made for Shared.amat; opening the second path would log a missing
    // file.
    HGrMaterial b = GrMaterialCreateFromFileEx(Path("other.amat").c_str(), u"key", 1, t.data(), 0, nullptr, 0);
    m_materials.push_back(a);
    m_materials.push_back(b);
    EXPECT_EQ(IGrMaterialFromHandle(a), IGrMaterialFromHandle(b));
    EXPECT_TRUE(GrMaterialIsValid(IGrMaterialFromHandle(b)));
    EXPECT_EQ(LogCount(u"file not found"), 0u);
}

// Damaged copies of a valid image: every byte flip, truncation and size
// word change must leave a material that answers without ending the process.
TEST_F(GrMatFileTest, FuzzedImagesNeverEndTheProcess) {
    GrTestMatFile f;
    f.textureCount = 2;
    f.texTransformRange = 1;
    f.layers = {{0, 0, 0, 0x400, 0}, {3, 1, -1, 0x1 | 0x4, 1}, {15, -2, -1, 0x100000, 1}};
    const std::vector<uint8_t> image = f.Build();
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = image;
        switch (round % 3) {
        case 0:
            bytes[rng() % bytes.size()] = uint8_t(rng());
            break;
        case 1:
            // The + 1 keeps the length between 1 and the full size.
            bytes.resize(rng() % bytes.size() + 1);
            break;
        default: {
            std::vector<size_t> fields = GrTestMatFileSizeFields(image);
            size_t at = fields[rng() % fields.size()];
            bytes[at + rng() % 4] = uint8_t(rng());
            break;
        }
        }
        CIGrMaterial *m = FromData(bytes, 2, {0});
        GrMaterialIsValid(m);
        const GrMaterialDrawInfo info = Info(m);
        // Room is given as 3 although r holds 8, so an answer slightly too long fails the check
        // below instead of overrunning the array.
        uint32_t counts[8] = {3, 3, 3, 3, 3, 3, 3, 3}, flags = 0, last = 0;
        DdiStageDef r[8];
        for (uint32_t pass = 0; pass < 8 && !last; ++pass) {
            GrShaderGetPass(info.shaderId, pass, counts, r, &flags, &last);
            ASSERT_LE(counts[pass], 3u);
        }
        // Closing in batches keeps few materials alive at once. The list must be cleared too, or
        // TearDown would close the same handles twice. The textures, two per round, stay until
        // then and add up to 600.
        if (m_materials.size() > 20) {
            for (HGrMaterial h : m_materials)
                GrMaterialClose(h);
            m_materials.clear();
        }
    }
}

}  // namespace
