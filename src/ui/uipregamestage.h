// The pre-game stage: nine scenery models under a key light, a light zone
// for the characters, fog, haze, bloom and a moving cloth wind, seen through
// the orbiting camera. The pre-game frame owns one and hands it the
// characters standing on it each call.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frapi.h"
#include "engine/gr/grlight.h"
#include "engine/model/mdlapi.h"
#include "ui/uipregamecam.h"

class CharStageModel;

enum PregameStageModel : uint32_t {
    PREGAME_MODEL_SET,
    PREGAME_MODEL_MARKER,
    PREGAME_MODEL_FLOOR_PLAIN,   // without the capability below
    PREGAME_MODEL_FLOOR_SHADED,  // caps bit 0x10000 and shader level above 1
    PREGAME_MODEL_REFLECTIVE,
    PREGAME_MODEL_STAGE_POINT,
    PREGAME_MODEL_SKY,
    PREGAME_MODEL_EXTRA_A,
    PREGAME_MODEL_EXTRA_B,
    PREGAME_STAGE_MODELS
};

// Archive file ids and creation flags of the models, in the order above.
struct PregameStageModelDef {
    uint32_t fileId;
    uint32_t flags;
};
extern const PregameStageModelDef PREGAME_STAGE_MODEL_DEFS[PREGAME_STAGE_MODELS];

// Action-point keys: the stage point on the set, the marker's point on a
// character.
inline constexpr uint32_t PREGAME_KEY_STAGE_POINT = 36543;
inline constexpr uint32_t PREGAME_KEY_CHAR_POINT = 39456;
inline constexpr uint32_t PREGAME_CLEAR_COLOR = 0xFF111523;
inline constexpr float PREGAME_FAR_PLANE = 48000.0f;

struct PregameStage {
    FrameId frameId = 0;
    HGrLight keyLight = nullptr;
    HGrTexture reflection = nullptr;  // the post-processing chain's; not ours to close
    HModel models[PREGAME_STAGE_MODELS] = {};
    PregameCamera camera{};
    MathVec3 eye{}, lookAt{};
    float windTime = 0;
    MathVec3 stagePoint{}, stageDir{};
    HGrLightZone zone = nullptr;
    HGrLight zoneLights[2] = {};
    TArray<HGrModel> listA{64}, listB{64};
};

// The characters on the stage for one call: every slot's model (null for
// an empty slot), the selected one and the one being created (either null).
struct PregameStageCast {
    CharStageModel *const *slots = nullptr;
    uint32_t slotCount = 0;
    CharStageModel *selected = nullptr;
    CharStageModel *creation = nullptr;
};

// Construction: the camera at rest in mode 0 and the material variant the
// stage is authored for.
void PregameStageInit(PregameStage *stage, FrameId frameId);
// Models, lights, bloom and the stage point; then the pages may be made.
void PregameStageCreate(PregameStage *stage);
// Fog and haze, once the pages and sounds are made.
void PregameStageSetAtmosphere();
void PregameStageDestroy(PregameStage *stage);

// False for a mode beyond the four (logged, nothing changed).
bool PregameSetCameraMode(PregameStage *stage, uint32_t mode, const PregameStageCast &cast);
void PregameUpdateCameraTargets(PregameStage *stage, const PregameStageCast &cast, bool updateComposites);
void PregamePlaceMarker(PregameStage *stage, CharStageModel *model);
// The creation model's feet and head on screen (y, -1..1): {lower, upper};
// {0, 0} without one or without measured heights.
void PregameGetCreationSpan(PregameStage *stage, CharStageModel *creation, float out[2]);

// The per-frame update (before rendering) and the custom render.
void PregameFrame(PregameStage *stage, float seconds, const PregameStageCast &cast);
void PregameUpdateWind(PregameStage *stage, float seconds);
void PregameStageDraw(PregameStage *stage, float seconds, const PregameStageCast &cast);
void PregameRender(PregameStage *stage, float seconds, const PregameStageCast &cast);

// Mouse messages: the delta's motion and button state, the wheel's turn.
void PregameMouseDelta(PregameStage *stage, float dx, float dy, uint32_t buttonState);
void PregameMouseWheel(PregameStage *stage, int32_t delta);
