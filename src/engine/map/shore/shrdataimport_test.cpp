/*
 * Checks how a shore is built from the bytes of a chunk. MapwShoreChunk writes the chunks, some
 * with a wrong header, count or ending, and Import passes them to ShoreCreate with a list of two
 * texture names. The fixture opens a log queue around each test, so a test can also check which
 * lines were logged, or that none were.
 */
#include "engine/map/shore/shrapi.h"

#include "base/rtl/rtllog.h"
#include "engine/map/shore/shrchain.h"
#include "engine/map/testsupport/maplogtest.h"
#include "engine/map/write/mapshorewrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// 12288 units each way, which makes 4 by 4 cells of 3072 units.
const MapRect kRect{-6144, -3072, 6144, 9216};
// Two names, each ended by 0, and the empty name that ends the list.
const char16_t kDeps[] = u"art\\shore\\foam.tga\0art\\shore\\surf.tga\0";

CShore *Import(const MapwBytes &chunk, const char16_t *deps = kDeps) {
    return ShoreCreate(kRect, uint32_t(chunk.size()), chunk.data(), deps);
}

// The height, opacity and rate are exact in binary, so the tests can compare them with EXPECT_EQ.
MapwShoreChain Open(std::vector<MathVec2> points, uint32_t texture = 0) {
    return MapwShoreChain{0, 12, 0.75f, 0.5f, std::move(points), texture};
}

class ShoreImportTest : public ::testing::Test {
protected:
    void SetUp() override { m_log = LogQueueCreate(0); }
    void TearDown() override { LogQueueDestroy(m_log); }
    std::vector<std::string> Lines() { return MapLogTestLines(m_log); }
    HLogQueue m_log = nullptr;
};

TEST_F(ShoreImportTest, ChainsKeepTheirFieldsBoundsAndTextureNamesInFileOrder) {
    // Flags 0xF1: the loop bit plus four others, of which only the loop bit may reach the chain.
    const MapwShoreChain loop{SHORE_CHAIN_LOOP | 0xF0, -3, 1, 0, {{10, 20}, {-30, 5}, {40, -60}}, 1};
    CShore *shore = Import(MapwShoreChunk({Open({{1, 2}, {3, 4}}), loop}));
    ASSERT_NE(shore, nullptr);
    ASSERT_EQ(shore->chains.Count(), 2u);
    const ShoreChain *a = shore->chains[0], *b = shore->chains[1];
    EXPECT_EQ(a->loop, 0u);
    EXPECT_EQ(a->height, 12.0f);
    EXPECT_EQ(a->opacity, 0.75f);
    EXPECT_EQ(a->waveRate, 0.5f);
    EXPECT_EQ(std::u16string(a->texture), u"art\\shore\\foam.tga");
    EXPECT_EQ(b->loop, 1u);  // the other flag bits are ignored
    EXPECT_EQ(std::u16string(b->texture), u"art\\shore\\surf.tga");
    ASSERT_EQ(b->points.Count(), 3u);
    EXPECT_EQ(b->points[2].x, 40.0f);
    EXPECT_EQ(b->points[2].y, -60.0f);
    // The bounds mix coordinates of different points: x runs from -30 (second point) to 40
    // (third), y from -60 (third) to 20 (first).
    EXPECT_EQ(b->bounds.x0, -30.0f);
    EXPECT_EQ(b->bounds.y0, -60.0f);
    EXPECT_EQ(b->bounds.x1, 40.0f);
    EXPECT_EQ(b->bounds.y1, 20.0f);
    EXPECT_EQ(b->textureSize[0], 0u);  // read when a cell first needs it
    // The window waits for the first update; the camera starts outside the map.
    EXPECT_EQ(shore->map.camera.x, -18432.0f);
    // One map height above the top edge: 9216 + 12288 = 21504. In the same way x is one width left
    // of the map: -6144 - 12288 = -18432.
    EXPECT_EQ(shore->map.camera.y, 21504.0f);
    EXPECT_EQ(shore->map.grid.bounds.x1, 4);
    EXPECT_EQ(shore->map.grid.bounds.y1, 4);
    EXPECT_TRUE(Lines().empty());
    ShoreDestroy(shore);
}

