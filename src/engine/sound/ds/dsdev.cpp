/*
 * Drives DirectSound through the entry points in s_library and exposes it as a single sound device
 * whose state lives in variables of this unit. Init creates the device object, the primary buffer
 * and its 3-D listener, counts the hardware channels and then picks an EAX level; the calls that
 * make, play and place sounds rely on what it left behind. Sounds travel as opaque pointers that
 * are really DirectSound buffers, with hardware ones counted against a limit. Per-sound positions
 * and distances are set deferred and take effect when UpdateListener commits them. A lost driver
 * or repeated faults in that commit raise s_failed, which stays up until ClearFailed or
 * DsDevReset.
 */
#include "engine/sound/ds/dsdev.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/rtl/rtllog.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndmain.h"

bool DsGuidEqual(const DsGuid &a, const DsGuid &b) {
    // Comparing raw bytes works because the struct has no padding: 4 + 2 + 2 + 8 = 16 bytes. A
    // field that introduced padding would make equal identifiers compare unequal.
    return memcmp(&a, &b, sizeof(DsGuid)) == 0;
}

// Indexed directly by s_eaxLevel, so the order is the level number. Detection yields 0 or 2 to 5,
// and entry 1 only keeps the numbering aligned.
const char *const DS_EAX_LEVEL_NAMES[6] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

const DsGuid DS_EAX2_LISTENER = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const DsGuid DS_EAX2_BUFFER = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const DsGuid DS_EAX3_LISTENER = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const DsGuid DS_EAX3_BUFFER = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const DsGuid DS_IID_PROPERTYSET = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};

namespace {
// The later levels are recognised by six sets each: a context set and the
// effect-slot and source sets.
struct EaxProbe {
    DsGuid set;
    // Property queried within the set; the set counts as present only if this property can be both
    // read and written.
    uint32_t id;
};
const EaxProbe s_eax5[] = {
    {{0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}}, 1},
    {{0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}}, 0x10001},
    {{0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}}, 0x10001},
    {{0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}}, 0x10001},
    {{0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}, 0x10001},
    {{0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}}, 1},
};
const EaxProbe s_eax4[] = {
    {{0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}}, 1},
    {{0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}}, 0x10001},
    {{0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}}, 0x10001},
    {{0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}}, 0x10001},
    {{0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}}, 0x10001},
    {{0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}}, 1},
};
// These copy the identifiers defined above, so they have to stay below them in this file.
const EaxProbe s_eax3[] = {{DS_EAX3_LISTENER, 1}, {DS_EAX3_BUFFER, 1}};
const EaxProbe s_eax2[] = {{DS_EAX2_LISTENER, 1}, {DS_EAX2_BUFFER, 1}};

// The 3-D algorithm of hardware and full-quality software buffers, and the
// cheaper one of the lower qualities.
const DsGuid s_algorithmDefault = {0, 0, 0, {0, 0, 0, 0xC0, 0, 0, 0, 0}};
const DsGuid s_algorithmNoVirtualization = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

// The fields must agree with each other: one channel of 16 bits is 2 bytes a frame, and 44100 x 2
// = 88200 bytes a second. The primary format's two channels make that 4 and 176400.
const SndWaveFormat s_probeFormat = {1, 1, 44100, 88200, 2, 16, 0};
const SndWaveFormat s_primaryFormat = {1, 2, 44100, 176400, 4, 16, 0};
// Bounds both the probe loop and its array of buffers, so a driver that never refuses a buffer is
// reported as having 256 channels.
const int HARDWARE_PROBE_LIMIT = 256;

// Settings outlive Init and Shutdown and return to these defaults only in DsDevReset, so they can
// be chosen before the device is opened.
struct DsSettings {
    int maxEaxLevel = 5;
    int maxHardwareBuffers = 256;
    bool forceStereo = false;
    float rolloff = 1.0f;
    // Both factors multiply a sound's distance scale. With the defaults, 600 x 0.15 gives a
    // minimum distance of 90 and 600 x 15 a maximum of 9000.
    float minFactor = 0.15f;
    float maxFactor = 15.0f;
    float defaultScale = 600.0f;
};

