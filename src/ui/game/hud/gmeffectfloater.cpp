/*
 * Runs a keyframe animation as a frame procedure: create copies the three tracks and samples them,
 * a tick advances the time and samples again, and paint builds the model's transform and colour
 * from the samples. Scalar and point tracks share one loader and one segment search, written as
 * templates over the key type. Messages must start with create; tick and paint skip a frame that
 * has no instance, while destroy asserts one.
 */
#include "ui/game/hud/gmeffectfloater.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

// Tracks grow by whole blocks of keys.
constexpr uint32_t SCALAR_GROWTH = 21;
constexpr uint32_t POINT_GROWTH = 16;

// State of one frame. The opacity, position and scale are samples of their tracks at the current
// time, so Evaluate has to follow each change of time.
struct Floater {
    FrameId frameId;
    float time;
    float duration;
    // A duplicate handle owned by the instance and closed in Destroy; a null one is accepted at
    // creation but asserted in Draw.
    HGrModel model;
    FrameRect rect;  // left, top, right, bottom of the model
    FrameSize base;
    std::vector<GmEffectScalarKey> opacityTrack;
    float opacity;
    std::vector<GmEffectPointKey> positionTrack;
    FramePoint position;
    std::vector<GmEffectScalarKey> scaleTrack;
    float scale;
};

template <class Key>
float Load(const Key *keys, uint32_t count, uint32_t growth, std::vector<Key> *track) {
    // The track must hold a key, since its last key gives the length returned here and the value
    // held after the end.
    ASSERTMSG(count && keys, "track && keys");
    track->clear();
    // Rounds the capacity up to a whole block: 22 scalar keys reserve (22 + 20) / 21 * 21 = 42.
    track->reserve((count + growth - 1) / growth * growth);
    float at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Key key = keys[i];
        // The first key has no predecessor to move from, so it becomes a hold at time 0.
        if (i == 0) {
            key.time = 0;
            key.kind = GM_EFFECT_KEY_HOLD;
        } else {
            at += key.time;
            key.time = at;
        }
        track->push_back(key);
    }
    return track->back().time;
}

// The key after the time and the fraction of the way to it; null key when
// the time lies beyond the track (the last key's value then holds).
template <class Key>
const Key *Segment(const std::vector<Key> &track, float time, const Key **prev, float *way) {
    ASSERTMSG(!track.empty(), "track && keys");
    // The comparison is strict, so a key counts as reached at its exact time, and of several keys
    // sharing a time the last one becomes the previous key.
    const auto next = std::find_if(track.begin(), track.end(), [time](const Key &k) { return k.time > time; });
    if (next == track.end())
        return nullptr;
    if (next == track.begin()) {
        *prev = &*next;
        *way = 0;
        return &*next;
    }
    *prev = &*(next - 1);
    const float span = next->time - (*prev)->time;
    const float b = span > 0 ? std::clamp((time - (*prev)->time) / span, 0.0f, 1.0f) : 1.0f;
    *way = GmEffectKeyProgress(next->kind, b);
    return &*next;
}

void Evaluate(Floater *f) {
    f->opacity = GmEffectTrackValue(f->opacityTrack, f->time);
    f->position = GmEffectTrackValue(f->positionTrack, f->time);
    f->scale = GmEffectTrackValue(f->scaleTrack, f->time);
}

Floater *Get(const FrameMsgHdr *hdr) {
    return hdr->param && *hdr->param ? CtlInstanceGet<Floater>(hdr) : nullptr;
}

void Create(const FrameMsgHdr *hdr, const void *msg) {
    ASSERTMSG(!Get(hdr), "!obj");
    const auto *create = reinterpret_cast<const GmEffectFloaterCreate *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(create, "msg.createParam");
    Floater *f = CtlInstanceCreate<Floater>(hdr);
    f->frameId = hdr->frameId;
    FrameSetMouseFlags(hdr->frameId, 0, ~0u);
    FrameRegisterMsg(hdr->frameId, FRAME_MSG_TICK);
    // The creator may close its own handle as soon as the create call returns, because this one is
    // separate.
    f->model = create->model ? HandleFromRec<HGrModel>(HandleDuplicate(HandleToRec(create->model))) : nullptr;
    f->rect = {create->left, create->top, create->right, create->bottom};
    f->base = {create->baseWidth, create->baseHeight};
    const float opacityLength = Load(create->opacityKeys, create->opacityCount, SCALAR_GROWTH, &f->opacityTrack);
    const float positionLength = Load(create->positionKeys, create->positionCount, POINT_GROWTH, &f->positionTrack);
    const float scaleLength = Load(create->scaleKeys, create->scaleCount, SCALAR_GROWTH, &f->scaleTrack);
    f->duration = std::max({opacityLength, positionLength, scaleLength});
    // A paint can arrive before the first tick, so the samples have to exist now.
    Evaluate(f);
}

void Destroy(const FrameMsgHdr *hdr) {
    Floater *f = Get(hdr);
    ASSERTMSG(f, "obj");
    if (f->model)
        HandleClose(HandleToRec(f->model));
    CtlInstanceFree(hdr, f);
}

