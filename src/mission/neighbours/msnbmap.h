// Stand-ins of the map and environment calls that the map does not answer
// yet: environment presets and the props' colour resets and team textures
// (recorded; see msnbrecord.h).
#pragma once
#include <cstdint>

struct MsnNbEnvRef {
    uint32_t ref;
    uint32_t zero;
};

void EnvSetPreset(const MsnNbEnvRef refs[6], uint32_t mode);
void EnvRestore();
// Props by number; a prop the test did not add is unknown (nothing happens).
using MapTeamTextureProc = void (*)(void *texture, uint32_t teamToken, uint32_t useEmblem);
void MapPropResetColor(uint32_t prop, uint32_t layer);
void MapPropSetTeamTexture(uint32_t prop, uint32_t on, MapTeamTextureProc proc);
bool MapPropExists(uint32_t prop);

// Test controls.
void MsnNbAddProp(uint32_t prop);
void MsnNbMapReset();
MapTeamTextureProc MsnNbPropTextureProc(uint32_t prop);