const DsLibrary *s_library;
IDirectSound8 *s_ds;
IDirectSoundBuffer8 *s_primary;
IDirectSound3DListener *s_listener;
IDirectSoundBuffer8 *s_eaxBuffer;
IKsPropertySet *s_eaxProps;
// Description size that Desc stamps on new descriptions: 36, or 20 once DsDevCreateBuffer has
// found that only the short form works. Each InitSteps starts again from 36.
uint32_t s_descSize = 36;
// Set on the thread a failing call runs on, read by the decode thread.
std::atomic<bool> s_failed{false};
// Hardware buffers handed out by CreateSound and HardwareCopy and not yet destroyed;
// DuplicateSound compares it with the configured limit.
int s_hardwareBuffers;
// s_eaxLevel is what the driver was found to support, while s_eaxUse is the level whose structures
// are actually sent: 0 for none, otherwise 2 or 3.
int s_speakerMode, s_eaxLevel, s_eaxUse, s_hw3d, s_hw2d, s_deviceCount;
DsSettings s_settings;
int s_listenerExceptions;  // over the whole process: Init does not reset it
const size_t NAME_CHARS = 48;
char s_deviceName[NAME_CHARS + 1] = "Unknown Device";
char s_vendorName[NAME_CHARS + 1] = "Unknown Vendor";
std::string s_report;
bool s_reported;

IDirectSoundBuffer8 *Dsb(void *buffer) {
    return static_cast<IDirectSoundBuffer8 *>(buffer);
}

void NoteResult(HRESULT hr) {
    // Only a missing driver marks the device as failed. Other errors concern one call, and a later
    // success does not clear the mark.
    if (hr == DSERR_NODRIVER)
        s_failed = true;
}

DSBUFFERDESC Desc(uint32_t flags, uint32_t bytes, const SndWaveFormat *format) {
    DSBUFFERDESC d{};
    d.size = s_descSize;
    d.flags = flags;
    d.bufferBytes = bytes;
    d.format = format;
    return d;
}

// A driver that refuses the long description gets the short one from then on.
HRESULT DsDevCreateBuffer(DSBUFFERDESC *desc, IDirectSoundBuffer8 **out) {
    *out = nullptr;
    // The caller's description is changed on the retry, and s_descSize drops to 20 only if the
    // short form succeeds. When both attempts fail the cause lies elsewhere, so later descriptions
    // stay long.
    HRESULT hr = s_ds->CreateSoundBuffer(desc, out);
    if (hr >= 0)
        return hr;
    desc->size = 20;
    hr = s_ds->CreateSoundBuffer(desc, out);
    if (hr >= 0)
        s_descSize = 20;
    return hr;
}

// Finds the channel count by creating tiny hardware buffers until the driver refuses one. With
// both checks set, the 3-D flag wins and pan is left out, since DirectSound does not accept the
// two controls together.
int DsDevCountHardwareBuffers(bool check3D, bool check2D) {
    ASSERTMSG(check3D || check2D, "check3D || check2D");
    uint32_t flags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCHARDWARE |
                     (check3D ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN);
    IDirectSoundBuffer8 *made[HARDWARE_PROBE_LIMIT];
    int count = 0;
    while (count < HARDWARE_PROBE_LIMIT) {
        DSBUFFERDESC d = Desc(flags, 16, &s_probeFormat);
        IDirectSoundBuffer8 *b = nullptr;
        if (s_ds->CreateSoundBuffer(&d, &b) < 0 || !b)
            break;
        made[count++] = b;
    }
    // Released only after the loop: each buffer has to hold its channel while the next is
    // requested, or the driver would keep handing out the same one and the count would run to the
    // limit.
    for (int i = 0; i < count; ++i)
        made[i]->Release();
    return count;
}

void ReleaseEax() {
    // The property set was obtained from the buffer, so it goes first. Clearing both pointers lets
    // this run again harmlessly from Shutdown after a refused setting has already released them.
    if (s_eaxProps)
        s_eaxProps->Release();
    if (s_eaxBuffer)
        s_eaxBuffer->Release();
    s_eaxProps = nullptr;
    s_eaxBuffer = nullptr;
}

// Makes a small hardware 3-D buffer that is kept for its property set alone, through which the
// listener's EAX settings are queried and sent. On success both objects stay alive until
// ReleaseEax; on failure neither is kept.
HRESULT DsDevCreateEaxBuffer() {
    DSBUFFERDESC d = Desc(DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE, 16, &s_probeFormat);
    // Asks with the long description even if s_descSize has fallen to 20.
    d.size = 36;
    IDirectSoundBuffer8 *b = nullptr;
    HRESULT hr = s_ds->CreateSoundBuffer(&d, &b);
    if (hr < 0 || !b)
        return hr < 0 ? hr : DSERR_GENERIC;
    s_eaxBuffer = b;
    s_eaxProps = b->QueryPropertySet();
    // Without a property set the buffer has no use, and keeping it would hold a hardware channel.
    if (!s_eaxProps) {
        ReleaseEax();
        return DSERR_GENERIC;
    }
    return DS_OK;
}

bool DsDevQueryEaxSet(const DsGuid &set, uint32_t id) {
    uint32_t support = 0;
    if (s_eaxProps->QuerySupport(set, id, &support) < 0)
        return false;
    // Both bits are required: support 0x3 passes, while a property that can only be set (0x2) is
    // treated as missing.
    uint32_t both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return (support & both) == both;
}

