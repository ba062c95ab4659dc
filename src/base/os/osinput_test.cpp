/*
 * Checks the input code with hand-made SDL events, without opening a window. The first group calls
 * OsInputTranslate directly on a local state, so each test controls what earlier events left
 * behind. The OsInputQueueTest group goes through the shared queue, live keys and callbacks, which
 * the fixture resets before and after each test.
 */
#include "base/os/osinput.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Fills only the fields that the translation and the live key table read; the rest stays zero.
SDL_Event Key(bool down, SDL_Scancode scancode, uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    return e;
}

// One click by default; pass 2 to get a press that counts as a double click.
SDL_Event Button(bool down, uint8_t button, int x, int y, uint8_t clicks = 1) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = clicks;
    return e;
}

SDL_Event Window(uint8_t what, int d1 = 0, int d2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.data1 = d1;
    e.window.data2 = d2;
    return e;
}

// Gives the translation the same room as OsInputGetEvent does and returns just the records
// written, so the tests can check their number.
std::vector<OsInputEvent> Translate(OsInputTranslator *state, const SDL_Event &e) {
    OsInputEvent out[OS_INPUT_MAX_PER_EVENT];
    uint32_t n = OsInputTranslate(state, e, out, OS_INPUT_MAX_PER_EVENT);
    return std::vector<OsInputEvent>(out, out + n);
}

// The expected codes are plain numbers rather than OS_KEY names, so renumbering a constant makes
// the test fail. The left GUI key and F13 are not in the table and give 116.
TEST(OsInput, KeyCodesByPosition) {
    struct Case {
        SDL_Scancode scancode;
        uint32_t key;
    } cases[] = {
        {SDL_SCANCODE_LALT, 0},   {SDL_SCANCODE_RSHIFT, 2},  {SDL_SCANCODE_APOSTROPHE, 3},
        {SDL_SCANCODE_CAPSLOCK, 5}, {SDL_SCANCODE_ESCAPE, 9}, {SDL_SCANCODE_PRINTSCREEN, 16},
        {SDL_SCANCODE_GRAVE, 17}, {SDL_SCANCODE_DELETE, 19}, {SDL_SCANCODE_RETURN, 20},
        {SDL_SCANCODE_PAGEUP, 27}, {SDL_SCANCODE_UP, 31},    {SDL_SCANCODE_F1, 32},
        {SDL_SCANCODE_F12, 43},   {SDL_SCANCODE_0, 48},      {SDL_SCANCODE_1, 49},
        {SDL_SCANCODE_A, 65},     {SDL_SCANCODE_Z, 90},      {SDL_SCANCODE_KP_PLUS, 91},
        {SDL_SCANCODE_KP_PERIOD, 92}, {SDL_SCANCODE_KP_DIVIDE, 93}, {SDL_SCANCODE_KP_0, 95},
        {SDL_SCANCODE_KP_9, 104}, {SDL_SCANCODE_KP_ENTER, 105}, {SDL_SCANCODE_KP_MINUS, 106},
        {SDL_SCANCODE_LANG1, 112}, {SDL_SCANCODE_LANG2, 113}, {SDL_SCANCODE_RALT, 114},
        {SDL_SCANCODE_RCTRL, 115}, {SDL_SCANCODE_LGUI, 116}, {SDL_SCANCODE_F13, 116},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OsInputKeyFromScancode(c.scancode), c.key) << int(c.scancode);
    // The key where a French keyboard has A is Q on a US keyboard: the code follows the place.
    OsInputTranslator state{};
    auto events = Translate(&state, Key(true, SDL_SCANCODE_Q));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, 81u);
}

