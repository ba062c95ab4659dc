// The compass disc drawn on the OpenGL back-end over minimap blocks of known
// colours, with a marker at the dial position worked out here; and the dial
// face of the packed data over a plain minimap colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/charclimarker.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "ksdata/datashell.h"
#include "ui/game/compass/compass.h"
#include "ui/game/compass/compassmap.h"
#include "ui/game/compass/compassmarker.h"
#include "ui/game/compass/testsupport/compasstestmission.h"

namespace {

constexpr uint32_t W = 256, H = 256;
constexpr uint32_t WEST = 0xFF2060A0, EAST = 0xFFC08040, PICTURE = 0xFF40E040, BACKGROUND = 0xFFFF00FF;
constexpr uint32_t PICTURE_FILE = 256791;

int Channel(uint32_t c, int shift) {
    return int((c >> shift) & 0xFF);
}

uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16})
        out |= uint32_t(std::lround(float(Channel(a, shift)) * t + float(Channel(b, shift)) * (1 - t))) << shift;
    return out;
}

// The colour a solid DXT1 block of argb decodes to.
uint32_t ThroughDxt1(uint32_t argb) {
    ImgBits pixels = GrImageAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    for (uint32_t i = 0; i < 16; ++i)
        static_cast<uint32_t *>(pixels[0])[i] = argb;
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT1, {4, 4}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, pixels, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
    GrImageBlt(pixels, nullptr, GR_FORMAT_ARGB8888, dxt, nullptr, GR_FORMAT_DXT1, {4, 4}, 1, 0);
    const uint32_t out = static_cast<uint32_t *>(pixels[0])[0] | 0xFF000000;
    GrImageFree(dxt);
    GrImageFree(pixels);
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

// Chunk (0, 0): texels left of x 256 WEST, the others EAST.
void WriteChunk() {
    constexpr uint32_t S = COMPASS_MAP_CHUNK_TEXELS;
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, {S, S}, 1, nullptr);
    auto *p = static_cast<uint32_t *>(argb[0]);
    for (uint32_t y = 0; y < S; ++y)
        for (uint32_t x = 0; x < S; ++x)
            p[y * S + x] = x < S / 2 ? WEST : EAST;
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT1, {S, S}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, argb, nullptr, GR_FORMAT_ARGB8888, {S, S}, 1, 0);
    ImgByteArray bytes;
    ASSERT_TRUE(GrImageWrite(&bytes, u"chunk.dds", dxt, nullptr, GR_FORMAT_DXT1, {S, S}, 1));
    GrImageFree(dxt);
    GrImageFree(argb);
    CMapTestWorld::WriteBytes(CMapTestWorld::ChunkFileId(COMPASS_TEST_WORLD, 0, 0),
                              std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count()));
}

class CompassPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive.Open("kscompass");
        m_client = std::make_unique<CharCliTestWorld>();
        m_wire = std::make_unique<CharTestWire>();
        m_mission = std::make_unique<CCompassTestMission>();
        m_device = GrTestGlDeviceCreate(W, H, true);
        if (!m_device)
            FAIL() << "no OpenGL device";
    }
    void TearDown() override {
        if (m_device)
            GrDeviceFlush(m_device);
        ExeFileTaskDrain();
        GrTestGlDeviceDestroy(m_device);
        m_mission.reset();
        m_wire.reset();
        m_client.reset();
        ExeFileTaskDrain();
        m_archive.Close();
    }

    CRtlTestArchive m_archive;
    std::unique_ptr<CharCliTestWorld> m_client;
    std::unique_ptr<CharTestWire> m_wire;
    std::unique_ptr<CCompassTestMission> m_mission;
    HGrDevice m_device = nullptr;
};

