// Stand-ins for the agent view's refresh calls the party client makes,
// recording each call until the agent view is built.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void AvRefreshAgent(uint32_t agent);
void AvRefreshAllChars();

// Calls since the last take, as "AvRefreshAgent 7" / "AvRefreshAllChars".
std::vector<std::string> PartyNbTakeRefreshes();
