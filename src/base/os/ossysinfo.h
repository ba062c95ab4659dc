// Machine description sent to the login server and printed in crash reports,
// and the locale questions (language, code page, country group).
#pragma once
#include <cstdint>

inline constexpr uint32_t SYSINFO_RECORD_BYTES = 92;
inline constexpr uint8_t SYSINFO_VERSION = 3;

// Processor feature flags.
inline constexpr uint16_t SYSINFO_CPU_3DNOW = 0x1;
inline constexpr uint16_t SYSINFO_CPU_CMOV = 0x2;
inline constexpr uint16_t SYSINFO_CPU_ECX7 = 0x4;
inline constexpr uint16_t SYSINFO_CPU_HTT = 0x8;
inline constexpr uint16_t SYSINFO_CPU_MMX = 0x10;
inline constexpr uint16_t SYSINFO_CPU_PSN = 0x20;
inline constexpr uint16_t SYSINFO_CPU_SSE = 0x40;
inline constexpr uint16_t SYSINFO_CPU_SSE2 = 0x80;
inline constexpr uint16_t SYSINFO_CPU_SSE3 = 0x100;
inline constexpr uint16_t SYSINFO_CPU_TSC = 0x200;

// System flags.
inline constexpr uint32_t SYSINFO_NET_MODEM = 0x1;
inline constexpr uint32_t SYSINFO_NET_UNKNOWN = 0x2;
inline constexpr uint32_t SYSINFO_DVD_FOUND = 0x4;
inline constexpr uint32_t SYSINFO_NO_OPTICAL_ANSWER = 0x8;

inline constexpr uint16_t SYSINFO_DX_LEVEL_9 = 0x9020;

struct SysInfoRecord {
    uint8_t version;
    uint16_t size;
    uint8_t processors;
    uint16_t cpuFlags;
    uint16_t cpuMhz;
    uint16_t cpuSignature;  // stepping bits 0-3, model 4-7, family 8-11
    char cpuVendor[12];     // not terminated
    uint8_t osMajor;
    uint8_t osMinor;
    uint16_t memoryMb;
    uint32_t systemFlags;
    uint32_t gpuDeviceId;
    uint32_t gpuDriverBuild;
    uint32_t gpuVendorId;
    uint16_t videoMemoryMb;
    uint16_t dxLevel;
    char soundName[24];
    char soundText[16];
    uint32_t soundNumbers;
};

// Fills the record; measures the processor speed, which takes over 100 ms.
void SysInfoGet(SysInfoRecord *record);
// The record as it travels: 92 bytes, little-endian.
void SysInfoWrite(const SysInfoRecord &record, uint8_t out[SYSINFO_RECORD_BYTES]);
bool SysInfoRead(const uint8_t *bytes, uint32_t count, SysInfoRecord *record);

void SysInfoSetSoundDevice(const char *name, const char *text, uint32_t second, uint32_t third, uint32_t first);
// Video memory cannot be probed here; the device layer reports what it has.
void SysInfoSetVideoMemory(uint32_t megabytes);

// Language index of the user's locale: 0 English, 1 Korean, 2 French, 3 German,
// 4 Italian, 5 Spanish, 6 traditional Chinese, 7 simplified Chinese, 8 Japanese,
// 9 Polish, 10 Russian.
uint32_t LangGetUserDefault();
uint32_t SysInfoGetCodePageIndex();
// 0 North America, 1 Korea, -1 elsewhere.
int SysInfoGetCountryGroup();

// The same answers for a given locale name ("ko_KR.UTF-8", "zh_TW", "C").
uint32_t SysInfoLangFromLocale(const char *locale);
uint32_t SysInfoCodePageFromLocale(const char *locale);
uint32_t SysInfoCodePageIndex(uint32_t codePage);
uint32_t SysInfoCountryCodeFromLocale(const char *locale);
int SysInfoCountryGroup(uint32_t countryCode);

// The precision of the x87 floating-point unit (only long double arithmetic
// runs there; float and double run in SSE registers at their own
// precision): 0 single, 2 double, 3 extended. Answers the previous one.
inline constexpr uint32_t OS_FPU_SINGLE = 0;
inline constexpr uint32_t OS_FPU_DOUBLE = 2;
inline constexpr uint32_t OS_FPU_EXTENDED = 3;
uint32_t OsSetFpuPrecision(uint32_t precision);
