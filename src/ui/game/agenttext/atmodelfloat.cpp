/*
 * Moves floaters that are drawn as a model along splines of scale, opacity and height. A derived
 * class builds m_model and sets its size, then calls Start, which fixes the base scale, finds a
 * free place and joins the float list. Each update evaluates the three curves at the elapsed time
 * and applies them to the frame and the model, and the paint message adds the model to its layer.
 * AtModelFloatInitialize must run first, because it fills in the durations that Update compares
 * against.
 */
#include "ui/game/agenttext/atmodelfloat.h"

#include <algorithm>
#include <iterator>

#include "agentview/avapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frinit.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "pref/prapi.h"
#include "ui/game/camera/gmcam.h"

namespace {

constexpr float PLACEHOLDER_SCALE = 0.0025f;
constexpr float MIN_BASE_SCALE = 0.5f;
// The distance factor: 1.1 at the camera, 0.3 less per 3 000 000 square units.
constexpr float DISTANCE_NEAR = 1.1f;
constexpr float DISTANCE_STEP = 0.3f;
constexpr float DISTANCE_SQ_UNIT = 3000000.0f;

constexpr AtSplineKey UP_SCALE[] = {{0, 0.757401f}};
constexpr AtSplineKey UP_OPACITY[] = {{0, 0.001f},        {0.200865f, 0.37137f}, {0.424039f, 1},
                                      {0.837391f, 1},     {1.080876f, 0.37137f}, {1.25f, 0}};
constexpr AtSplineKey UP_HEIGHT[] = {{0, 42.10215f}, {1.25f, 150}};
constexpr AtSplineKey DOWN_SCALE[] = {{0, 0.757401f}, {0.07879f, 1.230104f}, {0.248886f, 0.88414f}};
constexpr AtSplineKey DOWN_OPACITY[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtSplineKey DOWN_HEIGHT[] = {{0, 42.10215f}, {1.25f, 150}};
constexpr AtSplineKey TEXT_SCALE[] = {{0, 0.432134f}, {0.218691f, 0.757401f}};
constexpr AtSplineKey TEXT_OPACITY[] = {{0, 1}, {1.12f, 1}, {1.25f, 0}};
constexpr AtSplineKey TEXT_HEIGHT[] = {{0, 22.10215f}};

// Takes the count from the array type, so a curve stays right when keys are added or removed.
template <size_t N>
constexpr AtSplineCurve Curve(const AtSplineKey (&keys)[N], bool cubic) {
    return {keys, cubic ? 1u : 0u, uint32_t(N)};
}

// Durations start at 0 and are filled by AtModelFloatInitialize, which is why the table is not
// constant.
AtSpline FLOATER_SPLINE_TABLE[FLOATER_SPLINES] = {
    {0, {Curve(UP_SCALE, true), Curve(UP_OPACITY, true), Curve(UP_HEIGHT, false)}},
    {0, {Curve(DOWN_SCALE, true), Curve(DOWN_OPACITY, true), Curve(DOWN_HEIGHT, true)}},
    {0, {Curve(TEXT_SCALE, false), Curve(TEXT_OPACITY, false), Curve(TEXT_HEIGHT, false)}},
};

float Eval(const AtSplineCurve &c, float t) {
    return AtModelFloatEvalCurve(c.keys, c.count, t, c.cubic != 0);
}

// The glyph row is built around x = 0; it is moved to the middle of the
// floater, whose content is clipped to its rectangle.
void SetModelScale(HGrModel model, float scale, float centreX = 0) {
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float to[3] = {centreX, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, to);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
    // The world transform serves merely as a place to build the matrix, and is put back to
    // identity so that nothing else picks up this scale.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
}

}  // namespace

// Outside the keys the nearest end value holds. Between them the value is linear, or a Catmull-Rom
// curve through the keys. Linear example: UP_HEIGHT at 0.625 s is halfway, 42.10215 + 0.5 *
// 107.89785, about 96.05.
float AtModelFloatEvalCurve(const AtSplineKey *keys, uint32_t n, float t, bool cubic) {
    if (!n)
        return 0;
    const AtSplineKey *first =
        std::lower_bound(keys, keys + n, t, [](const AtSplineKey &k, float time) { return k.time < time; });
    if (first == keys + n || n == 1)
        return keys[n - 1].value;
    // The search found the first key at or after t, so the segment begins one key earlier. A next
    // key exists in either case, as there are at least two keys and the end was ruled out above.
    const uint32_t i = first == keys ? 0 : uint32_t(first - keys) - 1;
    if (t < keys[i].time)
        return keys[i].value;
    const float span = keys[i + 1].time - keys[i].time;
    // The span can be 0 just when the first two keys share a time equal to t; elsewhere key i lies
    // before t.
    const float f = span == 0 ? 0 : (t - keys[i].time) / span;
    const float p1 = keys[i].value, p2 = keys[i + 1].value;
    if (!cubic)
        return p1 + f * (p2 - p1);
    // At either end of the curve the missing neighbour is replaced by the end key's own value.
    const float p0 = i == 0 ? keys[0].value : keys[i - 1].value;
    const float p3 = i + 2 >= n ? p2 : keys[i + 2].value;
    return p1 + f * ((p2 - p0) / 2 + f * ((p0 + 2 * p2 - (p3 + 5 * p1) / 2) + f * (p3 + 3 * p1 - p0 - 3 * p2) / 2));
}

const AtSpline &AtModelFloatGetSpline(uint32_t index) {
    return FLOATER_SPLINE_TABLE[std::min(index, FLOATER_SPLINES - 1)];
}

float AtModelFloatScaleFactor(uint32_t percent) {
    return float(percent) / 100.0f * 0.8f + 0.7f;
}

AtModelFloat::AtModelFloat(FrameId frame) : AtFloat(frame) {}

// The floater owns its model handle, which may be null if none was built.
AtModelFloat::~AtModelFloat() {
    if (m_model)
        HandleClose(HandleToRec(m_model));
}

// Uses the base scale and not m_scale, so the rectangle keeps its size while the drawn model grows
// and shrinks.
void AtModelFloat::Layout() {
    SetRect(m_width * m_baseScale, m_height * m_baseScale);
}

void AtModelFloat::Measure(const FrameMsgMeasure *measure) {
    measure->size[0] = m_width * m_baseScale;
    measure->size[1] = m_height * m_baseScale;
}

// The size must be final by now, because the layout and the separation below use it.
void AtModelFloat::Start() {
    if (m_model)
        SetModelScale(m_model, PLACEHOLDER_SCALE);
    // An enlarged interface shrinks the floater, 2 giving 0.5, but a reduced one does not enlarge
    // it.
    float s = std::min(1.0f / FrameGetUiScaleFactor(), 1.0f);
    s *= AtModelFloatScaleFactor(PrefGetValue(AT_PREF_FLOATER_SCALE));
    if (AvAgentExists(m_agent)) {
        float eye[3], target[3], fov = 0, at[3];
        GmCamGetView(eye, target, &fov);
        AvGetPosition(at, m_agent);
        const float dx = eye[0] - at[0], dy = eye[1] - at[1], dz = eye[2] - at[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        // At 1000 units d2 is 1 000 000 and the factor is 1.1 - 0.1 = 1. Past 11 000 000 square
        // units it turns negative, which the minimum below catches.
        s *= DISTANCE_NEAR - d2 / DISTANCE_SQ_UNIT * DISTANCE_STEP;
    }
    m_baseScale = std::max(s, MIN_BASE_SCALE);
    m_flags |= AT_FLAG_CHEST;
    Layout();
    ApplyPosition();
    const AtFloat *head = Head();
    if (head && !head->Next()) {
        const float *r = head->m_rect;
        // An all-zero rectangle overlaps nothing, so Separate would not move away from it. The new
        // floater steps right by its whole width and the gap instead.
        if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0)
            m_offset[0] += m_width * m_baseScale + AT_MODEL_FLOAT_GAP;
        else
            Separate(AT_MODEL_FLOAT_GAP);
    } else if (head) {
        Separate(AT_MODEL_FLOAT_GAP);
    }
    // Taken after the separation. Update adds the height curve to this fixed start rather than to
    // the last offset, so the motion does not accumulate.
    m_startOffset[0] = m_offset[0];
    m_startOffset[1] = m_offset[1];
    Hide();
    FrameRegisterMsg(m_frame, FRAME_MSG_UPDATE);
    Append();
    FrameEnable(m_frame, 0);
}

void AtModelFloat::Update(float seconds) {
    if (!m_model)
        return;
    ASSERTMSG(m_spline < FLOATER_SPLINES, "m_spline < FLOATER_SPLINES");
    const AtSpline &spline = FLOATER_SPLINE_TABLE[m_spline];
    m_elapsed += seconds;
    if (m_elapsed > spline.duration) {
        FrameDestroy(m_frame);
        return;
    }
    // The cubic curves can overshoot their keys, hence the limits on scale and opacity.
    m_scale = std::max(Eval(spline.curves[0], m_elapsed) * m_baseScale, 0.0f);
    m_opacity = std::clamp(Eval(spline.curves[1], m_elapsed), 0.0f, 1.0f);
    // With a start of -20 and a base scale of 1, a number's offset runs from 22.1 to 130.
    m_offset[1] = m_startOffset[1] + m_baseScale * Eval(spline.curves[2], m_elapsed);
    // Either value at 0 ends the floater early, for instance at exactly 1.25 s, where the opacity
    // curves reach 0 but the duration is not yet exceeded.
    if (m_opacity == 0 || m_scale == 0) {
        FrameDestroy(m_frame);
        return;
    }
    FrameSetOpacity(m_frame, m_opacity);
    SetModelScale(m_model, m_scale, ModelCentreX());
    Layout();
    ApplyPosition();
}

// The longest of the three last keys wins: the text spline has 0.218691, 1.25 and 0, so it lasts
// 1.25 s. Splines that already have a duration are skipped, so a repeated call changes nothing
// here.
void AtModelFloatInitialize() {
    AtFloatInitialize();
    for (AtSpline &spline : FLOATER_SPLINE_TABLE) {
        if (spline.duration != 0)
            continue;
        for (const AtSplineCurve &c : spline.curves)
            if (c.count)
                spline.duration = std::max(spline.duration, c.keys[c.count - 1].time);
    }
}

int32_t AtModelFloatProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (auto *f = static_cast<AtModelFloat *>(AtBaseFind(hdr)); f && f->m_model &&
                                                                    (paint->layers & (1u << AT_MODEL_FLOAT_LAYER)))
            FrameContentAddModels(hdr->frameId, 1, &f->m_model, AT_MODEL_FLOAT_LAYER);
        return AtBaseProc(hdr, msg, out);
    }
    default:
        // A create message must not come this way for a model floater: AtFloatProc would make a
        // plain AtFloat, and the cast in the paint case would be wrong. Derived procedures handle
        // create themselves.
        return AtFloatProc(hdr, msg, out);
    }
}
