#include "agentview/neighbours/avnbqueue.h"

#include <cstdio>

#include "agentview/neighbours/avnbparts.h"
#include "base/rtl/rtlfile.h"

namespace {
std::vector<std::string> s_records;
}  // namespace

void ItemPickUpDone(uint32_t picker) { AvNbRecordf(&s_records, "ItemPickUpDone(%u)", picker); }

std::vector<std::string> AvNbQueueRecords() { return s_records; }
void AvNbQueueReset() {
    s_records.clear();
}
