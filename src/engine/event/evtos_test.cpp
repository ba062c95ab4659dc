/*
 * Feeds raw input records through the fake executive and compares the dispatched events, written
 * as text, with the expected lists. A test queues records with Input, and Run then advances time,
 * lets the context work and returns what OnInput collected. The queries are checked after Run,
 * because they follow dispatched events and not queued input.
 */
#include "engine/event/evtos.h"

#include "base/os/osinput.h"
#include "base/os/osmem.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtint.h"
#include "engine/event/testsupport/evtfake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> s_events;

std::string Describe(const EventInfo *info, const void *data) {
    std::string text = std::to_string(info->id);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; i + 4 <= info->bytes && i < 24; i += 4) {
        uint32_t w;
        memcpy(&w, p + i, 4);
        bool isFloat = (info->id == EVENT_MOUSE_MOVE || info->id == EVENT_BUTTON_DOWN || info->id == EVENT_BUTTON_UP ||
                        info->id == EVENT_WHEEL || info->id == EVENT_MOUSE_RELATIVE) &&
                       (i == 8 || i == 12);
        if (isFloat) {
            float f;
            memcpy(&f, &w, 4);
            text += " " + std::to_string(f).substr(0, 5);
        } else {
            text += " " + std::to_string(w);
        }
    }
    return text;
}

void OnInput(const EventInfo *info, const void *data) {
    s_events.push_back(Describe(info, data));
}

// Registers the ids the tests compare; an event with another id leaves no text in the list.
void OnCreate(const EventInfo *, const void *) {
    for (uint32_t id : {0u, 5u, 25u, 26u, 27u, 28u, 29u, 31u, 32u, 33u, 36u, 37u})
        EventRegister(id, OnInput, 0);
}

int s_relativeCalls;

class EventInput : public testing::Test {
protected:
    void SetUp() override {
        EvtFakeInstall();
        EventSchedulerReset();
        EvtOsReset();
        OsInputReset();
        s_relativeCalls = 0;
        OsInputPlatform platform{};
        // Stands in for the system call and counts its uses, so no real mouse is captured.
        platform.setRelativeMouse = [](int) {
            ++s_relativeCalls;
            return 0;
        };
        OsInputSetPlatform(&platform);
        s_events.clear();
        m_context = EventContextCreate(OnCreate, 0, nullptr, nullptr);
        // Lets the create handler run now, so OnInput is registered before a test queues its first
        // record.
        EvtFakeIdle();
    }
    void TearDown() override {
        EvtFakeQuitAndDrain(5);
        OsInputSetPlatform(nullptr);
        OsInputReset();
        EvtOsReset();
        EventSchedulerReset();
        EvtFakeRemove();
    }
    void Input(uint32_t type, int32_t x = 0, int32_t y = 0, uint32_t value = 0, uint32_t flag = 0) {
        OsInputEvent e{type, x, y, value, flag, nullptr};
        OsInputPostRecord(e);
    }
    std::vector<std::string> Run() {
        // Each call returns just the events of its own run, so a test can check its steps one
        // after another.
        s_events.clear();
        EvtFakeAdvanceMs(5);
        EvtFakeIdle();
        return s_events;
    }
    EventContext *m_context;
};

TEST_F(EventInput, KeysPrintScreenAndDeactivation) {
    Input(OS_INPUT_KEY_UP, 0, 0, OS_KEY_PRINTSCREEN, 0x4000);
    Input(OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_SHIFT);
    Input(OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_W);
    Input(OS_INPUT_KEY_UP, 0, 0, OS_KEY_A);  // never held: ignored
    // Print Screen gets a key-down made up for it with flag 0, while its key-up keeps the flag
    // 0x4000, shown as 16384. Shift sets modifier 4, which the key-down of W then carries too.
    EXPECT_EQ(Run(), (std::vector<std::string>{"25 16 0 0", "26 16 16384 0", "25 2 0 4", "25 87 0 4"}));
    EXPECT_TRUE(EventIsKeyDown(OS_KEY_W));
    EXPECT_EQ(EventGetModifiers(), EVENT_MOD_SHIFT);

    Input(OS_INPUT_WINDOW_ACTIVATE, 0, 0, 0);
    Input(OS_INPUT_APP_ACTIVATE, 0, 0, 0);
    Input(OS_INPUT_FOCUS_LOST);
    // Deactivation releases the held keys in order of their number, 2 before 87, ahead of the
    // events queued after it.
    EXPECT_EQ(Run(), (std::vector<std::string>{"26 2 0 0", "26 87 0 0", "0 0", "27"}));
    EXPECT_FALSE(EventIsKeyDown(OS_KEY_W));
    EXPECT_FALSE(EventIsKeyDown(OS_KEY_SHIFT));
    EXPECT_EXIT(EventIsKeyDown(KEYS), testing::ExitedWithCode(1), "key < KEYS");
}

