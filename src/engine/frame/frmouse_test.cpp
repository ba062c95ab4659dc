/*
 * Drives the mouse handlers with made-up events and compares the order of the messages that frames
 * receive. The fixture hooks the test frame class and turns messages into short strings in one
 * log, which Take returns and empties. A test creates frames with Make, sends events with Move,
 * Down and Up, and compares the log. Button states are passed by hand and must match the presses
 * and releases made so far, as nothing here tracks them.
 */
#include "engine/frame/frmouse.h"

#include "engine/frame/frkey.h"

#include "engine/event/evtapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"

#include <string>

namespace {

// Frames log their mouse messages as "<frame>:<what>", with the over word
// for presses, moves and releases ("A:down", "A:move0", "A:up1", ...).
class FrameMouseTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The hook serves every frame made with this class, so the frame id in the header tells
        // whose message it is.
        FrameTestGetClass(0).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *) {
            const std::string n = Name(hdr->frameId);
            const auto *m = static_cast<const FrameMsgMouse *>(msg);
            switch (hdr->msgId) {
            case FRAME_MSG_MOUSE_DOWN:
                log.push_back(n + ":down" + (m->flag ? "2" : ""));
                break;
            case FRAME_MSG_MOUSE_MOVE:
                log.push_back(n + ":move" + std::to_string(m->over));
                break;
            case FRAME_MSG_MOUSE_UP:
                log.push_back(n + ":up" + std::to_string(m->over));
                break;
            case FRAME_MSG_MOUSE_WHEEL:
                // The wheel distance travels in the unsigned button field, and the cast brings its
                // sign back, so that -120 logs as such.
                log.push_back(n + ":wheel" + std::to_string(int32_t(m->button)));
                break;
            case FRAME_MSG_KEY_DOWN:
                log.push_back(n + ":key" + std::to_string(static_cast<const FrameMsgKey *>(msg)->code));
                break;
            case FRAME_MSG_KEY_UP:
                log.push_back(n + ":keyup" + std::to_string(static_cast<const FrameMsgKey *>(msg)->code));
                break;
            case FRAME_MSG_MOUSE_OVER:
                log.push_back(n + ":over" + std::to_string(FrameMsgValue(msg)));
                break;
            case FRAME_MSG_DROP_TARGET:
                log.push_back(n + ":target" + std::to_string(FrameMsgValue(msg)));
                break;
            case FRAME_MSG_DRAG_OVER: {
                const auto *d = static_cast<const FrameMsgDrag *>(msg);
                log.push_back(n + ":dragover");
                // Only the chosen frame answers yes. Others leave the value at the 0 that the
                // mouse code stored before asking.
                if (acceptor == hdr->frameId)
                    *d->acceptOut = 1;
                break;
            }
            case FRAME_MSG_DROP:
                log.push_back(n + ":drop");
                break;
            case FRAME_MSG_DRAG_END:
                log.push_back(n + ":end" + std::to_string(static_cast<const FrameMsgDrag *>(msg)->accept));
                break;
            case FRAME_MSG_CHILD_NOTIFY:
                // The notification arrives at the parent, so the log names the child that was
                // clicked and not the receiver.
                if (static_cast<const FrameMsgNotify *>(msg)->notifyCode == FRAME_NOTIFY_CLICK)
                    log.push_back(Name(static_cast<const FrameMsgNotify *>(msg)->childId) + ":click");
                break;
            default:
                break;
            }
            // Passing the message on keeps the normal handling of the test class in place while
            // the log listens.
            return FRAME_TEST_PASS;
        };
    }
    // Frames made at the top go under a screen-sized panel that hears the
    // click notifications and is never hit itself.
    FrameId Make(const char *name, FrameId parent, FrameRect r, uint32_t styles = 0) {
        if (!parent) {
            if (!panel) {
                panel = FrameCreate(0, 0, 0, g_frameTestProcs[0], 0, nullptr);
                FrameSetRect(panel, {0, 0}, {1024, 768});
                // Clears all mouse flags, so hit tests that require a flag pass over the panel and
                // empty space counts as no frame.
                FrameSetMouseFlags(panel, 0, ~0u);
            }
            parent = panel;
        }
        const FrameId f = FrameCreate(parent, styles, 0, g_frameTestProcs[0], 0, nullptr);
        FrameSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        names[f] = name;
        // The new rectangle has to be laid out before an event is sent, because hit tests and
        // client positions depend on it.
        FrameLayoutUpdate();
        return f;
    }
    std::string Name(FrameId id) {
        auto it = names.find(id);
        // Frames without a given name, such as the panel, show up in the log as their number.
        return it == names.end() ? std::to_string(id) : it->second;
    }
    // Sends a mouse event at UI position (x, y) of the 1024 x 768 root.
    static void Mouse(uint32_t eventId, float x, float y, uint32_t button, uint32_t buttonState, uint32_t flags = 0) {
        // Positions are scaled to the 0..1 range of the event layer: x 256 becomes 0.25.
        const FrameMouseEvent e{button, flags, x / 1024, y / 768, buttonState, 0};
        uint32_t stop = 0;
        EventInfo info{EVENT_FLAG_LIVE, eventId, sizeof(e), &stop, nullptr};
        // Calls the handler directly, bypassing the event queue, so the messages are in the log
        // when this returns.
        FrameMouseHandler(eventId)(&info, &e);
    }
    static void Move(float x, float y, uint32_t buttons = 0) { Mouse(EVENT_MOUSE_MOVE, x, y, 0, buttons); }
    static void Down(float x, float y, uint32_t button, uint32_t buttons, uint32_t flags = 0) {
        Mouse(EVENT_BUTTON_DOWN, x, y, button, buttons, flags);
    }
    static void Up(float x, float y, uint32_t button, uint32_t buttons) { Mouse(EVENT_BUTTON_UP, x, y, button, buttons); }
    // Swapping empties the log, so the next comparison sees only newer messages.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    using L = std::vector<std::string>;
    std::map<FrameId, std::string> names;
    std::vector<std::string> log;
    FrameId acceptor = 0;
    FrameId panel = 0;
};

