// The guild pages' fixture: the service-window harness (frame system with
// the packed forms, the real guild and item clients fed through the game
// server's messages, what the clients send), plus the guild context and the
// transaction manager as the guild window keeps them, and the server's guild
// messages by what they mean. Header-only.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "const/constmission.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "guild/cli/gucliapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/guild/guildtransact.h"
#include "ui/game/guild/guildwindow.h"
#include "ui/game/testsupport/gmtestvendor.h"

// The player stands on the first mission of a world whose type is neither
// `notType` nor 4 (a guild hall: the travel buttons change there).
inline void GuildTestStandOnMission(uint32_t world, uint32_t notType = 0) {
    for (uint32_t m = 0; m < MISSIONS; ++m) {
        const ConstMission &data = ConstMissionGetClientData(m);
        if (data.world == world && data.type != notType && data.type != 4) {
            MissionCliContextGet()->missionId = m;
            return;
        }
    }
    ADD_FAILURE() << "no mission in world " << world;
}

class GuildTestPages : public GmTestVendor {
protected:
    static constexpr uint32_t OWN = 7;

    void SetUp() override {
        GmTestVendor::SetUp();
        MissionCliSetCharacterName(u"Ilsa");
        StandOnMission(2, 0);
        GuildContextCreate();
        GuildTransactionMgrCreate();
        m_results = FrameCreate(0, 0, 0, ResultProc, 0, nullptr);
        FrameRegisterMsg(m_results, UI_MSG_GUILD_TRANSACTION_RESULT);
    }
    void TearDown() override {
        FrameDestroyChildren(parent);
        FrameDestroy(m_results);
        GuildTransactionMgrDestroy();
        GuildContextDestroy();
        GmTestVendor::TearDown();
    }

    static void StandOnMission(uint32_t world, uint32_t notType) { GuildTestStandOnMission(world, notType); }

    // The guild window hands every result to the manager.
    static int32_t ResultProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
        if (hdr->msgId == UI_MSG_GUILD_TRANSACTION_RESULT && msg)
            GuildTransactionOnResult(static_cast<const GuildTransactionResult *>(msg));
        return hdr->msgId >= 0x10000000 ? 1 : FrameDefProc(hdr, msg, out);
    }

    static std::vector<uint32_t> Guid(uint32_t n) {
        std::vector<uint32_t> bytes(GUILD_GUID_BYTES, 0);
        bytes[0] = n;
        bytes[15] = 0xA0 + n;
        return bytes;
    }
    // The server describes a guild (its GUID byte 0 is its id).
    void Describe(uint32_t id, const char16_t *name, const char16_t *tag, uint32_t level, uint32_t faction = 1,
                  uint32_t amount = 500) {
        ServerGuild(291, {id, Guid(id), name, tag, level, 1, 2, 3, 4, 5, 600, 7, faction, amount, 0});
    }
    // The player joins the own guild with a rank.
    void Join(uint32_t rank, uint32_t level = 45, uint32_t faction = 1) {
        Describe(OWN, u"Own Guild", u"OWN", level, faction);
        ServerGuild(283, {OWN, Guid(OWN), rank});
    }
    void Rank(uint32_t rank) { ServerGuild(288, {rank}); }
    // A guild of the alliance in a category (3 leader, 2 member, 1 invited).
    void Alliance(uint32_t id, uint32_t category, uint32_t date = 0) {
        ServerGuild(281, {id, Guid(id), category, date});
    }
    void AllianceRemove(uint32_t id) { ServerGuild(282, {Guid(id)}); }
    // An invitation of a kind from guild GUID n; minutes since it was sent.
    void Invite(uint32_t n, uint32_t kind, uint32_t minutes = 0, uint32_t date = 0) {
        ServerGuild(294, {Guid(n), u"Inviting Guild", u"INV", u"Inviter", date, minutes, kind});
    }
    void InviteRemove(uint32_t n) { ServerGuild(295, {Guid(n), 0}); }
    void Motd(const char16_t *text, const char16_t *author) { ServerGuild(306, {text, author}); }
    void Event(uint32_t date, const char16_t *text) { ServerGuild(290, {date, text}); }
    void Result(uint32_t requestId, uint32_t code) {
        const GuildTransactionResult r{requestId, code};
        FrameBroadcastMsg(UI_MSG_GUILD_TRANSACTION_RESULT, &r, nullptr);
    }

    FrameId Page(FrameProc proc, uintptr_t createParam = 0, FrameRect rect = {0, 0, 400, 440}) {
        return Make(proc, 0, rect, createParam, 1);
    }
    static Words Shown(FrameId text) {
        TArray<char16_t> coded;
        if (text)
            FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        return CodedWords(coded.Count() ? coded.Ptr() : nullptr);
    }
    // The coded text of a text id with parameters, as words.
    template <class... Args>
    static Words Coded(uint32_t id, Args... args) {
        return CodedWords(TextEncode(id, args..., TEXT_PARAM_NONE));
    }
    static std::u16string SentName(const Words &w, size_t at) {
        return w.size() > at ? std::u16string(reinterpret_cast<const char16_t *>(&w[at])) : std::u16string();
    }
    bool Logged(const std::string &part) {
        for (const std::string &line : Log())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    FrameId m_results = 0;
};
