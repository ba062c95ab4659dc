// A small screen from a form file, drawn by the running frame system through
// the render cache into the OpenGL device and captured to a file.
#include "base/os/exe/exefileq.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/frame/testsupport/frgl.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/testsupport/grtestgl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

constexpr uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLACK = 0xFF000000;
// Corner colours of the nine-grid art (top-left, top-right, bottom-left,
// bottom-right), its edges and centre.
constexpr uint32_t TL = 0xFFFF8000, TR = 0xFF0080FF, BL = 0xFF80FF00, BR = 0xFFFF00FF, EDGE = 0xFF808080,
                   MIDDLE = 0xFF204060;

std::u16string Wide(const std::string &s) {
    // Each byte becomes one UTF-16 unit with no decoding, which is right for ASCII paths such as
    // the one built here.
    return std::u16string(s.begin(), s.end());
}

// 64 x 64 art with 16-texel corners.
void WriteArt(const std::u16string &path) {
    const Coord2u dims{64, 64};
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    auto *px = static_cast<uint32_t *>(bits[0]);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            // Texels 0 to 15 and 48 to 63 form the borders, leaving 16 to 47 for the middle. Row 0
            // is the top row.
            const bool left = x < 16, right = x >= 48, top = y < 16, bottom = y >= 48;
            // Gives the border strips their colour first; the four tests below then overwrite the
            // places where two strips cross.
            uint32_t c = (left || right || top || bottom) ? EDGE : MIDDLE;
            if (left && top)
                c = TL;
            if (right && top)
                c = TR;
            if (left && bottom)
                c = BL;
            if (right && bottom)
                c = BR;
            px[y * 64 + x] = c;
        }
    }
    ASSERT_TRUE(GrImageWriteFile(path.c_str(), bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
    GrImageFree(bits);
    // Lets the queued file work finish, since the paint procedure later loads the art by its path.
    ExeFileTaskDrain();
}

// Holds the path of the art for PaintProc, which is a plain function and cannot capture it. The
// test must fill it before the grid frame is painted.
struct Painter {
    std::u16string art;
};
Painter s_painter;

// Paints by user data: 1 red, 2 green (layer 4), 3 the nine-grid (layer 5).
int32_t PaintProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // The user data chooses what to paint. The backdrop keeps the value 0, matches neither
        // branch and adds nothing, so the screen behind the children stays black.
        const int32_t kind = FrameGetUserData(hdr->frameId);
        if (kind == 1 || kind == 2) {
            const uint32_t argb = kind == 1 ? RED : GREEN;
            HGrMaterial material = GrMaterialCreateSolid(&argb, 0x3E0, 0);
            FrameContentAddMaterial(hdr->frameId, &paint->client, material, {1, 1}, {0, 0}, 4, nullptr);
            // Gives back the reference taken two lines up, as each paint message creates a
            // material of its own.
            GrMaterialClose(material);
        } else if (kind == 3) {
            // Must agree with the 16-texel corners that WriteArt draws, and the size passed below
            // with its 64 x 64 texels.
            const FrameBorders borders{16, 16, 16, 16};
            FrameContentAddNineGrid(hdr->frameId, &paint->client, &borders, s_painter.art.c_str(), {64, 64}, 0, 0, 5,
                                    nullptr);
        }
        return 0;
    }
    // Messages other than paint keep their standard handling.
    return FrameBasicProc(hdr, msg, out);
}

// Runs each test inside a temporary folder of its own. The form file and the captures have
// relative paths, so the working directory is moved there and put back afterwards.
class FrameScreenTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        // Kept so that TearDown can return to it.
        m_home = here;
        // The process id keeps test processes that run side by side out of each other's folder.
        m_dir = testing::TempDir() + "frscreen_" + std::to_string(getpid());
        mkdir(m_dir.c_str(), 0755);
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
        mkdir("Capture", 0755);
    }
    // The frame system is shut down before its folder goes, and the process leaves the folder
    // before deleting it.
    void TearDown() override {
        FrameSystemTest::TearDown();
        EXPECT_EQ(chdir(m_home.c_str()), 0);
        // Captures keep coming while the capture runs: drop the whole folder.
        std::error_code ec;
        // The overload with an error code does not throw, and its result is ignored, so a failed
        // removal does not fail the test.
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string m_home, m_dir;
};

