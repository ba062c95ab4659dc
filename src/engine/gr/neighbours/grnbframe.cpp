/*
 * Records each end-of-pass and end-of-frame call in one shared log before doing the light work, so
 * the log keeps call order.
 */
#include "engine/gr/neighbours/grnbframe.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/neighbours/grnb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

std::vector<std::string> s_log;

void Note(std::string text) {
    s_log.push_back(std::move(text));
}

}  // namespace

void GrLightEndPass() {
    Note("GrLightEndPass");
    GrLightReleaseAllSlots();
}

void GrLightEndFrame() {
    Note("GrLightEndFrame");
    GrLightFrameStatsFlush();
}

// Returns the live log, so later calls and GrNbFrameReset change what the reference shows.
const std::vector<std::string> &GrNbFrameGetLog() {
    return s_log;
}

void GrNbFrameReset() {
    s_log.clear();
    GrModelQueueReset();
}
