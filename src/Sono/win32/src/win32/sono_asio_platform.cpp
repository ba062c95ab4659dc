// ASIO drivers on Windows: the registry the drivers register themselves in
// ("software\asio" of the machine, their classes' in-process servers), the
// library file test, and driver objects made by the system's component-object
// calls and called through their slots.
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "Sono/src/sono_memory.h"
#include "Sono/win32/src/sono_asiolist.h"
#include "Sono/win32/src/win32/sono_asio_com.h"

namespace {

// Answers the driver list's questions from the registry and turns a class identifier into a driver
// object the host can call. The registry readers build a key path and share two helpers that open
// and close the key on every call, so nothing is kept between calls. Creation runs from
// AsioCreateDriver through the current platform's table to Create, then to AsioComWrap, which
// hands the object's one reference to a CAsioComDriver. From there each host call goes through the
// object's slots, until Release gives the reference back and frees the wrapper.
constexpr const char *kDriversKey = "software\\asio";
constexpr const char *kClassesKey = "clsid";

// Subkey `index` of root\path; false past the last or when the key is missing.
bool SubkeyAt(HKEY root, const char *path, int32_t index, char *name, size_t capacity) {
    // A negative index would turn into a huge DWORD below, so it is refused here.
    if (index < 0 || capacity == 0)
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD length = DWORD(capacity);
    // On entry length counts the terminating null. A name that does not fit fails too, and answers
    // false just like an index past the last.
    const LONG r = RegEnumKeyExA(key, DWORD(index), name, &length, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

// A text value (null: the key's default); false when missing, not text or
// longer than the buffer.
bool TextValue(HKEY root, const char *path, const char *value, char *out, size_t capacity) {
    if (capacity == 0)
        return false;
    DWORD bytes = DWORD(capacity);
    // RegGetValueA ends the text with a null even when the stored value lacks one.
    if (RegGetValueA(root, path, value, RRF_RT_REG_SZ, nullptr, out, &bytes) != ERROR_SUCCESS) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool DriverKey(int32_t index, char *name, size_t capacity) {
    return SubkeyAt(HKEY_LOCAL_MACHINE, kDriversKey, index, name, capacity);
}

bool DriverValue(const char *key, const char *value, char *out, size_t capacity) {
    char path[300];
    // snprintf answers the length it needed, so a cut path, which could name another key, is
    // refused. The prefix takes 14 characters, which leaves 285 for key.
    if (std::snprintf(path, sizeof(path), "%s\\%s", kDriversKey, key) >= int(sizeof(path)))
        return false;
    return TextValue(HKEY_LOCAL_MACHINE, path, value, out, capacity);
}

bool ClassKey(int32_t index, char *name, size_t capacity) {
    return SubkeyAt(HKEY_CLASSES_ROOT, kClassesKey, index, name, capacity);
}

bool ServerPath(const char *classKey, char *path, size_t capacity) {
    char key[600];
    if (std::snprintf(key, sizeof(key), "%s\\%s\\InprocServer32", kClassesKey, classKey) >= int(sizeof(key)))
        return false;
    return TextValue(HKEY_CLASSES_ROOT, key, nullptr, path, capacity);
}

bool FileExists(const char *path) {
    OFSTRUCT about = {};
    // OF_EXIST closes the file again after the test, so there is no handle to close.
    return OpenFile(path, &about, OF_EXIST) != HFILE_ERROR;
}

// COM must be initialised on the calling thread. Answers 0 with *out set, or non-zero with *out
// null.
int32_t Create(const uint8_t classId[16], CAsioDriver **out) {
    *out = nullptr;
    GUID id;
    std::memcpy(&id, classId, sizeof(id));
    void *object = nullptr;
    // The driver's interface has the class's own identifier.
    const HRESULT hr = CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, id, &object);
    if (FAILED(hr) || !object)
        return FAILED(hr) ? int32_t(hr) : -1;
    *out = AsioComWrap(static_cast<AsioComObject *>(object));
    // On null the wrapper has already let the reference go, so there is nothing to release here.
    return *out ? 0 : int32_t(E_OUTOFMEMORY);
}

// Filled by position: DriverKey and ClassKey share a signature, so swapping them would still
// compile.
const AsioPlatform s_registry = {DriverKey, DriverValue, ClassKey, ServerPath, FileExists, Create};

class CAsioComDriver final : public CAsioDriver {
public:
    explicit CAsioComDriver(AsioComObject *comObject) : object(comObject) {}
    bool Init(void *systemReference) override { return Slots().init(object, systemReference) != 0; }
    void GetDriverName(char name[32]) override { Slots().driverName(object, name); }
    int32_t GetDriverVersion() override { return Slots().driverVersion(object); }
    void GetErrorMessage(char text[124]) override { Slots().errorMessage(object, text); }
    int32_t Start() override { return Slots().start(object); }
    int32_t Stop() override { return Slots().stop(object); }
    int32_t GetChannels(int32_t *inputs, int32_t *outputs) override {
        return Slots().channels(object, inputs, outputs);
    }
    int32_t GetBufferSize(int32_t *minimum, int32_t *maximum, int32_t *preferred, int32_t *granularity) override {
        return Slots().bufferSize(object, minimum, maximum, preferred, granularity);
    }
    int32_t GetSampleRate(double *rate) override { return Slots().sampleRate(object, rate); }
    int32_t GetSamplePosition(int64_t *samples, int64_t *timeStamp) override {
        return Slots().samplePosition(object, samples, timeStamp);
    }
    int32_t GetChannelInfo(AsioChannelInfo *info) override { return Slots().channelInfo(object, info); }
    int32_t CreateBuffers(AsioBufferInfo *infos, int32_t count, int32_t size,
                          const AsioCallbacks *callbacks) override {
        return Slots().createBuffers(object, infos, count, size, callbacks);
    }
    int32_t DisposeBuffers() override { return Slots().disposeBuffers(object); }
    int32_t OutputReady() override { return Slots().outputReady(object); }
    // The object goes first, while the member still points to it. The block came from SONO_CALLOC,
    // hence the explicit destructor call and SONO_FREE in place of delete. The wrapper must not be
    // used afterwards.
    void Release() override {
        Slots().release(object);
        this->~CAsioComDriver();
        SONO_FREE(this);
    }

private:
    const AsioComSlots &Slots() const { return *object->slots; }
    AsioComObject *object;
};

}  // namespace

CAsioDriver *AsioComWrap(AsioComObject *object) {
    void *block = SONO_CALLOC(sizeof(CAsioComDriver));
    if (!block) {
        object->slots->release(object);
        return nullptr;
    }
    return new (block) CAsioComDriver(object);
}

const AsioPlatform *AsioSystemPlatform() {
    return &s_registry;
}

// Goes through the current table, so a platform set by AsioSetPlatform makes the drivers instead.
int32_t AsioCreateDriver(const uint8_t classId[16], CAsioDriver **out) {
    return AsioCurrentPlatform().create(classId, out);
}
