// The service window's fixture, shared by the tests of the window and of
// its pages: the frame system with fonts and the packed game forms; the
// real character and item clients put into the state a test describes (a
// controlled character, an inventory with bags, items, gold) through the
// server's own messages on a wire that keeps what the clients send; service
// descriptions as the character client builds them; the window made as the
// dialog registry makes it, or opened by the game view itself on the
// character client's notification; UI notifications and stand-in calls
// recorded; clicks, typing and server answers. Loopback tests connect the
// game-server peer instead of the wire (ConnectServer). Header-only, like
// the other game screen fixtures.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclictx.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charclidialog.h"
#include "char/cli/testsupport/charcliserver.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/programmer/constkey.h"
#include "engine/agent/testsupport/agtestserver.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/sound/testsupport/sndtestplays.h"
#include "engine/text/textapi.h"
#include "guild/cli/gucliapi.h"
#include "guild/cli/guclimsg.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"
#include "main/testsupport/nbrecord.h"
#include "mission/cli/mscliapi.h"
#include "net/msg/msgconn.h"
#include "ui/game/gmcontext.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/view/gmview.h"
#include "ui/game/vendors/vnwindow.h"

class GmTestVendor : public CtlTest {
protected:
    static constexpr uint32_t PLAYER = 3, ME = 7, NPC = 21;
    // The player's inventory and its bags.
    static constexpr uint32_t INV = 70, EQUIP_BAG = 80, PACK_BAG = 81, STORE_BAG = 82;
    static constexpr uint32_t PACK_SLOTS = 20;
    using Words = std::vector<uint32_t>;

    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        m_log = LogQueueCreate(0);
        ItemCliMsgRegister();
        GuildCliMsgRegister();
        GuildCliReset();
        CharCliDialogClear();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmtestvendor");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT},
                                                                           {g_guildRecvDefs, GUILD_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT},
                                                                           {g_guildSendDefs, GUILD_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        FrameSetRect(parent, {0, 0}, {1024, 768});
        m_watch = FrameCreate(0, 0, 0, WatchProc, reinterpret_cast<uintptr_t>(this), nullptr);
        s_sounds = new CSndTestPlays;
        NbRecordsClear();
        Log();
    }
    void TearDown() override {
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        // Frames bound to the forms go before the forms do.
        FrameDestroyChildren(parent);
        if (view) {
            FrameDestroy(view);
            GmContextDestroy();
        }
        FrameDestroy(m_watch);
        delete s_sounds;
        s_sounds = nullptr;
        CharCliDialogClear();
        server.reset();
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
        GuildCliReset();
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
    // The window as the dialog registry makes it (row 54), empty.
    FrameId OpenWindow() {
        window = FrameCreate(parent, 0x20, int32_t(GM_DIALOG_CHILD_FIRST + DLG_VENDOR), VnFrameProc, 0, u"Vendor");
        FrameSetRect(window, {100, 100}, {480, 560});
        return window;
    }
    // Adds a page for the description (class message 70), opening the
    // window first when none is open; answers the new page's frame (0 when
    // none was added).
    FrameId AddPage(const VnTabDesc &desc) {
        if (!window || !FrameIsValid(window))
            OpenWindow();
        const uint32_t before = PageCount();
        FrameSendMsg(window, VN_MSG_ADD_PAGE, &desc, nullptr);
        Update();
        return PageCount() > before ? Page(int32_t(before)) : 0;
    }
    FrameId Pages() const { return window && FrameIsValid(window) ? FrameGetChild(window, VN_CHILD_PAGES) : 0; }
    // The page with a page code, 0 when none.
    FrameId Page(int32_t code) const {
        const FrameId pages = Pages();
        return pages ? CtlPageGetPageFrame(pages, code) : 0;
    }
    uint32_t PageCount() const {
        uint32_t n = 0;
        while (Page(int32_t(n)))
            ++n;
        return n;
    }
    // The player picks a tab, as the page control reports it.
    void SelectTab(int32_t code) {
        FrameSendMsg(Pages(), CTL_PAGE_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(code)), nullptr);
        FrameNotifyParent(Pages(), CTL_PAGE_NOTIFY_SELECTED, code, 0);
    }