template <size_t N>
bool Supports(const EaxProbe (&sets)[N]) {
    for (const EaxProbe &p : sets)
        if (!DsDevQueryEaxSet(p.set, p.id))
            return false;
    return true;
}

void DsDevDetectEax() {
    s_eaxLevel = 0;
    if (!s_ds || !s_eaxProps)
        return;
    int max = s_settings.maxEaxLevel;
    // Tried from the highest level down, and levels above the configured maximum are not probed.
    // With a maximum of 4 on a driver that offers everything, the result is 4; a level missing
    // even one of its sets falls through to the next.
    if (max >= 5 && Supports(s_eax5))
        s_eaxLevel = 5;
    else if (max >= 4 && Supports(s_eax4))
        s_eaxLevel = 4;
    else if (max >= 3 && Supports(s_eax3))
        s_eaxLevel = 3;
    else if (max >= 2 && Supports(s_eax2))
        s_eaxLevel = 2;
}

// A refused listener setting turns EAX off until the next Init.
void DsDevSetEaxProperty(const DsGuid &set, uint32_t id, const void *data, uint32_t bytes) {
    // Callers must have checked s_eaxProps first. After a refusal the zero in s_eaxUse also
    // silences SetSoundEnvironment, which tests it before sending anything.
    if (s_eaxProps->Set(set, id, nullptr, 0, data, bytes) < 0) {
        ReleaseEax();
        s_eaxUse = 0;
    }
}

// Names longer than the field are cut on purpose.
void CopyName(char *dest, const char *text) {
    // The destination must hold NAME_CHARS + 1 bytes. A 60-character name keeps its first 48 and
    // the terminator lands in the last byte; strnlen also keeps the read within that length.
    const size_t n = strnlen(text, NAME_CHARS);
    memcpy(dest, text, n);
    dest[n] = 0;
}

// Variadic rather than a template: never inlined, so g++ 12 at -O3 does not
// misread the append's copy as overlapping.
__attribute__((format(printf, 1, 2))) void Append(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, not what fitted. A 700-character
    // line returns 700 but leaves 511 characters in the buffer, hence the minimum.
    if (n > 0)
        s_report.append(line, std::min<size_t>(size_t(n), sizeof(line) - 1));
}

// Describes the default playback device only; every entry with all its
// parts counts as a device. Always asks for the next entry.
bool DsDevEnumCallback(const DsGuid *id, const char *description, const char *module, void *context) {
    if (!id || !description || !module || !context)
        return true;
    // Counted before the comparison with the default device, so the total covers the other devices
    // too, though not the primary driver entry, which has no identifier.
    ++s_deviceCount;
    DsGuid wanted{};
    if (!s_library->GetDeviceID || s_library->GetDeviceID(&DSDEVID_DefaultPlayback, &wanted) < 0 ||
        !DsGuidEqual(*id, wanted))
        return true;
    char path[260];
    snprintf(path, sizeof(path), "drivers/%s", module);
    DsDriverInfo info{};
    if (!s_library->GetDriverInfo || !s_library->GetDriverInfo(path, &info) || info.versionBytes == 0 ||
        info.versionBytes > 8192)
        return true;
    Append("Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion (LS) = 0x%08x\r\n",
           description, module, info.versionMS, info.versionLS);
    CopyName(s_deviceName, description);
    if (info.englishUnicode) {
        // The fixed array may arrive filled to its last byte, and both uses below read it as a
        // terminated string.
        info.companyName[sizeof(info.companyName) - 1] = 0;
        Append("Company      = %s\r\n", info.companyName);
        CopyName(s_vendorName, info.companyName);
    }
    return true;
}

void DsDevReportDevice() {
    if (s_reported)
        return;
    // Set before anything can fail, so a failed enumeration is not tried again at the next Init,
    // only after DsDevReset.
    s_reported = true;
    if (!s_library->DirectSoundEnumerateA)
        return;
    CopyName(s_deviceName, "Unknown Device");
    CopyName(s_vendorName, "Unknown Vendor");
    s_report.clear();
    // Reserving the room up front keeps the appends from reallocating the text. Clearing a string
    // leaves its capacity, so a refill after DsDevReset normally stays in the same storage.
    s_report.reserve(65536);
    // The value is not read; its address is passed because the callback ignores entries that come
    // with a null context.
    int context = 0;
    if (s_library->DirectSoundEnumerateA(DsDevEnumCallback, &context) < 0)
        return;
    // Needs the channel counts and EAX level already settled, which is why InitSteps calls this
    // after the probes.
    Append("3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n", s_hw3d, s_hw2d,
           DS_EAX_LEVEL_NAMES[s_eaxLevel], s_deviceCount);
    // Crash reports keep their sections for the whole process: one is enough
    // even when tests reset the device.
    static bool s_sectionAdded;
    if (!s_sectionAdded)
        ErrReportAddSection("DirectSound Device Info", s_report.c_str());
    s_sectionAdded = true;
}

