// Headless tests of the account wizards: the dialog fixture with their forms
// loaded from the project's form writer, and readers of what a wizard shows.
#pragma once
#include <string>

#include "ui/account/testsupport/actdlgtest.h"

class ActWizardTest : public ActDlgTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A wizard as the Game frame makes it: a full-screen child of the parent.
    FrameId Open(FrameProc proc, uint32_t styles = 0, int32_t code = 1);
    // Shown and enabled state of a child: "-" missing, "h" hidden, "s"
    // shown and disabled, "S" shown and enabled.
    static char Look(FrameId window, int32_t code);
    // The looks of codes 0 .. count - 1 in order.
    static std::string Looks(FrameId window, int32_t count);
    // The coded text of a text control.
    static std::u16string CodedText(FrameId text);
    // A button press as the button reports it.
    static void Press(FrameId window, int32_t code);

    std::u16string m_formPath;
};
