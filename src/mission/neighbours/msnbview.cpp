#include "mission/neighbours/msnbview.h"

#include "mission/neighbours/msnbrecord.h"

namespace {
std::vector<uint32_t> s_defaultFiles;
}  // namespace

void AgentViewSetValue(uint32_t value) {
    MsnNbRecord(MsnNbFormat("AgentViewSetValue %u", value));
}

// Composite c stands for the part files 0x100000 + c and 0x200000 + c.
void CompositeGetFiles(uint32_t count, const uint32_t *composites, std::vector<uint32_t> *files) {
    for (uint32_t i = 0; i < count; ++i) {
        files->push_back(0x100000 + composites[i]);
        files->push_back(0x200000 + composites[i]);
    }
}

void CompositeGetDefaultFiles(std::vector<uint32_t> *files) {
    files->insert(files->end(), s_defaultFiles.begin(), s_defaultFiles.end());
}

void MsnNbSetDefaultFiles(std::vector<uint32_t> files) {
    s_defaultFiles = std::move(files);
}

void MsnNbViewReset() {
    s_defaultFiles.clear();
}

void AvGadgetCreate(uint32_t agent, uint32_t kind) {
    MsnNbRecord(MsnNbFormat("AvGadgetCreate %u %u", agent, kind));
}
void AvGadgetDestroy(uint32_t agent) {
    MsnNbRecord(MsnNbFormat("AvGadgetDestroy %u", agent));
}
void AvGadgetActivate(uint32_t agent) {
    MsnNbRecord(MsnNbFormat("AvGadgetActivate %u", agent));
}
void AvGadgetSetTeamColor(uint32_t agent, uint32_t color) {
    MsnNbRecord(MsnNbFormat("AvGadgetSetTeamColor %u %u", agent, color));
}
void AvGadgetSetTeam(uint32_t agent, uint32_t teamToken) {
    MsnNbRecord(MsnNbFormat("AvGadgetSetTeam %u %u", agent, teamToken));
}
void AvGadgetSetOn(uint32_t agent, uint32_t flags) {
    MsnNbRecord(MsnNbFormat("AvGadgetSetOn %u %u", agent, flags));
}
void AvGadgetSetOff(uint32_t agent, uint32_t flags) {
    MsnNbRecord(MsnNbFormat("AvGadgetSetOff %u %u", agent, flags));
}
void AvGadgetSetFlag20(uint32_t agent, uint32_t bit) {
    MsnNbRecord(MsnNbFormat("AvGadgetSetFlag20 %u %u", agent, bit));
}
void CpsApplyGuildEmblem(void *, uint32_t, const uint32_t *emblem, uint32_t color) {
    MsnNbRecord(MsnNbFormat("CpsApplyGuildEmblem %u %u", emblem[0], color));
}
