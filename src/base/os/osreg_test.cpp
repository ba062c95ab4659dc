/*
 * Exercises the registry wrappers and the layer below them on real hive folders, then the
 * clipboard and the stack-overflow check. The fixture gives each registry test an empty root of
 * its own through KS_REGISTRY_ROOT, and OsRegReset makes the hive code read that variable again.
 * Some tests go around the API and write into the hive folders directly, to plant a ReadOnly
 * marker or damaged lines, so they depend on the on-disk layout. Handles are closed by the test
 * that opened them.
 */
#include "base/os/osreg.h"

#include "base/os/osreghive.h"
#include "base/os/osshell.h"
#include "base/os/osshellsdl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class OsRegTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ksregXXXXXX";
        root = mkdtemp(tmpl);
        setenv("KS_REGISTRY_ROOT", root.c_str(), 1);
        // Has to follow setenv: the root is cached on first use, and an earlier test may have left
        // its own folder there.
        OsRegReset();
    }
    void TearDown() override {
        std::filesystem::remove_all(root);
        unsetenv("KS_REGISTRY_ROOT");
        // Drops the cached root, which now names a deleted folder.
        OsRegReset();
    }
    // The marker works by existing; its content is not read. It can be planted before or after the
    // hive has keys.
    void MakeMachineReadOnly() {
        std::filesystem::create_directories(root + "/machine");
        FILE *f = fopen((root + "/machine/ReadOnly").c_str(), "w");
        fclose(f);
    }
    std::string root;
};