TEST_F(FrameMouseTest, PressedButtonsStayWithTheFrameTheyWentDownOn) {
    Make("A", 0, {0, 0, 100, 100});
    Make("B", 0, {200, 0, 300, 100});
    Move(50, 50);
    EXPECT_EQ(Take(), (L{"A:over1", "A:move1"}));
    Down(50, 50, 0, 1);
    // B lies under the mouse, but A holds button 0 and gets the move with over 0. B hears nothing
    // until both buttons are up.
    Move(250, 50, 1);
    Down(250, 50, 1, 3);  // a second button goes to the frame holding the first
    Up(250, 50, 0, 2);
    Up(250, 50, 1, 0);
    EXPECT_EQ(Take(), (L{"A:down", "A:click", "A:move0", "A:down", "A:click", "A:up0", "A:up0"}));
    // The first move with no button held lets the hover catch up, so A loses it before B gains it.
    Move(250, 50);
    EXPECT_EQ(Take(), (L{"A:over0", "B:over1", "B:move1"}));
    // A double click is a second press whose flag is 1.
    Down(250, 50, 0, 1, 1);
    EXPECT_EQ(Take(), (L{"B:down2", "B:click"}));
    Up(250, 50, 0, 0);
    EXPECT_EQ(Take(), (L{"B:up1"}));
}

