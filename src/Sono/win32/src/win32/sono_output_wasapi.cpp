// "Sono WASAPI Output" (type 9) on Core Audio: the endpoints of the device
// enumerator, one render endpoint in shared (or exclusive) mode written block
// by block by the timer feed, and a capture endpoint drained into a ring of
// our own by a periodic multimedia timer.
#include "Sono/win32/src/sono_output_wasapi.h"

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>
#include <objbase.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <ks.h>
#include <ksmedia.h>
// The two endpoint property keys are defined here, not taken from a library.
#include <initguid.h>
#include <functiondiscoverykeys_devpkey.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <iterator>
#include <new>

#include "Sono/src/sono_format.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_output.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_systemi.h"
#include "Sono/win32/src/sono_output_wasapi_shared.h"
#include "Sono/win32/src/win32/sono_wasapi_id.h"

namespace {

// The system's wide text is 16-bit UTF-16 here: our char16_t passes as is.
static_assert(sizeof(WCHAR) == sizeof(char16_t));
LPWSTR Wide(char16_t *text) {
    return reinterpret_cast<LPWSTR>(text);
}
LPCWSTR Wide(const char16_t *text) {
    return reinterpret_cast<LPCWSTR>(text);
}

constexpr SonoResult kNoSystemObject = 12;
constexpr SonoResult kFormatRefused = 59;
// Endpoints beyond the 32nd of a flow are passed over without an error.
constexpr int32_t kMaxEndpoints = 32;
constexpr HRESULT kNotFound = HRESULT(0x80070490);  // no default endpoint of that flow

// An endpoint's id and display name, copied into the output object: listing
// happens before any open (and without a close), so it keeps nothing that
// would have to be freed.
struct WasapiEndpoint {
    // Holds the terminator too, so 255 characters fit. A longer id makes the listing fail and is
    // not cut, since a cut id would not open the device.
    char16_t id[256];
    char name[512];
};

// Lives in the zero-filled output object itself.
struct WasapiLists {
    // Set when our own CoInitialize succeeded, which WasapiClose must balance with one
    // CoUninitialize.
    bool comInitialised;
    // The first renderCount entries are valid. Entry 0 is the default endpoint when the system
    // names one.
    int32_t renderCount;
    WasapiEndpoint render[kMaxEndpoints];
    int32_t captureCount;
    WasapiEndpoint capture[kMaxEndpoints];
};

}  // namespace

// The open endpoints, made by Open or RecordStart and freed by Close.
struct WasapiStream {
    OutputTimerFeed feed;
    // Set at the very end of WasapiOpen. A stream created by WasapiRecordStart alone keeps it
    // false, and WasapiStreamOf then reports no stream.
    bool opened;
    // Chosen by WasapiOpen and also read by WasapiRecordStart, so a recording follows the mode of
    // the last open.
    bool exclusive;
    IAudioClient *renderClient;
    IAudioClock *clock;
    IAudioRenderClient *renderService;
    // The size the endpoint really gave, which may differ from the one asked for. The play cursor
    // wraps at it.
    uint32_t bufferFrames;
    IAudioClient *captureClient;
    IAudioCaptureClient *captureService;
    // Allocated by WasapiRecordStart and freed by WasapiRecordStop, recordFrameBytes times
    // recordFrames bytes long.
    uint8_t *recordRing;
    // Bytes of one frame in the ring, in the sound's channel count. With monoFromStereo the
    // endpoint's frames are twice as long.
    uint32_t recordFrameBytes;
    float recordPeriodMs;
    uint32_t recordFrames;  // ring length
    // The frame that the next captured one goes to, below recordFrames.
    uint32_t recordWrite;
    bool monoFromStereo;
    bool proAudioDone;
    // Created by WasapiOpen and kept until WasapiClose. It is null when recording runs without an
    // earlier open, so its users test it first.
    HSonoLock lock;
    MMRESULT recordTimer;
    // Way back to the output object, whose recording flag the drain reads.
    SonoOutput *output;
};