TEST(OsInput, KeysRepeatAndSystemChords) {
    OsInputTranslator state{};
    auto first = Translate(&state, Key(true, SDL_SCANCODE_W));
    auto again = Translate(&state, Key(true, SDL_SCANCODE_W, 0, true));
    auto up = Translate(&state, Key(false, SDL_SCANCODE_W));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].type, OS_INPUT_KEY_DOWN);
    // The first press must not carry the repeat bit; the second event does, because SDL marked it
    // as repeated.
    EXPECT_EQ(first[0].flag, 0u);
    EXPECT_EQ(again[0].flag, OS_INPUT_REPEAT);
    EXPECT_EQ(up[0].type, OS_INPUT_KEY_UP);

    // Either Alt key holds back the key-down of Enter and F4. The key-up still arrives, and Enter
    // without Alt is an ordinary key.
    EXPECT_TRUE(Translate(&state, Key(true, SDL_SCANCODE_RETURN, KMOD_LALT)).empty());
    EXPECT_TRUE(Translate(&state, Key(true, SDL_SCANCODE_F4, KMOD_RALT)).empty());
    auto altEnterUp = Translate(&state, Key(false, SDL_SCANCODE_RETURN, KMOD_LALT));
    ASSERT_EQ(altEnterUp.size(), 1u);
    EXPECT_EQ(altEnterUp[0].value, uint32_t(OS_KEY_ENTER));
    EXPECT_EQ(Translate(&state, Key(true, SDL_SCANCODE_RETURN)).size(), 1u);
}

TEST(OsInput, TextDropsControlCharacters) {
    OsInputTranslator state{};
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Mixes a plain letter, two control characters, a two-byte character and a four-byte one, to
    // cover both the filter and the decoder.
    strcpy(e.text.text, "a\x7f\x1b\xc3\xa9\xf0\x9f\x98\x80");
    auto events = Translate(&state, e);
    // The control characters vanish, and the four-byte character counts twice as a surrogate pair:
    // 1 + 1 + 2 = 4.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].value, u'a');
    EXPECT_EQ(events[1].value, 0xE9u);
    EXPECT_EQ(events[2].value, 0xD83Du);
    EXPECT_EQ(events[3].value, 0xDE00u);
    for (const auto &ev : events)
        EXPECT_EQ(ev.type, OS_INPUT_CHAR);
}

