#include "engine/controls/ctleditint.h"

#include "base/os/osmem.h"

CtlEdit *CtlEditMultiLineCreate(FrameId frameId) {
    return new (MEMALLOC(sizeof(CtlEdit))) CtlEdit(frameId);
}
