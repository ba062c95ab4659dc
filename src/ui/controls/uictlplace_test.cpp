/*
 * Tests the placement editor on a child window of an 800 by 600 screen, with placements read back
 * from the preference store. Most tests size the window and run a layout before they make the
 * editor, since an editor over a window without a size only waits. Drags are simulated by sending
 * the press, move, end and release messages straight to the editor, and Frame() runs a tick and a
 * layout so that pending positions take effect.
 */
#include "ui/controls/uictlplace.h"

#include <vector>

#include "engine/controls/ctldef.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "ui/dialog/testsupport/dlgoptfixture.h"

namespace {

constexpr int32_t WINDOW = 11;
constexpr uint32_t PREF = 20;

class UiCtlPlaceTest : public DlgOptTest {
protected:
    void SetUp() override {
        DlgOptTest::SetUp();
        screen = Make(FrameTestBoxProc, 0, {0, 0, 800, 600});
        // The window gets no rectangle here, so it stays without a size until a test gives it one.
        window = FrameCreate(screen, 0, WINDOW, FrameTestBoxProc, 0, nullptr);
    }
    FrameId Edit() {
        // A local is enough, because the editor copies both values while FrameCreate runs.
        const UiCtlPlaceCreate param{WINDOW, PREF};
        return FrameCreate(screen, 0, 100, UiCtlPlaceProc, reinterpret_cast<uintptr_t>(&param), nullptr);
    }
    static PrefWindow Stored() {
        PrefWindow w{};
        PrefGetWindow(PREF, &w);
        return w;
    }
    static void ExpectRect(const FrameRect &got, const FrameRect &want) {
        EXPECT_FLOAT_EQ(got.x0, want.x0);
        EXPECT_FLOAT_EQ(got.y0, want.y0);
        EXPECT_FLOAT_EQ(got.x1, want.x1);
        EXPECT_FLOAT_EQ(got.y1, want.y1);
    }
    // One frame of the game: a tick, then layout.
    void Frame() {
        const FrameMsgTick tick{0.016f, 0.016f};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
        Update();
    }
    FrameId screen = 0, window = 0;
};

TEST_F(UiCtlPlaceTest, AnEditorWaitsTickByTickUntilItsWindowHasASize) {
    const FrameId editor = Edit();
    Update();
    EXPECT_TRUE(FrameTestStyles(editor, FRAME_STYLE_POPUP));
    const FrameRect before = FrameGetFrameRect(editor);
    // The editor has nothing to follow yet, so its own width is still zero.
    EXPECT_EQ(before.x1 - before.x0, 0.0f);
    Frame();  // still no size
    FrameSetRect(window, {100, 200}, {300, 150});
    // Within a frame the tick comes before the layout, so the second frame's tick is the first one
    // to follow a layout of the new rectangle.
    Frame();
    Frame();
    ExpectRect(FrameGetFrameRect(editor), FrameGetFrameRect(window));
}

TEST_F(UiCtlPlaceTest, ArrowKeysMoveTheWindowOnePixelAndStoreItAtOnce) {
    FrameSetRect(window, {20, 30}, {300, 150});
    Update();
    const FrameId editor = Edit();
    Update();
    const float px = FrameGetPixelSize();
    struct Case {
        uint32_t key;
        float dx, dy;
    };
    // The four steps go round in a square and end where they began. Each case still measures from
    // the window's current rectangle, so it doesn't depend on that.
    const Case cases[] = {{CTL_KEY_RIGHT, px, 0}, {CTL_KEY_UP, 0, px}, {CTL_KEY_LEFT, -px, 0}, {CTL_KEY_DOWN, 0, -px}};
    for (const Case &c : cases) {
        const FrameRect start = FrameGetFrameRect(window);
        Key(editor, FRAME_MSG_KEY_DOWN, c.key);
        // Stored before any layout runs.
        FramePosition position{};
        // Applying the stored record to the window makes the comparison below check what was
        // saved, not just where the key moved the window.
        PrefWindowToPlacement(Stored(), &position);
        FrameSetPosition(window, &position);
        Frame();
        ExpectRect(FrameGetFrameRect(window), {start.x0 + c.dx, start.y0 + c.dy, start.x1 + c.dx, start.y1 + c.dy});
        ExpectRect(FrameGetFrameRect(editor), FrameGetFrameRect(window));
    }
}

TEST_F(UiCtlPlaceTest, DraggingAHandleKeepsTheEdgesItDoesNotMove) {
    FrameSetRect(window, {100, 200}, {300, 150});
    // The zero height means no preference, so the dragged height of 100 stands in each case.
    FrameTestGetBox(window).preferred = {120, 0};  // the window wants 120 wide at most
    Update();
    const FrameId editor = Edit();
    Update();
    struct Case {
        int32_t element;
        FrameRect want;  // the window after the editor became 150..400 x 200..300
    };
    // The left handles keep the right edge: 150 + 250 - 120 = 280, giving 280 to 400. The right
    // and bottom handles keep the left edge at 150, giving 150 to 270.
    const Case cases[] = {
        {FRAME_HIT_LEFT, {280, 200, 400, 300}},
        {FRAME_HIT_RIGHT, {150, 200, 270, 300}},
        {FRAME_HIT_TOP_LEFT, {280, 200, 400, 300}},
        {FRAME_HIT_BOTTOM, {150, 200, 270, 300}},
    };
    for (const Case &c : cases) {
        // The press has to come first, because the editor ignores moves while no element is being
        // dragged. The release at the end clears the element, so the next press counts as a new
        // drag.
        const FrameMsgNonClient press{0, 0, c.element, c.element};
        Send(editor, FRAME_MSG_NONCLIENT, &press);
        const FrameMsgMoved moved{150, 200, 250, 100, 800, 600};
        Send(editor, FRAME_MSG_MOVED, &moved);
        Send(editor, FRAME_MSG_RESIZE_END, nullptr);
        const FrameMsgNonClient release{0, 0, FRAME_HIT_MISS, c.element};
        Send(editor, FRAME_MSG_NONCLIENT, &release);
        Frame();
        ExpectRect(FrameGetFrameRect(window), c.want);
        FramePosition stored{};
        PrefWindowToPlacement(Stored(), &stored);
        FramePosition now{};
        FrameGetPosition(window, &now);
        // The flags are compared as well as coordinates, since the same numbers under other
        // anchors would describe a different placement.
        EXPECT_EQ(stored.flags, now.flags);
        EXPECT_FLOAT_EQ(stored.x0, now.x0);
        EXPECT_FLOAT_EQ(stored.y1, now.y1);
    }
    // The press gave the editor the focus, and the release does not take it away.
    EXPECT_TRUE(FrameHasFocus(editor));
}

TEST_F(UiCtlPlaceTest, EditorsShowHideAndCloseTogether) {
    FrameSetRect(window, {100, 200}, {300, 150});
    Update();
    const FrameId editor = Edit();
    const uint32_t hide = 0, show = 1;
    // The message points at a 32-bit value, so the variable must have exactly that width.
    FrameBroadcastMsg(UI_CTL_PLACE_MSG_SHOW_ALL, &hide, nullptr);
    EXPECT_FALSE(FrameIsShown(editor));
    FrameBroadcastMsg(UI_CTL_PLACE_MSG_SHOW_ALL, &show, nullptr);
    EXPECT_TRUE(FrameIsShown(editor));
    FrameBroadcastMsg(UI_CTL_PLACE_MSG_CLOSE_ALL, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(editor));
}

TEST_F(UiCtlPlaceTest, TheFocusedEditorOutlinesItsEightHandles) {
    FrameSetRect(window, {20, 30}, {300, 150});
    Update();
    const FrameId editor = Edit();
    Frame();
    // Returns the bounds in the order the models were added: the outline first, then the handles
    // by element number.
    auto outlines = [&] {
        const HGrModel *models = nullptr;
        const uint32_t count = FrameContentGetModels(editor, UI_CTL_PLACE_LAYER_OUTLINE, &models);
        std::vector<FrameRect> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(FrameTestModelBounds(models[i]));
        return out;
    };
    ASSERT_EQ(outlines().size(), 1u);
    FrameSetFocus(editor);
    // The focus only marks the editor for redrawing, so a frame must run before the models are
    // read again.
    Frame();
    const std::vector<FrameRect> focused = outlines();
    // One outline and eight handles.
    ASSERT_EQ(focused.size(), 9u);
    // Top-left handle first, centred on the corner; the middle of the left
    // edge last.
    ExpectRect(focused[1], {-4, 146, 4, 154});
    // The rectangles are in the editor's own coordinates, so the window's position at (20, 30)
    // does not show. The left edge is 150 high, so its middle is at 75 and the handle runs from 71
    // to 79.
    ExpectRect(focused[8], {-4, 71, 4, 79});
}

}  // namespace