namespace {

// The output's allocation holds three parts in a row: the SonoOutput, the endpoint lists, and a
// pointer to the stream. Each offset is rounded up to a multiple of 16; a part ending at byte 100
// would put the next at 112. WasapiStateSize reports the whole length, so a new part must be added
// there as well.
constexpr size_t kOffset = (sizeof(SonoOutput) + 15) & ~size_t(15);
constexpr size_t kSlotOffset = (kOffset + sizeof(WasapiLists) + 15) & ~size_t(15);

WasapiLists *Lists(SonoOutputState *state) {
    return reinterpret_cast<WasapiLists *>(reinterpret_cast<uint8_t *>(state->instance) + kOffset);
}

// Returns a reference, so that Output can store a new stream in the slot and WasapiClose can clear
// it.
WasapiStream *&Slot(SonoOutputState *state) {
    return *reinterpret_cast<WasapiStream **>(reinterpret_cast<uint8_t *>(state->instance) + kSlotOffset);
}

// Creates the stream on first use, for playback or recording, and returns the same one until
// WasapiClose. Null means out of memory.
WasapiStream *Output(SonoOutputState *state) {
    WasapiStream *&o = Slot(state);
    if (!o) {
        if (void *memory = SONO_CALLOC(sizeof(WasapiStream))) {
            o = new (memory) WasapiStream();
            o->output = state->instance;
        }
    }
    return o;
}

// Clears the pointer as well, so a second release does nothing; the failure and close paths rely
// on this.
template <typename T>
void Release(T *&p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

void FreeList(WasapiEndpoint *list, int32_t &count) {
    for (int32_t i = 0; i < count; ++i)
        list[i] = WasapiEndpoint{};
    count = 0;
}

HRESULT Enumerator(IMMDeviceEnumerator **out) {
    // Needs COM initialised on the calling thread. The caller releases the enumerator.
    return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                            reinterpret_cast<void **>(out));
}

// "description (interface name)" of an endpoint, as UTF-8.
SonoResult EndpointName(IMMDevice *device, char (&outName)[512]) {
    IPropertyStore *store = nullptr;
    if (FAILED(device->OpenPropertyStore(STGM_READ, &store)))
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    PROPVARIANT description, interfaceName;
    // Both are initialised before the first read, so that both can be cleared even when only one
    // value, or neither, was fetched.
    PropVariantInit(&description);
    PropVariantInit(&interfaceName);
    SonoResult r = SONO_RESULT_OUTPUT_INIT_FAILED;
    if (SUCCEEDED(store->GetValue(PKEY_Device_DeviceDesc, &description)) &&
        SUCCEEDED(store->GetValue(PKEY_DeviceInterface_FriendlyName, &interfaceName))) {
        char16_t wide[512];
        // A description "Speakers" and an interface "USB Audio" give "Speakers (USB Audio)". A
        // property that is not a string counts as empty. _snwprintf writes no terminator when the
        // text fills all 511 places, which is why the last one is set afterwards.
        _snwprintf(Wide(wide), 511, L"%ls (%ls)", description.vt == VT_LPWSTR ? description.pwszVal : L"",
                   interfaceName.vt == VT_LPWSTR ? interfaceName.pwszVal : L"");
        wide[511] = 0;
        // Cut at a whole character when the UTF-8 form is longer than the slot.
        size_t chars = std::char_traits<char16_t>::length(wide);
        int bytes = 0;
        // The conversion returns 0 when the result does not fit, so one UTF-16 unit is dropped at
        // a time until it does. 200 characters of 3 bytes need 600 bytes; the loop ends at 170
        // characters and 510 bytes. Should nothing be left, the name becomes empty.
        while ((bytes = WideCharToMultiByte(CP_UTF8, 0, Wide(wide), int(chars), outName, sizeof(outName) - 1, nullptr,
                                            nullptr)) == 0 &&
               chars > 0)
            --chars;
        outName[bytes] = 0;
        r = SONO_RESULT_OK;
    }
    PropVariantClear(&description);
    PropVariantClear(&interfaceName);
    store->Release();
    return r;
}

// Appends at list[count] without a bounds test, so the caller makes sure there is room. The count
// grows only when the entry is complete.
SonoResult AddEndpoint(IMMDevice *device, WasapiEndpoint *list, int32_t &count, const char *name) {
    LPWSTR id = nullptr;
    if (FAILED(device->GetId(&id)))
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    const size_t n = wcslen(id);
    const bool fits = n < std::size(list[count].id);
    if (fits) {
        std::memcpy(list[count].id, id, (n + 1) * sizeof(char16_t));
        std::snprintf(list[count].name, sizeof(list[count].name), "%s", name);
        ++count;
    }
    // GetId allocates the text with COM's allocator, and it is freed whether or not the entry was
    // taken.
    CoTaskMemFree(id);
    return fits ? SONO_RESULT_OK : SONO_RESULT_OUTPUT_INIT_FAILED;
}

// The default endpoint of one flow becomes entry 0 of its list.
SonoResult AddDefault(IMMDeviceEnumerator *e, EDataFlow flow, WasapiEndpoint *list, int32_t &count) {
    IMMDevice *device = nullptr;
    const HRESULT hr = e->GetDefaultAudioEndpoint(flow, eConsole, &device);
    // A machine without, say, a microphone has no default for that flow. That is no error, and the
    // list simply stays empty at this point.
    if (hr == kNotFound)
        return SONO_RESULT_OK;
    if (FAILED(hr))
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    char name[512];
    SonoResult r = EndpointName(device, name);
    if (r == SONO_RESULT_OK)
        r = AddEndpoint(device, list, count, name);
    device->Release();
    return r;
}

SonoResult WasapiEnumerate(SonoOutputState *state) {
    SonoOutput *output = state->instance;
    // The lists are read once and kept until WasapiClose clears the flag, so driver indices stay
    // the same in between.
    if (output->driversRead)
        return SONO_RESULT_OK;
    WasapiLists *o = Lists(state);
    // Success includes S_FALSE, for a thread already initialised, which also needs its own
    // CoUninitialize. If the thread uses another COM mode the call fails and the flag stays false,
    // so that mode is not undone later.
    if (!o->comInitialised && SUCCEEDED(CoInitialize(nullptr)))
        o->comInitialised = true;
    FreeList(o->render, o->renderCount);
    FreeList(o->capture, o->captureCount);
    IMMDeviceEnumerator *e = nullptr;
    if (FAILED(Enumerator(&e)))
        return kNoSystemObject;
    // The defaults are added before the rest, which makes index 0 the default endpoint of each
    // flow.
    SonoResult r = AddDefault(e, eRender, o->render, o->renderCount);
    if (r == SONO_RESULT_OK)
        r = AddDefault(e, eCapture, o->capture, o->captureCount);
    IMMDeviceCollection *all = nullptr;
    UINT count = 0;
    if (r == SONO_RESULT_OK && (FAILED(e->EnumAudioEndpoints(eAll, DEVICE_STATE_ACTIVE, &all)) ||
                                FAILED(all->GetCount(&count))))
        r = SONO_RESULT_OUTPUT_INIT_FAILED;
    // The first failing endpoint ends the listing. driversRead then stays false, and the next call
    // empties the lists and starts again.
    for (UINT i = 0; r == SONO_RESULT_OK && i < count; ++i) {
        IMMDevice *device = nullptr;
        if (FAILED(all->Item(i, &device))) {
            r = SONO_RESULT_OUTPUT_INIT_FAILED;
            break;
        }
        char name[512];
        r = EndpointName(device, name);
        if (r == SONO_RESULT_OK) {
            // eAll doubles as the answer for an endpoint whose flow cannot be read; such an
            // endpoint goes into both lists.
            EDataFlow flow = eAll;
            IMMEndpoint *endpoint = nullptr;
            if (SUCCEEDED(device->QueryInterface(__uuidof(IMMEndpoint), reinterpret_cast<void **>(&endpoint)))) {
                if (FAILED(endpoint->GetDataFlow(&flow)))
                    flow = eAll;
                endpoint->Release();
            }
            // The default endpoint turns up again in the full enumeration. It is recognised by
            // having the name of entry 0 and is skipped.
            const bool toRender = (flow == eRender || flow == eAll) && o->renderCount < kMaxEndpoints &&
                                  (o->renderCount == 0 || std::strcmp(name, o->render[0].name) != 0);
            const bool toCapture = (flow == eCapture || flow == eAll) && o->captureCount < kMaxEndpoints &&
                                   (o->captureCount == 0 || std::strcmp(name, o->capture[0].name) != 0);
            if (toRender)
                r = AddEndpoint(device, o->render, o->renderCount, name);
            if (r == SONO_RESULT_OK && toCapture)
                r = AddEndpoint(device, o->capture, o->captureCount, name);
        }
        device->Release();
    }
    // Still null when adding the defaults failed, because the collection was then not asked for.
    if (all)
        all->Release();
    e->Release();
    if (r == SONO_RESULT_OK)
        output->driversRead = true;
    return r;
}

// Reads the digits from the highest down, so "1a2b" gives 0x1A2B. Other characters count as 0. The
// caller makes sure that the text reaches to at + digits.
uint32_t HexAt(const char16_t *text, size_t at, size_t digits) {
    uint32_t v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char16_t c = text[at + i];
        const uint32_t d = c >= u'0' && c <= u'9'   ? uint32_t(c - u'0')
                           : c >= u'a' && c <= u'f' ? uint32_t(c - u'a' + 10)
                           : c >= u'A' && c <= u'F' ? uint32_t(c - u'A' + 10)
                                                    : 0;
        v = v << 4 | d;
    }
    return v;
}

}  // namespace

