// The visual object of one world agent: it owns the agent's model, follows
// the engine agent's position and facing, keeps the model on the ground,
// fades it with camera distance, and raises the name-tag notices of the
// user interface. Characters, gadgets and items derive from it.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllist.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/partition.h"
#include "engine/map/mapapi.h"

HANDLE_DECLARE(HModel);
HANDLE_DECLARE(HGrModel);
template <class T>
class TArray;
namespace IAgentView {
class CTrigger;
}

// View kinds, which are also the view's bits in the agent filter mask.
inline constexpr uint32_t AV_VIEW_CHAR = 0xDB;
inline constexpr uint32_t AV_VIEW_GADGET = 0x200;
inline constexpr uint32_t AV_VIEW_ITEM = 0x400;

inline constexpr uint32_t AV_VIEW_FLAG_NO_GROUND = 0x1;
inline constexpr uint32_t AV_VIEW_FLAG_ANIMATED = 0x2;
inline constexpr uint32_t AV_VIEW_FLAG_OWN_FADE = 0x4;
inline constexpr uint32_t AV_VIEW_FLAG_RAY_OVER = 0x8;
inline constexpr uint32_t AV_VIEW_FLAG_HOVER = 0x10;
inline constexpr uint32_t AV_VIEW_FLAG_NEAR = 0x20;
inline constexpr uint32_t AV_VIEW_FLAG_GROUND_ALIGN = 0x40;
inline constexpr uint32_t AV_VIEW_FLAG_TARGET = 0x80;
inline constexpr uint32_t AV_VIEW_FLAG_AUTO_TARGET = 0x100;
inline constexpr uint32_t AV_VIEW_FLAG_NO_INTERFACE = 0x200;
inline constexpr uint32_t AV_VIEW_FLAG_FILTER_A = 0x400;
inline constexpr uint32_t AV_VIEW_FLAG_NO_PASSIVE_TAG = 0x800;
inline constexpr uint32_t AV_VIEW_FLAG_FILTER_B = 0x1000;
inline constexpr uint32_t AV_VIEW_FLAG_TURN_LEFT = 0x2000;
inline constexpr uint32_t AV_VIEW_FLAG_TURN_RIGHT = 0x4000;

// UI notices of the name tags and text floaters.
inline constexpr uint32_t AV_MSG_FLOAT_TEXT = 0x1000000d;
inline constexpr uint32_t AV_MSG_FLOAT_VALUE = 0x1000000f;
inline constexpr uint32_t AV_MSG_FLOAT_ICON = 0x10000011;
inline constexpr uint32_t AV_MSG_TAG_SHOW = 0x10000019;
inline constexpr uint32_t AV_MSG_TAG_HIDE = 0x1000001a;
inline constexpr uint32_t AV_MSG_TAG_UPDATE = 0x1000001b;

inline constexpr float AV_NEAR_DISTANCE = 1500.0f;
inline constexpr float AV_FADE_START = 4750.0f;
inline constexpr float AV_FADE_END = 5000.0f;
inline constexpr float AV_TURN_SNAP = 0.017453292f;  // one degree
inline constexpr float AV_TURN_RATE = 6.36619758605957f;  // 20 / pi per radian left
inline constexpr float AV_TURN_MIN_RATE = 5.0f;

// A name tag or hover tip as the derived views describe it.
struct AvNameTag {
    const char16_t *text;
    uint32_t flags;
    uint32_t colour;
    uint32_t dimColour;
    uint32_t extra;
};
struct AvHighlightInfo {
    uint32_t colour;
    uint32_t ringArt;
};
// The record of notices 0x10000019 and 0x1000001b.
struct AvTagNotice {
    uint32_t agentId;
    uint32_t strong;
    uint32_t strongAgain;
    const char16_t *text;
    int32_t style;
    uint32_t colour;
    uint32_t extra;
    uint32_t hovered;
    const char16_t *tipText;
    uint32_t tipColour;
    uint32_t tipExtra;
};

// The record of notice 0x1000000f, for values and skill names alike.
struct AvFloatNotice {
    uint32_t agentId;
    uint32_t value;
    const char16_t *text;  // the skill's coded name, or none
    uint32_t word3;
    uint32_t kind;
    uint32_t word5;
    uint32_t word6;
    uint32_t word7;
    uint32_t word8;
    uint32_t word9;
    uint32_t word10;
};
// Non-zero: skill floaters are raised in their second style.
void AvSetSkillFloatStyle(uint32_t value);

struct AvTagState {
    bool shown;
    bool dimmed;
};
AvTagState AvGetTagState(uint32_t flags);

