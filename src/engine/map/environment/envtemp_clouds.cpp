// Temporary: the environment object's construction and record lookup until
// the environment core lands; removed when it is merged.
#include "engine/map/environment/env.h"

CEnvSky::CEnvSky() : textureCache(LIST_LINK_OFFSET(EnvSkyTextureEntry, link)) {}

CEnvironment::CEnvironment() : envGlobal(), tags(LIST_LINK_OFFSET(EnvTag, link), 8) {
    envGlobal.index = -1;
    envGlobal.tag = nullptr;
}

EnvRecord *EnvGetRecord(CEnvironment *env, int32_t index) {
    ASSERT(env);
    if (index == -1)
        return &env->envGlobal;
    ASSERTMSG(index >= 0 && uint32_t(index) < env->envArray.Count(), "index < m_count");
    return env->envArray[uint32_t(index)];
}
