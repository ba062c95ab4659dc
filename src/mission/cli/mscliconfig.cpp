/*
 * Keeps server-sent settings in three separate tables keyed by name and looks them up for callers.
 * Messages 394 and 396 fill the two number tables, and any other id passed in fills the text
 * table. A repeated name overwrites its value, and a lookup does not fall back to another table.
 */
#include <string>

#include "mission/cli/mscliobserve.h"
#include "mission/cli/mscliread.h"
#include "mission/cli/msclitables.h"

namespace {

// The name in the narrow code page: characters past it become '?'.
std::string Narrow(const char16_t *name) {
    // Callers look settings up by char name, so the key is cut to one byte per character: U+00E9
    // becomes byte E9, U+0100 becomes '?'.
    std::string out;
    for (uint32_t i = 0; name[i] && i < MISSION_SETTING_NAME_CHARS; ++i)
        out.push_back(name[i] < 0x100 ? char(name[i]) : '?');
    return out;
}

}  // namespace

void MissionCliConfigOnMsg(uint32_t id, const void *record) {
    MissionCliTables *t = MissionCliTablesGet();
    MissionRecordReader r(record);
    std::string name = Narrow(r.Text(MISSION_SETTING_NAME_CHARS));
    if (id == 394)
        t->settingsFirst[name] = r.U32();
    else if (id == 396)
        t->settingsSecond[name] = r.U32();
    else
        t->settingsText[name] = r.Text(256);
}

int32_t MissionCliGetNamedValue(const char *name, int32_t defaultValue) {
    MissionCliTables *t = MissionCliTablesGet();
    auto it = t->settingsSecond.find(name);
    return it == t->settingsSecond.end() ? defaultValue : int32_t(it->second);
}

bool MissionCliGetNamedValueFirst(const char *name, uint32_t *value) {
    MissionCliTables *t = MissionCliTablesGet();
    auto it = t->settingsFirst.find(name);
    if (it == t->settingsFirst.end())
        return false;
    *value = it->second;
    return true;
}

const char16_t *MissionCliGetNamedText(const char *name) {
    MissionCliTables *t = MissionCliTablesGet();
    auto it = t->settingsText.find(name);
    return it == t->settingsText.end() ? nullptr : it->second.c_str();
}
