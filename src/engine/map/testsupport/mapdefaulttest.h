// The default map made current for the tests of the map's callers (agents,
// characters, missions). Its path is real data with one ground plane over
// the whole map, replaced by tests that need holes, obstacles or prop planes
// (mappathtest.h); its terrain is a real default one, flat at -100, shaped
// in place (mapterraintest.h).
#pragma once

// Clears the stand-ins' controls and records and makes the default map
// current in the calling context, replacing the map it held.
void MapTestLoadDefault();
// Makes the default map again with the controls as they are now.
void MapTestReloadDefault();
// Drops the current map and clears the controls.
void MapTestUnload();

// The default map current for as long as it lives (fuzz targets of the
// callers make one per input, inside the input's context).
struct MapTestDefaultScope {
    MapTestDefaultScope() { MapTestLoadDefault(); }
    ~MapTestDefaultScope() { MapTestUnload(); }
    MapTestDefaultScope(const MapTestDefaultScope &) = delete;
    MapTestDefaultScope &operator=(const MapTestDefaultScope &) = delete;
};
