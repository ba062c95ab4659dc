// The guild window's fixture: headless controls with the packed game forms,
// the guild client fed by a loopback game-server wire, the context clock, a
// mission table, the guild context, and a recorder of the chat lines and
// guild notifications the window raises. Header-only, like the other game
// screen fixtures.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "comm/commcli.h"
#include "const/constids.h"
#include "const/constmission.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "guild/cli/gucliapi.h"
#include "guild/cli/guclimsg.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/guild/guildmember.h"
#include "ui/game/guild/guildroster.h"
#include "ui/uitabard.h"
#include "ui/game/guild/guildwindow.h"

// Runs the guild window headless against the guild client, which gets its state from messages
// encoded with the guild receive table and pushed over a test wire. SetUp installs the shared
// state the client and window read, and TearDown takes it away again. Tests usually call Join, add
// roster members, then Open the window. Results come back through Sent for requests on the wire,
// TakeHeard and TakeChat for UI messages, TakeBoxes for message boxes and Log for log lines. These
// calls consume what they return, so a later call sees just what is new.
class GmTestGuild : public CtlTest {
protected:
    static constexpr uint32_t GUILD = 7;
    // Index of the current mission in m_missions, so it has to stay below MISSIONS.
    static constexpr uint32_t MISSION = 5;

    // A guild notification or chat line the recorder heard.
    struct Heard {
        // Decides which other fields are filled: channel and text for a chat post, text alone for
        // a whisper, key for hall travel, none for the hall return.
        uint32_t msgId;
        uint32_t channel;        // chat lines
        std::u16string text;     // chat line or whisper name
        std::vector<uint8_t> key;  // hall travel
    };

