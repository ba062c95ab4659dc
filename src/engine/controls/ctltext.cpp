/*
 * Runs a text label, drawn either as plain text or, with the model style, as text whose models the
 * label keeps and recolours itself. One record per frame holds the text, its colours and font
 * flags, and CtlTextProc routes messages to it. Decoded text arrives through FRAME_MSG_TEXT, is
 * appended to the record and triggers a redraw, a new measurement and a notice to the parent. The
 * free functions at the end wrap the matching messages for callers that hold just a frame id.
 */
#include "engine/controls/ctltext.h"

#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhandle.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"

namespace {

// The two variants share one record; only the model variant uses models.
struct CtlTextLabel {
    CtlText text;
    uint32_t colour;
    uint32_t fontFlags;
    // Handles owned by the label; each has to be closed before it leaves the list.
    TArray<HGrModel> models{64};
    uint32_t modelColour;
};

// Callers must have ruled out a missing instance first; CtlTextProc does so just before its call.
CtlTextLabel *Get(const FrameMsgHdr *hdr) {
    auto *label = reinterpret_cast<CtlTextLabel *>(*hdr->param);
    ASSERTMSG(label, "label");
    return label;
}

// Painting and measuring both use this mapping, so the measured size fits the layout that is
// drawn. Styles are tested independently, and conflicting ones are passed on together.
uint32_t LayoutFlags(uint32_t styles) {
    uint32_t flags = 0;
    if (styles & CTLTEXT_STYLE_CENTER)
        flags |= FRAME_TEXT_CENTER;
    if (styles & CTLTEXT_STYLE_RIGHT)
        flags |= FRAME_TEXT_RIGHT;
    if (styles & CTLTEXT_STYLE_VCENTER)
        flags |= FRAME_TEXT_VCENTER;
    if (styles & CTLTEXT_STYLE_BOTTOM)
        flags |= FRAME_TEXT_BOTTOM;
    if (styles & CTLTEXT_STYLE_SINGLE_LINE)
        flags |= FRAME_TEXT_SINGLE_LINE;
    return flags;
}

// Closes the handles before clearing the list, as clearing first would lose them. The list can be
// filled again afterwards.
void CloseModels(CtlTextLabel *label) {
    for (uint32_t i = 0; i < label->models.Count(); ++i)
        HandleClose(HandleToRec(label->models[i]));
    label->models.Clear();
}

void Paint(FrameId frameId, uint32_t styles, const FrameMsgPaint *paint, CtlTextLabel *label) {
    const char16_t *shown = CtlTextDisplayed(&label->text);
    if (!shown || !(paint->layers & (1u << CTL_LAYER_TEXT)))
        return;
    const bool model = styles & CTLTEXT_STYLE_MODEL;
    // The list receives the handles of this paint, so those of the previous one are closed first.
    if (model)
        CloseModels(label);
    FrameContentAddText(frameId, shown, UINT32_MAX, &paint->client, LayoutFlags(styles), FRAME_TEXT_STYLE_DEFAULT,
                        label->fontFlags, label->colour, nullptr, model ? &label->models : nullptr,
                        CTL_LAYER_TEXT);
    // Fresh models do not carry the colour set earlier by message, so it is applied again after
    // each paint.
    if (model) {
        for (uint32_t i = 0; i < label->models.Count(); ++i)
            GrModelSetColor(label->models[i], &label->modelColour);
    }
}

// For changes that can alter the text's extent, so the size is invalidated along with the layer. A
// colour change needs only the layer.
void TextChanged(FrameId frameId) {
    FrameInvalidateLayers(frameId, 1u << CTL_LAYER_TEXT);
    FrameInvalidateSize(frameId);
}

}  // namespace

