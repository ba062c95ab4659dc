// The input layer on a real window of wine's display-less driver: messages
// are posted to the window, pumped through the layer, and come back out of
// its queue as input records.
#include "base/os/osinput.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ime/imeinput.h"
#include "base/os/osmem.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Messages that GameProc swallows after the layer has seen them. Holding WM_CLOSE back from
// default processing keeps the window alive until the layer itself acts on the queued close, which
// the two close tests depend on.
bool IsInputMessage(UINT m) {
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m >= 0x8000 ||
           m == WM_ACTIVATE || m == WM_ACTIVATEAPP || m == WM_CLOSE || m == WM_SETFOCUS || m == WM_KILLFOCUS ||
           m == WM_MOUSELEAVE || m == WM_CAPTURECHANGED || m == WM_DEVICECHANGE || m == WM_MOVE || m == WM_SIZE ||
           m == WM_TIMER || (m >= WM_IME_STARTCOMPOSITION && m <= WM_IME_COMPOSITION) ||
           m == WM_IME_SETCONTEXT || m == WM_IME_NOTIFY;
}

// Gate for GameProc: while false, messages bypass the layer, so those of window creation and
// destruction leave no records in its queue.
bool s_listening;

// The game window's procedure: every message goes through the layer; input
// messages get no default processing (the game's own window procedure
// leaves closing and the system keys to the layer's records too).
LRESULT CALLBACK GameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // CreateWindowExW already calls this procedure before it returns, when the flag is still
    // false.
    if (!s_listening)
        return DefWindowProcW(window, message, wParam, lParam);
    int handled = OsInputPostMessage(window, message, wParam, lParam);
    if (handled || IsInputMessage(message))
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Builds the second parameter of a key message: repeat count 1 in the low word, scan code from bit
// 16, extended key in bit 24, previously down in bit 30. Scan 0x1D with extended set gives
// 0x011D0001. Callers add bit 29 (Alt held) and bit 31 (release) themselves.
LPARAM KeyParam(UINT scan, bool extended, bool repeat = false) {
    return LPARAM(1 | scan << 16 | (extended ? 1u << 24 : 0) | (repeat ? 1u << 30 : 0));
}

// Assert reporter that leaves by exception, so that EXPECT_THROW can observe a failed assert and
// the asserting function goes no further.
[[noreturn]] void Throw(const char *expr, const char *, int) {
    throw std::runtime_error(expr);
}

// Gives each test a fresh window and an empty layer queue. A test posts messages with Post, then
// collects the resulting records with Events.
class OsInputWinTest : public ::testing::Test {
protected:
    // The order matters: creation messages are pumped out first, then the layer is reset, and only
    // then does GameProc start feeding it.
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = GameProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KestruneInputTest";
        wc.style = CS_DBLCLKS;
        // The result is not checked because the class stays registered after the first test; later
        // registrations in the same process fail and the existing class is used.
        RegisterClassW(&wc);
        window = CreateWindowExW(0, L"KestruneInputTest", L"Kestrune", WS_OVERLAPPEDWINDOW, 40, 30, 320, 200,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        Pump();
        OsInputReset();
        s_listening = true;
    }
    // The flag goes down first so that the messages of DestroyWindow do not reach the layer. The
    // close tests have already destroyed the window, hence the IsWindow check. Removing the
    // reporter keeps Throw from leaking into the next test.
    void TearDown() override {
        s_listening = false;
        OsInputReset();
        if (IsWindow(window))
            DestroyWindow(window);
        ErrSetAssertReporter(nullptr);
    }

    // Dispatches until the thread has no waiting message or WM_QUIT arrives.
    static void Pump() {
        bool quit = false;
        while (OsInputPumpMessage(&quit) && !quit) {
        }
    }
    // A failed ASSERT_TRUE returns from this helper only; the calling test carries on with the
    // failure recorded.
    void Post(UINT message, WPARAM wParam, LPARAM lParam) { ASSERT_TRUE(PostMessageW(window, message, wParam, lParam)); }
    // The records of everything posted so far.
    static std::vector<OsInputEvent> Events() {
        // Posted messages wait in the thread's queue until dispatched, so they must be pumped
        // before the layer has anything to read.
        Pump();
        std::vector<OsInputEvent> out;
        OsInputEvent e{};
        while (OsInputGetEvent(&e))
            out.push_back(e);
        return out;
    }
    // Keeps the order of the records and drops the other types, since a real window also receives
    // messages that the test did not post.
    static std::vector<OsInputEvent> OfTypes(const std::vector<OsInputEvent> &all, std::initializer_list<uint32_t> types) {
        std::vector<OsInputEvent> out;
        for (const OsInputEvent &e : all)
            if (std::find(types.begin(), types.end(), e.type) != types.end())
                out.push_back(e);
        return out;
    }

