// The DirectSound runtime on Windows: dsound.dll loaded by name, its entry
// points and COM objects behind the library's device interfaces. Each
// adapter owns one reference to its system object and gives it back in its
// Release. dsound.h spells its interfaces and result codes as
// sono_dsound_api.h does: the library's header is read first, and dsound.h's
// interfaces carry other names while it is read.
#include "Sono/win32/src/win32/sono_dsound_platform.h"

#include "Sono/win32/src/sono_dsound_api.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {
// The library's codes, taken before dsound.h's macros claim their names.
constexpr int32_t kOk = DS_OK;
// The library's own value, 2, which differs from the system's DSERR_BUFFERLOST. DSoundSystemResult
// turns the one into the other, so both have to be at hand after dsound.h is read.
constexpr int32_t kBufferLost = DSERR_BUFFERLOST;
// Returned when the system call succeeded but no adapter could be allocated for its object.
constexpr int32_t kOutOfMemory = DSERR_OUTOFMEMORY;
}  // namespace

// The macros replace whole tokens only, so IDirectSoundBuffer8 and the IID_ names keep their
// spelling, while pointer types such as LPDIRECTSOUND come to point at the System names. The
// #undef lines after the includes give the plain names back to the library's interfaces, which the
// adapters below derive from.
#define IDirectSound SystemDirectSound
#define IDirectSoundBuffer SystemDirectSoundBuffer
#define IDirectSound3DBuffer SystemDirectSound3DBuffer
#define IDirectSound3DListener SystemDirectSound3DListener
#define IKsPropertySet SystemKsPropertySet
#define IDirectSoundCapture SystemDirectSoundCapture
#define IDirectSoundCaptureBuffer SystemDirectSoundCaptureBuffer
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>
#undef IDirectSound
#undef IDirectSoundBuffer
#undef IDirectSound3DBuffer
#undef IDirectSound3DListener
#undef IKsPropertySet
#undef IDirectSoundCapture
#undef IDirectSoundCaptureBuffer

namespace {

// System results pass through here on their way out. The E_ constants that the adapters return for
// bad arguments are only cast, since the translation would leave them as they are.
int32_t Code(HRESULT hr) {
    return DSoundSystemResult(hr);
}

GUID Guid(const DSoundGuid &id) {
    GUID g;
    // The library keeps an identifier as bytes in the system's memory order, so a plain copy is
    // enough; no field is swapped. DSoundGuid::bytes must hold at least the 16 bytes of a GUID.
    std::memcpy(&g, id.bytes, sizeof(g));
    return g;
}

// The library's format record as the system reads it: plain, or extensible
// with its valid bits, speaker mask and sub-format.
struct SystemFormat {
    // Zeroed first, so a plain format goes out with cbSize 0 and no stray extension fields.
    WAVEFORMATEXTENSIBLE record{};

