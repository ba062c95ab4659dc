/*
 * Exercises the cursor code at three depths. FrameCursorTest sends mouse events through the
 * running system and reads back the active cursor, its model transform and the device's recorded
 * cursor requests. FrameCursorPixelTest renders with OpenGL and compares the back buffer pixel by
 * pixel, while the life-cycle test uses only a frame tree to see the shared pictures come and go.
 * Capability overrides must be set before Start, because the choice between hardware and software
 * cursor is made when the first frame is constructed.
 */
#include "engine/frame/frcursor.h"

#include "base/os/exe/exefileq.h"
#include "base/os/oswindow.h"
#include "base/rtl/rtlprop.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frint.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestgl.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Has to match CAPS_HARDWARE_CURSOR in frcursor.cpp, which is private to that file.
constexpr uint32_t HARDWARE_CURSOR = 0x40;

class FrameCursorTest : public FrameSystemTest {
protected:
    // A mouse event at UI position (x, y) of the 1024 x 768 root.
    static void Mouse(uint32_t eventId, float x, float y, uint32_t button = 0, uint32_t buttons = 0) {
        // Events carry fractions of the root, so x = 256 is sent as 0.25 and the cursor code
        // multiplies it back to 256. The divisors assume the size given to Start.
        const FrameMouseEvent e{button, 0, x / 1024, y / 768, buttons, 0};
        Send(eventId, &e, sizeof(e));
    }
    static void Move(float x, float y) { Mouse(EVENT_MOUSE_MOVE, x, y); }
    FrameId Make(FrameRect r) {
        const FrameId f = FrameCreate(0, 0, 0, g_frameTestProcs[0], 0, nullptr);
        FrameSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        return f;
    }
    static FrameCursorInfo Active() {
        FrameCursorInfo info;
        FrameGetActiveCursor(&info);
        return info;
    }
    // Cursors are compared by texture id, not by handle: each art holds its own duplicate, so two
    // handles can name the same picture.
    static uint32_t Id(HGrTexture texture) { return texture ? GrTextureGetId(texture) : 0; }
    // The cursor requests the device sent since the log was last cleared:
    // texture id and hot spot.
    struct CursorRequest {
        uint32_t texture;
        int32_t x, y;
        bool operator==(const CursorRequest &) const = default;
    };
    // Reads and empties the log in one go, so each call reports only what was sent since the
    // previous one.
    static std::vector<CursorRequest> CursorRequests() {
        std::vector<CursorRequest> out;
        for (const DdiRecRequest &r : DdiRecGetLog()) {
            // The texture id and the two hot-spot coordinates sit at byte offsets 8, 12 and 16 of
            // the request.
            if (r.type == DDI_CMD_SET_CURSOR)
                out.push_back({r.Word(8), int32_t(r.Word(12)), int32_t(r.Word(16))});
        }
        DdiRecClearLog();
        return out;
    }
};

