// The registry and clipboard wrappers on the system's own registry and
// clipboard; every value is read back with the plain Win32 calls.
#include "base/os/osreg.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include "base/os/win32/oswide.h"

namespace {

// A scratch key of this process under HKEY_CURRENT_USER, removed afterwards.
class OsRegWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the key name keeps test programs that run side by side out of each
        // other's values.
        name = u"Software\\KestruneTest\\Reg" + OsU16Decimal(GetCurrentProcessId());
        key = OsRegCreateKey(OsRegUser(), name.c_str(), OS_REG_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
    }
    void TearDown() override {
        // The handle is closed before the tree goes. The shared parent is then removed with
        // RegDeleteKeyW, which fails while it has subkeys, so another running test program keeps
        // its own key.
        OsRegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, OsWide(name.c_str()));
        RegDeleteKeyW(HKEY_CURRENT_USER, OsWide(u"Software\\KestruneTest"));
    }
    std::u16string name;
    HOsRegKey key = nullptr;
};

// Writes through the wrappers and reads with RegGetValueW, so a mistake made the same way in
// writing and reading cannot cancel out.
TEST_F(OsRegWinTest, ValuesReachTheSystemRegistryWithTheirTypes) {
    ASSERT_TRUE(OsRegSetString(key, u"Text", u"Kestrune"));
    ASSERT_TRUE(OsRegSetDword(key, u"Number", 0x12345678u));

    char16_t text[32] = {};
    DWORD type = 0, bytes = sizeof(text);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, OsWide(name.c_str()), OsWide(u"Text"), RRF_RT_ANY, &type, text, &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(bytes, DWORD(2 * 9));  // the terminator is counted
    EXPECT_STREQ(OsWide(text), OsWide(u"Kestrune"));
    DWORD number = 0;
    bytes = sizeof(number);
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, OsWide(name.c_str()), OsWide(u"Number"), RRF_RT_ANY, &type, &number,
                           &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(number, 0x12345678u);

    ASSERT_TRUE(OsRegDeleteValue(key, u"Text"));
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, OsWide(name.c_str()), OsWide(u"Text"), RRF_RT_ANY, nullptr, nullptr,
                           nullptr),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(OsRegWinTest, ReadsCheckTypeAndCutLongStrings) {
    // Eight letters and the terminator take 2 * 9 = 18 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, OsWide(name.c_str()), OsWide(u"Long"), REG_SZ, u"abcdefgh", 18);
    DWORD seven = 7;
    RegSetKeyValueW(HKEY_CURRENT_USER, OsWide(name.c_str()), OsWide(u"Dword"), REG_DWORD, &seven, 4);

    // The filler shows that the terminator was written by the call: a buffer of 5 takes "abcd" and
    // its end, and a value of the wrong type or a missing one leaves an empty string.
    char16_t buf[5] = {u'x', u'x', u'x', u'x', u'x'};
    OsRegGetString(key, u"Long", 5, buf);
    EXPECT_EQ(std::u16string(buf), u"abcd");
    OsRegGetString(key, u"Dword", 5, buf);
    EXPECT_EQ(buf[0], 0);
    OsRegGetString(key, u"Missing", 5, buf);
    EXPECT_EQ(buf[0], 0);

    // Starting from 99 shows that the failing read stored the 0 itself.
    uint32_t value = 99;
    EXPECT_FALSE(OsRegGetDword(key, u"Long", &value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(OsRegGetDword(key, u"Dword", &value));
    EXPECT_EQ(value, 7u);
    value = 99;
    EXPECT_FALSE(OsRegGetDword(nullptr, u"Dword", &value));
    EXPECT_EQ(value, 99u);  // a null key leaves it untouched
}

TEST_F(OsRegWinTest, KeysOpenCreateAndDeleteUnderTheHive) {
    std::u16string sub = name + u"\\Sub";
    // The key must be missing at first, or the creation below would prove nothing.
    EXPECT_EQ(OsRegOpenKey(OsRegUser(), sub.c_str(), OS_REG_READ), nullptr);
    HOsRegKey made = OsRegCreateKey(OsRegUser(), sub.c_str(), OS_REG_ALL_ACCESS);
    ASSERT_NE(made, nullptr);
    OsRegCloseKey(made);
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, OsWide(sub.c_str()), 0, KEY_READ, &raw), ERROR_SUCCESS);
    RegCloseKey(raw);

    // The program string: machine hive first, then the user's.
    OsRegSetString(key, u"Where", u"user");
    char16_t found[16];
    // The name goes in without its "Software\" prefix. The value was written under the user's hive
    // alone, so finding it shows that the search goes on when the machine hive has no such key.
    std::u16string program = name.substr(std::u16string(u"Software\\").size());
    OsRegGetProgramString(program.c_str(), u"Where", found, 16);
    EXPECT_EQ(std::u16string(found), u"user");

    EXPECT_TRUE(OsRegDeleteKey(OsRegUser(), sub.c_str()));
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, OsWide(sub.c_str()), 0, KEY_READ, &raw), ERROR_SUCCESS);
    // Null keys do nothing.
    EXPECT_FALSE(OsRegSetString(nullptr, u"x", u"y"));
    EXPECT_FALSE(OsRegDeleteKey(nullptr, u"x"));
    OsRegCloseKey(nullptr);
}

// This replaces whatever the user had on the clipboard. The text is read with the plain calls
// first, then through the wrapper, which has to cut it to its buffer.
TEST(OsClipboardWinTest, TextGoesThroughTheSystemClipboard) {
    OsClipboardSetText(u"Hello, Kestrune");
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(OsWide(static_cast<const char16_t *>(GlobalLock(data))), OsWide(u"Hello, Kestrune"));
    GlobalUnlock(data);
    CloseClipboard();

    char16_t text[6];
    EXPECT_EQ(OsClipboardGetText(6, text), 5u);
    EXPECT_EQ(std::u16string(text), u"Hello");
    char16_t one[1] = {u'x'};
    // A buffer of one has room for the terminator alone.
    EXPECT_EQ(OsClipboardGetText(1, one), 0u);
    EXPECT_EQ(one[0], 0);
}

// On a thread of its own, which ends right after, so that the armed guard
// never meets the test program's own stack.
TEST(OsStackGuardWinTest, OnlyAStackOverflowArmsANewGuardBelowTheStackPosition) {
    EXPECT_EQ(OsResetStackGuard(0xC0000005u), 0);
    int armed = -1, guardPages = 0;
    std::thread([&] {
        volatile char here = 0;
        armed = OsResetStackGuard(0xC00000FDu);
        SYSTEM_INFO si{};
        GetSystemInfo(&si);
        // The page of a local in the lambda. The call's own frame lies lower and may be on a lower
        // page, so eight pages below are searched instead of expecting the guard right under this
        // one.
        uintptr_t page = reinterpret_cast<uintptr_t>(&here) & ~uintptr_t(si.dwPageSize - 1);
        for (int i = 1; i <= 8; ++i) {
            MEMORY_BASIC_INFORMATION mbi{};
            if (VirtualQuery(reinterpret_cast<void *>(page - i * si.dwPageSize), &mbi, sizeof(mbi)) &&
                mbi.State == MEM_COMMIT && (mbi.Protect & PAGE_GUARD))
                ++guardPages;
        }
    }).join();
    EXPECT_EQ(armed, 1);
    // Two pages is the least the function arms, whatever the thread's guarantee.
    EXPECT_GE(guardPages, 2);
}

}  // namespace