TEST_F(FrameMouseTest, FlagsModalFramesAndDisabledFramesDecideWhoIsHit) {
    const FrameId below = Make("Below", 0, {0, 0, 100, 100});
    const FrameId above = Make("Above", 0, {0, 0, 100, 100});
    // Adds button 1 to the default flags. The frame above has only button 0 and hover, so a press
    // of button 1 does not stop there.
    FrameSetMouseFlags(below, FRAME_MOUSE_BUTTON1, 0);
    // Button 1 passes through the default frame above to the one that takes it.
    Down(50, 50, 1, 2);
    Up(50, 50, 1, 0);
    EXPECT_EQ(Take(), (L{"Below:over1", "Below:down", "Below:click", "Below:up1"}));
    // Wheel turns only reach frames that ask for them, and not when disabled.
    Mouse(EVENT_WHEEL, 50, 50, uint32_t(-120), 0);
    // The turn sent before this line found no frame with the wheel flag and leaves nothing in the
    // log. The one after the frame is disabled leaves nothing either, so one entry remains.
    FrameSetMouseFlags(above, FRAME_MOUSE_WHEEL, 0);
    Mouse(EVENT_WHEEL, 50, 50, uint32_t(-120), 0);
    FrameEnable(above, 0);
    Mouse(EVENT_WHEEL, 50, 50, 120, 0);
    EXPECT_EQ(Take(), (L{"Above:wheel-120"}));
    FrameEnable(above, 1);
    // A modal frame keeps everything drawn before it from the mouse.
    Make("Modal", 0, {500, 500, 600, 600}, FRAME_STYLE_MODAL);
    // The point lies outside the modal frame, yet the search stops there. The press finds no frame
    // and merely takes the hover away from Below.
    Down(50, 50, 0, 1);
    Up(50, 50, 0, 0);
    EXPECT_EQ(Take(), (L{"Below:over0"}));
    // Buttons 3 and 4 are keys 110 and 111.
    const FrameId modal = FrameGetRelation(panel, FRAME_RELATION_LAST_CHILD, 0);
    // The keys are registered to the modal frame, so the log shows that these buttons take the key
    // path whatever lies under the mouse.
    FrameRegisterKey(modal, 110, 0);
    FrameRegisterKey(modal, 111, 0);
    Down(50, 50, 3, 8);
    Up(50, 50, 3, 0);
    Down(50, 50, 4, 16);
    EXPECT_EQ(Take(), (L{"Modal:key110", "Modal:keyup110", "Modal:key111"}));
}

TEST_F(FrameMouseTest, DisablingOrHidingTheFramesUnderTheMouseReleasesThem) {
    const FrameId below = Make("Below", 0, {0, 0, 100, 100});
    const FrameId above = Make("Above", 0, {0, 0, 100, 100});
    (void)below;
    // No move came before, so the press itself must set the hover to the topmost frame.
    Down(50, 50, 0, 1);
    Take();
    FrameEnable(above, 0);  // its held button comes up at once
    EXPECT_EQ(Take(), (L{"Above:up0", "Above:over0"}));
    FrameEnable(above, 1);
    Move(50, 50);
    Take();
    FrameTestRecorder recorder({FRAME_MSG_MOUSE_OVER_CHANGED});
    FrameShow(above, 0);
    // Hiding only marks a hit test as due. This step replays the last position, and the hover
    // passes to the frame that is now on top.
    FrameMouseRenderStep();
    EXPECT_EQ(Take(), (L{"Above:over0", "Below:over1", "Below:move1"}));
    // The hover went from one frame straight to the other, so there is one notice for the change
    // and not one for losing and one for gaining.
    ASSERT_EQ(recorder.notices.size(), 1u);
}

