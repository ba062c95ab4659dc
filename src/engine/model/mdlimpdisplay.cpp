// Impostor display: the per-instance record, its placement, the switch
// between model and quad with the 1.5-second cross-fade, the choice of the
// angle shown, and the quad with its transform and texture window.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlfile.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlimp.h"

#include <algorithm>
#include <cmath>

namespace {

// The cell is sampled this far inside its edges.
constexpr float CELL_INSET = 0.006f;
constexpr uint32_t QUAD_CATEGORY = 3;
constexpr uint32_t QUAD_TAG_BITS = 0xC0000000;

// A zero quaternion is left as it is, which avoids dividing by zero.
void Normalize4(float q[4]) {
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n > 0)
        for (int i = 0; i < 4; ++i)
            q[i] /= n;
}

// The horizontal forward, normalised; a zero one counts as (0, 1).
void Horizontal(const float v[3], float out[2]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (len > 0) {
        out[0] = v[0] / len;
        out[1] = v[1] / len;
    } else {
        // ImpostorDisplay gets here when the eye is exactly above or below the impostor; a fixed
        // direction keeps the octant and the tilt blend defined.
        out[0] = 0;
        out[1] = 1;
    }
}

// Splits the lean of `up` into a part across the forward (e) and a part along it (g), and squares
// each with its sign kept. Upright is up[2] < 0, where no lean gives (0, 0, 0, -1), the same
// rotation as the record's default. For up (0.6, 0, -0.8) and forward (1, 0), e is 0 and g is 0.6,
// so tiltB is (0, 0.36, 0, -1) before normalising. An overturned model swaps the two slots, which
// adds a half turn about y. `f` must be a unit vector.
void SetTilts(ModelImpostor *imp, const float up[3], const float f[2]) {
    const float e = f[1] * up[0] - up[1] * f[0];
    const float g = up[0] * f[0] + up[1] * f[1];
    const float a = e * std::fabs(e), b = g * std::fabs(g);
    if (up[2] > 0) {
        const float ta[4] = {0, -1, 0, a}, tb[4] = {0, -1, 0, b};
        std::copy(ta, ta + 4, imp->tiltA);
        std::copy(tb, tb + 4, imp->tiltB);
    } else {
        const float ta[4] = {0, a, 0, -1}, tb[4] = {0, b, 0, -1};
        std::copy(ta, ta + 4, imp->tiltA);
        std::copy(tb, tb + 4, imp->tiltB);
    }
    Normalize4(imp->tiltA);
    Normalize4(imp->tiltB);
}

// The facing rotation of a view looking along `direction` (the model view's
// billboard rotation); straight up or down keeps the identity.
void FacingRows(const float direction[3], float rows[3][4]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r][c] = r == c ? 1.0f : 0.0f;
    float n[3] = {-direction[0], -direction[1], -direction[2]};
    // The horizontal length rl would be zero here and the divisions below would fail.
    if (n[0] == 0 && n[1] == 0)
        return;
    float rx = n[1], ry = -n[0];
    const float rl = std::sqrt(rx * rx + ry * ry);
    rx /= rl;
    ry /= rl;
    const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float &x : n)
        x /= nl;
    // The columns are the axes: the horizontal right vector, the direction back to the viewer, and
    // their cross product. The quad lies in its y = 0 plane, so the second column turns its face
    // to the view. Looking along (0, 1, 0) gives the diagonal (-1, -1, 1), a half turn about z.
    const float r0[4] = {rx, n[0], n[2] * ry, 0}, r1[4] = {ry, n[1], -rx * n[2], 0},
                r2[4] = {0, n[2], rx * n[1] - ry * n[0], 0};
    std::copy(r0, r0 + 4, rows[0]);
    std::copy(r1, r1 + 4, rows[1]);
    std::copy(r2, r2 + 4, rows[2]);
}

