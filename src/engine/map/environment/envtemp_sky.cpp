// Temporary stand-ins of the environment core for the sky's tests; removed
// when the environment core lands.
#include "base/rtl/rtllist.h"
#include "engine/map/environment/env.h"

CEnvironment::CEnvironment() : tags(LIST_LINK_OFFSET(EnvTag, link)) {
    static_cast<EnvSettings &>(envGlobal) = EnvSettings{};
    envGlobal.index = -1;
    envGlobal.tag = nullptr;
    sky.m_env = this;
}

EnvRecord *EnvGetRecord(CEnvironment *env, int32_t index) {
    return index < 0 ? &env->envGlobal : env->envArray[uint32_t(index)];
}