TEST_F(EventInput, PointerIsNormalisedAndRepeatsAreDropped) {
    Input(OS_INPUT_WINDOW_SIZE, 200, 100);
    Input(OS_INPUT_MOUSE_MOVE, 50, 49);
    Input(OS_INPUT_MOUSE_MOVE, 50, 49);
    Input(OS_INPUT_BUTTON_DOWN, 50, 49, OS_BUTTON_LEFT, 1);
    Input(OS_INPUT_BUTTON_DOWN, 50, 49, OS_BUTTON_LEFT);  // already held
    Input(OS_INPUT_WHEEL, 100, 99, uint32_t(-120));
    // In a window of 200 by 100, x 50 gives 0.25 and y 49 gives 1 - 50/100 = 0.5. The second move
    // and the second press leave no event, and the wheel's -120 shows up as an unsigned word.
    EXPECT_EQ(Run(), (std::vector<std::string>{"37 200 100", "31 5 0 0.250 0.500 0 0", "29 0 1 0.250 0.500 1 0",
                                               "33 4294967176 0 0.500 0.000 1 0"}));
    EXPECT_TRUE(EventIsButtonDown(OS_BUTTON_LEFT));
    uint32_t w, h;
    EventGetWindowSize(&w, &h);
    EXPECT_EQ(w, 200u);

    Input(OS_INPUT_BUTTON_DOWN, 10, 10, OS_BUTTON_RIGHT);
    Input(OS_INPUT_CAPTURE_LOST);
    // Left is bit 0 and right is bit 2, so both held give 5. Losing the capture releases both at
    // the last position, each with no buttons left.
    EXPECT_EQ(Run(), (std::vector<std::string>{"29 2 0 0.050 0.890 5 0", "32 0 0 0.050 0.890 0 0",
                                               "32 2 0 0.050 0.890 0 0"}));
    EXPECT_FALSE(EventIsButtonDown(OS_BUTTON_LEFT));
}

TEST_F(EventInput, ScreenSizeIsTheLastReportedWindowSize) {
    // Starts from a value that is not zero, to show that the query really writes 0, 0 before a
    // size was reported.
    uint32_t size[2] = {7, 7};
    EventGetScreenSize(size);
    EXPECT_EQ(size[0], 0u);
    EXPECT_EQ(size[1], 0u);
    for (const auto &[w, h] : {std::pair<int32_t, int32_t>{800, 600}, {1920, 1080}}) {
        Input(OS_INPUT_WINDOW_SIZE, w, h);
        Run();
        EventGetScreenSize(size);
        EXPECT_EQ(size[0], uint32_t(w));
        EXPECT_EQ(size[1], uint32_t(h));
    }
}

TEST_F(EventInput, InputMethodStatusGivesLanguageAndConversionState) {
    // The record's value becomes the conversion state and its flag the language; x travels in the
    // event but is not kept.
    Input(OS_INPUT_IME_8, 1, 0, 0x30001, 3);
    Run();
    EXPECT_EQ(EventGetImeLanguage(), 3u);
    EXPECT_EQ(EventGetImeConversionState(), 0x30001u);
    // An edit box that takes the input method over hides the indicator.
    EventSetImeState(2, 5);
    EXPECT_EQ(EventGetImeLanguage(), 5u);
    EXPECT_EQ(EventGetImeConversionState(), 2u);
}

void CaptureRight(const EventInfo *, const void *) {
    EventCaptureMouseButton(OS_BUTTON_RIGHT);
}

TEST_F(EventInput, RelativeModeDragEndsBeforeItsButtonUp) {
    // Makes the context current for the registration, which happens here outside its own handlers.
    PropContextSet(m_context->property);
    EventRegister(EVENT_BUTTON_DOWN, CaptureRight, 0);
    PropContextSet(nullptr);
    Input(OS_INPUT_WINDOW_SIZE, 100, 100);
    Input(OS_INPUT_BUTTON_DOWN, 20, 20, OS_BUTTON_RIGHT);
    Run();
    EXPECT_EQ(s_relativeCalls, 1);
    Input(OS_INPUT_MOUSE_MOVE, 10, -5);
    // Dropped because the drag is still on, so the list below has no wheel event.
    Input(OS_INPUT_WHEEL, 20, 20, 120);
    Input(OS_INPUT_BUTTON_UP, 20, 20, OS_BUTTON_RIGHT);
    // The capture posts its 5 0 while the press is being dispatched, so it appears in this run.
    // The move gives 10/100 and 5/100, and the button-up keeps the position of the press, 0.2 and
    // 1 - 21/100 = 0.79.
    EXPECT_EQ(Run(), (std::vector<std::string>{"5 0", "28 5 0 0.100 0.050 4 0", "5 1", "32 2 0 0.200 0.790 0 0"}));
}

}  // namespace