// {0.0.0.00000000}.{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}: the GUID's fields
// at fixed places; a shorter id gives zeros.
void WasapiParseDeviceGuid(const char16_t *id, uint8_t out[16]) {
    std::memset(out, 0, 16);
    // The prefix takes 17 characters and the brace is at 17, so the digits run from 18 to 53 and
    // the closing brace at 54 makes 55 in all. The dashes are at 26, 31, 36 and 41, which the
    // offsets below step over.
    if (!id || std::char_traits<char16_t>::length(id) < 55)
        return;
    const uint32_t first = HexAt(id, 18, 8);
    const uint32_t second = HexAt(id, 27, 4);
    const uint32_t third = HexAt(id, 32, 4);
    // The first three fields are stored lowest byte first, as a GUID lies in memory: 1A2B3C4D
    // becomes 4D 3C 2B 1A. The last eight bytes keep the order in which they are written.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(first >> (8 * i));
    out[4] = uint8_t(second);
    out[5] = uint8_t(second >> 8);
    out[6] = uint8_t(third);
    out[7] = uint8_t(third >> 8);
    static const size_t kPairs[8] = {37, 39, 42, 44, 46, 48, 50, 52};
    for (int i = 0; i < 8; ++i)
        out[8 + i] = uint8_t(HexAt(id, kPairs[i], 2));
}

namespace {

SonoResult ListInfo(SonoOutputState *state, bool capture, int32_t id, char *name, int32_t nameLength,
                    uint32_t *outId) {
    // Fills the lists if needed, so names can be asked for before any count or open.
    const SonoResult r = WasapiEnumerate(state);
    if (r != SONO_RESULT_OK)
        return r;
    const WasapiLists *o = Lists(state);
    const int32_t count = capture ? o->captureCount : o->renderCount;
    if (id < 0 || id >= count)
        return SONO_RESULT_BAD_ARGUMENT;
    const WasapiEndpoint &e = capture ? o->capture[id] : o->render[id];
    SonoCopyName(e.name, name, nameLength);
    if (outId) {
        uint8_t guid[16];
        WasapiParseDeviceGuid(e.id, guid);
        std::memcpy(outId, guid, 4);  // the slot holds the identifier's first word
    }
    return SONO_RESULT_OK;
}

// Activates an audio client on the endpoint with that id and reads its mix format.
SonoResult Activate(const char16_t *id, IAudioClient **outClient, WAVEFORMATEX **outMix) {
    // On success the caller owns both results: the client to release and the mix format to free
    // with CoTaskMemFree. The client pointer must be null on entry, since a failure releases
    // whatever it holds.
    IMMDeviceEnumerator *e = nullptr;
    if (FAILED(Enumerator(&e)))
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    IMMDevice *device = nullptr;
    HRESULT hr = e->GetDevice(Wide(id), &device);
    if (SUCCEEDED(hr))
        hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void **>(outClient));
    if (SUCCEEDED(hr))
        hr = (*outClient)->GetMixFormat(outMix);
    // Reading the mix format can fail after the client was activated, so the client is given back
    // here.
    if (FAILED(hr))
        Release(*outClient);
    if (device)
        device->Release();
    e->Release();
    return SUCCEEDED(hr) ? SONO_RESULT_OK : SONO_RESULT_OUTPUT_INIT_FAILED;
}

