// The mission client fed by the game server's side of its protocol, for
// the observer and tournament windows: published observe tables, the
// tournament schedule and the parties of an instance, with the context
// clock the client throttles its requests on. Header-only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "mission/cli/mscliapi.h"
#include "mission/cli/msclimsg.h"
#include "mission/cli/testsupport/msclitestreset.h"

// Plays the game server for the mission client, so the observer and tournament windows see state
// produced by the client's own handlers. The static builders turn plain structs into records using
// g_missionRecvDefs; Publish, Parties and FeatList send one record per entry and then a closing
// message, while Schedule also sends an opening one. These calls return false as soon as the wire
// refuses a record, leaving the rest unsent. Sent and SentIds read the client's requests through
// one shared position, and TakeLog and Logged drain one shared log. Construction and destruction
// both reset the mission client, so use one instance at a time.
class GmTestObserve {
public:
    static constexpr uint32_t START_MS = 0x100000;

    GmTestObserve() {
        // Clears whatever an earlier test left in the mission client before anything new is built
        // on it.
        MissionTestReset();
        world = std::make_unique<CharCliTestWorld>();
        // Away from 0: the client takes a request time of 0 as none.
        TimeAdvanceContext(START_MS);
        // Called for its side effect, and before the wire exists, so the handlers are in place for
        // the first message.
        MissionCliContextGet();  // gives the mission client's handlers
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_missionRecvDefs, MISSION_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_missionSendDefs, MISSION_MSG_SEND_COUNT}});
    }
    ~GmTestObserve() {
        // The connection goes first, so no message can reach the client while the world is being
        // torn down.
        wire.reset();
        world.reset();
        MissionCliMsgClearHandlers();
        MissionTestReset();
    }
    GmTestObserve(const GmTestObserve &) = delete;
    GmTestObserve &operator=(const GmTestObserve &) = delete;

    // Values must follow the message's field order in the receive table, as the builders below do.
    static CharTestRecord Msg(uint32_t id, std::initializer_list<CharTestValue> values) {
        return CharTestEncodeRecv(g_missionRecvDefs, id, values);
    }
    bool Send(std::initializer_list<CharTestRecord> records) {
        // Records before a refused one have already been delivered; they are not undone.
        for (const CharTestRecord &r : records)
            if (!wire->Send(r))
                return false;
        return true;
    }
    // Lets a test get past the client's request throttling without waiting.
    static void Advance(uint32_t ms) { TimeAdvanceContext(ms); }

    // ----------------------------------------------------------- observe
    struct Team {
        uint32_t color = 0;
        bool tabard = false;
        const char16_t *name = u"Team";
    };
    struct Game {
        // Has no default, so a test has to choose it; games in one publication should have
        // different keys.
        uint32_t key;
        uint32_t mission = 0;
        uint32_t minutes = 0;
        uint32_t type = 0;
        uint32_t subType = 0;
        // Two default teams unless the test says otherwise. EncodeList handles at most two.
        std::vector<Team> teams = {{}, {}};
    };
    // One game of a publication (message 419).
    static CharTestRecord GameMsg(const Game &g) {
        // Seven leading fields, the last being the team count that tells how many team blocks
        // follow.
        std::vector<CharTestValue> v = {g.key,       g.mission, g.minutes, g.type, g.subType, 0,
                                        uint32_t(g.teams.size())};
        for (const Team &t : g.teams) {
            // Bit 0 is set for every team and bit 1 adds the tabard, so the value is 1 without and
            // 3 with one.
            v.push_back(uint32_t((t.tabard ? 2u : 0u) | 1u));
            v.push_back(t.color);
            // Seven filler values, 1 to 7, the same for every team; with flags, colour and name a
            // team takes ten values.
            for (uint32_t w = 0; w < 7; ++w)
                v.push_back(w + 1);
            v.push_back(t.name);
        }
        return EncodeList(419, v);
    }
    // Replaces the observe table with these games (419s, then 420).
    bool Publish(const std::vector<Game> &games) {
        // With no games the loop sends nothing and 420 goes out alone. If a game is refused, 420
        // is not sent.
        for (const Game &g : games)
            if (!wire->Send(GameMsg(g)))
                return false;
        return Send({Msg(420, {})});
    }

    // -------------------------------------------------------- tournaments
    struct Tournament {
        uint32_t id;
        uint32_t type = 0;
        // The name and description are numbers here, unlike a Party's, which are text.
        uint32_t name = 500;
        uint32_t description = 100298;
        uint32_t age = 10;  // seconds since its start
        uint32_t end = 0, event = 0;
        uint32_t stages = 3, kind = 1, stage = 1;
        uint32_t instances = 2;
        // Both entries are sent whatever instances says, so lowering the count does not shorten
        // the message.
        uint32_t numbers[2] = {4, 5};
        uint32_t fee = 0, tickets = 1, ticketType = 0, period = 2;
    };
    static CharTestRecord TournamentMsg(const Tournament &t) {
        // Twenty-three values in wire order; the literal ones are fields the struct does not let a
        // test vary.
        return Msg(375, {t.id,     t.type,    t.name,        t.description, t.age,      t.end,      t.event, 0,
                         0,        0,         t.stages,      t.kind,        t.stage,    t.instances, t.numbers[0],
                         t.numbers[1], t.fee, t.tickets,     t.ticketType,  0,          0,          t.period, 1});
    }
    // The schedule replaced by these tournaments (373, 375s, 374).
    bool Schedule(const std::vector<Tournament> &all) {
        // 373 is sent even for an empty list, so Schedule({}) comes to 373 followed directly by
        // 374.
        if (!Send({Msg(373, {})}))
            return false;
        for (const Tournament &t : all)
            if (!wire->Send(TournamentMsg(t)))
                return false;
        return Send({Msg(374, {})});
    }
    struct Party {
        const char16_t *name = u"Party";
        const char16_t *tag = u"";
        // Any negative value stands for no opponent and is sent as 0xFFFF.
        int32_t opponent = -1;
        uint32_t status = 1;
        uint32_t groupFlag = 1;
        uint32_t seed = 0;
        // Sent ahead of stats1. The defaults run 1 to 12 across both arrays in wire order, so two
        // swapped fields show up as wrong numbers.
        uint32_t stats2[6] = {1, 2, 3, 4, 5, 6};
        uint32_t stats1[6] = {7, 8, 9, 10, 11, 12};
    };
    static CharTestRecord PartyMsg(const Party &p) {
        // The field is unsigned, so -1 becomes 0xFFFF while an opponent of 3 is sent as 3.
        const uint32_t opponent = p.opponent < 0 ? 0xFFFF : uint32_t(p.opponent);
        return Msg(382, {1,           p.name,      p.tag,       opponent,    p.stats2[0], p.stats2[1], p.stats2[2],
                         p.stats2[3], p.stats2[4], p.stats2[5], p.stats1[0], p.stats1[1], p.stats1[2], p.stats1[3],
                         p.stats1[4], p.stats1[5], p.seed,      p.groupFlag, 0,           p.status});
    }
    // The parties of an instance (382s, then 383).
    bool Parties(uint32_t tournament, uint32_t instance, const std::vector<Party> &parties) {
        for (const Party &p : parties)
            if (!wire->Send(PartyMsg(p)))
                return false;
        // The 382 records don't say where they belong; this closing message supplies the
        // tournament and instance, so it must follow its own parties directly.
        return Send({Msg(383, {tournament, instance, 1})});
    }
    // The player's party registered in a tournament's instance (379).
    bool Register(uint32_t tournament, uint32_t instance) {
        return Send({Msg(379, {tournament, instance, 1, u"Own"})});
    }

    // -------------------------------------------------------------- feats
    struct FeatRow {
        uint32_t place;
        uint32_t score = 100;
        uint32_t detail = 1;
        std::u16string label = {};  // coded
        // At most eight names, the most FeatMsg has a case for.
        std::vector<const char16_t *> names = {};
    };
    // One entry of a feat list (408): board, detail, type, place, score,
    // label, then the names as a counted array.
    static CharTestRecord FeatMsg(uint32_t board, uint32_t type, const FeatRow &r) {
        // The label pointer refers to the row's own string, which is alive until the record is
        // encoded below.
        std::vector<CharTestValue> v = {board, r.detail, type, r.place, r.score, r.label.c_str(), uint32_t(r.names.size())};
        for (const char16_t *n : r.names)
            v.push_back(n);
        // Msg needs a list whose length is fixed at compile time, so each possible size gets its
        // own call: three names make 7 + 3 = 10 values and use case 10. The default covers eight
        // names, 15 values.
        switch (v.size()) {  // seven fields and up to eight names
        case 7: return FeatFields(v, std::make_index_sequence<7>{});
        case 8: return FeatFields(v, std::make_index_sequence<8>{});
        case 9: return FeatFields(v, std::make_index_sequence<9>{});
        case 10: return FeatFields(v, std::make_index_sequence<10>{});
        case 11: return FeatFields(v, std::make_index_sequence<11>{});
        case 12: return FeatFields(v, std::make_index_sequence<12>{});
        case 13: return FeatFields(v, std::make_index_sequence<13>{});
        case 14: return FeatFields(v, std::make_index_sequence<14>{});
        default: return FeatFields(v, std::make_index_sequence<15>{});
        }
    }
    template <size_t... I>
    static CharTestRecord FeatFields(const std::vector<CharTestValue> &v, std::index_sequence<I...>) {
        // The pack expands to v[0], v[1] and so on up to the sequence's length, so v must hold at
        // least that many values.
        return Msg(408, {v[I]...});
    }
    // A complete list (408s, then 409).
    bool FeatList(uint32_t board, uint32_t type, const std::vector<FeatRow> &rows) {
        for (const FeatRow &r : rows)
            if (!wire->Send(FeatMsg(board, type, r)))
                return false;
        // Repeats the board and type of the entries, so the closing message refers to the same
        // list.
        return Send({Msg(409, {board, type})});
    }

    // --------------------------------------------------------- the client
    std::vector<CharTestWire::Message> Sent() {
        std::vector<CharTestWire::Message> all = wire->Received();
        // Skips what earlier calls returned: with 4 messages received and 3 seen, just the last is
        // returned and m_seen becomes 4.
        std::vector<CharTestWire::Message> out(all.begin() + std::ptrdiff_t(std::min(m_seen, all.size())), all.end());
        m_seen = all.size();
        return out;
    }
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        // Goes through Sent, so messages listed here won't be returned by a later Sent, and the
        // other way round.
        for (const CharTestWire::Message &m : Sent())
            ids.push_back(m.id);
        return ids;
    }
    std::vector<std::string> TakeLog() { return wire->TakeLog(); }
    bool Logged(const std::string &part) {
        // Takes the whole log, even when an early line matches. To look for two texts from the
        // same step, call TakeLog once and search its result.
        for (const std::string &line : TakeLog())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;

private:
    static CharTestRecord EncodeList(uint32_t id, const std::vector<CharTestValue> &v) {
        // The encoder takes an initializer list; a publication's length
        // depends on its team count, which is 0-2.
        switch (v.size()) {
        // Sizes are 7 plus 10 per team: 7 for none, 17 for one, and 27 for two in the default
        // case, which reads up to v[26].
        case 7: return Msg(id, {v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
        case 17: return Msg(id, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                                 v[13], v[14], v[15], v[16]});
        default: return Msg(id, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                                 v[13], v[14], v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23], v[24],
                                 v[25], v[26]});
        }
    }
    // Count of received messages already handed out, shared by Sent and SentIds.
    size_t m_seen = 0;
};
