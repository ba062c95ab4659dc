// The demo servers, shared by the program and its test: a login server with
// one account (any password) whose characters carry summaries written by the
// client's own summary writer, listed out of name order; a game server that
// takes the play on another loopback address; and a file server serving the
// sample world. A travel is answered with the game server on the map the
// client asked for; the creation travel lands in a creation instance whose
// created characters join the account, any other play on the sample world's
// map at its start point.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ksauthdemo/authdemohostile.h"
#include "ksauthdemo/authdemoplay.h"
#include "mission/cli/testsupport/mscligameserver.h"
#include "net/cli/testsupport/gctestservers.h"
#include "net/filecli/fcproto.h"
#include "net/filecli/testsupport/fctestserver.h"

inline constexpr char16_t AUTH_DEMO_EMAIL[] = u"demo@kestrune.example";
// The password the demo suggests; the login server takes any.
inline constexpr char16_t AUTH_DEMO_PASSWORD[] = u"demo-password";
// The game server answers on 127.0.0.AUTH_DEMO_GAME_HOST, by default at the
// login port (a client started with the login port for its connections keeps
// it for the game). The client program connects to game servers at its file
// servers' port instead: AuthDemoOptions::gamePort.
inline constexpr uint8_t AUTH_DEMO_GAME_HOST = 2;
// The game type of the travel to the character-creation instance.
inline constexpr uint32_t AUTH_DEMO_CREATION_GAME_TYPE = 11;
// The refusal code of a create request whose name is taken.
inline constexpr uint32_t AUTH_DEMO_NAME_TAKEN = 29;
// The refusal code of a select (play) of a name the account does not hold.
inline constexpr uint32_t AUTH_DEMO_NO_CHARACTER = 9;
// The login server's error for a travel to a map the demo has no place for.
inline constexpr uint32_t AUTH_DEMO_NO_PLACE = 42;
// The file server's dependency table of the sample world, an archive id no
// other file uses.
inline constexpr uint32_t AUTH_DEMO_FILE_TABLE = 0x7CF00;
// The file client looks up File1 to File12 of its domain.
inline constexpr uint32_t AUTH_DEMO_FILE_HOST_NAMES = 12;

struct AuthDemoCharacter {
    const char16_t *name;
    uint8_t id;  // first byte of the character id; the rest are zero
    uint32_t sex;
    uint32_t profession;
    uint32_t profSecondary;
    uint32_t race;
    int32_t size;  // body size, -8 to 7
    uint32_t face;
    uint32_t hairStyle;
    uint32_t level;
    uint32_t chapter;  // the campaign played
    uint32_t isPvp;
    uint32_t map;  // 0: no location remembered
};

// In the order the server lists them.
extern const AuthDemoCharacter AUTH_DEMO_CHARACTERS[];
extern const uint32_t AUTH_DEMO_CHARACTER_COUNT;

uint32_t AuthDemoAppearance(const AuthDemoCharacter &character);
// The stored summary, as the client writes it when it keeps the character's
// state (a PvP character of campaign 1 is stored with chapter 0).
std::vector<uint8_t> AuthDemoSummary(const AuthDemoCharacter &character);

// What the login server's answers and the game server's creation share:
// the account's characters by name and the game type of the last travel
// (the next game connection is for creation when it is the creation type).
struct AuthDemoRoster {
    std::mutex lock;
    std::vector<std::pair<std::u16string, uint8_t>> characters;  // name, first id byte
    std::u16string selected;  // the character last played
    std::atomic<uint32_t> travelType{0};
    std::atomic<uint32_t> travelMission{0};  // the map of the last travel
};

// The game server's thread: for a client that travelled for character
// creation it announces the creation instance, answers profession, dye and
// create requests and adds the created characters to the demo account; any
// other connection plays on the sample world.
class AuthDemoCreation {
public:
    // Travels in the game send the client to the game server at `game`.
    AuthDemoCreation(GcLoginTestServer *login, MissionGameTestServer *game, std::shared_ptr<AuthDemoRoster> roster,
                     const ExeAddr &gameAddress);
    ~AuthDemoCreation();

private:
    void Run();
    void Create(const MsgTestPeer::Message &request);
    void ConfirmProfession(const MsgTestPeer::Message &request);
    void AnswerDye();
    void KeepSummary();

    GcLoginTestServer *m_login;
    MissionGameTestServer *m_game;
    std::shared_ptr<AuthDemoRoster> m_roster;
    uint8_t m_nextId;
    uint32_t m_dyes = 0;
    AuthDemoPlay m_play;
    bool m_creating = false;
    uint32_t m_keptMap = 0;  // the map the listing shows the character on
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

struct AuthDemoOptions {
    // The file server's loopback address (host order; 0: the first free of
    // 127.0.0.3 to 127.0.0.9) and port (the file client's own by default).
    uint32_t fileIp = 0;
    uint16_t filePort = uint16_t(FC_DEFAULT_PORT);
    // The game server's loopback address (host order; 0: 127.0.0.2, or,
    // with a game port named, the first free of 127.0.0.2 and 127.0.0.10 to
    // 127.0.0.19) and port (0: the login server's).
    uint32_t gameIp = 0;
    uint16_t gamePort = 0;
    // Mutates what the servers send (off at rate 0).
    AuthDemoHostileOptions hostile;
};

struct AuthDemo {
    std::unique_ptr<GcLoginTestServer> login;
    std::unique_ptr<MissionGameTestServer> game;
    std::unique_ptr<GcLoopbackRelay> relay;
    std::unique_ptr<AuthDemoCreation> creation;
    std::shared_ptr<FcTestStore> store;
    std::unique_ptr<FcTestServer> files;
    uint32_t fileIp = 0;  // host order
    uint32_t gameIp = 0;  // host order
    uint16_t gamePort = 0;
    std::shared_ptr<AuthDemoHostile> hostile;
};

// The sample world's files and their dependency table, as the file server
// keeps them.
std::shared_ptr<FcTestStore> AuthDemoFileStore();
// Starts the login, game and file servers; false, with nothing left
// running, when a loopback address cannot be bound.
bool AuthDemoStart(AuthDemo *demo, const AuthDemoOptions &options = {});
void AuthDemoStop(AuthDemo *demo);
// The host table (KS_HOSTS) that sends the file client to the demo's file
// server.
std::string AuthDemoFileHosts(const AuthDemo &demo);
