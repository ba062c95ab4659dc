// The test card library: registration as a driver installer writes it, the
// class objects the system's component-object calls ask for, and the card
// objects, whose own thread paces the buffer switches as a card's clock does.
#include "Sono/win32/src/win32/testsupport/asiocard/sonotestcard.h"

#include <objbase.h>
#include <olectl.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The driver's records as the card declares them.
struct CardChannelInfo {
    // The host fills in channel and isInput to say which channel it asks about; GetChannelInfo
    // writes the remaining fields.
    int32_t channel;
    int32_t isInput;
    int32_t isActive;
    int32_t group;
    int32_t type;
    char name[32];
};

struct CardBufferInfo {
    int32_t isInput;
    int32_t channel;
    // The two halves the card alternates between. CreateBuffers writes these pointers; the host
    // supplies the other two fields.
    void *buffers[2];
};

// The host's functions, called by the card: message from within CreateBuffers, and one of the two
// switch functions from the clock thread.
struct CardCallbacks {
    void (*bufferSwitch)(int32_t index, int32_t direct);
    void (*sampleRateChanged)(double rate);
    int32_t (*message)(int32_t selector, int32_t value, void *message, double *opt);
    void *(*bufferSwitchTimeInfo)(void *params, int32_t index, int32_t direct);
};

// The card's failure answer, and the one for a call it does not offer.
constexpr int32_t kCardFailed = -999;
// Kept apart from kCardFailed so a host can tell a missing operation from one that went wrong.
constexpr int32_t kNotOffered = -998;
// CreateBuffers refuses sizes outside these two limits, whatever GetBufferSize gave as preferred.
constexpr int32_t kMinimumBlock = 64;
constexpr int32_t kMaximumBlock = 2048;
// The card's clock: one block every 5 ms (a 256-frame block lasts 5.3 ms).
constexpr DWORD kPeriodMs = 5;
// Longest wait for the clock thread to end, so a host stuck in a buffer switch cannot hang the
// test for good.
constexpr DWORD kJoinMs = 30000;

HMODULE s_module = nullptr;
// Guards s_record and s_kept, which the clock thread writes while the test reads them.
CRITICAL_SECTION s_lock;
SonoTestCardRecord s_record = {};
// The samples the host wrote, by output channel; s_record.framesKept says how many frames of each
// row count.
int32_t s_kept[SONO_TEST_CARD_OUTPUTS][SONO_TEST_CARD_KEPT];
// Changed by interlocked calls in LockServer and read by DllCanUnloadNow.
LONG s_serverLocks = 0;

// Holds s_lock for the length of a scope. A critical section may be entered again by the thread
// that owns it.
class CLocked {
public:
    CLocked() { EnterCriticalSection(&s_lock); }
    ~CLocked() { LeaveCriticalSection(&s_lock); }
    CLocked(const CLocked &) = delete;
    CLocked &operator=(const CLocked &) = delete;
};

// Appends a word to the call list, with a space between words: init and then buffers give "init
// buffers". When the list is full, snprintf cuts the text and keeps it terminated.
void NoteCall(const char *call) {
    CLocked lock;
    const size_t used = std::strlen(s_record.calls);
    std::snprintf(s_record.calls + used, sizeof(s_record.calls) - used, "%s%s", used ? " " : "", call);
}

