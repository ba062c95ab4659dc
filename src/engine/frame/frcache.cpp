// The render cache: the draw list (drawable frames in painting order, each
// with a depth key) and the compiled instructions (runs of layer models,
// viewports and custom renders), both rebuilt lazily after changes.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrest.h"
#include "engine/gr/grchange.h"
#include "engine/gr/grmodel.h"

#include <algorithm>
#include <vector>

namespace {

enum : uint32_t { KIND_MODELS = 0, KIND_RENDER = 1, KIND_CLIENT_VIEWPORT = 2, KIND_FRAME_VIEWPORT = 3 };

// index points into s_flat for models and into s_frames for the other kinds; count matters for
// models only and is 0 otherwise.
struct Instruction {
    uint32_t kind;
    uint32_t index;
    uint32_t count;
};

struct Pass {
    uint32_t first, last;
    bool client;
};
// Both ends of a range are included. Layers 0 to 3 lie below the custom render, 4 to 9 above it;
// only 4 to 8 use the client rectangle.
const Pass PASSES[3] = {{0, 3, false}, {4, 8, true}, {9, 9, false}};

TArray<Frame *> s_drawList{64};
bool s_listBuilt;
TArray<Instruction> s_instructions{64};
bool s_compiled;
// Raised by each Compile, which lets FrCacheRender notice that a handler had the lists compiled
// again during its walk.
uint32_t s_compileGeneration;
uint32_t s_renderedGeneration;  // of the last render that walked every step
bool s_customDrew;              // a custom render drew in the last render
// Models in drawing order, and also the record of what GrModelArrayCache was given and must be
// uncached later.
TArray<HGrModel> s_flat{64};
TArray<Frame *> s_frames{64};
std::vector<std::vector<HGrModel>> s_batch;
TArray<FrameId> s_popups{16};
TArray<FrameId> s_overlays{16};
uint32_t s_cacheCount;
HGrDevice s_device;
uint32_t s_buildCount;

constexpr uint32_t HIDING_STATES = FRAME_STATE_CLIPPED | FRAME_STATE_HIDDEN | FRAME_STATE_TRANSPARENT;

// Appends F and its subtree; returns the highest key used.
int32_t Walk(Frame *frame, int32_t key) {
    // No key was used, so the result is one less than the key offered: a caller that passed
    // highest + 1 gets highest back.
    if (frame->state & HIDING_STATES)
        return key - 1;
    // With the UI hidden, only this frame is left out; its children are still visited and its key
    // stays taken.
    if (FrameIsUiShown() || !(frame->state & FRAME_STATE_UI_HIDEABLE)) {
        frame->cacheKey = key;
        s_drawList.Add(frame);
    }
    // Siblings in one layer share a key so that their models can be batched; a new layer starts
    // above everything so far. Example: root 0, A and B in one layer both 1, A's child 2, then C
    // in the next layer 3.
    int32_t highest = key, current = key + 1;
    Frame *prev = nullptr;
    for (Frame *child = FrameRelationQuery(frame, FRAME_RELATION_FIRST_DEPTH, nullptr, nullptr); child;
         child = FrameRelationQuery(frame, FRAME_RELATION_NEXT_DEPTH, child, nullptr)) {
        if (prev && child->relation.layer != prev->relation.layer)
            current = highest + 1;
        prev = child;
        // Rebuild walks these from their own lists, above the root's tree; following them here too
        // would list them twice.
        if (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY))
            continue;
        highest = std::max(highest, Walk(child, current));
    }
    return highest;
}

