// A login server for trying the client on one machine: it speaks the login
// protocol on loopback with one account and two characters, and runs until
// interrupted. The port is printed; start the client with
//   ./scripts/run-client -authsrv 127.0.0.1:PORT
#include <csignal>
#include <cstdio>
#include <thread>

#include "net/cli/testsupport/gctestservers.h"

namespace {
volatile std::sig_atomic_t s_stop;
void OnSignal(int) {
    s_stop = 1;
}
}  // namespace

int main() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    GcLoginTestServer server;
    GcTestAccount account;
    account.name = u"demo@kestrune.example";
    account.password = u"demo-password";
    account.characters = {{u"Tamsin Vale", {1, 2, 3}}, {u"Oren Ashgrove", {4, 5, 6}}};
    account.territory = 4;  // no licence agreement to accept
    server.AddAccount(account);
    server.SetServerValue(4);
    std::printf("Demo login server on 127.0.0.1:%u\n", unsigned(server.Port()));
    std::printf("Account demo@kestrune.example, password demo-password; characters Tamsin Vale, Oren Ashgrove\n");
    std::printf("Client: ./scripts/run-client -authsrv 127.0.0.1:%u   (Ctrl-C ends the server)\n",
                unsigned(server.Port()));
    std::fflush(stdout);
    while (!s_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}
