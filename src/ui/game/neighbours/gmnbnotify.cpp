#include "ui/game/neighbours/gmnbnotify.h"

#include "main/neighbours/nbrecord.h"

void GmNbUiTipClose(uint32_t tip) {
    NbRecord("UiTipClose(%u)", tip);
}
void GmNbAvSetOption(uint32_t option, uint32_t value) {
    NbRecord("AvSetOption(%u, %u)", option, value);
}
