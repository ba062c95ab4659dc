// Per frame: which props are near and visible, their animation, the fading
// of props that hide the target, and ray tests against the frame's props.
#include "engine/map/props/prapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grgeoray.h"
#include "engine/services/postproc/postproc.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a camera position and target into lists of nearby visible props, then steps their models,
// fades those that block the camera's line to the target, and answers ray queries. PropsUpdateView
// must run first: it stores the view ray, queries the partition and fills viewList and
// reflectionList, which PropsAnimate then walks. The view pass refills the shared grModels array
// and gives each listed prop a slice of it through grIndex and grCount. The hiding test and
// PropsIntersectModels read those slices, so they hold only until the next view pass.
constexpr float RATES[7] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
// Seconds of hiding before a fade starts. It is also the timer value that marks a prop as fully
// recovered.
constexpr float FADE_DELAY = 1.5f;
constexpr float RETURN_DELAY = 0.5f;
constexpr float FADE_MIN = 0.2f;
// Compared strictly with the model's top, so a top of exactly 36 does not fade.
constexpr float FADE_TOP = 36.0f;

// A null map means no restriction, so every cell passes. With a map, a bit outside the square
// window counts as not visible.
bool s_Bit(const uint32_t *map, uint32_t column, uint32_t row) {
    if (!map)
        return true;
    if (column >= PROPS_VIS_MAP_BITS || row >= PROPS_VIS_MAP_BITS)
        return false;
    return (map[row * PROPS_VIS_MAP_WORDS + column / 32] >> (column % 32)) & 1;
}

// Converts a partition cell to a bit index in a window that starts 12 tiles before the viewer's
// tile. A tile is 2^(4 - level) cells wide, so level must not exceed 4. At level 3, cell 3 with
// viewer tile 0 gives 1 + ((1 - 0 + 12) << 1) = 27. Negative results become 0 instead of wrapping
// to a huge unsigned value.
uint32_t s_MapIndex(uint32_t cell, uint32_t level, int32_t tile) {
    const uint32_t s = 4 - level;
    const int32_t v = int32_t(cell & ((1u << s) - 1)) + ((int32_t(cell >> s) - tile + 12) << s);
    return v < 0 ? 0 : uint32_t(v);
}

// Runs the cheap rejections first, then a circle test in plan, and casts rays at the graphics
// models only for what remains. The prop's grIndex and grCount must describe the current grModels.
bool s_HidesTarget(const CProps *props, const IProps::Prop *prop) {
    if (props->fadingOff)
        return false;
    const PropModelData *data = prop->modelData;
    if ((data->flags & PROP_MODEL_NO_FADE) || !(data->top > FADE_TOP))
        return false;
    // A camera at the target looks nowhere: nothing hides it.
    if (!(props->viewDistance > 0))
        return false;
    const float *u = props->viewDirection;
    const float len2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    // The negated form also rejects a NaN length, which would fail both comparisons.
    if (!(len2 >= 0.8f && len2 <= 1.2f)) {
        const float *p = props->viewPosition;
        LogMsgA(2, "Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", u[0], u[1], u[2], p[0], p[1], p[2],
                props->viewDistance);
        ASSERTMSG(false, "Props::UpdateOpacity");
        return false;
    }
    float t1 = 0, t2 = 0;
    const MathCircle circle{prop->position[0], prop->position[1], data->radius};
    if (!MathIntersectSegmentCircle(circle, MathVec2{props->viewPosition[0], props->viewPosition[1]},
                                    MathVec2{props->viewDelta[0], props->viewDelta[1]}, &t1, &t2))
        return false;
    for (uint32_t i = 0; i < prop->grCount; ++i) {
        // Reset for each graphics model, so a distance written by one test cannot affect the next.
        float dist = props->viewDistance;
        if (GrModelIntersectRay(props->grModels[prop->grIndex + i], props->viewPosition, u, 0, &dist, 0))
            return true;
    }
    return false;
}

