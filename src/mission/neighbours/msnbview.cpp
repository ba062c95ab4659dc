#include "mission/neighbours/msnbview.h"

#include "mission/neighbours/msnbrecord.h"

namespace {
std::vector<uint32_t> s_defaultFiles;
}  // namespace

void AgentViewSetValue(uint32_t value) {
    MsnNbRecord(MsnNbFormat("AgentViewSetValue %u", value));
}

void GcApiSetFloatValue(uint32_t bits) {
    MsnNbRecord(MsnNbFormat("GcApiSetFloatValue %08X", bits));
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