    HWND window = nullptr;
};

}  // namespace

TEST_F(OsInputWinTest, KeysAreIdentifiedByTheirPlaceOnAUsKeyboard) {
    // The scan code and the extended bit decide the expected key; the virtual key alone would not,
    // as the two 'A' rows and the two VK_HOME rows show.
    struct Case {
        WPARAM vk;
        UINT scan;
        bool extended;
        uint32_t key;
    };
    const Case cases[] = {
        {'A', 0x1E, false, 65},
        {'A', 0x10, false, 81},  // an AZERTY keyboard's A is where the US Q is
        {VK_CONTROL, 0x1D, false, OS_KEY_CTRL},
        {VK_CONTROL, 0x1D, true, OS_KEY_RCTRL},
        {VK_MENU, 0x38, true, OS_KEY_RALT},
        {VK_SHIFT, 0x36, false, OS_KEY_SHIFT},
        {VK_HOME, 0x47, false, 102},  // the numeric pad's 7 without Num Lock
        {VK_HOME, 0x47, true, OS_KEY_HOME},
        {VK_RETURN, 0x1C, false, OS_KEY_ENTER},
        {VK_RETURN, 0x1C, true, OS_KEY_PAD_ENTER},
        {VK_DELETE, 0x53, false, OS_KEY_PAD_DECIMAL},
        {VK_DIVIDE, 0x35, true, OS_KEY_PAD_DIVIDE},
        {VK_OEM_3, 0x29, false, OS_KEY_GRAVE},
        {VK_F4, 0x3E, false, OS_KEY_F4},
        {VK_SNAPSHOT, 0x37, true, OS_KEY_PRINTSCREEN},
        {VK_LWIN, 0x5B, true, OS_KEY_OTHER},
    };
    for (const Case &c : cases) {
        Post(WM_KEYDOWN, c.vk, KeyParam(c.scan, c.extended));
        // 0xC0000000 sets bits 30 and 31: the key was down and is now released.
        Post(WM_KEYUP, c.vk, KeyParam(c.scan, c.extended, true) | LPARAM(0xC0000000));
    }
    auto events = OfTypes(Events(), {OS_INPUT_KEY_DOWN, OS_INPUT_KEY_UP});
    // Each case gives a down and an up, so case i owns records 2i and 2i + 1; the fatal check also
    // keeps those indexes in range.
    ASSERT_EQ(events.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[2 * i].type, OS_INPUT_KEY_DOWN);
        EXPECT_EQ(events[2 * i].value, cases[i].key);
        EXPECT_EQ(events[2 * i].flag, 0u);
        EXPECT_EQ(events[2 * i + 1].type, OS_INPUT_KEY_UP);
        EXPECT_EQ(events[2 * i + 1].value, cases[i].key);
    }
    // An auto-repeated key-down carries the repeat bit; a key the input
    // method took gives nothing.
    Post(WM_KEYDOWN, 'W', KeyParam(0x11, false, true));
    Post(WM_KEYDOWN, VK_PROCESSKEY, KeyParam(0x11, false));
    events = OfTypes(Events(), {OS_INPUT_KEY_DOWN, OS_INPUT_KEY_UP});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, uint32_t(OS_KEY_W));
    EXPECT_EQ(events[0].flag, OS_INPUT_REPEAT);
}