    void SetUp() override {
        CtlTest::SetUp();
        // Runs before the wire is built, so the guild message tables are registered by the time a
        // connection exists.
        GuildCliMsgRegister();
        // Kept so TearDown can make it current again before the fixture's own context is
        // destroyed.
        m_previousProp = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(uint64_t(1) << 40, 1000);
        m_log = LogQueueCreate(0);
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("gmtestguild");
        // A failed write ends SetUp here, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        FrameLoadFormFile(m_formPath.c_str());
        m_missions.assign(MISSIONS, ConstMission{});
        m_missions[MISSION].world = 2;
        // The client is handed a raw pointer into the vector, so tests may edit entries in place
        // but must not resize m_missions.
        ConstMissionUseTable(m_missions.data());
        MissionCliContextGet()->missionId = MISSION;
        MissionCliSetCharacterName(u"Me Myself");
        GuildCliSetRefreshProc([] {});
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_guildRecvDefs, GUILD_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_guildSendDefs, GUILD_MSG_SEND_COUNT}});
        GuildContextCreate();
        GuildRosterUseTabardProc(TabardStandInProc);
        // Set before the recorder frame exists, because RecorderProc stores through this pointer.
        s_heard = &m_heard;
        m_recorder = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        // To record a further UI message, add its id here and, if it carries data, a branch in
        // RecorderProc.
        for (uint32_t msgId : {UI_MSG_CHAT_POST, UI_MSG_GUILD_HALL_TRAVEL, UI_MSG_GUILD_HALL_RETURN,
                               UI_MSG_CHAT_WHISPER_TO})
            FrameRegisterMsg(m_recorder, msgId);
        FrameSetRect(parent, {0, 0}, {1024, 768});
    }

    void TearDown() override {
        // A test may have closed the window itself, so the stored id is checked before it is
        // destroyed.
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        FrameDestroy(m_recorder);
        s_heard = nullptr;
        // The window went first, so it never outlives the guild context it reads.
        GuildContextDestroy();
        GuildRosterUseTabardProc(nullptr);
        GuildCliReset();
        GuildCliSetRefreshProc(nullptr);
        wire.reset();
        ConstMissionUseTable(nullptr);
        LogQueueDestroy(m_log);
        FrameFormReset();
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        // The old context becomes current before m_prop is destroyed, so the current context is
        // never a dead one.
        PropContextSet(m_previousProp);
        PropContextDestroy(m_prop);
        CtlTest::TearDown();
    }

    // ---------------------------------------------------------- the server
    void Server(uint32_t id, std::initializer_list<CharTestValue> values) {
        // The assertion leaves only this helper: a refused message marks the test failed, but the
        // caller carries on.
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_guildRecvDefs, id, values)));
    }
    static std::vector<uint32_t> Key(uint32_t n) {
        // One entry per key byte with only the first set: Key(7) is 7 followed by fifteen zeros.
        std::vector<uint32_t> bytes(16, 0);
        bytes[0] = n;
        return bytes;
    }
    // A guild described (short form) with its level and flags.
    void Describe(uint32_t id, uint32_t level, uint32_t flags = 0, const char16_t *name = u"Stone Wardens") {
        Server(291, {id, Key(id), name, u"STW", level, 1, 2, 3, 4, 5, 600, 7, 1, 500, flags});
    }
    // The player joins guild GUILD with `rank`; the guild data is ready.
    void Join(uint32_t rank, uint32_t level = 45) {
        // The description goes out before 283 makes the guild the player's own; both carry the
        // same id and key, so they name the same guild.
        Describe(GUILD, level);
        Server(283, {GUILD, Key(GUILD), rank});
        Ready();
    }
    void Ready() { Server(287, {}); }
    void Rank(uint32_t rank) { Server(288, {rank}); }
    // A roster member: minutes offline at receipt, join date, status, rank.
    void Member(const char16_t *name, uint32_t rank, uint32_t status, uint32_t minutesOffline = 0,
                const char16_t *shown = u"") {
        // Status precedes rank on the wire, the reverse of the parameter order.
        Server(298, {name, shown, u"Second", u"", 0, minutesOffline, 20, status, rank});
    }
    void MemberGone(const char16_t *name) { Server(299, {name}); }
    void MemberStatus(const char16_t *name, uint32_t status, uint32_t minutesOffline = 0) {
        // 303 carries no name; the 301 after it says whose status changed, so the two must stay
        // together and in this order.
        Server(303, {minutesOffline, status});
        Server(301, {name});
    }
    void MemberRank(const char16_t *name, uint32_t rank) {
        // Same pairing as in MemberStatus: the rank first, then the 301 naming the member.
        Server(304, {rank});
        Server(301, {name});
    }
    // The server's answer to request `id`.
    void Answer(uint32_t id, uint32_t code) { Server(309, {id, code}); }

    // What reached the server since the last call, each as its words.
    std::vector<std::vector<uint32_t>> Sent() {
        std::vector<std::vector<uint32_t>> all;
        for (const CharTestWire::Message &m : wire->Received()) {
            // Records are viewed as 32-bit words; bytes beyond the last whole word would be
            // dropped.
            std::vector<uint32_t> words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            all.push_back(words);
        }
        // The wire returns its whole history, so the part already handed out is skipped: with 5
        // messages received and 3 seen, the last 2 are returned and m_seen becomes 5. The min
        // keeps the start within the vector.
        std::vector<std::vector<uint32_t>> fresh(all.begin() + long(std::min(all.size(), m_seen)), all.end());
        m_seen = all.size();
        return fresh;
    }

    // ---------------------------------------------------------- the window
    void Open() {
        window = FrameCreate(parent, 0x20, 14, GuildWndProc, 0, u"Guild");
        ASSERT_TRUE(window);
        FrameSetRect(window, {100, 100}, {420, 560});
        Update();
    }
    FrameId Page() const { return FrameGetChild(window, GUILD_WND_CHILD_PAGE); }

    std::vector<Heard> TakeHeard() {
        std::vector<Heard> out;
        // Swapping empties m_heard but leaves the vector object in place, so s_heard stays valid.
        out.swap(m_heard);
        return out;
    }
    std::vector<std::string> Log() { return RtlTestLogTake(m_log); }

    // The coded text of each message box under the root frame, oldest
    // first; the boxes are closed.
    std::vector<std::u16string> TakeBoxes() {
        std::vector<std::u16string> texts;
        std::vector<FrameId> boxes;
        const FrameId root = FrameGetRoot();
        // Boxes are recognised by shape: a child of the root whose child 0 has a DLG_MSG_CODE_TEXT
        // child. Anything else under the root is left alone.
        for (FrameId c = FrameGetRelation(root, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(root, FRAME_RELATION_NEXT_CHILD, c)) {
            // The fixture's own parent and recorder frames are not candidates.
            const FrameId dialog = c == parent || c == m_recorder ? 0 : FrameGetChild(c, 0);
            const FrameId text = dialog ? FrameGetChild(dialog, DLG_MSG_CODE_TEXT) : 0;
            if (!text)
                continue;
            TArray<char16_t> coded;
            CtlTextMlGetCodedText(CtlViewGetPage(text), &coded);
            // An empty text may have no buffer, hence the null check; the string is copied before
            // Free releases it.
            texts.emplace_back(coded.Ptr() ? coded.Ptr() : u"");
            coded.Free();
            boxes.push_back(c);
        }
        // Destroyed only after the walk, since finding the next sibling needs the current frame
        // alive.
        for (FrameId b : boxes)
            FrameDestroy(b);
        return texts;
    }
    // The chat lines posted since the last call.
    std::vector<std::u16string> TakeChat() {
        std::vector<std::u16string> lines;
        // Other messages are kept in order for TakeHeard. Call TakeChat first when both are
        // needed, because TakeHeard takes the chat lines as well.
        std::vector<Heard> rest;
        for (Heard &h : m_heard) {
            if (h.msgId == UI_MSG_CHAT_POST)
                lines.push_back(h.text);
            else
                rest.push_back(h);
        }
        m_heard.swap(rest);
        return lines;
    }

    std::unique_ptr<CharTestWire> wire;
    FrameId window = 0;
    std::vector<ConstMission> m_missions;

    // The tabard's stand-in keeps the cape it was last given.
    static int32_t TabardStandInProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        if (hdr->msgId == UI_TABARD_MSG_SET && msg) {
            const auto *record = static_cast<const UiTabardRecord *>(msg);
            // The cape's first element is stored plus one so that 0 can mean no cape: a first
            // element of 4 reads back as 5, and one of 0 as 1.
            FrameSetUserData(hdr->frameId, record->cape ? int32_t(record->cape[0]) + 1 : 0);
            return 0;
        }
        return FrameDefProc(hdr, msg, out);
    }

