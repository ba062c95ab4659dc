// Party state for the party windows' tests and fuzz targets: a character
// world (property context, agents, players) with the game server on a wire
// that speaks the party protocol, so the party client's state and its UI
// notifications come from its own handlers. Builders for the usual records
// (parties, players, heroes, henchmen, invitations, ready states) and the
// mission the windows read (map kind, mission table with flags, type and
// sizes). Header-only.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "char/cli/charcliagent.h"
#include "char/cli/charclimsg.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constmission.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclitables.h"
#include "mission/msnteam.h"
#include "party/cli/pycliparty.h"
#include "party/cli/pyclimsg.h"

// A monster-class character entering the map, its class record carrying the
// flags (its monster index is its agent id).
inline void GmTestMonster(CharCliTestWorld &world, uint32_t agent, uint32_t classFlags) {
    const uint32_t values[5] = {0, 0, 5, 0, classFlags};
    CharCliMonsterSet(agent, values, 2, 12, u"Minion");
    world.Enter(agent, CHAR_CLASS_MONSTER_BASE + agent);
}

class GmTestParty {
public:
    // Party message ids the game server sends.
    static constexpr uint32_t SRV_OWN_PARTY = 440;     // {party, flags}
    static constexpr uint32_t SRV_HENCHMAN_ADD = 453;  // {party, agent, name, v1, v2}
    static constexpr uint32_t SRV_HENCHMAN_REMOVE = 454;
    static constexpr uint32_t SRV_HENCHMEN_CLEAR = 455;
    static constexpr uint32_t SRV_HERO_ADD = 456;  // {party, owner, agent, value, level}
    static constexpr uint32_t SRV_HERO_REMOVE = 457;
    static constexpr uint32_t SRV_INVITE_OUT = 458;  // {party}: the own party invited it
    static constexpr uint32_t SRV_INVITE_IN = 459;   // {party}: it invited the own party
    // Invitation ended (of party): 460 outgoing, 461 and 462 incoming, 463 outgoing.
    static constexpr uint32_t SRV_INVITE_OUT_END = 460;
    static constexpr uint32_t SRV_INVITE_IN_END = 461;
    static constexpr uint32_t SRV_PLAYER_ADD = 465;     // {party, player, flags}
    static constexpr uint32_t SRV_PLAYER_REMOVE = 470;  // {party, player}
    static constexpr uint32_t SRV_PLAYER_READY = 471;   // {party, player, ready}
    static constexpr uint32_t SRV_BUILD_START = 472;    // {party}
    static constexpr uint32_t SRV_BUILD_COMMIT = 473;   // {party}
    static constexpr uint32_t SRV_VALUE = 480;          // {party, additional members}
    // Party search: 481/482 a request {from, to} set/cleared, 483 a listing,
    // 484 the own listing's id, 485 a listing removed, 486 its sizes, 488
    // its category and flags.
    static constexpr uint32_t SRV_SEARCH_REQUEST = 481;
    static constexpr uint32_t SRV_SEARCH_REQUEST_END = 482;
    static constexpr uint32_t SRV_SEARCH_LISTING = 483;
    static constexpr uint32_t SRV_SEARCH_OWN = 484;
    static constexpr uint32_t SRV_SEARCH_REMOVE = 485;
    static constexpr uint32_t SRV_SEARCH_SIZES = 486;
    static constexpr uint32_t SRV_SEARCH_CATEGORY = 488;
    static constexpr uint32_t SRV_BATTLE_ADD = 441;     // {index, type, name, value, byte, tournament}
    static constexpr uint32_t SRV_BATTLES_CLEAR = 442;
    static constexpr uint32_t SRV_BATTLES_SHOWN = 444;
    static constexpr uint32_t SRV_BATTLE_REMOVE = 445;  // {index}
    static constexpr uint32_t SRV_GUIDE_OPEN = 447;
    static constexpr uint32_t SRV_LEADER = 464;         // {1 leader, 0 not}