TEST_F(OsInputWinTest, AltEnterAndAltF4StayWithTheSystemButTheirKeyUpsArrive) {
    // Bit 29 says that Alt is held, as in a real system key message.
    Post(WM_SYSKEYDOWN, VK_RETURN, KeyParam(0x1C, false) | (1 << 29));
    // 0xE0000000 is bits 29, 30 and 31: Alt held, key previously down, key released.
    Post(WM_SYSKEYUP, VK_RETURN, KeyParam(0x1C, false) | LPARAM(0xE0000000));
    Post(WM_SYSKEYDOWN, VK_F4, KeyParam(0x3E, false) | (1 << 29));
    Post(WM_SYSKEYUP, VK_F4, KeyParam(0x3E, false) | LPARAM(0xE0000000));
    Post(WM_SYSKEYDOWN, 'X', KeyParam(0x2D, false) | (1 << 29));
    auto events = OfTypes(Events(), {OS_INPUT_KEY_DOWN, OS_INPUT_KEY_UP});
    // Five messages give three records: the two key-downs of Alt+Enter and Alt+F4 are missing,
    // while Alt+X arrives as an ordinary key-down.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, OS_INPUT_KEY_UP);
    EXPECT_EQ(events[0].value, uint32_t(OS_KEY_ENTER));
    EXPECT_EQ(events[1].type, OS_INPUT_KEY_UP);
    EXPECT_EQ(events[1].value, uint32_t(OS_KEY_F4));
    EXPECT_EQ(events[2].type, OS_INPUT_KEY_DOWN);
    EXPECT_EQ(events[2].value, 88u);
}

TEST_F(OsInputWinTest, ControlCharactersAndDeleteGiveNoCharacter) {
    Post(WM_CHAR, 'x', KeyParam(0x2D, false));
    Post(WM_CHAR, 8, KeyParam(0x0E, false));
    Post(WM_CHAR, 127, KeyParam(0x0E, false));
    Post(WM_SYSCHAR, 'y', KeyParam(0x15, false));
    Post(WM_CHAR, 0x00E9, KeyParam(0x03, false, true));
    Post(OS_MSG_IME_CHAR, 0x4E2D, 0);
    Post(OS_MSG_IME_CHAR, 27, 0);
    auto events = Events();
    // Of seven messages, backspace (8), delete (127), the Alt character 'y' and the input method's
    // escape (27) vanish; 'x', 0xE9 and 0x4E2D remain.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, OS_INPUT_CHAR);
    EXPECT_EQ(events[0].value, uint32_t('x'));
    EXPECT_EQ(events[1].value, 0xE9u);
    EXPECT_EQ(events[1].flag, OS_INPUT_REPEAT);
    EXPECT_EQ(events[2].type, OS_INPUT_IME_CHAR);
    EXPECT_EQ(events[2].value, 0x4E2Du);
}

