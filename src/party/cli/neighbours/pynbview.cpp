/*
 * Appends each refresh call as text to one shared list, which PartyNbTakeRefreshes hands over and
 * leaves empty.
 */
#include "party/cli/neighbours/pynbview.h"

namespace {
std::vector<std::string> s_calls;
}

void AvRefreshAgent(uint32_t agent) {
    s_calls.push_back("AvRefreshAgent " + std::to_string(agent));
}

void AvRefreshAllChars() {
    s_calls.push_back("AvRefreshAllChars");
}

std::vector<std::string> PartyNbTakeRefreshes() {
    std::vector<std::string> calls;
    calls.swap(s_calls);
    return calls;
}