// One timer serves both delays. While the prop hides the target it runs down to 0, and only then
// does opacity drop. Once the view is clear it climbs back to 0.5 before opacity rises, and full
// opacity rearms it to 1.5. A prop hidden again halfway through its return must therefore run the
// remaining timer down before it fades further.
void s_UpdateOpacity(const CProps *props, float elapsed, IProps::Prop *prop) {
    const float before = prop->opacity;
    if (s_HidesTarget(props, prop)) {
        if (prop->fadeTimer > 0) {
            prop->fadeTimer = std::max(0.0f, prop->fadeTimer - elapsed);
        } else {
            // With steps of 0.25 s, opacity goes 1.0, 0.5, then 0.0, which is raised to 0.2.
            prop->opacity -= 2 * elapsed;
            if (prop->opacity <= FADE_MIN)
                prop->opacity = FADE_MIN;
        }
    } else if (prop->fadeTimer < RETURN_DELAY) {
        prop->fadeTimer = std::min(RETURN_DELAY, prop->fadeTimer + elapsed);
    } else if (prop->opacity < 1.0f || prop->fadeTimer != FADE_DELAY) {
        // Also reached at full opacity when hiding ended before the fade began: a timer at 1.0 is
        // rearmed to 1.5 in a single step.
        prop->opacity += 4 * elapsed;
        if (prop->opacity >= 1.0f) {
            prop->opacity = 1.0f;
            prop->fadeTimer = FADE_DELAY;
        }
    }
    // The model is told only about changes, as a byte: 0.2 becomes 51. A prop without a model
    // still keeps its opacity and timer up to date.
    if (prop->opacity != before && prop->model)
        ModelSetOpacity(prop->model, uint32_t(std::nearbyint(prop->opacity * 255.0f)));
}

void s_ViewPass(CProps *props, float elapsed, uint32_t frameNumber, TArray<HGrModel> *models,
                TArray<HGrModel> *reflective) {
    ASSERTMSG(models, "models");
    // Advancing the counter invalidates the slices of all props drawn earlier, because their
    // drawnCounter no longer matches.
    ++props->frameCounter;
    props->grModels.SetCount(0);
    for (uint32_t i = 0; i < props->viewList.Count(); ++i) {
        IProps::Prop *prop = props->viewList[i];
        if (!prop->model)
            PropModelCreate(props, prop);
        prop->grIndex = props->grModels.Count();
        // A prop already stepped in this frame gets 0, so its animation does not advance twice.
        // Otherwise the rate depends on list position and frame: at frame 1, position 0 turns 0.25
        // s into 0.26 s. A prop that keeps its position meets all seven rates in seven consecutive
        // frames, 1.03 on average.
        const float step = frameNumber == prop->lastFrame ? 0.0f : elapsed * RATES[(frameNumber + i) % 7];
        ModelUpdate(prop->model, step, &props->grModels, 0);
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastFrame = frameNumber;
        prop->drawnCounter = props->frameCounter;
        // Must come after grIndex and grCount are set, since the hiding test casts rays at that
        // slice.
        s_UpdateOpacity(props, elapsed, prop);
        models->AddRange(props->grModels.Ptr() + prop->grIndex, prop->grCount);
        if (reflective && (prop->flags & PROP_FLAG_REFLECTIVE))
            reflective->AddRange(props->grModels.Ptr() + prop->grIndex, prop->grCount);
    }
}

// Appends straight to the caller's list and leaves grModels, the slices and frameCounter alone, so
// ray tests keep answering for the last view pass. Opacity is not touched. It shares lastFrame
// with the view pass, so whichever runs first in a frame advances the animation.
void s_ReflectionPass(CProps *props, float elapsed, uint32_t frameNumber, TArray<HGrModel> *models) {
    ASSERTMSG(models, "models");
    for (uint32_t i = 0; i < props->reflectionList.Count(); ++i) {
        IProps::Prop *prop = props->reflectionList[i];
        if (!prop->model)
            PropModelCreate(props, prop);
        ModelUpdate(prop->model, frameNumber == prop->lastFrame ? 0.0f : elapsed, models, MODEL_UPDATE_KEEP_LOD);
        prop->lastFrame = frameNumber;
    }
}

}  // namespace

// Collects non-empty cells around the point into m_results, with a parallel marks array: bit 1 for
// the view, bit 2 for reflections. Rows count downwards from maxY.
void PartitionQueryVisible(IPartition *partition, uint32_t range, uint32_t level, const MathVec3 &point,
                           const uint32_t *viewMap, const uint32_t *reflectionMap, TArray<uint8_t> *marks) {
    ASSERTMSG(partition->m_created, "this->IsCreated()");
    partition->m_results.clear();
    marks->SetCount(0);
    const PartitionRect &w = partition->m_world;
    // Keeps a viewer outside the world from producing negative, and so wrapped, column and row
    // numbers.
    const float x = std::clamp(point.x, w.minX, w.maxX - 1), y = std::clamp(point.y, w.minY, w.maxY - 1);
    const uint32_t visColumn = uint32_t((x - w.minX) / PARTITION_TILE_SIZE);
    const uint32_t visRow = uint32_t((w.maxY - y) / PARTITION_TILE_SIZE);
    const int32_t tileColumn = int32_t(visColumn / 32), tileRow = int32_t(visRow / 32);
    const uint32_t column = visColumn >> (level + 1), row = visRow >> (level + 1);
    // The comparison guards the unsigned subtraction near the left edge; the upper bounds below
    // are exclusive.
    const uint32_t x0 = std::max({column > range ? column - range : 0u, partition->m_valid[0]});
    const uint32_t y0 = std::max({row > range ? row - range : 0u, partition->m_valid[1]});
    const uint32_t x1 = std::min({column + range, partition->m_dims[0], partition->m_valid[2]});
    const uint32_t y1 = std::min({row + range, partition->m_dims[1], partition->m_valid[3]});
    for (uint32_t r = y0; r < y1; ++r)
        for (uint32_t c = x0; c < x1; ++c) {
            PartitionCell *cell = &partition->m_cells[size_t(r) * partition->m_dims[0] + c];
            if (!cell->head)
                continue;
            const uint32_t bc = s_MapIndex(c, level, tileColumn), br = s_MapIndex(r, level, tileRow);
            const uint8_t mark = uint8_t((s_Bit(viewMap, bc, br) ? 1 : 0) | (s_Bit(reflectionMap, bc, br) ? 2 : 0));
            if (!mark)
                continue;
            // Results and marks must grow together, because PropsUpdateView pairs them by index.
            partition->m_results.push_back(cell);
            marks->Add(mark);
        }
}