void Rebuild() {
    FrCacheFlushModels();
    s_drawList.Clear();
    s_popups.Clear();
    s_overlays.Clear();
    FrameRelationGetPopups(&s_popups);
    FrameRelationGetOverlays(&s_overlays);
    Frame *root = FrameRootGet();
    int32_t highest = root ? Walk(root, 0) : 0;
    for (uint32_t i = 0; i < s_popups.Count(); ++i) {
        Frame *popup = FrameFind(s_popups[i]);
        // Walk checks the popup's own state and what lies below it. As the popup isn't reached
        // through its parent, hidden ancestors have to be ruled out here.
        if (popup && FrameIsVisibleRec(popup))
            highest = std::max(highest, Walk(popup, highest + 1));
    }
    std::vector<Frame *> overlays;
    for (uint32_t i = 0; i < s_overlays.Count(); ++i) {
        if (Frame *overlay = FrameFind(s_overlays[i]))
            overlays.push_back(overlay);
    }
    std::sort(overlays.begin(), overlays.end(),
              [](const Frame *a, const Frame *b) { return a->relation.layer < b->relation.layer; });
    for (Frame *overlay : overlays) {
        if (FrameIsVisibleRec(overlay))
            highest = std::max(highest, Walk(overlay, highest + 1));
    }
    // Walk goes depth first and leaves keys such as 0, 1, 2, 1, 3. Sorting brings equal keys
    // together for batching, and stability keeps their painting order.
    std::stable_sort(s_drawList.Ptr(), s_drawList.Term(),
                     [](const Frame *a, const Frame *b) { return a->cacheKey < b->cacheKey; });
    s_listBuilt = true;
    ++s_buildCount;
}

// Compile finishes one frame before it starts the next, so checking the last entry is enough to
// give a frame one slot for its viewports and its render.
uint32_t FrameIndex(Frame *frame) {
    if (s_frames.Count() && s_frames[s_frames.Count() - 1] == frame)
        return s_frames.Count() - 1;
    return s_frames.Add(frame);
}

// Emits one instruction for each filled bucket. Three frames with the same key and viewport and
// two filled layers each give two instructions of three models instead of six.
void FlushBatch() {
    for (std::vector<HGrModel> &bucket : s_batch) {
        // Happens when a flush falls in the middle of a frame, which then goes on with the next
        // bucket number.
        if (bucket.empty())
            continue;
        const uint32_t first = s_flat.AddRange(bucket.data(), uint32_t(bucket.size()));
        GrModelArrayCache(uint32_t(bucket.size()), bucket.data());
        s_instructions.Add({KIND_MODELS, first, uint32_t(bucket.size())});
        bucket.clear();
    }
}

void Compile() {
    s_instructions.Clear();
    s_frames.Clear();
    bool haveLast = false, lastVisible = false;
    FrameRect last{};
    for (uint32_t i = 0; i < s_drawList.Count(); ++i) {
        Frame *frame = s_drawList[i];
        // A higher key has to be painted above all lower ones, so a batch never spans two keys.
        if (i && frame->cacheKey != s_drawList[i - 1]->cacheKey)
            FlushBatch();
        const FrameContentPart &c = frame->content;
        // While the render is due, the loop goes on to pass 1 even if the frame has no more
        // layers, because only that pass issues it.
        bool renderDue = frame->styles & FRAME_STYLE_CLIP_CHILDREN;
        // Counts filled layers, not layer numbers: a frame with models in layers 1 and 5 uses
        // buckets 0 and 1.
        uint32_t bucket = 0;
        bool layersEnded = false;
        for (uint32_t p = 0; p < 3 && !(layersEnded && !renderDue); ++p) {
            const Pass &pass = PASSES[p];
            FrameRect view;
            const bool visible = FrameContentViewRect(pass.client ? frame->rect.client : frame->rect.frame, &view);
            if (!haveLast || !visible != !lastVisible || view.x0 != last.x0 || view.y0 != last.y0 ||
                view.x1 != last.x1 || view.y1 != last.y1) {
                haveLast = true;
                last = view;
                lastVisible = visible;
                // Models gathered for the previous viewport are drawn there,
                // also when the next rectangle is off the screen.
                FlushBatch();
                // In the client pass this drops the custom render too, as no other pass issues it.
                if (!visible)
                    continue;
                s_instructions.Add({pass.client ? KIND_CLIENT_VIEWPORT : KIND_FRAME_VIEWPORT, FrameIndex(frame), 0});
            }
            if (!lastVisible)
                continue;
            if (renderDue && p == 1) {
                // Whatever was painted before the custom drawing stays below it.
                FlushBatch();
                s_instructions.Add({KIND_RENDER, FrameIndex(frame), 0});
                renderDue = false;
            }
            for (uint32_t layer = pass.first; layer <= pass.last && !layersEnded; ++layer) {
                if (layer >= c.layerCount) {
                    layersEnded = true;
                    break;
                }
                if (bucket >= s_batch.size())
                    s_batch.resize(bucket + 1);
                std::vector<HGrModel> &models = s_batch[bucket];
                const size_t before = models.size();
                if (layer == 0 && c.overlay && c.overlay->model)
                    models.push_back(c.overlay->model);
                const TArray<HGrModel> &own = c.layers[layer];
                models.insert(models.end(), own.Ptr(), own.Ptr() + own.Count());
                if (models.size() > before)
                    ++bucket;
            }
        }
    }
    // After an off-screen rectangle nothing is waiting: the change to it flushed the batch, and no
    // models were gathered since.
    if (lastVisible)
        FlushBatch();
    s_compiled = true;
    ++s_compileGeneration;
}

