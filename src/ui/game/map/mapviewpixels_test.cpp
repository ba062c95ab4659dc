// The map view and the instance picture layer drawn on the OpenGL back-end
// over world images of known colours. Expected pixels are worked out here:
// a chunk cell's shading from the explored fractions at its corners and the
// shading ramp, the instance picture from its own decoded texels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/charclimarker.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "ui/game/map/maplayerimage.h"
#include "ui/game/map/mapview.h"
#include "ui/game/map/testsupport/maptestworld.h"

namespace {

constexpr uint32_t W = 512, H = 512;
constexpr uint32_t CHUNK = 0xFF2080E0, PARCHMENT = 0xFFE0C080, SATELLITE = 0xFF406040;
constexpr uint32_t BACKGROUND = 0xFF0000FF;

int Channel(uint32_t c, int shift) {
    return int((c >> shift) & 0xFF);
}

// a x t + b x (1 - t) per colour channel.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= uint32_t(std::lround(float(Channel(a, shift)) * t + float(Channel(b, shift)) * (1 - t))) << shift;
    return out;
}

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(Channel(got, shift) - Channel(want, shift)) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "got %08X, want %08X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

class MapPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive.Open("ksmapview");
        m_client = std::make_unique<CharCliTestWorld>();
        m_device = GrTestGlDeviceCreate(W, H, true);
        if (!m_device)
            FAIL() << "no OpenGL device";
    }
    void TearDown() override {
        if (m_device)
            GrDeviceFlush(m_device);
        ExeFileTaskDrain();
        GrTestGlDeviceDestroy(m_device);
        m_client.reset();
        ExeFileTaskDrain();
        m_archive.Close();
    }
    uint32_t At(const std::vector<uint32_t> &frame, uint32_t x, uint32_t y) const { return frame[y * W + x]; }

    CRtlTestArchive m_archive;
    CMapTestWorld m_testWorld;
    std::unique_ptr<CharCliTestWorld> m_client;
    HGrDevice m_device = nullptr;
};

// The shading ramp: 16 x 16 texels whose column i is grey and alpha i x 17
// (every row alike, as the chunks read it along the diagonal).
void WriteRamp() {
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, {16, 16}, 1, nullptr);
    ASSERT_NE(bits, nullptr);
    auto *p = static_cast<uint32_t *>(bits[0]);
    for (uint32_t i = 0; i < 16 * 16; ++i) {
        const uint32_t v = (i % 16) * 17;
        p[i] = v << 24 | v << 16 | v << 8 | v;
    }
    ImgByteArray data;
    const bool written = GrImageWrite(&data, u"ramp.dds", bits, nullptr, GR_FORMAT_ARGB8888, {16, 16}, 1);
    GrImageFree(bits);
    ASSERT_TRUE(written);
    CMapTestWorld::WriteBytes(MAP_CHUNK_RAMP_FILE, std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count()));
}

// That ramp read with linear filtering at coordinate e.
float RampAlpha(float e) {
    return std::clamp(16 * e - 0.5f, 0.0f, 15.0f) * 17 / 255;
}

// The explored value at a cell's centre: the quad's two triangles share the
// diagonal from its top-left to its bottom-right corner, so the centre takes
// the mean of those two corners.
float CentreValue(const std::set<std::pair<int, int>> &explored, int x, int y) {
    auto fraction = [&](int cx, int cy) {  // the corner at the top-left of cell (cx, cy)
        int n = 0;
        for (int dy : {-1, 0})
            for (int dx : {-1, 0})
                n += explored.count({cx + dx, cy + dy}) ? 1 : 0;
        return float(n) / 4;
    };
    return (fraction(x, y) + fraction(x + 1, y + 1)) / 2;
}

