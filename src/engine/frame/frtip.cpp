/*
 * Stores tooltip settings per frame and shows at most one tip, a popup child of the root found by
 * its code. FrameTipSetActive selects the settings in s_active and calls Show, which creates the
 * tip, measures it and places it against the owner's rectangle. Changing the active settings
 * destroys the tip and builds it again. The settings block belongs to its frame and lives until
 * FrameTipTeardown or until a larger one replaces it.
 */
#include "engine/frame/frtip.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "engine/frame/frint.h"
#include "engine/frame/frmouse.h"

#include <cstring>

namespace {

struct FrameTooltip {
    uint32_t styles;
    FrameProc proc;
    const void *createParam;
    uint32_t createBytes;
    uint32_t frameAnchor;
    uint32_t tipAnchor;
    float offsetX;
    float offsetY;
    Frame *owner;
    // createBytes bytes of copied create param follow.
};

FrameTooltip *s_active;
constexpr int32_t TIP_CODE = -1;

uint8_t *CopyArea(FrameTooltip *t) {
    return reinterpret_cast<uint8_t *>(t + 1);
}

// Returns a block with room for bytes of create param, reusing the old one if it suffices.
// createBytes is the last size stored, not the capacity: after 64 and then 16, a request for 32
// allocates anew. Only the placement carries over to a new block; the caller must fill in the
// rest.
FrameTooltip *Settings(Frame *frame, uint32_t bytes) {
    auto *old = static_cast<FrameTooltip *>(frame->tooltip);
    if (old && old->createBytes >= bytes)
        return old;
    auto *t = static_cast<FrameTooltip *>(MemAlloc(sizeof(FrameTooltip) + bytes, 0, __FILE__, __LINE__));
    std::memset(t, 0, sizeof(FrameTooltip) + bytes);
    t->offsetX = old ? old->offsetX : 0;
    t->offsetY = old ? old->offsetY : 0;
    t->owner = frame;
    t->frameAnchor = old ? old->frameAnchor : 12;
    t->tipAnchor = old ? old->tipAnchor : 3;
    // Keeps s_active off the freed block. Without the null test, a frame's first settings would
    // become active whenever nothing was.
    if (s_active == old && old)
        s_active = t;
    if (old)
        MemFree(old);
    frame->tooltip = t;
    return t;
}

Frame *TipFrame() {
    Frame *root = FrameRootGet();
    if (!root)
        return nullptr;
    const FrameId id = FrameGetChild(0, TIP_CODE);
    return id ? FrameFind(id) : nullptr;
}

void DestroyTipFrame() {
    if (Frame *tip = TipFrame())
        IFrameDestroy(tip);
}

float AnchorX(uint32_t anchor, float x0, float x1) {
    return (anchor & FRAME_TIP_LEFT) ? x0 : (anchor & FRAME_TIP_RIGHT) ? x1 : (x0 + x1) / 2;
}

float AnchorY(uint32_t anchor, float y0, float y1) {
    return (anchor & FRAME_TIP_BOTTOM) ? y0 : (anchor & FRAME_TIP_TOP) ? y1 : (y0 + y1) / 2;
}

void Show() {
    FrameTooltip *t = s_active;
    // The proc is null when only a placement was set or the tooltip was cleared.
    if (!t || !t->proc)
        return;
    const FrameId tip = FrameCreate(0, t->styles | FRAME_STYLE_POPUP, TIP_CODE, t->proc,
                                    reinterpret_cast<uintptr_t>(t->createParam), nullptr);
    ASSERTMSG(tip, "frame");
    if (!FrameIsValid(tip))
        return;
    FrameSetMouseFlags(tip, 0, ~0u);
    const FrameSize size = FrameGetPreferredSize(tip, 0, 0);
    // Creating and measuring run the tip's proc, which may destroy the tip or change the active
    // settings; t is not read again until this check passes.
    if (!FrameIsValid(tip) || s_active != t)
        return;
    const FrameRect &r = t->owner->rect.frame;
    const float ax = AnchorX(t->frameAnchor, r.x0, r.x1), ay = AnchorY(t->frameAnchor, r.y0, r.y1);
    // With ax = 110 and a tip 40 wide, x is 110 for a left anchor, 70 for a right one and 90 for
    // neither.
    const float x = (t->tipAnchor & FRAME_TIP_LEFT) ? ax : (t->tipAnchor & FRAME_TIP_RIGHT) ? ax - size.w : ax - size.w / 2;
    const float y = (t->tipAnchor & FRAME_TIP_BOTTOM) ? ay : (t->tipAnchor & FRAME_TIP_TOP) ? ay - size.h : ay - size.h / 2;
    FrameMoveTo(tip, {x + t->offsetX, y + t->offsetY});
}

}  // namespace

