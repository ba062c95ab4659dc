// Stand-in, recorded with NbRecord, for the service pages not built yet:
// one page procedure the service window shows for those types.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Records "Vendor page create(type)" with the description's service type,
// "Vendor page switched(type)" on the window's tab switch, and raises the
// window's close notification on its exit child (code 0, notification 6).
int32_t GmNbVendorPageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
