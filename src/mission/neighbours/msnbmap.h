// Stand-ins of the map and environment (recorded; see msnbrecord.h).
#pragma once
#include <cstdint>

#include "engine/map/mapapi.h"  // MapIsLoaded, MapGetId, MapCinematicBegin/End: the map's own

struct MsnNbEnvRef {
    uint32_t ref;
    uint32_t zero;
};

void EnvFade(uint32_t tag, uint32_t b, float seconds);
void EnvSetPreset(const MsnNbEnvRef refs[6], uint32_t mode);
void EnvRestore();
bool MapPathDataIsValid();
void MapSetTerrainMode(uint32_t mode);
float MapGetTerrainHeight(float x, float y);
// Props by number; a prop the test did not add is unknown (nothing happens).
using MapTeamTextureProc = void (*)(void *texture, uint32_t teamToken, uint32_t useEmblem);
void MapPropAnimate(uint32_t prop, uint32_t animation, uint32_t mode);
void MapPropSetColor(uint32_t prop, uint32_t teamColor);
void MapPropResetColor(uint32_t prop, uint32_t layer);
void MapPropSetTeamTexture(uint32_t prop, uint32_t on, MapTeamTextureProc proc);
void MapPropSetPathFlag(uint32_t prop, uint32_t flag, uint32_t value);
void MapPropSetSightState(uint32_t prop, uint32_t state);
bool MapPropExists(uint32_t prop);

// The map load the game screen performs on UI_MSG_MISSION_MAP_LOAD.
// Test controls.
void MsnNbSetPathValid(bool valid);
void MsnNbSetTerrainHeight(float height);
void MsnNbAddProp(uint32_t prop);
void MsnNbMapReset();
MapTeamTextureProc MsnNbPropTextureProc(uint32_t prop);