    explicit SystemFormat(const SonoWaveFormatEx &f) {
        WAVEFORMATEX &w = record.Format;
        w.wFormatTag = f.tag;
        w.nChannels = f.channels;
        w.nSamplesPerSec = f.rate;
        w.nAvgBytesPerSec = f.bytesPerSecond;
        w.nBlockAlign = f.blockAlign;
        w.wBitsPerSample = f.bits;
        if (f.tag == WAVE_FORMAT_EXTENSIBLE) {
            // cbSize counts the bytes after the plain header: 40 - 18 = 22. The system reads the
            // valid bits, mask and sub-format only when the tag and this size announce them.
            w.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
            record.Samples.wValidBitsPerSample = f.validBits;
            record.dwChannelMask = f.channelMask;
            std::memcpy(&record.SubFormat, f.subFormat, sizeof(record.SubFormat));
        }
    }
    // The pointer leads into this object, so the SystemFormat must outlive the system call that
    // reads it. Format is the first member of the record, so the same pointer also reaches the
    // extensible part.
    const WAVEFORMATEX *Get() const { return &record.Format; }
};

DSoundVector Vector(const D3DVECTOR &v) {
    return {v.x, v.y, v.z};
}
// Chosen over the other Vector by its argument type; between them they carry vectors both ways.
D3DVECTOR Vector(const DSoundVector &v) {
    D3DVECTOR out;
    out.x = v.x;
    out.y = v.y;
    out.z = v.z;
    return out;
}

// The lock of a playing or a capture buffer: the system's DWORD counts
// carried into the library's.
template <typename Buffer>
int32_t LockOf(Buffer *buffer, uint32_t offset, uint32_t length, void **p1, uint32_t *l1, void **p2, uint32_t *l2,
               uint32_t flags) {
    // The buffer is circular, so a lock past its end comes back in two parts: 300 bytes from
    // offset 900 of a 1000-byte buffer give 100 bytes at the first pointer and 200 at the second,
    // which is the buffer's start. DWORD and uint32_t are different types on Windows, so the
    // counts need locals of their own.
    void *a = nullptr, *b = nullptr;
    DWORD la = 0, lb = 0;
    const HRESULT hr = buffer->Lock(offset, length, &a, &la, &b, &lb, flags);
    // The outputs are written even when the lock failed; they are then null and 0 unless the
    // system stored something. Callers that do not want the second part may pass null for it.
    if (p1)
        *p1 = a;
    if (l1)
        *l1 = uint32_t(la);
    if (p2)
        *p2 = b;
    if (l2)
        *l2 = uint32_t(lb);
    return Code(hr);
}

// Like the other adapters, this one is made with new and counts no references of its own: a single
// Release drops the system's reference and deletes the adapter, so the pointer is dead afterwards.
class PropertySet final : public IKsPropertySet {
public:
    explicit PropertySet(LPKSPROPERTYSET system) : m_system(system) {}
    int32_t Get(const DSoundGuid &set, uint32_t id, void *instance, uint32_t instanceBytes, void *data,
                uint32_t dataBytes, uint32_t *outBytes) override {
        ULONG got = 0;
        const HRESULT hr = m_system->Get(Guid(set), id, instance, instanceBytes, data, dataBytes, &got);
        // Copied on failure too, so a caller can see a byte count the system reports along with an
        // error.
        if (outBytes)
            *outBytes = uint32_t(got);
        return Code(hr);
    }
    int32_t Set(const DSoundGuid &set, uint32_t id, void *instance, uint32_t instanceBytes, const void *data,
                uint32_t dataBytes) override {
        // The system's Set takes a non-const pointer for data, hence the cast.
        return Code(m_system->Set(Guid(set), id, instance, instanceBytes, const_cast<void *>(data), dataBytes));
    }
    int32_t QuerySupport(const DSoundGuid &set, uint32_t id, uint32_t *outSupport) override {
        ULONG support = 0;
        const HRESULT hr = m_system->QuerySupport(Guid(set), id, &support);
        // Forced to 0 on failure, so support flags are never read from a query that failed.
        if (outSupport)
            *outSupport = SUCCEEDED(hr) ? uint32_t(support) : 0;
        return Code(hr);
    }
    void Release() override {
        m_system->Release();
        delete this;
    }

private:
    LPKSPROPERTYSET m_system;
};

// A system object asked for another of its interfaces, wrapped in the
// adapter for it; out stays null when either step fails.
template <typename Adapter, typename System, typename Library>
int32_t QueryAs(IUnknown *object, REFIID iid, Library **out) {
    // Without a place for the result nothing is queried, so no reference is taken that nobody
    // could release.
    if (!out)
        return int32_t(E_POINTER);
    *out = nullptr;
    System *system = nullptr;
    const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void **>(&system));
    // A success that brings no object is turned into E_NOINTERFACE, so a result of 0 from here
    // means that out holds an adapter.
    if (FAILED(hr) || !system)
        return Code(FAILED(hr) ? hr : E_NOINTERFACE);
    Adapter *adapter = new (std::nothrow) Adapter(system);
    if (!adapter) {
        // QueryInterface added a reference, and with no adapter to own it, it has to be dropped
        // here.
        system->Release();
        return kOutOfMemory;
    }
    *out = adapter;
    // The new adapter holds its own reference to the system object, so it may be released before
    // or after the adapter it was queried from.
    return kOk;
}

