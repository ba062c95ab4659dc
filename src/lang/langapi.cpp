/*
 * Answers questions about language ids from fixed tables and keeps the order in which languages
 * are offered. That order and the user default are built once during static initialization and
 * again by LangSetUserDefault; the audio fallback reads the same default.
 */
#include "lang/langapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ossysinfo.h"

namespace {

const uint32_t s_langList[LANG_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};

struct LangNames {
    uint32_t id;
    uint32_t name;
    uint32_t name2;
};

const LangNames s_names[LANG_COUNT] = {
    {0, 2563, 57796},   {1, 2564, 57797},   {2, 2565, 57798},  {3, 2566, 57799},
    {4, 2567, 57800},   {5, 2568, 57801},   {6, 2569, 57802},  {7, 2570, 57803},
    {8, 57795, 57804},  {9, 44179, 57805},  {10, 58781, 58782}, {17, 2572, 57806},
};

uint32_t s_userDefault;
uint32_t s_langEnumLUT[LANG_COUNT];

// Puts the user's language first and the rest in listed order: 8 gives 8, 0, 1 and so on. An
// unlisted id such as 11 leaves the list order unchanged but is still stored as the default. The
// table is filled exactly, because first is always a listed id.
void BuildEnumTable(uint32_t userDefault) {
    s_userDefault = userDefault;
    uint32_t first = s_langList[0];
    for (uint32_t id : s_langList)
        if (id == userDefault)
            first = id;
    uint32_t n = 0;
    s_langEnumLUT[n++] = first;
    for (uint32_t id : s_langList)
        if (id != first)
            s_langEnumLUT[n++] = id;
}

const LangNames *FindNames(uint32_t id) {
    for (const LangNames &names : s_names)
        if (names.id == id)
            return &names;
    return nullptr;
}

// The comma expression runs the build as a side effect of initializing this constant, so it has to
// stand after the tables it fills.
const bool s_built = (BuildEnumTable(LangGetUserDefault()), true);

}  // namespace

bool LangIsAudioLanguage(uint32_t id) {
    return id <= 5 || id == 7;
}

uint32_t LangClampAudioLanguage(uint32_t id) {
    if (LangIsAudioLanguage(id))
        return id;
    // An id without audio falls back to the user's language, and to 0 when that has no audio
    // either.
    return LangIsAudioLanguage(s_userDefault) ? s_userDefault : 0;
}

uint32_t LangGetCount() {
    return LANG_COUNT;
}

uint32_t LangFromEnum(uint32_t index) {
    (void)s_built;
    ASSERTMSG(index < LANG_COUNT, "index < arrsize(s_langEnumLUT)");
    return s_langEnumLUT[index];
}

uint32_t LangGetNameTextId(uint32_t id) {
    const LangNames *names = FindNames(id);
    return names ? names->name : LANG_NO_TEXT;
}

uint32_t LangGetNameTextId2(uint32_t id) {
    const LangNames *names = FindNames(id);
    return names ? names->name2 : LANG_NO_TEXT;
}

void LangSetUserDefault(uint32_t id) {
    BuildEnumTable(id);
}
