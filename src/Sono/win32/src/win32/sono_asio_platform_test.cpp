// The ASIO driver list on the system's registry and component-object calls.
// Wine has no ASIO drivers: the test registers its own, one whose class it
// serves from inside the process and others that are incomplete or whose
// object cannot be made, and reads them back through the list and the host.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <string>
#include <vector>

#include "Sono/src/testsupport/sonotestenv.h"
#include "Sono/win32/src/sono_asiolist.h"
#include "Sono/win32/src/win32/sono_asio_com.h"

namespace {

// Checks the registry list, object creation and slot calls against registrations the fixture
// writes itself. SetUp fills a slot table with fake operations, writes the keys, starts COM and
// registers a class factory for kGood; TearDown undoes the last three. The test then lists the
// drivers, loads the good one, calls it through the host and makes a second load fail. Each fake
// answers a value of its own, so a call that lands in the wrong slot shows, and two counters
// follow the objects made and still alive.
const GUID kGood = {0x4b535431, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
// The same identifier as kGood in registry form. The two must change together, since the list
// reads this text and COM is given kGood.
constexpr const char *kGoodText = "{4B535431-0001-4000-8000-000000000001}";

struct Registration {
    const char *key;
    const char *classId;      // null: no "clsid" value
    const char *description;  // null: no "description" value
    const char *server;       // system library the class names; null: no server key; "": a missing file
};

// In registry (name) order.
const Registration kRegistry[] = {
    {"KsTest 1 Good", kGoodText, "Good Card", "ole32.dll"},
    {"KsTest 2 No Server", "{4B535431-0002-4000-8000-000000000002}", "No Server Card", nullptr},
    {"KsTest 3 Missing File", "{4B535431-0003-4000-8000-000000000003}", "Missing Card", ""},
    {"KsTest 4 Plain", "{4B535431-0004-4000-8000-000000000004}", nullptr, "kernel32.dll"},
    {"KsTest 5 No Class", nullptr, "No Class Card", "ole32.dll"},
};

// s_made only grows, so it tells a reloaded driver from one that was kept; s_live drops when an
// object's last reference goes.
int s_made = 0;
int s_live = 0;

// A driver object laid out by the slot numbers drivers are called through.
struct FakeDriver {
    // Must stay the first member: the wrapper reads the slot table pointer from the start of the
    // object, as AsioComObject lays it out.
    void **slots;
    LONG references;
};

// Covers slots 0 to 23. Those SetUp does not fill stay null, among them queryInterface, addRef and
// errorMessage, so calling one of them would crash.
void *s_slots[24] = {};

// An object starts with one reference, so the wrapper's single release deletes it.
ULONG STDMETHODCALLTYPE FakeRelease(FakeDriver *self) {
    const LONG left = --self->references;
    if (left == 0) {
        --s_live;
        delete self;
    }
    return ULONG(left);
}
int32_t STDMETHODCALLTYPE FakeInit(FakeDriver *, void *) {
    // Non-zero means ready for this slot, unlike the operations where 0 is success.
    return 1;
}
void STDMETHODCALLTYPE FakeName(FakeDriver *, char name[32]) {
    // Differs from the registry's "Good Card", so the test can tell the driver's own name from the
    // listed description.
    std::strcpy(name, "Registry Card");
}
int32_t STDMETHODCALLTYPE FakeVersion(FakeDriver *) {
    return 7;
}
int32_t STDMETHODCALLTYPE FakeChannels(FakeDriver *, int32_t *inputs, int32_t *outputs) {
    *inputs = 2;
    *outputs = 6;
    return 0;
}
// The order is minimum, maximum, preferred, granularity. The four values differ, so a mixed-up
// argument would change the preferred 256 the test expects.
int32_t STDMETHODCALLTYPE FakeBufferSize(FakeDriver *, int32_t *a, int32_t *b, int32_t *c, int32_t *d) {
    *a = 64;
    *b = 1024;
    *c = 256;
    *d = 32;
    return 0;
}
int32_t STDMETHODCALLTYPE FakeRate(FakeDriver *, double *rate) {
    *rate = 44100.0;
    return 0;
}
// The operations below answer 100 plus their slot number.
int32_t STDMETHODCALLTYPE FakeStart(FakeDriver *) {
    return 107;
}
int32_t STDMETHODCALLTYPE FakeStop(FakeDriver *) {
    return 108;
}
int32_t STDMETHODCALLTYPE FakePosition(FakeDriver *, int64_t *samples, int64_t *timeStamp) {
    *samples = *timeStamp = 0;
    return 117;
}
int32_t STDMETHODCALLTYPE FakeChannelInfo(FakeDriver *, AsioChannelInfo *) {
    return 118;
}
int32_t STDMETHODCALLTYPE FakeCreateBuffers(FakeDriver *, AsioBufferInfo *, int32_t, int32_t, const AsioCallbacks *) {
    return 119;
}
int32_t STDMETHODCALLTYPE FakeDispose(FakeDriver *) {
    return 120;
}
int32_t STDMETHODCALLTYPE FakeOutputReady(FakeDriver *) {
    return 123;
}

// Lives inside the fixture and is not counted: AddRef and Release answer fixed numbers and delete
// nothing. It must therefore outlast its registration, which TearDown revokes.
class FakeFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID id, void **out) override {
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The platform asks for the class's own identifier as the interface, so kGood is the one
        // accepted here; a request for IUnknown would be refused.
        if (!IsEqualIID(id, kGood))
            return E_NOINTERFACE;
        ++s_made;
        ++s_live;
        *out = new FakeDriver{s_slots, 1};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

class SonoAsioRegistryTest : public SonoTest {
protected:
    void SetUp() override {
        SonoTest::SetUp();
        // Each index must match the member's place in AsioComSlots, counted from queryInterface as
        // 0.
        s_slots[2] = reinterpret_cast<void *>(FakeRelease);
        s_slots[3] = reinterpret_cast<void *>(FakeInit);
        s_slots[4] = reinterpret_cast<void *>(FakeName);
        s_slots[5] = reinterpret_cast<void *>(FakeVersion);
        s_slots[9] = reinterpret_cast<void *>(FakeChannels);
        s_slots[11] = reinterpret_cast<void *>(FakeBufferSize);
        s_slots[13] = reinterpret_cast<void *>(FakeRate);
        s_slots[7] = reinterpret_cast<void *>(FakeStart);
        s_slots[8] = reinterpret_cast<void *>(FakeStop);
        s_slots[17] = reinterpret_cast<void *>(FakePosition);
        s_slots[18] = reinterpret_cast<void *>(FakeChannelInfo);
        s_slots[19] = reinterpret_cast<void *>(FakeCreateBuffers);
        s_slots[20] = reinterpret_cast<void *>(FakeDispose);
        s_slots[23] = reinterpret_cast<void *>(FakeOutputReady);
        char system[MAX_PATH] = {};
        GetSystemDirectoryA(system, MAX_PATH);
        // Clears what an interrupted run may have left. A stale value would otherwise fill in for
        // one that an entry leaves out on purpose.
        RemoveKeys();
        for (const Registration &r : kRegistry) {
            const std::string key = std::string("software\\asio\\") + r.key;
            if (r.classId)
                SetText(HKEY_LOCAL_MACHINE, key, "clsid", r.classId);
            if (r.description)
                SetText(HKEY_LOCAL_MACHINE, key, "description", r.description);
            // The server key sits under the class identifier, so "KsTest 5 No Class" gets none
            // although its entry names ole32.dll.
            if (r.classId && r.server) {
                const std::string path =
                    *r.server ? std::string(system) + "\\" + r.server : std::string(system) + "\\no-such.dll";
                // The null value name writes the key's default value, which is where the platform
                // reads the server path.
                SetText(HKEY_CLASSES_ROOT, std::string("clsid\\") + r.classId + "\\InprocServer32", nullptr, path);
            }
        }
        // Succeeds with S_FALSE when COM is already initialised on this thread; that too needs the
        // matching CoUninitialize.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // Lets COM find the factory in this process, so ole32.dll need not serve the class.
        // REGCLS_MULTIPLEUSE keeps the registration open for further creations; the test makes
        // two.
        ASSERT_EQ(CoRegisterClassObject(kGood, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
        AsioSetPlatform(nullptr);  // the system's
    }
    void TearDown() override {
        // Revoked while COM is still initialised and the factory still exists.
        CoRevokeClassObject(cookie);
        CoUninitialize();
        RemoveKeys();
        SonoTest::TearDown();
    }
    // A failed ASSERT leaves only this helper, and SetUp carries on with the next value.
    static void SetText(HKEY root, const std::string &key, const char *value, const std::string &text) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
        // The size includes the terminating null, as REG_SZ data should.
        EXPECT_EQ(RegSetValueExA(k, value, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                                 DWORD(text.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    static void RemoveKeys() {
        for (const Registration &r : kRegistry) {
            // The result is ignored, because on a first run the keys do not exist.
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string("software\\asio\\") + r.key).c_str());
            if (r.classId)
                RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("clsid\\") + r.classId).c_str());
        }
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "software\\asio");  // only when nothing else is registered
    }

