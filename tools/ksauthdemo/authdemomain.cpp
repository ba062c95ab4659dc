// A login server for trying the client on one machine: it speaks the login
// protocol on loopback with one account and its characters, takes the play
// on a game server, creates the characters the creation wizard asks for
// (they join the account until the server ends), and runs until
// interrupted. The port is printed; start the client with
//   ./scripts/run-client -authsrv 127.0.0.1:PORT
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ksauthdemo/authdemo.h"

namespace {
volatile std::sig_atomic_t s_stop;
void OnSignal(int) {
    s_stop = 1;
}

std::string Narrow(const char16_t *text) {
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}
}  // namespace

int main() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    AuthDemo demo;
    if (!AuthDemoStart(&demo)) {
        std::fprintf(stderr, "The game server cannot listen on 127.0.0.%u\n", unsigned(AUTH_DEMO_GAME_HOST));
        return 1;
    }
    const unsigned port = demo.login->Port();
    std::printf("Demo login server on 127.0.0.1:%u, its game server on 127.0.0.%u:%u\n", port,
                unsigned(AUTH_DEMO_GAME_HOST), port);
    std::printf("Account %s, password %s\n", Narrow(AUTH_DEMO_EMAIL).c_str(), Narrow(AUTH_DEMO_PASSWORD).c_str());
    std::printf("Characters as the server lists them:\n");
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i) {
        const AuthDemoCharacter &c = AUTH_DEMO_CHARACTERS[i];
        std::printf("  %-16s level %2u, campaign %u%s\n", Narrow(c.name).c_str(), unsigned(c.level),
                    unsigned(c.chapter), c.isPvp ? ", PvP" : "");
    }
    std::printf("A character kind picked on the select screen opens the creation wizard; names are unique.\n");
    std::printf("Client: ./scripts/run-client -authsrv 127.0.0.1:%u   (Ctrl-C ends the server)\n", port);
    std::fflush(stdout);
    while (!s_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    AuthDemoStop(&demo);
    return 0;
}