TEST_F(OsInputWinTest, TheMouseIsCapturedWhileAnyButtonIsHeld) {
    Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    // The capture is taken while the layer handles the button message, so the records are
    // collected before GetCapture is asked.
    auto events = Events();
    EXPECT_EQ(GetCapture(), window);
    // A double-click comes out as a button-down with flag 1.
    Post(WM_RBUTTONDBLCLK, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(11, 21));
    // The left button goes up while the right one is still held, so the capture must survive this
    // release.
    Post(WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(12, 22));
    auto more = Events();
    events.insert(events.end(), more.begin(), more.end());
    EXPECT_EQ(GetCapture(), window);
    Post(WM_RBUTTONUP, 0, MAKELPARAM(13, 23));
    Post(WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2), MAKELPARAM(1, 2));
    Post(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), MAKELPARAM(1, 2));
    more = Events();
    events.insert(events.end(), more.begin(), more.end());
    EXPECT_EQ(GetCapture(), nullptr);
    // Capture-lost records are let through on purpose: the expected list has none, which proves
    // that the layer's own release after the last button is not reported as a loss.
    events = OfTypes(events, {OS_INPUT_BUTTON_DOWN, OS_INPUT_BUTTON_UP, OS_INPUT_CAPTURE_LOST});
    struct Want {
        uint32_t type;
        int32_t x, y;
        uint32_t button, flag;
    };
    const Want want[] = {
        {OS_INPUT_BUTTON_DOWN, 10, 20, OS_BUTTON_LEFT, 0}, {OS_INPUT_BUTTON_DOWN, 11, 21, OS_BUTTON_RIGHT, 1},
        {OS_INPUT_BUTTON_UP, 12, 22, OS_BUTTON_LEFT, 0},   {OS_INPUT_BUTTON_UP, 13, 23, OS_BUTTON_RIGHT, 0},
        {OS_INPUT_BUTTON_DOWN, 1, 2, OS_BUTTON_X2, 0},     {OS_INPUT_BUTTON_UP, 1, 2, OS_BUTTON_X2, 0},
    };
    ASSERT_EQ(events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, want[i].type);
        EXPECT_EQ(events[i].x, want[i].x);
        EXPECT_EQ(events[i].y, want[i].y);
        EXPECT_EQ(events[i].value, want[i].button);
        EXPECT_EQ(events[i].flag, want[i].flag);
    }

    // Losing the capture while a button is held gives one capture-lost record.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Events();
    ASSERT_EQ(GetCapture(), window);
    ReleaseCapture();  // the system sends WM_CAPTURECHANGED
    // ReleaseCapture has already delivered one such message directly to GameProc; this second one
    // must not add another record.
    Post(WM_CAPTURECHANGED, 0, 0);
    events = OfTypes(Events(), {OS_INPUT_CAPTURE_LOST});
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(OsInputWinTest, WindowDeviceAndPointerMessages) {
    POINT screen{100, 90};
    POINT client = screen;
    // A wheel message carries screen coordinates, unlike the other mouse messages, and its record
    // is expected in client coordinates.
    ASSERT_TRUE(ScreenToClient(window, &client));
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        uint32_t type;
        int32_t x, y;
        uint32_t value;
    };
    // Negative values check sign extension from 16 bits: an x of -8 travels as 0xFFF8, and a wheel
    // step of -120 as 0xFF88 in the high word.
    const Case cases[] = {
        {WM_MOVE, 0, MAKELPARAM(-8, 20), OS_INPUT_WINDOW_MOVED, -8, 20, 0},
        {WM_SIZE, 0, MAKELPARAM(640, 480), OS_INPUT_WINDOW_SIZE, 640, 480, 0},
        {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0, OS_INPUT_WINDOW_ACTIVATE, 0, 0, 1},
        {WM_ACTIVATE, WA_INACTIVE, 0, OS_INPUT_WINDOW_ACTIVATE, 0, 0, 0},
        {WM_ACTIVATEAPP, 1, 0, OS_INPUT_APP_ACTIVATE, 0, 0, 1},
        {WM_TIMER, 1, 0, OS_INPUT_TIMER, 0, 0, 0},
        {WM_DEVICECHANGE, 0x8000, 0, OS_INPUT_DEVICE_CHANGE, 0, 0, 1},
        {WM_DEVICECHANGE, 0x0007, 0, 0, 0, 0, 0},  // no record
        {WM_DEVICECHANGE, 0x8004, 0, OS_INPUT_DEVICE_CHANGE, 0, 0, 0},
        {OS_MSG_DEVICE_0, 0, 0, OS_INPUT_DEVICE_MSG_0, 0, 0, 0},
        {OS_MSG_DEVICE_1, 0, 0, OS_INPUT_DEVICE_MSG_1, 0, 0, 0},
        {WM_MOUSEMOVE, 0, MAKELPARAM(30, 40), OS_INPUT_MOUSE_MOVE, 30, 40, 0},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), MAKELPARAM(screen.x, screen.y), OS_INPUT_WHEEL, client.x, client.y,
         uint32_t(-120)},
        {WM_MOUSELEAVE, 0, 0, OS_INPUT_MOUSE_LEAVE, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // A sent message reaches GameProc at once and would overtake posted ones still waiting, so
        // those are pumped first to keep the records in table order.
        if (c.message == WM_DEVICECHANGE) {
            // Device notices carry a pointer and are sent, not posted.
            Pump();
            SendMessageW(window, c.message, c.wParam, c.lParam);
        } else {
            Post(c.message, c.wParam, c.lParam);
        }
    }
    auto events = Events();
    std::vector<Case> want;
    for (const Case &c : cases)
        if (c.type)
            want.push_back(c);
    // The records are not filtered here, so a stray one, such as from the device change with type
    // 0, fails the count.
    ASSERT_EQ(events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, want[i].type);
        EXPECT_EQ(events[i].x, want[i].x);
        EXPECT_EQ(events[i].y, want[i].y);
        EXPECT_EQ(events[i].value, want[i].value);
    }
}

TEST_F(OsInputWinTest, AnUnreadQueueIsTrimmedAndAClosePendingInItStillClosesTheWindow) {
    Post(WM_KEYDOWN, 'A', KeyParam(0x1E, false));
    Post(WM_CLOSE, 0, 0);
    Pump();
    // The key 'A' and the close are marked by this first call. The second leaves the window
    // standing and also meets the newer 'B', and the third drops the two old records, which
    // destroys the window.
    OsInputCompact(window);  // marks the two records
    Post(WM_KEYDOWN, 'B', KeyParam(0x30, false));
    Pump();
    OsInputCompact(window);
    EXPECT_TRUE(IsWindow(window));
    OsInputCompact(window);  // two compactions later the unread close is dropped
    EXPECT_FALSE(IsWindow(window));
    // What is left: the later key (and the closing window's own messages).
    auto keys = OfTypes(Events(), {OS_INPUT_KEY_DOWN});
    ASSERT_EQ(keys.size(), 1u);
    // 66 is 'B', queued one compaction later than the dropped records.
    EXPECT_EQ(keys[0].value, 66u);
}

