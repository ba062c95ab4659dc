// Account creation end to end on loopback, headless: the wizard sends the
// creation request through the login client to the test login server, and
// the result (created, cancelled, refused) shows its box or gives the page
// back; ending the wizard logs out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcint.h"
#include "net/cli/testsupport/gctestservers.h"
#include "ui/account/actcreate.h"
#include "ui/account/actemailpw.h"
#include "ui/testsupport/uiroadtest.h"

namespace {

class ActCreateRoadTest : public UiRoadTest {
protected:
    void SetUp() override {
        UiRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        server = std::make_unique<GcLoginTestServer>();
        ASSERT_TRUE(StartClient(server->Port()));
        holder = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 2, HolderProc, 0, nullptr);
    }
    void TearDown() override {
        if (holder && FrameIsValid(holder))
            FrameDestroy(holder);
        StopClient();
        UiRoadTest::TearDown();
        server.reset();
    }
    static int32_t HolderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        return FrameDefProc(hdr, msg, out);
    }
    // The wizard on its e-mail page with every field passing, Create pressed.
    FrameId CreateAccount() {
        const FrameId wizard = FrameCreate(holder, 0, 1, ActCreateProc, 0, nullptr);
        FrameNotifyParent(FrameGetChild(FrameGetChild(wizard, ACT_CREATE_LOGIN), ACT_CREATE_LOGIN_BTN), 6, 0, 0);
        FrameNotifyParent(FrameGetChild(wizard, ACT_CREATE_BTN_NEXT), 6, 0, 0);
        const FrameId page = FrameGetChild(wizard, ACT_CREATE_EMAIL);
        const std::pair<int32_t, const char16_t *> fields[] = {
            {ACT_CR_EMAIL_EDIT, u"wren@kestrune.example"},
            {ACT_CR_EMAIL_VERIFY_EDIT, u"wren@kestrune.example"},
            {ACT_CR_PASSWORD_EDIT, u"Salt-Wind-31"},
            {ACT_CR_PASSWORD_VERIFY_EDIT, u"Salt-Wind-31"},
        };
        for (const auto &[code, text] : fields) {
            CtlEditSetText(FrameGetChild(page, code), text);
            FrameNotifyParent(FrameGetChild(page, code), CTL_EDIT_NOTIFY_TEXT, 0, 0);
        }
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(wizard, ACT_CREATE_BTN_CREATE)));
        FrameNotifyParent(FrameGetChild(wizard, ACT_CREATE_BTN_CREATE), 6, 0, 0);
        return wizard;
    }

    std::unique_ptr<GcLoginTestServer> server;
    FrameId holder = 0;
};

TEST_F(ActCreateRoadTest, ResultsShowTheSuccessBoxNothingOrTheErrorBox) {
    struct Case {
        const char *what;
        int32_t error;  // scripted result, -1 the server's default
        int32_t box;    // -1 none
    };
    const Case cases[] = {
        {"created", -1, ACT_CREATE_SUCCESS_BOX},
        {"cancelled", 1, -1},
        {"refused", 35, ACT_CREATE_ERROR_BOX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.error >= 0)
            server->FailMessage(3, uint32_t(c.error));
        const size_t before = server->CountReceived(3);
        const FrameId wizard = CreateAccount();
        // The request leaves on a later tick than the click: wait for the
        // server to have it, then for the wait box to go.
        ASSERT_TRUE(Pump([&] {
            return server->CountReceived(3) == before + 1 && FrameGetChild(wizard, ACT_CREATE_NET_WAIT) == 0;
        }));
        EXPECT_EQ(FrameGetChild(wizard, ACT_CREATE_SUCCESS_BOX) != 0, c.box == ACT_CREATE_SUCCESS_BOX);
        EXPECT_EQ(FrameGetChild(wizard, ACT_CREATE_ERROR_BOX) != 0, c.box == ACT_CREATE_ERROR_BOX);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(wizard, ACT_CREATE_EMAIL)) != 0, c.box == -1);
        FrameDestroy(wizard);
        // A cancelled creation closes the login connection, and a request
        // made before the close has gone through would still go out on it
        // and be lost: the next case waits for the close.
        if (c.error == 1) {
            ASSERT_TRUE(Pump([] { return !GcAuthIsConnected(); }));
        }
    }
    // The address travels as typed; the password only as its digest.
    GcLoginTestServer::Message created;
    ASSERT_TRUE(server->WaitForMessage(3, &created));
    GcRecordCursor cursor(created.record);
    cursor.U32();
    cursor.U32();
    EXPECT_EQ(cursor.Text(64), u"wren@kestrune.example");
}

TEST_F(ActCreateRoadTest, ClosingTheWizardLogsOut) {
    const FrameId wizard = CreateAccount();
    ASSERT_TRUE(Pump([&] { return FrameGetChild(wizard, ACT_CREATE_SUCCESS_BOX) != 0; }));
    const size_t before = server->CountReceived(13);
    FrameNotifyParent(FrameGetChild(wizard, ACT_CREATE_SUCCESS_BOX), 6, 0, 0);
    EXPECT_TRUE(Pump([&] { return server->CountReceived(13) == before + 1; }));
}

}  // namespace
