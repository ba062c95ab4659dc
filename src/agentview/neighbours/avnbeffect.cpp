/*
 * Holds one item id for each of hands 0 and 1; tests set them, and queries read them back
 * whichever agent is asked about.
 */
#include "agentview/neighbours/avnbeffect.h"

#include <cstdio>


namespace {
std::vector<std::string> s_records;
uint32_t s_held[2];
}  // namespace

uint32_t CharCliAgentGetHeldItem(uint32_t, uint32_t hand) {
    return hand < 2 ? s_held[hand] : 0;
}

std::vector<std::string> AvNbEffectRecords() {
    return s_records;
}
void AvNbEffectReset() {
    s_records.clear();
    s_held[0] = s_held[1] = 0;
}
void AvNbEffectSetHeldItem(uint32_t hand, uint32_t itemId) {
    if (hand < 2)
        s_held[hand] = itemId;
}
