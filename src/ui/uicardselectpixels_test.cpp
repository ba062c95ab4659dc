// The card carousel drawn by the running frame system into the OpenGL
// device and read back: three cards of plain colours, no selection, after
// the fade-in has settled. Where each card shows is computed here from the
// path and the camera the carousel is built on.
#include <cmath>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/uicardselect.h"

namespace {

constexpr uint32_t W = UI_PIXEL_TEST_WIDTH, H = UI_PIXEL_TEST_HEIGHT;
constexpr float PI = 3.1415927f;
constexpr uint32_t BACKGROUND = 0xFF404040;

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

struct Point {
    float x, y, z;
};

// The path of a carousel on a 4:3 viewport: wider than 2 / (1.2 card
// heights), so it spans an aspect of 2 under a 75-degree field of view.
struct Path {
    float cardWidth, nearDepth, farDepth;
    uint32_t visible;

    Point Control(int i) const {
        const int k = int(visible) - 1;
        i = std::min(std::max(i, 0), k - 1);
        const float e = cardWidth * 0.5f + 1.0f, f = e * (farDepth - nearDepth);
        const float theta = float(i) / float(k - 1) * PI;
        return {-e * std::cos(theta), 0, f * std::sin(theta) + nearDepth};
    }
    // Catmull-Rom through the control points, t in 0..1.
    Point At(float t) const {
        const float u = t * float(visible - 2);
        const int i = int(std::floor(u));
        const float s = u - float(i);
        const Point p0 = Control(i - 1), p1 = Control(i), p2 = Control(i + 1), p3 = Control(i + 2);
        auto blend = [s](float a, float b, float c, float d) {
            return 0.5f * ((2 * b) + (-a + c) * s + (2 * a - 5 * b + 4 * c - d) * s * s +
                           (-a + 3 * b - 3 * c + d) * s * s * s);
        };
        return {blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y), blend(p0.z, p1.z, p2.z, p3.z)};
    }
};

// Pixel (from the top left) where a point shows through the carousel's
// camera: eye at z = -1.3032253 looking down +z, 75 degrees across.
void Project(const Point &p, float *x, float *y) {
    const float depth = p.z - CARD_SELECT_EYE_Z;
    const float tx = std::tan(1.308997f * 0.5f), ty = tx / (float(W) / float(H));
    *x = (p.x / depth / tx * 0.5f + 0.5f) * float(W);
    *y = (0.5f - p.y / depth / ty * 0.5f) * float(H);
}

class CardSelectPixelTest : public UiPixelTestBase {};

TEST_F(CardSelectPixelTest, CardsFitTheRowCentredAndShowTheirPictures) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // The selector's parameters: 0.4 x 0.4 cards, eight card steps.
    static const CardSelectParams params{0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8};
    const uint32_t colours[3] = {0xFFE02020, 0xFF20C040, 0xFF2040E0};
    HGrMaterial materials[3] = {};
    FrameId carousel = 0;
    InContext([&] {
        // Nothing else paints the screen: cleared every frame, so the cards'
        // earlier frames do not linger while they turn up.
        FrameSetClearColor(BACKGROUND);
        carousel = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 0, UiCardSelectProc,
                               reinterpret_cast<uintptr_t>(&params), nullptr);
        m_made.push_back(carousel);
        for (uint32_t i = 0; i < 3; ++i) {
            materials[i] = GrMaterialCreateSolid(&colours[i], 384, 0);
            const CardSelectAddMsg add{1, materials[i], {0, 0, 1, 1}};
            FrameSendMsg(carousel, CARD_SELECT_MSG_ADD, &add, nullptr);
        }
    });
    ASSERT_TRUE(carousel);
    // The cards turn up one after another over half a second and settle.
    Run(3000);
    Render();

    // n = 3 <= v - 2: centred, scroll 0, the middle card on the path's middle.
    const Path path{params.cardWidth, params.nearDepth, params.farDepth, params.visibleCards};
    const float inner = params.cardWidth * 0.5f * 0.875f;
    for (uint32_t i = 0; i < 3; ++i) {
        const float t = 0.5f - 2 * 0.5f / 7 + float(i) / 7;
        const Point centre = path.At(t);
        float x, y;
        Project(centre, &x, &y);
        // Half way from the centre to the picture's edge, in each direction.
        float ex, ey;
        Project({centre.x, centre.y + inner * 0.5f, centre.z}, &ex, &ey);
        const int reach = int(std::fabs(y - ey));
        ASSERT_GT(reach, 10) << i;
        for (const auto &[dx, dy] : {std::pair{0, 0}, {0, -reach}, {0, reach}, {reach / 2, 0}, {-reach / 2, 0}}) {
            const uint32_t got = At(int(x) + dx, int(y) + dy);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(Channel(got, shift)), int(Channel(colours[i], shift)), 2)
                    << "card " << i << " at (" << int(x) + dx << ", " << int(y) + dy << "): " << std::hex << got;
        }
    }
    // The glow is added round the middle card's corners, behind its picture:
    // a little outside each corner the background is lit.
    {
        const Point centre = path.At(0.5f);
        for (const auto &[sx, sy] : {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}}) {
            float x, y;
            Project({centre.x + sx * (inner + 0.02f), centre.y + sy * (inner + 0.02f), centre.z}, &x, &y);
            const uint32_t got = At(int(x), int(y));
            for (int shift : {0, 8, 16})
                EXPECT_GT(int(Channel(got, shift)), int(Channel(BACKGROUND, shift)) + 40)
                    << "glow at (" << int(x) << ", " << int(y) << "): " << std::hex << got;
        }
    }
    // Mirror images: the outer cards sit symmetrically about the middle.
    float left, right, y;
    Project(path.At(0.5f - 1.0f / 7), &left, &y);
    Project(path.At(0.5f + 1.0f / 7), &right, &y);
    EXPECT_NEAR(left + right, float(W), 1.0f);
    // Nothing above or below the row, nor beyond its ends.
    for (const auto &[x, yy] : {std::pair{int(W) / 2, 100}, {int(W) / 2, int(H) - 100}, {40, int(H) / 2},
                                {int(W) - 40, int(H) / 2}}) {
        const uint32_t got = At(x, yy);
        EXPECT_EQ(got & 0xFFFFFF, BACKGROUND & 0xFFFFFF) << "(" << x << ", " << yy << "): " << std::hex << got;
    }
    InContext([&] {
        FrameSetClearColor(0);
        for (HGrMaterial m : materials)
            GrMaterialClose(m);
    });
}

}  // namespace