void PropsUpdateView(CProps *props, const MathVec3 &position, const MathVec3 &target, float farDistance,
                     const uint32_t *viewMap, const uint32_t *reflectionMap) {
    ASSERTMSG(props, "props");
    const float p[3] = {position.x, position.y, position.z};
    const float d[3] = {target.x - p[0], target.y - p[1], target.z - p[2]};
    props->viewDistance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k) {
        props->viewPosition[k] = p[k];
        props->viewDelta[k] = d[k];
        props->viewDirection[k] = props->viewDistance > 0 ? d[k] / props->viewDistance : 0.0f;
    }
    // World distance becomes whole cells, rounded up: 1000 units with cells of 1536 gives 1. A
    // negative far distance counts as 0, which keeps the unsigned conversion valid.
    props->queryRange =
        uint32_t(std::ceil(props->partition.m_invCell * std::min(props->maxVisDistance, std::max(farDistance, 0.0f))));
    props->viewList.SetCount(0);
    props->reflectionList.SetCount(0);
    // A new stamp empties the "already listed" state of all props without visiting them.
    ++props->queryStamp;
    TArray<uint8_t> &marks = props->visibleMarks;
    PartitionQueryVisible(&props->partition, props->queryRange, props->visLevel, position, viewMap, reflectionMap,
                          &marks);
    const int32_t stamp = props->queryStamp;
    for (size_t i = 0; i < props->partition.m_results.size(); ++i) {
        const uint8_t mark = marks[uint32_t(i)];
        for (PartitionTag *tag = props->partition.m_results[i]->head; tag; tag = tag->cellNext) {
            auto *prop = static_cast<IProps::Prop *>(tag->entry->object);
            // A prop on a cell border is linked from several cells, so the stamp lets it in once.
            // Each list has its own stamp because a prop may belong to both.
            if ((mark & 1) && prop->viewStamp != stamp) {
                prop->viewStamp = stamp;
                props->viewList.Add(prop);
            }
            if ((mark & 2) && prop->reflectionStamp != stamp) {
                prop->reflectionStamp = stamp;
                props->reflectionList.Add(prop);
            }
        }
    }
    // Added regardless of range and bitmaps. No stamp is checked here, so a prop the query had
    // also found would appear twice.
    props->viewList.AddArray(props->alwaysVisible);
    props->reflectionList.AddArray(props->alwaysVisible);
    // The models of props coming into view are made here, before the frame
    // draws: a model's materials are checked against the device, which it
    // refuses while a frame is being drawn.
    for (TArray<IProps::Prop *> *list : {&props->viewList, &props->reflectionList}) {
        for (uint32_t i = 0; i < list->Count(); ++i) {
            if (!(*list)[i]->model)
                PropModelCreate(props, (*list)[i]);
        }
    }
}

void PropsAnimate(CProps *props, uint32_t pass, float elapsed, uint32_t frameNumber, TArray<HGrModel> *models,
                  TArray<HGrModel> *reflective) {
    ASSERTMSG(props, "props");
    HGrTexture target = PostProcGetTarget(3);
    if (HandleToRec(target) != HandleToRec(props->reflectionTexture)) {
        // The props hold their own duplicate of the handle, so the old one is closed before it is
        // replaced.
        HandleCloseSafe(HandleToRec(props->reflectionTexture));
        props->reflectionTexture =
            target ? HandleFromRec<HGrTexture>(HandleDuplicate(HandleToRec(target))) : nullptr;
        // Walks all props, not just the listed ones, so models currently out of view also get the
        // new texture.
        for (uint32_t i = 0; i < props->propArray.Count(); ++i) {
            IProps::Prop *prop = props->propArray[i];
            if ((prop->flags & PROP_FLAG_REFLECTIVE) && prop->model)
                ModelSetBlitTexture(prop->model, 5, target);
        }
    }
    if (pass == 1)
        s_ReflectionPass(props, elapsed, frameNumber, models);
    else
        s_ViewPass(props, elapsed, frameNumber, models, reflective);
}