TEST_F(OsInputWinTest, AReadCloseDestroysTheWindow) {
    Post(WM_CLOSE, 0, 0);
    // Reading the close destroys the window inside the layer and yields no event to the caller.
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(OsInputWinTest, TheInputMethodsRecordsAreQueuedInOrder) {
    ImeInit();
    ImeAttachWindow(window);
    Post(WM_CHAR, 'q', KeyParam(0x10, false));
    // Placed between two characters to show that the input method's record takes its turn in the
    // same queue.
    Post(WM_IME_ENDCOMPOSITION, 0, 0);
    Post(WM_CHAR, 'r', KeyParam(0x13, false));
    auto events = Events();
    // Runs before the fatal checks, which would otherwise return from the test and skip it.
    ImeShutdown(window);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, OS_INPUT_CHAR);
    EXPECT_EQ(events[1].type, OS_INPUT_IME_COMPOSITION);
    ImeCompositionView view{};
    ASSERT_TRUE(ImeReadCompositionBlock(events[1].data, &view));
    EXPECT_EQ(view.composing, 0u);
    // Once read, the event's block belongs to the reader, who frees it after the last use.
    MemFree(events[1].data);
    EXPECT_EQ(events[2].value, uint32_t('r'));
}

TEST_F(OsInputWinTest, KeyQueriesAndNames) {
    EXPECT_FALSE(OsInputIsKeyDownAsync(OS_KEY_SPACE));
    EXPECT_FALSE(OsInputIsKeyDown(OS_KEY_SHIFT));
    EXPECT_EQ(OsInputKeyToChar(OS_KEY_A), uint32_t('A'));
    EXPECT_EQ(OsInputKeyToChar(OS_KEY_SLASH), uint32_t('/'));
    EXPECT_EQ(OsInputKeyToChar(OS_KEY_COMMA), uint32_t(','));
    EXPECT_EQ(OsInputKeyToChar(OS_KEY_OTHER), 0u);
    // Installed after the accepted queries. Each of the three functions takes only certain keys
    // and asserts on others: OsInputIsKeyDown accepts Shift but not Ctrl, and
    // OsInputIsKeyDownAsync accepts Space but not A.
    ErrSetAssertReporter(Throw);
    EXPECT_THROW(OsInputIsKeyDownAsync(OS_KEY_A), std::runtime_error);
    EXPECT_THROW(OsInputIsKeyDown(OS_KEY_CTRL), std::runtime_error);
    EXPECT_THROW(OsInputIsKeyToggled(OS_KEY_SHIFT), std::runtime_error);
}

TEST_F(OsInputWinTest, RelativeMovesAreMeasuredFromTheClipCentreAndTheCursorPutBack) {
    RECT clip{};
    // With no clipping set, this returns the whole screen, so the centre is defined either way.
    ASSERT_TRUE(GetClipCursor(&clip));
    POINT before{};
    ASSERT_TRUE(GetCursorPos(&before));
    POINT basis{(clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2};
    ASSERT_TRUE(OsInputSetRelativeMouse());
    POINT at{};
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, basis.x);
    EXPECT_EQ(at.y, basis.y);
    POINT moved{25, 35};
    POINT screen = moved;
    ASSERT_TRUE(ClientToScreen(window, &screen));
    Post(WM_MOUSEMOVE, 0, MAKELPARAM(moved.x, moved.y));
    auto events = OfTypes(Events(), {OS_INPUT_MOUSE_MOVE});
    ASSERT_FALSE(events.empty());
    // The record holds the offset from the centre, not a position: a cursor at screen (69, 95)
    // with the centre at (512, 384) would give (-443, -289).
    EXPECT_EQ(events[0].x, screen.x - basis.x);
    EXPECT_EQ(events[0].y, screen.y - basis.y);
    // The cursor is back at the centre after the move, so the next offset starts from the same
    // point.
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, basis.x);
    EXPECT_EQ(at.y, basis.y);
    OsInputClearRelativeMouse();
    // Leaving relative mode restores the position the cursor had before it was entered.
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, before.x);
    EXPECT_EQ(at.y, before.y);
}