TEST_F(FrameCursorTest, TheShownCursorFollowsTheHover) {
    ASSERT_TRUE(Start(1024, 768));
    FrameCursorInfo info = Active();
    ASSERT_NE(info.softwareModel, nullptr);  // the recording driver has no hardware cursor
    EXPECT_EQ(info.frame, 0u);
    EXPECT_EQ(info.showCount, 0);
    const uint32_t arrow = Id(FrameGetSysCursorTexture(FRAME_CURSOR_ARROW));
    EXPECT_EQ(Id(info.texture), arrow);
    const FrameId a = Make({0, 0, 100, 100});
    const FrameId b = Make({200, 0, 300, 100});
    // Gives the new frames a layout before the mouse is moved over them.
    Run(8);

    Move(50, 50);
    info = Active();
    // Frame a becomes the active frame although it has no cursor of its own and shows the arrow.
    EXPECT_EQ(info.frame, a);
    EXPECT_EQ(Id(info.texture), arrow);
    // Art set on the frame under the mouse shows at once, its hot-spot pixel
    // centred on the mouse.
    FrameSetCursorArt(a, u"Cursor\\hand.dds", {3, 4});
    info = Active();
    EXPECT_EQ(info.frame, a);
    EXPECT_NE(Id(info.texture), arrow);
    EXPECT_EQ(info.hotSpot.x, 3u);
    EXPECT_EQ(info.hotSpot.y, 4u);
    const GrMatrix *world = IGrModelGetWorldTransform(IGrModelFromHandle(info.softwareModel), 0);
    // Minus 3 pixels and the half pixel to its centre. The y below counts from the bottom edge: 32
    // - 4 - 0.5 = 27.5.
    EXPECT_FLOAT_EQ(world->m[0][3], -3.5f);
    EXPECT_FLOAT_EQ(world->m[1][3], -27.5f);

    Move(250, 50);
    info = Active();
    EXPECT_EQ(info.frame, b);
    EXPECT_EQ(Id(info.texture), arrow);
    // The hot spot changes along with the picture; (3, 4) belonged to frame a only.
    EXPECT_EQ(info.hotSpot.x, 0u);
    Move(600, 600);
    info = Active();
    // (600, 600) lies in neither frame, so the default system cursor is back.
    EXPECT_EQ(info.frame, 0u);
    EXPECT_EQ(Id(info.texture), arrow);

    // One file is loaded once, whatever the case of its name.
    FrameSetCursorArt(b, u"CURSOR\\HAND.DDS", {1, 1});
    // Setting art on b also selected b, though the mouse is over neither frame, so the clear that
    // follows acts on the cursor shown.
    EXPECT_EQ(FrameCursorCachedFiles(), 1u);
    // Clearing the art of the frame shown falls back to the arrow.
    FrameClearCursor(b);
    EXPECT_EQ(Id(Active().texture), arrow);
    EXPECT_FALSE(FrameGetCursor(b, &info));

    // The count runs 0, -1, -2, -1: one show does not undo two hides.
    FrameShowCursor(0);
    FrameShowCursor(0);
    FrameShowCursor(1);
    EXPECT_EQ(Active().showCount, -1);
    FrameShowCursor(1);
    EXPECT_EQ(Active().showCount, 0);
    ExeFileTaskDrain();
}

TEST_F(FrameCursorTest, PicturesOfOneCursorNeverChangeAnother) {
    ASSERT_TRUE(Start(1024, 768));
    HGrTexture arrowTexture = FrameGetSysCursorTexture(FRAME_CURSOR_ARROW);
    const uint32_t arrow = Id(arrowTexture);
    void *bits = nullptr;
    GrFormat format;
    Coord2u dims{};
    GrTextureGetLevel(arrowTexture, 0, &bits, &format, &dims);
    ASSERT_NE(bits, nullptr);
    ASSERT_EQ(format, GR_FORMAT_DXT1);
    ASSERT_EQ(dims.x, FRAME_CURSOR_SIDE);
    // 32 x 32 pixels are 64 DXT1 blocks of 8 bytes, 512 bytes in all.
    const std::vector<uint8_t> before(static_cast<uint8_t *>(bits), static_cast<uint8_t *>(bits) + 512);

    // The system cursors all start with the same arrow texture, so a write into it instead of a
    // replacement would show up in the arrow too.
    FrameSetSysCursorArt(FRAME_CURSOR_SIZE_WE, u"Cursor\\size.dds", {16, 16});
    EXPECT_NE(Id(FrameGetSysCursorTexture(FRAME_CURSOR_SIZE_WE)), arrow);
    EXPECT_EQ(Id(FrameGetSysCursorTexture(FRAME_CURSOR_ARROW)), arrow);

    const FrameId f = Make({0, 0, 100, 100});
    // Now the frame's art shares the arrow's texture, which is the case where drawing over it must
    // first make a copy.
    FrameSetSysCursor(f, FRAME_CURSOR_ARROW);
    const uint32_t red = 0xFFFF0000;
    HGrTexture badge = GrTextureCreateSolid(&red);
    FrameSetCursorTexture(f, badge);
    // The pixels have been copied, so the frame's cursor does not need the badge any more.
    GrTextureClose(badge);
    FrameCursorInfo info;
    ASSERT_TRUE(FrameGetCursor(f, &info));
    EXPECT_NE(Id(info.texture), arrow);
    // The frame's own picture: the arrow with the badge over its corner.
    GrTextureGetLevel(info.texture, 0, &bits, &format, &dims);
    ASSERT_NE(bits, nullptr);
    ASSERT_EQ(format, GR_FORMAT_ARGB8888);
    const auto *texels = static_cast<const uint32_t *>(bits);
    EXPECT_EQ(texels[0], red);
    // Column 5 of row 10 lies inside the arrow and is white; column 20 below is past its edge and
    // transparent. Both show that the arrow was carried into the new texture, alpha included.
    EXPECT_EQ(texels[10 * 32 + 5], 0xFFFFFFFFu);
    EXPECT_EQ(texels[10 * 32 + 20] >> 24, 0u);
    GrTextureGetLevel(FrameGetSysCursorTexture(FRAME_CURSOR_ARROW), 0, &bits, &format, &dims);
    // Byte for byte, the shared arrow is untouched.
    EXPECT_EQ(std::memcmp(bits, before.data(), before.size()), 0);
    ExeFileTaskDrain();
}