// The driver's interface: the three base slots, then its operations in slot
// order. Slots the card does not offer answer kNotOffered.
class CTestCard final : public IUnknown {
public:
    // Counts itself as live; Release takes the count back just before the object is deleted.
    explicit CTestCard(SonoTestCardKind cardKind) : kind(cardKind) {
        CLocked lock;
        ++s_record.live;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override {
        if (!out)
            return E_POINTER;
        // The class id doubles as the id of the driver's interface, so a host asks for the card
        // under the same id it created it with.
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, kSonoTestCards[kind].classId)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references);
        if (left == 0) {
            // The clock must end before the buffers go, because its thread writes into them and
            // calls the host.
            EndClock();
            FreeBuffers();
            NoteCall("release");
            {
                // The inner scope gives the lock back before the object is deleted.
                CLocked lock;
                --s_record.live;
            }
            delete this;
        }
        return ULONG(left);
    }

    // The virtual functions are called by slot, so their order of declaration is part of the
    // interface and none may be moved, added between or removed.
    virtual int32_t STDMETHODCALLTYPE Init(void *systemReference) {  // 3
        NoteCall("init");
        {
            CLocked lock;
            s_record.systemReference = reinterpret_cast<uintptr_t>(systemReference);
        }
        if (kind == SONO_TEST_CARD_NO_INIT) {
            // Kept for GetErrorMessage, which a host calls after Init has answered 0.
            std::snprintf(error, sizeof(error), "%s", "The card is not connected.");
            return 0;
        }
        return 1;
    }
    virtual void STDMETHODCALLTYPE GetDriverName(char *name) {  // 4
        // Writes at most 32 bytes, terminator included, so the caller's buffer must hold that
        // many.
        std::snprintf(name, 32, "%s", "Kestrune Test Card");
    }
    virtual int32_t STDMETHODCALLTYPE GetDriverVersion() { return 3; }                 // 5
    virtual void STDMETHODCALLTYPE GetErrorMessage(char *text) {                         // 6
        std::snprintf(text, 124, "%s", error);
    }
    virtual int32_t STDMETHODCALLTYPE Start() {  // 7
        NoteCall("start");
        // Needs buffers from CreateBuffers, which sets callbacks, and refuses a second start while
        // the clock runs.
        if (kind == SONO_TEST_CARD_NO_START || !callbacks || clock)
            return kCardFailed;
        // A manual-reset event, not signalled at first; EndClock sets it to end the thread.
        stopClock = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        clock = stopClock ? CreateThread(nullptr, 0, ClockThread, this, 0, nullptr) : nullptr;
        if (!clock) {
            if (stopClock)
                CloseHandle(stopClock);
            // After a failure both handles are null again, so a later Start can try afresh and
            // EndClock sees no clock.
            stopClock = nullptr;
            return kCardFailed;
        }
        return 0;
    }
    virtual int32_t STDMETHODCALLTYPE Stop() {  // 8
        NoteCall("stop");
        // Answers failure when the clock was not running, as well as when its thread did not end
        // in time.
        return EndClock() ? 0 : kCardFailed;
    }
    virtual int32_t STDMETHODCALLTYPE GetChannels(int32_t *inputs, int32_t *outputs) {  // 9
        // This kind claims the largest int32 number of channels, to see how a host copes with
        // counts it cannot allocate for.
        const bool boasting = kind == SONO_TEST_CARD_BOASTING;
        *inputs = boasting ? 0x7FFFFFFF : SONO_TEST_CARD_INPUTS;
        *outputs = boasting ? 0x7FFFFFFF : SONO_TEST_CARD_OUTPUTS;
        return 0;
    }
    // Fills its slot so that the operations after it keep their places in the table.
    virtual int32_t STDMETHODCALLTYPE NotOffered10() { return kNotOffered; }
    // The huge-block kind prefers a size far above its own maximum of 2048, which CreateBuffers
    // would refuse.
    virtual int32_t STDMETHODCALLTYPE GetBufferSize(int32_t *minimum, int32_t *maximum, int32_t *preferred,
                                                    int32_t *granularity) {  // 11
        *minimum = kMinimumBlock;
        *maximum = kMaximumBlock;
        *preferred = kind == SONO_TEST_CARD_HUGE_BLOCK ? 0x7FFFFFFF : SONO_TEST_CARD_BLOCK;
        *granularity = -1;  // powers of two
        return 0;
    }
    virtual int32_t STDMETHODCALLTYPE NotOffered12() { return kNotOffered; }
    // The kind without a clock reports a rate of 0, which a host must not divide by.
    virtual int32_t STDMETHODCALLTYPE GetSampleRate(double *rate) {  // 13
        *rate = kind == SONO_TEST_CARD_NO_CLOCK ? 0.0 : SONO_TEST_CARD_RATE;
        return 0;
    }
    virtual int32_t STDMETHODCALLTYPE NotOffered14() { return kNotOffered; }
    virtual int32_t STDMETHODCALLTYPE NotOffered15() { return kNotOffered; }
    virtual int32_t STDMETHODCALLTYPE NotOffered16() { return kNotOffered; }
    // The exchange of 0 for 0 is an atomic read of the position, which the clock thread advances.
    // The time stamp is the tick count in milliseconds scaled to nanoseconds, so 5 ms becomes
    // 5000000.
    virtual int32_t STDMETHODCALLTYPE GetSamplePosition(int64_t *samples, int64_t *timeStamp) {  // 17
        // Counted with the switch it came in, so that a reset of the record
        // between the ask and the switch's end cannot split the two.
        InterlockedIncrement(&pendingAsks);
        *samples = int64_t(InterlockedCompareExchange(&position, 0, 0));
        *timeStamp = int64_t(GetTickCount64()) * 1000000;
        return 0;
    }
    virtual int32_t STDMETHODCALLTYPE GetChannelInfo(CardChannelInfo *info) {  // 18
        const int32_t count = info->isInput ? SONO_TEST_CARD_INPUTS : SONO_TEST_CARD_OUTPUTS;
        if (info->channel < 0 || info->channel >= count)
            return kCardFailed;
        // Tells whether any buffers exist, not whether this particular channel has one.
        info->isActive = buffers != nullptr;
        info->group = 0;
        info->type = SONO_TEST_CARD_SAMPLE_TYPE;
        // Names count from 1, so output channel 0 is "Out 1".
        std::snprintf(info->name, sizeof(info->name), "%s %d", info->isInput ? "In" : "Out", int(info->channel + 1));
        return 0;
    }
    virtual int32_t STDMETHODCALLTYPE CreateBuffers(CardBufferInfo *infos, int32_t count, int32_t size,
                                                    const CardCallbacks *host) {  // 19
        NoteCall("buffers");
        // One set of buffers at a time: a second call fails until DisposeBuffers has run.
        if (kind == SONO_TEST_CARD_NO_BUFFERS || buffers || !infos || !host || count <= 0 ||
            count > SONO_TEST_CARD_INPUTS + SONO_TEST_CARD_OUTPUTS || size < kMinimumBlock || size > kMaximumBlock)
            return kCardFailed;
        // Checks each entry before anything is allocated or written, so a refused call leaves the
        // infos and the card as they were.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t limit = infos[i].isInput ? SONO_TEST_CARD_INPUTS : SONO_TEST_CARD_OUTPUTS;
            if (infos[i].channel < 0 || infos[i].channel >= limit)
                return kCardFailed;
        }
        // One zeroed block holds both halves of all channels in a row. With 256 frames, entry 1's
        // second half starts at (1 * 2 + 1) * 256 = 768 samples.
        buffers = new (std::nothrow) int32_t[size_t(count) * 2 * size_t(size)]();
        if (!buffers)
            return kCardFailed;
        for (int32_t i = 0; i < count; ++i)
            for (int half = 0; half < 2; ++half)
                infos[i].buffers[half] = buffers + (size_t(i) * 2 + size_t(half)) * size_t(size);
        infoCount = count;
        block = size;
        // Copied after the pointers are filled in, so Switch finds the buffers in the card's own
        // table.
        std::memcpy(channels, infos, sizeof(CardBufferInfo) * size_t(count));
        // The pointer is kept, not the record behind it, so the host's callbacks must stay in
        // place until the buffers are disposed of.
        callbacks = host;
        // Asked as a card asks: is the selector known, and then the question itself.
        const bool timeInfoKnown = host->message(1, 7, nullptr, nullptr) == 1;
        const int32_t version = host->message(2, 0, nullptr, nullptr);
        // The last question is put to the host only when the kind allows time info and the
        // selector is known.
        useTimeInfo = kind != SONO_TEST_CARD_PLAIN && timeInfoKnown && host->message(7, 0, nullptr, nullptr) == 1;
        // Taken after the questions, so the lock is not held while the host's code runs.
        CLocked lock;
        s_record.hostVersion = version;
        s_record.timeInfo = useTimeInfo;
        return 0;
    }
    virtual int32_t STDMETHODCALLTYPE DisposeBuffers() {  // 20
        NoteCall("dispose");
        // Ends a clock that still runs; the result depends on the buffers alone, so disposing
        // after a Stop succeeds.
        EndClock();
        return FreeBuffers() ? 0 : kCardFailed;
    }
    virtual int32_t STDMETHODCALLTYPE NotOffered21() { return kNotOffered; }
    virtual int32_t STDMETHODCALLTYPE NotOffered22() { return kNotOffered; }
    virtual int32_t STDMETHODCALLTYPE OutputReady() {  // 23
        // Interlocked because the host may call from a thread other than the clock's; Switch turns
        // the count into a yes or no.
        InterlockedIncrement(&readyNotices);
        return 0;
    }