void Tick(Floater *f, float seconds) {
    f->time += seconds;
    const bool finished = f->time >= f->duration;
    // Stopping exactly at the duration puts the time at or past the last key of each track, so the
    // end values show however long the last tick was.
    if (finished)
        f->time = f->duration;
    Evaluate(f);
    FrameInvalidate(f->frameId);
    // Unregistering first keeps the notification to a single one; notifying comes last because the
    // parent may destroy this frame in response, and f with it.
    if (finished) {
        FrameUnregisterMsg(f->frameId, FRAME_MSG_TICK);
        FrameNotifyParent(f->frameId, GM_EFFECT_FLOATER_NOTIFY_FINISHED, 0, 0);
    }
}

void Draw(const FrameMsgHdr *hdr, const Floater *f, const FrameMsgPaint *paint) {
    ASSERTMSG(f->model, "m_image.model");
    // The rectangle is the creator's; a reversed one draws nothing rather
    // than a mirrored or endless quad.
    const FrameRect &r = f->rect;
    const float rw = r.x1 - r.x0, rh = r.y1 - r.y0;
    // The negated comparisons also refuse NaN edges, and a zero width or height must not reach the
    // divisions by rw and rh below.
    if (!(r.x0 <= r.x1 && r.y0 <= r.y1) || !(rw > 0) || !(rh > 0)) {
        LogMsgA(2, "Effect floater: rectangle (%g, %g, %g, %g) not drawn", double(r.x0), double(r.y0),
                double(r.x1), double(r.y1));
        return;
    }
    float w = f->scale * f->base.w, h = f->scale * f->base.h;
    float x = f->position.x, y = f->position.y;
    if (hdr->styles & GM_EFFECT_FLOATER_STYLE_NORMALIZED) {
        w *= paint->width, x *= paint->width;
        h *= paint->height, y *= paint->height;
    }
    // The last call added acts on the model's points first: move the rectangle's centre to the
    // origin, scale, then move to the position. With a unit rectangle, size 2 and position 10, the
    // edge at 0 goes to -0.5, -1 and then 9.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float to[3] = {x, y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, to);
    const float size[3] = {w / rw, h / rh, 1};
    GrTransformScale(GR_TRANSFORM_WORLD, size);
    const float centre[3] = {-(r.x0 + rw / 2), -(r.y0 + rh / 2), 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, centre);
    GrModelSetTransform(f->model, 0);
    // The world transform is shared state, so it goes back to identity once the model has taken
    // it.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // Clamped before the shift, as a value above 255 would spill out of the top byte; an opacity
    // of 0.75 gives 191.
    const float alpha = std::clamp(f->opacity, 0.0f, 1.0f) * 255.0f;
    const uint32_t argb = uint32_t(std::lround(alpha)) << 24 | 0x00FFFFFFu;
    GrModelSetColor(f->model, &argb);
    FrameContentAddModels(f->frameId, 1, &f->model, GM_EFFECT_FLOATER_LAYER);
}

}  // namespace

float GmEffectTrackLoad(const GmEffectScalarKey *keys, uint32_t count, std::vector<GmEffectScalarKey> *track) {
    return Load(keys, count, SCALAR_GROWTH, track);
}

float GmEffectTrackLoad(const GmEffectPointKey *keys, uint32_t count, std::vector<GmEffectPointKey> *track) {
    return Load(keys, count, POINT_GROWTH, track);
}

// The default covers the hold kind and unknown ones: with no progress the value stays at the
// previous key until the time reaches the next.
float GmEffectKeyProgress(uint32_t kind, float b) {
    switch (kind) {
    case GM_EFFECT_KEY_LINEAR:
        return b;
    case GM_EFFECT_KEY_EASE_IN:
        return b * b * b;
    case GM_EFFECT_KEY_FAST_START:
        return std::cbrt(b);
    default:
        return 0;
    }
}

float GmEffectTrackValue(const std::vector<GmEffectScalarKey> &track, float time) {
    const GmEffectScalarKey *prev = nullptr;
    float way = 0;
    const GmEffectScalarKey *next = Segment(track, time, &prev, &way);
    if (!next)
        return track.back().value;
    return prev->value + (next->value - prev->value) * way;
}

FramePoint GmEffectTrackValue(const std::vector<GmEffectPointKey> &track, float time) {
    const GmEffectPointKey *prev = nullptr;
    float way = 0;
    const GmEffectPointKey *next = Segment(track, time, &prev, &way);
    if (!next)
        return {track.back().x, track.back().y};
    return {prev->x + (next->x - prev->x) * way, prev->y + (next->y - prev->y) * way};
}

// Handles its four messages and then passes each message on to the default procedure as well.
int32_t GmEffectFloaterProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr, msg);
        break;
    case FRAME_MSG_DESTROY:
        Destroy(hdr);
        break;
    case FRAME_MSG_TICK:
        if (Floater *f = Get(hdr))
            Tick(f, static_cast<const FrameMsgTick *>(msg)->smoothed);
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        if (paint->layers & (1u << GM_EFFECT_FLOATER_LAYER))
            if (const Floater *f = Get(hdr))
                Draw(hdr, f, paint);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
