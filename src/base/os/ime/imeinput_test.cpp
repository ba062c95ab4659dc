/*
 * Drives the input-method layer with hand-made SDL events and checks the records it produces.
 * Platform calls go to a fake that logs them, so no video or real input method is needed. Some
 * tests call ImeTranslate and read its output directly; others post through the keyboard layer or
 * run an operation and then drain the queue. Composition records own a heap block, which each
 * reader has to free. The layer keeps its state in globals, so the fixture starts it before a test
 * and shuts it down afterwards.
 */
#include "base/os/ime/imeinput.h"

#include "base/os/osmem.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Platform calls in the order they were made. Tests clear it after their setup steps when only
// later calls matter.
std::vector<std::string> s_calls;

void Start() { s_calls.push_back("start"); }
void Stop() { s_calls.push_back("stop"); }
void Rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    s_calls.push_back("rect " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                      std::to_string(h));
}
void Clear() { s_calls.push_back("clear"); }
// The last hook is null, which ImeSetFullScreen has to tolerate.
const ImePlatform kFake{Start, Stop, Rect, Clear, nullptr};

// The event starts zeroed and strncpy stops one byte short, so the text stays terminated even when
// it is cut. start and length count characters, not bytes.
SDL_Event Editing(const char *utf8, int start, int length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    strncpy(e.edit.text, utf8, sizeof(e.edit.text) - 1);
    e.edit.start = start;
    e.edit.length = length;
    return e;
}

SDL_Event Input(const char *utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    return e;
}

struct Composition {
    ImeCompositionView view{};
    std::u16string text;
    std::vector<uint32_t> runs;  // start, end, attribute triples
};

Composition Take(const OsInputEvent &e) {
    Composition c;
    EXPECT_EQ(e.type, uint32_t(OS_INPUT_IME_COMPOSITION));
    EXPECT_TRUE(ImeReadCompositionBlock(e.data, &c.view));
    c.text = c.view.text;
    EXPECT_EQ(c.view.textBytes, (c.text.size() + 1) * 2);
    // Each run is three little-endian 32-bit values, put together from bytes because the run area
    // follows 16-bit text and may not be aligned for a wider read.
    for (uint32_t i = 0; i < c.view.runCount * 3; ++i) {
        const uint8_t *p = c.view.runs + 4 * i;
        c.runs.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    MemFree(e.data);
    return c;
}

class ImeTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_calls.clear();
        ImeSetPlatform(&kFake);
        OsInputReset();
        ImeInit();
    }
    // Shutdown comes before the platform is restored, so the stop call for text input still
    // enabled lands in the fake. Queued events are then drained one by one because their blocks
    // must be freed.
    void TearDown() override {
        ImeShutdown();
        ImeSetPlatform(nullptr);
        OsInputEvent e;
        while (OsInputGetEvent(&e))
            MemFree(e.data);
        OsInputReset();
    }
    // For events that must yield exactly one record. ImeTranslate does not queue it, so the block
    // belongs to the caller and Take frees it.
    Composition Translate(const SDL_Event &ev) {
        OsInputEvent out[2] = {};
        EXPECT_EQ(ImeTranslate(ev, out, 2), 1u);
        return Take(out[0]);
    }
};

