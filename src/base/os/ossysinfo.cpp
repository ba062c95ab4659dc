/*
 * Gathers a description of the machine and maps the user's locale to numbers for language, code
 * page and country. SysInfoGet fills a record from CPUID, sysconf, sysinfo, /proc and /sys, and
 * adds the sound and video values that the two setters left in file-level variables, so the
 * setters have to run first for their values to show up. SysInfoWrite and SysInfoRead carry the
 * record to and from a fixed little-endian layout and must agree on its offsets. The locale
 * functions share SplitLocale. OsSetFpuPrecision stands apart and changes the x87 state of the
 * calling thread.
 */
#include "base/os/ossysinfo.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exetime.h"

#include <cpuid.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <x86intrin.h>

namespace {

char s_soundName[24];
char s_soundText[16];
uint32_t s_soundNumbers;
uint32_t s_videoMemoryMb;

// The user's locale as the C library would take it for messages.
const char *UserLocale() {
    // Same order of precedence as the C library; a variable that is set but empty is passed over.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

// Splits "ll_RR.codeset@mod" into language and region (lower/upper case kept).
void SplitLocale(const char *locale, char lang[8], char region[8]) {
    // The buffers hold seven characters and a terminator, longer parts being cut. de_DE.UTF-8
    // gives de and DE; zh-Hant-TW gives zh and HANT, since the region ends at the next separator.
    lang[0] = region[0] = 0;
    if (!locale)
        return;
    size_t i = 0, n = 0;
    while (locale[i] && locale[i] != '_' && locale[i] != '-' && locale[i] != '.' && locale[i] != '@') {
        if (n < 7)
            lang[n++] = char(locale[i] | 0x20);
        ++i;
    }
    lang[n] = 0;
    n = 0;
    if (locale[i] == '_' || locale[i] == '-') {
        ++i;
        while (locale[i] && locale[i] != '.' && locale[i] != '@' && locale[i] != '_' && locale[i] != '-') {
            if (n < 7)
                region[n++] = char(locale[i] & ~0x20);
            ++i;
        }
    }
    region[n] = 0;
}

bool IsTraditionalChinese(const char *region) {
    return !strcmp(region, "TW") || !strcmp(region, "HK") || !strcmp(region, "MO") || !strcmp(region, "HANT");
}

bool IsSimplifiedChinese(const char *region) {
    return !strcmp(region, "CN") || !strcmp(region, "SG") || !strcmp(region, "HANS");
}

void CopyField(char *dst, size_t size, const char *src) {
    // Clearing the whole field first leaves no bytes of an earlier, longer name, and the copy
    // stops one short so a terminator remains.
    memset(dst, 0, size);
    if (src)
        strncpy(dst, src, size - 1);
}

void PutLe16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint16_t GetLe16(const uint8_t *p) {
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t GetLe32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void ReadProcessor(SysInfoRecord *record) {
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return;
    unsigned maxLeaf = a;
    // The vendor text comes in the order EBX, EDX, ECX and fills 12 bytes without a terminator,
    // hence the memcmp below.
    memcpy(record->cpuVendor + 0, &b, 4);
    memcpy(record->cpuVendor + 4, &d, 4);
    memcpy(record->cpuVendor + 8, &c, 4);
    uint16_t flags = 0;
    if (maxLeaf >= 1) {
        __cpuid(1, a, b, c, d);
        // Stepping, model and family in four bits each; the extended fields are dropped, so
        // 0x906EA is kept as 0x6EA.
        record->cpuSignature = uint16_t(a & 0xFFF);
        if (d & (1u << 15)) flags |= SYSINFO_CPU_CMOV;
        if (c & (1u << 7)) flags |= SYSINFO_CPU_ECX7;
        if (d & (1u << 28)) flags |= SYSINFO_CPU_HTT;
        if (d & (1u << 23)) flags |= SYSINFO_CPU_MMX;
        if (d & (1u << 18)) flags |= SYSINFO_CPU_PSN;
        if (d & (1u << 25)) flags |= SYSINFO_CPU_SSE;
        if (d & (1u << 26)) flags |= SYSINFO_CPU_SSE2;
        if (c & (1u << 0)) flags |= SYSINFO_CPU_SSE3;
        if (d & (1u << 4)) flags |= SYSINFO_CPU_TSC;
    }
    if (!memcmp(record->cpuVendor, "AuthenticAMD", 12) && __get_cpuid(0x80000000, &a, &b, &c, &d) &&
        a >= 0x80000001) {
        __cpuid(0x80000001, a, b, c, d);
        if (d & (1u << 31))
            flags |= SYSINFO_CPU_3DNOW;
    }
    record->cpuFlags = flags;
}

uint16_t MeasureSpeed() {
    // Waits for the clock to tick over so the timed span starts at the edge of a millisecond.
    uint32_t start = ExeTimeGetMs();
    while (ExeTimeGetMs() == start) {
    }
    start = ExeTimeGetMs();
    uint64_t c0 = __rdtsc();
    uint32_t t;
    while ((t = ExeTimeGetMs() - start) < 100) {
    }
    uint64_t c1 = __rdtsc();
    // Cycles over 1000 t is megahertz; the added 100 t lifts a fraction of 0.9 or more to the next
    // whole number. 239,990,000 cycles in 100 ms make 2400 rather than 2399.
    return uint16_t((c1 - c0 + 100ull * t) / (1000ull * t));
}

uint32_t ReadHexFile(const char *path) {
    FILE *f = fopen(path, "r");
    if (!f)
        return 0;
    unsigned value = 0;
    if (fscanf(f, "%x", &value) != 1)
        value = 0;
    fclose(f);
    return value;
}

uint32_t ReadOpticalFlags() {
    FILE *f = fopen("/proc/sys/dev/cdrom/info", "r");
    if (!f)
        return SYSINFO_NO_OPTICAL_ANSWER;
    char line[512];
    bool answered = false, dvd = false;
    while (fgets(line, sizeof(line), f)) {
        // Drive names such as sr0 follow the label, so a line without an s after it lists no drive
        // and does not count as an answer.
        if (!strncmp(line, "drive name:", 11) && strchr(line + 11, 's'))
            answered = true;
        if (!strncmp(line, "Can read DVD:", 13) && strchr(line + 13, '1'))
            dvd = true;
    }
    fclose(f);
    if (dvd)
        return SYSINFO_DVD_FOUND;
    return answered ? 0 : SYSINFO_NO_OPTICAL_ANSWER;
}

}  // namespace

void SysInfoGet(SysInfoRecord *record) {
    ASSERT(record);
    memset(record, 0, sizeof(*record));
    record->version = SYSINFO_VERSION;
    record->size = SYSINFO_RECORD_BYTES;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // The field is one byte, so more than 255 processors are reported as 255 and a -1 from sysconf
    // as 0.
    record->processors = uint8_t(cpus > 255 ? 255 : cpus < 0 ? 0 : cpus);
    ReadProcessor(record);
    // ReadProcessor must have run by now, as it sets the flag. Without a time stamp counter the
    // speed stays 0; with one, the measurement spins for at least 100 ms.
    if (record->cpuFlags & SYSINFO_CPU_TSC)
        record->cpuMhz = MeasureSpeed();
    // Version gates in the client take their modern branch from 6.1.
    record->osMajor = 6;
    record->osMinor = 1;
    struct sysinfo si{};
    if (!sysinfo(&si)) {
        uint64_t bytes = uint64_t(si.totalram) * si.mem_unit;
        // Adding half a megabyte rounds to the nearest one; the 16-bit field then caps at 65535.
        uint64_t mb = (bytes + 0x80000) >> 20;
        record->memoryMb = uint16_t(mb > 0xFFFF ? 0xFFFF : mb);
    }
    record->systemFlags = SYSINFO_NET_UNKNOWN | ReadOpticalFlags();
    record->gpuVendorId = ReadHexFile("/sys/class/drm/card0/device/vendor");
    record->gpuDeviceId = ReadHexFile("/sys/class/drm/card0/device/device");
    record->videoMemoryMb = uint16_t(s_videoMemoryMb > 0xFFFF ? 0xFFFF : s_videoMemoryMb);
    record->dxLevel = SYSINFO_DX_LEVEL_9;
    memcpy(record->soundName, s_soundName, sizeof(s_soundName));
    memcpy(record->soundText, s_soundText, sizeof(s_soundText));
    record->soundNumbers = s_soundNumbers;
}

void SysInfoWrite(const SysInfoRecord &r, uint8_t out[SYSINFO_RECORD_BYTES]) {
    // Clearing first gives the gaps at bytes 1 and 5 a fixed value of zero.
    memset(out, 0, SYSINFO_RECORD_BYTES);
    out[0] = r.version;
    PutLe16(out + 2, r.size);
    out[4] = r.processors;
    PutLe16(out + 6, r.cpuFlags);
    PutLe16(out + 8, r.cpuMhz);
    PutLe16(out + 10, r.cpuSignature);
    memcpy(out + 12, r.cpuVendor, 12);
    out[24] = r.osMajor;
    out[25] = r.osMinor;
    PutLe16(out + 26, r.memoryMb);
    PutLe32(out + 28, r.systemFlags);
    PutLe32(out + 32, r.gpuDeviceId);
    PutLe32(out + 36, r.gpuDriverBuild);
    PutLe32(out + 40, r.gpuVendorId);
    PutLe16(out + 44, r.videoMemoryMb);
    PutLe16(out + 46, r.dxLevel);
    memcpy(out + 48, r.soundName, 24);
    // The name is cut at 23 characters so that a reader finds a terminator whatever the record
    // held.
    out[48 + 23] = 0;
    memcpy(out + 72, r.soundText, 16);
    out[72 + 15] = 0;
    PutLe32(out + 88, r.soundNumbers);
}

bool SysInfoRead(const uint8_t *b, uint32_t count, SysInfoRecord *r) {
    if (!b || !r || count < SYSINFO_RECORD_BYTES)
        return false;
    memset(r, 0, sizeof(*r));
    r->version = b[0];
    r->size = GetLe16(b + 2);
    r->processors = b[4];
    r->cpuFlags = GetLe16(b + 6);
    r->cpuMhz = GetLe16(b + 8);
    r->cpuSignature = GetLe16(b + 10);
    memcpy(r->cpuVendor, b + 12, 12);
    r->osMajor = b[24];
    r->osMinor = b[25];
    r->memoryMb = GetLe16(b + 26);
    r->systemFlags = GetLe32(b + 28);
    r->gpuDeviceId = GetLe32(b + 32);
    r->gpuDriverBuild = GetLe32(b + 36);
    r->gpuVendorId = GetLe32(b + 40);
    r->videoMemoryMb = GetLe16(b + 44);
    r->dxLevel = GetLe16(b + 46);
    memcpy(r->soundName, b + 48, 24);
    r->soundName[23] = 0;
    memcpy(r->soundText, b + 72, 16);
    r->soundText[15] = 0;
    r->soundNumbers = GetLe32(b + 88);
    // The record is filled even when this gives false, so the caller has to test the result before
    // using it.
    return r->size == SYSINFO_RECORD_BYTES;
}

void SysInfoSetSoundDevice(const char *name, const char *text, uint32_t second, uint32_t third, uint32_t first) {
    CopyField(s_soundName, sizeof(s_soundName), name);
    CopyField(s_soundText, sizeof(s_soundText), text);
    // Packs first from bit 0, second from bit 4 and third from bit 16: first 1, second 2 and third
    // 3 give 0x30021. Nothing is masked, so first must stay below 16 and second below 4096 to keep
    // the parts separate.
    s_soundNumbers = first | ((second | third << 12) << 4);
}

void SysInfoSetVideoMemory(uint32_t megabytes) {
    s_videoMemoryMb = megabytes;
}

uint32_t SysInfoLangFromLocale(const char *locale) {
    char lang[8], region[8];
    SplitLocale(locale, lang, region);
    struct {
        const char *code;
        uint32_t index;
    } static const s_langs[] = {
        {"ko", 1}, {"fr", 2}, {"de", 3}, {"it", 4}, {"es", 5}, {"ca", 5}, {"eu", 5},
        {"gl", 5}, {"ja", 8}, {"pl", 9}, {"ru", 10},
    };
    for (const auto &entry : s_langs)
        if (!strcmp(lang, entry.code))
            return entry.index;
    // Chinese is decided by region; plain zh, or zh with an unlisted region, falls through to 0,
    // as does a language outside the table.
    if (!strcmp(lang, "zh")) {
        if (IsTraditionalChinese(region))
            return 6;
        if (IsSimplifiedChinese(region))
            return 7;
    }
    return 0;
}

uint32_t SysInfoCodePageFromLocale(const char *locale) {
    char lang[8], region[8];
    SplitLocale(locale, lang, region);
    if (!strcmp(lang, "ja"))
        return 932;
    if (!strcmp(lang, "ko"))
        return 949;
    // Unlike the language index, a plain zh is settled here: it gets the simplified page 936.
    if (!strcmp(lang, "zh"))
        return IsTraditionalChinese(region) ? 950 : 936;
    static const char *const s_centralEurope[] = {"pl", "cs", "sk", "hu", "sl", "hr", "ro", "sq", "bs"};
    for (const char *code : s_centralEurope)
        if (!strcmp(lang, code))
            return 1250;
    static const char *const s_cyrillic[] = {"ru", "uk", "be", "bg", "sr", "mk"};
    for (const char *code : s_cyrillic)
        if (!strcmp(lang, code))
            return 1251;
    static const char *const s_thai[] = {"th"};
    for (const char *code : s_thai)
        if (!strcmp(lang, code))
            return 874;
    return 1252;
}

uint32_t SysInfoCountryCodeFromLocale(const char *locale) {
    char lang[8], region[8];
    SplitLocale(locale, lang, region);
    struct {
        const char *region;
        uint32_t code;
    } static const s_countries[] = {
        {"US", 1}, {"CA", 2}, {"KR", 82}, {"GB", 44}, {"FR", 33}, {"DE", 49}, {"IT", 39},
        {"ES", 34}, {"JP", 81}, {"CN", 86}, {"TW", 886}, {"PL", 48}, {"RU", 7},
    };
    // The region alone decides, so fr_CA gives 2, while en_AU, whose region is not listed, ends at
    // 0.
    for (const auto &entry : s_countries)
        if (!strcmp(region, entry.region))
            return entry.code;
    // A bare "C" locale behaves like a default United States installation.
    if (!region[0] && (!strcmp(lang, "c") || !strcmp(lang, "posix")))
        return 1;
    return 0;
}

int SysInfoCountryGroup(uint32_t countryCode) {
    if (countryCode == 1 || countryCode == 2)
        return 0;
    if (countryCode == 82)
        return 1;
    return -1;
}

uint32_t LangGetUserDefault() {
    return SysInfoLangFromLocale(UserLocale());
}

uint32_t SysInfoGetCodePageIndex() {
    return SysInfoCodePageIndex(SysInfoCodePageFromLocale(UserLocale()));
}

int SysInfoGetCountryGroup() {
    return SysInfoCountryGroup(SysInfoCountryCodeFromLocale(UserLocale()));
}

uint32_t OsSetFpuPrecision(uint32_t precision) {
    ASSERT(precision == OS_FPU_SINGLE || precision == OS_FPU_DOUBLE || precision == OS_FPU_EXTENDED);
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    // Precision control sits in bits 8 and 9 of the x87 control word. From 0x037F the old value is
    // 3, and asking for 2 loads 0x027F with the rounding and exception bits untouched. SSE
    // arithmetic does not follow this setting.
    const uint32_t previous = (control >> 8) & 3u;
    control = uint16_t((control & ~0x300u) | ((precision & 3u) << 8));
    __asm__ volatile("fldcw %0" : : "m"(control));
    return previous;
}