void FrameTipSetActive(Frame *frame) {
    FrameTooltip *t = frame ? static_cast<FrameTooltip *>(frame->tooltip) : nullptr;
    if (t == s_active)
        return;
    // The current tip stays when the new frame lies inside it.
    Frame *tip = TipFrame();
    if (tip && frame && FrameIsAncestor(tip->msg.frameId, frame->msg.frameId))
        return;
    DestroyTipFrame();
    s_active = t;
    if (!t)
        return;
    ASSERTMSG(FrameIsValid(t->owner->msg.frameId), "CMsg::Validate(id)");
    Show();
}

// The null test matters when there is no tip, as null would then equal TipFrame().
bool FrameTipIsTipFrame(const Frame *frame) {
    return frame && frame == TipFrame();
}

void FrameTipTeardown(Frame *frame) {
    auto *t = static_cast<FrameTooltip *>(frame->tooltip);
    if (!t)
        return;
    if (t == s_active) {
        // Cleared first, so nothing run by the destruction finds these settings active. The block
        // is freed after the tip, whose create param may point into it.
        s_active = nullptr;
        DestroyTipFrame();
    }
    frame->tooltip = nullptr;
    MemFree(t);
}

void FrameTipReset() {
    s_active = nullptr;
}

void FrameSetTooltip(FrameId frameId, uint32_t styles, FrameProc proc, const void *createParam, uint32_t createBytes) {
    ASSERTMSG(proc, "frameProc");
    ASSERTMSG(!createBytes || createParam, "!createBytes || createParam");
    FrameTooltip *t = Settings(FrameLookup(frameId), createBytes);
    t->styles = styles;
    t->proc = proc;
    t->createBytes = createBytes;
    if (createBytes) {
        std::memcpy(CopyArea(t), createParam, createBytes);
        t->createParam = CopyArea(t);
    } else {
        // With no size nothing is copied, so the pointer must stay valid as long as a tip can be
        // created from it.
        t->createParam = createParam;
    }
    if (t == s_active) {
        DestroyTipFrame();
        Show();
    }
}

void FrameSetTooltipPlacement(FrameId frameId, uint32_t frameAnchor, uint32_t tipAnchor, FramePoint offset) {
    FrameTooltip *t = Settings(FrameLookup(frameId), 0);
    t->frameAnchor = frameAnchor;
    t->tipAnchor = tipAnchor;
    t->offsetX = offset.x;
    t->offsetY = offset.y;
    if (t == s_active) {
        DestroyTipFrame();
        Show();
    }
}

// The block, its placement and its active state remain, so a later FrameSetTooltip on the active
// frame shows a tip at once.
void FrameClearTooltip(FrameId frameId) {
    auto *t = static_cast<FrameTooltip *>(FrameLookup(frameId)->tooltip);
    if (!t)
        return;
    t->styles = 0;
    t->proc = nullptr;
    t->createParam = nullptr;
    t->createBytes = 0;
    if (t == s_active)
        DestroyTipFrame();
}

int32_t FrameHasTooltip(FrameId frameId) {
    const auto *t = static_cast<const FrameTooltip *>(FrameLookup(frameId)->tooltip);
    return t && t->proc ? 1 : 0;
}

FrameId FrameGetTooltipFrame() {
    Frame *tip = TipFrame();
    return tip ? tip->msg.frameId : 0;
}
