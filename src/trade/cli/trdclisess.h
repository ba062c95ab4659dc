// Inside the trade client: the sender of its messages.
#pragma once
#include <cstdint>

// Sends {id, values...} on the game connection; without one the message is
// dropped with a log line.
void TradeCliSend(const uintptr_t *msg, uint32_t words);
