/*
 * Keeps the models each frame is drawn with, sorted into layers, and rebuilds them when they
 * become invalid. Changes only mark layers and queue the frame; FrameContentUpdate later empties
 * the queue, and Rebuild asks the frame by message to paint. The paint handler answers through the
 * FrameContentAdd functions, which are accepted only for the frame and layers being rebuilt at
 * that moment. The same update also runs caret blinking, fades and the darkening behind modal
 * frames. Handlers may destroy frames, so ids are checked again after messages are sent.
 */
#include "engine/frame/frcontent.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frint.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>

namespace {

// Links live inside the content part, so queuing a frame allocates nothing, and a part has to
// leave both of its lists before its frame goes away.
TList<FrameContentPart> s_invalid{LIST_LINK_OFFSET(FrameContentPart, invalidLink)};
TList<FrameContentPart> s_fades{LIST_LINK_OFFSET(FrameContentPart, fadeLink)};
TList<FrameOverlay> s_overlays{LIST_LINK_OFFSET(FrameOverlay, link)};
// Holds ids rather than pointers, since a frame may be gone by the time its turn comes.
TArray<FrameId> s_destroy{16};
// Together with s_layerFrame this says which layers of which frame accept models now. Both are set
// only while Rebuild runs; outside it the mask is 0 and every add asserts.
uint32_t s_layerInvalid;
Frame *s_layerFrame;
// The part whose caret blinks, or null when no frame has the focus.
FrameContentPart *s_focusContent;
float s_blinkTimer;
bool s_blinkOn = true;
// One black material serves all overlays. s_overlayCount tracks its users: the first modal frame
// creates it and the last one destroyed closes it.
HGrMaterial s_material;
uint32_t s_overlayCount;

// OverlayAlpha multiplies by 4, which is 1 / 0.25, so the two values have to change together.
constexpr float OVERLAY_SECONDS = 0.25f;

// Clamps first, so the rounded value fits a byte: 0.2 gives 51, and anything above 1 gives 255.
uint8_t AlphaOf(float opacity) {
    return uint8_t(MathRoundUnsigned(std::clamp(opacity, 0.0f, 1.0f) * 255));
}

// Multiplies opacities up the tree and stops after the nearest popup or overlay, which does not
// inherit from what lies below it. A child at 0.5 in a popup at 0.5 gets 0.25, whatever the
// popup's parent has.
float EffectiveOpacity(const Frame *frame) {
    float x = 1;
    for (const Frame *at = frame; at; at = FrameRelationGetParent(at)) {
        x *= at->opacity;
        if (at->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            break;
    }
    return std::clamp(x, 0.0f, 1.0f);
}

// Rises quickly and then flattens out at a fifth of full alpha: 0 at the start, 38 after 0.125 s
// (c is 0.5, so 0.2 * 0.75 * 255), 51 from 0.25 s on. The max keeps c from going negative and the
// square from growing again.
uint8_t OverlayAlpha(float elapsed) {
    const float c = std::max(0.0f, (OVERLAY_SECONDS - elapsed) * 4);
    return uint8_t(MathRoundUnsigned(0.2f * (1 - c * c) * 255));
}

void ReleaseLayer(TArray<HGrModel> &layer) {
    if (!layer.Count())
        return;
    // The render cache is flushed before the handles close, while the models it may refer to still
    // exist. Empty layers return earlier and cost no flush.
    FrCacheFlushModels();
    while (layer.Count())
        HandleClose(HandleToRec(layer.Pop()));
}

void ClearLayers(FrameContentPart &c, uint32_t mask) {
    for (uint32_t n = 0; n < FRAME_CONTENT_LAYERS; ++n) {
        if (mask & (1u << n))
            ReleaseLayer(c.layers[n]);
    }
}

// Shows or hides the existing caret models, so blinking needs no repaint.
void SetCaretVisible(FrameContentPart &c, bool visible) {
    TArray<HGrModel> &layer = c.layers[FRAME_CONTENT_CARET_LAYER];
    for (uint32_t i = 0; i < layer.Count(); ++i)
        GrModelSetVisible(layer[i], visible);
}

// Projection and view of a layer group: the group's rectangle on screen
// maps onto the viewport the render cache sets for it, and models are given
// relative to the client origin.
void BindModels(Frame *frame, uint32_t mask) {
    // Frusta exist only with a device; without one nothing is drawn.
    if (!GrDeviceExists())
        return;
    FrameContentPart &c = frame->content;
    for (uint32_t group : {FRAME_CONTENT_FRAME_LAYERS, FRAME_CONTENT_CLIENT_LAYERS}) {
        const uint32_t layers = mask & group;
        bool any = false;
        for (uint32_t n = 0; n < FRAME_CONTENT_LAYERS && !any; ++n)
            any = (layers & (1u << n)) && c.layers[n].Count();
        // A group without models needs no transforms, so the matrices are left alone.
        if (!any)
            continue;
        FrameRect view;
        // Client layers are cut to the client rectangle, the others to the whole frame. If nothing
        // of it is on the screen, the models keep the frustum they had.
        if (!FrameContentViewRect(group == FRAME_CONTENT_CLIENT_LAYERS ? frame->rect.client : frame->rect.frame,
                                  &view))
            continue;
        const float rect[4] = {view.x0, view.y0, view.x1, view.y1};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 2);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        // Both groups are moved by the client origin, even the frame layers, because frame
        // coordinates are also handed out relative to it. With the client at (12, 30) and the
        // frame at (10, 10), the frame's corner is (-2, -20).
        const float origin[3] = {frame->rect.client.x0, frame->rect.client.y0, 1};
        GrTransformTranslate(GR_TRANSFORM_VIEW, origin);
        for (uint32_t n = 0; n < FRAME_CONTENT_LAYERS; ++n) {
            // The call takes no matrices and relies on the transforms set just above, so it must
            // stay after them.
            if ((layers & (1u << n)) && c.layers[n].Count())
                GrModelArraySetFrustum(c.layers[n].Count(), c.layers[n].Ptr());
        }
    }
}

// Uses the root's client rectangle instead of the modal frame's, because the darkening covers the
// whole root.
void BindOverlay(FrameOverlay *overlay) {
    Frame *root = FrameRootGet();
    FrameRect view;
    if (!GrDeviceExists() || !root || !FrameContentViewRect(root->rect.client, &view))
        return;
    const float rect[4] = {view.x0, view.y0, view.x1, view.y1};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 2);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float origin[3] = {root->rect.client.x0, root->rect.client.y0, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, origin);
    GrModelSetFrustum(overlay->model);
}

