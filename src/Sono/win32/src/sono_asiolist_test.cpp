// The ASIO driver list over a registry and driver objects of our own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Sono/win32/src/sono_asiolist.h"

namespace {

// One row drives all the fake lookups. A row is listed only when classId and server are set and
// fileThere is true; creates matters later, when the object is made.
struct Registration {
    const char *key;
    const char *classId;      // null: no "clsid" value
    const char *description;  // null: no "description" value
    const char *server;       // null: no in-process server key
    bool fileThere;
    bool creates;
};

// Beta lacks a server, Gamma its file and Nameless a class, so Alpha, Delta, Long and Broken are
// listed as 0 to 3.
const Registration kRegistry[] = {
    {"Alpha", "{11111111-2222-3333-4455-66778899AABB}", "Alpha Card", "/drv/alpha.so", true, true},
    {"Beta", "{22222222-2222-3333-4455-66778899AABB}", "Beta Card", nullptr, true, true},
    {"Gamma", "{33333333-2222-3333-4455-66778899AABB}", "Gamma Card", "/drv/gamma.so", false, true},
    {"Delta", "{44444444-2222-3333-4455-66778899AABB}", nullptr, "/drv/delta.so", true, true},
    {"Long", "{55555555-2222-3333-4455-66778899AABB}", "A driver name of exactly forty characters", "/drv/l.so",
     true, true},
    {"Broken", "{66666666-2222-3333-4455-66778899AABB}", "Broken Card", "/drv/broken.so", true, false},
    {"Nameless", nullptr, "No Class", "/drv/none.so", true, true},
};
constexpr int kCount = int(sizeof(kRegistry) / sizeof(kRegistry[0]));

// Raised by the constructor and lowered by Release, so a driver left unreleased shows in TearDown.
int s_live = 0;  // driver objects not yet released
std::vector<std::string> s_log;

// A driver with fixed answers, told apart by its tag, the first pair of its class identifier. It
// frees itself in Release, so no pointer to it may be used afterwards.
class FakeDriver : public CAsioDriver {
public:
    explicit FakeDriver(uint8_t tag) : tag(tag) { ++s_live; }
    // 0x55 is the tag of the Long row, whose object can be created but fails its Init.
    bool Init(void *) override { return tag != 0x55; }
    void GetDriverName(char name[32]) override { std::snprintf(name, 32, "driver %02x", tag); }
    int32_t GetDriverVersion() override { return tag; }
    void GetErrorMessage(char text[124]) override { std::snprintf(text, 124, "refused"); }
    int32_t Start() override { return 0; }
    int32_t Stop() override { return 0; }
    int32_t GetChannels(int32_t *in, int32_t *out) override {
        *in = 2;
        *out = 8;
        return 0;
    }
    int32_t GetBufferSize(int32_t *a, int32_t *b, int32_t *c, int32_t *d) override {
        *a = 64;
        *b = 2048;
        *c = 512;
        *d = 64;
        return 0;
    }
    int32_t GetSampleRate(double *rate) override {
        *rate = 48000.0;
        return 0;
    }
    int32_t GetSamplePosition(int64_t *s, int64_t *t) override {
        *s = *t = 0;
        return 0;
    }
    int32_t GetChannelInfo(AsioChannelInfo *) override { return 0; }
    int32_t CreateBuffers(AsioBufferInfo *, int32_t, int32_t, const AsioCallbacks *) override { return 0; }
    int32_t DisposeBuffers() override { return 0; }
    int32_t OutputReady() override { return 0; }
    void Release() override {
        --s_live;
        delete this;
    }
    uint8_t tag;
};

const Registration *ByKey(const char *key) {
    for (const Registration &r : kRegistry)
        if (std::strcmp(r.key, key) == 0)
            return &r;
    return nullptr;
}

// The lambdas are matched to the fields of AsioPlatform by position. driverKey and classKey have
// the same signature, so swapping them would still compile.
const AsioPlatform kFake = {
    [](int32_t i, char *name, size_t cap) {
        if (i >= kCount)
            return false;
        std::snprintf(name, cap, "%s", kRegistry[i].key);
        return true;
    },
    [](const char *key, const char *value, char *out, size_t cap) {
        const Registration *r = ByKey(key);
        const char *v = !r ? nullptr : std::strcmp(value, "clsid") == 0 ? r->classId : r->description;
        if (!v)
            return false;
        std::snprintf(out, cap, "%s", v);
        return true;
    },
    // The class registry holds lower-case identifiers of those with a server key.
    [](int32_t i, char *name, size_t cap) {
        if (i >= kCount)
            return false;
        // A row without a class or server gives a filler, because false would end the enumeration
        // and hide the rows after it. Beta at index 1 would otherwise hide Delta.
        std::string id = kRegistry[i].classId && kRegistry[i].server ? kRegistry[i].classId : "{none}";
        for (char &c : id)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        std::snprintf(name, cap, "%s", id.c_str());
        return true;
    },
    [](const char *classKey, char *path, size_t cap) {
        for (const Registration &r : kRegistry) {
            if (!r.classId || !r.server)
                continue;
            // Lowered like the names above, since FindLibrary passes on its lowered key.
            std::string id = r.classId;
            for (char &c : id)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (id == classKey) {
                std::snprintf(path, cap, "%s", r.server);
                return true;
            }
        }
        return false;
    },
    [](const char *path) {
        for (const Registration &r : kRegistry)
            if (r.server && std::strcmp(r.server, path) == 0)
                return r.fileThere;
        return false;
    },
    [](const uint8_t id[16], CAsioDriver **out) -> int32_t {
        // The first byte of the identifier's first part tells the driver.
        for (const Registration &r : kRegistry) {
            uint8_t parsed[16];
            // Parses the row's text again and compares all 16 bytes, so the conversion made when
            // the list was built is checked too.
            if (r.classId && AsioParseClassId(r.classId, parsed) && std::memcmp(parsed, id, 16) == 0) {
                if (!r.creates)
                    return -7;
                *out = new FakeDriver(id[3]);
                return 0;
            }
        }
        return -8;
    },
};

class AsioListTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_live = 0;
        AsioSetPlatform(&kFake);
        ASSERT_EQ(AsioDriverListCreate(&list), 0);
    }
    void TearDown() override {
        // The host lets go first, then the list releases its drivers while the fake table is still
        // set; only then can the live count be checked.
        AsioHostExit();
        AsioDriverListDestroy(&list);
        AsioSetPlatform(nullptr);
        EXPECT_EQ(s_live, 0);
    }
    AsioDriverList list{};
};

