/*
 * Clears the mission message handlers, then registers them, leaving one fresh set.
 */
#include "mission/cli/testsupport/msclitestreset.h"

#include "mission/cli/msclimsg.h"

void MissionTestReset() {
    MissionCliMsgClearHandlers();
    MissionCliMsgRegister();
}
