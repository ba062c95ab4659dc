/*
 * Stateless stubs that do nothing or return one fixed result, ignoring whatever arguments they are
 * given.
 */
#include "Sono/src/sono_common.h"

void DoNothing() {}

SonoResult ReturnZero() {
    return SONO_RESULT_OK;
}

bool SonoReturnFalse() {
    return false;
}

SonoResult SonoReturnUnsupported() {
    return SONO_RESULT_UNSUPPORTED;
}

SonoResult SonoReturnUnsupportedFormat2(void *, void *) {
    return SONO_RESULT_UNSUPPORTED_FORMAT;
}
