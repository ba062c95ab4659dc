// The service window's fixture, shared by the tests of the window and of
// its pages: the frame system with fonts and the packed game forms, the
// real character and item clients put into the state a test describes
// (controlled character, items, gold) with a wire to the game server that
// keeps what they send, service descriptions as the character client
// builds them, the window made as the game view makes it, and synthetic
// clicks and answers. Header-only, like the other game screen fixtures.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclidialog.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"
#include "main/neighbours/nbrecord.h"
#include "ui/game/vendor/vnwindow.h"

class GmTestVendor : public CtlTest {
protected:
    static constexpr uint32_t PLAYER = 3, ME = 7, NPC = 21;
    using Words = std::vector<uint32_t>;

    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        m_log = LogQueueCreate(0);
        ItemCliMsgRegister();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmtestvendor");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        FrameSetRect(parent, {0, 0}, {1024, 768});
        NbRecordsClear();
        Log();
    }
    void TearDown() override {
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        FrameFormReset();
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        CtlTest::TearDown();
    }

    // ---------------------------------------------------------- descriptions
    // A description of a service without payload (the value in word 2).
    static VnTabDesc Desc(uint32_t service, uintptr_t value = 0, uint32_t agent = NPC) {
        return VnTabDesc{service, agent, value, 0, {}};
    }
    // Buy or craft: price factor and the offered items (the vector must
    // outlive the description's use).
    static VnTabDesc DescItems(uint32_t service, float factor, const Words &items, uint32_t agent = NPC) {
        VnTabDesc d = Desc(service, 0, agent);
        d.word[0] = CharTestBits(factor);
        d.word[1] = items.size();
        d.word[2] = reinterpret_cast<uintptr_t>(items.data());
        return d;
    }
    // Collect: rewards, the request text and the trophy item.
    static VnTabDesc DescCollect(const Words &rewards, const char16_t *request, uint32_t trophy, uint32_t agent = NPC) {
        VnTabDesc d = DescItems(CHAR_TRANSACTION_COLLECT, 1.0f, rewards, agent);
        d.word[3] = reinterpret_cast<uintptr_t>(request);
        d.word[4] = trophy;
        return d;
    }
    // Trader buy or sell: trader kind and batch quantity.
    static VnTabDesc DescTrader(uint32_t service, uint32_t kind, uint32_t batch, uint32_t agent = NPC) {
        VnTabDesc d = Desc(service, 0, agent);
        d.word[0] = kind;
        d.word[1] = batch;
        return d;
    }

    // ---------------------------------------------------------------- window
    // The window as the game view makes it (row 54), empty.
    FrameId OpenWindow() {
        window = FrameCreate(parent, 0x20, 18 + 54, VnFrameProc, 0, u"Vendor");
        FrameSetRect(window, {100, 100}, {480, 560});
        return window;
    }
    // Adds a page for the description (class message 70); opens the window
    // first when none is open. Answers the new page's frame.
    FrameId AddPage(const VnTabDesc &desc) {
        if (!window || !FrameIsValid(window))
            OpenWindow();
        const FrameId pages = FrameGetChild(window, VN_CHILD_PAGES);
        const int32_t before = pages ? int32_t(FrameGetChildCount(pages)) : 0;
        (void)before;
        FrameSendMsg(window, VN_MSG_ADD_PAGE, &desc, nullptr);
        return LastPage();
    }
    // The page with a page code, 0 when none.
    FrameId Page(int32_t code) const;
    FrameId LastPage() const;

    // A child's notification as its page hears it.
    static void Notify(FrameId page, int32_t child, int32_t code, intptr_t param = 0) {
        const FrameMsgNotify n{FrameGetChild(page, child), child, code, param, 0};
        FrameSendMsg(page, FRAME_MSG_CHILD_NOTIFY, &n, nullptr);
    }

    // --------------------------------------------------------------- answers
    // The server's answers to a transaction, through the character client.
    void ServerFails(uint32_t service, uint32_t error) {
        ASSERT_TRUE(wire->Send(CharTestRecv(199, {service, error})));
    }
    void ServerDone(uint32_t service) { ASSERT_TRUE(wire->Send(CharTestRecv(205, {service}))); }

    // What reached the server since the last call, each message as words.
    std::vector<Words> Sent() {
        std::vector<Words> all;
        for (const CharTestWire::Message &m : wire->Received()) {
            Words w(m.record.size() / 4);
            std::memcpy(w.data(), m.record.data(), w.size() * 4);
            all.push_back(w);
        }
        std::vector<Words> fresh(all.begin() + long(std::min(all.size(), m_seen)), all.end());
        m_seen = all.size();
        return fresh;
    }
    std::vector<std::string> Log() { return RtlTestLogTake(m_log); }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    HLogQueue m_log = nullptr;
    std::u16string m_formPath;
    FrameId window = 0;
    size_t m_seen = 0;
};