TEST_F(AsioListTest, ListsCompleteRegistrationsInOrder) {
    struct Row {
        int32_t index;
        int32_t capacity;
        const char *name;
    };
    // With capacity 32 the name keeps 28 characters, followed by three dots and the closing zero;
    // 64 is enough for all of it.
    const Row rows[] = {
        {0, 128, "Alpha Card"},
        {1, 128, "Delta"},  // no description: the key's own name
        {2, 32, "A driver name of exactly for..."},
        {2, 64, "A driver name of exactly forty characters"},
        {3, 128, "Broken Card"},
    };
    EXPECT_EQ(AsioDriverListCount(&list), 4);
    for (const Row &r : rows) {
        char name[128];
        ASSERT_EQ(AsioDriverListName(&list, r.index, name, r.capacity), 0);
        EXPECT_STREQ(name, r.name) << r.index;
    }
    char name[8];
    EXPECT_EQ(AsioDriverListName(&list, 4, name, 8), ASIO_LIST_NO_SUCH_DRIVER);
    EXPECT_EQ(AsioDriverListName(&list, 0, nullptr, 8), ASIO_LIST_NULL_ARGUMENT);
}

TEST_F(AsioListTest, AFailedLoadBringsBackTheDriverBefore) {
    ASSERT_TRUE(AsioDriverListLoad(&list, "Alpha Card"));
    char current[32];
    ASSERT_TRUE(AsioDriverListCurrentName(&list, current));
    EXPECT_STREQ(current, "Alpha Card");
    CAsioDriver *again = nullptr;
    // The load already opened entry 0, and an entry holds one object at a time.
    EXPECT_EQ(AsioDriverListOpen(&list, 0, &again), ASIO_LIST_ALREADY_LOADED);

    // Broken is listed, but its creation is refused. By then Alpha has been dropped, so the load
    // opens index 0 again and still returns false.
    EXPECT_FALSE(AsioDriverListLoad(&list, "Broken Card"));
    ASSERT_TRUE(AsioDriverListCurrentName(&list, current));
    EXPECT_STREQ(current, "Alpha Card");
    ASSERT_NE(AsioHostCurrent(), nullptr);
    // The first Alpha object was released and a second one made, so exactly one is alive.
    EXPECT_EQ(s_live, 1);

    AsioDriverInfo info{};
    // The restored object is new, so this is its first Init.
    ASSERT_EQ(AsioHostInit(&info), 0);
    EXPECT_STREQ(info.name, "driver 11");
    EXPECT_STREQ(info.errorMessage, "No ASIO Driver Error");
    EXPECT_EQ(info.driverVersion, 0x11);

    // An unknown name is turned down before anything is dropped, so Alpha stays loaded.
    EXPECT_FALSE(AsioDriverListLoad(&list, "Nobody"));
    // A driver whose init refuses leaves no current driver.
    ASSERT_TRUE(AsioDriverListLoad(&list, "A driver name of exactly for..."));
    // The cut name was found by the second pass of the load, and tag 0x55 makes Init return false.
    EXPECT_EQ(AsioHostInit(&info), ASIO_ERROR_NO_DRIVER);
    EXPECT_STREQ(info.errorMessage, "refused");
    // The list still holds the object, which is released when TearDown destroys the list.
    EXPECT_EQ(AsioHostCurrent(), nullptr);
}

