/*
 * Each call leaves one text record through NbRecord, arguments included.
 */
#include "ui/neighbours/uinbgame.h"

#include "main/neighbours/nbrecord.h"

void OsSetAppName(const char *name, bool flag) {
    NbRecord("OsSetAppName(%s, %u)", name, flag);
}

void MsCliResetGame() {
    NbRecord("MsCliResetGame");
}
