// The demo servers for playing the client on one machine: a login server on
// loopback with one account (any password) and its characters, a game server
// that takes the play onto the sample world (or into the creation wizard,
// whose characters join the account until the servers end) and a file server
// serving the sample world. Runs until interrupted. The addresses are
// printed, with two lines for scripts:
//   KS_DEMO_AUTHSRV=127.0.0.1:PORT
//   KS_DEMO_HOSTS=File1.kestrune.example=ADDRESS;...
// With -hostile SEED:RATE[:SERVERS] the servers mutate that share of the
// records they send (all three servers, or those named by the letters l, g
// and f), each mutation said on standard error; a seed replays.
// ./scripts/run-client starts it and the client against it.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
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

int main(int argc, char **argv) {
    // The client connects to game servers at its file servers' port.
    AuthDemoOptions options;
    options.gamePort = uint16_t(FC_DEFAULT_PORT);
    for (int i = 1; i < argc; ++i) {
        std::string why;
        if (!std::strcmp(argv[i], "-hostile") && i + 1 < argc) {
            if (!AuthDemoHostileParse(argv[++i], &options.hostile, &why)) {
                std::fprintf(stderr, "-hostile %s: %s\n", argv[i], why.c_str());
                return 2;
            }
            options.hostile.log = stderr;
        } else {
            std::fprintf(stderr, "Usage: %s [-hostile SEED:RATE[:SERVERS]]\n", argv[0]);
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    AuthDemo demo;
    if (!AuthDemoStart(&demo, options)) {
        std::fprintf(stderr,
                     "The demo servers cannot listen: they need port %u free on one of 127.0.0.3 to 127.0.0.9 (the "
                     "file server) and on 127.0.0.2 or one of 127.0.0.10 to 127.0.0.19 (the game server)\n",
                     unsigned(FC_DEFAULT_PORT));
        return 1;
    }
    const unsigned port = demo.login->Port();
    const uint32_t ip = demo.fileIp;
    std::printf("Demo login server on 127.0.0.1:%u, its game server on 127.0.0.%u:%u\n", port,
                unsigned(demo.gameIp & 255), unsigned(demo.gamePort));
    std::printf("File server with the sample world on %u.%u.%u.%u:%u\n", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
                ip & 255, unsigned(demo.files->Port()));
    std::printf("Account %s, any password (%s will do)\n", Narrow(AUTH_DEMO_EMAIL).c_str(),
                Narrow(AUTH_DEMO_PASSWORD).c_str());
    std::printf("Characters as the server lists them:\n");
    for (uint32_t i = 0; i < AUTH_DEMO_CHARACTER_COUNT; ++i) {
        const AuthDemoCharacter &c = AUTH_DEMO_CHARACTERS[i];
        std::printf("  %-16s level %2u, campaign %u%s\n", Narrow(c.name).c_str(), unsigned(c.level),
                    unsigned(c.chapter), c.isPvp ? ", PvP" : "");
    }
    std::printf("A character kind picked on the select screen opens the creation wizard; names are unique.\n");
    std::printf("Client: KS_HOSTS='%s' ./scripts/run-client -authsrv 127.0.0.1:%u   (Ctrl-C ends the servers)\n",
                AuthDemoFileHosts(demo).c_str(), port);
    if (options.hostile.rate > 0)
        std::printf("Hostile: seed %u, %.3g of the records mutated\n", unsigned(options.hostile.seed),
                    options.hostile.rate);
    std::printf("KS_DEMO_AUTHSRV=127.0.0.1:%u\n", port);
    std::printf("KS_DEMO_HOSTS=%s\n", AuthDemoFileHosts(demo).c_str());
    std::fflush(stdout);
    while (!s_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    AuthDemoStop(&demo);
    return 0;
}