// The 3-D side of a buffer, reached through Buffer::Query3dBuffer. Parameters are copied field by
// field between the library's record and the system's, so the two layouts need not agree.
class Buffer3d final : public IDirectSound3DBuffer {
public:
    explicit Buffer3d(LPDIRECTSOUND3DBUFFER system) : m_system(system) {}
    int32_t GetAllParameters(DSound3dBufferParams *out) override {
        DS3DBUFFER p{};
        // DirectSound checks dwSize to tell which structure it was given, so it must be set before
        // the call, here as in the other records below.
        p.dwSize = sizeof(p);
        const HRESULT hr = m_system->GetAllParameters(&p);
        // On failure out keeps its old contents; a null out still gets the system's result code.
        if (SUCCEEDED(hr) && out) {
            out->size = sizeof(*out);
            out->position = Vector(p.vPosition);
            out->velocity = Vector(p.vVelocity);
            out->insideConeAngle = p.dwInsideConeAngle;
            out->outsideConeAngle = p.dwOutsideConeAngle;
            out->coneOrientation = Vector(p.vConeOrientation);
            out->coneOutsideVolume = p.lConeOutsideVolume;
            out->minDistance = p.flMinDistance;
            out->maxDistance = p.flMaxDistance;
            out->mode = p.dwMode;
        }
        return Code(hr);
    }
    int32_t SetAllParameters(const DSound3dBufferParams *params, uint32_t apply) override {
        if (!params)
            return int32_t(E_INVALIDARG);
        DS3DBUFFER p{};
        p.dwSize = sizeof(p);
        p.vPosition = Vector(params->position);
        p.vVelocity = Vector(params->velocity);
        p.dwInsideConeAngle = params->insideConeAngle;
        p.dwOutsideConeAngle = params->outsideConeAngle;
        p.vConeOrientation = Vector(params->coneOrientation);
        p.lConeOutsideVolume = params->coneOutsideVolume;
        p.flMinDistance = params->minDistance;
        p.flMaxDistance = params->maxDistance;
        p.dwMode = params->mode;
        // The apply value goes through unconverted. A deferred change is held by DirectSound until
        // the listener's CommitDeferredSettings.
        return Code(m_system->SetAllParameters(&p, apply));
    }
    int32_t SetMinDistance(float distance, uint32_t apply) override {
        return Code(m_system->SetMinDistance(distance, apply));
    }
    int32_t SetMaxDistance(float distance, uint32_t apply) override {
        return Code(m_system->SetMaxDistance(distance, apply));
    }
    int32_t SetMode(uint32_t mode, uint32_t apply) override { return Code(m_system->SetMode(mode, apply)); }
    int32_t QueryPropertySet(IKsPropertySet **out) override {
        // The property set is asked of the 3-D buffer's own system object, not of the plain buffer
        // it came from.
        return QueryAs<PropertySet, SystemKsPropertySet>(m_system, IID_IKsPropertySet, out);
    }
    void Release() override {
        m_system->Release();
        delete this;
    }

private:
    LPDIRECTSOUND3DBUFFER m_system;
};

// The listener for the whole 3-D scene, reached through Buffer::QueryListener. DirectSound offers
// this interface on a primary buffer only, so the query fails with the system's code on a
// secondary one.
class Listener final : public IDirectSound3DListener {
public:
    explicit Listener(LPDIRECTSOUND3DLISTENER system) : m_system(system) {}
    int32_t SetAllParameters(const DSoundListenerParams *params, uint32_t apply) override {
        if (!params)
            return int32_t(E_INVALIDARG);
        // The record is built in full on each call: every field comes from params, so a caller
        // changing one setting must supply the others as well.
        DS3DLISTENER p{};
        p.dwSize = sizeof(p);
        p.vPosition = Vector(params->position);
        p.vVelocity = Vector(params->velocity);
        p.vOrientFront = Vector(params->forward);
        p.vOrientTop = Vector(params->top);
        p.flDistanceFactor = params->distanceFactor;
        p.flRolloffFactor = params->rolloffFactor;
        p.flDopplerFactor = params->dopplerFactor;
        return Code(m_system->SetAllParameters(&p, apply));
    }
    // Applies the deferred settings of the listener and of the 3-D buffers together, which lets
    // several changes take effect at the same moment.
    int32_t CommitDeferredSettings() override { return Code(m_system->CommitDeferredSettings()); }
    void Release() override {
        m_system->Release();
        delete this;
    }

private:
    LPDIRECTSOUND3DLISTENER m_system;
};

// Wraps primary and secondary buffers alike. Most calls go straight to the system object; the 3-D,
// listener and version 8 interfaces are queried from it on demand, and a kind of buffer that lacks
// one answers with an error.
class Buffer final : public IDirectSoundBuffer {
public:
    explicit Buffer(LPDIRECTSOUNDBUFFER system) : m_system(system) {}
    // Lends the pointer without adding a reference: it is good only while this adapter lives, and
    // the borrower must not release it. Device::DuplicateSoundBuffer uses it.
    LPDIRECTSOUNDBUFFER System() const { return m_system; }

