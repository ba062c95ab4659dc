/*
 * Records the tip's id; no tip is touched.
 */
#include "ui/game/neighbours/gmnbnotify.h"

#include "main/testsupport/nbrecord.h"

void GmNbUiTipClose(uint32_t tip) {
    NbRecord("UiTipClose(%u)", tip);
}
