// The component-object calls on the system's ole32: per-thread initialisation
// as the library counts it, identifiers parsed by the system, and the
// system's answers for an uninitialised thread and an unknown class.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Sono/win32/src/sono_com.h"

namespace {

TEST(SonoComWindows, TheSystemsCallsWithTheLibrarysCounts) {
    uint8_t id[16];
    ASSERT_EQ(CLSIDFromString(u"{12345678-9ABC-DEF0-0102-030405060708}", id), SONO_COM_S_OK);
    EXPECT_EQ(id[0], 0x78);  // little-endian first part
    EXPECT_EQ(id[4], 0xBC);
    EXPECT_EQ(id[15], 0x08);
    uint8_t bad[16];
    for (const char16_t *text : {u"{12345678-9ABC-DEF0-0102-03040506070G}", static_cast<const char16_t *>(nullptr)}) {
        std::memset(bad, 0xFF, sizeof(bad));
        EXPECT_EQ(CLSIDFromString(text, bad), SONO_COM_E_INVALIDARG);
        EXPECT_EQ(bad[0], 0);
    }
    // A thread of its own starts uninitialised.
    std::thread([&] {
        void *object = reinterpret_cast<void *>(1);
        EXPECT_EQ(SonoComInitCount(), 0);
        EXPECT_EQ(CoCreateInstance(id, nullptr, SONO_COM_INPROC_SERVER, id, &object), SONO_COM_E_NOTINITIALISED);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(CoInitialize(nullptr), SONO_COM_S_OK);
        EXPECT_EQ(CoInitialize(nullptr), SONO_COM_S_FALSE);
        EXPECT_EQ(SonoComInitCount(), 2);
        EXPECT_EQ(CoCreateInstance(id, nullptr, SONO_COM_INPROC_SERVER, id, &object), SONO_COM_E_NOTREGISTERED);
        CoUninitialize();
        CoUninitialize();
        CoUninitialize();  // one too many: not passed on
        EXPECT_EQ(SonoComInitCount(), 0);
    }).join();
    CoTaskMemFree(nullptr);
}

}  // namespace