TEST_F(ImeTest, CompositionReplacesTheSelectionAndCommits) {
    ImeSetText(u"Hello world", 11);
    ImeSetSelection(6, 6, 11);  // "world" selected
    // The composition takes the place of units 6 to 11. Two characters make its range 6 to 8, and
    // start 1 puts the cursor at 7, splitting it into a plain run 6-7 and a marked run 7-8.
    Composition c = Translate(Editing("\xe3\x81\x8b\xe3\x82\x93", 1, 1));  // two kana, second marked
    EXPECT_EQ(c.text, u"Hello \u304b\u3093");
    EXPECT_EQ(c.view.start, 6u);
    EXPECT_EQ(c.view.end, 8u);
    EXPECT_EQ(c.view.cursor, 7u);
    EXPECT_EQ(c.view.composing, 1u);
    EXPECT_EQ(c.view.korean, 0u);
    EXPECT_EQ(c.runs, (std::vector<uint32_t>{6, 7, IME_ATTR_INPUT, 7, 8, IME_ATTR_TARGET_CONVERTED}));

    // Editing again replaces the composition, not the text around it.
    c = Translate(Editing("\xe6\xbc\xa2", 0, 1));
    EXPECT_EQ(c.text, u"Hello \u6f22");
    EXPECT_EQ(c.view.end, 7u);

    // Selection changes from the edit box wait while composing. Committing
    // ends the composition; the characters come from the keyboard layer.
    ImeSetSelection(0, 0, 0);
    // The committed text is not inserted here: the record only removes the composition. Start
    // stays 6, which shows that the selection change to 0 was ignored.
    c = Translate(Input("\xe6\xbc\xa2\xe5\xad\x97"));
    EXPECT_EQ(c.text, u"Hello ");
    EXPECT_EQ(c.view.composing, 0u);
    EXPECT_EQ(c.view.start, 6u);
    EXPECT_EQ(c.view.end, 6u);
    EXPECT_EQ(c.view.cursor, 6u);
    EXPECT_EQ(c.view.runCount, 0u);

    // Plain typing outside a composition belongs to the keyboard layer.
    OsInputEvent out[2];
    EXPECT_EQ(ImeTranslate(Input("a"), out, 2), 0u);
}

TEST_F(ImeTest, DroppedCompositionRemovesItsText) {
    ImeSetText(u"ab", 2);
    ImeSetSelection(1, 1, 1);
    // Start 3 puts the cursor behind "xyz" and the composition covers units 1 to 4, which the
    // empty editing event then removes.
    Translate(Editing("xyz", 3, 0));
    Composition c = Translate(Editing("", 0, 0));
    EXPECT_EQ(c.text, u"ab");
    EXPECT_EQ(c.view.composing, 0u);
    EXPECT_EQ(c.view.start, 1u);
    EXPECT_EQ(c.view.end, 1u);
}

TEST_F(ImeTest, OutOfRangePositionsAreClamped) {
    ImeSetText(u"abc", 3);
    // Both ends of the selection clamp to 3, the text's length. In the next event start 40 stops
    // after the single character, so the cursor is 3 + 1 = 4.
    ImeSetSelection(99, 50, 70);
    Composition c = Translate(Editing("x", 40, 40));
    EXPECT_EQ(c.text, u"abcx");
    EXPECT_EQ(c.view.start, 3u);
    EXPECT_EQ(c.view.cursor, 4u);
    // Emptying the text in mid-composition pulls the composition range back to 0-0, so the commit
    // that follows has nothing to remove.
    ImeSetText(u"", 0);
    c = Translate(Input("y"));
    EXPECT_EQ(c.text, u"");
    EXPECT_EQ(c.view.start, 0u);
}

TEST_F(ImeTest, EnableStatusRectAndQueue) {
    ImeSetEnabled(true);
    ImeSetEnabled(true);  // no second start
    ImeSetTextRect(10, 20, 110, 40);
    ImeCommand(IME_CMD_CANCEL_COMPOSITION);  // nothing to cancel yet
    // The keyboard layer hands every event to the input method first.
    EXPECT_EQ(OsInputPostMessage(Editing("k", 1, 0)), 1);
    // This cancel finds a composition, so it accounts for the only "clear" in the log.
    ImeCommand(IME_CMD_CANCEL_COMPOSITION);
    EXPECT_EQ(OsInputPostMessage(Editing("k", 1, 0)), 1);
    // Committed text is not claimed by the filter, hence 0. "K" ends the composition, so a block
    // precedes its character; "z" arrives with none open and gives a character alone.
    EXPECT_EQ(OsInputPostMessage(Input("K")), 0);
    EXPECT_EQ(OsInputPostMessage(Input("z")), 0);
    ImeCommand(IME_CMD_DISABLE);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"start", "rect 10,20,100,20", "clear", "stop"}));

    std::vector<std::pair<uint32_t, uint32_t>> seen;  // type, value
    OsInputEvent e;
    while (OsInputGetEvent(&e)) {
        // Only characters keep their value, so the status records for on and off both appear as 0.
        seen.push_back({e.type, e.type == OS_INPUT_CHAR ? e.value : 0});
        if (e.type == OS_INPUT_IME_STATUS) {
            // The flag carries the language of whoever runs the test, so only its upper bound can
            // be checked.
            EXPECT_LE(e.flag, uint32_t(IME_LANG_JPN));
        }
        MemFree(e.data);
    }
    // The cancel ends the first composition with a block of its own.
    std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {OS_INPUT_IME_STATUS, 0},      {OS_INPUT_IME_COMPOSITION, 0}, {OS_INPUT_IME_COMPOSITION, 0},
        {OS_INPUT_IME_COMPOSITION, 0}, {OS_INPUT_IME_COMPOSITION, 0}, {OS_INPUT_CHAR, u'K'},
        {OS_INPUT_CHAR, u'z'},         {OS_INPUT_IME_STATUS, 0}};
    EXPECT_EQ(seen, expected);
}