TEST_F(FrameScreenTest, FormScreenIsDrawnThroughTheCacheAndCaptured) {
    // The screen reports 1280 x 960: two UI units per captured pixel.
    if (!Start(1280, 960, true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameCaptureStart();
    s_painter.art = Wide(m_dir + "/grid.dds");
    WriteArt(s_painter.art);
    // The four numbers are left, top, width and height, counted from the top of a 960-unit screen.
    // For the panel the bottom edge in upward units is 960 - 160 - 200 = 600 and the top edge 800.
    ASSERT_TRUE(DataFormWrite(u"screen.txt",
                                    {{u"Screen",
                                      u"1280,960",
                                      {{u"Panel", {u"80", u"160", u"400", u"200", u"LT"}},
                                       {u"Bar", {u"0", u"900", u"1280", u"60", u"LRB"}},
                                       {u"Grid", {u"640", u"400", u"320", u"160", u"LT"}}}}}));
    FrameLoadFormFile(u"screen.txt");

    const FrameId back = FrameCreate(0, 0, 0, PaintProc, 0, u"Back");
    FrameSetRect(back, {0, 0}, {1280, 960});
    const std::pair<const char16_t *, int32_t> children[] = {{u"Panel", 1}, {u"Bar", 2}, {u"Grid", 3}};
    for (const auto &[name, kind] : children) {
        // The children get no rectangle here. Their names match the entries of the form, which
        // places them when it is set on the parent below.
        const FrameId f = FrameCreate(back, 0, 0, PaintProc, 0, name);
        FrameSetUserData(f, kind);
    }
    FrameSetForm(back, u"screen");
    Run(40);

    // The capture is written by file tasks as well, so these have to finish before the image is
    // loaded.
    ExeFileTaskDrain();
    ImgBits bits = nullptr;
    GrFormat format;
    Coord2u dims{};
    ASSERT_TRUE(GrImageLoad(u"Capture/00000000.bmp", &bits, nullptr, &format, &dims, nullptr));
    ASSERT_EQ(dims.x, 640u);
    ASSERT_EQ(dims.y, 480u);
    // The capture is converted to ARGB8888, whatever format it was loaded in, so that one pixel is
    // one 32-bit value.
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, bits, nullptr, format, dims, 1, 0);
    const auto *px = static_cast<const uint32_t *>(argb[0]);
    // A copy of the pixels lets both images be freed before the assertions, which may leave the
    // test early.
    std::vector<uint32_t> pixels(px, px + 640 * 480);
    GrImageFree(argb);
    GrImageFree(bits);

    // Pixels of the capture, with y upward from the bottom as UI units are.
    auto at = [&](int x, int y) { return pixels[size_t(479 - y) * 640 + size_t(x)] | 0xFF000000; };
    // Panel: UI (80, 600)-(480, 800) → pixels (40, 300)-(240, 400). Bar: the
    // bottom 60 units across → pixels y 0-30. Grid: (640, 400)-(960, 560)
    // top-down → pixels (320, 200)-(480, 280).
    std::vector<FrGlRect> rects = {{40, 300, 240, 400, RED}, {0, 0, 640, 30, GREEN}};
    // The picture has its top row first, like the capture, so both are read with the same 479 - y
    // index.
    std::vector<uint32_t> expected = FrGlPicture(BLACK, rects, 640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (x >= 320 && x < 480 && y >= 200 && y < 280)
                continue;  // the nine-grid is checked below
            const uint32_t want = expected[size_t(479 - y) * 640 + size_t(x)];
            // Compares the colour bytes exactly and leaves alpha out.
            ASSERT_EQ(at(x, y) & 0xFFFFFF, want & 0xFFFFFF) << "pixel (" << x << ", " << y << ")";
        }
    }
    // Corners keep 16 units (8 pixels) of their art; the middle stretches.
    struct Probe {
        // The grid covers pixels 320 to 479 across and 200 to 279 upward, with corners 8 pixels
        // wide. The point (324, 276) therefore lies in the top left corner, and (400, 276) on the
        // top edge between two corners.
        int x, y;
        uint32_t argb;
    } probes[] = {{324, 276, TL}, {475, 276, TR}, {324, 203, BL}, {475, 203, BR}, {400, 240, MIDDLE}, {400, 276, EDGE}};
    for (const Probe &p : probes) {
        const uint32_t got = at(p.x, p.y);
        // Compares blue, green and red one by one with a tolerance of 2, since the art is drawn
        // scaled and may be filtered.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((p.argb >> shift) & 0xFF), 2)
                << std::hex << "pixel (" << std::dec << p.x << ", " << p.y << ") is " << std::hex << got;
    }
}

}  // namespace
