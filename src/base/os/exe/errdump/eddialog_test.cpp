/*
 * Checks the crash dialog in three layers: the send record polled by hand, the input handling fed
 * with made-up events, and the window painting itself. Mails go to a fake server or a silent
 * socket on the loopback address, and times are passed in as plain numbers, so the countdown can
 * be tested without waiting a minute. The relay and the texts are shared by the process, so tests
 * that change them put the defaults back.
 */
#include "base/os/exe/errdump/eddialog.h"

#include "base/os/exe/errdump/testsupport/edsmtpfake.h"
#include "base/os/osdialog.h"
#include "base/os/osinput.h"
#include "base/os/osshell.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives each test a zeroed record with a small report in a large buffer. TearDown closes the mail
// first, so it does not outlive the buffer it was given.
class ErrDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        buffer.assign(32768, 0);
        strcpy(buffer.data(), "report");
        record.title = "Exception";
        record.sourceFile = "f.cpp";
        record.line = 7;
        record.capacity = unsigned(buffer.size());
        record.text = buffer.data();
        record.programName = "Ks";
        record.includeReplyAddress = true;
    }
    void TearDown() override {
        ErrDialogDestroy(&record);
        ErrDialogSetRelay("crashmail.morvayne.net:6112", 60000);
    }
    // The dialog's clock stands still at `now` while the mail gets up to 400 waits of 10 ms, about
    // 4 seconds. A failure seen here thus comes from the mail and not from the deadline, as long
    // as `now` lies before it.
    ErrDialogOutcome RunUntilDone(uint32_t now) {
        ErrDialogOutcome outcome = ERR_DIALOG_SENDING;
        for (int i = 0; i < 400 && outcome == ERR_DIALOG_SENDING; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            outcome = ErrDialogTimer(&record, now);
        }
        return outcome;
    }
    std::vector<char> buffer;
    ErrDialogRecord record{};
};

TEST_F(ErrDialogTest, SendCountsDownAndSucceeds) {
    CSmtpFake server({});
    ErrDialogSetRelay(("127.0.0.1:" + std::to_string(server.Port())).c_str(), 60000);
    uint32_t now = 0xFFFFF000u;  // the countdown survives the clock's wrap
    ASSERT_TRUE(ErrDialogStartSend(&record, now));
    EXPECT_STREQ(record.sendButton, "Cancel send:60");
    EXPECT_TRUE(record.timerRunning);
    EXPECT_EQ(RunUntilDone(now + 1500), ERR_DIALOG_SENT);
    // 60000 - 1500 leaves 58500 ms, and whole seconds are shown.
    EXPECT_STREQ(record.sendButton, "Cancel send:58");
    EXPECT_FALSE(record.timerRunning);
    EXPECT_NE(server.Data().find("report"), std::string::npos);
}

TEST_F(ErrDialogTest, OneAttemptOnlyThenFailure) {
    CSmtpFake server({.expectLeadByte = true, .closeBefore354 = true});
    ErrDialogSetRelay(("127.0.0.1:" + std::to_string(server.Port())).c_str(), 60000);
    ASSERT_TRUE(ErrDialogStartSend(&record, 0));
    // At 100 the deadline of 60000 is far off, so the failure comes from the mail's exit code.
    EXPECT_EQ(RunUntilDone(100), ERR_DIALOG_FAILED);
    // attempts is already 1, the number of relay rows.
    EXPECT_FALSE(ErrDialogStartSend(&record, 200));
}

TEST_F(ErrDialogTest, DeadlineEndsAStalledSend) {
    // The kernel takes the connection but nobody ever answers.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back.
    bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
    listen(fd, 1);
    socklen_t len = sizeof(sa);
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    ErrDialogSetRelay(("127.0.0.1:" + std::to_string(ntohs(sa.sin_port))).c_str(), 60000);
    ASSERT_TRUE(ErrDialogStartSend(&record, 1000));
    // Set after the start, so the button still holds the old text; the step from 60 to 59 seconds
    // makes it be written anew.
    ErrSetDialogText(8, "Wait %u");
    EXPECT_EQ(ErrDialogTimer(&record, 2000), ERR_DIALOG_SENDING);
    EXPECT_STREQ(record.sendButton, "Wait 59");
    ErrSetDialogText(8, "Cancel send:%u");
    // Started at 1000, the deadline is 61000, and reaching it exactly is enough to end the send.
    EXPECT_EQ(ErrDialogTimer(&record, 61000), ERR_DIALOG_FAILED);
    // Closes the mail before its silent peer goes away; TearDown then finds a null handle.
    ErrDialogDestroy(&record);
    close(fd);
    ErrSetDialogText(12, "ignored");
    EXPECT_EQ(ErrGetDialogText(12), std::string(""));
}

TEST(ErrDialog, HeadlessKeepsTheReport) {
    char text[4096] = "report";
    // Needs a run without a display: with one, ErrDialogShow would open its window and wait for
    // the player.
    EXPECT_EQ(ErrDialogShow("Ks", "Assertion", "f.cpp", 1, sizeof(text), text), 0);
    EXPECT_STREQ(text, "report");
}

}  // namespace

