/*
 * Checks the machine record from its filling through its 92-byte form and back, the locale
 * lookups, and the floating-point precision switch. The record test follows one set of values: the
 * sound device is set first, SysInfoGet picks it up, SysInfoWrite lays it out, and SysInfoRead
 * must restore it. Hardware-dependent fields are only checked for plausible values.
 */
#include "base/os/ossysinfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SysInfo, RecordFieldsAndLayout) {
    SysInfoSetSoundDevice("A very long sound device name that is cut", "text", 0x12, 0x345, 0x6);
    SysInfoRecord r;
    SysInfoGet(&r);
    EXPECT_EQ(r.version, 3);
    EXPECT_EQ(r.size, 92);
    EXPECT_GT(r.processors, 0);
    EXPECT_EQ(r.osMajor, 6);
    EXPECT_EQ(r.osMinor, 1);
    EXPECT_EQ(r.dxLevel, 0x9020);
    EXPECT_GT(r.memoryMb, 0);
    if (r.cpuFlags & SYSINFO_CPU_TSC)
        EXPECT_GT(r.cpuMhz, 0);
    else
        EXPECT_EQ(r.cpuMhz, 0);
    // A drive that answers is never both a DVD and unanswered.
    EXPECT_NE(r.systemFlags & (SYSINFO_DVD_FOUND | SYSINFO_NO_OPTICAL_ANSWER),
              SYSINFO_DVD_FOUND | SYSINFO_NO_OPTICAL_ANSWER);

    // Fixed offsets pin the layout. The version takes byte 0 and byte 1 is zero filler, so the
    // 16-bit size starts at byte 2, low byte first.
    uint8_t bytes[SYSINFO_RECORD_BYTES];
    SysInfoWrite(r, bytes);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 92);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(bytes[24], 6);
    EXPECT_EQ(bytes[46], 0x20);
    EXPECT_EQ(bytes[47], 0x90);
    // The name field holds 24 bytes, so 23 characters survive and byte 71 stays the terminator.
    EXPECT_EQ(memcmp(bytes + 48, "A very long sound devic", 23), 0);
    EXPECT_EQ(bytes[71], 0);
    EXPECT_EQ(memcmp(bytes + 72, "text", 5), 0);
    // First fills the low 4 bits, second starts at bit 4 and third at bit 16: 6, 0x12 and 0x345
    // give 0x3450126.
    uint32_t packed = 0x6 | ((0x12 | 0x345 << 12) << 4);
    EXPECT_EQ(bytes[88] | bytes[89] << 8 | bytes[90] << 16 | uint32_t(bytes[91]) << 24, packed);

    SysInfoRecord back;
    ASSERT_TRUE(SysInfoRead(bytes, sizeof(bytes), &back));
    EXPECT_EQ(back.cpuSignature, r.cpuSignature);
    EXPECT_EQ(memcmp(back.cpuVendor, r.cpuVendor, 12), 0);
    EXPECT_EQ(back.soundNumbers, packed);
    // One byte short of a full record must be refused.
    EXPECT_FALSE(SysInfoRead(bytes, 91, &back));
}

TEST(SysInfo, LocaleAnswers) {
    struct Case {
        const char *locale;
        uint32_t lang, codePageIndex;
        int group;
    } cases[] = {
        {"en_US.UTF-8", 0, 1, 0}, {"C", 0, 1, 0},         {"ko_KR.UTF-8", 1, 2, 1},
        {"fr_CA", 2, 1, 0},       {"de_DE@euro", 3, 1, -1}, {"it_IT", 4, 1, -1},
        {"ca_ES.UTF-8", 5, 1, -1}, {"eu_ES", 5, 1, -1},    {"zh_SG", 7, 4, -1},
        {"zh_CN.GB2312", 7, 4, -1}, {"zh_TW.Big5", 6, 3, -1}, {"zh_HK", 6, 3, -1},
        {"zh", 0, 4, -1},         {"ja_JP", 8, 5, -1},      {"pl_PL", 9, 6, -1},
        {"ru_RU.KOI8-R", 10, 7, -1}, {"en_GB", 0, 1, -1},   {"th_TH", 0, 0, -1},
    };
    // Language and code page are separate answers: plain "zh" gives language 0 but code page index
    // 4.
    for (const Case &c : cases) {
        EXPECT_EQ(SysInfoLangFromLocale(c.locale), c.lang) << c.locale;
        EXPECT_EQ(SysInfoCodePageIndex(SysInfoCodePageFromLocale(c.locale)), c.codePageIndex) << c.locale;
        EXPECT_EQ(SysInfoCountryGroup(SysInfoCountryCodeFromLocale(c.locale)), c.group) << c.locale;
    }
    EXPECT_EQ(SysInfoCountryGroup(2), 0);
    EXPECT_EQ(SysInfoCountryGroup(82), 1);
    EXPECT_EQ(SysInfoCountryGroup(44), -1);
}

// 1 + 2^-30 needs 31 bits of mantissa: single precision rounds it away,
// double and extended keep it.
TEST(SysInfo, FpuPrecisionRoundsLongDoubleArithmetic) {
    const uint32_t original = OsSetFpuPrecision(OS_FPU_EXTENDED);
    struct Case {
        uint32_t precision;
        bool kept;
    };
    for (const Case &c : {Case{OS_FPU_SINGLE, false}, Case{OS_FPU_DOUBLE, true}, Case{OS_FPU_EXTENDED, true}}) {
        const uint32_t before = OsSetFpuPrecision(c.precision);
        // Volatile keeps the sum from being folded at compile time, so it runs at the precision
        // just set.
        volatile long double one = 1.0L, tiny = 0x1p-30L;
        volatile long double sum = one + tiny;
        EXPECT_EQ(sum != one, c.kept) << c.precision;
        // Restores the earlier precision, and the returned value proves that c.precision was in
        // force.
        EXPECT_EQ(OsSetFpuPrecision(before), c.precision);
    }
    OsSetFpuPrecision(original);
}

}  // namespace