TEST_F(MapPixelTest, ChunkCellsAreShadedByTheExploredCornersOverTheParchment) {
    ASSERT_NE(m_device, nullptr);
    CMapTestWorld::WriteWorld(0, CHUNK, PARCHMENT, SATELLITE);
    WriteRamp();
    // A black pattern darkens nothing.
    CMapTestWorld::WriteImage(MAP_VIEW_FILE_PATTERN, 0xFF000000, 16, 16);

    // The explored grid from the server: 64 x 48 cells, then the 3 x 3 cells
    // around (5, 8) as the character walks there.
    CharCliMarkerInstall();
    CharTestWire wire;
    ASSERT_TRUE(wire.Send(CharTestRecv(139, {64, 48, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(140, {5, 8})));
    ASSERT_EQ(CharCliMapGetDims()[0], 64u);
    ASSERT_TRUE(MapExploredTest(MapExploredGetGrid(), 5, 8));
    std::set<std::pair<int, int>> explored;
    for (int y = 7; y <= 9; ++y)
        for (int x = 4; x <= 6; ++x)
            explored.insert({x, y});

    CMapView view;
    MapViewCreate(&view, 0, 0);
    MapViewSetTransparency(&view, 1);
    MapViewSetAmount(&view, 1);
    const float rect[4] = {0, 0, float(W), float(H)};
    MapViewSetVisibleRect(&view, rect);
    MapViewSetViewRect(&view, rect);
    MapChunk *chunk = HashFindKey8(view.chunkCache.hash, 0, 0);
    ASSERT_NE(chunk, nullptr);
    ASSERT_NE(chunk->model, nullptr) << "the first pass loads at once";
    EXPECT_EQ(chunk->fadeLeft, 0);
    ASSERT_TRUE(GrTestGlWaitForMaterials({view.parchmentModel, chunk->model, view.patternModel, view.edgeModel}));
    const std::vector<uint32_t> frame = GrTestGlFrame(m_device, W, H, BACKGROUND, [&] { MapViewRender(&view); });

    // Cells well inside the world's edge frame: the block's centre, its
    // corners and sides, cells beside it and one far away.
    const std::pair<int, int> cells[] = {{5, 8}, {4, 7}, {6, 9}, {5, 7}, {4, 8}, {7, 8}, {3, 6}, {7, 10}, {10, 12}};
    for (const auto &[cx, cy] : cells) {
        const float alpha = RampAlpha(CentreValue(explored, cx, cy));
        const uint32_t want = Mix(CHUNK, PARCHMENT, alpha);
        EXPECT_TRUE(Near(At(frame, uint32_t(cx * 32 + 16), uint32_t(cy * 32 + 16)), want, 4))
            << "cell " << cx << ", " << cy << " (alpha " << alpha << ")";
    }
    MapViewDestroy(&view);
}

// World 1's satellite tile is 192 texels: its texture is 256 with the
// picture in the corner. Seen whole (3 map units a pixel) with every cell
// explored, the satellite alone shows the picture, never the rest.
TEST_F(MapPixelTest, ASatelliteTileOfNoPowerOfTwoShowsItsPicture) {
    ASSERT_NE(m_device, nullptr);
    constexpr uint32_t WORLD = 1, TEXELS = 256, PICTURE = 192, PAST = 0xFFE02020;
    ASSERT_EQ(CMapTestWorld::SatelliteSize(WORLD), PICTURE);
    CMapTestWorld::WriteWorld(WORLD, CHUNK, PARCHMENT, SATELLITE);
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, {TEXELS, TEXELS}, 1, nullptr);
    ASSERT_NE(argb, nullptr);
    for (uint32_t y = 0; y < TEXELS; ++y)
        for (uint32_t x = 0; x < TEXELS; ++x)
            static_cast<uint32_t *>(argb[0])[y * TEXELS + x] = x < PICTURE && y < PICTURE ? SATELLITE : PAST;
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT3, {TEXELS, TEXELS}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT3, argb, nullptr, GR_FORMAT_ARGB8888, {TEXELS, TEXELS}, 1, 0);
    ImgByteArray bytes;
    ASSERT_TRUE(GrImageWrite(&bytes, u"satellite.dds", dxt, nullptr, GR_FORMAT_DXT3, {TEXELS, TEXELS}, 1));
    GrImageFree(argb);
    GrImageFree(dxt);
    CMapTestWorld::WriteBytes(CMapTestWorld::SatelliteFileId(WORLD, 0, 0),
                              std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count()));
    WriteRamp();
    CMapTestWorld::WriteImage(MAP_VIEW_FILE_PATTERN, 0xFF000000, 16, 16);
    CMapTestWorld::SetExploredAll(PICTURE / 4, PICTURE / 4);

    CMapView view;
    MapViewCreate(&view, WORLD, 0);
    MapViewSetTransparency(&view, 1);
    MapViewSetAmount(&view, 0);
    const float whole = float(PICTURE * MAP_SATELLITE_UNITS_PER_TEXEL);
    const float rect[4] = {0, 0, whole, whole};
    MapViewSetVisibleRect(&view, rect);
    MapViewSetViewRect(&view, rect);
    ASSERT_NE(view.satelliteModel, nullptr);
    ASSERT_TRUE(GrTestGlWaitForMaterials({view.parchmentModel, view.satelliteModel, view.patternModel, view.edgeModel}));
    const std::vector<uint32_t> frame = GrTestGlFrame(m_device, W, H, BACKGROUND, [&] { MapViewRender(&view); });
    // Texels 150 and 40 of the picture: read over the whole texture they
    // would be texels 200 and 53, the first past the picture.
    for (const uint32_t texel : {40u, 150u}) {
        const uint32_t px = texel * W / PICTURE;
        EXPECT_TRUE(Near(At(frame, px, px), SATELLITE, 6)) << "texel " << texel;
    }
    MapViewDestroy(&view);
}