// x is the opacity with all ancestors already multiplied in. Each level multiplies in the child's
// own value, so a child at 0.5 under x = 0.5 receives 0.25.
void ApplyOpacity(Frame *frame, float x) {
    const uint8_t alpha = AlphaOf(x);
    // The state follows the rounded alpha, not x: an opacity too small to reach alpha 1 counts as
    // transparent.
    if (alpha)
        FrameStateChange(frame, 0, FRAME_STATE_TRANSPARENT, 0);
    else
        FrameStateChange(frame, FRAME_STATE_TRANSPARENT, 0, 0);
    // A frame with this state sets its models' alpha itself and is only told the value; its
    // children are still handled below.
    if (frame->state & FRAME_STATE_OWN_OPACITY) {
        const FrameId id = frame->msg.frameId;
        IFrameSend(frame, FRAME_MSG_OPACITY, &x, nullptr);
        // The handler may have destroyed the frame, and then neither it nor its children may be
        // touched.
        if (!FrameIsValid(id))
            return;
    } else {
        for (TArray<HGrModel> &layer : frame->content.layers) {
            for (uint32_t i = 0; i < layer.Count(); ++i)
                GrModelSetAlpha(layer[i], alpha);
        }
    }
    FrameRelation marker;
    while (Frame *child = FrameRelationWalk(frame, &marker, FRAME_RELATION_FIRST_CHILD)) {
        // Popups and overlays start their own chain, matching where EffectiveOpacity stops.
        if (!(child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
            ApplyOpacity(child, child->opacity * x);
    }
}

void Rebuild(Frame *frame) {
    FrameContentPart &c = frame->content;
    const FrameRect &client = frame->rect.client;
    const FrameRect &fr = frame->rect.frame;
    const FrameRect frameRel{fr.x0 - client.x0, fr.y0 - client.y0, fr.x1 - client.x0, fr.y1 - client.y0};
    // A frame that cannot be seen holds no models. Its invalid bits stay set, and becoming visible
    // queues it again through FrameContentStateChanged.
    if (!FrameIsVisibleRec(frame) || fr.x0 >= fr.x1 || fr.y0 >= fr.y1) {
        ClearLayers(c, FRAME_CONTENT_ALL);
        return;
    }
    // The mask is copied and c.invalid cleared before any message goes out, so a bit found there
    // afterwards was set by the painting itself.
    const uint32_t mask = c.invalid;
    ClearLayers(c, mask);
    s_layerInvalid = mask;
    s_layerFrame = frame;
    c.invalid = 0;
    const FrameId id = frame->msg.frameId;
    // Bit 0 stands for the lowest layer; the overlay model and the draw-rect message are tied to
    // it and are skipped when only higher layers are repainted.
    if (mask & 1) {
        if (FrameOverlay *overlay = c.overlay) {
            if (overlay->model)
                HandleClose(HandleToRec(overlay->model));
            Frame *root = FrameRootGet();
            const FrameRect rootRect{0, 0, root->rect.client.x1 - root->rect.client.x0,
                                     root->rect.client.y1 - root->rect.client.y0};
            overlay->model = FrameModelQuad(rootRect, {0, 0}, {1, 1}, s_material);
            // Placement comes after the model is made, and the alpha is taken from the time
            // already elapsed, so a rebuild in mid-fade does not restart the darkening.
            BindOverlay(overlay);
            GrModelSetAlpha(overlay->model, OverlayAlpha(overlay->elapsed));
            FrCacheFlushModels();
        }
        FrameMsgDrawRect record{0, 0, frameRel, 0, nullptr};
        IFrameSend(frame, FRAME_MSG_DRAW_RECT, &record, nullptr);
    }
    // The draw-rect handler may have destroyed the frame, hence the check by id before it is
    // painted.
    if (FrameIsValid(id)) {
        const float w = client.x1 - client.x0, h = client.y1 - client.y0;
        // Painting happens in client coordinates: the client rectangle starts at (0, 0), and the
        // frame's borders reach into negative values.
        FrameMsgPaint paint{mask, w, h, {0, 0, w, h}, frameRel, 0, 0};
        FrameNonClientElements(frame, &paint.clickElement, &paint.trackElement);
        IFrameSend(frame, FRAME_MSG_PAINT, &paint, nullptr);
    }
    if (FrameIsValid(id)) {
        // Frusta can be set only now, when the handlers have added their models.
        BindModels(frame, mask);
        if (c.invalid)
            LogMsgA(1, "Frame: Cyclical model invalidation detected (layers:%u)", c.invalid);
    }
    // Ends the period in which models are accepted.
    s_layerInvalid = 0;
    s_layerFrame = nullptr;
}

Frame *LookupChecked(FrameId frameId, uint32_t layer) {
    ASSERTMSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    return FrameLookup(frameId);
}

// Rounds each edge up to a whole pixel, with a hundredth of a pixel of tolerance for float error.
// With a pixel size of 1, 10.3 becomes 11 while 10.005 stays at 10.
FrameRect SnapUp(const FrameRect &r) {
    const float pixel = FrameGetPixelSize();
    auto snap = [pixel](float edge) { return MathCeilFloat(edge / pixel - 0.01f) * pixel; };
    return {snap(r.x0), snap(r.y0), snap(r.x1), snap(r.y1)};
}

// Adds a model built for the layer; the caller's slot gets a second reference.
void AddBuilt(Frame *frame, HGrModel model, uint32_t layer, HGrModel *outModel) {
    if (outModel) {
        // Passing false makes the layer duplicate the handle; the original goes to the caller, who
        // has to close it.
        FrameContentAdd(frame, 1, &model, layer, false);
        *outModel = model;
    } else {
        FrameContentAdd(frame, 1, &model, layer, true);
    }
}

// Art must have power-of-two sides and must not be taller than wide: 256 by 128 passes, 128 by 256
// asserts.
void CheckArtDims(FramePixelSize artDims) {
    ASSERTMSG(MathIsPow2(artDims.x), "MathIsPow2(artDims.x)");
    ASSERTMSG(MathIsPow2(artDims.y), "MathIsPow2(artDims.y)");
    ASSERTMSG(artDims.x >= artDims.y, "artDims.x >= artDims.y");
}

}  // namespace

// ------------------------------------------------------------ module hooks

void FrameContentCreate(Frame *frame) {
    FrameContentPart &c = frame->content;
    c.owner = frame;
    // A new frame starts with everything invalid and queued, so the next update paints it for the
    // first time.
    c.invalid = FRAME_CONTENT_ALL;
    s_invalid.LinkTail(&c);
}

void FrameContentApplyStyles(Frame *frame) {
    FrameContentPart &c = frame->content;
    // The check for an existing overlay makes repeated calls harmless: a frame counts once in
    // s_overlayCount.
    if ((frame->styles & FRAME_STYLE_MODAL) && !c.overlay) {
        if (!s_overlayCount++) {
            ASSERTMSG(!s_material, "!s_material");
            const uint32_t black = 0xFF000000;
            HGrTexture texture = GrTextureCreateSolidEx(&black, 0);
            const uint32_t op = 7, flags = 0, arg = 18;
            (void)arg;
            s_material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3E0, 10);
            GrTextureClose(texture);
        }
        // The overlay gets no model here; Rebuild makes it when layer 0 is next painted.
        c.overlay = new FrameOverlay;
        s_overlays.LinkTail(c.overlay);
    }
}

