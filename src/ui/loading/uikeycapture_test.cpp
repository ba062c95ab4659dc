/*
 * Drives the key field with simulated presses and checks the notices sent to the parent, the text
 * shown and the keys registered. The tests deliver the key's name themselves through NameArrives,
 * so a press and the arrival of its name are two separate steps.
 */
#include "ui/loading/uikeycapture.h"

#include <string>
#include <vector>

#include "const/programmer/constkey.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/testsupport/ctleditfixture.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frtext.h"

namespace {

constexpr uint32_t KEY_BACKSPACE = 18;

class UiKeyCaptureTest : public CtlEditTest {
protected:
    FrameId Field() {
        const FrameId f = Edit(0, {10, 10, 210, 40}, UiKeyCaptureProc);
        // The field registers its keys on gaining the focus. Notices caused by creating and
        // focusing it are dropped afterwards, so a test sees just those of its own presses.
        FrameSetFocus(f);
        notices.clear();
        return f;
    }
    // The key's name arrives as the decode of ConstKeyGetName would bring it.
    static void NameArrives(FrameId f, const char16_t *name) { Decoded(f, UI_KEY_CAPTURE_DECODE_NAME, name); }
};

TEST_F(UiKeyCaptureTest, BackspaceClearsAKeyOrIsAKeyOfItsOwn) {
    const FrameId f = Field();
    // The field is still empty, so backspace is captured like other keys; once its name is in, the
    // same press clears the field and reports -1.
    Press(KEY_BACKSPACE);
    EXPECT_EQ(TakeNotices(), (Notices{{UI_KEY_CAPTURE_NOTIFY_KEY, KEY_BACKSPACE}}));
    NameArrives(f, u"Backspace");
    EXPECT_EQ(Text(f), u"Backspace");

    Press(KEY_BACKSPACE);
    EXPECT_EQ(TakeNotices(), (Notices{{UI_KEY_CAPTURE_NOTIFY_KEY, -1}}));
    EXPECT_EQ(Text(f), u"");
}

TEST_F(UiKeyCaptureTest, EveryKeyBecomesTheFieldsTextButEditingKeysActOnAText) {
    const FrameId f = Field();
    // One press: the key, whether the field holds a text beforehand, the notices expected and the
    // text left at the end.
    struct Case {
        uint32_t key;
        bool withText;
        Notices notices;
        std::u16string text;
    };
    const Case cases[] = {
        {CTL_KEY_ESCAPE, false, {{UI_KEY_CAPTURE_NOTIFY_KEY, CTL_KEY_ESCAPE}}, u"Name"},
        {CTL_KEY_ENTER, false, {{UI_KEY_CAPTURE_NOTIFY_KEY, CTL_KEY_ENTER}}, u"Name"},
        {CTL_KEY_TAB, false, {{UI_KEY_CAPTURE_NOTIFY_KEY, CTL_KEY_TAB}}, u"Name"},
        {65, true, {{UI_KEY_CAPTURE_NOTIFY_KEY, 65}}, u"Name"},
        // With a text the edit has them: escape and enter as it reports them.
        {CTL_KEY_ESCAPE, true, {{CTL_EDIT_NOTIFY_ESCAPE, 0}}, u"Old"},
        {CTL_KEY_ENTER, true, {{CTL_EDIT_NOTIFY_ENTER, 0}}, u"Old"},
        {116, false, {}, u""},
        {116, true, {}, u"Old"},
    };
    for (const Case &c : cases) {
        // Packs both inputs into one number: key 65 with a text traces as 131, without one as 130.
        SCOPED_TRACE(c.key * 2 + c.withText);
        // The rows share one field, so each sets its own starting text, and notices are cleared
        // after that to leave those of the press.
        CtlEditSetText(f, c.withText ? u"Old" : u"");
        notices.clear();
        Press(c.key);
        EXPECT_EQ(TakeNotices(), c.notices);
        NameArrives(f, u"Name");
        if (c.notices.empty() || c.notices[0].first != UI_KEY_CAPTURE_NOTIFY_KEY)
            CtlEditSetText(f, c.withText ? u"Old" : u"");  // no name was asked for
        EXPECT_EQ(Text(f), c.text);
    }
    // Typing adds nothing.
    CtlEditSetText(f, u"");
    Type(u"ab");
    EXPECT_EQ(Text(f), u"");
}

TEST_F(UiKeyCaptureTest, FocusTakesEscapeAndTheKeysAboveSpace) {
    // Gives the focus somewhere to go, so that losing it can be tested at the end.
    const FrameId other = Edit();
    const FrameId f = Field();
    std::vector<std::string> expected;
    // Entries read frame id, key code and flags, joined by colons. The 9 has to match
    // CTL_KEY_ESCAPE, the one key the field registers with FRAME_KEY_BEATS_FOCUS.
    expected.push_back(std::to_string(f) + ":9:" + std::to_string(FRAME_KEY_BEATS_FOCUS));
    for (uint32_t key = 32; key <= 43; ++key)
        expected.push_back(std::to_string(f) + ":" + std::to_string(key) + ":" +
                           std::to_string(FRAME_KEY_ANY_MODIFIERS));
    std::vector<std::string> keys = Keys(f);
    // Looks for each entry instead of comparing whole lists, so further keys registered for the
    // frame do not fail the test.
    for (const std::string &k : expected)
        EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
    FrameSetFocus(other);
    EXPECT_TRUE(Keys(f).empty());
}

}  // namespace