    int32_t GetCurrentPosition(uint32_t *outPlay, uint32_t *outWrite) override {
        DWORD play = 0, write = 0;
        const HRESULT hr = m_system->GetCurrentPosition(&play, &write);
        // Either output may be null. Both are written whatever the result, and read 0 if the
        // system stored nothing.
        if (outPlay)
            *outPlay = uint32_t(play);
        if (outWrite)
            *outWrite = uint32_t(write);
        return Code(hr);
    }
    int32_t SetCurrentPosition(uint32_t position) override { return Code(m_system->SetCurrentPosition(position)); }
    int32_t Lock(uint32_t offset, uint32_t length, void **p1, uint32_t *l1, void **p2, uint32_t *l2,
                 uint32_t flags) override {
        return LockOf(m_system, offset, length, p1, l1, p2, l2, flags);
    }
    int32_t Unlock(void *p1, uint32_t l1, void *p2, uint32_t l2) override {
        return Code(m_system->Unlock(p1, l1, p2, l2));
    }
    int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags) override {
        return Code(m_system->Play(reserved, priority, flags));
    }
    int32_t Stop() override { return Code(m_system->Stop()); }
    int32_t Restore() override { return Code(m_system->Restore()); }
    int32_t SetVolume(int32_t hundredthsDb) override { return Code(m_system->SetVolume(hundredthsDb)); }
    int32_t SetPan(int32_t hundredthsDb) override { return Code(m_system->SetPan(hundredthsDb)); }
    int32_t SetFrequency(uint32_t hz) override { return Code(m_system->SetFrequency(hz)); }
    int32_t GetStatus(uint32_t *outStatus) override {
        DWORD status = 0;
        const HRESULT hr = m_system->GetStatus(&status);
        if (outStatus)
            *outStatus = uint32_t(status);
        return Code(hr);
    }
    int32_t SetFormat(const SonoWaveFormatEx *format) override {
        if (!format)
            return int32_t(E_INVALIDARG);
        // A named local, so the converted record is still there while the system reads it through
        // Get.
        const SystemFormat f(*format);
        return Code(m_system->SetFormat(f.Get()));
    }
    // Only the version 8 interface places a deferred buffer on a voice.
    int32_t AcquireResources(uint32_t flags) override {
        // The version 8 interface is held only for this one call. Its reference is separate from
        // m_system's and is given back before returning.
        LPDIRECTSOUNDBUFFER8 eight = nullptr;
        HRESULT hr = m_system->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void **>(&eight));
        if (FAILED(hr) || !eight)
            return Code(FAILED(hr) ? hr : E_NOINTERFACE);
        // No effects are involved, so the effect count is 0 and there is no array for their
        // results.
        hr = eight->AcquireResources(flags, 0, nullptr);
        eight->Release();
        return Code(hr);
    }
    int32_t Query3dBuffer(IDirectSound3DBuffer **out) override {
        return QueryAs<Buffer3d, SystemDirectSound3DBuffer>(m_system, IID_IDirectSound3DBuffer, out);
    }
    int32_t QueryListener(IDirectSound3DListener **out) override {
        return QueryAs<Listener, SystemDirectSound3DListener>(m_system, IID_IDirectSound3DListener, out);
    }
    void Release() override {
        m_system->Release();
        delete this;
    }

private:
    LPDIRECTSOUNDBUFFER m_system;
};

// Takes over the caller's reference whether it succeeds or not: the adapter keeps it, or it is
// released when there is no memory. Both callers have already set out to null, so it stays null on
// failure.
int32_t WrapBuffer(LPDIRECTSOUNDBUFFER system, IDirectSoundBuffer **out) {
    Buffer *adapter = new (std::nothrow) Buffer(system);
    if (!adapter) {
        system->Release();
        return kOutOfMemory;
    }
    *out = adapter;
    return kOk;
}