// Applies the same step to a single prop, using the view stored by the last PropsUpdateView.
void PropsUpdateOpacity(CProps *props, float elapsed, IProps::Prop *prop) {
    s_UpdateOpacity(props, elapsed, prop);
}

// Tests the ray against the prop's scaled upright cylinder. On entry dist is the ray's length; on
// a hit it becomes the horizontal distance to the entry point, and on a miss it is unchanged.
bool PropsIntersectBounds(const CProps *props, uint32_t propIndex, const MathVec3 &start, const MathVec3 &direction,
                          float *dist) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex < props->propArray.Count(), "propIndex < props->propArray.Count()");
    ASSERTMSG(dist, "dist");
    if (*dist < 0.1f)
        return false;
    const IProps::Prop *prop = props->propArray[propIndex];
    const float s = prop->scale;
    const MathCircle circle{prop->position[0], prop->position[1], s * prop->modelData->radius};
    const MathVec2 dir{direction.x * *dist, direction.y * *dist};
    float t1 = 0, t2 = 0;
    if (!MathIntersectSegmentCircle(circle, MathVec2{start.x, start.y}, dir, &t1, &t2))
        return false;
    // Heights grow downwards, so the top of the cylinder has the smaller z.
    const float low = prop->position[2] - s * prop->modelData->top;
    const float high = prop->position[2] - s * prop->modelData->bottom;
    const float z1 = start.z + direction.z * *dist * t1, z2 = start.z + direction.z * *dist * t2;
    // Misses only if both crossings lie beyond the same end. With low -20 and high 0, a level ray
    // at -50 misses and one at -5 hits.
    if ((z1 <= low && z2 <= low) || (z1 >= high && z2 >= high))
        return false;
    // A negative t1 would put the entry behind the start, so the distance becomes 0. With length
    // 500 and a circle of radius 10 centred 100 away, t1 is 0.18 and the distance 90.
    const float tEntry = std::max(t1, 0.0f);
    *dist = std::sqrt(dir.x * dir.x + dir.y * dir.y) * tEntry;
    return true;
}

bool PropsIntersectModels(const CProps *props, uint32_t propIndex, const MathVec3 &start, const MathVec3 &direction,
                          float *dist) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex < props->propArray.Count(), "propIndex < props->propArray.Count()");
    ASSERTMSG(dist, "dist");
    const IProps::Prop *prop = props->propArray[propIndex];
    ASSERTMSG(prop->grIndex + prop->grCount <= props->grModels.Count() || prop->drawnCounter != props->frameCounter,
              "prop->grIndex + prop->grCount <= props->grModels.Count()");
    // Props not drawn by the latest view pass miss, since their slice may now point at other
    // props' models.
    if (!prop->model || prop->drawnCounter != props->frameCounter || !prop->grCount)
        return false;
    const float s[3] = {start.x, start.y, start.z}, d[3] = {direction.x, direction.y, direction.z};
    bool hit = false;
    // The call stands left of the || so that an earlier hit does not skip the remaining models.
    for (uint32_t i = 0; i < prop->grCount; ++i)
        hit = GrModelIntersectRay(props->grModels[prop->grIndex + i], s, d, 0, dist, 0) || hit;
    return hit;
}

// Considers only props in the current view list. Index and layer are 0 on a miss, and 0 is also a
// valid index, so callers must check the return value.
bool PropsIntersectWalkable(const CProps *props, const MathVec3 &start, const MathVec3 &direction, float *dist,
                            uint32_t *propIndex, uint32_t *propLayer) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex, "propIndex");
    ASSERTMSG(propLayer, "propLayer");
    *propIndex = 0;
    *propLayer = 0;
    const float s[3] = {start.x, start.y, start.z}, d[3] = {direction.x, direction.y, direction.z};
    bool hit = false;
    for (uint32_t i = 0; i < props->viewList.Count(); ++i) {
        const IProps::Prop *prop = props->viewList[i];
        if (!prop->model)
            continue;
        uint32_t layer = 0;
        // The same dist goes into each test, and a later hit replaces the index and layer of an
        // earlier one.
        if (ModelIntersectLayers(prop->model, s, d, 0.0f, dist, &layer)) {
            *propIndex = prop->index;
            *propLayer = layer;
            hit = true;
        }
    }
    return hit;
}
