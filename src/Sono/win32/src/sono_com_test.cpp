// The component-object calls over the in-process server hook.
#include <gtest/gtest.h>

#include <cstring>

#include "Sono/win32/src/sono_com.h"

namespace {

// Counts the objects made; its address also stands in for the object, so the test can recognise
// what came back.
int s_made = 0;

// Knows one class, told by its first byte alone, and leaves out untouched when it refuses.
int32_t Server(const uint8_t classId[16], const uint8_t *, void **out) {
    if (classId[0] != 0x78)
        return SONO_COM_E_NOTREGISTERED;
    ++s_made;
    *out = &s_made;
    return SONO_COM_S_OK;
}

TEST(SonoCom, ObjectsNeedAnInitialisedThreadAndARegisteredClass) {
    uint8_t id[16];
    ASSERT_EQ(CLSIDFromString(u"{12345678-9ABC-DEF0-0102-030405060708}", id), SONO_COM_S_OK);
    EXPECT_EQ(id[0], 0x78);  // little-endian first part
    // The second part, 9ABC, is stored as BC 9A from byte 4 on.
    EXPECT_EQ(id[4], 0xBC);
    EXPECT_EQ(id[15], 0x08);
    uint8_t bad[16];
    // In turn: no braces, a digit that is not hexadecimal, one character after the closing brace,
    // and null. The third is 39 characters long, so it still fits the narrow buffer and the parser
    // has to refuse it.
    const char16_t *malformed[] = {u"12345678-9ABC-DEF0-0102-030405060708", u"{12345678-9ABC-DEF0-0102-03040506070G}",
                                   u"{12345678-9ABC-DEF0-0102-030405060708}x", nullptr};
    for (const char16_t *text : malformed) {
        EXPECT_EQ(CLSIDFromString(text, bad), SONO_COM_E_INVALIDARG);
        EXPECT_EQ(bad[0], 0);
    }

    SonoComSetServer(Server);
    // Starts non-null, so the check below proves that a failed call cleared it.
    void *object = reinterpret_cast<void *>(1);
    // The thread may already be initialised; the not-initialised case can only be tested from a
    // count of zero.
    const int before = SonoComInitCount();
    if (before == 0) {
        EXPECT_EQ(CoCreateInstance(id, nullptr, SONO_COM_INPROC_SERVER, id, &object), SONO_COM_E_NOTINITIALISED);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(CoInitialize(nullptr), before == 0 ? SONO_COM_S_OK : SONO_COM_S_FALSE);
    EXPECT_EQ(CoInitialize(nullptr), SONO_COM_S_FALSE);
    s_made = 0;
    ASSERT_EQ(CoCreateInstance(id, nullptr, SONO_COM_INPROC_SERVER, id, &object), SONO_COM_S_OK);
    EXPECT_EQ(object, &s_made);
    EXPECT_EQ(s_made, 1);
    EXPECT_EQ(CoCreateInstance(id, nullptr, 0x4, id, &object), SONO_COM_E_NOTREGISTERED);  // out of process
    // The server is still installed here, so this refusal comes from the server itself and not
    // from the checks before it.
    id[0] = 0;
    EXPECT_EQ(CoCreateInstance(id, nullptr, SONO_COM_INPROC_SERVER, id, &object), SONO_COM_E_NOTREGISTERED);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(SonoComInitCount(), before);
    // The hook is process-wide and would otherwise stay installed for later tests.
    SonoComSetServer(nullptr);
    CoTaskMemFree(nullptr);
}

}  // namespace
