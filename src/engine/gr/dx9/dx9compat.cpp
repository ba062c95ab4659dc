// Loading the device system, checked results, and the compatibility rules
// that work around known faults of particular graphics hardware.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/dx9/gl/dxgl.h"

#include <cstdio>
#include <cstring>

namespace {

// One device system for the whole process. The count covers DxAddRef calls only; DxGetD3D can load
// the system while the count stays 0.
struct Loader {
    IDxSystem *system = nullptr;
    uint32_t refCount = 0;
};
Loader s_loader;
DxSystemFactory s_factory = DxGlCreateSystem;

// Both ends of the device range are inclusive.
struct DeviceRow {
    uint32_t vendorId, lowDevice, highDevice, vendorClass, deviceClass;
};
// Vendor rows take any device id and give device class 0.
const DeviceRow s_deviceTable[] = {
    {0x121A, 0x0003, 0x0004, 1, 1}, {0x121A, 0x0005, 0x0005, 1, 2}, {0x121A, 0x0007, 0x0007, 1, 3},
    {0x121A, 0x0009, 0x0009, 1, 4}, {0x3D3D, 0x0000, 0xFFFF, 2, 0}, {0x1002, 0x0000, 0xFFFF, 3, 0},
    {0x8086, 0x0000, 0xFFFF, 4, 0}, {0x102B, 0x0000, 0xFFFF, 5, 0}, {0x10DE, 0x0000, 0xFFFF, 6, 0},
    {0x1039, 0x0000, 0xFFFF, 8, 0},
};

struct SystemRow {
    uint32_t version, systemClass;
};
const SystemRow s_systemTable[] = {
    {0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6},
};

// A class of 0 in a row matches anything, and the driver range is inclusive. The flags of matching
// rows add up, so the order of the rows does not matter.
struct RuleRow {
    uint32_t vendorClass, deviceClass, systemClass;
    uint64_t lowDriver, highDriver;
    uint32_t flags;
};
const RuleRow s_ruleTable[] = {
    {3, 8, 0, 0, ~0ull, 0x8000},
    {3, 9, 0, 0, ~0ull, 0x8000},
    {6, 0x26, 0, 0, ~0ull, 0x20},
    {6, 0, 0, 0, 0x0006000000000000ull, 0x4000},
};

struct SizeRow {
    uint32_t deviceClass, sizeX, sizeY;
};
const SizeRow s_sizeTable[] = {
    {1, 1, 1}, {2, 1, 1},
};

struct VendorName {
    uint32_t vendorClass;
    const char *name;
};
const VendorName s_vendorNames[] = {
    {2, "3dlabs"}, {3, "ati"}, {4, "intel"}, {5, "matrox"}, {6, "nvidia"}, {8, "sis"},
};

// The platform has no system version word of that kind; this one matches
// no row, as on a system the table does not know.
constexpr uint32_t SYSTEM_VERSION = 0xFFFF;

}  // namespace

// Takes effect at the next load: a system that is already loaded stays until it is released. Null
// restores the default.
void DxSetSystemFactory(DxSystemFactory factory) {
    s_factory = factory ? factory : DxGlCreateSystem;
}

void DxCheckResult(DxHresult result, const char *file, int line) {
    if (!DxFailed(result))
        return;
    // Static, so the text outlives this call; the next failure overwrites it.
    static char s_text[64];
    std::snprintf(s_text, sizeof(s_text), "!FAILED(result), result = 0x%x", uint32_t(result));
    ErrAssert(s_text, file, line);
}

// Repeated calls are harmless once a system exists. After a failure the pointer stays null, so the
// next call tries again.
bool DxLoad() {
    if (s_loader.system)
        return true;
    try {
        s_loader.system = s_factory();
    } catch (...) {
        LogMsgA(2, "Direct3D9 initialization exception caught");
        s_loader.system = nullptr;
        return false;
    }
    if (!s_loader.system)
        return false;
    DxEnumAdapters(s_loader.system);
    return true;
}

// The count rises even when loading failed, so a caller owes a DxRelease whatever this returned.
bool DxAddRef() {
    if (!s_loader.system)
        DxLoad();
    s_loader.refCount += 1;
    return s_loader.system != nullptr;
}

void DxRelease() {
    ASSERTMSG(s_loader.refCount, "m_refCount");
    if (--s_loader.refCount)
        return;
    // The adapter list was enumerated from this system, so it is dropped before the system is.
    DxAdaptersClear();
    DxSafeRelease(s_loader.system);
}

IDxSystem *DxGetD3D() {
    if (!s_loader.system)
        DxLoad();
    return s_loader.system;
}

// For a system loaded by DxGetD3D, which takes no reference and so has no DxRelease to end it.
void DxUnloadIfUnused() {
    if (s_loader.refCount)
        return;
    DxAdaptersClear();
    DxSafeRelease(s_loader.system);
}

uint32_t DxGetRefCount() {
    return s_loader.refCount;
}

void DxCompatFlags(IDxSystem *system, DxAdapterInfo *adapter) {
    adapter->compatFlags = 0;
    adapter->sizeClassX = 2;
    adapter->sizeClassY = 2;
    // Other device types leave here with no flags and the default size class 2, without the clip
    // plane flag set further down.
    if (adapter->deviceType != D3DDEVTYPE_HAL)
        return;
    D3DADAPTER_IDENTIFIER9 id = {};
    DX_CHECK(system->GetAdapterIdentifier(adapter->ordinal, 0, &id));
    adapter->vendorId = id.VendorId;
    adapter->deviceId = id.DeviceId;
    uint32_t vendorClass = 0;
    uint32_t deviceClass = 0;
    for (const DeviceRow &row : s_deviceTable) {
        if (row.vendorId != id.VendorId)
            continue;
        // Set before the range check, so a known vendor counts even when no device row fits:
        // 0x121A with device 0x0006 gives vendor class 1 and device class 0.
        vendorClass = row.vendorClass;
        if (id.DeviceId >= row.lowDevice && id.DeviceId <= row.highDevice) {
            deviceClass = row.deviceClass;
            break;
        }
    }
    // Stays 0 as no row has SYSTEM_VERSION, so a rule naming a system class would not apply.
    uint32_t systemClass = 0;
    for (const SystemRow &row : s_systemTable) {
        if (row.version == SYSTEM_VERSION) {
            systemClass = row.systemClass;
            break;
        }
    }
    for (const RuleRow &row : s_ruleTable) {
        if ((row.vendorClass && row.vendorClass != vendorClass) ||
            (row.deviceClass && row.deviceClass != deviceClass) ||
            (row.systemClass && row.systemClass != systemClass))
            continue;
        if (id.DriverVersion >= row.lowDriver && id.DriverVersion <= row.highDriver)
            adapter->compatFlags |= row.flags;
    }
    adapter->compatFlags |= COMPAT_NO_CLIP_PLANES;
    for (const SizeRow &row : s_sizeTable) {
        // Class 0 means an unlisted device and must not pick a row.
        if (row.deviceClass == deviceClass && deviceClass) {
            adapter->sizeClassX = row.sizeX;
            adapter->sizeClassY = row.sizeY;
        }
    }
    std::memset(adapter->description, 0, sizeof(adapter->description));
    for (const VendorName &name : s_vendorNames) {
        if (name.vendorClass == vendorClass) {
            // Stops at 31 characters to keep a terminating zero. A vendor without a name, such as
            // class 1, leaves the description empty.
            for (size_t i = 0; name.name[i] && i + 1 < 32; ++i)
                adapter->description[i] = char16_t(name.name[i]);
        }
    }
}
