/*
 * Forwards to the components' own modules in a fixed order and keeps no state; a reset passes the
 * context along, a removal only the agent id.
 */
#include "char/cli/charclicomp.h"

#include "char/cli/charcliattrib.h"
#include "char/cli/charclibuff.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclimorale.h"

void CharCliComponentsRemoveAgent(uint32_t agent) {
    CharCliAttribRemoveAgent(agent);
    CharCliHeroRemoveAgent(agent);
    CharCliBuffRemoveAgent(agent);
}

void CharCliComponentsReset(CharCliContext *context) {
    CharCliAttribReset(context);
    CharCliHeroReset(context);
    CharCliMoraleReset(context);
    CharCliBuffReset(context);
}