int32_t CtlTextProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        auto *label = CtlInstanceCreate<CtlTextLabel>(hdr);
        // Set before CtlTextCreate, which works on the same text and might otherwise have its
        // result overwritten. A negative value makes the label measure as having no text yet.
        label->text.decodedStart = -1;
        label->modelColour = 0xffffffff;
        FrameSetMouseFlags(id, 0, 0xFFFFFFFF);
        CtlTextCreate(&label->text, id, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        auto *label = reinterpret_cast<CtlTextLabel *>(*hdr->param);
        if (label) {
            // Order matters: handles are closed while the list still exists, and the record that
            // holds list and text is freed last.
            CloseModels(label);
            label->models.Free();
            CtlTextFree(&label->text);
            CtlInstanceFree(hdr, label);
        }
        return 0;
    }
    default:
        break;
    }

    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, msg, out);  // class-wide messages carry no instance
    CtlTextLabel *label = Get(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(id, hdr->styles, static_cast<const FrameMsgPaint *>(msg), label);
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        const char16_t *shown = CtlTextDisplayed(&label->text);
        // Before there is decoded text the label takes no width, but a single-line one still
        // reserves the height of one line.
        if (label->text.decodedStart < 0) {
            m->size[0] = 0;
            m->size[1] = (hdr->styles & CTLTEXT_STYLE_SINGLE_LINE) ? FrameGetFontHeight(id) : 0;
        } else if (shown) {
            const FrameRect rect{0, 0, m->maxWidth, m->maxHeight};
            const FrameSize size = FrameMeasureText(id, shown, UINT32_MAX, &rect, LayoutFlags(hdr->styles),
                                                    FRAME_TEXT_STYLE_DEFAULT, label->fontFlags, nullptr);
            m->size[0] = size.w;
            m->size[1] = size.h;
        }
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(id);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT: {
        const auto *text = static_cast<const FrameMsgText *>(msg);
        CtlTextAppendDecoded(&label->text, text->text);
        TextChanged(id);
        // Comes after the label is updated, so the parent can read the new text, and last, because
        // the parent may destroy the frame and its record.
        FrameNotifyParent(id, CTLTEXT_NOTIFY_TEXT, text->param, 0);
        if (!FrameIsValid(id))
            return 0;
        break;
    }
    case FRAME_MSG_LANGUAGE: {
        const auto *lang = static_cast<const FrameMsgLanguage *>(msg);
        // The message may come without data, which counts as flag 0.
        CtlTextRedecode(&label->text, id, lang ? lang->flag : 0);
        break;
    }
    case CTLTEXT_MSG_GET_TEXT:
        CtlTextCopy(&label->text, true, static_cast<TArray<char16_t> *>(out));
        return 0;
    case CTLTEXT_MSG_GET_COLOR:
        ASSERTMSG(out, "out");
        *static_cast<uint32_t *>(out) = label->colour;
        return 0;
    case CTLTEXT_MSG_GET_DECODED:
        CtlTextCopy(&label->text, false, static_cast<TArray<char16_t> *>(out));
        return 0;
    // Recolours the existing models directly, so nothing is repainted. The stored colour then
    // serves the models of later paints. The label must have the model style.
    case CTLTEXT_MSG_SET_MODEL_COLOR: {
        ASSERTMSG(FrameTestStyles(id, CTLTEXT_STYLE_MODEL), "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
        ASSERTMSG(msg, "argb");
        const uint32_t argb = *static_cast<const uint32_t *>(msg);
        if (argb != label->modelColour) {
            label->modelColour = argb;
            for (uint32_t i = 0; i < label->models.Count(); ++i)
                GrModelSetColor(label->models[i], &label->modelColour);
        }
        return 0;
    }
    case CTLTEXT_MSG_SET_COLOR: {
        ASSERTMSG(msg, "argb");
        const uint32_t argb = *static_cast<const uint32_t *>(msg);
        if (argb != label->colour) {
            label->colour = argb;
            // The colour is handed over when the text is added to the layer, so the layer has to
            // be painted again. The size does not depend on it.
            FrameInvalidateLayers(id, 1u << CTL_LAYER_TEXT);
        }
        return 0;
    }
    case CTLTEXT_MSG_SET_FONT_FLAGS: {
        const auto flags = uint32_t(CtlMsgArg(msg));
        if (flags != label->fontFlags) {
            label->fontFlags = flags;
            // Font flags also go into the measurement, so the size is invalidated too.
            TextChanged(id);
        }
        return 0;
    }
    case CTLTEXT_MSG_SET_CODED_TEXT:
        // Unlike plain text, nothing is invalidated here; the FRAME_MSG_TEXT branch does that when
        // decoded text is appended.
        CtlTextSetCoded(&label->text, id, static_cast<const char16_t *>(msg), 0);
        return 0;
    case CTLTEXT_MSG_SET_TEXT:
        CtlTextSetPlain(&label->text, static_cast<const char16_t *>(msg));
        TextChanged(id);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void CtlTextGetDecodedText(FrameId frameId, TArray<char16_t> *out) {
    ASSERTMSG(out, "out");
    // Emptied first, so a frame that does not answer the message leaves an empty result rather
    // than the caller's old text.
    out->Clear();
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_DECODED, nullptr, out);
}

void CtlTextSetCodedText(FrameId frameId, const char16_t *coded) {
    ASSERTMSG(coded, "text");
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_CODED_TEXT, coded, nullptr);
}

void CtlTextSetText(FrameId frameId, const char16_t *text) {
    ASSERTMSG(text, "text");
    FrameSendMsg(frameId, CTLTEXT_MSG_SET_TEXT, text, nullptr);
}
