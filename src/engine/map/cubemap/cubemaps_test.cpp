/*
 * Runs the cube-map collection on a device with the recording driver, from chunk bytes through
 * lookups to release. MapwCubeMapsChunk and MapwCubeDds supply the data, which tests damage
 * through the writer's arguments or by patching bytes. Two outcomes are kept apart: a bad image
 * keeps its record, with a substitute cube and one log line, while a broken chunk gives null.
 * Counts of live cubes before and after show that textures are released.
 */
#include "engine/map/cubemap/cubemaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtrans.h"
#include "engine/map/write/mapcubewrite.h"
#include "engine/model/testsupport/mdltestlog.h"

namespace {

class CubeMapsTest : public testing::Test {
protected:
    void SetUp() override {
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        m_log = LogQueueCreate(0);
    }
    // Undoes SetUp in reverse, so the recorder is reset only after the device is gone.
    void TearDown() override {
        LogQueueDestroy(m_log);
        GrFrustumRelease();
        GrDeviceDestroy(m_device);
        DdiRecReset();
    }
    // Returns the lines logged since the last call and empties the queue; the loop over bad sides
    // relies on this to find exactly one line in each pass.
    std::vector<std::string> Lines() { return MdlTestLogLines(m_log); }
    static CCubeMaps *Import(const MapwBytes &b) { return CubeMapsImport(uint32_t(b.size()), b.data(), nullptr); }

    HGrDevice m_device = nullptr;
    HLogQueue m_log = nullptr;
};

// Six different colours, so that a face stored in the wrong place shows up as a mismatch.
const std::array<uint32_t, 6> kFaces = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF101010, 0xFF202020, 0xFF303030};

}  // namespace

TEST_F(CubeMapsTest, WithoutRecordsOneGreyCubeIsMadeOnceAndKept) {
    CCubeMaps *c = Import(MapwCubeMapsChunk({}));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->defaultTexture, nullptr);
    // Counted after the import, so the one extra cube seen below can come only from the lookups.
    const uint32_t live = GrTextureCubeGetLiveCount();
    HGrTextureCube grey = CubeMapsFindNearest(c, 0, 0, 0);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(c->defaultTexture, grey);
    EXPECT_EQ(CubeMapsFindNearest(c, 5000, -300, 20), grey);
    EXPECT_EQ(GrTextureCubeGetLiveCount(), live + 1);
    EXPECT_EQ(CubeMapsGetCharacterCube(c, MAP_CUBE_MAP_CHARACTER), nullptr);
    CubeMapsDestroy(c);
    EXPECT_EQ(GrTextureCubeGetLiveCount(), live);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(CubeMapsTest, ImportsRecordsNearestWinsTiesGoToTheFirst) {
    const MapwBytes dds = MapwCubeDds(kFaces);
    CCubeMaps *c = Import(MapwCubeMapsChunk(
        {{-100, 0, 0, CUBE_MAPS_FLAG_CHARACTER, dds}, {100, 0, 0, 0, dds}, {0, 500, 0, 6, MapwCubeDds(kFaces, 8)}}));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(Lines().empty());  // every image decoded
    ASSERT_EQ(c->records.Count(), 3u);
    EXPECT_EQ(c->records[2].y, 500.0f);
    // Flag bits other than CUBE_MAPS_FLAG_CHARACTER are kept as read.
    EXPECT_EQ(c->records[2].flags, 6u);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_NE(c->records[i].texture, nullptr);
    EXPECT_NE(c->records[0].texture, c->records[1].texture);
    // Each face keeps its own colour.
    const uint32_t id = GrTextureGetId(reinterpret_cast<HGrTexture>(c->records[0].texture));
    for (uint32_t face = 0; face < 6; ++face) {
        // Zeroed for each face: no entry of kFaces is 0, so a read that writes nothing cannot
        // pass.
        uint32_t px[16] = {};
        DdiTextureCubeBlt(id, face, px, GR_FORMAT_ARGB8888, 16, 0);
        EXPECT_EQ(px[5], kFaces[face]) << face;
    }
    EXPECT_EQ(CubeMapsFindNearest(c, 0, 0, 0), c->records[0].texture);  // equal distances
    // The squared distance is 101 * 101 = 10201 to the first record and 99 * 99 = 9801 to the
    // second.
    EXPECT_EQ(CubeMapsFindNearest(c, 1, 0, 0), c->records[1].texture);
    // The third record, at 200 * 200 = 40000, beats the other two at 100 * 100 + 300 * 300 =
    // 100000.
    EXPECT_EQ(CubeMapsFindNearest(c, 0, 300, 0), c->records[2].texture);
    EXPECT_EQ(c->defaultTexture, nullptr);

    // The first record is flagged for characters, so here the kind alone causes the null.
    for (uint32_t kind : {0u, 2u})
        EXPECT_EQ(CubeMapsGetCharacterCube(c, kind), nullptr) << kind;
    HGrTextureCube character = CubeMapsGetCharacterCube(c, MAP_CUBE_MAP_CHARACTER);
    ASSERT_NE(character, nullptr);
    HandleClose(HandleToRec(character));
    CubeMapsDestroy(c);
}

