// What the agent-view benchmarks share: the skinned grid their models draw,
// and the frame they time — the views' update, render and draw, or the same
// models following their agents, posed and drawn directly.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "agentview/avapi.h"
#include "agentview/avcharanim.h"
#include "base/rtl/rtlarray.h"
#include "engine/agent/agapi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwriteexp.h"

// A 200-triangle grid over 4 bones, one plain material.
inline MdlExpGeometry AvBenchGeometry() {
    MdlExpGeometry g = MdlExpGridGeometry(200, 4);
    for (MdlExpGeoset &s : g.geosets)
        s.mtl = 0;
    if (g.materials.empty()) {
        g.materials.push_back(MdlExpMaterial{});
        g.layers.push_back(MdlExpLayer{});
    }
    return g;
}

// The weapon letter of an empty-handed character, and its walk.
inline constexpr char AV_BENCH_LETTER = 'u';
inline constexpr uint32_t AV_BENCH_WALK_ANIMATION = 17;

// A character's model file with idle, fidgets and movement (what a walking,
// stopping character plays), every sequence over the same keys; the second
// cylinder is the one name tags and shadows measure.
inline std::vector<uint8_t> AvBenchCharModelFile(bool secondCylinder) {
    constexpr uint32_t TICKS_PER_SECOND = 100000;
    MdlExpSkeleton s = MdlExpAnimatedSkeleton(4, 30);
    std::vector<uint32_t> ids;
    for (uint32_t a = 2; a <= 32; ++a)
        if (a <= 7 || a >= AV_BENCH_WALK_ANIMATION)
            ids.push_back(AnimSequenceId(g_charAnimTable[a].key[0], AV_BENCH_LETTER));
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    s.sequences.clear();
    for (uint32_t id : ids) {
        MdlExpSequence q;
        q.id = id;
        q.start = 0;
        q.end = TICKS_PER_SECOND;
        s.sequences.push_back(q);
    }
    s.cylinders.push_back(MdlExpSkeleton::Cylinder{0, 10.0f, 72.0f, 0.0f});
    if (secondCylinder)
        s.cylinders.push_back(MdlExpSkeleton::Cylinder{1, 10.0f, 72.0f, 0.0f});
    return MdlTestModelFile(AvBenchGeometry(), s, {u"t0", u"t1"});
}

// The camera from `eye` towards `at`, and the agent views' view point.
inline void AvBenchView(const float eye[3], const float at[3], float aspect) {
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float up[3] = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, at, up);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 10000, aspect, GR_PERSPECTIVE_HORIZONTAL);
    AvSetViewPoint({eye[0], eye[1], eye[2]}, {at[0], at[1], at[2]});
}

// Every 90 frames agents 1..count walk 300 units east of their place
// (x(i), y(i)), then back, turning each time.
inline void AvBenchWalk(uint32_t frame, uint32_t count, float (*x)(uint32_t), float (*y)(uint32_t)) {
    if (frame % 90 != 0)
        return;
    const float dx = (frame / 90) % 2 ? 0 : 300;
    for (uint32_t i = 0; i < count; ++i)
        AgentMoveTo(i + 1, AgentPoint{x(i) + dx, y(i), 0, 0}, 1.0f, 1, 0);
}

// One frame on the device after `view` set the camera. Direct: model i
// follows agent i + 1 onto the ground (`lift` units above it), is posed and
// drawn; otherwise AvUpdate, AvRender and a draw of what the views
// collected. Answers the first pixel; `drawn` counts the models drawn.
inline uint32_t AvBenchFrame(HGrDevice device, bool direct, const std::vector<HModel> &models, float seconds,
                             float lift, const std::function<void()> &view, TArray<HGrModel> *list,
                             uint32_t *drawn) {
    return GrTestGlFrame(device, 1, 1, 0xFF000000, [&] {
        view();
        list->Clear();
        if (direct) {
            AgentUpdate(uint32_t(std::lround(seconds * 1000)));
            for (uint32_t i = 0; i < models.size(); ++i) {
                AgentPoint p;
                AgentGetPosition(i + 1, &p);
                float z = 0;
                MathVec3 normal{0, 0, -1};
                MapQueryAltitude(MapPoint{p.x, p.y, p.plane}, 0, &z, &normal);
                const float at[3] = {p.x, p.y, z - lift};
                float forward[3] = {1, 0, 0};
                AgentGetFacing(i + 1, &forward[0], &forward[1]);
                ModelSetPosition(models[i], at, forward);
                ModelUpdate(models[i], seconds, list, 0);
            }
            GrModelArraySetFrustum(list->Count(), list->Ptr());
            *drawn = list->Count();
            GrDeviceRenderModels(device, list->Count(), list->Ptr(), 0);
        } else {
            AvUpdate(seconds);
            uint32_t first = 0, count = 0;
            AvRender(seconds, list, &first, &count);
            *drawn = count;
            GrModelArraySetFrustum(count, list->Ptr() + first);
            // The manager keeps these handles until its next pass.
            GrDeviceRenderModels(device, count, list->Ptr() + first, 0);
        }
    })[0];
}
