// A file client for the loading screen's tests: the download module runs
// over it, and the test sets the progress record, the state and the clock
// it reports, and reads the requests and commits it was given.
#pragma once
#include <cstdint>
#include <vector>

#include "net/filecli/fcapi.h"

struct LdTestFileClient {
    FcProgress progress{};
    uint32_t state = FILECLI_STATE_CONNECTED;
    uint32_t nowMs = 1;
    std::vector<std::vector<uint32_t>> requests;
    std::vector<bool> autoCommits;
};

// Installs a fresh client (the download module's state reset with it);
// LdTestFileClientRemove puts the real one back.
LdTestFileClient &LdTestFileClientInstall();
void LdTestFileClientRemove();