private:
    static int32_t RecorderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        // Ids below 0x10000000 get default handling, as does everything while no fixture is
        // listening.
        if (hdr->msgId < 0x10000000 || !s_heard)
            return FrameDefProc(hdr, msg, out);
        // Text and key are copied into the record, so it stays usable after the message's own data
        // is gone. A message without data is still recorded, with empty fields.
        Heard h{hdr->msgId, 0, {}, {}};
        if (hdr->msgId == UI_MSG_CHAT_POST && msg) {
            const auto *post = static_cast<const CommChatPost *>(msg);
            h.channel = post->channel;
            h.text = post->codedText ? post->codedText : u"";
        } else if (hdr->msgId == UI_MSG_CHAT_WHISPER_TO && msg) {
            h.text = static_cast<const char16_t *>(msg);
        } else if (hdr->msgId == UI_MSG_GUILD_HALL_TRAVEL && msg) {
            const auto *key = static_cast<const uint8_t *>(msg);
            h.key.assign(key, key + GUILD_GUID_BYTES);
        }
        s_heard->push_back(h);
        // A recorded message ends here and does not go on to FrameDefProc.
        return 1;
    }

    // Static because a frame procedure is a plain function without a fixture pointer; only one
    // fixture can record at a time.
    static inline std::vector<Heard> *s_heard = nullptr;
    std::vector<Heard> m_heard;
    PropContext *m_previousProp = nullptr;
    PropContext *m_prop = nullptr;
    HLogQueue m_log = nullptr;
    std::u16string m_formPath;
    // How many of the wire's received messages Sent has already returned.
    size_t m_seen = 0;
    FrameId m_recorder = 0;
};