SonoResult CapsOf(SonoOutputState *state, bool capture, int32_t id, uint32_t *outCaps, int32_t *outMinRate,
                  int32_t *outMaxRate, int32_t *outSpeakerMode) {
    SonoResult r = WasapiEnumerate(state);
    if (r != SONO_RESULT_OK)
        return r;
    const WasapiLists *o = Lists(state);
    if (id < 0 || id >= (capture ? o->captureCount : o->renderCount))
        return SONO_RESULT_BAD_ARGUMENT;
    IAudioClient *client = nullptr;
    WAVEFORMATEX *mix = nullptr;
    r = Activate(capture ? o->capture[id].id : o->render[id].id, &client, &mix);
    if (r != SONO_RESULT_OK)
        return r;
    // The two values differ in the 0x04 bit, which is set for endpoints with more than two
    // channels.
    if (outCaps)
        *outCaps = mix->nChannels > 2 ? 0xFC : 0xF8;
    // The mix format has a single rate, so the lowest and highest rates are the same.
    if (outMinRate)
        *outMinRate = int32_t(mix->nSamplesPerSec);
    if (outMaxRate)
        *outMaxRate = int32_t(mix->nSamplesPerSec);
    // Capture leaves the caller's value untouched. Channel counts other than 4, 6 and 8 give 2.
    if (outSpeakerMode && !capture)
        *outSpeakerMode = mix->nChannels == 4 ? 3 : mix->nChannels == 6 ? 5 : mix->nChannels == 8 ? 6 : 2;
    CoTaskMemFree(mix);
    client->Release();
    return SONO_RESULT_OK;
}

// Six channels of 16 bits at 48000 Hz give a block of 12 bytes and 576000 bytes a second. Formats
// other than float are described as PCM.
WAVEFORMATEXTENSIBLE Extensible(int32_t format, int32_t bits, int32_t channels, uint32_t rate) {
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = WORD(channels);
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = WORD(bits);
    f.Format.nBlockAlign = WORD(bits * channels / 8);
    f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
    // The bytes that follow the plain WAVEFORMATEX part: 40 in the extensible structure less 18.
    f.Format.cbSize = 22;
    f.Samples.wValidBitsPerSample = WORD(bits);
    f.dwChannelMask = 0;
    f.SubFormat = format == SONO_FORMAT_FLOAT ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    return f;
}

// Takes every packet the endpoint has into the ring.
SonoResult WasapiCaptureDrain(WasapiStream *o) {
    // While the output is not recording, the packets are left with the endpoint.
    if (!o->output->recording || !o->captureService)
        return SONO_RESULT_OK;
    // The characteristics apply to the calling thread, so they are asked for here, in the timer's
    // callback, and not in WasapiRecordStart. That function clears the flag, so each recording
    // does it once.
    if (!o->proAudioDone) {
        if (HMODULE avrt = LoadLibraryA("avrt.dll")) {
            using SetCharacteristics = HANDLE(WINAPI *)(LPCSTR, LPDWORD);
            if (auto set = reinterpret_cast<SetCharacteristics>(
                    reinterpret_cast<void *>(GetProcAddress(avrt, "AvSetMmThreadCharacteristicsA")))) {
                DWORD task = 0;
                set("Pro Audio", &task);
            }
            FreeLibrary(avrt);
        }
        o->proAudioDone = true;
    }
    // Several packets may have gathered since the last tick, so the loop goes on until the
    // endpoint reports an empty one.
    for (;;) {
        UINT32 packet = 0;
        if (FAILED(o->captureService->GetNextPacketSize(&packet)))
            return WASAPI_RESULT_DEVICE_FAILED;
        if (packet == 0)
            return SONO_RESULT_OK;
        BYTE *data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        if (FAILED(o->captureService->GetBuffer(&data, &frames, &flags, nullptr, nullptr)))
            return WASAPI_RESULT_DEVICE_FAILED;
        // The length of one source frame. For a 16-bit mono sound on a stereo endpoint the ring
        // takes 2 bytes and the source moves on by 4.
        const uint32_t step = o->recordFrameBytes * (o->monoFromStereo ? 2u : 1u);
        const uint8_t *src = data;
        uint32_t at = o->recordWrite;
        uint32_t left = frames;
        while (left > 0) {
            // A run stops at the end of the ring. With 1000 ring frames and the write position at
            // 900, a packet of 300 is copied as 100 frames and then 200 from the start.
            const uint32_t run = left < o->recordFrames - at ? left : o->recordFrames - at;
            if (!o->monoFromStereo) {
                std::memcpy(o->recordRing + size_t(at) * o->recordFrameBytes, src, size_t(run) * o->recordFrameBytes);
                src += size_t(run) * o->recordFrameBytes;
            } else {
                // Copies the first channel of each stereo pair and steps over the second.
                for (uint32_t i = 0; i < run; ++i, src += step)
                    std::memcpy(o->recordRing + size_t(at + i) * o->recordFrameBytes, src, o->recordFrameBytes);
            }
            left -= run;
            at = (at + run) % o->recordFrames;
        }
        // Gives back the whole packet, as WASAPI wants before the next GetBuffer. The data pointer
        // is not valid after this.
        if (FAILED(o->captureService->ReleaseBuffer(frames)))
            return WASAPI_RESULT_DEVICE_FAILED;
        // Moves on after the full packet has been copied, so the cursor does not announce frames
        // still being written.
        o->recordWrite = (o->recordWrite + frames) % o->recordFrames;
    }
}

