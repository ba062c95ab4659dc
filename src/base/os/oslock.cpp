/*
 * Enter and leave lock and unlock the section's own recursive mutex, so init and delete have
 * nothing to do.
 */
#include "base/os/oslock.h"

CRITICAL_SECTION *CritSectInit(CRITICAL_SECTION *section) {
    return section;
}

void CritSectDelete(CRITICAL_SECTION *) {
}

int CritSectEnter(CRITICAL_SECTION *section) {
    section->mutex.lock();
    return 0;
}

int CritSectLeave(CRITICAL_SECTION *section) {
    section->mutex.unlock();
    return 0;
}