// Any damage drops the whole element: the loader reports the chunk.
TEST_F(ShoreImportTest, DamagedChunksFailTheImport) {
    // Imported whole first, so that the failures of its shortened copies below can only come from
    // the cut.
    const MapwBytes good = MapwShoreChunk({Open({{0, 0}, {96, 0}, {96, 96}}), Open({{5, 5}, {6, 6}}, 1)});
    CShore *whole = Import(good);
    ASSERT_NE(whole, nullptr);
    ShoreDestroy(whole);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *what;
        MapwBytes chunk;
        // One case passes null here: with no names even texture index 0 is out of range.
        const char16_t *deps = kDeps;
    } cases[] = {
        {"magic", MapwShoreChunk({}, UINT32_MAX, SHORE_VERSION, 0x524F4853)},
        {"version", MapwShoreChunk({}, UINT32_MAX, 2)},
        {"no end tag", MapwShoreChunk({Open({{0, 0}, {1, 1}})}, UINT32_MAX, SHORE_VERSION, SHORE_MAGIC, false)},
        {"more chains than written", MapwShoreChunk({Open({{0, 0}, {1, 1}})}, 2)},
        {"opacity 1.5", MapwShoreChunk({{0, 0, 1.5f, 0, {{0, 0}, {1, 1}}, 0}})},
        {"negative opacity", MapwShoreChunk({{0, 0, -0.01f, 0, {{0, 0}, {1, 1}}, 0}})},
        {"opacity not a number", MapwShoreChunk({{0, 0, nan, 0, {{0, 0}, {1, 1}}, 0}})},
        {"texture past the names", MapwShoreChunk({Open({{0, 0}, {1, 1}}, 2)})},
        {"texture without names", MapwShoreChunk({Open({{0, 0}, {1, 1}})}), nullptr},
        {"empty", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Import(c.chunk, c.deps), nullptr);
    }
    // Cut anywhere before the end tag is complete.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // Names the cut length in the output when a prefix is wrongly accepted.
        SCOPED_TRACE(cut);
        EXPECT_EQ(Import(MapwBytes(good.begin(), good.begin() + std::ptrdiff_t(cut))), nullptr);
    }
    // A point count far past the data.
    MapwBytes huge = MapwShoreChunk({Open({{0, 0}, {1, 1}})});
    // Magic, version and chain count take 12 bytes, then flags, height, opacity and wave rate 16,
    // so the point count starts at byte 28. Its low byte becomes 0xFF and its high byte 0x7F,
    // turning 2 into 0x7F0000FF.
    huge[12 + 16] = 0xFF;
    huge[12 + 19] = 0x7F;
    EXPECT_EQ(Import(huge), nullptr);
    // These failures return null without logging; the only line the importer writes itself is the
    // one for skipped chains.
    EXPECT_TRUE(Lines().empty());
}

// A chain without a segment cannot be drawn: it is left out with a line,
// the rest of the map's shore stays.
TEST_F(ShoreImportTest, ChainsWithFewerThanTwoPointsAreSkippedWithALogLine) {
    // The first and last chains are too short. The log lines give their positions in the file, 0
    // and 2, not places in the list of kept chains.
    CShore *shore = Import(MapwShoreChunk({Open({}), Open({{0, 0}, {1, 1}}, 1), Open({{7, 7}})}));
    ASSERT_NE(shore, nullptr);
    ASSERT_EQ(shore->chains.Count(), 1u);
    EXPECT_EQ(std::u16string(shore->chains[0]->texture), u"art\\shore\\surf.tga");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"2 Shore: chain 0 has 0 point(s); skipped.\n",
                                                 "2 Shore: chain 2 has 1 point(s); skipped.\n"}));
    ShoreDestroy(shore);
    // Its other fields are still checked.
    EXPECT_EQ(Import(MapwShoreChunk({{0, 0, 2, 0, {{7, 7}}, 0}})), nullptr);
}

TEST_F(ShoreImportTest, DefaultShoreHasNoChainsAndNullIsIgnored) {
    CShore *shore = ShoreCreateDefault(kRect);
    EXPECT_EQ(shore->chains.Count(), 0u);
    EXPECT_EQ(shore->map.materialMode, SHORE_MATERIAL_UNTRIED);
    EXPECT_EQ(shore->map.lightColor[0], 255);
    ShoreDestroy(shore);
    ShoreDestroy(nullptr);
    // The pattern is matched against the text of the failed assertion; unlike ShoreDestroy,
    // ShoreUpdate does not accept null.
    EXPECT_DEATH(ShoreUpdate(nullptr, 0, 0, MathVec3{}), "shore");
}

}  // namespace