// Runs on the multimedia timer's thread. The user value is the stream, which must therefore
// outlive the timer.
void CALLBACK RecordTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto *o = reinterpret_cast<WasapiStream *>(user);
    if (o->lock)
        SonoCritEnter(o->lock);
    WasapiCaptureDrain(o);  // a failing endpoint leaves the ring as it is
    if (o->lock)
        SonoCritLeave(o->lock);
}

}  // namespace

int32_t WasapiStateSize() {
    // The slot begins after the lists, so its end is the end of the whole allocation.
    return int32_t(kSlotOffset + sizeof(WasapiStream *));
}

WasapiStream *WasapiStreamOf(SonoOutputState *state) {
    // A stream that was made for recording alone does not count as open for playback.
    WasapiStream *o = Slot(state);
    return o && o->opened ? o : nullptr;
}

SonoResult WasapiCountDrivers(SonoOutputState *state, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    // A failed enumeration still sets the count, to 0.
    const SonoResult r = WasapiEnumerate(state);
    *outCount = r == SONO_RESULT_OK ? Lists(state)->renderCount : 0;
    return r;
}

SonoResult WasapiDriverInfo(SonoOutputState *state, int32_t id, char *name, int32_t nameLength, uint32_t *outId) {
    return ListInfo(state, false, id, name, nameLength, outId);
}

SonoResult WasapiDriverName(SonoOutputState *state, int32_t id, char *name, int32_t nameLength) {
    return ListInfo(state, false, id, name, nameLength, nullptr);
}

SonoResult WasapiDriverCapsRates(SonoOutputState *state, int32_t id, uint32_t *outCaps, int32_t *outMinRate,
                                 int32_t *outMaxRate, int32_t *outSpeakerMode) {
    return CapsOf(state, false, id, outCaps, outMinRate, outMaxRate, outSpeakerMode);
}