TEST_F(FrameCursorTest, AHardwareCursorIsHandedOverWhenItChanges) {
    // Set ahead of Start, since the capability is read only once.
    m_capsSet = HARDWARE_CURSOR;
    ASSERT_TRUE(Start(1024, 768));
    EXPECT_EQ(Active().softwareModel, nullptr);
    const uint32_t arrow = Id(FrameGetSysCursorTexture(FRAME_CURSOR_ARROW));
    const FrameId a = Make({0, 0, 100, 100});
    // Drops what starting up has sent; the cursor itself is still dirty and goes out with the next
    // render.
    DdiRecClearLog();
    Run(8);
    EXPECT_EQ(CursorRequests(), (std::vector<CursorRequest>{{arrow, 0, 0}}));
    Run(8);
    // The first hand-over cleared the dirty flag, so an unchanged cursor is not sent again.
    EXPECT_TRUE(CursorRequests().empty());

    Move(50, 50);
    FrameSetCursorArt(a, u"Cursor\\hand.dds", {5, 7});
    const uint32_t hand = Id(Active().texture);
    Run(8);
    // The new art was set before any render, so one request with the final picture and hot spot is
    // enough.
    EXPECT_EQ(CursorRequests(), (std::vector<CursorRequest>{{hand, 5, 7}}));

    // Hiding removes it at once; showing hands it over again at the next render.
    FrameShowCursor(0);
    Run(8);
    // Exactly one request, the removal: the render that follows sends nothing while the count is
    // -1.
    EXPECT_EQ(CursorRequests(), (std::vector<CursorRequest>{{DDI_INVALID_ID, 0, 0}}));
    FrameShowCursor(1);
    Run(8);
    // The picture did not change, but showing marked it dirty because the device had been told to
    // drop it.
    EXPECT_EQ(CursorRequests(), (std::vector<CursorRequest>{{hand, 5, 7}}));
    ExeFileTaskDrain();
}

TEST_F(FrameCursorTest, TheDragFrameFollowsTheMouseAndIsNeverHit) {
    ASSERT_TRUE(Start(1024, 768));
    const FrameId target = Make({0, 0, 500, 500});
    Run(8);
    // The drag frame is placed from the last known mouse position, so the mouse has to be
    // somewhere first.
    Move(100, 100);
    const FrameId drag = FrameCreateDragFrame(0, g_frameTestProcs[1], 0, {40, 20}, {10, 5});
    ASSERT_TRUE(FrameIsValid(drag));
    EXPECT_EQ(FrameGetDragFrame(), drag);
    // Only one drag frame may exist at a time.
    EXPECT_DEATH(FrameCreateDragFrame(0, g_frameTestProcs[1], 0, {40, 20}, {0, 0}), "frameProc && !s_dragFrame");
    Run(8);
    FrameRect r = FrameGetFrameRect(drag);
    // 100 - 10 = 90 and 100 - 5 = 95; the far corner adds the size, 40 x 20.
    EXPECT_FLOAT_EQ(r.x0, 90);
    EXPECT_FLOAT_EQ(r.y0, 95);
    EXPECT_FLOAT_EQ(r.x1, 130);
    EXPECT_FLOAT_EQ(r.y1, 115);
    Move(300, 200);
    Run(8);
    r = FrameGetFrameRect(drag);
    EXPECT_FLOAT_EQ(r.x0, 290);
    EXPECT_FLOAT_EQ(r.y0, 195);
    EXPECT_EQ(FrameGetMouseOver(), target);  // the drag frame lies under the mouse but is not hit

    // The end of a drag closes it.
    FrameDragBegin(target, 0, FRAME_DRAG_STICKY, 1, nullptr, 0);
    FrameDragCancel();
    EXPECT_FALSE(FrameIsValid(drag));
    EXPECT_EQ(FrameGetDragFrame(), 0u);
    // Creation succeeds again only because the cancelled drag cleared the stored id.
    const FrameId second = FrameCreateDragFrame(0, g_frameTestProcs[1], 0, {40, 20}, {0, 0});
    FrameCloseDragFrame();
    EXPECT_FALSE(FrameIsValid(second));
    FrameCloseDragFrame();  // none left: nothing happens
}