// The rectangle as viewport fractions, each clamped to 0..1.
void Viewport(const FrameRect &rect, float out[4]) {
    const FrameSize root = FrameGetRootSize();
    out[0] = std::clamp(rect.x0 / root.w, 0.0f, 1.0f);
    out[1] = std::clamp(rect.y0 / root.h, 0.0f, 1.0f);
    out[2] = std::clamp(rect.x1 / root.w, 0.0f, 1.0f);
    out[3] = std::clamp(rect.y1 / root.h, 0.0f, 1.0f);
}

}  // namespace

void FrCacheSetDevice(HGrDevice device) {
    s_device = device;
}

void FrCacheFrameCreated(Frame *frame) {
    ++s_cacheCount;
    frame->cacheKey = 0;
    FrCacheReset();
}

void FrCacheFrameDestroyed(Frame *) {
    // Comes before the frees below, since uncaching needs the handles in s_flat. It also drops
    // pointers to the frame that is going away.
    FrCacheReset();
    ASSERTMSG(s_cacheCount, "s_cacheCount");
    if (--s_cacheCount)
        return;
    s_drawList.Free();
    s_instructions.Free();
    s_flat.Free();
    s_frames.Free();
    s_popups.Free();
    s_overlays.Free();
    s_batch.clear();
    s_batch.shrink_to_fit();
}

// Rebuilding waits for the next query or render, so a run of changes costs one rebuild.
void FrCacheReset() {
    s_listBuilt = false;
    s_drawList.Clear();
    FrCacheFlushModels();
}

// Leaves the draw list alone, so after a change of content the next Prepare compiles without
// walking the tree. Clearing s_compiled also makes a render in progress stop after its handler
// returns.
void FrCacheFlushModels() {
    if (s_flat.Count())
        GrModelArrayUncache(s_flat.Count(), s_flat.Ptr());
    s_flat.Clear();
    s_instructions.Clear();
    s_frames.Clear();
    s_compiled = false;
}

void FrCacheStateChanged(Frame *, uint32_t oldState, uint32_t newState) {
    // Only the step between no hiding state and some matters: a clipped frame that also becomes
    // hidden was already off the list.
    if (!(oldState & HIDING_STATES) != !(newState & HIDING_STATES))
        FrCacheReset();
}

Frame *const *FrCacheGetDrawList(uint32_t *count) {
    ASSERTMSG(count, "count");
    if (!s_listBuilt)
        Rebuild();
    *count = s_drawList.Count();
    return s_drawList.Ptr();
}