SonoResult WasapiOpen(SonoOutputState *state, int32_t driver, uint32_t flags, int32_t *rate, int32_t channels,
                      int32_t *format, int32_t *speakerMode, uint32_t blockLength, int32_t blocks, void *) {
    if (!rate || !format || channels <= 0 || *rate <= 0 || blockLength == 0 || blocks <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoResult r = WasapiEnumerate(state);
    if (r != SONO_RESULT_OK)
        return r;
    const WasapiLists *lists = Lists(state);
    if (lists->renderCount == 0)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    // An unknown driver index falls back to the default endpoint; WasapiRecordStart refuses one
    // instead.
    if (driver < 0 || driver >= lists->renderCount)
        driver = 0;
    WasapiStream *o = Output(state);
    if (!o)
        return SONO_RESULT_OUT_OF_MEMORY;
    o->exclusive = (flags & WASAPI_FLAG_EXCLUSIVE) != 0;
    const AUDCLNT_SHAREMODE mode = o->exclusive ? AUDCLNT_SHAREMODE_EXCLUSIVE : AUDCLNT_SHAREMODE_SHARED;
    WAVEFORMATEX *mix = nullptr;
    WAVEFORMATEX *closest = nullptr;
    r = Activate(lists->render[driver].id, &o->renderClient, &mix);
    int32_t bits = 0;
    if (r == SONO_RESULT_OK)
        r = SonoFormatBits(*format, &bits);
    REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
    if (r == SONO_RESULT_OK) {
        // A mode of 0 is left as the caller set it; otherwise the endpoint's channel count
        // decides.
        if (speakerMode && *speakerMode != 0)
            *speakerMode = SonoSpeakerModeOfChannels(mix->nChannels, *speakerMode);
        // The mixer writes the system's channel count; the endpoint converts.
        WAVEFORMATEXTENSIBLE f = Extensible(*format, bits, channels, uint32_t(*rate));
        // WASAPI wants no closest-match pointer in exclusive mode and requires one in shared mode.
        const HRESULT supported = o->renderClient->IsFormatSupported(mode, &f.Format, o->exclusive ? nullptr : &closest);
        // S_FALSE means that a similar format would be accepted. Just the rate is changed to the
        // endpoint's; channels and sample format stay. A 44100 Hz 16-bit stereo request on a 48000
        // Hz endpoint becomes 48000 Hz and 192000 bytes a second, and the caller learns the new
        // rate through the pointer.
        if (supported == AUDCLNT_E_UNSUPPORTED_FORMAT || supported == S_FALSE) {
            *rate = int32_t(mix->nSamplesPerSec);
            f.Format.nSamplesPerSec = mix->nSamplesPerSec;
            f.Format.nAvgBytesPerSec = f.Format.nSamplesPerSec * f.Format.nBlockAlign;
        }
        if (FAILED(o->renderClient->GetDevicePeriod(&defaultPeriod, &minimumPeriod)))
            r = SONO_RESULT_OUTPUT_INIT_FAILED;
        const REFERENCE_TIME period = o->exclusive ? minimumPeriod : defaultPeriod;
        // In units of 100 ns, at the rate settled above: 4 blocks of 1024 samples at 48000 Hz give
        // 853333, about 85 ms. The product is formed in 64 bits, as 4096 times ten million would
        // not fit in 32.
        const REFERENCE_TIME duration =
            REFERENCE_TIME(uint64_t(blockLength) * uint64_t(blocks) * 10000000u / uint64_t(*rate));
        HRESULT hr = S_OK;
        if (r == SONO_RESULT_OK) {
            // The period must be 0 in shared mode, where the audio engine sets it; exclusive mode
            // asks for the device's shortest.
            hr = o->renderClient->Initialize(mode, 0, duration, o->exclusive ? period : 0, &f.Format, nullptr);
            if (hr == AUDCLNT_E_UNSUPPORTED_FORMAT)
                r = kFormatRefused;
            else if (FAILED(hr))
                r = SONO_RESULT_OUTPUT_INIT_FAILED;
        }
        UINT32 frames = 0;
        BYTE *data = nullptr;
        // The checks run in order and stop at the first failure, so the render service is used
        // only after it was obtained. The last two calls take the whole buffer and hand it back,
        // so the client starts with a full one.
        if (r == SONO_RESULT_OK &&
            (FAILED(o->renderClient->GetBufferSize(&frames)) ||
             FAILED(o->renderClient->GetService(__uuidof(IAudioRenderClient),
                                                reinterpret_cast<void **>(&o->renderService))) ||
             FAILED(o->renderClient->GetService(__uuidof(IAudioClock), reinterpret_cast<void **>(&o->clock))) ||
             FAILED(o->renderService->GetBuffer(frames, &data)) || FAILED(o->renderService->ReleaseBuffer(frames, 0))))
            r = SONO_RESULT_OUTPUT_INIT_FAILED;
        o->bufferFrames = frames;
    }
    if (mix)
        CoTaskMemFree(mix);
    if (closest)
        CoTaskMemFree(closest);
    // A lock from an earlier open is used again.
    if (r == SONO_RESULT_OK && !o->lock)
        r = SonoCritCreate(&o->lock, 0);
    if (r != SONO_RESULT_OK) {
        // Undoes the partial open. The stream object stays in its slot, for a later open or for
        // WasapiClose to free.
        Release(o->clock);
        Release(o->renderService);
        Release(o->renderClient);
        return r;
    }
    // The feed gets the rate the endpoint accepted, not the one first asked for.
    WasapiFeedSetUp(&o->feed, o, state, blockLength, blocks, *rate, channels, *format);
    o->feed.priorityLibrary = "avrt.dll";
    o->feed.prioritySymbol = "AvSetMmThreadCharacteristicsA";
    o->opened = true;
    state->pluginData = o;
    return SONO_RESULT_OK;
}

SonoResult WasapiStreamPlayCursor(WasapiStream *o, uint32_t *outSamples) {
    if (!outSamples || !o->clock)
        return SONO_RESULT_BAD_ARGUMENT;
    // The clock counts in units of its own frequency, so position / frequency is seconds. A
    // position of 960000 at frequency 192000 is 5 seconds, or 240000 samples at 48000 Hz; in a
    // buffer of 4096 frames that is cursor 2432.
    UINT64 position = 0, frequency = 0;
    if (FAILED(o->clock->GetPosition(&position, nullptr)) || FAILED(o->clock->GetFrequency(&frequency)) ||
        frequency == 0)
        return WASAPI_RESULT_DEVICE_FAILED;
    const uint32_t ring = o->feed.device.blockLength * o->feed.device.blockCount;
    const uint64_t samples = position * uint64_t(o->feed.device.rate) / frequency;
    *outSamples = o->bufferFrames ? uint32_t(samples % o->bufferFrames) : 0;
    UINT32 padding = 0;
    if (FAILED(o->renderClient->GetCurrentPadding(&padding)))
        return WASAPI_RESULT_DEVICE_FAILED;
    // No padding means that the endpoint has played all it was given, so the feed is restarted
    // from the present cursor.
    if (padding == 0 && ring)
        WasapiFeedRestart(&o->feed, *outSamples);  // ran dry
    return SONO_RESULT_OK;
}

// Gives one part, never two, as WASAPI hands out a contiguous block. Too little room is not an
// error: the result is OK with a null pointer and length 0, and the caller can try again later.
SonoResult WasapiStreamLock(WasapiStream *o, uint32_t length, void **p1, uint32_t *l1) {
    *p1 = nullptr;
    *l1 = 0;
    if (!o->renderService)
        return SONO_RESULT_BAD_ARGUMENT;
    UINT32 padding = 0;
    if (FAILED(o->renderClient->GetCurrentPadding(&padding)))
        return WASAPI_RESULT_DEVICE_FAILED;
    uint32_t samples = 0;
    const SonoResult r =
        SonoBytesToSamples(length, &samples, o->feed.device.channels, o->feed.device.format);
    if (r != SONO_RESULT_OK)
        return r;
    // With 4096 frames and 3000 still waiting, 1096 are free: a request for 1024 gets memory and
    // one for 1200 gets none.
    if (samples < o->bufferFrames - padding) {
        BYTE *data = nullptr;
        if (FAILED(o->renderService->GetBuffer(samples, &data)))
            return WASAPI_RESULT_DEVICE_FAILED;
        *p1 = data;
        *l1 = length;
    }
    return SONO_RESULT_OK;
}

// A lock that gave nothing releases nothing: the endpoint would refuse a
// release without a buffer taken.
SonoResult WasapiStreamUnlock(WasapiStream *o, uint32_t l1) {
    if (!o->renderService)
        return SONO_RESULT_BAD_ARGUMENT;
    if (l1 == 0)
        return SONO_RESULT_OK;
    // The same conversion as in the lock, so the frame count matches the one GetBuffer was asked
    // for.
    uint32_t samples = 0;
    const SonoResult r = SonoBytesToSamples(l1, &samples, o->feed.device.channels, o->feed.device.format);
    if (r != SONO_RESULT_OK)
        return r;
    return FAILED(o->renderService->ReleaseBuffer(samples, 0)) ? WASAPI_RESULT_DEVICE_FAILED : SONO_RESULT_OK;
}

SonoResult WasapiStart(SonoOutputState *state) {
    WasapiStream *o = Slot(state);
    if (!o || !o->opened)
        return SONO_RESULT_NOT_INITIALISED;
    const SonoResult r = OutputTimerStart(&o->feed);
    if (r != SONO_RESULT_OK)
        return r;
    return FAILED(o->renderClient->Start()) ? WASAPI_RESULT_DEVICE_FAILED : SONO_RESULT_OK;
}

SonoResult WasapiStop(SonoOutputState *state) {
    WasapiStream *o = Slot(state);
    // Stopping a stream that was not opened is no error, which lets WasapiClose call this without
    // a test.
    if (!o || !o->opened)
        return SONO_RESULT_OK;
    // The feed is stopped before the client that it writes to.
    OutputTimerStop(&o->feed);
    return FAILED(o->renderClient->Stop()) ? WASAPI_RESULT_DEVICE_FAILED : SONO_RESULT_OK;
}

SonoResult WasapiNativeHandle(SonoOutputState *state, void **outHandle) {
    if (!outHandle)
        return SONO_RESULT_BAD_ARGUMENT;
    // Before an open the handle is null and the result still OK.
    WasapiStream *o = Slot(state);
    *outHandle = o ? o->renderService : nullptr;
    return SONO_RESULT_OK;
}

// ---- recording ----

SonoResult WasapiRecordCountDrivers(SonoOutputState *state, int32_t *outCount) {
    if (!outCount)
        return SONO_RESULT_BAD_ARGUMENT;
    const SonoResult r = WasapiEnumerate(state);
    *outCount = r == SONO_RESULT_OK ? Lists(state)->captureCount : 0;
    return r;
}

SonoResult WasapiRecordDriverInfo(SonoOutputState *state, int32_t id, char *name, int32_t nameLength,
                                  uint32_t *outId) {
    return ListInfo(state, true, id, name, nameLength, outId);
}

SonoResult WasapiRecordStop(SonoOutputState *state) {
    WasapiStream *o = Slot(state);
    // Without a capture client there is nothing to undo, so WasapiRecordStart can call this before
    // it begins and again when it fails.
    if (!o || !o->captureClient)
        return SONO_RESULT_OK;
    // The timer ends before the client and ring that its ticks use are taken away.
    if (o->recordTimer) {
        timeKillEvent(o->recordTimer);
        o->recordTimer = 0;
    }
    // Where the lock exists, it keeps a tick already under way from losing the ring in the middle
    // of a copy. A tick that enters afterwards finds no capture service and returns.
    if (o->lock)
        SonoCritEnter(o->lock);
    o->captureClient->Stop();
    Release(o->captureService);
    Release(o->captureClient);
    SONO_FREE(o->recordRing);
    o->recordRing = nullptr;
    if (o->lock)
        SonoCritLeave(o->lock);
    return SONO_RESULT_OK;
}

SonoResult WasapiRecordStart(SonoOutputState *state, int32_t driver, void *soundHandle, int32_t) {
    auto *sound = static_cast<SonoSound *>(soundHandle);
    if (!sound || sound->length == 0 || sound->channels <= 0)
        return SONO_RESULT_BAD_ARGUMENT;
    // Ends a recording still running, which also leaves the capture client null, as Activate needs
    // it.
    WasapiRecordStop(state);
    SonoResult r = WasapiEnumerate(state);
    if (r != SONO_RESULT_OK)
        return r;
    const WasapiLists *lists = Lists(state);
    if (lists->captureCount == 0)
        return SONO_RESULT_OUTPUT_INIT_FAILED;
    if (driver < 0 || driver >= lists->captureCount)
        return SONO_RESULT_BAD_ARGUMENT;
    WasapiStream *o = Output(state);
    if (!o)
        return SONO_RESULT_OUT_OF_MEMORY;
    WAVEFORMATEX *mix = nullptr;
    r = Activate(lists->capture[driver].id, &o->captureClient, &mix);
    if (r != SONO_RESULT_OK)
        return r;
    int32_t bits = 0;
    r = SonoFormatBits(sound->format, &bits);
    // A sound without a default frequency asks for rate 0. If the endpoint turns that down, its
    // own rate is used below.
    const uint32_t rate = sound->defaultFrequency > 0 ? uint32_t(sound->defaultFrequency) : 0;
    WAVEFORMATEXTENSIBLE f = Extensible(sound->format, bits, sound->channels, rate);
    const AUDCLNT_SHAREMODE mode = o->exclusive ? AUDCLNT_SHAREMODE_EXCLUSIVE : AUDCLNT_SHAREMODE_SHARED;
    REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
    if (r == SONO_RESULT_OK && FAILED(o->captureClient->GetDevicePeriod(&defaultPeriod, &minimumPeriod)))
        r = SONO_RESULT_OUTPUT_INIT_FAILED;
    o->monoFromStereo = false;
    WAVEFORMATEX *closest = nullptr;
    if (r == SONO_RESULT_OK) {
        const HRESULT supported =
            o->captureClient->IsFormatSupported(mode, &f.Format, o->exclusive ? nullptr : &closest);
        if (supported == AUDCLNT_E_UNSUPPORTED_FORMAT || supported == S_FALSE) {
            // The endpoint records in stereo and the drain keeps one channel. Doubling the block,
            // from 2 to 4 bytes for 16-bit mono, describes the endpoint's frames; recordFrameBytes
            // below still describes the sound's.
            if (sound->channels == 1 && mix->nChannels == 2) {
                f.Format.nChannels = 2;
                f.Format.nBlockAlign = WORD(f.Format.nBlockAlign * 2);
                o->monoFromStereo = true;
            }
            // Capture takes the endpoint's rate when the format is refused; recordRate passes it
            // on to the rest of the library.
            if (mix->nSamplesPerSec != rate)
                f.Format.nSamplesPerSec = mix->nSamplesPerSec;
            f.Format.nAvgBytesPerSec = f.Format.nSamplesPerSec * f.Format.nBlockAlign;
        }
        const REFERENCE_TIME period = o->exclusive ? minimumPeriod : defaultPeriod;
        // A buffer of 5000000 units of 100 ns, half a second.
        const HRESULT hr =
            o->captureClient->Initialize(mode, 0, 5000000, o->exclusive ? period : 0, &f.Format, nullptr);
        if (hr == AUDCLNT_E_UNSUPPORTED_FORMAT)
            r = SONO_RESULT_UNSUPPORTED_FORMAT;
        else if (FAILED(hr))
            r = SONO_RESULT_OUTPUT_INIT_FAILED;
    }
    CoTaskMemFree(mix);
    if (closest)
        CoTaskMemFree(closest);
    UINT32 frames = 0;
    if (r == SONO_RESULT_OK) {
        SonoOutput *output = state->instance;
        output->recordRate = int32_t(f.Format.nSamplesPerSec);
        output->recordFormat = sound->format;
        o->recordFrameBytes = uint32_t(bits / 8 * sound->channels);
        // The ring is made as long as the endpoint's buffer, about 24000 frames for half a second
        // at 48000 Hz. A length of 0 is refused because the drain divides by it.
        if (FAILED(o->captureClient->GetBufferSize(&frames)) || frames == 0 ||
            FAILED(o->captureClient->GetService(__uuidof(IAudioCaptureClient),
                                                reinterpret_cast<void **>(&o->captureService))))
            r = SONO_RESULT_OUTPUT_INIT_FAILED;
        output->recordRingLength = frames;
    }
    if (r == SONO_RESULT_OK) {
        o->recordFrames = frames;
        // Zeroed memory, so the part of the ring not yet recorded does not hold stray data.
        o->recordRing = static_cast<uint8_t *>(SONO_CALLOC(o->recordFrameBytes * frames));
        if (!o->recordRing)
            r = SONO_RESULT_OUT_OF_MEMORY;
    }
    if (r == SONO_RESULT_OK) {
        // Both are reset before the timer is made, since its first tick may come on another thread
        // at once.
        o->recordWrite = 0;
        o->proAudioDone = false;
        // From 100 ns units to milliseconds: 100000 becomes 10.
        o->recordPeriodMs = float(double(defaultPeriod) * 0.0001);
        // Whole milliseconds, rounded down and at least 1, because the multimedia timer takes no
        // fractions.
        const UINT period = o->recordPeriodMs >= 1.0f ? UINT(o->recordPeriodMs) : 1;
        o->recordTimer = timeSetEvent(period, 0, RecordTick, DWORD_PTR(o), TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
        // The client starts after the timer; ticks before that find no packets waiting.
        if (!o->recordTimer || FAILED(o->captureClient->Start()))
            r = SONO_RESULT_OUTPUT_INIT_FAILED;
    }
    // One call takes back whatever the steps above had built, from the client alone up to the
    // running timer.
    if (r != SONO_RESULT_OK)
        WasapiRecordStop(state);
    return r;
}

SonoResult WasapiRecordCursor(SonoOutputState *state, uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    // The position is in frames, not bytes, and starts from 0 with each recording.
    WasapiStream *o = Slot(state);
    if (!o || !o->captureClient)
        return SONO_RESULT_NOT_INITIALISED;
    *out = o->recordWrite;
    return SONO_RESULT_OK;
}

SonoResult WasapiRecordLockRange(SonoOutputState *state, uint32_t offset, uint32_t length, void **p1, void **p2,
                                 uint32_t *l1, uint32_t *l2) {
    const WasapiStream *o = Slot(state);
    // Offset and length are in bytes, like the ring size passed here. Without a stream the helper
    // gets a null ring of size 0.
    return SonoRingLockChecked(o ? o->recordRing : nullptr, o ? o->recordFrameBytes * o->recordFrames : 0, offset,
                               length, p1, p2, l1, l2);
}

SonoResult WasapiClose(SonoOutputState *state) {
    // The lists lie in the output object itself, so they can be cleared even when no stream was
    // made.
    WasapiLists *lists = Lists(state);
    if (WasapiStream *o = Slot(state)) {
        // Playback and recording are stopped before the interfaces they use are released. The lock
        // goes last, after the timer whose ticks take it has been killed.
        WasapiStop(state);
        WasapiRecordStop(state);
        Release(o->clock);
        Release(o->renderService);
        Release(o->renderClient);
        if (o->lock)
            SonoCritDestroy(o->lock);
        // The stream was built by placement new in memory from SONO_CALLOC, so it is destroyed by
        // hand and freed in two steps.
        o->~WasapiStream();
        SONO_FREE(o);
        // An empty slot makes the next open or recording build a new stream.
        Slot(state) = nullptr;
    }
    FreeList(lists->render, lists->renderCount);
    FreeList(lists->capture, lists->captureCount);
    // Comes after the releases above, because COM objects must not be used once COM is shut down
    // for the thread.
    if (lists->comInitialised) {
        CoUninitialize();
        lists->comInitialised = false;
    }
    state->pluginData = nullptr;
    // The lists are empty now, so the next call that needs them must enumerate again.
    state->instance->driversRead = false;
    return SONO_RESULT_OK;
}
