/*
 * Gives each material constant name a fixed index and remembers how many registers it takes. A map
 * finds the index by name and a vector holds the entry at that index; entries are not removed, so
 * an index stays good.
 */
#include "base/rtl/rtllog.h"
#include "engine/gr/grid.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct MatConst {
    std::string name;
    uint32_t index;
    uint32_t registerCount;
};

std::unordered_map<std::string, uint32_t> s_byName;
std::vector<MatConst> s_constants;  // by index

}  // namespace

uint32_t GrMatConstRegisterCount(const char *name, uint32_t registerCount) {
    auto found = s_byName.find(name);
    if (found != s_byName.end()) {
        MatConst &c = s_constants[found->second];
        if (c.registerCount != registerCount) {
            LogMsgA(2, "Constant %s already specified as %u registers not %u.", name, c.registerCount,
                    registerCount);
            // The smaller count wins in either order: 4 then 2 and 2 then 4 both end at 2.
            c.registerCount = std::min(c.registerCount, registerCount);
        }
        return c.index;
    }
    uint32_t index = uint32_t(s_constants.size());
    s_constants.push_back(MatConst{name, index, registerCount});
    s_byName.emplace(name, index);
    return index;
}

uint32_t GrMatConstRegister(const char *name) {
    return GrMatConstRegisterCount(name, 1);
}

// The text belongs to the table, and a later registration may move it.
const char *DdiMatConstGetName(uint32_t index) {
    return index < s_constants.size() ? s_constants[index].name.c_str() : "";
}

uint32_t GrMatConstGetRegisterCount(uint32_t index) {
    return index < s_constants.size() ? s_constants[index].registerCount : 0;
}
