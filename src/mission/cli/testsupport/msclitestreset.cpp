#include "mission/cli/testsupport/msclitestreset.h"

#include "mission/cli/msclimsg.h"
#include "mission/neighbours/msnbmap.h"
#include "mission/neighbours/msnbrecord.h"

void MissionTestReset() {
    MsnNbReset();
    MsnNbMapReset();
    MissionCliMsgClearHandlers();
    MissionCliMsgRegister();
}