TEST_F(OsRegTest, ValuesKeepTheirTypesAndCutLongStrings) {
    HOsRegKey key = OsRegCreateKey(OsRegUser(), u"Software\\Morvayne\\Kestrune", OS_REG_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(OsRegSetString(key, u"Path", u"/opt/ks/Ks"));
    EXPECT_TRUE(OsRegSetDword(key, u"Territory", 7));
    // Tab, newline and backslash are the characters that structure the values file, so this passes
    // only if escaping reverses exactly.
    EXPECT_TRUE(OsRegSetString(key, u"Multi", u"tab\there\nline\\end"));
    OsRegCloseKey(key);

    // Key and value names ignore case.
    key = OsRegOpenKey(OsRegUser(), u"software/MORVAYNE/kestrune", OS_REG_READ);
    ASSERT_NE(key, nullptr);
    char16_t buf[64];
    OsRegGetString(key, u"path", 64, buf);
    EXPECT_EQ(std::u16string(buf), u"/opt/ks/Ks");
    OsRegGetString(key, u"Multi", 64, buf);
    EXPECT_EQ(std::u16string(buf), u"tab\there\nline\\end");
    // Five characters of room keep "/opt" and the terminator.
    OsRegGetString(key, u"Path", 5, buf);
    EXPECT_EQ(std::u16string(buf), u"/opt");

    // A value that no case stores, so a call that leaves v alone would be noticed.
    uint32_t v = 99;
    EXPECT_TRUE(OsRegGetDword(key, u"Territory", &v));
    EXPECT_EQ(v, 7u);
    // Wrong types read as empty / zero.
    OsRegGetString(key, u"Territory", 64, buf);
    EXPECT_EQ(buf[0], 0);
    v = 99;
    EXPECT_FALSE(OsRegGetDword(key, u"Path", &v));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(OsRegGetDword(key, u"Missing", &v));
    OsRegCloseKey(key);

    // A null key does nothing and leaves a DWORD untouched.
    v = 42;
    // Unlike the missing value above, a null key must not zero the caller's number.
    EXPECT_FALSE(OsRegGetDword(nullptr, u"Territory", &v));
    EXPECT_EQ(v, 42u);
    buf[0] = u'x';
    OsRegGetString(nullptr, u"Path", 64, buf);
    EXPECT_EQ(buf[0], 0);
    EXPECT_FALSE(OsRegSetString(nullptr, u"Path", u"x"));
    EXPECT_EQ(OsRegOpenKey(OsRegUser(), u"Software\\Nothing", OS_REG_READ), nullptr);
}

TEST_F(OsRegTest, DeletingValuesAndKeys) {
    HOsRegKey key = OsRegCreateKey(OsRegUser(), u"A\\B\\C", OS_REG_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    OsRegSetString(key, u"X", u"1");
    EXPECT_TRUE(OsRegDeleteValue(key, u"x"));
    EXPECT_FALSE(OsRegDeleteValue(key, u"x"));
    // Leaves a values file in C, which the deletion of C below has to remove before the folder can
    // go.
    OsRegSetString(key, u"Y", u"2");
    OsRegCloseKey(key);

    EXPECT_FALSE(OsRegDeleteKey(OsRegUser(), u"A\\B"));  // still has C
    EXPECT_TRUE(OsRegDeleteKey(OsRegUser(), u"A\\B\\C"));  // values go with it
    EXPECT_EQ(OsRegOpenKey(OsRegUser(), u"A\\B\\C", OS_REG_READ), nullptr);
    // Works now because C, the sub-key that blocked it above, is gone.
    EXPECT_TRUE(OsRegDeleteKey(OsRegUser(), u"A\\B"));
    EXPECT_FALSE(OsRegDeleteKey(nullptr, u"A"));
    // Names cannot climb out of the hive.
    EXPECT_EQ(OsRegCreateKey(OsRegUser(), u"..\\..\\etc", OS_REG_ALL_ACCESS), nullptr);
}

TEST_F(OsRegTest, ReadOnlyMachineHiveFallsBackToUser) {
    // Both hives are filled while still writable, with different texts, so the result shows which
    // hive answered.
    HOsRegKey m = OsRegCreateKey(OsRegMachine(), u"Software\\Kestrune", OS_REG_ALL_ACCESS);
    ASSERT_NE(m, nullptr);
    OsRegSetString(m, u"MusicPath", u"/machine/music");
    OsRegCloseKey(m);
    HOsRegKey u = OsRegCreateKey(OsRegUser(), u"Software\\Kestrune", OS_REG_ALL_ACCESS);
    OsRegSetString(u, u"MusicPath", u"/user/music");
    OsRegCloseKey(u);

    char16_t buf[64];
    OsRegGetProgramString(u"Kestrune", u"MusicPath", buf, 64);
    EXPECT_EQ(std::u16string(buf), u"/machine/music");

    MakeMachineReadOnly();
    EXPECT_EQ(OsRegCreateKey(OsRegMachine(), u"Software\\Other", OS_REG_ALL_ACCESS), nullptr);
    // The key exists, so it is the request for more than read access that is refused.
    EXPECT_EQ(OsRegOpenKey(OsRegMachine(), u"Software\\Kestrune", OS_REG_ALL_ACCESS), nullptr);
    m = OsRegOpenKey(OsRegMachine(), u"Software\\Kestrune", OS_REG_READ);
    ASSERT_NE(m, nullptr);
    // Reading through this handle is allowed, but the write is refused because the hive is
    // read-only.
    EXPECT_FALSE(OsRegSetString(m, u"MusicPath", u"x"));
    OsRegCloseKey(m);
    EXPECT_FALSE(OsRegDeleteKey(OsRegMachine(), u"Software\\Kestrune"));

    // Removes the machine value together with the marker; planting the marker again leaves a
    // read-only hive without the key, so the lookup has to go on to the user hive.
    std::filesystem::remove_all(root + "/machine");
    MakeMachineReadOnly();
    OsRegGetProgramString(u"Kestrune", u"MusicPath", buf, 64);
    EXPECT_EQ(std::u16string(buf), u"/user/music");
    OsRegGetProgramString(u"Nothing", u"MusicPath", buf, 64);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(OsRegTest, DamagedValueLinesAreSkipped) {
    HOsRegKey key = OsRegCreateKey(OsRegUser(), u"K", OS_REG_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    // The folder is "k" although the key was created as "K", because key names are folded to lower
    // case on disk.
    FILE *f = fopen((root + "/user/k/values").c_str(), "wb");
    // One bad line of each sort surrounds a good one: no tabs, a number above 32 bits, a number
    // with trailing text, and a last line with a single tab and no newline.
    fputs("garbage\ndword\tBig\t99999999999\ndword\tNeg\t-1x\nsz\tGood\tyes\nsz\tNoEnd", f);
    fclose(f);
    char16_t buf[16];
    OsRegGetString(key, u"Good", 16, buf);
    EXPECT_EQ(std::u16string(buf), u"yes");
    uint32_t v = 5;
    EXPECT_FALSE(OsRegGetDword(key, u"Big", &v));
    EXPECT_FALSE(OsRegGetDword(key, u"Neg", &v));
    OsRegCloseKey(key);
}

TEST_F(OsRegTest, LayerReportsDispositionSizesAndErrors) {
    HOsRegKey key = nullptr;
    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(OsRegUser(), u"Software\\K", 0, OS_REG_ALL_ACCESS, &key, &disposition),
              OS_REG_SUCCESS);
    EXPECT_EQ(disposition, OS_REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The other spelling must reach the same key, which the disposition shows as already existing.
    ASSERT_EQ(RegCreateKeyEx(OsRegUser(), u"software\\k", 0, OS_REG_ALL_ACCESS, &key, &disposition),
              OS_REG_SUCCESS);
    EXPECT_EQ(disposition, OS_REG_OPENED_EXISTING_KEY);

    // "ab" as little-endian 16-bit units with a terminator, 6 bytes in all.
    const uint8_t text[] = {'a', 0, 'b', 0, 0, 0};
    ASSERT_EQ(RegSetValueEx(key, u"S", OS_REG_SZ, text, sizeof(text)), OS_REG_SUCCESS);
    uint32_t type = 0, bytes = 0;
    EXPECT_EQ(RegQueryValueEx(key, u"S", &type, nullptr, &bytes), OS_REG_SUCCESS);
    EXPECT_EQ(type, OS_REG_SZ);
    EXPECT_EQ(bytes, 6u);
    uint8_t small[4];
    bytes = sizeof(small);
    // Four bytes of room cannot take six, and the call reports that instead of cutting the value.
    EXPECT_EQ(RegQueryValueEx(key, u"S", &type, small, &bytes), OS_REG_ERROR_MORE_DATA);
    EXPECT_EQ(RegQueryValueEx(key, u"Missing", &type, nullptr, &bytes), OS_REG_ERROR_FILE_NOT_FOUND);
    const uint8_t three[3] = {1, 2, 3};
    // A DWORD has to be exactly four bytes.
    EXPECT_NE(RegSetValueEx(key, u"D", OS_REG_DWORD, three, 3), OS_REG_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, u"S"), OS_REG_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, u"S"), OS_REG_ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // The disposition pointer may be null.
    ASSERT_EQ(RegCreateKeyEx(OsRegUser(), u"Software\\K\\Sub", 0, OS_REG_ALL_ACCESS, &key, nullptr),
              OS_REG_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKey(OsRegUser(), u"Software\\K"), OS_REG_ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(OsRegUser(), u"Software\\K\\Sub"), OS_REG_SUCCESS);
    // key still holds the closed handle here, so the null check after it proves that a failed open
    // clears the result.
    EXPECT_EQ(RegOpenKeyEx(OsRegUser(), u"Software\\K\\Sub", 0, OS_REG_READ, &key),
              OS_REG_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
}

TEST(OsClipboard, RoundTripAndBound) {
    if (!OsSdlVideo())
        GTEST_SKIP() << "no SDL video";
    OsClipboardSetText(u"Kestrune \u00e9t\u00e9");
    char16_t buf[32];
    // Nine characters up to the space and three after it; the count is in 16-bit units, not UTF-8
    // bytes, which would be 14.
    EXPECT_EQ(OsClipboardGetText(32, buf), 12u);
    EXPECT_EQ(std::u16string(buf), u"Kestrune \u00e9t\u00e9");
    EXPECT_EQ(OsClipboardGetText(4, buf), 3u);
    EXPECT_EQ(std::u16string(buf), u"Kes");
    // Room for the terminator alone gives an empty text and a count of 0.
    EXPECT_EQ(OsClipboardGetText(1, buf), 0u);
    EXPECT_EQ(buf[0], 0);
}

TEST(OsStackGuard, OnlyStackOverflowIsHandled) {
    EXPECT_EQ(OsResetStackGuard(0xC00000FDu), 1);
    // 0xC0000005, an access violation, stands for the codes that are not handled.
    EXPECT_EQ(OsResetStackGuard(0xC0000005u), 0);
}

}  // namespace