private:
    ~CTestCard() = default;

    static DWORD WINAPI ClockThread(void *self) {
        auto *card = static_cast<CTestCard *>(self);
        int32_t half = 0;
        // The wait is both the clock and the stop signal: a timeout means one period has passed,
        // and a set event ends the loop at once.
        while (WaitForSingleObject(card->stopClock, kPeriodMs) == WAIT_TIMEOUT) {
            card->Switch(half);
            // Alternates 0, 1, 0, 1; each Start begins again with half 0.
            half ^= 1;
        }
        return 0;
    }

    // One buffer switch: the host fills the outputs' half `half`; the card
    // keeps what it finds there.
    void Switch(int32_t half) {
        // Inputs become silence and outputs a marker value, so a sample the host did not write can
        // be told apart in the kept data.
        for (int32_t i = 0; i < infoCount; ++i) {
            auto *samples = static_cast<int32_t *>(channels[i].buffers[half]);
            for (int32_t k = 0; k < block; ++k)
                samples[k] = channels[i].isInput ? 0 : SONO_TEST_CARD_UNTOUCHED;
        }
        // Clears notices left from before this switch, so the test below counts only those given
        // during it.
        InterlockedExchange(&readyNotices, 0);
        if (useTimeInfo) {
            uint8_t time[148] = {};  // the host reads nothing from it
            callbacks->bufferSwitchTimeInfo(time, half, 1);
        } else {
            callbacks->bufferSwitch(half, 1);
        }
        // Advanced after the host returns: with blocks of 256, a position asked during the first
        // switch is 0 and during the second 256.
        InterlockedExchangeAdd(&position, LONG(block));
        const bool told = InterlockedExchange(&readyNotices, 0) > 0;
        // Taken after the host's callback, so a test thread reading the record does not wait on
        // the host's work.
        CLocked lock;
        ++s_record.switches;
        // Adds 1 at most, however many notices came in during the switch.
        s_record.readySwitches += told;
        s_record.positionAsks += InterlockedExchange(&pendingAsks, 0);
        // With 100 frames of room left and a block of 256, only 100 are kept; once full, take is 0
        // and the switches are still counted.
        const int32_t room = SONO_TEST_CARD_KEPT - s_record.framesKept;
        const int32_t take = room < block ? room : block;
        for (int32_t i = 0; i < infoCount && take > 0; ++i) {
            if (channels[i].isInput)
                continue;
            std::memcpy(s_kept[channels[i].channel] + s_record.framesKept, channels[i].buffers[half],
                        sizeof(int32_t) * size_t(take));
        }
        // Advances once for the whole switch, so the same index means the same frame in each
        // channel's row.
        s_record.framesKept += take;
    }

    // Stops the clock thread; false when it did not end in time.
    bool EndClock() {
        if (!clock)
            return false;
        SetEvent(stopClock);
        const bool ended = WaitForSingleObject(clock, kJoinMs) == WAIT_OBJECT_0;
        {
            CLocked lock;
            // Picks up positions asked after the last switch ended, which no later switch would
            // count.
            s_record.positionAsks += InterlockedExchange(&pendingAsks, 0);
        }
        CloseHandle(clock);
        CloseHandle(stopClock);
        // Null handles mark the clock as stopped, so a second call returns false and Start may run
        // again.
        clock = stopClock = nullptr;
        return ended;
    }

    // The clock must have ended first. Clearing callbacks also makes Start refuse until buffers
    // are made again.
    bool FreeBuffers() {
        if (!buffers)
            return false;
        delete[] buffers;
        buffers = nullptr;
        infoCount = 0;
        callbacks = nullptr;
        return true;
    }

    const SonoTestCardKind kind;
    // Starts at 1 for the creator, which CreateInstance gives up after asking for the interface.
    LONG references = 1;
    // Frames switched over the card's whole life; a Stop and a new Start carry on from the old
    // value.
    LONG position = 0;
    LONG readyNotices = 0;  // since the current switch began
    // Empty unless Init has refused.
    char error[124] = "";
    int32_t *buffers = nullptr;
    CardBufferInfo channels[SONO_TEST_CARD_INPUTS + SONO_TEST_CARD_OUTPUTS] = {};
    int32_t infoCount = 0;
    int32_t block = 0;
    const CardCallbacks *callbacks = nullptr;
    bool useTimeInfo = false;
    // Set together with stopClock while the card runs, and null otherwise.
    HANDLE clock = nullptr;
    HANDLE stopClock = nullptr;
    LONG pendingAsks = 0;  // sample positions asked since the last switch ended
};

