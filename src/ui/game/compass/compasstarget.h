// The compass's agents and quest marker: the agents around the player as
// coloured dots in seven groups, a ring round the current target, the
// player's arrow while the dial does not turn, and the active quest's
// marker, which spins inside the dial and becomes a pulsing arrow on the
// rim when the quest lies beyond range. Setting the marker anew plays a
// short burst (a child frame of its own) over it.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/frame/frmsg.h"

HANDLE_DECLARE(HGrDynaset);
HANDLE_DECLARE(HGrModel);

inline constexpr uint32_t COMPASS_TARGET_FILE_DOT = 50465;
inline constexpr uint32_t COMPASS_TARGET_FILE_RING = 50466;
inline constexpr uint32_t COMPASS_TARGET_FILE_ARROW = 23867;
inline constexpr uint32_t COMPASS_TARGET_FILE_ARROW_OBSERVER = 158487;
inline constexpr uint32_t COMPASS_TARGET_FILE_QUEST = 111829;
inline constexpr uint32_t COMPASS_TARGET_FILE_BURST = 111831;
inline constexpr uint32_t COMPASS_TARGET_SOUND_BURST = 122702;
inline constexpr int32_t COMPASS_CHILD_BURST = 0;
inline constexpr float COMPASS_BURST_SIZE = 65.0f;
inline constexpr float COMPASS_QUEST_FADE = 0.1015625f;

class CCompassTarget {
public:
    struct Vertex {
        float x, y, z;
        uint32_t argb;
        float u, v;
    };
    struct Point {
        float x, y;
    };

    CCompassTarget(FrameId frame, const float rect[4]);
    ~CCompassTarget();
    CCompassTarget(const CCompassTarget &) = delete;
    CCompassTarget &operator=(const CCompassTarget &) = delete;

    void SetRect(const float rect[4]);
    void Paint();
    void Update(const float centre[2], const float rotation[2], const float cameraDir[2], float seconds);
    // Agents of the mask within the dial appended to targets; the number added.
    uint32_t CollectAgents(const float centre[2], const float rotation[2], uint32_t mask);
    void BuildDot(uint32_t agent, uint32_t style, Point at, Vertex out[4]);
    void SetQuestMarker(uint32_t questId, const float point[2], bool withBurst);
    void HideQuestMarker();
    uint32_t QuestId() const { return questId; }

    TArray<uint32_t> targets{64};
    HGrDynaset dotSet = nullptr;
    FrameId frame = 0;
    TArray<uint32_t> scratch{64};
    HGrModel dotModel = nullptr;
    float centre[2] = {};
    float cameraDir[2] = {0, 1};
    TArray<Point> points{32};
    uint32_t questId = 0xFFFFFFFF;
    float questPoint[2];
    HGrModel questModel = nullptr;
    float phase = 0.0f;
    float rect[4] = {};
    uint32_t targetAgent = 0;
    HGrModel ringModel = nullptr;
    HGrModel arrowModel = nullptr;
    // What the last update showed (tests read them).
    uint32_t ringShown = 0;
    uint32_t arrowShown = 0;
    uint32_t questShown = 0;
    uint32_t questOnRim = 0;
    float questAt[2] = {};
    float questScale = 0.0f;  // f
    uint32_t questArgb = 0;
    float questAngle = 0.0f;
};

// The quest burst: two rings that spin and shrink over a second, then the
// frame destroys itself. Create parameter: the base size, a float's bits.
int32_t CompassQuestEffectProc(const FrameMsgHdr *hdr, const void *msg, void *out);

struct CCompassQuestEffect {
    float baseSize = 0.0f;
    FrameId frame = 0;
    HGrModel model = nullptr;
    float smoothTime = 0.5f;
    float scale = 0.0001f;
    float targetScale = 1.0f;
    float velocity = 0.0f;
    float age = 0.0f;
    uint32_t argb = 0;  // last colour (tests)
};
// One step of the burst; true when it has run its course.
bool CompassQuestEffectUpdate(CCompassQuestEffect *effect, float seconds, float width, float height);
// The burst of a burst frame (class message COMPASS_MSG_EFFECT_GET).
inline constexpr uint32_t COMPASS_MSG_EFFECT_GET = 70;
CCompassQuestEffect *CompassQuestEffectGet(FrameId frame);