// ------------------------------------------------------------------ pixels

constexpr uint32_t BACKGROUND = 0xFFC03020;

// Fills its client area with one flat colour, so that a pixel the cursor leaves alone has a known
// value.
int32_t BackgroundProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        HGrMaterial material = GrMaterialCreateSolid(&BACKGROUND, 0x3E0, 0);
        FrameContentAddMaterial(hdr->frameId, &paint->client, material, {1, 1}, {0, 0}, 4, nullptr);
        // The model built above keeps what it needs of the material, so this handle can go.
        GrMaterialClose(material);
        return 0;
    }
    return FrameBasicProc(hdr, msg, out);
}

// The back buffer as the frame render leaves it, read when the render ends.
std::vector<uint32_t> s_screen;
// While null, ReaderProc passes the message on and reads nothing.
HGrDevice s_readDevice;
int32_t ReaderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_RENDER_END && s_readDevice) {
        const uint32_t size[2] = {1024, 768};
        s_screen.assign(1024 * 768, 0);
        GrDeviceReadBack(s_readDevice, GR_FORMAT_ARGB8888, size, s_screen.data());
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// The arrow's outline, inside and surroundings, one pixel at a time.
char Expected(uint32_t x, uint32_t y) {
    // Written out a second time on purpose of comparison: the expected picture does not come from
    // the code under test.
    static const char *const rows[] = {
        "B",        "BB",        "BWB",        "BWWB",        "BWWWB",        "BWWWWB",       "BWWWWWB",
        "BWWWWWWB", "BWWWWWWWB", "BWWWWWWWWB", "BWWWWWWWWWB", "BWWWWWWWWWWB", "BWWWWWWBBBBB", "BWWWBWWB",
        "BWWBBWWB", "BWB.BWWB",  "BB...BWWB",  "B....BWWB",   "......BWWB",   "......BWWB",   ".......BB",
    };
    // Short rows and dots both count as background, so any (x, y) may be asked for.
    if (y >= std::size(rows) || x >= std::strlen(rows[y]) || rows[y][x] == '.')
        return '.';
    return rows[y][x];
}

class FrameCursorPixelTest : public FrameCursorTest {
protected:
    void TearDown() override {
        // Cleared before the base class takes the system down, so that no late render reads from a
        // device that is going away.
        s_readDevice = nullptr;
        s_screen.clear();
        FrameCursorTest::TearDown();
    }
    bool StartGl(uint32_t capsClear) {
        // The capability bits to remove, stored before Start because the cursor mode is fixed
        // there.
        m_capsClear = capsClear;
        if (!Start(1024, 768, true))
            return false;
        // The picture gets the same 1024 x 768 as the root, which makes one UI unit one pixel.
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, 1024);
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, 768);
        GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
        const FrameId back = FrameCreate(0, 0, 0, BackgroundProc, 0, nullptr);
        FrameSetRect(back, {0, 0}, {1024, 768});
        const FrameId reader = FrameCreate(0, 0, 0, ReaderProc, 0, nullptr);
        FrameRegisterMsg(reader, FRAME_MSG_RENDER_END);
        // Set last, once the reader frame is registered; from then on each render end refreshes
        // s_screen.
        s_readDevice = m_device;
        return true;
    }
    // Screen pixel (x, y) counted from the bottom-left.
    static uint32_t At(uint32_t x, uint32_t y) { return s_screen[size_t(767 - y) * 1024 + x]; }
    // Every colour channel within the rounding of the blend.
    static bool Near(uint32_t got, uint32_t want) {
        // Blue, green and red only; alpha is not compared.
        for (int shift : {0, 8, 16}) {
            const int d = int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF);
            if (d < -3 || d > 3)
                return false;
        }
        return true;
    }
};