// Makes cards of one fixed kind. The objects are static, so the reference counts they report are
// constants and nothing is deleted on release.
class CCardFactory final : public IClassFactory {
public:
    explicit CCardFactory(SonoTestCardKind cardKind) : kind(cardKind) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Static objects: they live as long as the library.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID id, void **out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Aggregation is refused, because the card has no way to pass its IUnknown calls on to an
        // outer object.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto *card = new (std::nothrow) CTestCard(kind);
        if (!card)
            return E_OUTOFMEMORY;
        const HRESULT hr = card->QueryInterface(id, out);
        // Drops the creator's reference. After a successful query the caller's reference remains;
        // after a failed one the count reaches 0 and the card deletes itself.
        card->Release();
        return hr;
    }
    // Keeps the library loaded between lock and unlock even when no card is live.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&s_serverLocks);
        else
            InterlockedDecrement(&s_serverLocks);
        return S_OK;
    }

private:
    const SonoTestCardKind kind;
};

// DllGetClassObject uses one index for this table and for kSonoTestCards, so the factories must
// stand in the order of their kinds.
CCardFactory s_factories[SONO_TEST_CARD_KINDS] = {
    CCardFactory(SONO_TEST_CARD_GOOD),       CCardFactory(SONO_TEST_CARD_PLAIN),
    CCardFactory(SONO_TEST_CARD_NO_INIT),
    CCardFactory(SONO_TEST_CARD_NO_BUFFERS), CCardFactory(SONO_TEST_CARD_NO_START),
    CCardFactory(SONO_TEST_CARD_NO_CLOCK),   CCardFactory(SONO_TEST_CARD_REMOVED),
    CCardFactory(SONO_TEST_CARD_BOASTING),   CCardFactory(SONO_TEST_CARD_HUGE_BLOCK),
};

