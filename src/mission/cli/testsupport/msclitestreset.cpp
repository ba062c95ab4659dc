#include "mission/cli/testsupport/msclitestreset.h"

#include "mission/cli/msclimsg.h"
#include "mission/neighbours/msnbmap.h"
#include "mission/neighbours/msnbrecord.h"
#include "mission/neighbours/msnbview.h"

void MissionTestReset() {
    MsnNbReset();
    MsnNbMapReset();
    MsnNbViewReset();
    MissionCliMsgClearHandlers();
    MissionCliMsgRegister();
}