void SetQuadTransform(const CModel *m, ModelImpostor *imp, const float v[2]) {
    float eye[3], direction[3], rows[3][4];
    ModelGetView(eye, direction);
    FacingRows(direction, rows);
    // FacingRows leaves the fourth column at zero, also for the identity, so the position can go
    // straight in.
    for (int r = 0; r < 3; ++r)
        rows[r][3] = imp->position[r];
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    float a[4];
    // Works on a copy, since the sign change belongs to this view only and the record's tilt is
    // used again next time.
    std::copy(imp->tiltA, imp->tiltA + 4, a);
    if (v[1] > 0)
        a[1] = -a[1];
    float q[4], tilt[3][4];
    const float zero[3] = {0, 0, 0};
    // `v` has length 1, so the weight v[1] * v[1] stays within 0 and 1: a view along (0.6, 0.8)
    // blends with 0.64.
    ModelQuatBlend(imp->tiltB, a, v[1] * v[1], q);
    ModelQuatMatrix(q, zero, tilt);
    GrTransformMultiply(GR_TRANSFORM_WORLD, tilt[0], tilt[1], tilt[2]);
    if (m->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, m->m_scale);
    if (!imp->quad)
        ImpostorMakeQuad(imp);
    // Has to come before the pop, while the transform built above is still on top of the world
    // stack.
    GrModelSetTransform(imp->quad, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Moves the fade, counts the request and makes sure the angle's cell is
// captured; false when the impostor cannot be shown.
bool Step(const CModel *m, ModelImpostor *imp, const float eye[3], const float v[2], uint32_t updateFlags) {
    ImpostorTargetSet *set = ImpostorSetGet(imp->targetId);
    const uint32_t angle = ImpostorOctant(v[0], v[1]);
    ImpostorTarget &t = set->targets[angle];
    float dist2 = 0;
    for (int i = 0; i < 3; ++i)
        dist2 += (imp->position[i] - eye[i]) * (imp->position[i] - eye[i]);
    const bool room = ImpostorHasRoom(t.width, t.height);
    const bool far = dist2 >= m->m_impostorDistance;
    const bool wanted = far && (t.renderTarget || room);
    const uint32_t clock = ModelGetClock();
    const bool keep = (updateFlags & MODEL_UPDATE_KEEP_LOD) != 0;
    // A negative weight marks an impostor that has not been stepped yet. It starts at one end of
    // the fade, so a model first seen far away shows its quad at once.
    if (imp->fadeWeight < 0) {
        imp->fadeStamp = clock;
        imp->fadeWeight = wanted ? IMP_FADE_FULL : 0;
    }
    // With the keep flag neither the weight nor its stamp moves, so the next ordinary step counts
    // the whole time since the last one.
    if (!keep) {
        const int64_t step = ModelClockDiff(clock, imp->fadeStamp);
        // The sum is 64-bit so that a long gap cannot overflow before the clamp. From weight
        // 60000, a step of 30000 leads to 90000 when wanted and 30000 when not; a step of 200000
        // ends at 150000 or 0.
        const int64_t w = int64_t(imp->fadeWeight) + (wanted ? step : -step);
        imp->fadeWeight = int32_t(std::clamp<int64_t>(w, 0, IMP_FADE_FULL));
        imp->fadeStamp = clock;
        if (far || imp->fadeWeight) {
            // The first request at a new clock value restarts the count and the peak, so both
            // describe a single moment. A near model whose fade has run out does not count.
            if (t.requestStamp != clock) {
                t.requestStamp = clock;
                t.requestCount = 0;
                t.highestFade = 0;
            }
            ++t.requestCount;
            t.highestFade = std::max(t.highestFade, uint32_t(imp->fadeWeight));
        }
    }
    if (!t.renderTarget && !room)
        return false;
    if (!imp->quad)
        ImpostorMakeQuad(imp);
    if (!t.renderTarget) {
        // A cell is taken whenever there is room, even for a model still near.
        if (!ImpostorCellAcquire(imp->targetId, angle))
            return false;
        // Needs the cell just acquired, and creates the t.mtl that the code below depends on.
        ImpostorCapture(imp->targetId, angle);
    }
    ASSERTMSG(t.mtl, "mtl");
    // The texture window belongs to the cell, so it is rebuilt only together with the material.
    if (imp->shownMtl != t.mtl) {
        GrModelSetSubmodelMaterial(imp->quad, 0, t.mtl);
        imp->shownMtl = t.mtl;
        const float *c = t.cell;
        // On a 256-texel sheet the inset is about 1.5 texels, which keeps filtering at the quad's
        // edge away from the neighbouring cell.
        const float x0 = c[0] + CELL_INSET, y0 = c[1] + CELL_INSET;
        const float x1 = c[2] - CELL_INSET, y1 = c[3] - CELL_INSET;
        // The vertical scale is negative because texture v runs against the cell's y. For a cell
        // from (0, 0) to (0.25, 0.5), u maps to 0.006 + 0.238u and v to 0.994 - 0.488v.
        const float move[3] = {x0, 1 - y0, 0}, scale[3] = {x1 - x0, -(y1 - y0), 1};
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, move);
        GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        GrModelSetTextureTransform(imp->quad, 0);
    }
    return true;
}

}  // namespace