TEST_F(CompassPixelTest, TheDiscShowsTheMinimapUnderAMarkerAtItsDialPosition) {
    ASSERT_NE(m_device, nullptr);
    WriteChunk();
    CMapTestWorld::WriteImage(PICTURE_FILE, PICTURE, 32, 32);
    // The centre 14 texels east of the line between the two colours (off the
    // texture's own 128-texel period, so that only the map's scale puts the
    // line where it shows), the marker 2000 east and 1000 north of it.
    float centre[2];
    CCompassTestMission::TexelToWorld(270, 300, centre);
    ASSERT_TRUE(m_wire->Send(CharTestRecv(141, {7, CharTestBits(centre[0] + 2000), CharTestBits(centre[1] + 1000), 0,
                                                0, COMPASS_MARKER_FLAG_COMPASS | COMPASS_MARKER_FLAG_ALWAYS,
                                                PICTURE_FILE, u"camp"})));
    float rect[4];
    CompassGetDialRect(200, 220, rect);  // (0, 20)-(200, 220): d = 200
    CCompassMap map(rect);
    CCompassMarkers markers(rect);
    const float up[2] = {0, 1};
    map.Update(centre, up);
    markers.Update(centre, up);
    ASSERT_NE(map.disc, nullptr);
    ASSERT_EQ(markers.pages.Count(), 1u);
    HGrModel models[2] = {map.disc, markers.pages[0]->model};
    ASSERT_NE(models[1], nullptr);
    ASSERT_TRUE(GrTestGlWaitForMaterials({models[0], models[1]}));
    const std::vector<uint32_t> frame = GrTestGlFrame(m_device, W, H, BACKGROUND, [&] {
        GrTestGlPixelView(W, H, 100);
        GrModelArraySetFrustum(2, models);
        GrDeviceRenderModels(m_device, 2, models, 0);
    });
    // Client units are y up; the frame's rows run from the top.
    auto at = [&](float x, float y) { return frame[size_t(H - 1 - uint32_t(y)) * W + uint32_t(x)]; };
    const float cx = 100, cy = 120;
    const float mx = cx + 2000 * COMPASS_DIAL_SCALE * 200, my = cy + 1000 * COMPASS_DIAL_SCALE * 200;
    struct Probe {
        const char *what;
        float x, y;
        uint32_t want;
    } probes[] = {
        {"west of the line", cx - 40, cy + 0.5f, ThroughDxt1(WEST)},
        {"between the line and the centre", cx - 12, cy + 0.5f, ThroughDxt1(EAST)},
        {"east of the centre", cx + 20, cy - 30, ThroughDxt1(EAST)},
        {"outside the disc", 4, 24, BACKGROUND},
        {"the marker, alpha 158 over the east", mx + 0.5f, my + 0.5f, Mix(PICTURE, ThroughDxt1(EAST), 158.0f / 255)},
    };
    for (const Probe &p : probes)
        EXPECT_TRUE(Near(at(p.x, p.y), p.want, 6)) << p.what;
}

// The face's ring and rose lie over the minimap and its shade multiplies
// by twice a neutral grey: inside the rim the minimap shows as it is, the
// ring covers the band outside it, and the quad's corners leave what lies
// below alone.
TEST_F(CompassPixelTest, TheDialFaceShowsTheMinimapInsideItsRing) {
    ASSERT_NE(m_device, nullptr);
    for (uint32_t id : COMPASS_MAP_FILE_FACE) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(DataShellDrawArt(id, &bytes)) << id;
        CMapTestWorld::WriteBytes(id, bytes);
    }
    constexpr uint32_t TERRAIN = 0xFF3C8C46;
    float rect[4];
    CompassGetDialRect(200, 220, rect);  // (0, 20)-(200, 220)
    CCompassModel face(rect);
    ASSERT_NE(face.model, nullptr);
    ASSERT_TRUE(GrTestGlWaitForMaterials({face.model}));
    const std::vector<uint32_t> frame = GrTestGlFrame(m_device, W, H, TERRAIN, [&] {
        GrTestGlPixelView(W, H, 100);
        GrModelArraySetFrustum(1, &face.model);
        GrDeviceRenderModels(m_device, 1, &face.model, 0);
    });
    auto at = [&](float x, float y) { return frame[size_t(H - 1 - uint32_t(y)) * W + uint32_t(x)]; };
    const float cx = 100, cy = 120, rim = COMPASS_DIAL_RIM * 200;
    struct Probe {
        const char *what;
        float x, y;
    } open[] = {
        {"the centre", cx, cy},
        {"west inside the rim", cx - rim * 0.6f, cy},
        {"north-east inside the rim", cx + rim * 0.5f, cy + rim * 0.5f},
        {"south inside the rim", cx, cy - rim * 0.6f},
        {"the quad's corner", 2, 22},
    };
    for (const Probe &p : open)
        EXPECT_TRUE(Near(at(p.x, p.y), TERRAIN, 6)) << p.what;
    // The ring, halfway between the rim and the dial's edge, covers the minimap.
    const uint32_t ring = at(cx + (rim + 100) / 2, cy);
    EXPECT_FALSE(Near(ring, TERRAIN, 40)) << std::hex << ring;
    // Facing north, the rose's red mark stands at the top of the ring.
    EXPECT_TRUE(Near(at(cx, 220 - 5.5f * 200 / 64), 0xFFE03030, 40)) << "north";
}

}  // namespace
