// The demo login server's world, shared by the program and its test: one
// account whose characters carry summaries written by the client's own
// summary writer, listed out of name order, and a game server that takes the
// play on another loopback address. A travel is answered with the game
// server on the map the client asked for; the creation travel lands in a
// creation instance whose created characters join the account.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mission/cli/testsupport/mscligameserver.h"
#include "net/cli/testsupport/gctestservers.h"

inline constexpr char16_t AUTH_DEMO_EMAIL[] = u"demo@kestrune.example";
inline constexpr char16_t AUTH_DEMO_PASSWORD[] = u"demo-password";
// The game server answers on 127.0.0.AUTH_DEMO_GAME_HOST at the login port:
// the client keeps its login port for the game connection.
inline constexpr uint8_t AUTH_DEMO_GAME_HOST = 2;
// The game type of the travel to the character-creation instance.
inline constexpr uint32_t AUTH_DEMO_CREATION_GAME_TYPE = 11;
// The refusal code of a create request whose name is taken.
inline constexpr uint32_t AUTH_DEMO_NAME_TAKEN = 29;
// The refusal code of a select (play) of a name the account does not hold.
inline constexpr uint32_t AUTH_DEMO_NO_CHARACTER = 9;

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
    std::atomic<uint32_t> travelType{0};
};

// The game server's side of character creation: announces the creation
// instance to a client that travelled for it, answers profession, dye and
// create requests and adds the created characters to the demo account.
class AuthDemoCreation {
public:
    AuthDemoCreation(GcLoginTestServer *login, MissionGameTestServer *game, std::shared_ptr<AuthDemoRoster> roster);
    ~AuthDemoCreation();

private:
    void Run();
    void Create(const MsgTestPeer::Message &request);
    void ConfirmProfession(const MsgTestPeer::Message &request);
    void AnswerDye();

    GcLoginTestServer *m_login;
    MissionGameTestServer *m_game;
    std::shared_ptr<AuthDemoRoster> m_roster;
    uint8_t m_nextId;
    uint32_t m_dyes = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

struct AuthDemo {
    std::unique_ptr<GcLoginTestServer> login;
    std::unique_ptr<MissionGameTestServer> game;
    std::unique_ptr<GcLoopbackRelay> relay;
    std::unique_ptr<AuthDemoCreation> creation;
};

// Starts the login and game servers; false, with nothing left running, when
// the game server's loopback address cannot be bound.
bool AuthDemoStart(AuthDemo *demo);
void AuthDemoStop(AuthDemo *demo);