void FrameContentDestroy(Frame *frame) {
    FrameContentPart &c = frame->content;
    ClearLayers(c, FRAME_CONTENT_ALL);
    if (FrameOverlay *overlay = c.overlay) {
        if (overlay->model) {
            FrCacheFlushModels();
            HandleClose(HandleToRec(overlay->model));
        }
        delete overlay;
        c.overlay = nullptr;
        ASSERTMSG(s_material, "s_material");
        // The material may close only after the overlay's model is closed, which happened above.
        if (!--s_overlayCount) {
            GrMaterialClose(s_material);
            s_material = nullptr;
        }
    }
    // The part is a member of the frame, so a link left behind would have the next update follow a
    // pointer into a dead frame.
    c.invalidLink.Unlink();
    c.fadeLink.Unlink();
    if (s_focusContent == &c)
        s_focusContent = nullptr;
    for (TArray<HGrModel> &layer : c.layers)
        layer.Free();
}

// Bits add up until the rebuild: marking 0x10 and then 0x1 leaves 0x11. The mask must not be 0.
void FrameContentMarkInvalid(Frame *frame, uint32_t mask) {
    ASSERTMSG(mask, "layerFlags");
    frame->content.invalid |= mask;
    s_invalid.LinkTail(&frame->content);
}

// Goes down through all children, including popups and overlays, which ApplyOpacity leaves out.
void FrameContentInvalidateSubtree(Frame *frame) {
    FrameContentMarkInvalid(frame, FRAME_CONTENT_ALL);
    for (Frame *child = FrameRelationQuery(frame, FRAME_RELATION_FIRST_CHILD, nullptr, nullptr); child;
         child = FrameRelationQuery(frame, FRAME_RELATION_NEXT_CHILD, child, nullptr))
        FrameContentInvalidateSubtree(child);
}

