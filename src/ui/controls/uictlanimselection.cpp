/*
 * Draws a scrolling textured ring just inside a frame's edges. A timer advances a scroll offset
 * kept in the control's instance and invalidates one layer; the paint that follows rebuilds the
 * ring's quads at that offset. Each tick sets the timer again, which keeps the movement going.
 */
#include "ui/controls/uictlanimselection.h"

#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/gr/grmaterial.h"
#include "ui/uiservices.h"

namespace {

inline constexpr uint32_t ART_RING = 164397;
inline constexpr int32_t TIMER_SCROLL = 1;
inline constexpr float SCROLL_PERIOD = 0.01666f;
inline constexpr float SPEED_SLOW = 0.2f;  // texture lengths a second
inline constexpr float SPEED = 0.5f;
inline constexpr float RING_WIDTH = 4;
inline constexpr uint32_t RING_TEX_FLAGS = 0x100000;  // repeats along the ring

// The scroll offset is counted in texture lengths and stays in the range from 0 up to but not
// including 1.
struct AnimSelection {
    FrameId frameId;
    float scroll = 0;
    float speed = SPEED;
};

// Four edges, each a quarter of the texture's length, going round from the
// bottom-left corner; the outer strip takes the texture's upper half, the
// inner its lower half.
void AddRing(FrameId id, const FrameRect &r, float scroll) {
    char16_t path[3];
    HGrMaterial material = FrameModelArtMaterial(UiArtPath(ART_RING, path), 7, RING_TEX_FLAGS);
    // Both strips inside the frame (its layer is clipped to it).
    const float w = RING_WIDTH;
    // Edge 0 lies along y0, 1 along x1, 2 along y1 and 3 along x0. Each band runs the full length
    // of its side, so neighbouring bands overlap at the corners. For a frame of 0,0 to 100,50 and
    // width 4, edge 0 is 0,0 to 100,4.
    auto band = [w](const FrameRect &o, uint32_t edge) -> FrameRect {
        switch (edge) {
        case 0: return {o.x0, o.y0, o.x1, o.y0 + w};
        case 1: return {o.x1 - w, o.y0, o.x1, o.y1};
        case 2: return {o.x0, o.y1 - w, o.x1, o.y1};
        default: return {o.x0, o.y0, o.x0 + w, o.y1};
        }
    };
    // Shrinking by one band width puts the inner strip directly against the outer one, so together
    // they cover 8 units from the frame's edge.
    const FrameRect in{r.x0 + w, r.y0 + w, r.x1 - w, r.y1 - w};
    FrameRect outer[4], inner[4];
    for (uint32_t edge = 0; edge < 4; ++edge) {
        outer[edge] = band(r, edge);
        inner[edge] = band(in, edge);
    }
    for (uint32_t edge = 0; edge < 4; ++edge) {
        // Each edge starts where the previous one ended. With a scroll of 0.3, edge 2 runs from
        // 0.8 to 1.05, past the end of the texture, which is why the material needs the repeat
        // flag.
        const float u0 = float(edge) / 4 + scroll, u1 = u0 + 0.25f;
        for (uint32_t strip = 0; strip < 2; ++strip) {
            const FrameRect &q = strip ? inner[edge] : outer[edge];
            const float v0 = strip ? 0.5f : 0, v1 = v0 + 0.5f;
            // A frame too small for the inner strip turns that rectangle inside out. At a width of
            // 6 the inner edge 0 would run from x 4 to 2, and is left out.
            if (q.x1 <= q.x0 || q.y1 <= q.y0)
                continue;
            HGrModel model = FrameModelQuad(q, {u0, v0}, {u1, v1}, material);
            FrameContentAddModels(id, 1, &model, UI_CTL_ANIM_SELECTION_LAYER);
            // The frame content has been given the model by now, so the handle held here is
            // closed.
            HandleClose(HandleToRec(model));
        }
    }
    // Closed only after the last quad, since all eight use the same material.
    GrMaterialClose(material);
}

}  // namespace

int32_t UiCtlAnimSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr->param, "hdr.param");
        ASSERTMSG(!*hdr->param, "!*hdr.param");
        auto *obj = CtlInstanceCreate<AnimSelection>(hdr, id);
        obj->speed = (hdr->styles & UI_CTL_ANIM_SELECTION_STYLE_SLOW) ? SPEED_SLOW : SPEED;
        FrameSetMouseFlags(id, 0, ~0u);
        FrameSetTimer(id, TIMER_SCROLL, SCROLL_PERIOD);
        break;
    }
    case FRAME_MSG_DESTROY:
        // A frame whose instance was never set up has nothing to free.
        if (hdr->param && *hdr->param)
            CtlInstanceFree(hdr, CtlInstanceGet<AnimSelection>(hdr));
        break;
    case FRAME_MSG_TIMER:
        if (hdr->param && *hdr->param && static_cast<const FrameMsgTimer *>(msg)->code == TIMER_SCROLL) {
            auto *obj = CtlInstanceGet<AnimSelection>(hdr);
            const float elapsed = static_cast<const FrameMsgTimer *>(msg)->elapsed;
            // The offset wraps by a whole texture length, which does not show because the texture
            // repeats. At 0.95, a step of 0.2 s at speed 0.5 gives 1.05, which becomes 0.05.
            obj->scroll = std::fmod(obj->scroll + obj->speed * elapsed, 1.0f);
            // Only the ring's own layer is redrawn on a tick; the frame's other layers keep their
            // content.
            FrameInvalidateLayers(id, 1u << UI_CTL_ANIM_SELECTION_LAYER);
            FrameSetTimer(id, TIMER_SCROLL, SCROLL_PERIOD);
            return 0;
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto *paint = static_cast<const FrameMsgPaint *>(msg);
        // Paint messages name the layers wanted as bits, so the ring is rebuilt only when its own
        // bit is set and the instance exists.
        if ((paint->layers & (1u << UI_CTL_ANIM_SELECTION_LAYER)) && hdr->param && *hdr->param) {
            ASSERTMSG(FrameRectIsValid(paint->frame), "MathRectIsValid(rect)");
            AddRing(id, paint->frame, CtlInstanceGet<AnimSelection>(hdr)->scroll);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
