/*
 * Runs two kinds of tooltip frame on top of UiCtlTipProc and keeps a list of tips by id. Both
 * kinds put their text in child 0, which the measuring and text-changing helpers look up again.
 * Each frame's record hangs on the frame's parameter slot from create to destroy, and an empty
 * slot means no record. The live kind also owns a content object, which sees the messages not
 * handled here and says when the text must be fetched again.
 */
#include "ui/uitip.h"

#include <algorithm>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictltip.h"

namespace {

constexpr uint32_t TEXT_STYLES = 0x280;
constexpr uint32_t MESSAGES_GROWTH = 64;
constexpr float WIDTH_NARROW = 200;
constexpr float WIDTH_WIDE = 600;
constexpr float WIDTH_DEFAULT = 400;

struct Registered {
    uint32_t id;
    FrameId tip;
};
// A handful at most: the frame system shows one tooltip at a time.
std::vector<Registered> s_registered;

struct TipRecord {
    FrameId frameId;
};

struct LiveTipRecord {
    FrameId frameId;
    CUiTipContent *content;
};

template <class T>
T *Record(const FrameMsgHdr *hdr) {
    // Null without a parameter slot, before creation and after destruction, so callers must be
    // ready for that.
    return hdr->param ? reinterpret_cast<T *>(*hdr->param) : nullptr;
}

// The create parameter of a tip frame that has no record yet.
template <class T>
const T *CreateParam(const FrameMsgHdr *hdr, const void *msg) {
    // The slot must still be empty; a second create would lose the first record.
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    const auto *param = reinterpret_cast<const T *>(*static_cast<const uintptr_t *>(msg));
    ASSERTMSG(param, "msg.createParam");
    return param;
}

void CreateText(FrameId frameId, const CodedString *text) {
    // Code 0 is what SetText and Measure use to find this child.
    const FrameId child = FrameCreate(frameId, TEXT_STYLES, 0, CtlTextMlProc, 0, nullptr);
    if (!FrameIsValid(child))
        return;
    FrameSetMouseFlags(child, 0, ~0u);
    CtlTextMlSetCodedText(child, text);
}

void SetText(FrameId frameId, const CodedString *text) {
    if (const FrameId child = FrameGetChild(frameId, 0))
        CtlTextMlSetCodedText(child, text);
}

// The text's preferred size within the style's width limit.
int32_t Measure(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // The default runs first and its result is returned; any size it sets is replaced below by the
    // text's.
    const int32_t result = FrameDefProc(hdr, msg, out);
    const auto *m = static_cast<const FrameMsgMeasure *>(msg);
    const FrameId child = FrameGetChild(hdr->frameId, 0);
    if (!child)
        return result;
    const float limit = (hdr->styles & UI_TIP_STYLE_NARROW) ? WIDTH_NARROW
                      : (hdr->styles & UI_TIP_STYLE_WIDE)   ? WIDTH_WIDE
                                                            : WIDTH_DEFAULT;
    // The smaller limit counts: a wide tip offered only 300 is measured at 300, not 600.
    const FrameSize size = FrameGetPreferredSize(child, std::min(limit, m->maxWidth), m->maxHeight);
    m->size[0] = size.w;
    m->size[1] = size.h;
    return result;
}

// Both procedures ask this before their switch, so the base class can be named without any record.
bool BaseClass(const FrameMsgHdr *hdr, const void *msg) {
    if (hdr->msgId != FRAME_MSG_GET_BASE_CLASS)
        return false;
    *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = UiCtlTipProc;
    return true;
}

}  // namespace

void UiTipRegister(uint32_t id, FrameId tip) {
    // Keeps one entry per frame; registering a tip again moves it to the new id.
    UiTipUnregister(tip);
    s_registered.push_back({id, tip});
}

void UiTipUnregister(FrameId tip) {
    std::erase_if(s_registered, [tip](const Registered &r) { return r.tip == tip; });
}

void UiTipClose(uint32_t id) {
    std::vector<FrameId> closing;
    for (const Registered &r : s_registered)
        if (r.id == id)
            closing.push_back(r.tip);
    // Destroying a tip unregisters it, so the list is read first.
    for (FrameId tip : closing) {
        // Taken off the list even if the frame has already gone, so no stale entry remains under
        // the id.
        UiTipUnregister(tip);
        if (FrameIsValid(tip))
            FrameDestroy(tip);
    }
}

int32_t UiTipProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (BaseClass(hdr, msg))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto *text = CreateParam<CodedString>(hdr, msg);
        *hdr->param = reinterpret_cast<uintptr_t>(new TipRecord{hdr->frameId});
        CreateText(hdr->frameId, text);
        break;
    }
    case FRAME_MSG_MEASURE:
        return Measure(hdr, msg, out);
    case FRAME_MSG_DESTROY:
        delete Record<TipRecord>(hdr);
        // Emptied so that no later message finds the freed record; the default procedure still
        // gets the destroy message.
        if (hdr->param)
            *hdr->param = 0;
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

int32_t UiTipFactoryProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (BaseClass(hdr, msg))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto *param = CreateParam<UiTipFactory>(hdr, msg);
        ASSERTMSG(param->factory, "createParam.factory");
        auto *record = new LiveTipRecord{hdr->frameId, nullptr};
        *hdr->param = reinterpret_cast<uintptr_t>(record);
        record->content = param->factory(param);
        ASSERTMSG(record->content, "content");
        // The text exists as soon as the factory returns, so the child starts with it and needs no
        // first message.
        CreateText(hdr->frameId, record->content->GetText());
        TArray<uint32_t> msgIds(MESSAGES_GROWTH);
        record->content->GetMessages(&msgIds);
        // Checked on every turn, so registration stops if the frame goes meanwhile.
        for (uint32_t i = 0; i < msgIds.Count() && FrameIsValid(hdr->frameId); ++i)
            FrameRegisterMsg(hdr->frameId, msgIds[i]);
        break;
    }
    case FRAME_MSG_MEASURE:
        return Measure(hdr, msg, out);
    case FRAME_MSG_DESTROY:
        if (LiveTipRecord *record = Record<LiveTipRecord>(hdr)) {
            // The content goes first, since the record holds the only pointer to it kept here.
            delete record->content;
            delete record;
            *hdr->param = 0;
        }
        break;
    default:
        // Messages that arrive while there is no record skip the content and go straight to the
        // default procedure.
        if (LiveTipRecord *record = Record<LiveTipRecord>(hdr)) {
            // Non-zero replaces the child's text. Either way the message still goes on to the
            // default procedure.
            if (record->content->OnMessage(hdr, msg, out))
                SetText(hdr->frameId, record->content->GetText());
        }
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
