// The world behind the game view: the current map and the agent views on
// it, made current when the game server names the map, moved with the game
// camera every update and drawn under the interface every render.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"

// Makes the map of the archive path current (the default map when the file
// does not load), gives the agents its bounds and starts the agent views on
// it; false without a path.
bool GmWorldLoad(const char16_t *path);
// Stops the agent views and drops the map.
void GmWorldUnload();
bool GmWorldIsLoaded();
// Readies the map and the models around a ground point before the first
// frame: the view the camera takes there.
void GmWorldPrepareAround(const float point[2], float facing);
// The map's frame from the camera, the agent views and the post-processing
// values; nothing without a map or a graphics device.
void GmWorldUpdate(float seconds, const MathVec3 &eye, const MathVec3 &target);
// A frame of the world in two steps under the current view and projection,
// nothing without a map or a graphics device: before the interface's frame
// the agent views are gathered and the water's reflection is drawn into its
// own target; in the frame the map's scene and the agent views are drawn
// through post-processing.
void GmWorldRenderBegin(float seconds, const MathVec3 &eye, const MathVec3 &target);
void GmWorldRender(float seconds);

// ---- The ground the camera keeps to. Without a map the ground is flat at
// height 0 with nothing in the way and no height grid.
float GmWorldGetAltitude(float x, float y);
// x0, y0, x1, y1.
void GmWorldGetRect(float out[4]);
// True when the segment meets a solid of the flags' classes; *fraction then
// holds where (0 at from, 1 at to).
bool GmWorldQuerySegment(const MathVec3 &from, const MathVec3 &to, uint32_t flags, float *fraction);
// The terrain under the horizontal segment from-to, in order; appends
// nothing where the segment misses the terrain.
void GmWorldGetTerrainLine(const MathVec2 &from, const MathVec2 &to, TArray<MathVec3> *points);
// The terrain's height grid over the map's rectangle: cells of
// GM_WORLD_GRID_CELL units, columns from x0, rows from y1 downwards, and
// the height at a corner.
inline constexpr float GM_WORLD_GRID_CELL = 96;
void GmWorldGridGetSize(uint32_t *columns, uint32_t *rows);
float GmWorldGridGetHeight(uint32_t column, uint32_t row);
// The map's per-frame terrain work, level 0-2.
void GmWorldSetTerrainBudget(uint32_t level);
