/*
 * Builds the observer's HUD panel from two check boxes and carries their state into preferences.
 * On creation the boxes are set from the stored preferences; from then on each check or uncheck
 * notification writes its preference back, and the camera box also informs the server and the
 * camera. Layout and measuring walk the children in the same order with the same placement flags,
 * so the measured height fits what is laid out.
 */
#include "ui/game/observe/obobserveauto.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlhideui.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlsmall.h"
#include "ui/game/gmcli.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t TEXT_CAMERA = 828;
constexpr uint32_t PANEL_PARAM = 4;
// Each placed child takes its height off the top of the remaining rectangle, so the next one lands
// below it.
constexpr uint32_t PLACE = P::TOP | P::LEFT | P::CONSUME_V;

class CObserveAuto : public CUiCtlInstance {
public:
    void OnCreate(const void *) override {
        const FrameId id = ThisFrame();
        FramePushClass(id, UiCtlPanelProc, PANEL_PARAM);
        FramePushClass(id, UiCtlFadePanelProc, 0);
        const FrameId camera = FrameCreate(id, 0x8300, OB_HUD_CHILD_CAMERA, UiCtlBtnProc, 0, u"Camera");
        FrameSendMsg(camera, CTLBTN_MSG_SET_CODED_TEXT, TextEncodeId(TEXT_CAMERA), nullptr);
        const FrameId hide = FrameCreate(id, 0x300, OB_HUD_CHILD_HIDE_UI, UiCtlHideUiProc, 0, u"HideUi");
        // Both conditions are needed: a stored preference of 1 with the camera mode not requested
        // leaves the box unchecked.
        if (GmCamIsModeRequested(OB_CAMERA_MODE) && PrefGetFlag(OB_PREF_CAMERA))
            FrameSendMsg(camera, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
        // The hide-interface control arms itself through its own check.
        if (PrefGetFlag(OB_PREF_HIDE_UI))
            FrameSendMsg(hide, CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    void OnNotify(const FrameMsgNotify *n) override {
        // Other notifications, such as plain clicks, carry no new state and must not overwrite a
        // preference.
        if (n->notifyCode != CTLBTN_NOTIFY_CHECKED && n->notifyCode != CTLBTN_NOTIFY_UNCHECKED)
            return;
        const uint32_t on = n->notifyCode == CTLBTN_NOTIFY_CHECKED ? 1 : 0;
        if (n->childCode == OB_HUD_CHILD_CAMERA) {
            CharCliSetObserveOption(on);
            GmCamSetModeRequest(OB_CAMERA_MODE, on);
            PrefSetFlag(OB_PREF_CAMERA, on);
        } else if (n->childCode == OB_HUD_CHILD_HIDE_UI) {
            PrefSetFlag(OB_PREF_HIDE_UI, on);
        }
    }
    void OnLayout(const FrameMsgSize *size) override {
        FrameRect m{0, 0, size->width, size->height};
        for (const int32_t code : {OB_HUD_CHILD_CAMERA, OB_HUD_CHILD_HIDE_UI})
            FrameMarginsPlaceSized(FrameGetChild(ThisFrame(), code), PLACE, &m);
    }
    void OnMeasure(const FrameMsgMeasure *msg) override {
        FrameRect r{0, 0, msg->maxWidth, msg->maxHeight};
        FrameSize occupied{0, 0};
        for (const int32_t code : {OB_HUD_CHILD_CAMERA, OB_HUD_CHILD_HIDE_UI})
            FrameMarginsMeasure(FrameGetChild(ThisFrame(), code), PLACE, &r, &occupied, nullptr);
        // The width is fixed whatever width is offered; the height is what the stacked boxes
        // occupy.
        msg->size[0] = OB_HUD_WIDTH;
        msg->size[1] = occupied.h;
    }
};

}  // namespace

int32_t ObserveAutoProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return UiCtlInstanceProc<CObserveAuto>(hdr, msg, out);
}
