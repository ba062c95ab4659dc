/*
 * Takes the map's calls on its props, checks their arguments and writes them as text lines to a
 * log, changing nothing in the props themselves. The settings and the log sit in one object, which
 * the control functions at the end expose and reset.
 */
#include "engine/map/neighbours/mapnbelem.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbrecord.h"

#include <cstdint>

namespace {

MapNbStandIn<MapNbElemSettings> s_nb;

}  // namespace

// ---------------------------------------------------------------------------
// Props: the map's requests the element does not offer yet.

void PropsSetActive(CProps *props, uint32_t active) {
    ASSERT(props);
    s_nb.Record("PropsSetActive %u", active);
}

void PropsSetColor(CProps *props, uint32_t index, uint32_t colour) {
    ASSERTMSG(index < PropsGetCount(props), "propIndex < props->propArray.Count()");
    s_nb.Record("PropsSetColor %u %u", index, colour);
}

// The callback is neither kept nor called. The log says just whether one was given, which keeps
// its lines the same from run to run.
void PropsSetEventCallback(CProps *props, uint32_t index, uint32_t key, PropsEventProc callback) {
    ASSERTMSG(index < PropsGetCount(props), "propIndex < props->propArray.Count()");
    s_nb.Record("PropsSetEventCallback %u %u %s", index, key, callback ? "1" : "0");
}

// ---------------------------------------------------------------------------
// Test controls.

MapNbElemSettings &MapNbElemGetSettings() {
    return s_nb.settings;
}

std::vector<std::string> MapNbElemRecords() {
    return s_nb.records;
}

void MapNbElemReset() {
    s_nb.Reset();
}
