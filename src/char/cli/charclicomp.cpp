#include "char/cli/charclicomp.h"

#include "char/cli/charcliattrib.h"

void CharCliComponentsRemoveAgent(uint32_t agent) {
    CharCliAttribRemoveAgent(agent);
}

void CharCliComponentsReset(CharCliContext *context) {
    CharCliAttribReset(context);
}
