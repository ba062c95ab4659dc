/*
 * Keeps a set of known props and the texture procedure last set on each, and records the
 * environment and prop calls. MsnNbAddProp has to come first, because a call for an unknown prop
 * leaves neither a line nor a procedure.
 */
#include "mission/neighbours/msnbmap.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "mission/neighbours/msnbrecord.h"

namespace {
std::set<uint32_t> s_props;
std::map<uint32_t, MapTeamTextureProc> s_textureProcs;
}  // namespace

void EnvSetPreset(const MsnNbEnvRef refs[6], uint32_t mode) {
    std::string line = "EnvSetPreset";
    // Only ref goes into the line, as eight hex digits: 0x1A2B becomes " 00001A2B".
    for (int i = 0; i < 6; ++i)
        line += MsnNbFormat(" %08X", refs[i].ref);
    MsnNbRecord(line + MsnNbFormat(" %u", mode));
}

void EnvRestore() {
    MsnNbRecord("EnvRestore");
}

bool MapPropExists(uint32_t prop) {
    return s_props.count(prop) != 0;
}

void MapPropResetColor(uint32_t prop, uint32_t layer) {
    if (MapPropExists(prop))
        MsnNbRecord(MsnNbFormat("MapPropResetColor %u %u", prop, layer));
}

void MapPropSetTeamTexture(uint32_t prop, uint32_t on, MapTeamTextureProc proc) {
    if (!MapPropExists(prop))
        return;
    // Switching off stores null, so MsnNbPropTextureProc answers the same as for a prop that had
    // no procedure.
    s_textureProcs[prop] = on ? proc : nullptr;
    MsnNbRecord(MsnNbFormat("MapPropSetTeamTexture %u %u", prop, on));
}

void MsnNbAddProp(uint32_t prop) {
    s_props.insert(prop);
}

MapTeamTextureProc MsnNbPropTextureProc(uint32_t prop) {
    auto it = s_textureProcs.find(prop);
    return it == s_textureProcs.end() ? nullptr : it->second;
}

void MsnNbMapReset() {
    s_props.clear();
    s_textureProcs.clear();
}
