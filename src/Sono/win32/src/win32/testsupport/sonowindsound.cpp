/*
 * Lists the system's DirectSound playback and capture drivers through one callback, then opens the
 * default device briefly to copy its capabilities.
 */
#include "Sono/win32/src/win32/testsupport/sonowindsound.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

namespace {

BOOL CALLBACK AddNamed(LPGUID id, LPCSTR description, LPCSTR, LPVOID list) {
    // The enumeration's primary-driver entry has a null id and is skipped.
    if (id)
        static_cast<std::vector<std::string> *>(list)->push_back(description ? description : "");
    return TRUE;
}

}  // namespace

SonoWinDSoundFacts SonoWinReadDSound() {
    SonoWinDSoundFacts f;
    DirectSoundEnumerateA(AddNamed, &f.drivers);
    DirectSoundCaptureEnumerateA(AddNamed, &f.captureDrivers);
    LPDIRECTSOUND8 device = nullptr;
    if (SUCCEEDED(DirectSoundCreate8(nullptr, &device, nullptr)) && device) {
        DSCAPS caps{};
        // GetCaps rejects a structure whose size is not set.
        caps.dwSize = sizeof(caps);
        if (SUCCEEDED(device->GetCaps(&caps))) {
            // Set only once the capabilities were read, so false means they stayed zero.
            f.created = true;
            f.flags = caps.dwFlags;
            f.minRate = caps.dwMinSecondarySampleRate;
            f.maxRate = caps.dwMaxSecondarySampleRate;
            f.freeHw2d = caps.dwFreeHwMixingStreamingBuffers;
            f.maxHw3d = caps.dwMaxHw3DAllBuffers;
            f.freeHw3d = caps.dwFreeHw3DStreamingBuffers;
        }
        device->Release();
    }
    return f;
}
