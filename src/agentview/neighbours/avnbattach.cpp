/*
 * Keeps one process-wide list of formatted calls, which AvNbAttachReset must empty between tests.
 */
#include "agentview/neighbours/avnbattach.h"

#include <cstdio>

#include "agentview/neighbours/avnbparts.h"

namespace {
std::vector<std::string> s_records;
}  // namespace

void ItemStartDrop(uint32_t itemAgentId, bool withEffect) {
    // The flag is written as 0 or 1, as in "ItemStartDrop(5,1)".
    AvNbRecordf(&s_records, "ItemStartDrop(%u,%d)", itemAgentId, int(withEffect));
}

std::vector<std::string> AvNbAttachRecords() { return s_records; }
void AvNbAttachReset() {
    s_records.clear();
}