// Repeated losses and gains are ignored. Switching off and on while away changes only the
// remembered state, so the log holds one stop and a single restart on return.
TEST_F(ImeTest, FocusLossHandsTextInputBackUntilFocusReturns) {
    ImeFocusLost();  // disabled: nothing to hand back
    ImeSetEnabled(true);
    ImeFocusLost();
    ImeFocusLost();
    ImeSetEnabled(false);  // while away: remembered, not sent
    ImeSetEnabled(true);
    ImeFocusGained();
    ImeFocusGained();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"start", "stop", "start"}));
}

// What each operation on a composition "xy" typed into "ab" at 1 leaves:
// the platform calls, the composition block's text and state, and the
// characters that follow it.
TEST_F(ImeTest, OperationsOnAComposition) {
    struct Case {
        const char *name;
        void (*operation)();
        std::vector<std::string> calls;
        // When false, no composition record may appear, and text and composing are not compared.
        bool block;
        std::u16string text;
        uint32_t composing;
        std::u16string chars;
    };
    const Case cases[] = {
        {"complete", ImeCompleteComposition, {"clear"}, true, u"ab", 0, u"xy"},
        {"cancel", ImeCancelComposition, {"clear"}, true, u"ab", 0, u""},
        {"disable", ImeDisable, {"clear", "stop"}, true, u"ab", 0, u""},
        {"close candidates", [] { ImeCloseCandidates(0); }, {}, false, u"", 0, u""},
        {"select candidate", [] { ImeSelectCandidate(0, 1); }, {}, false, u"", 0, u""},
        {"select page", [] { ImeSelectCandidatePage(0, 1); }, {}, false, u"", 0, u""},
        {"enable again", ImeEnable, {}, false, u"", 0, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a fresh layer, since an earlier one may have left input disabled.
        // ImeInit asserts that none is running, so the shutdown must come first.
        ImeShutdown();
        ImeInit();
        ImeEnable();
        ImeSetText(u"ab", 2);
        ImeSetSelection(1, 1, 1);
        EXPECT_EQ(OsInputPostMessage(Editing("xy", 2, 0)), 1);
        OsInputEvent e;
        while (OsInputGetEvent(&e))
            MemFree(e.data);
        // The setup's own records and its "start" call are gone by now, so whatever is seen below
        // comes from the operation.
        s_calls.clear();

        c.operation();
        EXPECT_EQ(s_calls, c.calls);
        std::u16string chars;
        bool block = false;
        while (OsInputGetEvent(&e)) {
            if (e.type == OS_INPUT_IME_COMPOSITION) {
                // The edit box must first return to "ab"; only then can the typed characters be
                // inserted at position 1 without doubling the composition.
                EXPECT_TRUE(chars.empty()) << "the block comes before the characters";
                Composition got = Take(e);
                block = true;
                EXPECT_EQ(got.text, c.text);
                EXPECT_EQ(got.view.composing, c.composing);
                EXPECT_EQ(got.view.start, 1u);
                EXPECT_EQ(got.view.end, 1u);
                // Take has already freed the block, so the MemFree at the end of the loop must be
                // skipped.
                continue;
            }
            if (e.type == OS_INPUT_CHAR)
                chars += char16_t(e.value);
            MemFree(e.data);
        }
        EXPECT_EQ(block, c.block);
        EXPECT_EQ(chars, c.chars);
    }
}

TEST_F(ImeTest, NothingToCompleteOrCancelOutsideAComposition) {
    ImeEnable();
    s_calls.clear();
    ImeCompleteComposition();
    ImeCancelComposition();
    EXPECT_TRUE(s_calls.empty());
    OsInputEvent e;
    // Enabling leaves a status record in the queue, so the test rules out record types instead of
    // expecting an empty queue.
    while (OsInputGetEvent(&e)) {
        EXPECT_NE(e.type, uint32_t(OS_INPUT_IME_COMPOSITION));
        EXPECT_NE(e.type, uint32_t(OS_INPUT_CHAR));
        MemFree(e.data);
    }
}

// Once the game window goes, editing events are no longer taken and text
// input is off; attaching a window again takes them again.
TEST_F(ImeTest, DetachedWindowTakesNoEditing) {
    // A null window has id 0, which accepts events from any window, and the null detach below
    // matches that same id.
    ImeAttachWindow(nullptr);
    ImeEnable();
    ImeSetText(u"", 0);
    // Leaves a composition open, so the detach has to clear it before stopping text input.
    Translate(Editing("x", 1, 0));
    s_calls.clear();
    ImeDetachWindow(nullptr);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"clear", "stop"}));
    OsInputEvent out[1];
    EXPECT_EQ(ImeTranslate(Editing("y", 1, 0), out, 1), 0u);
    EXPECT_FALSE(ImeFilterMessage(Editing("y", 1, 0)));
    ImeDetachWindow(nullptr);  // twice: nothing more
    EXPECT_EQ(s_calls, (std::vector<std::string>{"clear", "stop"}));
    ImeAttachWindow(nullptr);
    // Translation depends on the attachment, not on input being enabled, so this works although
    // the detach switched input off.
    EXPECT_EQ(ImeTranslate(Editing("y", 1, 0), out, 1), 1u);
    MemFree(out[0].data);
}

