#include "base/os/exe/errdump/eddialog.h"

#include "base/os/exe/errdump/testsupport/edsmtpfake.h"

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
    EXPECT_STREQ(record.sendButton, "Cancel send:58");
    EXPECT_FALSE(record.timerRunning);
    EXPECT_NE(server.Data().find("report"), std::string::npos);
}

TEST_F(ErrDialogTest, OneAttemptOnlyThenFailure) {
    CSmtpFake server({.expectLeadByte = true, .closeBefore354 = true});
    ErrDialogSetRelay(("127.0.0.1:" + std::to_string(server.Port())).c_str(), 60000);
    ASSERT_TRUE(ErrDialogStartSend(&record, 0));
    EXPECT_EQ(RunUntilDone(100), ERR_DIALOG_FAILED);
    EXPECT_FALSE(ErrDialogStartSend(&record, 200));
}

TEST_F(ErrDialogTest, DeadlineEndsAStalledSend) {
    // The kernel takes the connection but nobody ever answers.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
    listen(fd, 1);
    socklen_t len = sizeof(sa);
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    ErrDialogSetRelay(("127.0.0.1:" + std::to_string(ntohs(sa.sin_port))).c_str(), 60000);
    ASSERT_TRUE(ErrDialogStartSend(&record, 1000));
    ErrSetDialogText(8, "Wait %u");
    EXPECT_EQ(ErrDialogTimer(&record, 2000), ERR_DIALOG_SENDING);
    EXPECT_STREQ(record.sendButton, "Wait 59");
    ErrSetDialogText(8, "Cancel send:%u");
    EXPECT_EQ(ErrDialogTimer(&record, 61000), ERR_DIALOG_FAILED);
    ErrDialogDestroy(&record);
    close(fd);
    ErrSetDialogText(12, "ignored");
    EXPECT_EQ(ErrGetDialogText(12), std::string(""));
}

TEST(ErrDialog, HeadlessKeepsTheReport) {
    char text[4096] = "report";
    EXPECT_EQ(ErrDialogShow("Ks", "Assertion", "f.cpp", 1, sizeof(text), text), 0);
    EXPECT_STREQ(text, "report");
}

}  // namespace