// Serves devices from both DirectSoundCreate and DirectSoundCreate8. The version 8 interface
// begins with the older one's methods, so a single pointer type covers the two.
class Device final : public IDirectSound {
public:
    explicit Device(LPDIRECTSOUND system) : m_system(system) {}
    int32_t GetCaps(DSoundCaps *caps) override {
        DSCAPS c{};
        c.dwSize = sizeof(c);
        const HRESULT hr = m_system->GetCaps(&c);
        // Only the capabilities listed here are carried over; other fields of caps keep what the
        // caller had in them.
        if (SUCCEEDED(hr) && caps) {
            caps->flags = c.dwFlags;
            caps->minSecondaryRate = c.dwMinSecondarySampleRate;
            caps->maxSecondaryRate = c.dwMaxSecondarySampleRate;
            caps->freeHwStreamingBuffers = c.dwFreeHwMixingStreamingBuffers;
            caps->maxHw3dBuffers = c.dwMaxHw3DAllBuffers;
            caps->freeHw3dStreamingBuffers = c.dwFreeHw3DStreamingBuffers;
        }
        return Code(hr);
    }
    int32_t SetCooperativeLevel(void *window, uint32_t level) override {
        return Code(m_system->SetCooperativeLevel(static_cast<HWND>(window), level));
    }
    // The library's 20-byte description is the one before version 8 (no
    // 3-D algorithm).
    int32_t CreateSoundBuffer(const DSoundBufferDesc *desc, IDirectSoundBuffer **out) override {
        // These refusals come before out is cleared, so a caller's pointer is untouched by them.
        if (!desc || !out)
            return int32_t(E_INVALIDARG);
        *out = nullptr;
        // Indexed by the library's algorithm number, so the order matters: 0 is the default, 1 no
        // virtualization, 2 the full and 3 the light HRTF.
        static const GUID *const kAlgorithms[4] = {&DS3DALG_DEFAULT, &DS3DALG_NO_VIRTUALIZATION, &DS3DALG_HRTF_FULL,
                                                   &DS3DALG_HRTF_LIGHT};
        // A 20-byte description gives false and a 36-byte one true. The algorithm field may be
        // read only when this is true, because a short description ends before it.
        const bool full = desc->size >= 36;
        DSBUFFERDESC d{};
        // DSBUFFERDESC1 is the older structure without guid3DAlgorithm; its size tells the system
        // not to look for that field.
        d.dwSize = full ? sizeof(DSBUFFERDESC) : sizeof(DSBUFFERDESC1);
        d.dwFlags = desc->flags;
        d.dwBufferBytes = desc->bufferBytes;
        // Declared outside the condition because d.lpwfxFormat points into it until
        // CreateSoundBuffer returns. Without a format the pointer stays null, as DirectSound
        // demands for a primary buffer.
        SystemFormat format(desc->format ? *desc->format : SonoWaveFormatEx{});
        if (desc->format)
            d.lpwfxFormat = const_cast<WAVEFORMATEX *>(format.Get());
        // An algorithm number outside 0 to 3 is not an error: the identifier stays zeroed. The
        // test of full must come first, as it guards the read of the field.
        if (full && desc->algorithm >= 0 && desc->algorithm < 4)
            d.guid3DAlgorithm = *kAlgorithms[desc->algorithm];
        LPDIRECTSOUNDBUFFER buffer = nullptr;
        const HRESULT hr = m_system->CreateSoundBuffer(&d, &buffer, nullptr);
        // A success without a buffer becomes E_FAIL, so WrapBuffer is never given null.
        if (FAILED(hr) || !buffer)
            return Code(FAILED(hr) ? hr : E_FAIL);
        return WrapBuffer(buffer, out);
    }
    int32_t DuplicateSoundBuffer(IDirectSoundBuffer *original, IDirectSoundBuffer **out) override {
        if (!original || !out)
            return int32_t(E_INVALIDARG);
        *out = nullptr;
        LPDIRECTSOUNDBUFFER copy = nullptr;
        // The cast holds only for buffers made by this file's WrapBuffer; another implementation
        // of the interface must not be passed in. The copy shares the original's sample memory but
        // is a system object with its own reference, so either may be released first.
        const HRESULT hr = m_system->DuplicateSoundBuffer(static_cast<Buffer *>(original)->System(), &copy);
        if (FAILED(hr) || !copy)
            return Code(FAILED(hr) ? hr : E_FAIL);
        return WrapBuffer(copy, out);
    }
    int32_t GetSpeakerConfig(uint32_t *outConfig) override {
        DWORD config = 0;
        const HRESULT hr = m_system->GetSpeakerConfig(&config);
        if (outConfig)
            *outConfig = uint32_t(config);
        return Code(hr);
    }
    void Release() override {
        m_system->Release();
        delete this;
    }

private:
    LPDIRECTSOUND m_system;
};