// A camera of the test's own: zoom 1, centred where the test puts it.
class CTestCamera : public CMapCamera {
public:
    using CMapCamera::CMapCamera;
    void AdjustVisible(float size[2], float centre[2]) const override {
        (void)size;
        (void)centre;
    }
    float GetZoom() const override { return 1; }
    uint32_t IsZoomable() const override { return 0; }
    void SetCentre(const float point[2], bool immediate) override {
        (void)immediate;
        smoothing.current[0] = smoothing.target[0] = point[0];
        smoothing.current[1] = smoothing.target[1] = point[1];
    }
};

TEST_F(MapPixelTest, InstancePictureTilesShowThePictureAndBlackBeyondIt) {
    ASSERT_NE(m_device, nullptr);
    // A 300 x 200 DXT1 picture: left half one colour, right half another.
    constexpr uint32_t PW = 300, PH = 200, FILE_ID = 912345;
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, {PW, PH}, 1, nullptr);
    ASSERT_NE(argb, nullptr);
    for (uint32_t y = 0; y < PH; ++y)
        for (uint32_t x = 0; x < PW; ++x)
            static_cast<uint32_t *>(argb[0])[y * PW + x] = x < 200 ? 0xFFFF0000 : 0xFF00FF00;
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT1, {PW, PH}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, argb, nullptr, GR_FORMAT_ARGB8888, {PW, PH}, 1, 0);
    ImgByteArray bytes;
    ASSERT_TRUE(GrImageWrite(&bytes, u"picture.dds", dxt, nullptr, GR_FORMAT_DXT1, {PW, PH}, 1));
    // What the picture decodes to.
    GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, dxt, nullptr, GR_FORMAT_DXT1, {PW, PH}, 1, 0);
    const std::vector<uint32_t> picture(static_cast<uint32_t *>(argb[0]), static_cast<uint32_t *>(argb[0]) + PW * PH);
    GrImageFree(argb);
    GrImageFree(dxt);
    CMapTestWorld::WriteBytes(FILE_ID, std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count()));

    // The instance's rectangle runs to x 512, past the picture; the view
    // shows (0, -128)-(512, 384).
    const uint32_t mission[4] = {0, 0, 512, 256};
    CTestCamera camera(0, 0, mission, mission);
    camera.width = float(W);
    camera.height = float(H);
    const float centre[2] = {256, 128};
    camera.SetCentre(centre, true);
    char16_t path[3];
    BuildArchiveFilePath(FILE_ID, path);
    CMapLayerInstance layer(&camera, path);
    ASSERT_NE(layer.tilesModel, nullptr);
    EXPECT_EQ(layer.tiles[0], 2u);
    EXPECT_EQ(layer.tiles[1], 1u);
    ASSERT_NE(layer.edgeModel, nullptr);
    ASSERT_TRUE(GrTestGlWaitForMaterials({layer.tilesModel, layer.edgeModel}));
    const std::vector<uint32_t> frame = GrTestGlFrame(m_device, W, H, BACKGROUND, [&] { layer.Render(); });

    auto pixel = [&](uint32_t mx, int32_t my) { return At(frame, mx, uint32_t(my + 128)); };
    // The picture in both tile columns, away from the 32-unit fade.
    for (const auto &[x, y] : {std::pair<uint32_t, uint32_t>{100, 100}, {240, 60}, {262, 150}, {292, 100}})
        EXPECT_TRUE(Near(pixel(x, int32_t(y)), picture[y * PW + x], 3)) << x << ", " << y;
    // The rest of the second tile column is black, not the background.
    for (const auto &[x, y] : {std::pair<uint32_t, uint32_t>{320, 100}, {420, 150}})
        EXPECT_TRUE(Near(pixel(x, int32_t(y)), 0xFF000000, 3)) << x << ", " << y;
    // Beyond the instance's rectangle the edge frame covers everything.
    for (const auto &[x, y] : {std::pair<uint32_t, int32_t>{100, -60}, {300, 320}})
        EXPECT_TRUE(Near(pixel(x, y), 0xFF000000, 3)) << x << ", " << y;
}

TEST_F(MapPixelTest, InstancePictureThatIsNotDxt1DrawsNothing) {
    ASSERT_NE(m_device, nullptr);
    constexpr uint32_t FILE_ID = 912346;
    CMapTestWorld::WriteImage(FILE_ID, 0xFFFF0000, 64, 64);
    const uint32_t mission[4] = {0, 0, 64, 64};
    CTestCamera camera(0, 0, mission, mission);
    camera.width = float(W);
    camera.height = float(H);
    char16_t path[3];
    BuildArchiveFilePath(FILE_ID, path);
    CMapLayerInstance layer(&camera, path);
    EXPECT_EQ(layer.tilesModel, nullptr);
    BuildArchiveFilePath(FILE_ID + 1, path);
    CMapLayerInstance missing(&camera, path);
    EXPECT_EQ(missing.tilesModel, nullptr);
    const std::vector<uint32_t> frame = GrTestGlFrame(m_device, W, H, BACKGROUND, [&] {
        layer.Render();
        missing.Render();
    });
    EXPECT_TRUE(Near(At(frame, W / 2, H / 2), BACKGROUND, 0));
}

}  // namespace