TEST_F(CubeMapsTest, AnImageThatIsNoCubeGetsTheWhiteCubeAndALogLine) {
    MapwBytes flat = MapwCubeDds(kFaces);
    flat.resize(128 + 64);  // one face: a flat image
    // Offset 112 in a DDS file is the second capability word, which holds the cube-map bits; with
    // it cleared the header describes a plain 2D image.
    const uint32_t caps2 = 0;
    memcpy(&flat[112], &caps2, 4);
    CCubeMaps *c = Import(MapwCubeMapsChunk({{1, 2, 3, 1, flat}, {4, 5, 6, 0, {1, 2, 3}}, {7, 8, 9, 0, {}}}));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->records.Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NE(c->records[i].texture, nullptr) << i;
    // The cursor moves on by the declared length even when an image does not decode, so the next
    // record is still read from its proper place.
    EXPECT_EQ(c->records[1].x, 4.0f);
    EXPECT_EQ(Lines(), std::vector<std::string>(3, "Failed to load cubeMap sample cube texture data."));
    CubeMapsDestroy(c);
}

TEST_F(CubeMapsTest, ACubeWithSidesNoTextureCanHaveGetsTheWhiteCubeAndALogLine) {
    // 1 x 4 and 4 x 2 each have a side under 4; in 3 x 4 the width is also not a power of two.
    const struct {
        uint32_t width, height;
    } sides[] = {{1, 4}, {4, 2}, {3, 4}};
    for (const auto &side : sides) {
        MapwBytes dds = MapwCubeDds(kFaces);
        // A DDS file stores the height at offset 12, before the width at 16. Only these two fields
        // change; the texel data stays as written.
        memcpy(&dds[12], &side.height, 4);
        memcpy(&dds[16], &side.width, 4);
        CCubeMaps *c = Import(MapwCubeMapsChunk({{1, 2, 3, 0, dds}}));
        ASSERT_NE(c, nullptr) << side.width << "x" << side.height;
        ASSERT_EQ(c->records.Count(), 1u);
        EXPECT_NE(c->records[0].texture, nullptr);
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << side.width << "x" << side.height;
        EXPECT_NE(lines[0].find("invalid dimensions"), std::string::npos) << lines[0];
        CubeMapsDestroy(c);
    }
}

TEST_F(CubeMapsTest, DamagedChunksFail) {
    const MapwBytes dds = MapwCubeDds(kFaces);
    MapwBytes cut = MapwCubeMapsChunk({{0, 0, 0, 0, dds}});
    cut.resize(cut.size() - 10);
    // With no image bytes and no end tag the entry's head comes last, so dropping 3 bytes leaves
    // 17 of its 20.
    MapwBytes headCut = MapwCubeMapsChunk({{0, 0, 0, 0, {}}}, UINT32_MAX, false);
    headCut.resize(headCut.size() - 3);
    // Some cases fail only after a texture has been made: with a count of 2 and a single entry,
    // the first image is decoded before the second head is found to be missing. The header-only
    // case has the right magic and version, so it gets as far as the stage tag.
    const struct {
        const char *what;
        MapwBytes data;
    } cases[] = {
        {"image past the end", MapwCubeMapsChunk({{0, 0, 0, 0, dds, uint32_t(dds.size() + 1)}})},
        {"cut in an image", cut},
        {"cut in a head", headCut},
        {"more entries than data", MapwCubeMapsChunk({{0, 0, 0, 0, dds}}, 2)},
        {"no end tag", MapwCubeMapsChunk({}, UINT32_MAX, false)},
        {"version 1", MapwCubeMapsChunk({}, UINT32_MAX, true, 1)},
        {"wrong magic", MapwCubeMapsChunk({}, UINT32_MAX, true, CUBE_MAPS_VERSION, 0x45425544)},
        {"header only", MapwBytes{0x43, 0x55, 0x42, 0x45, 2, 0, 0, 0}},
        {"nothing", MapwBytes{}},
    };
    const uint32_t live = GrTextureCubeGetLiveCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Import(c.data), nullptr);
        EXPECT_EQ(GrTextureCubeGetLiveCount(), live);  // what was made is released
    }
    MapwBytes tag1 = MapwCubeMapsChunk({});
    // Bytes 0 to 7 hold the magic and version, so byte 8 starts the tag that s_Entries requires to
    // be MAP_STAGE_STRIP.
    tag1[8] = 1;
    EXPECT_EQ(Import(tag1), nullptr);
    Lines();
}
