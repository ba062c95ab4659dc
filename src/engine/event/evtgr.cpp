/*
 * Holds a duplicated handle on the interface's device from binding until the context ends or the
 * interface lets go. Whichever comes first closes it, and clearing s_grDevice allows a new
 * binding.
 */
#include "engine/event/evtgr.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtint.h"

namespace {
// Used and released on the interactive context's thread only.
HGrDevice s_grDevice;
}  // namespace

void EvtGrRelease() {
    ASSERTMSG(s_grDevice, "s_grDevice");
    HandleClose(HandleToRec(s_grDevice));
    s_grDevice = nullptr;
}

void EventSetGrDevice(HGrDevice device) {
    ASSERTMSG(device, "device");
    ASSERTMSG(!s_grDevice, "!s_grDevice");
    s_grDevice = HandleFromRec<HGrDevice>(HandleDuplicate(HandleToRec(device)));
    EventSetDeviceReleaseProc(EvtGrRelease);
    const bool valid = GrDeviceValidate(s_grDevice);
    ASSERTMSG(valid, "Failed to validate Gr device");
}

HGrDevice EventGetGrDevice() {
    return s_grDevice;
}

void EventReleaseGrDevice() {
    if (!s_grDevice)
        return;
    // Unregistered first, because a second EvtGrRelease at the context's end would fail its
    // assertion.
    EventSetDeviceReleaseProc(nullptr);
    EvtGrRelease();
}
