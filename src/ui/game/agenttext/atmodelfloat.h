// Floaters drawn as a model (numbers, model text): they move along a fixed
// spline of scale, opacity and height, scaled by the player's floater size.
#pragma once
#include <cstdint>

#include "base/rtl/rtlhandle.h"
#include "ui/game/agenttext/atfloat.h"

HANDLE_DECLARE(HGrModel);

inline constexpr uint32_t FLOATER_SPLINES = 3;
inline constexpr uint32_t AT_SPLINE_NUMBER_UP = 0;    // numbers above 0
inline constexpr uint32_t AT_SPLINE_NUMBER_DOWN = 1;  // numbers 0 and below
inline constexpr uint32_t AT_SPLINE_TEXT = 2;
inline constexpr uint32_t AT_MODEL_FLOAT_LAYER = 8;
inline constexpr float AT_MODEL_FLOAT_GAP = 10;
// Numeric preference: the floater size, a percentage.
inline constexpr uint32_t AT_PREF_FLOATER_SCALE = 7;

struct AtSplineKey {
    float time;
    float value;
};
struct AtSplineCurve {
    const AtSplineKey *keys;
    uint32_t cubic;
    uint32_t count;
};
struct AtSpline {
    float duration;  // the latest last key of the three curves
    AtSplineCurve curves[3];  // scale, opacity, height
};

class AtModelFloat : public AtFloat {
public:
    explicit AtModelFloat(FrameId frame);
    ~AtModelFloat() override;

    void Layout() override;
    void Update(float seconds) override;
    void Measure(const FrameMsgMeasure *measure) override;
    // Once the model and its size exist: base scale, placement, separation,
    // and the motion starts.
    void Start();
    // Where the model's origin sits in the floater: its middle for the
    // numbers' glyph rows, the left edge for laid-out text.
    virtual float ModelCentreX() const { return 0; }

    float m_startOffset[2] = {};
    HGrModel m_model = nullptr;
    float m_width = 0;
    float m_height = 0;
    float m_opacity = 0;
    uint32_t m_source = 0;
    uint32_t m_spline = AT_SPLINE_NUMBER_UP;
    float m_elapsed = 0;
    float m_baseScale = 1.0f;
};

// A curve's value at a time; keys ascend by time.
float AtModelFloatEvalCurve(const AtSplineKey *keys, uint32_t count, float t, bool cubic);
const AtSpline &AtModelFloatGetSpline(uint32_t index);
// The floater size factor of the preference: 0.7 at 0 %, 1.5 at 100 %.
float AtModelFloatScaleFactor(uint32_t percent);
int32_t AtModelFloatProc(const FrameMsgHdr *hdr, const void *msg, void *out);
