// Character creation end to end, headless: the login client logged in to the
// test login server on loopback, and the test game server speaking the
// mission protocol as the creation instance. The create request reaches
// the instance, a refusal shows its box and its retry sends again, and a
// created character is played through the login server (request
// 0x80000011) and handed to the Game frame, or its failure box shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlstr.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "item/cli/itclimsg.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/msclitables.h"
#include "mission/cli/testsupport/msclitestreset.h"
#include "net/cli/gcapi.h"
#include "net/cli/testsupport/gctestservers.h"
#include "ui/game/charcreate/crframe.h"
#include "ui/game/charcreate/crname.h"
#include "ui/game/charcreate/testsupport/crtestanswer.h"
#include "ui/testsupport/uiroadtest.h"
#include "ui/uidefs.h"
#include "ui/uinamecreator.h"
#include "ui/uipregame.h"

namespace {

constexpr uint32_t MISSION = 148;

std::vector<std::string> s_told;

std::string Narrow(const char16_t *text) {
    std::string s;
    for (; text && *text; ++text)
        s += char(*text);
    return s;
}

// The Game frame as the creation frame's parent: it keeps what it is told.
int32_t ParentProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto *n = static_cast<const FrameMsgNotify *>(msg);
        if (n->notifyCode == CHAR_CREATE_NOTIFY_PLAYING) {
            const auto *r = reinterpret_cast<const CharCreateResult *>(n->param1);
            s_told.push_back("playing " + Narrow(r->name) + " " + std::to_string(r->mission) + " " +
                             std::to_string(r->summaryBytes));
        } else if (n->notifyCode == CHAR_CREATE_NOTIFY_ENDED) {
            s_told.push_back("ended");
        }
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t StageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == PREGAME_MSG_GET_CREATION_SLOT) {
        *static_cast<int32_t *>(out) = 1;
        return 1;
    }
    return FrameDefProc(hdr, msg, out);
}

class CharCreateRoadTest : public UiRoadTest {
protected:
    void SetUp() override {
        UiRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        s_told.clear();
        server = std::make_unique<GcLoginTestServer>();
        GcTestAccount account;
        account.name = u"mira@kestrune.example";
        account.password = u"Glass-Harbour-7";
        account.characters = {{u"Tamsin Vale", {1, 2, 3}, {}, 0}};
        server->AddAccount(account);
        ASSERT_TRUE(StartClient(server->Port()));
        GcApiPortalLogin(account.name.c_str(), account.password.c_str(), nullptr, nullptr);
        ASSERT_TRUE(Pump([] { return GcApiIsLoggedIn(); }));
        MissionTestReset();
        MissionCliTablesInstallHandlers();  // they raise the creation notices
        ItemCliMsgRegister();  // the pages dye the starting items
        game = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_missionRecvDefs, MISSION_MSG_RECV_COUNT},
                                                                           {g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_missionSendDefs, MISSION_MSG_SEND_COUNT},
                                                                           {g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        parent = FrameCreate(FrameGetRoot(), 0, 2, ParentProc, 0, nullptr);
        stage = FrameCreate(FrameGetRoot(), 0, 5, StageProc, 0, nullptr);
    }
    void TearDown() override {
        if (parent && FrameIsValid(parent))
            FrameDestroy(parent);
        if (stage && FrameIsValid(stage))
            FrameDestroy(stage);
        game.reset();
        MissionCliMsgClearHandlers();
        UiRoadTest::TearDown();
        server.reset();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(frame, code); }
    // Opens creation, walks to the name state, names the character and
    // presses create.
    void OpenAndCreate(const char16_t *name) {
        const CharCreateParam param{0, stage};
        frame = FrameCreate(parent, 0, 3, CharCreateProc, reinterpret_cast<uintptr_t>(&param), nullptr);
        ASSERT_NE(frame, 0u);
        for (int i = 0; i < 5; ++i)
            FrameNotifyParent(Child(CHAR_CREATE_CHILD_NEXT), UI_NOTIFY_DONE, 0, 0);
        const FrameId creator = FrameGetChild(Child(CHAR_CREATE_CHILD_NAME), CR_NAME_CHILD_CREATOR);
        CtlEditSetText(FrameGetChild(creator, CHILD_EDIT), name);
        // The chapter page's profession request is answered (the create
        // button is pressed directly: the name is not typed into a page).
        CrTestAnswerRequests(Child(CHAR_CREATE_CHILD_CREATE));
        FrameNotifyParent(Child(CHAR_CREATE_CHILD_CREATE), UI_NOTIFY_DONE, 0, 0);
    }
    size_t CreateRequests() {
        size_t count = 0;
        for (const CharTestWire::Message &m : game->Received())
            count += m.id == 146 ? 1 : 0;
        return count;
    }
    void Created(const char16_t *name) {
        std::vector<uint32_t> id(16, 9);
        ASSERT_TRUE(game->Send(CharTestEncodeRecv(g_missionRecvDefs, 398, {id, name, MISSION, std::vector<uint32_t>{1, 2, 3}})));
    }

    std::unique_ptr<GcLoginTestServer> server;
    std::unique_ptr<CharTestWire> game;
    FrameId parent = 0, stage = 0, frame = 0;
};

TEST_F(CharCreateRoadTest, RefusedThenCreatedThenPlayedAndHandedToTheGameFrame) {
    OpenAndCreate(u"Mia Rose");
    EXPECT_EQ(CreateRequests(), 1u);
    // The instance refuses the name: its box, then its retry sends again.
    ASSERT_TRUE(game->Send(CharTestEncodeRecv(g_missionRecvDefs, 401, {31u})));
    ASSERT_TRUE(Pump([this] { return Child(CHAR_CREATE_CHILD_REFUSED) != 0; }));
    const FrameId refused = Child(CHAR_CREATE_CHILD_REFUSED);
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_NAME)));
    FrameNotifyParent(refused, UI_NOTIFY_CANCEL, 0, 0);
    FrameDestroy(refused);
    EXPECT_EQ(CreateRequests(), 2u);

    Created(u"Mia Rose");
    ASSERT_TRUE(Pump([this] { return Child(CHAR_CREATE_CHILD_NET_WAIT) != 0 || !s_told.empty(); }));
    ASSERT_TRUE(Pump([] { return !s_told.empty(); }));
    EXPECT_EQ(s_told, std::vector<std::string>{"playing Mia Rose 148 3"});
    EXPECT_EQ(server->CountReceived(10), 1u);
    EXPECT_EQ(Child(CHAR_CREATE_CHILD_NET_WAIT), 0u);
}

TEST_F(CharCreateRoadTest, AFailedPlayShowsTheBoxOfItsContextAndEndsTheCreation) {
    server->FailMessage(10, 9);
    OpenAndCreate(u"Mia Rose");
    Created(u"Mia Rose");
    ASSERT_TRUE(Pump([this] { return Child(CHAR_CREATE_CHILD_PLAY_ERROR) != 0; }));
    EXPECT_EQ(Child(CHAR_CREATE_CHILD_NET_WAIT), 0u);
    EXPECT_TRUE(s_told.empty());
    FrameNotifyParent(Child(CHAR_CREATE_CHILD_PLAY_ERROR), UI_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(s_told, std::vector<std::string>{"ended"});
}

}  // namespace
