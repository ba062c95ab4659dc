/*
 * Skins the engine's edit control: it answers the requests to draw background, caret, selection,
 * input-method indicator and text, and supplies the warning tooltip and the procedures of the
 * helper windows. Two solid materials and one image list are shared by the edits of the class;
 * class init creates them and class shutdown closes them. The indicator picture is chosen by a
 * separate function from the current language and conversion state. Some requests are answered
 * completely here, while others are filled in or noted and then passed on to the default
 * procedure.
 */
#include "ui/controls/uictleditbox.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ime/imeinput.h"
#include "base/rtl/rtllog.h"
#include "engine/controls/ctledit.h"
#include "engine/event/evtos.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlimecand.h"
#include "ui/controls/uictltip.h"
#include "ui/uiservices.h"

namespace {

// A language that shows no indicator, whatever its conversion state.
constexpr uint32_t IME_LANG_HIDDEN = 5;

// These handles are null before class init and after shutdown; the drawing code skips a null one.
HGrMaterial s_editCaretMaterial;
HGrMaterial s_editSelectionMaterial;
HFrameImageList s_indicatorImageList;

void Quad(FrameId id, const FrameMsgDrawRect *req, HGrMaterial material) {
    if (material)
        FrameContentAddMaterial(id, &req->rect, material, {1, 1}, {0, 0}, uint32_t(req->layer),
                                reinterpret_cast<HGrModel *>(req->model));
}

}  // namespace

int32_t UiCtlEditIndicatorImage(uint32_t language, uint32_t conversionState) {
    if (language == IME_LANG_NONE || language == IME_LANG_HIDDEN)
        return -1;
    uint32_t image = 0;
    // States below 0x10000 carry no high half: 0 picks image 0, and any other value picks the
    // image numbered like the language.
    if (conversionState < 0x10000) {
        image = conversionState ? language : 0;
    } else if (language == IME_LANG_CHT || language == IME_LANG_CHS) {
        // The high half is at least 1 here, so CHT images start at 1 + 4 = 5 and CHS images at 1 +
        // 15 = 16.
        image = (conversionState >> 16) + (language == IME_LANG_CHT ? 4 : 15);
    } else {
        // The event layer's values are not ours to trust: a high state for
        // another language shows nothing.
        LogMsgA(2, "Edit box: conversion state 0x%x for input-method language %u", conversionState, language);
        return -1;
    }
    // This check covers both ways of choosing an image, since a large language value can also run
    // past the list. It comes before the cast, while the number is still unsigned.
    return image < UI_CTL_EDIT_INDICATOR_IMAGES ? int32_t(image) : -1;
}

int32_t UiCtlEditBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
        // Class init must not run twice without a shutdown between, or the first handles would be
        // overwritten while still open.
        ASSERTMSG(!s_editCaretMaterial, "!s_editCaretMaterial");
        s_editCaretMaterial = GrMaterialCreateSolidColor(&UI_CTL_EDIT_CARET_COLOR);
        s_editSelectionMaterial = GrMaterialCreateSolidColor(&UI_CTL_EDIT_SELECTION_COLOR);
        char16_t path[3];
        s_indicatorImageList = FrameImageListCreate(GR_FORMAT_DXT3, 7, 0, {17, 17}, {128, 128},
                                                    UiArtPath(UI_CTL_EDIT_ART_INDICATOR, path),
                                                    UI_CTL_EDIT_INDICATOR_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_editCaretMaterial)
            GrMaterialClose(s_editCaretMaterial);
        if (s_editSelectionMaterial)
            GrMaterialClose(s_editSelectionMaterial);
        if (s_indicatorImageList)
            FrameImageListClose(s_indicatorImageList);
        // Clearing the handles lets a later class init pass its assertion and keeps closed handles
        // from being drawn with.
        s_editCaretMaterial = nullptr;
        s_editSelectionMaterial = nullptr;
        s_indicatorImageList = nullptr;
        return 0;
    case FRAME_MSG_DRAW_RECT: {
        const auto *req = static_cast<const FrameMsgDrawRect *>(msg);
        switch (req->kind) {
        case CTL_EDIT_RECT_BACKGROUND: {
            // A read-only edit keeps the plain field art even when it has the focus.
            const bool focused = FrameHasFocus(id) && !CtlEditIsReadOnly(id);
            UiCtlDrawNineGrid(id, req->rect, focused ? UI_CTL_EDIT_ART_FIELD_FOCUS : UI_CTL_EDIT_ART_FIELD, 32, 16,
                              uint32_t(req->layer), req->model);
            return 0;
        }
        case CTL_EDIT_RECT_CARET:
            Quad(id, req, s_editCaretMaterial);
            return 0;
        case CTL_EDIT_RECT_SELECTION:
            Quad(id, req, s_editSelectionMaterial);
            return 0;
        case CTL_EDIT_RECT_IME_INDICATOR: {
            // The language and conversion state are asked for without naming an edit, so the focus
            // decides which field shows them.
            if (!FrameHasFocus(id) || !s_indicatorImageList)
                return 0;
            const int32_t image = UiCtlEditIndicatorImage(EventGetImeLanguage(), EventGetImeConversionState());
            if (image >= 0)
                FrameContentAddImage(id, &req->rect, s_indicatorImageList, uint32_t(image), uint32_t(req->layer),
                                     reinterpret_cast<HGrModel *>(req->model));
            return 0;
        }
        default:
            break;
        }
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameRect *>(out) = {6, 3, 6, 3};
        return 0;
    case FRAME_MSG_ENABLE:
        // The text colour is chosen from the enabled state at drawing time, so a change of that
        // state needs a redraw.
        FrameInvalidate(id);
        break;
    case CTL_EDIT_MSG_DRAW_TEXT: {
        const auto *t = static_cast<const FrameTextMsg *>(msg);
        FrameContentAddText(id, t->text, t->length, &t->rect, t->layoutFlags, FRAME_TEXT_STYLE_DEFAULT, t->fontFlags,
                            FrameIsEnabled(id) ? UI_CTL_COLOR_ITEM : UI_CTL_COLOR_DISABLED, t->params,
                            static_cast<TArray<HGrModel> *>(t->modelArray), UI_CTL_TEXT_LAYER);
        return 0;
    }
    case CTL_EDIT_MSG_GET_WARNING:
        ASSERTMSG(out, "param");
        *static_cast<CtlEditWarning *>(out) = {
            reinterpret_cast<uintptr_t>(TextEncodeId(UI_CTL_EDIT_TEXT_WARNING)), UiCtlTipProc};
        // Leaves the switch instead of returning, so the default procedure also sees the message,
        // with out already filled in.
        break;
    case CTL_EDIT_MSG_GET_CHILD_PROCS:
        ASSERTMSG(out, "param");
        *static_cast<CtlEditChildProcs *>(out) = {UiCtlImeCandProc, UiCtlImeReadingProc, UiCtlScrollProc};
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