// The text takes 38 characters with braces and hyphens, so 40 bytes hold it and its terminator.
void ClassText(const GUID &id, char out[40]) {
    std::snprintf(out, 40, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(id.Data1),
                  id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
                  id.Data4[6], id.Data4[7]);
}

// Creates the key if it is absent. A null value name sets the key's default value, and the length
// includes the terminator as REG_SZ needs.
bool SetText(HKEY root, const char *key, const char *value, const char *text) {
    return RegSetKeyValueA(root, key, value, REG_SZ, text, DWORD(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void *) {
    if (reason == DLL_PROCESS_ATTACH) {
        s_module = module;
        // Made at load, before any exported function can take the lock.
        InitializeCriticalSection(&s_lock);
        DisableThreadLibraryCalls(module);
    } else if (reason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&s_lock);
    }
    return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID id, void **out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (int32_t k = 0; k < SONO_TEST_CARD_KINDS; ++k) {
        if (!IsEqualCLSID(classId, kSonoTestCards[k].classId))
            continue;
        // This kind is registered like the others but has no class to give, as if its driver were
        // gone; the refusal is noted so a test can see that the host asked.
        if (k == SONO_TEST_CARD_REMOVED) {
            NoteCall("refused");
            return CLASS_E_CLASSNOTAVAILABLE;
        }
        return s_factories[k].QueryInterface(id, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The library may go only when no card is live and no server lock is held.
HRESULT WINAPI DllCanUnloadNow() {
    CLocked lock;
    return s_record.live == 0 && s_serverLocks == 0 ? S_OK : S_FALSE;
}

// What a driver's installer has it write: each class with its library (the
// apartment model, as cards are called from the host's one thread) and the
// entry under the drivers' key that names the class.
HRESULT WINAPI DllRegisterServer() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(s_module, path, MAX_PATH);
    // A length equal to the buffer size means the path was cut, and a cut path must not be
    // registered.
    if (length == 0 || length >= MAX_PATH)
        return SELFREG_E_CLASS;
    for (const SonoTestCardClass &c : kSonoTestCards) {
        char id[40], classKey[64], driverKey[128];
        ClassText(c.classId, id);
        std::snprintf(classKey, sizeof(classKey), "CLSID\\%s", id);
        std::snprintf(driverKey, sizeof(driverKey), "SOFTWARE\\ASIO\\%s", c.key);
        char server[96];
        std::snprintf(server, sizeof(server), "%s\\InprocServer32", classKey);
        // Stops at the first write that fails; entries written up to then stay until
        // DllUnregisterServer removes them.
        if (!SetText(HKEY_CLASSES_ROOT, classKey, nullptr, c.description) ||
            !SetText(HKEY_CLASSES_ROOT, server, nullptr, path) ||
            !SetText(HKEY_CLASSES_ROOT, server, "ThreadingModel", "Apartment") ||
            !SetText(HKEY_LOCAL_MACHINE, driverKey, "CLSID", id) ||
            !SetText(HKEY_LOCAL_MACHINE, driverKey, "Description", c.description))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT WINAPI DllUnregisterServer() {
    for (const SonoTestCardClass &c : kSonoTestCards) {
        char id[40], classKey[64], driverKey[128];
        ClassText(c.classId, id);
        std::snprintf(classKey, sizeof(classKey), "CLSID\\%s", id);
        std::snprintf(driverKey, sizeof(driverKey), "SOFTWARE\\ASIO\\%s", c.key);
        // The tree goes first, because RegDeleteKeyA does not delete a key that still has subkeys
        // such as InprocServer32.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, classKey);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, classKey);
        // Results are not looked at, so unregistering works the same when some or all entries are
        // absent.
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, driverKey);
    }
    // The drivers' key goes only when no other driver is in it.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO");
    return S_OK;
}

void SonoTestCardReset() {
    CLocked lock;
    // The live count survives the reset, since it describes cards that still exist and will count
    // themselves down on release.
    const int32_t live = s_record.live;
    // Sets framesKept to 0, which hides the old samples in s_kept without clearing them.
    s_record = SonoTestCardRecord{};
    s_record.live = live;
}

// Copies the record whole under the lock, so its fields belong to the same moment.
void SonoTestCardRead(SonoTestCardRecord *out) {
    CLocked lock;
    *out = s_record;
}

// Returns how many samples were copied: with 1000 frames kept, asking for 256 from frame 900 gives
// 100, and asking from frame 1000 gives 0.
int32_t SonoTestCardSamples(int32_t channel, int32_t first, int32_t *out, int32_t count) {
    if (channel < 0 || channel >= SONO_TEST_CARD_OUTPUTS || first < 0 || count <= 0 || !out)
        return 0;
    CLocked lock;
    const int32_t left = s_record.framesKept - first;
    const int32_t n = left < count ? left : count;
    if (n <= 0)
        return 0;
    std::memcpy(out, s_kept[channel] + first, sizeof(int32_t) * size_t(n));
    return n;
}

}  // extern "C"
