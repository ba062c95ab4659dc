/*
 * Implements the frame procedure of a page that stacks a label over a name creator and keeps no
 * state but a CrContext pointer in the frame's param slot. Creation fills that slot and later
 * notifications read it, so creation has to come first. When the creator reports, the page asks it
 * for validity and hands the answer to the context. Layout and measuring use the same gap and have
 * to stay in step.
 */
#include "ui/game/charcreate/crname.h"

#include <algorithm>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/uinamecreator.h"
#include "ui/uiservices.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t STYLE_CHILD = 0x300;
constexpr uint32_t TEXT_LABEL = 359;
constexpr int32_t LABEL_TEXT_STYLE = 7;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr float GAP = 4;

void Create(const FrameMsgHdr *hdr, CrContext *context) {
    ASSERTMSG(context, "msg.createParam");
    // The context outlives the page: the creation frame owns both.
    *hdr->param = reinterpret_cast<uintptr_t>(context);
    const FrameId id = hdr->frameId;
    FramePushClass(id, CtlDefProc, 0);
    const FrameId label = FrameCreate(id, STYLE_CHILD, CR_NAME_CHILD_LABEL, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(TextEncodeId(TEXT_LABEL)), u"Label");
    FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    const uint32_t color = LABEL_COLOR;
    FrameSendMsg(label, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    const FrameId creator =
        FrameCreate(id, STYLE_CHILD, CR_NAME_CHILD_CREATOR, UiNameCreatorProc, NAME_CREATOR_CHARACTER, u"Name");
    // Runs last because the creator must exist first; the focus lands on its edit child, so the
    // player can type at once.
    FrameSetFocus(creator);
}

void Notify(const FrameMsgHdr *hdr, const FrameMsgNotify *n) {
    if (n->childCode != CR_NAME_CHILD_CREATOR || n->notifyCode != UI_NAME_CREATOR_NOTIFY)
        return;
    char16_t path[3];
    UiPlaySound(UiArtPath(CR_NAME_SOUND, path), 0);
    // Starts at zero so that a creator that leaves the query unanswered counts as an invalid name.
    uint32_t valid = 0;
    FrameSendMsg(n->childId, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
    reinterpret_cast<CrContext *>(*hdr->param)->SetNameValid(valid);
}

// Each placement takes its height off the remaining rectangle, so order decides the stacking:
// after a label 20 high and the gap of 4, the creator starts 24 below the top.
void Size(FrameId id, const FrameMsgSize *size) {
    FrameRect m{0, 0, size->width, size->height};
    FrameMarginsPlace(FrameGetChild(id, CR_NAME_CHILD_LABEL), P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
    FrameMarginsShrink(GAP, P::TOP, &m);
    FrameMarginsPlace(FrameGetChild(id, CR_NAME_CHILD_CREATOR), P::TOP | P::FILL_H | P::CONSUME_V, &m, nullptr);
}

void Measure(FrameId id, const FrameMsgMeasure *m) {
    const FrameSize label = FrameGetPreferredSize(FrameGetChild(id, CR_NAME_CHILD_LABEL), m->maxWidth, m->maxHeight);
    const FrameSize creator =
        FrameGetPreferredSize(FrameGetChild(id, CR_NAME_CHILD_CREATOR), m->maxWidth, m->maxHeight);
    m->size[0] = std::max(label.w, creator.w);
    m->size[1] = label.h + GAP + creator.h;
}

}  // namespace

int32_t CharCreateNameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiPanelProc;
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr, reinterpret_cast<CrContext *>(*static_cast<const uintptr_t *>(msg)));
        return 0;
    // Only the borrowed pointer is dropped, and the break lets the default handling see the
    // message too.
    case FRAME_MSG_DESTROY:
        *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        Notify(hdr, static_cast<const FrameMsgNotify *>(msg));
        return 0;
    case FRAME_MSG_SIZE:
        Size(id, static_cast<const FrameMsgSize *>(msg));
        return 0;
    case FRAME_MSG_MEASURE: {
        // The default handling goes first because Measure overwrites the size; in the other order
        // its result could replace the page's own.
        const int32_t result = FrameDefProc(hdr, msg, out);
        Measure(id, static_cast<const FrameMsgMeasure *>(msg));
        return result;
    }
    case UI_NAME_CREATOR_MSG_GET_TEXT:
        return FrameSendMsg(FrameGetChild(id, CR_NAME_CHILD_CREATOR), UI_NAME_CREATOR_MSG_GET_TEXT, msg, out);
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