void ForgetObjects() {
    // Drops the pointers without releasing anything. Shutdown calls it after its releases, and the
    // exception path of Init calls it when the objects can no longer be called.
    s_primary = nullptr;
    s_listener = nullptr;
    s_eaxBuffer = nullptr;
    s_eaxProps = nullptr;
    s_ds = nullptr;
}

// Returns false at the first step the device cannot do without and leaves partly created objects
// in place for Init to release through Shutdown. A missing listener or missing EAX is not fatal.
bool InitSteps() {
    void *window = SndGetWindow();
    if (!window || !s_library || !s_library->DirectSoundCreate8)
        return false;
    if (s_library->DirectSoundCreate8(&s_ds) < 0 || !s_ds) {
        s_ds = nullptr;
        return false;
    }
    s_descSize = 36;
    uint32_t config = 0;
    s_ds->GetSpeakerConfig(&config);
    // The low byte holds the speaker configuration and higher bits can hold the stereo geometry,
    // so they are masked off. Values not listed, plain stereo (4) among them, give mode 0.
    switch (config & 0xFF) {
    case 3:
        s_speakerMode = 1;
        break;
    case 5:
        s_speakerMode = 2;
        break;
    case 6:
        s_speakerMode = 3;
        break;
    case 7:
        s_speakerMode = 4;
        break;
    default:
        s_speakerMode = 0;
        break;
    }
    if (s_settings.forceStereo)
        s_ds->SetSpeakerConfig(DSSPEAKER_STEREO);
    bool priority = s_ds->SetCooperativeLevel(window, DSSCL_PRIORITY) >= 0;
    if (!priority)
        s_ds->SetCooperativeLevel(window, DSSCL_NORMAL);
    DSBUFFERDESC d = Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
    // The 3-D primary buffer is tried first because the listener comes from it. If that fails, a
    // plain one keeps 2-D sound working, and s_listener stays null, which turns off the 3-D paths
    // elsewhere.
    if (DsDevCreateBuffer(&d, &s_primary) >= 0 && s_primary) {
        s_listener = s_primary->QueryListener();
        if (s_listener) {
            // The factor is metres per world unit, so one unit counts as about 2.54 cm.
            s_listener->SetDistanceFactor(0.025400052f, DS3D_DEFERRED);
            s_listener->SetRolloffFactor(s_settings.rolloff, DS3D_DEFERRED);
        }
    } else {
        d = Desc(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
        if (DsDevCreateBuffer(&d, &s_primary) < 0 || !s_primary) {
            s_primary = nullptr;
            return false;
        }
    }
    // DirectSound lets the primary format be changed only at the priority cooperative level; at
    // the normal level the mixer keeps its own format.
    if (priority)
        s_primary->SetFormat(&s_primaryFormat);
    // A looping primary buffer keeps the mixer running while no sound plays, which avoids
    // restarting it for each new one.
    s_primary->Play(0, 0, DSBPLAY_LOOPING);
    // Counted before the EAX buffer exists, as that buffer occupies a hardware channel and would
    // make the 3-D count one too small.
    s_hw3d = DsDevCountHardwareBuffers(true, false);
    s_hw2d = DsDevCountHardwareBuffers(false, true);
    if (DsDevCreateEaxBuffer() >= 0)
        DsDevDetectEax();
    DsDevReportDevice();
    // Capped at 3 because only the level 2 and level 3 structures are sent: a driver detected at
    // level 5 with a maximum of 5 is driven at 3.
    s_eaxUse = std::min({s_eaxLevel, s_settings.maxEaxLevel, 3});
    return true;
}

class CDsDevice final : public CSndDevice {
public:
    void AddRefSound(void *buffer) override {
        ASSERTMSG(buffer, "dsb");
        Dsb(buffer)->AddRef();
    }

    // Returns a buffer holding one reference that the caller gives back through ReleaseSound, or
    // null on failure. Only streaming sounds in mix mode 0 are placed in hardware here; static
    // ones start in software and may get hardware copies from DuplicateSound.
    void *CreateSound(uint32_t flags, const SndWaveFormat *format, uint32_t bytes, const void *data) override {
        DSBUFFERDESC d = Desc(0, bytes, format);
        bool hardware = false;
        if (flags & SND_FLAG_STREAMING) {
            d.flags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
            hardware = SndGetMixMode() == 0;
            d.flags |= hardware ? DSBCAPS_LOCHARDWARE : DSBCAPS_LOCSOFTWARE;
            if (hardware)
                d.algorithm = s_algorithmDefault;
        } else {
            d.flags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE;
        }
        if (flags & SND_FLAG_FREQUENCY)
            d.flags |= DSBCAPS_CTRLFREQUENCY;
        // 3-D and pan control exclude each other. A 3-D sound on a device without a listener falls
        // through to the pan test and becomes an ordinary 2-D buffer.
        if ((flags & SND_FLAG_3D) && s_listener) {
            d.flags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
            if (!hardware)
                d.algorithm = SndGetQuality() <= 2 ? s_algorithmNoVirtualization : s_algorithmDefault;
        } else if (flags & SND_FLAG_PAN) {
            d.flags |= DSBCAPS_CTRLPAN;
        }
        IDirectSoundBuffer8 *b = nullptr;
        HRESULT hr = s_ds ? s_ds->CreateSoundBuffer(&d, &b) : DSERR_GENERIC;
        if (hr < 0 || !b) {
            NoteResult(hr);
            LogMsgA(2, "DsDevice::CreateSound() failed %#x", unsigned(hr));
            return nullptr;
        }
        if (data) {
            void *p1 = nullptr, *p2 = nullptr;
            uint32_t b1 = 0, b2 = 0;
            hr = b->Lock(0, bytes, &p1, &b1, &p2, &b2, 0);
            if (hr < 0) {
                LogMsgA(2, "DsDev::CreateSound() lock failed %#x", unsigned(hr));
                b->Release();
                return nullptr;
            }
            // Locking from offset 0 for the buffer's whole length does not wrap, so all of the
            // data lands in the first part.
            memcpy(p1, data, std::min(b1, bytes));
            hr = b->Unlock(p1, b1, p2, b2);
            if (hr < 0)
                LogMsgA(0, "DsDev::CreateSound() unlock failed %#x", unsigned(hr));
        }
        // Counted last, since a failed lock above has already released the buffer and returned.
        if (hardware)
            ++s_hardwareBuffers;
        return b;
    }

    void Shutdown() override {
        // The EAX objects and the listener come from buffers, and buffers from the device, so the
        // releases run from the dependent objects back to s_ds. Null checks let this also clean up
        // after an Init that stopped halfway.
        ReleaseEax();
        if (s_listener)
            s_listener->Release();
        if (s_primary)
            s_primary->Release();
        if (s_ds)
            s_ds->Release();
        ForgetObjects();
    }

    void *DuplicateSound(void *buffer) override {
        ASSERTMSG(buffer, "old_dsb");
        IDirectSoundBuffer8 *src = Dsb(buffer);
        uint32_t caps = 0, bytes = 0;
        src->GetCaps(&caps, &bytes);
        int mode = SndGetMixMode();
        // Mode 2 rules hardware out, mode 1 allows it for 3-D sources only, and the configured
        // limit applies in every mode. In mode 1 a source with pan control therefore goes straight
        // to the software duplicate.
        bool tryHardware = !(mode == 2 || (mode == 1 && !(caps & DSBCAPS_CTRL3D)) ||
                             s_hardwareBuffers >= s_settings.maxHardwareBuffers);
        if (tryHardware) {
            if (IDirectSoundBuffer8 *copy = HardwareCopy(src, caps, bytes))
                return copy;
        }
        if (mode == 0)
            return nullptr;  // no software fallback
        // A DirectSound duplicate shares the source's sample memory, unlike the hardware copy
        // above, which has its own; writing to one of the sharing buffers changes what the other
        // plays.
        IDirectSoundBuffer8 *dup = nullptr;
        HRESULT hr = s_ds->DuplicateSoundBuffer(src, &dup);
        if (hr < 0 || !dup) {
            NoteResult(hr);
            return nullptr;
        }
        return dup;
    }

    bool HasFailed() override { return s_failed; }
    int GetHardwareBufferCount() override { return s_hardwareBuffers; }
    const char *GetDeviceName() override { return s_deviceName; }
    int GetEaxLevel() override { return s_eaxLevel; }
    int GetNum2dChannels() override { return s_hw2d; }
    int GetNum3dChannels() override { return s_hw3d; }

    bool GetPlayPosition(void *buffer, uint32_t *out) override {
        uint32_t write = 0;
        return Dsb(buffer)->GetCurrentPosition(out, &write) >= 0;
    }

    int GetSpeakerMode() override { return s_speakerMode; }
    const char *GetVendorName() override { return s_vendorName; }

    bool Init() override {
        s_deviceCount = 0;
        s_hardwareBuffers = 0;
        s_eaxLevel = s_eaxUse = 0;
        try {
            if (InitSteps())
                return true;
        } catch (...) {
            // The objects may be in any state: drop them without calling into them.
            LogMsgA(2, "DirectSound initialization exception caught");
            ForgetObjects();
            return false;
        }
        // An orderly failure leaves usable objects, so they are released here, unlike after an
        // exception.
        Shutdown();
        return false;
    }

    bool Lock(void *buffer, uint32_t offset, uint32_t bytes, void **part1, uint32_t *bytes1, void **part2,
              uint32_t *bytes2) override {
        HRESULT hr = Dsb(buffer)->Lock(offset, bytes, part1, bytes1, part2, bytes2, 0);
        // Restoring brings back the memory but not the samples, so the caller has to write the
        // content again. There is one retry; a second loss is reported as false.
        if (hr == DSERR_BUFFERLOST) {
            Dsb(buffer)->Restore();
            hr = Dsb(buffer)->Lock(offset, bytes, part1, bytes1, part2, bytes2, 0);
        }
        return hr >= 0;
    }

    void Play(const SndPlayInfo *info, const SndWaveFormat *format, void *buffer) override {
        SetVolume(buffer, info->attenuation);
        ASSERTMSG(buffer, "dsb");
        IDirectSoundBuffer8 *b = Dsb(buffer);
        // Pan runs from -1 to 1 and becomes hundredths of a decibel: 0.5 x 20000 x 0.5 = 5000, the
        // same scale SetPan uses.
        if (info->flags & SND_FLAG_PAN)
            b->SetPan(int32_t(info->pan * 20000.0f * 0.5f));
        if (info->flags & SND_FLAG_FREQUENCY)
            b->SetFrequency(uint32_t(float(format->samplesPerSec) * info->frequencyScale));
        IDirectSound3DBuffer *b3 = nullptr;
        // The query comes last in the condition so that no reference is taken unless the 3-D
        // branch runs; b3 is then released after Play. The deferred values wait for the next
        // commit in UpdateListener.
        if (!s_failed && (info->flags & SND_FLAG_3D) && s_listener && (b3 = b->Query3dBuffer())) {
            float scale = (info->flags & SND_FLAG_DISTANCE_SCALE) ? info->distanceScale : s_settings.defaultScale;
            b3->SetMinDistance(scale * s_settings.minFactor, DS3D_DEFERRED);
            b3->SetMaxDistance(scale * s_settings.maxFactor, DS3D_DEFERRED);
            b3->SetPosition(info->position.x, info->position.y, info->position.z, DS3D_DEFERRED);
        }
        NoteResult(b->Play(0, 0, (info->flags & SND_DEVICE_LOOP_BITS) ? DSBPLAY_LOOPING : 0));
        if (b3)
            b3->Release();
    }

    bool IsPlaying(void *buffer) override {
        ASSERTMSG(buffer, "dsb");
        uint32_t status = 0;
        HRESULT hr = Dsb(buffer)->GetStatus(&status);
        if (hr == DSERR_NODRIVER) {
            s_failed = true;
            return false;
        }
        return hr >= 0 && (status & DSBSTATUS_PLAYING);
    }

    void ReleaseSound(void *buffer) override {
        ASSERTMSG(buffer, "dsb");
        uint32_t caps = 0, bytes = 0;
        // The flags are read before the release, as the buffer may no longer exist afterwards.
        Dsb(buffer)->GetCaps(&caps, &bytes);
        // Only the last reference frees the channel, so a sound held through AddRefSound stays
        // counted. The test against zero matters because Init resets the count while buffers made
        // earlier may still be released.
        if (Dsb(buffer)->Release() == 0 && (caps & DSBCAPS_LOCHARDWARE) && s_hardwareBuffers > 0)
            --s_hardwareBuffers;
    }

    // Read during Init, so a new maximum changes the level in use only when the device is next
    // initialised.
    void SetMaxEaxLevel(int level) override { s_settings.maxEaxLevel = level; }
    void SetMaxHardwareBuffers(int count) override { s_settings.maxHardwareBuffers = count; }
    void SetForceStereo(bool on) override { s_settings.forceStereo = on; }

    void Set3dSettings(float rolloff, float minFactor, float maxFactor, float defaultScale) override {
        s_settings.rolloff = rolloff;
        s_settings.minFactor = minFactor;
        s_settings.maxFactor = maxFactor;
        s_settings.defaultScale = defaultScale;
        // The rolloff reaches an open listener at once, or is applied by InitSteps later. The
        // distance factors and default scale are picked up by each sound's next Play.
        if (s_listener)
            s_listener->SetRolloffFactor(rolloff, 0);
    }

    void ClearFailed() override { s_failed = false; }

    void StopLooping(void *buffer) override {
        ASSERTMSG(buffer, "dsb");
        // Playing a buffer that already plays, without the looping flag, does not restart it: it
        // runs on to its end and stops there.
        Dsb(buffer)->Play(0, 0, 0);
    }

    void Update() override {}

    void SetFrequency(void *buffer, uint32_t hz) override {
        ASSERTMSG(buffer, "dsb");
        Dsb(buffer)->SetFrequency(hz);
    }

    void UpdateListener(const SndVec3 *position, const SndVec3 *forward) override {
        if (!s_listener)
            return;
        s_listener->SetPosition(position->x, position->y, position->z, DS3D_DEFERRED);
        // The top vector is fixed, so rolling the listener has no effect on the sound.
        s_listener->SetOrientation(forward->x, forward->y, forward->z, 0.0f, 0.0f, -1.0f, DS3D_DEFERRED);
        try {
            s_listener->CommitDeferredSettings();
        } catch (...) {
            LogMsgA(2, "DirectSound initialization exception caught");
            // One exception is tolerated and the second fails the device. The count survives Init,
            // so one fault before a restart and one after it are enough.
            if (++s_listenerExceptions >= 2) {
                s_failed = true;
                LogMsgA(2, "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
            }
        }
    }

    void SetEnvironment(const SndEnvironment *env) override {
        if (!s_eaxProps || !s_listener || s_eaxUse == 0)
            return;
        if (s_eaxUse == 2) {
            // Filled by position, so the order must match the fields of the structure exactly; the
            // level 3 structure below is assigned by name.
            DsEax2Listener l = {env->roomEffect,
                                env->roomEffectHF,
                                env->roomRolloffFactor,
                                env->decayTime,
                                env->decayHFRatio,
                                env->reflections,
                                env->reflectionsDelay,
                                env->reverb,
                                env->reverbDelay,
                                0,
                                7.5f,
                                env->environmentDiffusion,
                                env->airAbsorptionHF,
                                0x20};
            DsDevSetEaxProperty(DS_EAX2_LISTENER, 1, &l, sizeof(l));
            return;
        }
        DsEax3Listener l{};
        l.environment = 0;
        l.environmentSize = 7.5f;
        l.environmentDiffusion = env->environmentDiffusion;
        l.room = env->roomEffect;
        l.roomHF = env->roomEffectHF;
        l.roomLF = env->roomEffectLF;
        l.decayTime = env->decayTime;
        l.decayHFRatio = env->decayHFRatio;
        l.decayLFRatio = env->decayLFRatio;
        l.reflections = env->reflections;
        l.reflectionsDelay = env->reflectionsDelay;
        memcpy(l.reflectionsPan, env->reflectionsPan, sizeof(l.reflectionsPan));
        l.reverb = env->reverb;
        l.reverbDelay = env->reverbDelay;
        memcpy(l.reverbPan, env->reverbPan, sizeof(l.reverbPan));
        l.echoTime = env->echoTime;
        l.echoDepth = env->echoDepth;
        l.modulationTime = env->modulationTime;
        l.modulationDepth = env->modulationDepth;
        l.airAbsorptionHF = env->airAbsorptionHF;
        l.hfReference = 5000.0f;
        l.lfReference = 250.0f;
        l.roomRolloffFactor = env->roomRolloffFactor;
        l.flags = 0x20;
        DsDevSetEaxProperty(DS_EAX3_LISTENER, 1, &l, sizeof(l));
    }

    void SetPan(void *buffer, float pan) override {
        ASSERTMSG(buffer, "dsb");
        Dsb(buffer)->SetPan(int32_t(pan * 10000.0f));
    }

    void SetPosition(void *buffer, const SndVec3 *position) override {
        // Without a listener CreateSound gives no buffer 3-D control, so there is no position to
        // set.
        if (!s_listener)
            return;
        ASSERTMSG(buffer, "dsb");
        if (IDirectSound3DBuffer *b3 = Dsb(buffer)->Query3dBuffer()) {
            b3->SetPosition(position->x, position->y, position->z, DS3D_DEFERRED);
            b3->Release();
        }
    }

    void SetSoundEnvironment(void *buffer, const SndSoundEnvironment *env) override {
        if (!buffer || s_eaxUse == 0)
            return;
        uint32_t caps = 0, bytes = 0;
        Dsb(buffer)->GetCaps(&caps, &bytes);
        uint32_t hw3d = DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE;
        // Only hardware 3-D buffers take EAX properties, so software sounds are left alone.
        if ((caps & hw3d) != hw3d)
            return;
        IKsPropertySet *props = Dsb(buffer)->QueryPropertySet();
        if (!props)
            return;
        // The manager hands over occlusion and obstruction; the other sends
        // keep the per-sound defaults.
        const SndSoundEnvRecord &d = SndSoundEnvDefault();
        if (s_eaxUse == 2) {
            DsEax2Buffer b = {d.direct,      d.directHF,           d.room,          d.roomHF, d.roomRolloffFactor,
                              env->obstruction, d.obstructionLFRatio, env->occlusion, d.occlusionLFRatio,
                              0.5f,          0,                    0.0f,            7};
            // The result is ignored here, so one sound refusing its settings does not switch EAX
            // off as a refused listener setting does.
            props->Set(DS_EAX2_BUFFER, 1, nullptr, 0, &b, sizeof(b));
        } else {
            DsEax3Buffer b = {d.direct,   d.directHF,         d.room,      d.roomHF,         env->obstruction,
                              d.obstructionLFRatio, env->occlusion, d.occlusionLFRatio, 1.5f, 1.0f,
                              d.exclusion, d.exclusionLFRatio, 0,           0.0f,             0.0f,
                              0.0f,       1.0f,               7};
            props->Set(DS_EAX3_BUFFER, 1, nullptr, 0, &b, sizeof(b));
        }
        props->Release();
    }

    void SetVolume(void *buffer, int32_t attenuation) override {
        ASSERTMSG(buffer, "dsb");
        ASSERTMSG(attenuation <= DSBVOLUME_MAX, "volume <= DSBVOLUME_MAX");
        // Values below the floor are clamped, -12000 becoming -10000, while positive attenuation
        // trips the assertion because DirectSound cannot amplify.
        Dsb(buffer)->SetVolume(std::max(attenuation, DSBVOLUME_MIN));
    }

    void Unlock(void *buffer, void *part1, uint32_t bytes1, void *part2, uint32_t bytes2) override {
        ASSERTMSG(buffer, "dsb");
        Dsb(buffer)->Unlock(part1, bytes1, part2, bytes2);
    }

private:
    // Creates a hardware buffer with the source's format and size and copies the samples across.
    // Null means nothing was kept or counted, so DuplicateSound can go on to its fallback.
    static IDirectSoundBuffer8 *HardwareCopy(IDirectSoundBuffer8 *src, uint32_t caps, uint32_t bytes) {
        SndWaveFormat format{};
        src->GetFormat(&format);
        // The software flag has to be removed as well, because a description may not ask for both
        // locations.
        DSBUFFERDESC d = Desc((caps & ~DSBCAPS_LOCSOFTWARE) | DSBCAPS_LOCHARDWARE, bytes, &format);
        IDirectSoundBuffer8 *copy = nullptr;
        if (s_ds->CreateSoundBuffer(&d, &copy) < 0 || !copy)
            return nullptr;
        void *c1 = nullptr, *c2 = nullptr, *s1 = nullptr, *s2 = nullptr;
        uint32_t cb1 = 0, cb2 = 0, sb1 = 0, sb2 = 0;
        HRESULT hr = copy->Lock(0, bytes, &c1, &cb1, &c2, &cb2, 0);
        if (hr >= 0) {
            // Both buffers must be locked at once for the copy. If the source cannot be, the new
            // buffer is unlocked before it is released.
            hr = src->Lock(0, bytes, &s1, &sb1, &s2, &sb2, 0);
            if (hr < 0)
                copy->Unlock(c1, cb1, c2, cb2);
        }
        if (hr < 0) {
            LogMsgA(0, "DsDev::DsLock() failed %#x", unsigned(hr));
            copy->Release();
            return nullptr;
        }
        memcpy(c1, s1, std::min(cb1, sb1));
        if ((hr = src->Unlock(s1, sb1, s2, sb2)) < 0)
            LogMsgA(0, "DsUnlock failed %#x", unsigned(hr));
        if ((hr = copy->Unlock(c1, cb1, c2, cb2)) < 0)
            LogMsgA(0, "DsUnlock failed %#x", unsigned(hr));
        ++s_hardwareBuffers;
        return copy;
    }
};

CDsDevice s_device;
}  // namespace

CSndDevice *DsDevGetInstance() {
    return &s_device;
}

void DsDevSetLibrary(const DsLibrary *library) {
    // Only the pointer is kept, so the table must outlive the device's use of it. It has to be set
    // before Init, which fails on a null library.
    s_library = library;
}

const char *DsDevGetReport() {
    return s_report.c_str();
}

int DsDevGetEaxUseLevel() {
    return s_eaxUse;
}

uint32_t DsDevGetDescSize() {
    return s_descSize;
}

void DsDevReset() {
    // The objects are forgotten, not released, so call Shutdown first if they are still live.
    ForgetObjects();
    s_library = nullptr;
    s_descSize = 36;
    s_failed = false;
    s_hardwareBuffers = s_speakerMode = s_eaxLevel = s_eaxUse = s_hw3d = s_hw2d = s_deviceCount = 0;
    s_settings = DsSettings{};
    s_listenerExceptions = 0;
    CopyName(s_deviceName, "Unknown Device");
    CopyName(s_vendorName, "Unknown Vendor");
    s_report.clear();
    s_reported = false;
}
