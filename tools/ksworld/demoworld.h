// The sample world the demo servers serve: a small outpost made by the
// project's own writers, its files by archive id. The demo file server
// serves these files; the demo game server sends the player to the map file
// at the start point.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The outpost's map file in the archive.
inline constexpr uint32_t DEMO_WORLD_MAP_FILE = 0x7D000;
// The map (mission index) the demo characters play on.
inline constexpr uint32_t DEMO_WORLD_MAP = 55;
// The outpost's map picture (the minimap's and the world map's): one texel
// per 96 map units, north up, drawn from the map's own ground colours.
inline constexpr uint32_t DEMO_WORLD_MINIMAP_FILE = DEMO_WORLD_MAP_FILE + 0x23;
inline constexpr uint32_t DEMO_WORLD_MINIMAP_SIDE = 64;
// Where the player stands on arrival (map units) and his facing (radians).
inline constexpr float DEMO_WORLD_START_X = 0.0f;
inline constexpr float DEMO_WORLD_START_Y = 0.0f;
inline constexpr float DEMO_WORLD_START_ANGLE = 0.0f;
// A second place on the same map file: an outpost of the same campaign (a
// map index whose type has a town's game type) with its own start point,
// reached by travel.
inline constexpr uint32_t DEMO_WORLD_SECOND_MAP = 121;
inline constexpr float DEMO_WORLD_SECOND_X = -800.0f;
inline constexpr float DEMO_WORLD_SECOND_Y = -600.0f;
// The mission entered from the outpost: an instanced game map (a map index
// whose type the client takes for a mission) on the same map file, with its
// own start point.
inline constexpr uint32_t DEMO_WORLD_MISSION = 122;
inline constexpr float DEMO_WORLD_MISSION_X = 600.0f;
inline constexpr float DEMO_WORLD_MISSION_Y = -700.0f;

// The map's sound: its ambience and its music, which the client's packed
// data holds (the map names them; the file server does not serve them).
// Each is a sound script that keeps its samples (the _SAMPLES file)
// playing: the ambience as a looping sound, the music started again as it
// ends.
inline constexpr uint32_t DEMO_WORLD_AMBIENCE_FILE = 0x7E830;
inline constexpr uint32_t DEMO_WORLD_MUSIC_FILE = 0x7E831;
inline constexpr uint32_t DEMO_WORLD_AMBIENCE_SAMPLES = 0x7E832;
inline constexpr uint32_t DEMO_WORLD_MUSIC_SAMPLES = 0x7E833;
// The footstep surface codes of the ground's tiles (the agent view hears
// code / 4): grass, rock and sand.
inline constexpr uint8_t DEMO_WORLD_SURFACE_GRASS = 8;
inline constexpr uint8_t DEMO_WORLD_SURFACE_ROCK = 16;
inline constexpr uint8_t DEMO_WORLD_SURFACE_SAND = 20;

using DemoWorldFile = std::pair<uint32_t, std::vector<uint8_t>>;

// The sample map's ground colour (opaque ARGB) at a point in world units:
// water blue by its depth, sand at the shore, grass shaded by height, rock
// on the hill tops. The map picture and the world map draw with it.
uint32_t DemoWorldGroundColour(float x, float y);
// An uncompressed DDS of one level whose texels come from texel(x, y).
std::vector<uint8_t> DemoWorldDds(uint32_t dim, const std::function<uint32_t(uint32_t x, uint32_t y)> &texel);

// The world map of the world the two places lie in (the world of map
// DEMO_WORLD_MAP): its parchment and chunk pictures under the ids of the
// world's tile table. Both show one land: sea to the west and south, a bay
// with the landing's salt marsh, grass and woods, hills to the north, the
// mere beside the outpost, the roads between the places, and the outpost
// and the landing marked; the outpost's own square is its map's ground.
std::vector<DemoWorldFile> DemoWorldMapFiles();
// The world map's colour at a point in map units (x right, y down): the
// chunks' colours, and the parchment's (the same washed towards paper).
uint32_t DemoWorldMapColour(float x, float y);
uint32_t DemoWorldMapParchmentColour(float x, float y);

// The places' preview pictures (the map table's preview file of the two
// places and the mission): the world map's land around the place, its
// square in the middle, north up, one texel per few map units.
inline constexpr uint32_t DEMO_WORLD_PREVIEW_SIDE = 64;
inline constexpr float DEMO_WORLD_PREVIEW_UNITS = 192.0f;  // the picture's width in map units
std::vector<DemoWorldFile> DemoWorldPreviewFiles();

// Every file of the sample world, by archive id, the same bytes on every
// call and every machine. Each is what the file server sends (stream 0):
// models packed, tile textures as a map ships them, the map stripped; the
// client's download expands them as it stores them (demoworldstore.h does
// the same). The map comes last, after the files it names.
std::vector<DemoWorldFile> DemoWorldFiles();