TEST_F(FrameMouseTest, EphemeralFramesCloseOnPressesElsewhere) {
    const FrameId parent = Make("Parent", 0, {0, 0, 400, 400});
    const FrameId other = Make("Other", 0, {500, 0, 600, 100});
    (void)other;
    struct Case {
        const char *name;
        float x, y;
        bool survives;
    } cases[] = {
        {"inside it", 60, 60, true},
        {"on its parent", 300, 300, true},
        {"on another frame", 550, 50, false},
        {"on empty space", 800, 700, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new menu for each case, since the press may have closed the last one; survivors are
        // destroyed at the end of the turn.
        const FrameId menu = Make("Menu", parent, {50, 50, 100, 100}, FRAME_STYLE_EPHEMERAL);
        Down(c.x, c.y, 0, 1);
        Up(c.x, c.y, 0, 0);
        EXPECT_EQ(bool(FrameIsValid(menu)), c.survives);
        if (FrameIsValid(menu))
            FrameDestroy(menu);
    }
    // A second unrelated ephemeral frame closes the first; Escape closes it.
    const FrameId first = Make("First", 0, {0, 0, 10, 10}, FRAME_STYLE_EPHEMERAL);
    // Sub lies inside First, so opening it must leave First open. Second lies outside both, and
    // First then goes with Sub as its child.
    const FrameId sub = Make("Sub", first, {0, 0, 5, 5}, FRAME_STYLE_EPHEMERAL);
    EXPECT_TRUE(FrameIsValid(first));
    const FrameId second = Make("Second", 0, {20, 0, 30, 10}, FRAME_STYLE_EPHEMERAL);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_FALSE(FrameIsValid(sub));
    EXPECT_TRUE(FrameMouseCancelKey(9));
    EXPECT_FALSE(FrameIsValid(second));
    // Nothing is left to close, so the key is reported as not used.
    EXPECT_FALSE(FrameMouseCancelKey(9));
}

TEST_F(FrameMouseTest, DragAndDrop) {
    const FrameId source = Make("Src", 0, {0, 0, 100, 100});
    const FrameId target = Make("Dst", 0, {200, 0, 300, 100});
    // Without this flag a drag would not find the frame, as the default flags do not include it.
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP_TARGET, 0);
    struct Case {
        const char *name;
        uint32_t flags;
        bool accept;
        L afterRelease;
        L afterPress;
    } cases[] = {
        {"dropped at the release", 0, true, {"Dst:dragover", "Dst:drop", "Src:end1", "Dst:target0", "Src:up0"}, {}},
        {"refused", 0, false, {"Dst:dragover", "Src:end0", "Dst:target0", "Src:up0"}, {}},
        {"sticky: dropped at the next press", FRAME_DRAG_STICKY, true, {"Src:up0"},
         {"Dst:dragover", "Dst:drop", "Src:end1", "Dst:target0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        acceptor = c.accept ? target : 0;
        Move(50, 50);
        Down(50, 50, 0, 1);
        Take();
        const uint32_t data = 42;
        FrameDragBegin(source, 0, c.flags, 7, &data, sizeof(data));
        // Drops the messages from starting the drag and, after the move below, those of entering
        // the target, so the comparison covers the release alone.
        Take();
        Move(250, 50, 1);
        Take();
        // A plain drag ends here, before the source gets its button release, which is why its up
        // message comes last. A sticky drag goes on, and the release is all that is logged.
        Up(250, 50, 0, 0);
        EXPECT_EQ(Take(), c.afterRelease);
        if (!c.afterPress.empty()) {
            Down(250, 50, 0, 1);
            // The press drops the data and is used up, so no down or click message follows.
            EXPECT_EQ(Take(), c.afterPress);
            Up(250, 50, 0, 0);
        }
        Move(50, 50);
        Take();
    }
    // Escape ends a drag with accept 0.
    Down(50, 50, 0, 1);
    FrameDragBegin(source, 0, 0, 7, nullptr, 0);
    Move(250, 50, 1);
    Take();
    EXPECT_TRUE(FrameMouseCancelKey(9));
    // A cancelled drag does not ask the target again, so no dragover comes before the end message.
    EXPECT_EQ(Take(), (L{"Src:end0", "Dst:target0"}));
    // The source still holds button 0 after the cancel; this release frees its press node.
    Up(250, 50, 0, 0);
}

TEST_F(FrameMouseTest, InputStateEntriesCheckTheirArguments) {
    EXPECT_EQ(FrameIsButtonDown(0), 0);
    // Five is the first value past the last valid button. The death check looks for the assertion
    // text in the output of the dying process.
    EXPECT_DEATH(FrameIsButtonDown(5), "button < BUTTONS");
    EXPECT_DEATH(FrameIsKeyToggled(9), "No valid case for switch variable 'key'");
}

}  // namespace