// Takes the direction from the eye to the impostor, and the result indexes IMP_ANGLE_TABLE: the
// camera of that entry looks roughly along it. Direction (0.37, 0.89) gives 2, whose camera offset
// is (-0.37, -0.89). Diagonals go with the y-dominant octants, x = 0 counts as positive and y = 0
// as negative, so (1, 0) gives 4.
uint32_t ImpostorOctant(float x, float y) {
    if (std::fabs(x) <= std::fabs(y)) {
        if (y > 0)
            return x >= 0 ? 2 : 1;
        return x >= 0 ? 5 : 6;
    }
    if (y > 0)
        return x >= 0 ? 3 : 0;
    return x >= 0 ? 4 : 7;
}

void ImpostorMakeQuad(ModelImpostor *imp) {
    const ImpostorTargetSet *set = ImpostorSetGet(imp->targetId);
    const CModelSkeleton *skel = set->skel;
    const MdlCylinder &cyl = skel->m_cylinders[0];
    const float *r = set->viewRect;
    // Carries the view rectangle from the near depth to the distance of the ring's centre. With
    // distance 1000 and near depth 1000, s is 0.966 and an edge at 100 moves to 96.6.
    const float s = skel->m_impostorDistance * IMP_RING / set->nearDepth;
    // Negative because up is negative z: a cylinder from 0 to 60 has its middle at -30.
    const float zc = -(cyl.top + cyl.bottom) / 2;
    const float hh = s * (r[3] - r[1]) / 2;
    const float vertices[4][5] = {{s * r[0], 0, zc - hh, 1, 1},
                                  {s * r[2], 0, zc - hh, 0, 1},
                                  {s * r[0], 0, zc + hh, 1, 0},
                                  {s * r[2], 0, zc + hh, 0, 0}};
    const uint16_t indexes[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geo = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices, 6, indexes, 0);
    HGrMaterial mtl = ImpostorDummyMaterial();
    HGrMaterial own = nullptr;
    if (!mtl) {
        const uint32_t white = 0xFFFFFFFF;
        mtl = own = GrMaterialCreateSolid(&white, 0, 0);
    }
    HandleRec *part = HandleToRec(geo);
    imp->quad = GrModelCreate(1, &part, &mtl, nullptr, nullptr);
    ASSERTMSG(imp->quad, "grImpostor");
    // `own` is closed just below, so it is not remembered; a later material with the same handle
    // value would otherwise look as if it were already shown.
    imp->shownMtl = mtl == own ? nullptr : mtl;
    HandleCloseSafe(HandleToRec(geo));
    HandleCloseSafe(HandleToRec(own));
    GrModelSetCategory(imp->quad, QUAD_CATEGORY);
    GrModelSetTag(imp->quad, ExtractArchiveFileId(skel->m_fileName.c_str(), nullptr) | QUAD_TAG_BITS);
}

uint32_t ImpostorCreate(CModelGeometry *geom, CModelSkeleton *skel, const float position[3], const float forward[3],
                        const float up[3], uint32_t angleCount, uint32_t flag) {
    float f[2];
    Horizontal(forward, f);
    const uint32_t id = ImpostorAlloc();
    ModelImpostor *imp = ImpostorGet(id);
    imp->numAngles = angleCount;
    std::copy(position, position + 3, imp->position);
    imp->fadeWeight = -1;
    SetTilts(imp, up, f);
    const float f3[3] = {f[0], f[1], 0};
    // The set must be attached before ImpostorMakeQuad, which reads the view rectangle through
    // targetId.
    ImpostorSetAcquire(id, geom, skel, position, f3, flag);
    ImpostorMakeQuad(imp);
    return id;
}