TEST(OsInput, ButtonsCaptureAndCaptureLoss) {
    OsInputTranslator state{};
    auto down = Translate(&state, Button(true, SDL_BUTTON_LEFT, 10, 20));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].type, OS_INPUT_BUTTON_DOWN);
    EXPECT_EQ(down[0].x, 10);
    EXPECT_EQ(down[0].y, 20);
    EXPECT_EQ(down[0].value, 0u);
    EXPECT_EQ(Translate(&state, Button(true, SDL_BUTTON_X2, 1, 1, 2))[0].value, 4u);
    EXPECT_EQ(Translate(&state, Button(true, SDL_BUTTON_RIGHT, 1, 1, 2))[0].flag, 1u);
    // Left, right and X2 have the codes 0, 2 and 4, so their bits add up to 0b10101.
    EXPECT_EQ(state.heldButtons, 0b10101u);

    // With buttons held, the capture loss has to come ahead of the three records that any loss of
    // focus makes.
    auto lost = Translate(&state, Window(SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_EQ(lost.size(), 4u);
    EXPECT_EQ(lost[0].type, OS_INPUT_CAPTURE_LOST);
    EXPECT_EQ(lost[1].type, OS_INPUT_WINDOW_ACTIVATE);
    EXPECT_EQ(lost[1].value, 0u);
    EXPECT_EQ(lost[2].type, OS_INPUT_APP_ACTIVATE);
    EXPECT_EQ(lost[3].type, OS_INPUT_FOCUS_LOST);
    EXPECT_EQ(state.heldButtons, 0u);
    // Without a held button no capture-lost record.
    EXPECT_EQ(Translate(&state, Window(SDL_WINDOWEVENT_FOCUS_LOST)).size(), 3u);

    // Gaining focus reports the application before the window; losing it goes the other way round.
    auto gained = Translate(&state, Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_EQ(gained.size(), 3u);
    EXPECT_EQ(gained[0].type, OS_INPUT_APP_ACTIVATE);
    EXPECT_EQ(gained[0].value, 1u);
    EXPECT_EQ(gained[2].type, OS_INPUT_FOCUS_GAINED);
}

TEST(OsInput, PointerWheelAndWindow) {
    OsInputTranslator state{};
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 30;
    move.motion.y = 40;
    move.motion.xrel = 3;
    move.motion.yrel = -4;
    auto moved = Translate(&state, move);
    EXPECT_EQ(moved[0].type, OS_INPUT_MOUSE_MOVE);
    EXPECT_EQ(moved[0].x, 30);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    // The wheel event has no pointer position set, so the 30 and 40 checked below can only come
    // from the motion before it.
    auto wheeled = Translate(&state, wheel);
    ASSERT_EQ(wheeled.size(), 1u);
    EXPECT_EQ(int32_t(wheeled[0].value), -120);
    EXPECT_EQ(wheeled[0].x, 30);
    EXPECT_EQ(wheeled[0].y, 40);
    // The same motion event now yields its step, -4, instead of the position 40.
    state.relative = true;
    EXPECT_EQ(Translate(&state, move)[0].y, -4);

    auto size = Translate(&state, Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    EXPECT_EQ(size[0].type, OS_INPUT_WINDOW_SIZE);
    EXPECT_EQ(size[0].x, 800);
    EXPECT_EQ(Translate(&state, Window(SDL_WINDOWEVENT_MOVED, 5, 6))[0].type, OS_INPUT_WINDOW_MOVED);
    auto leave = Translate(&state, Window(SDL_WINDOWEVENT_LEAVE));
    EXPECT_EQ(leave[0].type, OS_INPUT_MOUSE_LEAVE);
    // A close request makes no record; the compaction test below covers how it is reported.
    EXPECT_TRUE(Translate(&state, Window(SDL_WINDOWEVENT_CLOSE)).empty());
}

// The queue and its state are global to the program, so without these resets events left by one
// test would show up in the next.
class OsInputQueueTest : public testing::Test {
protected:
    void SetUp() override { OsInputReset(); }
    void TearDown() override {
        // The callbacks go first, so that the reset cannot call into those of the finished test.
        OsInputSetPlatform(nullptr);
        OsInputReset();
    }
};

// Lives outside the test because captureMouse is a plain function pointer, and a lambda converted
// to one cannot capture local variables.
std::vector<int> s_captures;

TEST_F(OsInputQueueTest, QueueTranslatesInOrderAndFollowsCapture) {
    OsInputPlatform platform{};
    platform.captureMouse = [](int on) { s_captures.push_back(on); return 0; };
    OsInputSetPlatform(&platform);
    s_captures.clear();
    OsInputPostMessage(Button(true, SDL_BUTTON_LEFT, 1, 1));
    OsInputPostMessage(Button(true, SDL_BUTTON_RIGHT, 1, 1));
    OsInputPostDeviceMessage(1);
    OsInputPostMessage(Button(false, SDL_BUTTON_LEFT, 1, 1));
    OsInputPostMessage(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    OsInputPostMessage(Button(false, SDL_BUTTON_RIGHT, 1, 1));
    std::vector<uint32_t> types;
    OsInputEvent e;
    while (OsInputGetEvent(&e))
        types.push_back(e.type);
    // Two presses (16), the device notice (3), the left release (19), three records for the focus
    // gain (23, 24, 25) and the right release (19). The notice keeps its place between the window
    // events.
    EXPECT_EQ(types, (std::vector<uint32_t>{16, 16, 3, 19, 23, 24, 25, 19}));
    // Captured at the first press and released at the last button-up; the right press and the left
    // release in between cause no call.
    EXPECT_EQ(s_captures, (std::vector<int>{1, 0}));
}

TEST_F(OsInputQueueTest, CompactionTrimsUnreadQueueAndReportsDroppedClose) {
    OsInputPostMessage(Key(true, SDL_SCANCODE_A));
    OsInputPostMessage(Window(SDL_WINDOWEVENT_CLOSE));
    EXPECT_FALSE(OsInputCompact());  // marks the two records
    // Arrives after the first mark was taken at length 2, so the third compaction must spare it.
    OsInputPostMessage(Key(true, SDL_SCANCODE_B));
    // This call looks at the other mark, which is still 0, and notes the length 3; nothing is cut
    // yet.
    EXPECT_FALSE(OsInputCompact());
    EXPECT_TRUE(OsInputCompact());   // two compactions later the unread close is dropped
    OsInputEvent e;
    // Cutting two messages leaves only B, which now sits at the front of the queue.
    ASSERT_TRUE(OsInputGetEvent(&e));
    EXPECT_EQ(e.value, 66u);
    EXPECT_FALSE(OsInputGetEvent(&e));
}

TEST_F(OsInputQueueTest, LiveKeyQueries) {
    // The queries below work without reading the queue, since posting alone updates the live keys.
    // Right Shift stands for the common Shift code, and the caps lock state comes from the
    // modifier mask.
    OsInputPostMessage(Key(true, SDL_SCANCODE_RSHIFT, KMOD_CAPS));
    EXPECT_TRUE(OsInputIsKeyDownAsync(OS_KEY_SHIFT));
    EXPECT_TRUE(OsInputIsKeyDown(OS_KEY_SHIFT));
    EXPECT_TRUE(OsInputIsKeyToggled(OS_KEY_CAPSLOCK));
    EXPECT_FALSE(OsInputIsKeyDownAsync(OS_KEY_SPACE));
    OsInputPostMessage(Key(false, SDL_SCANCODE_RSHIFT));
    EXPECT_FALSE(OsInputIsKeyDown(OS_KEY_SHIFT));
    for (SDL_Scancode key : {SDL_SCANCODE_D, SDL_SCANCODE_L, SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT})
        OsInputPostMessage(Key(true, key));
    // Control is still missing from the chord. The right Control key posted next completes it just
    // as the left one would.
    EXPECT_FALSE(OsInputIsReportChordHeld());
    OsInputPostMessage(Key(true, SDL_SCANCODE_RCTRL));
    EXPECT_TRUE(OsInputIsReportChordHeld());
    // The call ends the process, so it runs as a death test: the child must exit with code 1 and
    // print the message.
    EXPECT_EXIT(OsInputIsKeyDownAsync(OS_KEY_A), testing::ExitedWithCode(1), "switch variable 'key'");
    // No platform is installed, so the characters come from the US table. Key 200 has no row there
    // and gives 0.
    EXPECT_EQ(OsInputKeyToChar(OS_KEY_A), uint32_t('A'));
    EXPECT_EQ(OsInputKeyToChar(OS_KEY_SLASH), uint32_t('/'));
    EXPECT_EQ(OsInputKeyToChar(200), 0u);
}

TEST_F(OsInputQueueTest, PumpTakesPlatformEventsAndQuit) {
    // Static, so that the captureless lambda below can use it.
    static std::vector<SDL_Event> s_events;
    s_events = {Key(true, SDL_SCANCODE_D)};
    SDL_Event quitEvent{};
    quitEvent.type = SDL_QUIT;
    s_events.push_back(quitEvent);
    OsInputPlatform platform{};
    platform.pollEvent = [](SDL_Event *out) {
        if (s_events.empty())
            return 0;
        *out = s_events.front();
        s_events.erase(s_events.begin());
        return 1;
    };
    OsInputSetPlatform(&platform);
    bool quit = false;
    // The pump also returns true for the quit request, so the loop has to test the flag itself.
    while (!quit && OsInputPumpMessage(&quit)) {
    }
    EXPECT_TRUE(quit);
    OsInputEvent e;
    // The quit request is not queued, and the key taken before it can still be read.
    ASSERT_TRUE(OsInputGetEvent(&e));
    EXPECT_EQ(e.value, uint32_t(OS_KEY_D));
}

}  // namespace
