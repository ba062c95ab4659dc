/*
 * Covers the part of a square whose time has not run with a fan of triangles around its centre.
 * CreateModel, Set and Advance store their input and then call Rebuild, which turns elapsed over
 * total time into an angle, finds the first SWEEP_ROWS entry beyond it and writes one triangle for
 * each row left. The vertex set belongs to one clock, while the material is shared by the live
 * clocks and counted in s_count.
 */
#include "ui/game/controls/gmclock.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

// Angles run clockwise from twelve o'clock. corner is the tangent of endAngle, and side is the
// edge the hand crosses before reaching it; the top edge has two rows because the turn starts and
// ends at its middle.
struct SweepRow {
    float endAngle;
    float corner;
    uint32_t side;
};

// The fan runs from the hand to the end of the turn: each row ends at a
// corner (or, last, at the middle of the top edge).
const SweepRow SWEEP_ROWS[] = {
    {0.7853982f, 1.0f, 3},
    {2.3561945f, -1.0f, 2},
    {3.9269910f, 1.0f, 1},
    {5.4977875f, -1.0f, 0},
    {6.2831855f, 0.0f, 3},
};
constexpr uint32_t SWEEP_ROW_COUNT = sizeof(SWEEP_ROWS) / sizeof(SWEEP_ROWS[0]);
constexpr float TWO_PI = 6.2831855f;

uint32_t s_count;
HGrMaterial s_material;

}  // namespace

CGmClock::CGmClock(float seconds) : m_seconds(seconds) {
    m_dynaset = GrDynasetCreate(GM_CLOCK_FVF, 0);
    if (!s_count++) {
        const uint32_t color = GM_CLOCK_COLOR;
        s_material = GrMaterialCreateSolid(&color, GM_CLOCK_MATERIAL_FLAGS, 0);
    }
}

CGmClock::~CGmClock() {
    if (m_dynaset)
        HandleClose(HandleToRec(m_dynaset));
    ASSERTMSG(s_count, "s_count");
    // The last clock to go closes the shared material; the next one constructed makes it again.
    if (!--s_count) {
        GrMaterialClose(s_material);
        s_material = nullptr;
    }
}

uint32_t CGmClock::GetCount() {
    return s_count;
}

HGrModel CGmClock::CreateModel(const FrameRect &rect) {
    m_rect = rect;
    Rebuild();
    HandleRec *geometry = HandleToRec(m_dynaset);
    HGrModel model = GrModelCreate(1, &geometry, &s_material, nullptr, nullptr);
    ASSERTMSG(model, "model");
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetCategory(model, GM_CLOCK_CATEGORY);
    return model;
}

void CGmClock::Set(float elapsedSeconds, float seconds) {
    ASSERTMSG(elapsedSeconds <= seconds, "elapsedSeconds <= seconds");
    m_elapsedSeconds = elapsedSeconds;
    m_seconds = seconds;
    Rebuild();
}

bool CGmClock::Advance(float deltaSeconds) {
    // Capped so that elapsed never passes the total: 7 + 5 of 8 seconds becomes 8, and the result
    // is false.
    m_elapsedSeconds = std::min(m_elapsedSeconds + deltaSeconds, m_seconds);
    Rebuild();
    return m_seconds > m_elapsedSeconds;
}

FramePoint CGmClock::GetSidePoint(const FrameRect &r, uint32_t side, float t) {
    ASSERTMSG(FrameRectIsValid(r), "MathRectIsValid(rect)");
    const float hw = (r.x1 - r.x0) * 0.5f, hh = (r.y1 - r.y0) * 0.5f;
    const float cx = r.x0 + hw, cy = r.y0 + hh;
    switch (side) {
    // The side edges divide by the tangent, so a quarter turn, where it is huge, lands at
    // mid-height. It is never near 0 on the rows that use them.
    case 0: return {r.x0, cy - hw / t};
    case 1: return {cx - hh * t, r.y0};
    case 2: return {r.x1, cy + hw / t};
    case 3: return {cx + hh * t, r.y1};
    default: ASSERTMSG(false, "No valid case for switch variable 'side'"); return {cx, cy};
    }
}

void CGmClock::Rebuild() {
    const float angle = m_elapsedSeconds / m_seconds * TWO_PI;
    // Not a number (no time yet) or a full turn matches no row: the last fan
    // stays as it was.
    uint32_t first = 0;
    // The negated comparison matters: endAngle <= angle would be false for a NaN and stop at row
    // 0.
    while (first < SWEEP_ROW_COUNT && !(SWEEP_ROWS[first].endAngle > angle))
        ++first;
    if (first == SWEEP_ROW_COUNT)
        return;
    // At 2 of 8 seconds the angle is 1.571, so first is 1 and 4 triangles are written.
    const uint32_t triangles = SWEEP_ROW_COUNT - first;
    auto *v = static_cast<GmClockVertex *>(GrDynasetLockVertices(m_dynaset, 3 * triangles));
    const FrameRect &r = m_rect;
    const FramePoint centre{(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f};
    FramePoint p = GetSidePoint(r, SWEEP_ROWS[first].side, std::sin(angle) / std::cos(angle));
    for (uint32_t row = first; row < SWEEP_ROW_COUNT; ++row) {
        const FramePoint q = GetSidePoint(r, SWEEP_ROWS[row].side, SWEEP_ROWS[row].corner);
        for (const FramePoint &corner : {centre, p, q})
            *v++ = {corner.x, corner.y, 0, 0xFFFFFFFF, 0.5f, 0.5f};
        // The next triangle starts where this one ended, leaving no gap.
        p = q;
    }
    const float min[3] = {r.x0, r.y0, 0}, max[3] = {r.x1, r.y1, 0};
    GrDynasetUnlockVertices(m_dynaset, min, max);
}
