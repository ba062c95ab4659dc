// Agent shadows: the few characters nearest the camera focus cast a
// projected shadow (their model drawn from the light into a small render
// target that the ground shows); every other one gets a blob, a round
// ground overlay sized from its model. The number and size of the shadow
// textures follow the shadow detail; when the ranking changes, shadows swap
// textures with a short cross-fade.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

HANDLE_DECLARE(HShadow);
HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HMapOverlay);

inline constexpr uint32_t SHADOW_DETAIL_MAX = 4;
// The user's shadow preference (of the preference store) whose value 4
// reaches farther.
inline constexpr uint32_t SHADOW_PREF_ENUM = 4;
inline constexpr float SHADOW_DISTANCE_NEAR = 1500.0f;
inline constexpr float SHADOW_DISTANCE_FAR = 2500.0f;
// Shadows fade out from this distance on.
inline constexpr float SHADOW_FADE_START = 1000.0f;
// Models at least this wide or this high keep a blob.
inline constexpr float SHADOW_LARGE_WIDTH = 150.0f;
inline constexpr float SHADOW_LARGE_HEIGHT = 200.0f;
inline constexpr float SHADOW_BLOB_SIZE_MAX = 150.0f;
inline constexpr float SHADOW_CROSSFADE_RATE = 4.0f;
inline constexpr uint32_t SHADOW_BLOB_TEXELS = 64;

// No shadow is drawn this far from the camera or farther: 2500 with the
// user's shadow preference at 4, else 1500.
float ShadowGetDistanceMax();

void ShadowInit();
void ShadowShutdown();
// 0 and 1 blobs only; 2 one texture of 128 x 128, 3 nine, 4 32 of 256 x 256.
void ShadowSetDetail(uint32_t value);
uint32_t ShadowGetDetail();

HShadow ShadowCreate(HModel model, const float position[3], bool primary);
// True when the shadow advanced the model itself (a projected shadow).
bool ShadowUpdate(HShadow shadow, HModel model, const float position[3], uint32_t plane, float seconds, float speed,
                  float distance);
void ShadowRelease(HShadow *shadow);
// Fades the shadow out over that many seconds (0: stays).
void ShadowSetFade(HShadow shadow, float seconds);
void ShadowRankAll(uint32_t focusAgent);
void ShadowCompleteTransitions();

// What a shadow shows, for tests and tools.
struct ShadowInfo {
    float fade;
    float fadeRate;
    float limit;  // the strength of the last update
    int32_t group;
    int32_t index;
    int32_t targetGroup;
    bool inTransition;
    bool needsBlob;
    bool large;
    bool primary;
    float blobSize;
    uint8_t colour[4];  // b, g, r, a of the last update
    HMapOverlay overlay;
    HGrTexture texture;  // the group texture, or null
};
ShadowInfo ShadowGetInfo(HShadow shadow);
uint32_t ShadowGetGroupCount();
uint32_t ShadowGetTransitionCount();
HGrTexture ShadowGetBlobTexture();
// The light's elevation as the shadows use it (clamped to 40..85 degrees).
float ShadowGetElevation();