TEST_F(FrameCursorPixelTest, TheSoftwareArrowHasItsTipAtTheMouse) {
    // Clearing the bit forces the software model even if the device offers a hardware cursor.
    if (!StartGl(HARDWARE_CURSOR))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    ASSERT_NE(Active().softwareModel, nullptr);
    // Pixel centres lie on whole coordinates (counted from the top), so the
    // mouse at (100, 600) is the centre of pixel (100, 599) from the bottom:
    // the tip pixel lands there, whole.
    Move(100, 600);
    Run(8);
    ASSERT_EQ(s_screen.size(), 1024u * 768u);
    // 16 x 24 is larger than the arrow's 12 x 21, so the transparent surroundings are checked too.
    for (uint32_t py = 0; py < 24; ++py) {
        for (uint32_t px = 0; px < 16; ++px) {
            const char want = Expected(px, py);
            const uint32_t argb = want == 'B' ? 0xFF000000 : want == 'W' ? 0xFFFFFFFF : BACKGROUND;
            // Picture rows count down and screen rows count up, hence 599 - py.
            const uint32_t got = At(100 + px, 599 - py);
            ASSERT_TRUE(Near(got, argb)) << "picture pixel (" << px << ", " << py << ") is " << std::hex << got;
        }
    }
    // The neighbours to the left of and above the tip stay background, so the quad does not spill
    // past its own edge.
    EXPECT_TRUE(Near(At(99, 599), BACKGROUND));
    EXPECT_TRUE(Near(At(100, 600), BACKGROUND));

    // A hidden cursor is not drawn.
    FrameShowCursor(0);
    Run(8);
    EXPECT_TRUE(Near(At(100, 599), BACKGROUND));
    // This would be picture pixel (2, 9), white inside the arrow, if the cursor were still drawn.
    EXPECT_TRUE(Near(At(102, 590), BACKGROUND));
}

TEST_F(FrameCursorPixelTest, AHardwareCursorDegradesQuietlyWithoutADisplay) {
    // No bits are removed, so the device's own capabilities decide which cursor is used.
    if (!StartGl(0))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    if (Active().softwareModel)
        GTEST_SKIP() << "this device draws the cursor itself";
    Move(100.5f, 600.5f);
    Run(8);
    // The platform cursor exists (without a display it shows nowhere) and
    // nothing of it is drawn into the picture.
    EXPECT_NE(OsCursorGetCurrent(), nullptr);
    // With the cursor shown by the platform, the tip's place in the back buffer keeps the
    // background.
    EXPECT_TRUE(Near(At(100, 599), BACKGROUND));
}

// ------------------------------------------------------------- life cycle

class FrameCursorLifeTest : public FrameTest {};

TEST_F(FrameCursorLifeTest, TheLastFrameTakesTheCursorsWithIt) {
    const FrameId f = FrameCreate(root, 0, 1, g_frameTestProcs[0], 0, nullptr);
    FrameSetCursorArt(f, u"Cursor\\hand.dds", {0, 0});
    EXPECT_EQ(FrameCursorCachedFiles(), 1u);
    ASSERT_NE(FrameGetSysCursorTexture(FRAME_CURSOR_ARROW), nullptr);
    // The root and its child were the only frames, so the count reaches 0 and both the file cache
    // and the system pictures are released.
    FrameDestroyRoot();
    EXPECT_EQ(FrameCursorCachedFiles(), 0u);
    EXPECT_EQ(FrameGetSysCursorTexture(FRAME_CURSOR_ARROW), nullptr);
    root = FrameCreateRoot();
    // A new root is a first frame again and rebuilds the arrow from nothing.
    EXPECT_NE(FrameGetSysCursorTexture(FRAME_CURSOR_ARROW), nullptr);
    // Outside the interactive context the tree gets cursors without pictures.
    FrameDestroyRoot();
    PropContext *saved = PropContextGet();
    PropContext *background = PropContextCreate(0);
    // Must be in place before the root is created, because the first frame alone decides whether
    // pictures are made.
    PropContextSet(background);
    root = FrameCreateRoot();
    const FrameId button = FrameCreate(root, 0, 1, g_frameTestProcs[0], 0, nullptr);
    // Copies a system cursor whose texture is null; the frame gets an art without a picture
    // instead of failing.
    FrameSetSysCursor(button, FRAME_CURSOR_HAND);
    EXPECT_EQ(FrameGetSysCursorTexture(FRAME_CURSOR_ARROW), nullptr);
    FrameDestroyRoot();
    // Restored only after the tree is gone, so that the next root starts with pictures.
    PropContextSet(saved);
    PropContextDestroy(background);
    root = FrameCreateRoot();
    EXPECT_DEATH(FrameSetSysCursor(root, FRAME_CURSORS), "cursor < FRAME_CURSORS");
    EXPECT_DEATH(FrameSetCursorTexture(root, nullptr), "texture");
    EXPECT_DEATH(FrameSetCursorArt(root, nullptr, {0, 0}), "filename");
    ExeFileTaskDrain();
}

}  // namespace
