// The render cache on the OpenGL back-end: a screen drawn again unchanged is
// drawn from the vertices the GL holds already, and a frame whose content
// changed is drawn anew among frames that are not.
#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frgl.h"
#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/grmaterial.h"

#include <iterator>
#include <vector>

namespace {

constexpr uint32_t W = FrGlTest::W, H = FrGlTest::H;
constexpr int COLUMNS = 4, ROWS = 3, CELL = 16;

// Paints its client rectangle in the colour of its user data.
int32_t SolidProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT && (static_cast<const FrameMsgPaint *>(msg)->layers & 0x10)) {
        const uint32_t argb = uint32_t(FrameGetUserData(hdr->frameId));
        HGrMaterial material = GrMaterialCreateSolid(&argb, 0x3E0, 0);
        const FrameRect r = static_cast<const FrameMsgPaint *>(msg)->client;
        FrameContentAddMaterial(hdr->frameId, &r, material, {1, 1}, {0, 0}, 4, nullptr);
        GrMaterialClose(material);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class FrameCacheGlTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrGlDeviceCreate(W, H, &m_device);
        if (!m_device)
            return;
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrCacheSetDevice(m_device);
        // A grid of cells one unit apart, so that a viewport off by one shows.
        for (int i = 0; i < COLUMNS * ROWS; ++i) {
            const FrameId f = FrameCreate(0, 0, i, SolidProc, 0, nullptr);
            FrameSetRect(f, {float(i % COLUMNS * CELL + 1), float(i / COLUMNS * CELL + 1)},
                         {float(CELL - 2), float(CELL - 2)});
            // Full channels only: solid colours keep a few bits a channel.
            static const uint32_t COLOURS[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                               0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
            m_colours.push_back(COLOURS[size_t(i) % std::size(COLOURS)]);
            FrameSetUserData(f, int32_t(m_colours.back()));
            m_frames.push_back(f);
        }
    }
    void TearDown() override {
        FrCacheSetDevice(nullptr);
        FrameTest::TearDown();
        FrGlDeviceDestroy(&m_device);
    }
    std::vector<uint32_t> Render() {
        return FrGlRenderFrame(m_device, W, H, [] {
            FrameLayoutUpdate();
            FrameContentUpdate(0);
            FrCacheRender(0);
        });
    }
    std::vector<uint32_t> Expected() const {
        std::vector<FrGlRect> rects;
        for (int i = 0; i < COLUMNS * ROWS; ++i) {
            const int x = i % COLUMNS * CELL + 1, y = i / COLUMNS * CELL + 1;
            rects.push_back({x, y, x + CELL - 2, y + CELL - 2, m_colours[size_t(i)]});
        }
        return FrGlPicture(FrGlTest::BLACK, rects);
    }
    HGrDevice m_device = nullptr;
    std::vector<FrameId> m_frames;
    std::vector<uint32_t> m_colours;
};

TEST_F(FrameCacheGlTest, UnchangedScreenIsReplayedAndAChangedFrameRedrawn) {
    // Every frame buffer of the back-end has held the screen once.
    for (int i = 0; i < 4; ++i)
        FrGlExpectPicture(Render(), Expected(), W);

    const DxGlStats before = DxGlGetStats();
    FrGlExpectPicture(Render(), Expected(), W);
    const DxGlStats still = DxGlGetStats();
    EXPECT_GE(still.vertexDraws - before.vertexDraws, uint64_t(COLUMNS * ROWS));
    EXPECT_EQ(still.vertexUploads - before.vertexUploads, 0u);

    // One frame takes another colour: the picture shows it, and at most its
    // own draw sends vertices; every other draw is drawn from what the GL holds.
    const size_t changed = 5;
    m_colours[changed] = 0xFFFFFF00;
    FrameSetUserData(m_frames[changed], int32_t(m_colours[changed]));
    FrameInvalidateLayers(m_frames[changed], 0x10);
    FrGlExpectPicture(Render(), Expected(), W);
    const DxGlStats after = DxGlGetStats();
    EXPECT_GE(after.vertexDraws - still.vertexDraws, uint64_t(COLUMNS * ROWS));
    EXPECT_LE(after.vertexUploads - still.vertexUploads, 1u);

    // Frames of the back-end that held the old colour get the new one too.
    for (int i = 0; i < 3; ++i)
        FrGlExpectPicture(Render(), Expected(), W);
}

}  // namespace
