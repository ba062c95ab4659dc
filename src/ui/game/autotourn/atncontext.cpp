/*
 * Keeps one heap-allocated map from tournament id to instance number behind free functions, so
 * that a tournament shown again can return to the instance it had; get, set and reset assert that
 * the map exists, while the existence check and the count also work without it.
 */
#include "ui/game/autotourn/atncontext.h"

#include <map>

#include "base/os/exe/errdump/ederror.h"

namespace {

struct AtnContext {
    std::map<uint32_t, uint32_t> instances;
};

AtnContext *s_context;
constexpr uint32_t VIEW_MODE_VALUES[] = {1, 0, 0, 1};

}  // namespace

void AtnContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new AtnContext;
}

void AtnContextDestroy() {
    delete s_context;
    s_context = nullptr;
}

void AtnContextReset() {
    ASSERTMSG(s_context, "s_context");
    s_context->instances.clear();
}

bool AtnContextExists() {
    return s_context != nullptr;
}

uint32_t AtnContextGetInstance(uint32_t tournamentId) {
    ASSERTMSG(s_context, "s_context");
    const auto it = s_context->instances.find(tournamentId);
    return it == s_context->instances.end() ? 0 : it->second;
}

void AtnContextSetInstance(uint32_t tournamentId, uint32_t instance) {
    ASSERTMSG(s_context, "s_context");
    s_context->instances[tournamentId] = instance;
}

uint32_t AtnContextCount() {
    return s_context ? uint32_t(s_context->instances.size()) : 0;
}

// The count is in pairs, not words: the four-word table gives 2.
void AtnPrefViewModeValues(const uint32_t **outPairs, uint32_t *outCount) {
    *outPairs = VIEW_MODE_VALUES;
    *outCount = 2;
}