TEST_F(AsioListTest, HostWithoutADriverAnswersWithoutOne) {
    AsioHostExit();
    // Nonzero starts, so the zero sums below show that the values were overwritten.
    int32_t a = 9, b = 9, c = 9, d = 9;
    EXPECT_EQ(AsioHostGetChannels(&a, &b), ASIO_ERROR_NO_DRIVER);
    EXPECT_EQ(a + b, 0);
    EXPECT_EQ(AsioHostGetBufferSize(&a, &b, &c, &d), ASIO_ERROR_NO_DRIVER);
    EXPECT_EQ(a + b + c + d, 0);
    AsioChannelInfo info{};
    EXPECT_EQ(AsioHostGetChannelInfo(&info), ASIO_ERROR_NO_DRIVER);
    EXPECT_EQ(info.channel, -1);
    EXPECT_STREQ(info.name, "None");
    AsioBufferInfo buffers[2];
    // One pointer of each slot, in different elements, is enough to show that the loop reaches
    // both; the other two start unset.
    buffers[0].buffers[0] = buffers[1].buffers[1] = &a;
    EXPECT_EQ(AsioHostCreateBuffers(buffers, 2, 64, nullptr), ASIO_ERROR_NO_DRIVER);
    EXPECT_EQ(buffers[0].buffers[0], nullptr);
    EXPECT_EQ(buffers[1].buffers[1], nullptr);
    double rate = 0;
    EXPECT_EQ(AsioHostGetSampleRate(&rate), ASIO_ERROR_NO_DRIVER);
    EXPECT_EQ(AsioHostStart(), ASIO_ERROR_NO_DRIVER);
    EXPECT_EQ(AsioHostOutputReady(), ASIO_ERROR_NO_DRIVER);
    AsioDriverInfo driver{};
    EXPECT_EQ(AsioHostInit(&driver), ASIO_ERROR_NO_DRIVER);
    EXPECT_STREQ(driver.name, "No ASIO Driver");
}

TEST(AsioClassId, ParsesTheBracedForm) {
    struct Case {
        const char *text;
        bool ok;
        uint8_t first;
        uint8_t last;
    };
    // The first part is little-endian, so byte 0 comes from its last pair, 44. The G case fails in
    // the fourth pair, after three were read, and must still give zeros.
    const Case cases[] = {
        {"{11223344-5566-7788-99AA-BBCCDDEEFF00}", true, 0x44, 0x00},
        {"{11223344-5566-7788-99aa-bbccddeeff01}", true, 0x44, 0x01},
        {"11223344-5566-7788-99AA-BBCCDDEEFF00", false, 0, 0},
        {"{1122334G-5566-7788-99AA-BBCCDDEEFF00}", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        uint8_t id[16];
        // A fill that is not zero, so a failed parse passes only if it cleared the output itself.
        std::memset(id, 0xEE, sizeof(id));
        EXPECT_EQ(AsioParseClassId(c.text, id), c.ok) << c.text;
        EXPECT_EQ(id[0], c.first) << c.text;
        EXPECT_EQ(id[15], c.last) << c.text;
    }
}

}  // namespace