namespace {
void Prepare() {
    if (!s_listBuilt) {
        Rebuild();
        Compile();
    } else if (!s_compiled) {
        Compile();
    }
}
}  // namespace

// Returns the number of steps written, so a full buffer may mean that more were cut off. Model
// steps carry frame id 0, as one batch can mix several frames.
uint32_t FrCacheGetSteps(FrCacheStep *steps, uint32_t capacity) {
    Prepare();
    uint32_t n = 0;
    for (; n < s_instructions.Count() && n < capacity; ++n) {
        const Instruction &in = s_instructions[n];
        steps[n] = {in.kind, in.kind == KIND_MODELS ? 0 : s_frames[in.index]->msg.frameId, in.count};
    }
    return n;
}

uint32_t FrCacheGetBuildCount() {
    return s_buildCount;
}

bool FrCacheIsUnchanged() {
    return s_listBuilt && s_compiled && s_renderedGeneration == s_compileGeneration && !s_customDrew;
}

void FrCacheRender(float seconds) {
    Prepare();
    float viewport[4] = {0, 0, 0, 0};
    const uint32_t generation = s_compileGeneration;
    // Without a device the custom renders still run; nothing is drawn.
    const bool device = GrDeviceExists();
    s_customDrew = false;
    bool walked = true;
    for (uint32_t i = 0; i < s_instructions.Count(); ++i) {
        const Instruction in = s_instructions[i];
        if (in.kind == KIND_MODELS) {
            ASSERTMSG(in.index + in.count <= s_flat.Count(), "models");
            if (device)
                GrDeviceRenderModels(s_device, in.count, s_flat.Ptr() + in.index, 0);
            continue;
        }
        Frame *frame = s_frames[in.index];
        ASSERTMSG(frame, "frame");
        if (in.kind == KIND_RENDER) {
            // Tested here and not in Compile, so switching this state needs no new lists.
            if (frame->state & FRAME_STATE_NO_RENDER)
                continue;
            FrameMsgRender render{{viewport[0], viewport[1], viewport[2], viewport[3]}, seconds};
            // Both values are compared around the send to detect a handler that drew or changed
            // the device; FrCacheIsUnchanged then stays false.
            const uint32_t draws = GrDeviceGetDrawCount(), stamp = GrDeviceGetChangeStamp();
            IFrameSend(frame, FRAME_MSG_RENDER, &render, nullptr);
            if (GrDeviceGetDrawCount() != draws || GrDeviceGetChangeStamp() != stamp)
                s_customDrew = true;
            // A handler that changed the tree or the content ends this
            // render's walk; the next render starts from the new lists.
            if (!s_compiled || generation != s_compileGeneration) {
                // Two cases lead here: a reset leaves s_compiled false, while a handler that also
                // queried the steps has it true again under a new generation.
                walked = false;
                break;
            }
            continue;
        }
        FrameRect view;
        FrameContentViewRect(in.kind == KIND_CLIENT_VIEWPORT ? frame->rect.client : frame->rect.frame, &view);
        float next[4];
        Viewport(view, next);
        // Equal edges pass. Inverted or NaN edges fail, and the previous viewport stays in force.
        if (next[2] >= next[0] && next[3] >= next[1]) {
            std::copy(next, next + 4, viewport);
            if (device)
                GrDeviceSetViewport(s_device, viewport);
        } else {
            LogMsgA(1, "FrCache: ignored invalid %s viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)",
                    in.kind == KIND_CLIENT_VIEWPORT ? "client" : "frame", double(next[0]), double(next[1]),
                    double(next[2]), double(next[3]));
        }
    }
    const float whole[4] = {0, 0, 1, 1};
    if (device)
        GrDeviceSetViewport(s_device, whole);
    // A walk cut short keeps the old value, so FrCacheIsUnchanged stays false until a render gets
    // through all steps.
    if (walked)
        s_renderedGeneration = generation;
}
