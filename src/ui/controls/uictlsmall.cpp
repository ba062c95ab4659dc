#include "ui/controls/uictlsmall.h"

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/uiservices.h"

namespace {

inline constexpr uint32_t ART_BAR_WIDE = 294789;
inline constexpr uint32_t ART_BAR_ALT = 329728;
inline constexpr uint32_t ART_BAR = 143760;
inline constexpr float BAR_WIDE_LEFT = 7;
inline constexpr float BAR_WIDE_RIGHT = 8;
inline constexpr float BAR_PIXELS = 2;  // thickness in screen pixels

void PaintBar(FrameId id, uint32_t styles, const FrameMsgPaint *paint) {
    FrameRect rect = paint->frame;
    const bool vertical = styles & UI_CTL_BAR_STYLE_VERTICAL;
    if (vertical && CtlProgressRectIsVertical(&rect))
        CtlProgressRectToHorizontal(&rect);
    char16_t path[3];
    if (styles & UI_CTL_BAR_STYLE_WIDE) {
        const FrameRect wide{rect.x0 - BAR_WIDE_LEFT, rect.y0, rect.x1 + BAR_WIDE_RIGHT, rect.y1};
        const FrameBorders borders{2, 0, 2, 0};
        FrameContentAddNineGrid(id, &wide, &borders, UiArtPath(ART_BAR_WIDE, path), {8, 32}, 0, 0, 0, nullptr);
    } else {
        const uint32_t art = (styles & UI_CTL_BAR_STYLE_ALT) ? ART_BAR_ALT : ART_BAR;
        FrameContentAddArt(id, &rect, UiArtPath(art, path), {32, 8}, {0, 0}, {32, 8}, 0, 0, 0, nullptr);
    }
    if (vertical) {
        const HGrModel *models = nullptr;
        if (const uint32_t n = FrameContentGetModels(id, 0, &models))
            CtlProgressDrawRotated(n, models);
    }
}

}  // namespace

int32_t UiCtlBarProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(id, 0, ~0u);
        break;
    case FRAME_MSG_PAINT:
        if (static_cast<const FrameMsgPaint *>(msg)->layers & 1u)
            PaintBar(id, hdr->styles, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_GET_INSETS: {
        const float pixel = FrameGetPixelSize();
        *static_cast<FrameRect *>(out) = (hdr->styles & UI_CTL_BAR_STYLE_VERTICAL) ? FrameRect{pixel, 0, pixel, 0}
                                                                                    : FrameRect{0, pixel, 0, pixel};
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The insets already hold two pixels of the thickness.
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const float rest = (BAR_PIXELS - 2) * FrameGetPixelSize();
        if (hdr->styles & UI_CTL_BAR_STYLE_VERTICAL) {
            m->size[0] = rest;
            m->size[1] = m->maxHeight;
        } else {
            m->size[0] = m->maxWidth;
            m->size[1] = rest;
        }
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