// One step of the facing towards the target vector: the new angle (wrapped)
// and whether it turned towards larger angles (left) when it moved. Returns
// false and leaves the angle when the target equals the current vector.
struct AvTurn {
    float angle;
    MathVec2 facing;
    bool left;
};
bool AvTurnStep(float angle, const MathVec2 &facing, MathVec2 target, float seconds, AvTurn *out);
// Within 1500 units of the focus point (exactly 1500 is not near).
bool AvIsNear(const float position[3], const MathVec3 &focus);
// Opacity of a view at `distance` from the camera eye for a base opacity.
uint8_t AvFadeOpacity(float distance, uint8_t base);

class CAgentView {
public:
    CAgentView(uint32_t agentId, uint32_t kind);
    virtual void GetHighlightInfo(bool isTarget, AvHighlightInfo *out);
    virtual void GetNameTag(AvNameTag *tag, AvNameTag *hoverTip);
    virtual ~CAgentView();
    virtual void Update(float seconds);
    virtual void FlushActions() {}
    virtual bool HitTestRay(const MathVec3 &origin, const MathVec3 &direction, float *distance);
    virtual bool AddRenderModels(bool culled, float seconds, TArray<HGrModel> *models) = 0;
    virtual bool MatchesFilter(uint32_t mask, float *weight);
    virtual void ProcessTrigger(IAgentView::CTrigger *trigger) { (void)trigger; }

    CAgentView(const CAgentView &) = delete;
    CAgentView &operator=(const CAgentView &) = delete;

    void SetModel(HModel model);
    void DropModel();
    void SetScale(float scale, bool applyToModel);
    void SetBaseOpacity(uint8_t opacity) { m_baseOpacity = opacity; }
    void SetOwnFade(bool on);
    void SetGroundAlign(bool on);
    void SetFlags(uint32_t bits, bool on);
    bool IsNameTagShown() const { return AvGetTagState(m_viewFlags).shown; }
    void RefreshNameTag(uint32_t oldFlags, uint32_t newFlags, bool force);
    void SetHover(bool on);
    void SetTarget(bool on);
    void SetAutoTarget(bool on) { SetFlags(AV_VIEW_FLAG_AUTO_TARGET, on); }
    void ShowSelectRing(bool isTarget);
    void GetPointOnModel(uint32_t actionPointKey, MathVec3 *point);
    void GetMotion(MathVec3 *out);
    bool IsAnimated() const { return (m_viewFlags & AV_VIEW_FLAG_ANIMATED) != 0; }
    bool IsSeen(int32_t queryNumber) const {
        return m_visibleStamp == queryNumber || m_secondaryStamp == queryNumber;
    }

    void ShowFloatText(uint32_t kind, const char16_t *text, const uint32_t *colour, uint32_t p4, uint32_t p5);
    void ShowFloatValue(uint32_t p1, uint32_t p2, uint32_t p3);
    void ShowSkillFloat(uint32_t skillId, uint32_t p2, uint32_t p3, uint32_t p4);
    void ShowFloatIcon(uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);

    // Fading by camera distance; derived views call it first in AddRenderModels.
    void UpdateFade();
    bool TurnStep(float seconds);
    float GroundZ(float x, float y, uint32_t plane, MathVec3 *normal);
    void UpdateFrame(const MathVec3 &normal);
    void PlaceModel();

    // Render-pass query numbers that last found the view in a cell seen
    // directly, or in the second visibility set (-1: never).
    int32_t m_visibleStamp = -1;
    int32_t m_secondaryStamp = -1;
    TLink m_selectLink;  // target cycling's visited list
    uint32_t m_agentId;
    float m_groundZ = 0;
    float m_cylinder[3][2] = {};  // radius, height
    float m_facingAngle = 0;
    float m_facing[2] = {1, 0};
    uint32_t m_viewFlags = 0;
    uint32_t m_plane = 0;
    HModel m_model = nullptr;
    MathVec3 m_groundNormal{0, 0, -1};
    uint8_t m_opacity = 255;
    uint8_t m_baseOpacity = 255;
    MapPoint m_probeKey;
    float m_position[3] = {};
    uint16_t m_renderCount = 0;
    uint16_t m_renderFirst = 0;
    float m_scale = 1;
    HMapOverlay m_selectRing = nullptr;
    uint32_t m_kind;
    float m_velocity[3] = {};
    MathVec3 m_forward{1, 0, 0};
    MathVec3 m_up{0, 0, -1};
    // The view's place in the manager's spatial partition.
    PartitionEntry m_partEntry;

private:
    void SendTagNotices(uint32_t oldFlags, uint32_t newFlags, bool force);
};
