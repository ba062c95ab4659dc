// Edits driven headless: key and character events through the frame
// system's keyboard routing, input-method events with the payloads the
// event layer hands over, and a graphics device on the recording driver
// that logs the window operations the edits send to the input method.
#pragma once
#include <string>
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditint.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/gr/grdev.h"

class CtlEditTest : public CtlTest {
protected:
    void SetUp() override;
    void TearDown() override;
    FrameId Edit(uint32_t styles = 0, FrameRect rect = {10, 10, 210, 40}, FrameProc proc = CtlEditProc);
    static void Event(uint32_t eventId, const void *data, uint32_t bytes);
    static void Press(uint32_t key, uint32_t modifiers = 0);
    // Each 16-bit unit as a character event while a key is held.
    static void Type(const std::u16string &text);
    static std::u16string Text(FrameId frameId);
    static CtlEdit *Rec(FrameId frameId);
    // The input method's state message: value and open.
    static void ImeState(uint32_t value, uint32_t open);
    static void Compose(uint32_t cursor, uint32_t selection, uint32_t composing, uint32_t blink,
                        const std::u16string &text, const std::vector<CtlEditRange> &ranges = {});
    static void ImeCursor(uint32_t a, uint32_t b, uint32_t c);
    // Candidate list: open (or update) with words w0-w7 and the page's strings.
    static void Candidates(bool open, const uint32_t (&words)[8], const std::vector<std::u16string> &strings);
    static void Reading(uint32_t sideBySide, uint32_t highlighted, const std::vector<std::u16string> &strings);
    // Window operations logged since the last call, as "op" or "op:a:b".
    static std::vector<std::string> TakeImeOps();
    // The clipboard through the platform layer; false without video.
    static bool ClipboardReady();

    HGrDevice device = nullptr;
};
