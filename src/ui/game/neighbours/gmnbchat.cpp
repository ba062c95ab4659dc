/*
 * One process-wide flag, so a changed answer stays until it is set back.
 */
#include "ui/game/neighbours/gmnbchat.h"

namespace {

bool s_allowsAnyScript = true;

}  // namespace

bool MissionCliMapAllowsAnyScript() {
    return s_allowsAnyScript;
}

void GmNbChatSetMapAllowsAnyScript(bool allows) {
    s_allowsAnyScript = allows;
}
