// The registry layer under the OsReg wrappers: keys and typed values kept in
// file-backed hives with the registry's entry points, results and data
// layouts. Results are 0 or the registry's error number. String data is
// UTF-16LE with its terminator, DWORD data 4 bytes little-endian.
#pragma once
#include <cstdint>

struct OsRegKey;
using HOsRegKey = OsRegKey *;

inline constexpr long OS_REG_SUCCESS = 0;
inline constexpr long OS_REG_ERROR_FILE_NOT_FOUND = 2;
inline constexpr long OS_REG_ERROR_ACCESS_DENIED = 5;
inline constexpr long OS_REG_ERROR_INVALID_PARAMETER = 87;
inline constexpr long OS_REG_ERROR_MORE_DATA = 234;

// RegCreateKeyEx dispositions.
enum : uint32_t {
    OS_REG_CREATED_NEW_KEY = 1,
    OS_REG_OPENED_EXISTING_KEY = 2,
};

long RegOpenKeyEx(HOsRegKey parent, const char16_t *subKey, uint32_t options, unsigned access,
                  HOsRegKey *result);
long RegCreateKeyEx(HOsRegKey parent, const char16_t *subKey, uint32_t options, unsigned access,
                    HOsRegKey *result, uint32_t *disposition);
long RegCloseKey(HOsRegKey key);
// A key with sub-keys is not deleted (OS_REG_ERROR_ACCESS_DENIED).
long RegDeleteKey(HOsRegKey parent, const char16_t *subKey);
long RegDeleteValue(HOsRegKey key, const char16_t *valueName);
// *bytes is the buffer's size on entry and the value's size on return; a
// value that does not fit gives OS_REG_ERROR_MORE_DATA with nothing copied.
// Data may be null to ask for type and size only.
long RegQueryValueEx(HOsRegKey key, const char16_t *valueName, uint32_t *type, uint8_t *data,
                     uint32_t *bytes);
long RegSetValueEx(HOsRegKey key, const char16_t *valueName, uint32_t type, const uint8_t *data,
                   uint32_t bytes);