// A global, because the hook is a plain function pointer and its lambda cannot capture.
std::vector<bool> s_systemUi;

TEST_F(ImeTest, FullScreenHidesTheSystemsInputMethodWindows) {
    ImePlatform platform = kFake;
    platform.showSystemUi = [](bool show) { s_systemUi.push_back(show); };
    // The table is copied, so the local variable need not outlive the call.
    ImeSetPlatform(&platform);
    s_systemUi.clear();
    ImeSetFullScreen(true);
    EXPECT_TRUE(ImeIsFullScreen());
    ImeSetFullScreen(false);
    EXPECT_FALSE(ImeIsFullScreen());
    EXPECT_EQ(s_systemUi, (std::vector<bool>{false, true}));
    ImeSetPlatform(&kFake);  // no hook: only remembered
    ImeSetFullScreen(true);
    EXPECT_TRUE(ImeIsFullScreen());
    // Shutdown does not reset the full-screen flag, so it is put back for the tests that follow.
    ImeSetFullScreen(false);
}

// Uses no fixture, because the layer must not have been started.
TEST(Ime, NothingBeforeInit) {
    OsInputEvent out[1];
    EXPECT_EQ(ImeTranslate(Editing("x", 0, 0), out, 1), 0u);
    EXPECT_FALSE(ImeFilterMessage(Editing("x", 0, 0)));
}

}  // namespace

namespace {

// The language is read once, in ImeInit, so the locale has to be set before it. The old value is
// copied because setenv may invalidate the pointer from getenv.
TEST(ImeLanguage, KoreanUserMarksCompositionsKorean) {
    const char *old = getenv("LC_ALL");
    std::string saved = old ? old : "";
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    ImeSetPlatform(&kFake);
    ImeInit();
    OsInputEvent out[1];
    ASSERT_EQ(ImeTranslate(Editing("\xe3\x85\x8e", 1, 0), out, 1), 1u);
    Composition c = Take(out[0]);
    EXPECT_EQ(c.view.korean, 1u);
    ImeShutdown();
    ImeSetPlatform(nullptr);
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