// The recording counterpart of Buffer. It shares LockOf with it, since both system interfaces lock
// a circular buffer with the same arguments.
class CaptureBuffer final : public IDirectSoundCaptureBuffer {
public:
    explicit CaptureBuffer(LPDIRECTSOUNDCAPTUREBUFFER system) : m_system(system) {}
    int32_t Start(uint32_t flags) override { return Code(m_system->Start(flags)); }
    int32_t Stop() override { return Code(m_system->Stop()); }
    int32_t GetCurrentPosition(uint32_t *capture, uint32_t *read) override {
        DWORD c = 0, r = 0;
        // The system gives two offsets: how far capture has got, and up to where the data may be
        // read. The second lags behind the first.
        const HRESULT hr = m_system->GetCurrentPosition(&c, &r);
        if (capture)
            *capture = uint32_t(c);
        if (read)
            *read = uint32_t(r);
        return Code(hr);
    }
    int32_t Lock(uint32_t offset, uint32_t length, void **p1, uint32_t *l1, void **p2, uint32_t *l2,
                 uint32_t flags) override {
        return LockOf(m_system, offset, length, p1, l1, p2, l2, flags);
    }
    int32_t Unlock(void *p1, uint32_t l1, void *p2, uint32_t l2) override {
        return Code(m_system->Unlock(p1, l1, p2, l2));
    }
    void Release() override {
        m_system->Release();
        delete this;
    }

private:
    LPDIRECTSOUNDCAPTUREBUFFER m_system;
};

// A capture device from either capture entry point; its one task is to make capture buffers.
class Capture final : public IDirectSoundCapture {
public:
    explicit Capture(LPDIRECTSOUNDCAPTURE system) : m_system(system) {}
    // Capture effects are not asked for: the description carries none.
    int32_t CreateCaptureBuffer(const DSoundCaptureBufferDesc *desc, IDirectSoundCaptureBuffer **out) override {
        // A description that asks for effects is refused rather than having them dropped silently.
        // Out is not cleared on this path.
        if (!desc || !out || desc->effectCount)
            return int32_t(E_INVALIDARG);
        *out = nullptr;
        // Must live until CreateCaptureBuffer returns, because d.lpwfxFormat points into it.
        SystemFormat format(desc->format ? *desc->format : SonoWaveFormatEx{});
        DSCBUFFERDESC d{};
        d.dwSize = sizeof(d);
        d.dwFlags = desc->flags;
        d.dwBufferBytes = desc->bufferBytes;
        if (desc->format)
            d.lpwfxFormat = const_cast<WAVEFORMATEX *>(format.Get());
        LPDIRECTSOUNDCAPTUREBUFFER buffer = nullptr;
        const HRESULT hr = m_system->CreateCaptureBuffer(&d, &buffer, nullptr);
        if (FAILED(hr) || !buffer)
            return Code(FAILED(hr) ? hr : E_FAIL);
        CaptureBuffer *adapter = new (std::nothrow) CaptureBuffer(buffer);
        if (!adapter) {
            // The adapter would have owned this reference; without one it is dropped here, and out
            // stays null.
            buffer->Release();
            return kOutOfMemory;
        }
        *out = adapter;
        return kOk;
    }
    void Release() override {
        m_system->Release();
        delete this;
    }

private:
    LPDIRECTSOUNDCAPTURE m_system;
};

// ---- entry points ----
// The system's, as the last look-up in dsound.dll found them (the module is
// loaded once per process, so every look-up finds the same).
using SystemCreateFn = HRESULT(WINAPI *)(LPCGUID, LPDIRECTSOUND *, LPUNKNOWN);
using SystemCaptureCreateFn = HRESULT(WINAPI *)(LPCGUID, LPDIRECTSOUNDCAPTURE *, LPUNKNOWN);
using SystemEnumerateFn = HRESULT(WINAPI *)(LPDSENUMCALLBACKA, LPVOID);

