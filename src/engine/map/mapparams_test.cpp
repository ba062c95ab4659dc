/*
 * Checks the default map parameters and the reading of stored ones, using chunks put together in
 * memory. ParamsChunk masks a record under a name, and MapParamsRead has to undo that with the
 * name it is given. The material variant is state of the whole process that both functions under
 * test can change, so the fixture saves and restores it. Tests set it to 7 beforehand to tell a
 * variant that was left alone from one that was set.
 */
#include "engine/map/mapint.h"

#include "base/rtl/rtlstr.h"
#include "engine/model/mdlapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A parameters chunk as the map editor stores it: the block masked under
// the hash of the name the map is saved as.
std::vector<uint8_t> ParamsChunk(const MapParams &p, const char16_t *name, uint32_t magic = MAP_PARAMS_MAGIC,
                                 uint8_t format = MAP_PARAMS_FORMAT) {
    // Masking is an XOR with one hash for all four words, so doing it twice restores them; the
    // caller's record stays unmasked for later comparison.
    MapParams stored = p;
    const uint32_t mask = StrHashI(name);
    for (uint32_t &w : stored.masked)
        w ^= mask;
    // Four bytes of magic and one of format come before the 36-byte record, 41 bytes in all.
    std::vector<uint8_t> out(5 + sizeof(stored));
    std::memcpy(out.data(), &magic, 4);
    out[4] = format;
    std::memcpy(out.data() + 5, &stored, sizeof(stored));
    return out;
}

// The version sits in the top byte of the flags. The low bits leave 0x20 clear, so that flag can
// only come from the reader.
MapParams Sample(uint8_t version) {
    return MapParams{-3072, -6144, 9216, 3072, uint32_t(version) << 24 | 0x5, {1, 2, 3, 0xCAFEF00D}};
}

MapParams Sentinel() {
    // The fill covers the whole record, so a memcmp against a copy catches a write to any field.
    MapParams p;
    std::memset(&p, 0xAB, sizeof(p));
    return p;
}

class MapParamsTest : public ::testing::Test {
protected:
    void SetUp() override { m_variant = ModelGetMaterialVariant(); }
    void TearDown() override { ModelSetMaterialVariant(m_variant); }
    uint32_t m_variant = 0;
};

TEST_F(MapParamsTest, DefaultCentresWholeChunksOnTheOriginWithVersionThree) {
    struct Case {
        float w, h;
        MapRect want;
    } cases[] = {
        {6144, 6144, {-3072, -3072, 3072, 3072}},
        {9216, 3072, {-3072, 0, 6144, 3072}},  // the odd chunk goes to the positive side
        {0, 0, {0, 0, 0, 0}},                  // no parameters chunk: the empty rectangle
    };
    // Chunks are 3072 units wide. A width of 9216 is three chunks: 3 / 2 = 1 goes to the negative
    // side and 2 to the positive, giving -3072 to 6144. A single chunk has none on the negative
    // side and starts at 0.
    for (const Case &c : cases) {
        ModelSetMaterialVariant(7);
        MapParams p = Sentinel();
        MapParamsCreateDefault(&p, {c.w, c.h});
        EXPECT_EQ(p.x0, c.want.x0) << c.w;
        EXPECT_EQ(p.y0, c.want.y0) << c.h;
        EXPECT_EQ(p.x1, c.want.x1) << c.w;
        EXPECT_EQ(p.y1, c.want.y1) << c.h;
        EXPECT_EQ(p.flags, 0x03000020u);
        for (uint32_t w : p.masked)
            EXPECT_EQ(w, 0u);
        EXPECT_EQ(ModelGetMaterialVariant(), 1u);
    }
}

