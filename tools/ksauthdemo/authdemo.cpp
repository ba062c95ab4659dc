#include "ksauthdemo/authdemo.h"
#include "ksauthdemo/authdemostore.h"

#include <arpa/inet.h>
#include <chrono>
#include <utility>

#include "account/cli/acctclimsg.h"
#include "base/rtl/rtllog.h"
#include "char/chardata.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "cinematic/cli/cinecliapi.h"
#include "comm/commcli.h"
#include "const/constview.h"
#include "engine/agent/agmsg.h"
#include "guild/cli/guclimsg.h"
#include "item/cli/itclimsg.h"
#include "ksworld/demoworld.h"
#include "mission/cli/msclimsg.h"
#include "net/msg/testsupport/msgtestpeer.h"
#include "party/cli/pyclimsg.h"
#include "trade/cli/trdcliapi.h"
#include "ui/char/charsummary.h"

namespace {
// The character client's profession request and the server's professions
// of an agent.
constexpr uint32_t CHAR_MSG_REQUEST_PROFESSION = 103;
constexpr uint32_t CHAR_MSG_PROFESSIONS = 184;
// The item client's dye request for a creation character's piece, and the
// server's notice that one item replaced another.
constexpr uint32_t ITEM_MSG_DYE_EQUIPPED = 139;
constexpr uint32_t ITEM_MSG_REPLACED = 353;
// Ids of the dyed pieces the demo announces, past every item it lists.
constexpr uint32_t DYED_ITEM_BASE = 0x7000;
// The file server's loopback addresses tried in turn: 127.0.0.3 to .9.
constexpr uint32_t FILE_IP_FIRST = 0x7F000003, FILE_IP_LAST = 0x7F000009;
// The last bytes of the other loopback addresses a game server may take.
constexpr uint32_t GAME_IP_FIRST = 10, GAME_IP_LAST = 19;

uint32_t NowMs() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count());
}

std::string IpText(uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." + std::to_string((ip >> 8) & 255) +
           "." + std::to_string(ip & 255);
}
}  // namespace

// The appearances use race rows 0-2, faces and hair styles 0-1 of the
// composite world the data packer writes into the client's archive (every
// profession has its lists there), so that the stage dresses them from the
// packed data.
const AuthDemoCharacter AUTH_DEMO_CHARACTERS[] = {
    {u"Tamsin Vale", 1, 1, 1, 2, 0, 0, 0, 1, 20, 1, 0, DEMO_WORLD_MAP},
    {u"Oren Ashgrove", 4, 0, 2, 0, 1, 3, 1, 0, 12, 1, 0, 55},
    {u"Kestrel Dunmore", 7, 0, 3, 1, 0, -2, 0, 0, 20, 1, 1, 0},
    {u"Brisa Thornwood", 10, 1, 4, 0, 2, 1, 1, 1, 7, 2, 0, 220},
    {u"Mira Fenlow", 13, 1, 1, 3, 1, -1, 0, 0, 1, 1, 0, 0},
};
const uint32_t AUTH_DEMO_CHARACTER_COUNT = sizeof(AUTH_DEMO_CHARACTERS) / sizeof(AUTH_DEMO_CHARACTERS[0]);

uint32_t AuthDemoAppearance(const AuthDemoCharacter &c) {
    return CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, c.profession) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SEX, c.sex) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_RACE, c.race) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_SIZE, uint32_t(c.size)) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_FACE, c.face) |
           CharDataAppearanceSlotEncode(CHAR_APPEARANCE_HAIR_STYLE, c.hairStyle);
}