    FakeFactory factory;
    DWORD cookie = 0;
};

TEST_F(SonoAsioRegistryTest, UsableRegistrationsAreListedAndAFailedLoadFallsBack) {
    AsioDriverList list;
    ASSERT_EQ(AsioDriverListCreate(&list), 0);
    // No server key, a missing library or no class: not listed, and the next
    // usable one takes the index; no description: listed by its key.
    std::vector<std::string> names;
    for (int32_t i = 0; i < AsioDriverListCount(&list); ++i) {
        char name[128] = {};
        ASSERT_EQ(AsioDriverListName(&list, i, name, sizeof(name)), 0);
        names.push_back(name);
    }
    // Entries 2, 3 and 5 drop out of the five, so the fourth takes index 1.
    EXPECT_EQ(names, (std::vector<std::string>{"Good Card", "KsTest 4 Plain"}));
    ASSERT_NE(list.first, nullptr);
    // Compares memory layout, not text: the leading 4B535431 is stored as the bytes 31 54 53 4B.
    EXPECT_EQ(std::memcmp(list.first->classId, &kGood, 16), 0);

    // The driver object comes from the system's calls and is called through its slots.
    ASSERT_TRUE(AsioDriverListLoad(&list, "Good Card"));
    // Still 1 after listing and loading, so reading the list made no object.
    EXPECT_EQ(s_made, 1);
    AsioDriverInfo info = {};
    ASSERT_EQ(AsioHostInit(&info), 0);
    EXPECT_STREQ(info.name, "Registry Card");
    EXPECT_EQ(info.driverVersion, 7);
    int32_t inputs = 0, outputs = 0, minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(AsioHostGetChannels(&inputs, &outputs), 0);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 6);
    ASSERT_EQ(AsioHostGetBufferSize(&minimum, &maximum, &preferred, &granularity), 0);
    EXPECT_EQ(preferred, 256);
    double rate = 0;
    ASSERT_EQ(AsioHostGetSampleRate(&rate), 0);
    EXPECT_EQ(rate, 44100.0);
    // Lambdas without captures convert to plain function pointers, which gives calls with
    // arguments the same type as those without.
    const struct {
        int32_t slot;
        int32_t (*call)();
    } calls[] = {
        {7, AsioHostStart},
        {8, AsioHostStop},
        {17,
         [] {
             int64_t samples = 0, stamp = 0;
             return AsioHostGetSamplePosition(&samples, &stamp);
         }},
        {18,
         [] {
             AsioChannelInfo channel = {};
             return AsioHostGetChannelInfo(&channel);
         }},
        {19,
         [] {
             AsioBufferInfo buffer = {};
             AsioCallbacks callbacks = {};
             return AsioHostCreateBuffers(&buffer, 1, 256, &callbacks);
         }},
        {20, AsioHostDisposeBuffers},
        {23, AsioHostOutputReady},
    };
    // Slot 17, for example, must answer 117, which also shows that the host passes a driver's
    // result on unchanged.
    for (const auto &c : calls)
        EXPECT_EQ(c.call(), 100 + c.slot) << "slot " << c.slot;

    // The system cannot make the plain driver's object: the good one is
    // loaded again.
    EXPECT_FALSE(AsioDriverListLoad(&list, "KsTest 4 Plain"));
    // The plain driver was listed because kernel32.dll exists, but that library serves no COM
    // class, so its creation fails.
    char current[32] = {};
    ASSERT_TRUE(AsioDriverListCurrentName(&list, current));
    EXPECT_STREQ(current, "Good Card");
    // Two made and one alive: the first object was released and a new one created, rather than the
    // old one kept.
    EXPECT_EQ(s_made, 2);
    EXPECT_EQ(s_live, 1);
    EXPECT_NE(AsioHostCurrent(), nullptr);

    AsioHostExit();
    AsioDriverListDestroy(&list);
    // Checked while COM is still up, since TearDown uninitialises it afterwards.
    EXPECT_EQ(s_live, 0);
}

}  // namespace