TEST_F(MapParamsTest, ReadUnmasksTheBlockAndKeepsRectangleAndFlags) {
    const MapParams want = Sample(2);
    std::vector<uint8_t> chunk = ParamsChunk(want, u"maps\\Ridge.map");
    chunk.resize(chunk.size() + 9, 0xEE);  // bytes after the record are ignored
    ModelSetMaterialVariant(7);
    MapParams p = Sentinel();
    // The mask hashes the name without regard to case.
    ASSERT_TRUE(MapParamsRead(&p, u"MAPS\\ridge.MAP", uint32_t(chunk.size()), chunk.data()));
    EXPECT_EQ(std::memcmp(&p, &want, sizeof(p)), 0);
    EXPECT_EQ(ModelGetMaterialVariant(), 7u);  // version 2 leaves the variant to the loader
}

TEST_F(MapParamsTest, TwoFileNamesGiveTwoMaskedBlocks) {
    const std::vector<uint8_t> chunk = ParamsChunk(Sample(3), u"a.map");
    MapParams a, b;
    ASSERT_TRUE(MapParamsRead(&a, u"a.map", uint32_t(chunk.size()), chunk.data()));
    ASSERT_TRUE(MapParamsRead(&b, u"b.map", uint32_t(chunk.size()), chunk.data()));
    // Rectangle and flags are stored in the clear, so they agree under either name. The read
    // succeeds with the wrong name too; only the block comes out different.
    EXPECT_EQ(std::memcmp(&a, &b, offsetof(MapParams, masked)), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(a.masked[i], b.masked[i]) << i;
}

TEST_F(MapParamsTest, VersionByteZeroReadsAsOneAndThreeOrMoreSetsTheFlag) {
    struct Case {
        uint8_t version;
        uint32_t flags;
        uint32_t variant;
    } cases[] = {
        {0, 0x01000005, 0},  // and selects material variant 0
        {1, 0x01000005, 7},
        {2, 0x02000005, 7},
        {3, 0x03000025, 7},
        {9, 0x09000025, 7},
    };
    // A version byte of 0 is raised to 1 and is the only one here to touch the variant. From 3 on,
    // 0x20 joins the stored 0x5 to make 0x25.
    for (const Case &c : cases) {
        const std::vector<uint8_t> chunk = ParamsChunk(Sample(c.version), u"v.map");
        ModelSetMaterialVariant(7);
        MapParams p;
        ASSERT_TRUE(MapParamsRead(&p, u"v.map", uint32_t(chunk.size()), chunk.data())) << int(c.version);
        EXPECT_EQ(p.flags, c.flags) << int(c.version);
        EXPECT_EQ(ModelGetMaterialVariant(), c.variant) << int(c.version);
    }
}

TEST_F(MapParamsTest, RefusedChunksLeaveTheRecordAlone) {
    // Version 0 is chosen because accepting it would set the variant to 0; a variant still at 7
    // shows that the refusal came before that side effect.
    const std::vector<uint8_t> good = ParamsChunk(Sample(0), u"r.map");
    std::vector<uint8_t> sixteen(good.begin(), good.begin() + 16);  // right magic and format
    // The chunk that is one byte short has 40 bytes, which leaves 35 after the header where 36 are
    // needed.
    std::vector<std::pair<const char *, std::vector<uint8_t>>> cases = {
        {"16 bytes", sixteen},
        {"4 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"magic", ParamsChunk(Sample(0), u"r.map", MAP_PARAMS_MAGIC + 1)},
        {"format", ParamsChunk(Sample(0), u"r.map", MAP_PARAMS_MAGIC, 1)},
    };
    for (const auto &[what, chunk] : cases) {
        ModelSetMaterialVariant(7);
        MapParams p = Sentinel();
        const MapParams before = p;
        EXPECT_FALSE(MapParamsRead(&p, u"r.map", uint32_t(chunk.size()), chunk.data())) << what;
        EXPECT_EQ(std::memcmp(&p, &before, sizeof(p)), 0) << what;
        EXPECT_EQ(ModelGetMaterialVariant(), 7u) << what;
    }
    MapParams p = Sentinel();
    // With no bytes at all the reader refuses by size and never follows the null pointer.
    EXPECT_FALSE(MapParamsRead(&p, u"r.map", 0, nullptr));
}

}  // namespace