void FrameContentRectChanged(Frame *frame, int32_t kind) {
    // These two kinds need new models, because the painted content depends on the size; the other
    // kinds take the cheaper path below.
    if (kind == 0 || kind == 2) {
        FrameContentMarkInvalid(frame, FRAME_CONTENT_ALL);
        return;
    }
    // A move keeps the models; only their placement follows.
    BindModels(frame, FRAME_CONTENT_ALL);
    FrCacheFlushModels();
}

void FrameContentStateChanged(Frame *frame, uint32_t oldState, uint32_t newState) {
    if ((oldState ^ newState) & FRAME_STATE_FOCUS) {
        const bool gained = newState & FRAME_STATE_FOCUS;
        SetCaretVisible(frame->content, gained);
        // The blink starts over with the caret shown, so a frame gaining the focus shows it at
        // once for a full half second.
        s_blinkOn = true;
        s_blinkTimer = 0;
        // A frame losing the focus clears the pointer only if it is still its own, so it cannot
        // erase a new owner that was entered first.
        if (gained)
            s_focusContent = &frame->content;
        else if (s_focusContent == &frame->content)
            s_focusContent = nullptr;
    }
    // The negations reduce both masks to yes or no before the comparison. Children are included
    // because their visibility depends on their ancestors.
    if (!(oldState & FRAME_STATE_INVISIBLE) != !(newState & FRAME_STATE_INVISIBLE))
        FrameContentInvalidateSubtree(frame);
}