    GmTestParty() {
        // The party tables join the channel before a connection holds it.
        PartyCliMsgRegister();
        world = std::make_unique<CharCliTestWorld>();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_partyRecvDefs, PARTY_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_partySendDefs, PARTY_MSG_SEND_COUNT}});
        m_missions.assign(MISSIONS, ConstMission{});
        ConstMissionUseTable(m_missions.data());
        MissionCliContextGet()->missionId = MISSION;
    }
    ~GmTestParty() {
        wire.reset();
        world.reset();
        ConstMissionUseTable(nullptr);
    }
    GmTestParty(const GmTestParty &) = delete;
    GmTestParty &operator=(const GmTestParty &) = delete;

    // ---------------------------------------------------------- the map
    static constexpr uint32_t MISSION = 7;
    // The current mission's record (type, flag word, party sizes).
    ConstMission &Mission() { return m_missions[MISSION]; }
    void SetMission(uint32_t type, uint32_t flags, uint32_t maxPartySize = 8) {
        Mission().type = type;
        Mission().flags = flags;
        Mission().maxPartySize = maxPartySize;
    }
    static void Outpost() { MissionCliContextGet()->map = MISSION_MAP_OUTPOST; }
    static void GameMap() { MissionCliContextGet()->map = MISSION_MAP_GAME; }

    // A game party's team in the mission client (colour id 0: none).
    static void SetTeam(uint32_t party, uint32_t color, const char16_t *name = u"Team", uint32_t token = 0) {
        auto &teams = MissionCliTablesGet()->teamsByParty;
        if (teams.size() <= party)
            teams.resize(party + 1);
        auto team = std::make_unique<MissionCliTeam>();
        team->partyId = party;
        team->color = color;
        team->token = token;
        for (uint32_t i = 0; i < MISSION_TEAM_NAME_CHARS && name[i]; ++i)
            team->name[i] = name[i];
        MissionCliTablesGet()->teams.push_back(team.get());
        teams[party] = std::move(team);
    }

    // ------------------------------------------------------- the server
    // One party message from the game server; false when the client dropped
    // the connection on it.
    bool Server(uint32_t id, std::initializer_list<CharTestValue> values) {
        return wire->Send(CharTestEncodeRecv(g_partyRecvDefs, id, values));
    }
    // The own party `party` with its players (the first leads), sent whole.
    void OwnParty(uint32_t party, std::initializer_list<uint32_t> players) {
        Server(SRV_BUILD_START, {party});
        for (uint32_t player : players)
            Server(SRV_PLAYER_ADD, {party, player, 0});
        Server(SRV_BUILD_COMMIT, {party});
        Server(SRV_OWN_PARTY, {party, 1});
    }
    void AddPlayer(uint32_t party, uint32_t player) { Server(SRV_PLAYER_ADD, {party, player, 0}); }
    void RemovePlayer(uint32_t party, uint32_t player) { Server(SRV_PLAYER_REMOVE, {party, player}); }
    void AddHero(uint32_t party, uint32_t owner, uint32_t agent) { Server(SRV_HERO_ADD, {party, owner, agent, 1, 1}); }
    void RemoveHero(uint32_t party, uint32_t owner, uint32_t agent) { Server(SRV_HERO_REMOVE, {party, owner, agent}); }
    void AddHenchman(uint32_t party, uint32_t agent, const char16_t *name = u"Henchman") {
        Server(SRV_HENCHMAN_ADD, {party, agent, name, 1, 1});
    }
    void RemoveHenchman(uint32_t party, uint32_t agent) { Server(SRV_HENCHMAN_REMOVE, {party, agent}); }
    void ClearHenchmen(uint32_t party) { Server(SRV_HENCHMEN_CLEAR, {party}); }
    void SetReady(uint32_t party, uint32_t player, bool ready) {
        Server(SRV_PLAYER_READY, {party, player, ready ? 1u : 0u});
    }
    void SetAdditional(uint32_t party, uint32_t count) { Server(SRV_VALUE, {party, count}); }
    // Another party (not the own one), sent whole.
    void OtherParty(uint32_t party, std::initializer_list<uint32_t> players) {
        Server(SRV_BUILD_START, {party});
        for (uint32_t player : players)
            Server(SRV_PLAYER_ADD, {party, player, 0});
        Server(SRV_BUILD_COMMIT, {party});
    }
    void InviteIn(uint32_t party) { Server(SRV_INVITE_IN, {party}); }
    void InviteOut(uint32_t party) { Server(SRV_INVITE_OUT, {party}); }
    void EndInviteIn(uint32_t party) { Server(SRV_INVITE_IN_END, {party}); }
    void EndInviteOut(uint32_t party) { Server(SRV_INVITE_OUT_END, {party}); }

    // ------------------------------------------------------ party search
    struct Listing {
        uint32_t searchId;
        uint32_t category = 1;
        uint32_t flags = 0;
        uint32_t districtInstance = 0;
        uint32_t districtLanguage = 0;
        uint32_t members = 1;
        uint32_t second = 0;
        const char16_t *description = u"";
        const char16_t *leader = u"Leader";
        uint32_t primary = 1, secondary = 0, level = 20;
        uint32_t sortKey = 0;
    };
    void SearchListing(const Listing &l) {
        Server(SRV_SEARCH_LISTING, {l.searchId, l.category, l.flags, l.districtInstance, l.districtLanguage, l.members,
                                    l.second, l.description, l.leader, l.primary, l.secondary, l.level, l.sortKey});
    }
    void SearchOwn(uint32_t searchId) { Server(SRV_SEARCH_OWN, {searchId}); }
    void SearchRemove(uint32_t searchId) { Server(SRV_SEARCH_REMOVE, {searchId}); }
    void SearchRequest(uint32_t from, uint32_t to, bool set = true) {
        Server(set ? SRV_SEARCH_REQUEST : SRV_SEARCH_REQUEST_END, {from, to});
    }
    void SearchSizes(uint32_t searchId, uint32_t members, uint32_t second) {
        Server(SRV_SEARCH_SIZES, {searchId, members, second});
    }
    void SearchCategory(uint32_t searchId, uint32_t category, uint32_t flags) {
        Server(SRV_SEARCH_CATEGORY, {searchId, category, flags});
    }

    // The battle guide's list: a battle (types 6 and 7 need a tournament
    // the party client knows), the list announced, the guide attached.
    void AddBattle(uint32_t index, uint32_t type, const char16_t *name = u"Arena", uint32_t value = 0,
                   uint32_t tournament = 0) {
        Server(SRV_BATTLE_ADD, {index, type, name, value, 0, tournament});
    }
    void RemoveBattle(uint32_t index) { Server(SRV_BATTLE_REMOVE, {index}); }
    void BattlesShown() { Server(SRV_BATTLES_SHOWN, {}); }
    void OpenGuideAsLeader() {
        Server(SRV_LEADER, {1});
        Server(SRV_GUIDE_OPEN, {});
    }

    // A team agent of a party (the party client learns these from the
    // mission's agents, not from a party message).
    static void AddTeamAgent(uint32_t party, uint32_t agent) { PartyCliPartyAddTeamAgent(party, agent); }
    static void RemoveTeamAgent(uint32_t party, uint32_t agent) { PartyCliPartyRemoveTeamAgent(party, agent); }

    // What the client sent since the last call, as words (id first).
    std::vector<CharTestWords> Sent() {
        const std::vector<CharTestWire::Message> all = wire->Received();
        std::vector<CharTestWords> sent;
        for (size_t i = m_seen; i < all.size(); ++i) {
            CharTestWords words(all[i].record.size() / 4);
            std::memcpy(words.data(), all[i].record.data(), words.size() * 4);
            sent.push_back(words);
        }
        m_seen = all.size();
        return sent;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;

private:
    std::vector<ConstMission> m_missions;
    size_t m_seen = 0;
};