namespace {

std::vector<uint8_t> SummaryWrite(const AuthDemoCharacter &c, uint32_t appearance) {
    CharSummaryState state = {};
    state.isPvp = c.isPvp;
    state.storeLocation = c.map != 0;
    state.map = c.map;
    state.locationCode = CHAR_SUMMARY_LOCATION_NONE;
    const uint32_t noGuildHall[4] = {};
    state.guildHallId = noGuildHall;
    state.appearance = appearance;
    state.chapter = c.chapter;
    state.level = c.level;
    state.profSecondary = c.profSecondary;
    CharSummary summary;
    CharSummaryUpdate(&summary, state);
    std::vector<uint8_t> out;
    CharSummaryWrite(summary, &out);
    return out;
}

// Names compare without regard to ASCII case, as a name server would.
bool NameEquals(const std::u16string &a, const std::u16string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> AuthDemoSummary(const AuthDemoCharacter &c) {
    return SummaryWrite(c, AuthDemoAppearance(c));
}

AuthDemoCreation::AuthDemoCreation(GcLoginTestServer *login, MissionGameTestServer *game,
                                   std::shared_ptr<AuthDemoRoster> roster, const ExeAddr &gameAddress)
    : m_login(login), m_game(game), m_roster(std::move(roster)), m_nextId(0x40) {
    m_play.SetGameAddress(gameAddress);
    m_thread = std::thread([this] { Run(); });
}

AuthDemoCreation::~AuthDemoCreation() {
    m_stop = true;
    m_thread.join();
}

void AuthDemoCreation::Run() {
    MsgTestPeer &peer = m_game->Peer();
    uint32_t announced = 0;
    size_t handled = 0;
    while (!m_stop) {
        // A connection counts once its key exchange is done: only then can
        // it carry the announcement or the arrival.
        const uint32_t connections = peer.Connections();
        if (connections > announced && peer.WaitHandshake(0)) {
            announced = connections;
            m_creating = m_roster->travelType.exchange(0) == AUTH_DEMO_CREATION_GAME_TYPE;
            // A travel the play sent the client on leads to its map; a
            // travel through the login server to the map it named.
            const uint32_t travelled = m_roster->travelMission.exchange(0);
            const uint32_t mission = m_play.Destination() ? m_play.Destination() : travelled;
            if (m_creating) {
                peer.Send(CharTestEncodeRecv(g_missionRecvDefs, 400, {}));
            } else {
                std::u16string name;
                {
                    std::lock_guard<std::mutex> lock(m_roster->lock);
                    name = m_roster->selected;
                }
                m_play.Begin(peer, name, mission, NowMs());
            }
        }
        const std::vector<MsgTestPeer::Message> got = peer.ReceivedFrom(handled);
        handled += got.size();
        for (const MsgTestPeer::Message &m : got) {
            if (m.id == AUTH_DEMO_MSG_GOODBYE) {
                if (!m_creating) {
                    KeepSummary();
                    // A goodbye that comes late, after the next arrival
                    // began, ends nothing of it.
                    if (m.connection == peer.Connections())
                        m_play.End();
                }
                peer.Close();
            }
            else if (m.id == 146)
                Create(m);
            else if (m.id == CHAR_MSG_REQUEST_PROFESSION)
                ConfirmProfession(m);
            else if (m.id == ITEM_MSG_DYE_EQUIPPED)
                AnswerDye();
            else if (!m_creating)
                m_play.OnMessage(peer, m, NowMs());
        }
        if (!m_creating) {
            m_play.Tick(peer, NowMs());
            // The listing follows the character as his place changes, not
            // only at his goodbye: a client that logs in again at once reads
            // it from the login server while this thread may still be behind.
            const uint32_t map = m_play.Listed();
            if (map && map != m_keptMap) {
                KeepSummary();
                m_keptMap = map;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A game server keeps the character's state as he leaves it: the account's
// listing shows him on the map he left from (where a travel he took leads)
// with his looks, from the next login on. Characters created here keep the
// summary they were created with.
void AuthDemoCreation::KeepSummary() {
    const uint32_t map = m_play.Listed();
    std::u16string name;
    {
        std::lock_guard<std::mutex> lock(m_roster->lock);
        name = m_roster->selected;
    }
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i) {
        if (name != AUTH_DEMO_CHARACTERS[i].name || !map)
            continue;
        AuthDemoCharacter left = AUTH_DEMO_CHARACTERS[i];
        left.map = map;
        if (!m_login->SetCharacterSummary(AUTH_DEMO_EMAIL, name, AuthDemoSummary(left)))
            LogMsgA(2, "Demo game: no listed character to keep the summary of");
    }
}

// The creation character takes the profession asked for (its starting items
// stay as they are): the wizard waits for the answer.
void AuthDemoCreation::ConfirmProfession(const MsgTestPeer::Message &request) {
    GcRecordCursor c(request.record);
    c.U32();
    c.U32();  // campaign
    const uint32_t profession = c.U32();
    m_game->Peer().Send(CharTestEncodeRecv(g_charRecvDefs, CHAR_MSG_PROFESSIONS, {0u, profession, 0u, 0u}));
}

// The creation character wears nothing the demo could dye: every dye request
// is answered with a new piece that replaces none, which is the notice the
// wizard waits for before it lets the player create.
void AuthDemoCreation::AnswerDye() {
    m_game->Peer().Send(CharTestEncodeRecv(g_itemRecvDefs, ITEM_MSG_REPLACED, {DYED_ITEM_BASE + m_dyes++, 0u}));
}

void AuthDemoCreation::Create(const MsgTestPeer::Message &request) {
    GcRecordCursor c(request.record);
    c.U32();
    const std::u16string name = c.Text(20);
    const uint32_t appearance = c.U32();
    MsgTestPeer &peer = m_game->Peer();
    {
        std::lock_guard<std::mutex> lock(m_roster->lock);
        bool taken = name.empty();
        for (const auto &c : m_roster->characters)
            taken = taken || NameEquals(c.first, name);
        if (m_nextId == 0xFF && !taken)
            LogMsgA(2, "Demo creation: no character ids left");
        if (taken || m_nextId == 0xFF) {
            peer.Send(CharTestEncodeRecv(g_missionRecvDefs, 401, {AUTH_DEMO_NAME_TAKEN}));
            return;
        }
        m_roster->characters.emplace_back(name, m_nextId);
    }
    // A new character: level 1 of the first campaign, no location yet.
    AuthDemoCharacter ch{};
    ch.name = name.c_str();
    ch.id = m_nextId++;
    ch.profession = CharDataAppearanceSlotDecode(CHAR_APPEARANCE_PROFESSION, appearance);
    ch.level = 1;
    ch.chapter = 1;
    const std::vector<uint8_t> summary = SummaryWrite(ch, appearance);
    GcTestCharacter listed{name, {ch.id}, summary, 0};
    m_login->AddCharacter(AUTH_DEMO_EMAIL, listed);
    std::vector<uint32_t> id(16), bytes(summary.begin(), summary.end());
    id[0] = ch.id;
    peer.Send(CharTestEncodeRecv(g_missionRecvDefs, 398, {id, name.c_str(), 0u, bytes}));
}

std::shared_ptr<FcTestStore> AuthDemoFileStore() {
    auto store = std::make_shared<FcTestStore>();
    std::vector<FcTestDepEntry> table;
    for (DemoWorldFile &f : DemoWorldFiles()) {
        // Each file is its own base: the client asks for the ids it needs.
        table.push_back({f.first, f.first, {}});
        store->Put(f.first, std::move(f.second));
    }
    store->Put(AUTH_DEMO_FILE_TABLE, FcTestBuildDepTable(table));
    return store;
}

std::string AuthDemoFileHosts(const AuthDemo &demo) {
    std::string hosts;
    for (uint32_t n = 1; n <= AUTH_DEMO_FILE_HOST_NAMES; ++n)
        hosts += (n > 1 ? ";File" : "File") + std::to_string(n) + ".kestrune.example=" + IpText(demo.fileIp);
    return hosts;
}

bool AuthDemoStart(AuthDemo *demo, const AuthDemoOptions &options) {
    demo->login = std::make_unique<GcLoginTestServer>();
    // The game channel carries every game client's messages: the server
    // reads all the client may send.
    const MissionGameTestServer::SendTables send = {{g_agentSendDefs, AGENT_MSG_SEND_COUNT},
                                                    {g_commSendDefs, 1},
                                                    {g_guildSendDefs, GUILD_MSG_SEND_COUNT},
                                                    {g_partySendDefs, PARTY_MSG_SEND_COUNT},
                                                    {g_tradeSendDefs, TRADE_MSG_SEND_COUNT},
                                                    {g_cinematicSendDefs, CINEMATIC_MSG_SEND_COUNT}};
    const MissionGameTestServer::RecvTables recv = {{g_agentRecvDefs, AGENT_MSG_RECV_COUNT},
                                                    {g_guildRecvDefs, GUILD_MSG_RECV_COUNT},
                                                    {g_partyRecvDefs, PARTY_MSG_RECV_COUNT},
                                                    {g_tradeRecvDefs, TRADE_MSG_RECV_COUNT},
                                                    {g_accountRecvDefs, ACCOUNT_MSG_RECV_COUNT}};
    demo->game = std::make_unique<MissionGameTestServer>(send, recv);
    std::vector<uint32_t> gameIps;
    if (options.gameIp) {
        gameIps.push_back(options.gameIp);
    } else {
        gameIps.push_back(0x7F000000u | AUTH_DEMO_GAME_HOST);
        for (uint32_t n = GAME_IP_FIRST; options.gamePort && n <= GAME_IP_LAST; ++n)
            gameIps.push_back(0x7F000000u | n);
    }
    demo->gamePort = options.gamePort ? options.gamePort : demo->login->Port();
    for (uint32_t ip : gameIps) {
        auto relay = std::make_unique<GcLoopbackRelay>(htonl(ip), demo->gamePort, demo->game->Port());
        if (relay->Ok()) {
            demo->relay = std::move(relay);
            demo->gameIp = ip;
            break;
        }
    }
    if (!demo->relay) {
        AuthDemoStop(demo);
        return false;
    }
    demo->store = AuthDemoFileStore();
    AuthDemoWorldIds();
    // The file client connects at its own port: the server takes a loopback
    // address where that port is free.
    for (uint32_t ip = options.fileIp ? options.fileIp : FILE_IP_FIRST;
         ip <= (options.fileIp ? options.fileIp : FILE_IP_LAST) && !demo->files; ++ip) {
        auto files = std::make_unique<FcTestServer>(ip, options.filePort, 0, demo->store);
        if (files->Ok()) {
            demo->files = std::move(files);
            demo->fileIp = ip;
        }
    }
    if (!demo->files) {
        AuthDemoStop(demo);
        return false;
    }
    // The client's own program: no update to fetch.
    demo->files->SetInfo(ConstManifestGetExtraFileId(), AUTH_DEMO_FILE_TABLE, 0);
    GcTestAccount account;
    account.name = AUTH_DEMO_EMAIL;
    account.password = AUTH_DEMO_PASSWORD;
    account.anyPassword = true;
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i) {
        const AuthDemoCharacter &c = AUTH_DEMO_CHARACTERS[i];
        // Status 0: playable (any other word is an error code the select page shows).
        GcTestCharacter ch{c.name, {c.id}, AuthDemoSummary(c), 0};
        account.characters.push_back(ch);
    }
    account.territory = 4;  // no licence agreement to accept
    account.slotItems = 6;  // eight slots: three free for new characters
    demo->login->AddAccount(account);
    demo->login->SetServerValue(4);
    AuthDemoStoreServe(demo->login.get());
    // The port of the address is not used: the client connects at its own.
    ExeAddr game{};
    game.family = EXE_ADDR_FAMILY_INET;
    game.port = htons(1);
    game.addr = htonl(demo->gameIp);
    demo->login->SetGameAddress(game);
    auto roster = std::make_shared<AuthDemoRoster>();
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i)
        roster->characters.emplace_back(AUTH_DEMO_CHARACTERS[i].name, AUTH_DEMO_CHARACTERS[i].id);
    // A login that names no character plays the first listed.
    roster->selected = AUTH_DEMO_CHARACTERS[0].name;
    demo->creation = std::make_unique<AuthDemoCreation>(demo->login.get(), demo->game.get(), roster, game);
    // The login names the character to play: one the account holds is the
    // one played (else the first listed stays).
    demo->login->OnHeard(56, [roster](const GcLoginTestServer::Message &m) {
        GcRecordCursor c(m.record);
        c.U32();
        c.U32();
        c.Bytes(16);
        c.Bytes(16);
        const std::u16string name = c.Text(20);
        std::lock_guard<std::mutex> lock(roster->lock);
        for (const auto &ch : roster->characters)
            if (ch.first == name)
                roster->selected = name;
    });
    // A select (play) names the character's own id; a name the account does
    // not hold is refused.
    demo->login->OnMessage(10, [roster](const GcLoginTestServer::Message &m) {
        GcRecordCursor c(m.record);
        c.U32();
        const uint32_t trans = c.U32();
        const std::u16string name = c.Text(20);
        uint8_t id[16] = {};
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(roster->lock);
            for (const auto &ch : roster->characters)
                if (ch.first == name) {
                    id[0] = ch.second;
                    found = true;
                }
            if (found)
                roster->selected = name;
        }
        if (!found)
            return std::vector<GcRecord>{MsgRecordBuilder(3).U32(trans).U32(AUTH_DEMO_NO_CHARACTER).Get()};
        return std::vector<GcRecord>{MsgRecordBuilder(17)
                                         .U32(trans)
                                         .U32(0).U32(0).Zeros(16).Zeros(16)
                                         .Bytes(id, 16)
                                         .U32(0).U32(0).Zeros(200).U32(0).U32(0)
                                         .Get(),
                                     MsgRecordBuilder(3).U32(trans).U32(0).Get()};
    });
    // A travel (play) is sent to the game server on the map it asked for.
    for (const uint32_t travel : {37u, 41u}) {
        demo->login->OnMessage(travel, [game, roster](const GcLoginTestServer::Message &m) {
            GcRecordCursor c(m.record);
            c.U32();
            const uint32_t trans = c.U32(), gameType = c.U32(), mission = c.U32();
            // No remembered map (0) plays the sample world's own; a map the
            // demo has no place for is refused with the server's code.
            if (gameType != AUTH_DEMO_CREATION_GAME_TYPE && mission && !AuthDemoHasPlace(mission)) {
                LogMsgA(2, "Demo login: travel to map %u refused: no such place", mission);
                return std::vector<GcRecord>{MsgRecordBuilder(3).U32(trans).U32(AUTH_DEMO_NO_PLACE).Get()};
            }
            roster->travelType = gameType;
            roster->travelMission = mission;
            return std::vector<GcRecord>{
                MsgRecordBuilder(9).U32(trans).U32(gameType).U32(mission).Bytes(&game, sizeof(game)).U32(0).Get()};
        });
    }
    if (options.hostile.rate > 0)
        demo->hostile = AuthDemoHostileInstall(demo, options.hostile);
    return true;
}

void AuthDemoStop(AuthDemo *demo) {
    // The creation adds characters to the login server's account: it ends first.
    demo->creation.reset();
    demo->relay.reset();
    demo->login.reset();
    demo->game.reset();
    demo->files.reset();
    demo->store.reset();
    demo->hostile.reset();
    demo->fileIp = 0;
}