// Usable only from within a paint message of the same frame, for a layer in the mask being
// rebuilt. With takeOwnership the layer keeps the given handles and closes them later; otherwise
// it duplicates them and the caller's stay the caller's.
void FrameContentAdd(Frame *frame, uint32_t count, const HGrModel *models, uint32_t layer, bool takeOwnership) {
    ASSERTMSG(count, "modelCount");
    ASSERTMSG(models, "models");
    ASSERTMSG(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    ASSERTMSG(s_layerFrame == frame && (s_layerInvalid & (1u << layer)), "s_layerInvalid & 1 << layer");
    FrameContentPart &c = frame->content;
    // Highest layer used so far plus one, so layer 4 gives at least 5; it does not shrink here.
    c.layerCount = std::max(c.layerCount, layer + 1);
    const bool own = frame->state & FRAME_STATE_OWN_OPACITY;
    const uint8_t alpha = AlphaOf(EffectiveOpacity(frame));
    const bool caretShown = s_focusContent == &c && s_blinkOn;
    for (uint32_t i = 0; i < count; ++i) {
        HGrModel model =
            takeOwnership ? models[i] : HandleFromRec<HGrModel>(HandleDuplicate(HandleToRec(models[i])));
        c.layers[layer].Add(model);
        // Models join with the opacity in force, so a repaint during a fade does not flash. Full
        // alpha needs no call, and frames with their own opacity are left to their handler.
        if (!own && alpha < 255)
            GrModelSetAlpha(model, alpha);
        // Caret models added during the dark half of the blink, or without the focus, start
        // hidden.
        if (layer == FRAME_CONTENT_CARET_LAYER)
            GrModelSetVisible(model, caretShown);
    }
    FrCacheFlushModels();
}

// Cuts a rectangle to the root and rounds to the nearest pixel. On a root 1024 wide, 1000 to 1100
// becomes 1000 to 1024, while 5000 to 5050 ends up with its right edge left of its left one and
// returns false. The result is written in both cases.
bool FrameContentViewRect(const FrameRect &rect, FrameRect *out) {
    const FrameSize root = FrameGetRootSize();
    const float pixel = FrameGetPixelSize();
    auto snap = [pixel](float edge) { return MathRoundFloat(edge / pixel) * pixel; };
    FrameRect r{snap(std::max(rect.x0, 0.0f)), snap(std::max(rect.y0, 0.0f)), snap(std::min(rect.x1, root.w)),
                snap(std::min(rect.y1, root.h))};
    *out = r;
    return r.x1 > r.x0 && r.y1 > r.y0;
}

// Empties the lists without closing models; those belong to the frames and go in
// FrameContentDestroy.
void FrameContentReset() {
    s_invalid.UnlinkAll();
    s_fades.UnlinkAll();
    s_overlays.UnlinkAll();
    s_destroy.Free();
    s_layerInvalid = 0;
    s_layerFrame = nullptr;
    s_focusContent = nullptr;
    s_blinkTimer = 0;
    s_blinkOn = true;
}

void FrameContentUpdate(float seconds) {
    // Frames that mark themselves invalid while painting wait for the next
    // update instead of looping here.
    TList<FrameContentPart> pending{LIST_LINK_OFFSET(FrameContentPart, invalidLink)};
    pending.Splice(&s_invalid, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    // Takes the head anew each round and unlinks it before the rebuild, so no pointer to a next
    // element is held while handlers destroy frames.
    while (FrameContentPart *c = pending.Head()) {
        pending.UnlinkNode(c);
        Rebuild(c->owner);
    }

    // Works on a copy, so ids queued while these frames are destroyed wait for the next update.
    // The validity check covers frames that went along with an earlier one.
    TArray<FrameId> doomed{16};
    doomed.AddArray(s_destroy);
    s_destroy.Clear();
    for (uint32_t i = 0; i < doomed.Count(); ++i) {
        if (FrameIsValid(doomed[i]))
            FrameDestroy(doomed[i]);
    }
    doomed.Free();

    s_blinkTimer += seconds;
    // The remainder is dropped and one update toggles at most once: a step of 1.7 s flips the
    // caret a single time.
    if (s_blinkTimer > 0.5f) {
        s_blinkOn = !s_blinkOn;
        s_blinkTimer = 0;
        if (s_focusContent)
            SetCaretVisible(*s_focusContent, s_blinkOn);
    }

    // Ids are collected first because applying opacity sends messages, which may destroy frames or
    // change the list.
    TArray<FrameId> fading{16};
    for (FrameContentPart *c = s_fades.Head(); c; c = s_fades.Next(c))
        fading.Add(c->owner->msg.frameId);
    for (uint32_t i = 0; i < fading.Count(); ++i) {
        Frame *frame = FrameFind(fading[i]);
        // An earlier handler in this loop may have destroyed the frame or taken it off the list.
        if (!frame || !frame->content.fadeLink.IsLinked())
            continue;
        FrameContentPart &c = frame->content;
        c.fadeElapsed += seconds;
        // Linear between source and target: from 0 to 1 over 2 s, 0.5 s gives 0.25. The min stops
        // at the target, and a zero duration goes there directly.
        frame->opacity = c.fadeDuration > 0
                             ? c.fadeSource + std::min(1.0f, c.fadeElapsed / c.fadeDuration) * (c.fadeTarget - c.fadeSource)
                             : c.fadeTarget;
        ApplyOpacity(frame, EffectiveOpacity(frame));
        // Validity is tested first, since c lies inside the frame and may be read only if the
        // frame survived.
        if (!FrameIsValid(fading[i]) || c.fadeElapsed < c.fadeDuration)
            continue;
        c.fadeLink.Unlink();
        if (c.fadeFlags & FRAME_FADE_FOCUS)
            FrameSetFocus(fading[i]);
        // Destruction waits for the next update, outside this walk over the fades.
        if ((c.fadeFlags & FRAME_FADE_DESTROY) && FrameIsValid(fading[i]))
            s_destroy.Add(fading[i]);
    }
    fading.Free();

    for (FrameOverlay *overlay = s_overlays.Head(); overlay;) {
        // Fetched before the overlay may be unlinked, which would lose its place in the list.
        FrameOverlay *next = s_overlays.Next(overlay);
        overlay->elapsed += seconds;
        if (overlay->model)
            GrModelSetAlpha(overlay->model, OverlayAlpha(overlay->elapsed));
        // The final alpha was set just before, so the overlay keeps it after leaving the list.
        if (overlay->elapsed >= OVERLAY_SECONDS)
            overlay->link.Unlink();
        overlay = next;
    }
}

// ------------------------------------------------------------ public entries

uint32_t FrameContentGetModels(FrameId frameId, uint32_t layer, const HGrModel **models) {
    // The caller gets a view into the layer's own array, without extra references; it holds only
    // until the layer is repainted or the frame destroyed.
    Frame *frame = LookupChecked(frameId, layer);
    *models = frame->content.layers[layer].Ptr();
    return frame->content.layers[layer].Count();
}

void FrameInvalidate(FrameId frameId) {
    FrameContentMarkInvalid(FrameLookup(frameId), FRAME_CONTENT_ALL);
}

void FrameInvalidateLayers(FrameId frameId, uint32_t mask) {
    ASSERTMSG(mask, "flags");
    FrameContentMarkInvalid(FrameLookup(frameId), mask);
}

void FrameFade(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags) {
    ASSERTMSG(seconds >= 0.0f, "seconds >= 0.0f");
    ASSERTMSG(sourceOpacity >= 0.0f, "sourceOpacity >= 0.0f");
    ASSERTMSG(sourceOpacity <= 1.0f, "sourceOpacity <= 1.0f");
    ASSERTMSG(targetOpacity >= 0.0f, "targetOpacity >= 0.0f");
    ASSERTMSG(targetOpacity <= 1.0f, "targetOpacity <= 1.0f");
    Frame *frame = FrameLookup(frameId);
    // Without this flag the fade sets out from the current opacity, and the source only fixes the
    // line it moves along.
    if (flags & FRAME_FADE_FROM_SOURCE) {
        FrameSetOpacity(frameId, sourceOpacity);
        if (!FrameIsValid(frameId))
            return;
    }
    FrameContentPart &c = frame->content;
    c.fadeDuration = seconds;
    c.fadeFlags = flags;
    c.fadeSource = sourceOpacity;
    c.fadeTarget = targetOpacity;
    // Places the clock where the current opacity lies on that line: from 0 to 1 over 2 s, an
    // opacity of 0.25 starts at 0.5 s. Opacity on the far side of the source gives a negative
    // time, which makes the fade longer instead of making it jump. Equal ends or zero seconds
    // count as finished and complete at the next update.
    c.fadeElapsed = seconds > 0 && targetOpacity != sourceOpacity
                        ? seconds * (frame->opacity - sourceOpacity) / (targetOpacity - sourceOpacity)
                        : seconds;
    s_fades.LinkTail(&c);
}

void FrameSetOpacity(FrameId frameId, float opacity) {
    ASSERTMSG(opacity >= 0.0f, "opacity >= 0.0f");
    ASSERTMSG(opacity <= 1.0f, "opacity <= 1.0f");
    Frame *frame = FrameLookup(frameId);
    if (frame->opacity == opacity)
        return;
    frame->opacity = opacity;
    FrameContentPart &c = frame->content;
    // A running fade continues from the new value: set to 0.75 in a 2 s fade from 0 to 1, its
    // clock moves to 1.5 s. Equal ends are excluded because they would divide by zero.
    if (c.fadeLink.IsLinked() && c.fadeDuration > 0 && c.fadeTarget != c.fadeSource)
        c.fadeElapsed = c.fadeDuration * (opacity - c.fadeSource) / (c.fadeTarget - c.fadeSource);
    ApplyOpacity(frame, EffectiveOpacity(frame));
}

float FrameGetOpacity(FrameId frameId) {
    return FrameLookup(frameId)->opacity;
}


void FrameContentAddMaterial(FrameId frameId, const FrameRect *rect, HGrMaterial material, FrameTexPoint texSize,
                             FrameTexPoint texPos, uint32_t layer, HGrModel *outModel) {
    ASSERTMSG(rect, "rect");
    ASSERTMSG(material, "material");
    Frame *frame = LookupChecked(frameId, layer);
    // texSize is an extent, so the second corner is position plus size; size (1, 1) at (0, 0)
    // spans the whole texture.
    HGrModel model =
        FrameModelQuad(SnapUp(*rect), texPos, {texPos.u + texSize.u, texPos.v + texSize.v}, material);
    // The world transform is reset first so that nothing left over from earlier drawing reaches
    // the model.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    AddBuilt(frame, model, layer, outModel);
}

void FrameContentAddArt(FrameId frameId, const FrameRect *rect, const char16_t *artFilename, FramePixelSize artDims,
                        FramePixelSize srcPos, FramePixelSize srcSize, uint32_t texOp, uint32_t flags, uint32_t layer,
                        HGrModel *outModel) {
    ASSERTMSG(rect, "rect");
    ASSERTMSG(artFilename, "artFilename");
    Frame *frame = LookupChecked(frameId, layer);
    CheckArtDims(artDims);
    // Cleared up front, so the early return for an empty rectangle leaves the caller with null
    // instead of a stale handle.
    if (outModel)
        *outModel = nullptr;
    const FrameRect r = SnapUp(*rect);
    // Snapping can empty a thin rectangle: with a pixel size of 1, 10.2 to 10.8 becomes 11 to 11
    // and adds nothing.
    if (r.x0 >= r.x1 || r.y0 >= r.y1)
        return;
    HGrModel model = FrameModelArtQuad(r, artFilename, artDims, srcPos, srcSize, texOp, flags);
    ASSERTMSG(model, "grModel");
    AddBuilt(frame, model, layer, outModel);
}

void FrameContentAddNineGrid(FrameId frameId, const FrameRect *rect, const FrameBorders *borders,
                             const char16_t *artFilename, FramePixelSize artDims, uint32_t texOp, uint32_t flags,
                             uint32_t layer, HGrModel *outModel) {
    ASSERTMSG(rect, "rect");
    ASSERTMSG(borders, "borders");
    ASSERTMSG(artFilename, "artFilename");
    Frame *frame = LookupChecked(frameId, layer);
    CheckArtDims(artDims);
    HGrModel model = FrameModelNineGrid(SnapUp(*rect), *borders, artFilename, artDims, texOp, flags);
    AddBuilt(frame, model, layer, outModel);
}

void FrameContentAddNineGridThirds(FrameId frameId, const FrameRect *rect, const char16_t *artFilename,
                                   FramePixelSize artDims, uint32_t texOp, uint32_t flags, uint32_t layer,
                                   HGrModel *outModel) {
    // Whole-number division: art 64 wide gets borders of 21 and leaves 22 for the middle.
    const float w = float(artDims.x / 3), h = float(artDims.y / 3);
    const FrameBorders borders{w, h, w, h};
    FrameContentAddNineGrid(frameId, rect, &borders, artFilename, artDims, texOp, flags, layer, outModel);
}

void FrameContentAddRectOutline(FrameId frameId, const FrameRect *rect, uint32_t argb, uint32_t pattern,
                                uint32_t layer, HGrModel *outModel) {
    ASSERTMSG(rect, "rect");
    Frame *frame = LookupChecked(frameId, layer);
    HGrModel model = FrameModelOutline(SnapUp(*rect), argb, pattern);
    AddBuilt(frame, model, layer, outModel);
}

void FrameContentAddModels(FrameId frameId, uint32_t count, const HGrModel *models, uint32_t layer) {
    ASSERTMSG(!count || models, "!modelCount || models");
    Frame *frame = LookupChecked(frameId, layer);
    // A count of 0 is allowed, even with null models, but FrameContentAdd asserts on it and so is
    // not called.
    if (count)
        FrameContentAdd(frame, count, models, layer, false);
}

void FrameContentAddText(FrameId frameId, const char16_t *text, uint32_t length, const FrameRect *rect,
                         uint32_t layoutFlags, int32_t style, uint32_t fontFlags, uint32_t argb, void *params,
                         TArray<HGrModel> *modelArray, uint32_t layer) {
    ASSERTMSG(text, "text");
    Frame *frame = LookupChecked(frameId, layer);
    TArray<HGrModel> own{64};
    TArray<HGrModel> *models = modelArray ? modelArray : &own;
    // The caller's array may already hold models; only those appended by this text go to the
    // layer. With 3 present and 2 added, entries 3 and 4 are passed on.
    const uint32_t first = models->Count();
    FrameLayoutText(frameId, text, length, rect, layoutFlags, style, fontFlags, argb,
                    static_cast<FrameTextParams *>(params), models);
    // Models from the local array change hands to the layer, while those in a caller's array are
    // duplicated and remain the caller's to close.
    if (FrameIsValid(frameId) && models->Count() > first)
        FrameContentAdd(frame, models->Count() - first, models->Ptr() + first, layer, !modelArray);
    own.Free();
}

void FrameContentAddTextMsg(FrameId frameId, const FrameTextMsg *record) {
    ASSERTMSG(record, "record");
    ASSERTMSG(record->text, "text");
    // Message text goes to layer 6 in the colour of the frame's own text style.
    const uint32_t argb = FrameGetTextStyle(LookupChecked(frameId, 6)->textStyle).color;
    FrameContentAddText(frameId, record->text, record->length, &record->rect, record->layoutFlags,
                        FRAME_TEXT_STYLE_DEFAULT, record->fontFlags, argb, record->params,
                        static_cast<TArray<HGrModel> *>(record->modelArray), 6);
}