    // ------------------------------------------------------------------ view
    // The game view with its dialog registry: descriptions the character
    // client broadcasts open the window as in the game (Window() finds it).
    void OpenView() {
        MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
        FrameKeySetRemapTable(CONST_KEY_DEFAULT_BINDINGS, ConstKeyGetDefaultBindings());
        GmContextCreate();
        view = FrameCreate(0, 0, 6, GmViewProc, 0, u"GmView");
        FrameSetRect(view, {0, 0}, {1024, 768});
        FrameLayoutUpdate();
    }
    FrameId ViewWindow(uint32_t row = DLG_VENDOR) {
        window = view ? DialogGetFrame(view, row) : 0;
        return window;
    }

    // ------------------------------------------------------ input and answers
    // A child's notification as its page (or any parent) hears it.
    static void Notify(FrameId frame, int32_t child, int32_t code, intptr_t param = 0) {
        const FrameMsgNotify n{FrameGetChild(frame, child), child, code, param, 0};
        Send(frame, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    // A button's click, as the button raises it to its parent.
    static void Press(FrameId button) { FrameNotifyParent(button, CTLBTN_NOTIFY_CLICK, 0, 0); }
    // Typing into an edit box: its text becomes `text` and it tells its
    // parent, as a key press does.
    static void Type(FrameId edit, const char16_t *text) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    static std::u16string EditText(FrameId edit) {
        char16_t text[64] = {};
        CtlEditGetText(edit, text, 64);
        return text;
    }
    // A left click on a frame; a double click with `twice`.
    void ClickOn(FrameId frame, bool twice = false) {
        Mouse(frame, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, frame, 1, twice ? 1 : 0);
        Mouse(frame, FRAME_MSG_MOUSE_UP, 0, {1, 1}, frame, 0);
    }
    // The server's answers to a transaction, through the character client.
    void ServerFails(uint32_t service, uint32_t error) {
        ServerChar(199, {service, error});
    }
    void ServerDone(uint32_t service) { ServerChar(205, {service}); }
    // A character message from the server (wire, or the peer once connected).
    void ServerChar(uint32_t id, std::initializer_list<CharTestValue> values) {
        if (server)
            ASSERT_TRUE(server->SendAndWait(CharTestRecv(id, values)));
        else if (!wire)
            FAIL() << "no server";
        else
            ASSERT_TRUE(wire->Send(CharTestRecv(id, values)));
    }
    // The server names the character the player talks to and describes one
    // service through the message that carries that type's payload (203:
    // the float and the list, 198: the collector's, 206: the trader's, 196:
    // value only).
    void ServerTalk(uint32_t agent = NPC) { ServerChar(197, {agent}); }
    void ServerDescribesItems(uint32_t service, float factor, const Words &items) {
        ServerChar(132, {items});
        ServerChar(203, {service, CharTestBits(factor)});
    }
    void ServerDescribesCollect(const Words &rewards, uint32_t trophy, const char16_t *request) {
        Words list{trophy};
        list.insert(list.end(), rewards.begin(), rewards.end());
        ServerChar(132, {list});
        ServerChar(198, {CHAR_TRANSACTION_COLLECT, request});
    }
    void ServerDescribesTrader(uint32_t service, uint32_t kind, uint32_t batch) {
        ServerChar(206, {service, kind, batch, 0});
    }
    void ServerDescribesValue(uint32_t service, uint32_t value) { ServerChar(196, {service, value}); }

    // ----------------------------------------------------------- item client
    // The player's inventory: an equipment bag and a pack of PACK_SLOTS
    // slots (and a storage pane with storage).
    void ServerItem(uint32_t id, std::initializer_list<CharTestValue> values) {
        const CharTestRecord r = CharTestEncodeRecv(g_itemRecvDefs, id, values);
        if (itemServer)
            ASSERT_TRUE(itemServer(r));
        else if (wire)
            ASSERT_TRUE(wire->Send(r));
        else
            FAIL() << "no item server";
    }
    // A guild message from the server (wire only).
    void ServerGuild(uint32_t id, std::initializer_list<CharTestValue> values) {
        if (!wire)
            FAIL() << "no guild server";
        else
            ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_guildRecvDefs, id, values)));
    }
    void Inventory(bool storage = false) {
        ServerItem(327, {INV, 0});
        ServerItem(322, {INV, 2, 0, EQUIP_BAG, 9, 0});
        ServerItem(322, {INV, 1, 0, PACK_BAG, PACK_SLOTS, 0});
        if (storage)
            ServerItem(322, {INV, 4, 8, STORE_BAG, PACK_SLOTS, 0});
    }
    // An item the client knows (not carried): type, value, quantity, name
    // (literal), flags and formula word.
    static void Item(uint32_t item, uint32_t type, uint32_t value, uint32_t quantity = 1, const char16_t *name = nullptr,
                     uint32_t flags = 0, uint32_t formulaWord = 0) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, uint8_t(type), 0, 0, formulaWord, 0, flags, value}));
        ASSERT_TRUE(ItemCliOnDetail(item, 0, quantity, name ? name : TextEncodeId(9000 + item % 1000), nullptr, 0));
    }
    // An item carried in the pack at `slot` (or in the storage pane).
    void Carry(uint32_t item, uint32_t type, uint32_t value, uint32_t quantity, uint32_t slot, bool stored = false) {
        Item(item, type, value, quantity);
        ServerItem(321, {INV, item, stored ? STORE_BAG : PACK_BAG, slot});
    }
    // The gold carried (or stored), as the server reports the changes.
    void Gold(uint32_t amount, bool stored = false) {
        uint32_t &now = stored ? m_storedGold : m_gold;
        if (amount > now)
            ServerItem(stored ? 324 : 323, {INV, amount - now});
        else if (amount < now)
            ServerItem(stored ? 339 : 338, {INV, now - amount});
        now = amount;
    }

    // ------------------------------------------------------------ what went
    // What reached the server since the last call, each message as words
    // (id first).
    std::vector<Words> Sent() {
        std::vector<Words> all;
        if (server) {
            MsgConnFlush(server->Client().Conn());
            for (const MsgTestPeer::Message &m : server->Peer().Received()) {
                Words w(m.record.size() / 4);
                std::memcpy(w.data(), m.record.data(), w.size() * 4);
                all.push_back(w);
            }
        } else if (wire) {
            for (const CharTestWire::Message &m : wire->Received()) {
                Words w(m.record.size() / 4);
                std::memcpy(w.data(), m.record.data(), w.size() * 4);
                all.push_back(w);
            }
        }
        std::vector<Words> fresh(all.begin() + long(std::min(all.size(), m_seen)), all.end());
        m_seen = all.size();
        return fresh;
    }
    // Log lines since the last call (not the text library's notes on
    // strings the test archive lacks).
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        for (const std::string &line : RtlTestLogTake(m_log))
            if (line.rfind("Text: ", 0) != 0 && line.rfind("Sound '", 0) != 0)
                lines.push_back(line);
        return lines;
    }
    // UI notifications a test listens to: Watch registers, Heard answers
    // each as its id and first words (then forgets them).
    struct Heard {
        uint32_t msgId;
        Words words;
        bool operator==(const Heard &) const = default;
    };
    void Watch(uint32_t msgId, uint32_t words = 2) {
        m_watchWords[msgId] = words;
        FrameRegisterMsg(m_watch, msgId);
    }
    std::vector<Heard> TakeHeard() { return std::exchange(m_heard, {}); }

    // A coded text's words (terminator dropped), to compare shown texts.
    static Words CodedWords(const char16_t *coded) {
        Words w;
        for (const char16_t *c = coded; c && *c; ++c)
            w.push_back(*c);
        return w;
    }
    static Words TextId(uint32_t id) { return CodedWords(TextEncodeId(id)); }
    // The text of the message box at a child code of `frame` ({} for none).
    static Words BoxText(FrameId frame, int32_t code) {
        const FrameId holder = FrameGetChild(frame, code);
        const FrameId box = holder ? FrameGetChild(holder, 0) : 0;
        const FrameId text = box ? FrameGetChild(box, DLG_MSG_CODE_TEXT) : 0;
        if (!text)
            return {};
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(text), &coded);
        return CodedWords(coded.Count() ? coded.Ptr() : nullptr);
    }
    // The coded text a mark-up text shows.
    static Words MlText(FrameId text) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(text, &coded);
        return CodedWords(coded.Count() ? coded.Ptr() : nullptr);
    }
    // Recorded stand-in calls since the last call, then "Sound <file>" for
    // each sound file played through the sound manager.
    static std::vector<std::string> Records() {
        std::vector<std::string> r = NbRecords();
        NbRecordsClear();
        if (s_sounds)
            for (const uint32_t file : s_sounds->Take())
                r.push_back("Sound " + std::to_string(file));
        return r;
    }
    // The record of a success sound played.
    static std::string Sound(VnSound sound) {
        return "Sound " + std::to_string(VnSoundFileId(sound));
    }
    // The sound manager on the mute device, while a test runs.
    inline static CSndTestPlays *s_sounds = nullptr;

    // --------------------------------------------------------------- loopback
    // The game server on loopback: the character client's sends go to the
    // peer and its messages come from it; the player stands on the map.
    void ConnectServer() {
        wire.reset();
        CharCliSetSendProc(nullptr);
        server = std::make_unique<CharCliTestServer>();
        ASSERT_TRUE(server->Connect());
        MissionCliContextGet()->playerId = PLAYER;
        server->Send(CharTestRecv(243, {TEAM}));
        server->Send(CharTestRecv(89, {PLAYER, ME, 0, 2, 0, 0, u"Ilsa"}));
        AgentTestEnter me;
        me.agent = ME;
        me.serverWord = CHAR_CLASS_PLAYER_BASE + PLAYER;
        me.teamToken = TEAM;
        server->Send(AgentTestEnterRecord(me));
        ASSERT_TRUE(server->SendAndWait(AgentTestMessage(35, {ME, 1})));
        ASSERT_EQ(CharCliAgentGetControlled(), ME);
        m_seen = 0;
    }
    // Waits for the peer to receive message `id`; its words.
    bool Arrived(uint32_t id, Words *words) {
        MsgConnFlush(server->Client().Conn());
        MsgTestPeer::Message m;
        if (!server->Peer().WaitForMessage(id, &m))
            return false;
        words->assign(m.record.size() / 4, 0);
        std::memcpy(words->data(), m.record.data(), words->size() * 4);
        return true;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    std::unique_ptr<CharCliTestServer> server;
    // Set by a test whose item messages go another way (a loopback item
    // server): sends one record, true once handled.
    bool (*itemServer)(const CharTestRecord &) = nullptr;
    HLogQueue m_log = nullptr;
    std::u16string m_formPath;
    FrameId window = 0;
    FrameId view = 0;
    size_t m_seen = 0;

private:
    static constexpr uint32_t TEAM = 0x51;

    static int32_t WatchProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        if (hdr->msgId == FRAME_MSG_CREATE) {
            *hdr->param = *static_cast<const uintptr_t *>(msg);
        } else if (hdr->msgId >= 0x10000000 && hdr->param && *hdr->param) {
            auto *self = reinterpret_cast<GmTestVendor *>(*hdr->param);
            Heard h{hdr->msgId, {}};
            const auto *w = static_cast<const uint32_t *>(msg);
            for (uint32_t i = 0; w && i < self->m_watchWords[hdr->msgId]; ++i)
                h.words.push_back(w[i]);
            self->m_heard.push_back(h);
        }
        return FrameDefProc(hdr, msg, out);
    }

    FrameId m_watch = 0;
    std::vector<Heard> m_heard;
    std::map<uint32_t, uint32_t> m_watchWords;
    uint32_t m_gold = 0, m_storedGold = 0;
};