// Id 0 means no impostor. The set and the quad are let go while the record is still valid; the id
// is given back last.
void ImpostorDestroy(uint32_t id) {
    if (!id)
        return;
    ModelImpostor *imp = ImpostorGet(id);
    if (imp->targetId)
        ImpostorSetRelease(imp->targetId);
    HandleCloseSafe(HandleToRec(imp->quad));
    imp->quad = nullptr;
    ASSERTMSG(imp->index == id, "m_impostors[impostorId]->index == impostorId");
    ImpostorFree(id);
}

void ImpostorSetPlacement(uint32_t id, const float position[3], const float forward[3], const float up[3]) {
    if (!id)
        return;
    ModelImpostor *imp = ImpostorGet(id);
    std::copy(position, position + 3, imp->position);
    float f[2];
    Horizontal(forward, f);
    const ImpostorTargetSet *old = ImpostorSetGet(imp->targetId);
    // A set is captured for one octant of the model's facing, so smaller turns keep it: (0.9, 0.1)
    // and (0.6, 0.5) are both octant 3.
    if (ImpostorOctant(f[0], f[1]) == old->angleKey)
        return;
    CModelGeometry *geom = old->geom;
    CModelSkeleton *skel = old->skel;
    const uint32_t flag = old->flag;
    // The old set may go with this release: take its key first.
    ImpostorSetRelease(imp->targetId);
    const float f3[3] = {f[0], f[1], 0};
    // The quad is kept, since its size depends on the skeleton only, not on position or facing.
    ImpostorSetAcquire(id, geom, skel, position, f3, flag);
    SetTilts(imp, up, f);
}

// With a list, true means the quad alone stands for the model; during the cross-fade the quad is
// added but the result is false, as the model is drawn too. Without a list nothing is added, and
// true comes as soon as the quad is ready with any weight.
bool ImpostorDisplay(CModel *m, ModelRenderList *list, uint32_t updateFlags) {
    ModelImpostor *imp = ImpostorGet(m->m_impostor);
    float eye[3], direction[3], v[2];
    ModelGetView(eye, direction);
    const float to[3] = {imp->position[0] - eye[0], imp->position[1] - eye[1], 0};
    Horizontal(to, v);
    const bool ready = Step(m, imp, eye, v, updateFlags);
    // An earlier fade may have left the model partly transparent, so its full target opacity is
    // put back.
    if (imp->fadeWeight == 0) {
        if (m->m_appliedOpacity != m->m_targetOpacity)
            ModelApplyOpacity(m, m->m_targetOpacity, 0);
        return false;
    }
    if (!ready || !((m->m_stateFlags & MODEL_STATE_MTLS_READY) || ModelMaterialsReady(m)))
        return false;
    if (!list)
        return true;
    ASSERTMSG(imp->quad, "impostor");
    list->Add(imp->quad);
    SetQuadTransform(m, imp, v);
    const float k = float(imp->fadeWeight) / float(IMP_FADE_FULL);
    // The model gets the remainder, so rounding loses nothing: target opacity 255 at half weight
    // gives 127 for the quad and 128 for the model.
    const uint32_t impostorAlpha = uint32_t(float(m->m_targetOpacity) * k);
    const uint32_t modelAlpha = m->m_targetOpacity - impostorAlpha;
    if (impostorAlpha != imp->alpha) {
        imp->alpha = uint8_t(impostorAlpha);
        const uint32_t colour = 0x00FFFFFF | impostorAlpha << 24;
        GrModelSetColor(imp->quad, &colour);
    }
    if (imp->fadeWeight >= IMP_FADE_FULL)
        return true;
    ModelApplyOpacity(m, modelAlpha, 0);
    return false;
}

// The raw weight from 0 to IMP_FADE_FULL, not a fraction; -1 stands for no impostor or one not yet
// stepped.
float ImpostorGetFadeWeight(uint32_t id) {
    if (!id)
        return -1;
    return float(ImpostorGet(id)->fadeWeight);
}
