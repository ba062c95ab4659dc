#include "mission/neighbours/msnbview.h"

#include "mission/neighbours/msnbrecord.h"

void AgentViewSetValue(uint32_t value) {
    MsnNbRecord(MsnNbFormat("AgentViewSetValue %u", value));
}

