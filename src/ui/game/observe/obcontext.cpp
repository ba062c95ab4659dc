/*
 * Owns a single heap-allocated context through a file-wide pointer: create asserts that there is
 * none, reset asserts that there is one, and destroy may run with none.
 */
#include "ui/game/observe/obcontext.h"

#include "base/os/exe/errdump/ederror.h"

namespace {

struct ObContext {
    int unused;
};

ObContext *s_context;

}  // namespace

void ObContextCreate() {
    ASSERTMSG(!s_context, "!s_context");
    s_context = new ObContext{};
}

void ObContextDestroy() {
    delete s_context;
    s_context = nullptr;
}

void ObContextReset() {
    ASSERTMSG(s_context, "s_context");
}

bool ObContextExists() {
    return s_context != nullptr;
}