// The link between Resolve and the adapter functions: Find fills a slot when its name is looked
// up, and Entry reads it when the library calls. A slot is null until its name has been found, and
// the lock guards all of them.
struct Entries {
    std::mutex lock;
    SystemCreateFn create = nullptr;
    SystemCreateFn create8 = nullptr;
    SystemEnumerateFn enumerate = nullptr;
    SystemCaptureCreateFn captureCreate = nullptr;
    SystemCaptureCreateFn captureCreate8 = nullptr;
    SystemEnumerateFn captureEnumerate = nullptr;
};
Entries s_entries;

template <typename Fn>
Fn Entry(Fn Entries::*which) {
    // The lock covers only the copy of the pointer. The system call runs after it is released, so
    // an enumeration callback may itself resolve names or create a device without waiting on its
    // own thread's lock.
    std::lock_guard<std::mutex> guard(s_entries.lock);
    return s_entries.*which;
}

// A system device (or capture device) wrapped in the library's interface.
template <typename Adapter, typename SystemPtr, typename Out, typename CreateFn>
int32_t CreateAdapter(CreateFn create, const DSoundGuid *id, Out **out) {
    if (!out)
        return int32_t(E_POINTER);
    *out = nullptr;
    // The slot is still empty: the function was called without a successful Resolve of its name.
    if (!create)
        return int32_t(E_FAIL);
    // Filled only when an identifier is given. A null id is passed on as null, which DirectSound
    // takes as the default device.
    GUID g;
    if (id)
        g = Guid(*id);
    SystemPtr device = nullptr;
    const HRESULT hr = create(id ? &g : nullptr, &device, nullptr);
    if (FAILED(hr) || !device)
        return Code(FAILED(hr) ? hr : E_FAIL);
    Adapter *adapter = new (std::nothrow) Adapter(device);
    if (!adapter) {
        // Gives back the new device, which no adapter has taken over.
        device->Release();
        return kOutOfMemory;
    }
    *out = adapter;
    return kOk;
}

// This and the three functions below are what the library calls in place of the system's exports.
// They differ only in the slot they read and the adapter they build.
int32_t Create8(const DSoundGuid *id, IDirectSound **out) {
    return CreateAdapter<Device, LPDIRECTSOUND>(Entry(&Entries::create8), id, out);
}
int32_t Create(const DSoundGuid *id, IDirectSound **out) {
    return CreateAdapter<Device, LPDIRECTSOUND>(Entry(&Entries::create), id, out);
}
int32_t CaptureCreate8(const DSoundGuid *id, IDirectSoundCapture **out) {
    return CreateAdapter<Capture, LPDIRECTSOUNDCAPTURE>(Entry(&Entries::captureCreate8), id, out);
}
int32_t CaptureCreate(const DSoundGuid *id, IDirectSoundCapture **out) {
    return CreateAdapter<Capture, LPDIRECTSOUNDCAPTURE>(Entry(&Entries::captureCreate), id, out);
}

// Carries the library's callback and its user value through the system's single context pointer.
// It lives on EnumerateWith's stack, which is enough because DirectSound enumerates before it
// returns.
struct Listing {
    DSoundEnumCallbackFn callback;
    void *user;
};

BOOL CALLBACK EachDriver(LPGUID id, LPCSTR description, LPCSTR, LPVOID context) {
    const auto *listing = static_cast<const Listing *>(context);
    DSoundGuid g;
    // The default device is listed with a null identifier, and the library's callback gets null
    // for it as well. For other devices the pointer leads to a local, so a callback that wants to
    // keep the identifier must copy it.
    if (id)
        std::memcpy(g.bytes, id, sizeof(g.bytes));
    // A zero result from the library's callback becomes FALSE, which ends the enumeration. The
    // driver's module name is not handed on.
    return listing->callback(id ? &g : nullptr, description, listing->user) ? TRUE : FALSE;
}

int32_t EnumerateWith(SystemEnumerateFn enumerate, DSoundEnumCallbackFn callback, void *user) {
    // An unresolved entry and a missing callback get the same code, and the system is not called.
    if (!enumerate || !callback)
        return int32_t(E_INVALIDARG);
    Listing listing{callback, user};
    return Code(enumerate(EachDriver, &listing));
}

int32_t Enumerate(DSoundEnumCallbackFn callback, void *user) {
    return EnumerateWith(Entry(&Entries::enumerate), callback, user);
}
int32_t CaptureEnumerate(DSoundEnumCallbackFn callback, void *user) {
    return EnumerateWith(Entry(&Entries::captureEnumerate), callback, user);
}

