// The bag view on loopback with the item client's test server: double
// clicks reach the server as the item messages, and equipping asks the
// game screen who wears the item and to use it on that agent.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclimsg.h"
#include "item/cli/testsupport/itclitestserver.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"
#include "ui/game/inventory/invbag.h"
#include "ui/game/inventory/invslot.h"

namespace {

// ListenProc answers WEARER, which differs from ME, so the last check can tell the agent named by
// the listener from the controlled one.
constexpr uint32_t ME = 7, PLAYER = 3, INV = 70, PACK = 81;
constexpr uint32_t POTION = 40, BAG_ITEM = 41, HELM = 42, WEARER = 9;

// File-wide because ListenProc is a plain function with no fixture to write to; SetUp clears it so
// that one test's broadcasts do not reach the next.
std::vector<std::vector<uint32_t>> s_heard;
// Stands in for the game screen: it answers the wearer question through `out` and records item and
// agent of each use request. Both still pass on to the default procedure.
int32_t ListenProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == INV_UI_MSG_WHO_EQUIPS && out)
        *static_cast<uint32_t *>(out) = WEARER;
    else if (hdr->msgId == INV_UI_MSG_USE_ON_AGENT && msg)
        s_heard.push_back({hdr->msgId, static_cast<const uint32_t *>(msg)[0], static_cast<const uint32_t *>(msg)[1]});
    return FrameDefProc(hdr, msg, out);
}

class InvBagRoadTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        s_heard.clear();
    }
    // Undoes the setup in reverse: the listener frame goes first, then the server, then the world,
    // and the base fixture last.
    void TearDown() override {
        if (listener)
            FrameDestroy(listener);
        server.reset();
        world.reset();
        CtlTest::TearDown();
    }
    // Encodes a record with the client's own receive definitions, so it takes the same path as
    // real server traffic. The default id 354 introduces an item.
    void Item(std::initializer_list<CharTestValue> values, uint32_t id = 354) {
        server->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values));
    }
    // Flushes the client's queued sends, then waits for message `id`. If none comes the result is
    // empty, which fails the comparison with the expected words; an 8-byte record gives two words,
    // such as {133, 40}.
    std::vector<uint32_t> Arrived(uint32_t id) {
        MsgConnFlush(GcGetGameConn());
        MsgTestPeer::Message m;
        if (!server->Peer().WaitForMessage(id, &m))
            return {};
        std::vector<uint32_t> words(m.record.size() / 4);
        std::memcpy(words.data(), m.record.data(), words.size() * 4);
        return words;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<ItemCliTestServer> server;
    FrameId listener = 0;
};

TEST_F(InvBagRoadTest, DoubleClicksUseMountAndEquip) {
    server = std::make_unique<ItemCliTestServer>();
    ASSERT_TRUE(server->Connect());
    world->EnterControlled(ME, PLAYER);
    // The items come first, then the inventory, the bag and the placements, because a placement
    // names the ids of all three. Only the potion carries the usable flag.
    Item({POTION, 0x3000, 9, 0, 0, 0, 0, INV_ITEM_FLAG_USABLE, 1});
    Item({BAG_ITEM, 0x3000, ITEM_TYPE_BAG, 0, 0, 0, 0, 0, 1});
    Item({HELM, 0x3000, 4, 0, 0, 0, 0, 0, 1});
    Item({INV, 0}, 327);
    Item({INV, 1, 0, PACK, 10, 0}, 322);
    Item({INV, POTION, PACK, 0}, 321);
    Item({INV, BAG_ITEM, PACK, 1}, 321);
    Item({INV, HELM, PACK, 2}, 321);
    // The helm's placement is the last record sent, so once it shows in bag slot 0 the earlier
    // ones have been handled too.
    ASSERT_TRUE(server->PumpUntil([] { return ItemCliValidate(HELM) && ItemCliItemGetBagSlot(HELM) == 0; }));
    ASSERT_TRUE(ItemCliOnDetail(HELM, 0, 1, u"Helm", nullptr, 0));

    listener = FrameCreate(0, 0, 0, ListenProc, 0, nullptr);
    FrameRegisterMsg(listener, INV_UI_MSG_WHO_EQUIPS);
    FrameRegisterMsg(listener, INV_UI_MSG_USE_ON_AGENT);
    const FrameId bag = Make(InvBagProc, INV_BAG_STYLE_NO_FRAME, {0, 0, 211, 300}, 0, 3);
    // Bag position p is child p + 2, so the helm at position 2 is child 4.
    auto slot = [&](uint32_t p) { return FrameGetChild(bag, int32_t(p) + INV_BAG_CHILD_FIRST_SLOT); };
    auto doubleClick = [&](uint32_t p) {
        Mouse(slot(p), FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, slot(p), 1, 1);
        Mouse(slot(p), FRAME_MSG_MOUSE_UP, 0, {1, 1}, slot(p), 0);
    };
    doubleClick(0);
    EXPECT_EQ(Arrived(133), (std::vector<uint32_t>{133, POTION}));
    doubleClick(1);
    EXPECT_EQ(Arrived(114), (std::vector<uint32_t>{114, BAG_ITEM, 0}));
    // The helm goes to the agent the game screen names.
    doubleClick(2);
    EXPECT_EQ(s_heard, (std::vector<std::vector<uint32_t>>{{INV_UI_MSG_USE_ON_AGENT, HELM, WEARER}}));
    FrameDestroy(bag);
}

}  // namespace
