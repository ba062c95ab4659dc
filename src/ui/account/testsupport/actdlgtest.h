// Headless tests of the login page's dialogs: the control fixture with a
// parent that also keeps the text a notification points at (answers, chosen
// names), and the login client's requests recorded instead of made.
#pragma once
#include <string>
#include <vector>

#include "engine/controls/testsupport/ctlfixture.h"

class ActDlgTest : public CtlTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Notification codes whose first parameter is a UTF-16 text: the text
    // is kept in heardTexts while the notification runs.
    std::vector<int32_t> textCodes;
    std::vector<std::u16string> heardTexts;
    // The login client's requests, one line each ("GcApiChangeEmail(a, b, 0)").
    static std::vector<std::string> TakeRequests();
    // A click of a child's button.
    static void Click(FrameId dlg, int32_t code);
};

// The coded text a message box holder shows.
std::u16string ActTestBoxText(FrameId holder);
// A login-client reply as the frame system broadcasts it.
void ActTestReply(uint32_t code, const void *data, uint32_t bytes);