// ---- the runtime ----
void *Load(const char *module) {
    return module ? reinterpret_cast<void *>(LoadLibraryA(module)) : nullptr;
}

template <typename Fn>
bool Find(HMODULE module, const char *name, Fn Entries::*slot) {
    // Looked up before the lock is taken, so the lock is held only for the store. If the name is
    // missing, the slot keeps what it had.
    void *found = reinterpret_cast<void *>(GetProcAddress(module, name));
    if (!found)
        return false;
    std::lock_guard<std::mutex> guard(s_entries.lock);
    s_entries.*slot = reinterpret_cast<Fn>(found);
    return true;
}

// The library's entry for a name the module exports; null for one it lacks
// or the library does not call.
void *Resolve(void *module, const char *name) {
    if (!module || !name)
        return nullptr;
    const auto m = static_cast<HMODULE>(module);
    // Each row pairs an export with the library's function for it and a look-up that fills that
    // function's slot. The two must name the same entry: a wrong pairing would still compile but
    // leave the adapter reading an empty slot. The lambdas capture nothing, so they convert to
    // plain function pointers.
    const struct {
        const char *name;
        void *adapter;
        bool (*find)(HMODULE, const char *);
    } kNames[] = {
        {"DirectSoundCreate8", reinterpret_cast<void *>(Create8),
         [](HMODULE h, const char *n) { return Find(h, n, &Entries::create8); }},
        {"DirectSoundCreate", reinterpret_cast<void *>(Create),
         [](HMODULE h, const char *n) { return Find(h, n, &Entries::create); }},
        {"DirectSoundEnumerateA", reinterpret_cast<void *>(Enumerate),
         [](HMODULE h, const char *n) { return Find(h, n, &Entries::enumerate); }},
        {"DirectSoundCaptureCreate8", reinterpret_cast<void *>(CaptureCreate8),
         [](HMODULE h, const char *n) { return Find(h, n, &Entries::captureCreate8); }},
        {"DirectSoundCaptureCreate", reinterpret_cast<void *>(CaptureCreate),
         [](HMODULE h, const char *n) { return Find(h, n, &Entries::captureCreate); }},
        {"DirectSoundCaptureEnumerateA", reinterpret_cast<void *>(CaptureEnumerate),
         [](HMODULE h, const char *n) { return Find(h, n, &Entries::captureEnumerate); }},
    };
    // The name must match exactly, including case. The matching row's look-up runs before its
    // adapter is handed out, so the slot is already filled when the library makes its first call.
    for (const auto &entry : kNames)
        if (!std::strcmp(entry.name, name))
            return entry.find(m, name) ? entry.adapter : nullptr;
    return nullptr;
}

// Balances one Load; the system counts loads of a module and unloads it at the last FreeLibrary.
// Null, as a failed Load returns, is ignored.
void Free(void *module) {
    if (module)
        FreeLibrary(static_cast<HMODULE>(module));
}

const char *SystemDirectory() {
    static char s_directory[MAX_PATH + 1];
    static std::once_flag s_once;
    // The path is fetched once, and later or concurrent callers wait for it and then share the
    // same static string, which they must not free.
    std::call_once(s_once, [] {
        // On success n is the length without the terminator; if the path did not fit, it is the
        // size needed. So 0 and anything from MAX_PATH up mean there is no usable path, and the
        // result is an empty string.
        const UINT n = GetSystemDirectoryA(s_directory, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            s_directory[0] = '\0';
    });
    return s_directory;
}

}  // namespace

// Success codes with news (a 3-D algorithm that fell back) are successes.
int32_t DSoundSystemResult(long result) {
    // SUCCEEDED takes any non-negative value, so S_FALSE (1) comes out as 0 just like DS_OK, and
    // callers can compare with 0.
    if (SUCCEEDED(result))
        return kOk;
    // Only the lost buffer changes value; DSERR_INVALIDPARAM, for one, stays 0x80070057.
    return result == DSERR_BUFFERLOST ? kBufferLost : int32_t(result);
}

const DSoundRuntime *DSoundPlatformRuntime() {
    // Built on the first call and shared from then on, so the desktop window is the one found at
    // that time. The initialisers go by position and must keep the order of DSoundRuntime's
    // fields.
    static const DSoundRuntime s_system = {Load, Resolve, Free, SystemDirectory, GetDesktopWindow()};
    return &s_system;
}