namespace {

OsInputEvent Ev(uint32_t type, uint32_t value, int32_t x = 0, int32_t y = 0) {
    OsInputEvent e{};
    e.type = type;
    e.value = value;
    e.x = x;
    e.y = y;
    return e;
}

// Releases the left button two pixels inside the control's top left corner, so the tests follow
// the layout if it moves.
OsInputEvent Click(ErrDialogControl c) {
    const int32_t *r = ErrDialogControlRect(c);
    return Ev(OS_INPUT_BUTTON_UP, OS_BUTTON_LEFT, r[0] + 2, r[1] + 2);
}

TEST(ErrDialogUiTest, NotesDetailsAndSending) {
    CSmtpFake server({});
    ErrDialogSetRelay(("127.0.0.1:" + std::to_string(server.Port())).c_str(), 60000);
    std::vector<char> buffer(32768, 0);
    strcpy(buffer.data(), "the report");
    static ErrDialogUi ui;
    ErrDialogUiInit(&ui, "Ks", "Assertion", "f.cpp", 3, unsigned(buffer.size()), buffer.data());

    // Notes stop at 512 characters; Enter makes a new line.
    for (int i = 0; i < 600; ++i)
        ErrDialogUiInput(&ui, Ev(OS_INPUT_CHAR, 'n'), 0);
    EXPECT_EQ(ui.notesLength, ERR_DIALOG_NOTES_CHARS);
    // Leaves "nn"; Enter adds CR LF and the last key an x, which makes the "nn\r\nx" looked for in
    // the mail below.
    while (ui.notesLength > 2)
        ErrDialogUiInput(&ui, Ev(OS_INPUT_KEY_DOWN, OS_KEY_BACKSPACE), 0);
    ErrDialogUiInput(&ui, Ev(OS_INPUT_KEY_DOWN, OS_KEY_ENTER), 0);
    ErrDialogUiInput(&ui, Ev(OS_INPUT_CHAR, 'x'), 0);

    // Details open once; the button is gone afterwards.
    EXPECT_EQ(ErrDialogUiInput(&ui, Click(ERR_CTL_DETAILS_BTN), 0), ERR_UI_EXPAND);
    // The hidden button no longer takes clicks, and no other control lies at that spot.
    EXPECT_EQ(ErrDialogUiInput(&ui, Click(ERR_CTL_DETAILS_BTN), 0), ERR_UI_NONE);

    // Unchecking the box sends the no-reply address.
    ErrDialogUiInput(&ui, Click(ERR_CTL_CHECK), 0);
    EXPECT_FALSE(ui.record.includeReplyAddress);
    EXPECT_EQ(ErrDialogUiInput(&ui, Click(ERR_CTL_SEND), 1000), ERR_UI_REPAINT);
    EXPECT_FALSE(ui.checkVisible);
    EXPECT_FALSE(ui.dontSendVisible);
    EXPECT_FALSE(ui.notesEnabled);
    // The notes were copied into the mail at the send, so typing is refused from then on.
    EXPECT_EQ(ErrDialogUiInput(&ui, Ev(OS_INPUT_CHAR, 'z'), 1000), ERR_UI_NONE);
    ErrDialogUiEffect effect = ERR_UI_REPAINT;
    // The timer answers with a repaint while the mail is under way; another effect ends the loop.
    // 1050 is well before the deadline of 61000.
    for (int i = 0; i < 400 && effect == ERR_UI_REPAINT; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        effect = ErrDialogUiInput(&ui, Ev(OS_INPUT_TIMER, 0), 1050);
    }
    EXPECT_EQ(effect, ERR_UI_SHOW_SENT);
    EXPECT_TRUE(ui.ended);
    // ErrDialogRunWindow would close the mail, but no window runs here.
    ErrDialogDestroy(&ui.record);
    std::string data = server.Data();
    EXPECT_NE(data.find("(notes)\r\n"), std::string::npos);
    EXPECT_NE(data.find("User notes:\r\nnn\r\nx\r\n"), std::string::npos);
    EXPECT_NE(data.find("<--*\r\nnoreply@morvayne.net"), std::string::npos);
    // This test has no fixture to restore the relay.
    ErrDialogSetRelay("crashmail.morvayne.net:6112", 60000);
}

TEST(ErrDialogUiTest, WindowPaintsEveryPart) {
    if (!OsSdlVideo())
        GTEST_SKIP() << "no SDL video";
    OsDialogAllowHeadless(true);
    char text[4096] = "line one\r\nline two of the report";
    static ErrDialogUi ui;
    ErrDialogUiInit(&ui, "Ks", "Exception", "f.cpp", 1, sizeof(text), text);
    ErrDialogUiInput(&ui, Ev(OS_INPUT_CHAR, 'n'), 0);
    ErrDialogUiInput(&ui, Ev(OS_INPUT_KEY_DOWN, OS_KEY_ENTER), 0);
    ErrDialogUiInput(&ui, Click(ERR_CTL_DETAILS_BTN), 0);
    // The message loop is skipped when ended is set, which leaves the repaint asked for before it.
    ui.ended = true;  // paint once, then leave
    EXPECT_TRUE(ErrDialogRunWindow(&ui));
    OsDialogAllowHeadless(false);
    // With headless windows refused again, creation must fail and be passed on as false.
    EXPECT_FALSE(ErrDialogRunWindow(&ui));
}

TEST(ErrDialogUiTest, DontSendAndEscapeClose) {
    char text[4096] = "r";
    static ErrDialogUi ui;
    ErrDialogUiInit(&ui, "Ks", "Exception", "f.cpp", 1, sizeof(text), text);
    EXPECT_EQ(ErrDialogUiInput(&ui, Click(ERR_CTL_DONT_SEND), 0), ERR_UI_CLOSE);
    // A fresh init clears ended, so the Escape case does not pass on what the click left behind.
    ErrDialogUiInit(&ui, "Ks", "Exception", "f.cpp", 1, sizeof(text), text);
    EXPECT_EQ(ErrDialogUiInput(&ui, Ev(OS_INPUT_KEY_DOWN, OS_KEY_ESCAPE), 0), ERR_UI_CLOSE);
    EXPECT_TRUE(ui.ended);
}

}  // namespace
