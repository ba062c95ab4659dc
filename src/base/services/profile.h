// Profiles: INI-style stores of sections, keys and lists of string values,
// read from one or more UTF-16 text files and optionally written back as one
// file. Section and key names ignore ASCII case and keep the order in which
// they were first added. Files are parsed lazily, at the first query after
// they were added; a later file adds to and overrides an earlier one.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HProfile);
HANDLE_DECLARE(HProfKeyEnum);
HANDLE_DECLARE(HProfSectionEnum);

HProfile ProfileCreate();
// True when the file could be opened for reading (archive-id paths name
// archive files); its text is parsed at the next query.
bool ProfileAddFile(HProfile profile, const char16_t *path);

// The value at index, or def when the section, key or index is missing or the
// value is null or empty.
const char16_t *ProfileGetString(HProfile profile, const char16_t *section, const char16_t *key,
                                 const char16_t *def, uint32_t index);
// Numbers accept "0x" hexadecimal, leading-0 octal, else decimal. A value with
// no number in it gives def; one with trailing characters gives the number.
int32_t ProfileGetInt(HProfile profile, const char16_t *section, const char16_t *key, int32_t def,
                      uint32_t index);
uint32_t ProfileGetUnsigned(HProfile profile, const char16_t *section, const char16_t *key, uint32_t def,
                            uint32_t index);
float ProfileGetFloat(HProfile profile, const char16_t *section, const char16_t *key, float def,
                      uint32_t index);

// Stores a copy at index; the value list grows with null entries up to it.
void ProfileSetString(HProfile profile, const char16_t *section, const char16_t *key, const char16_t *value,
                      uint32_t index);
// Stored as the unsigned decimal text of value.
void ProfileSetInt(HProfile profile, const char16_t *section, const char16_t *key, uint32_t value,
                   uint32_t index);

HProfSectionEnum ProfileEnumSections(HProfile profile);
const char16_t *ProfileNextSection(HProfSectionEnum enumerator);
// Yields nothing when the section is missing.
HProfKeyEnum ProfileEnumKeys(HProfile profile, const char16_t *section);
const char16_t *ProfileNextKey(HProfKeyEnum enumerator);

// Writes the whole profile as UTF-16 text with a byte-order mark; false when
// the file could not be opened for writing.
bool ProfileSave(HProfile profile, const char16_t *path);
// The bytes ProfileSave writes.
void ProfileFormat(HProfile profile, TArray<uint8_t> *bytes);

// Every profile and enumerator handle is released with HandleClose.
template <class H>
inline void ProfileClose(H handle) {
    HandleClose(HandleToRec(handle));
}
