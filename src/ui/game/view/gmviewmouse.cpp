// The mouse buttons on the world: looking with the middle (1) or the right
// (2) button, the two-button walk, and a left click on an agent (select) or
// the ground (walk there). Buttons are numbered as the platform layer
// numbers them: 0 left, 1 middle, 2 right.
#include <cmath>

#include "agentview/avselect.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/dialogs/gmdialog.h"
#include "ui/game/view/gmviewint.h"
#include "ui/game/view/gmviewselect.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/camera/gmwalk.h"

namespace {

constexpr uint32_t CAMERA_MODE_MOUSE_LOOK = 5;
constexpr uint32_t MODIFIERS_FOLLOW = 0x7;
constexpr uint32_t MASK_CHARACTERS = 219;
constexpr uint32_t MISSION_NO_CLICK_WALK = 467;

// Observers get the same mask without bit 0x2000000. Both masks contain every bit of
// MASK_CHARACTERS (219 is 0xdb).
uint32_t PickMask() {
    return GmViewIsObserving() ? 0x40026db : 0x60026db;
}

void StartMouseLook(uint32_t button) {
    GmCamSetMode(CAMERA_MODE_MOUSE_LOOK, 1);
    // Only a button the event layer holds can be captured.
    if (FrameIsButtonDown(button))
        FrameCaptureMouseButton(button);
}

void LeftClick(FrameId frame, const FrameMsgMouse &mouse) {
    DialogCloseNpcInteract(frame);
    FrameSetFocus(0);
    // All three modifier bits must be down; 0x3 alone falls through to a normal click. Once the
    // test passes, the click is used up even when no character is hit, so it neither selects nor
    // walks.
    if ((mouse.modifiers & MODIFIERS_FOLLOW) == MODIFIERS_FOLLOW && MissionCliHasPlayerFlag4()) {
        if (const uint32_t agent = AvPickAgent(MASK_CHARACTERS, mouse.x, mouse.y))
            GmCamSetAgent(agent);
        return;
    }
    if (const uint32_t agent = AvPickAgent(PickMask(), mouse.x, mouse.y)) {
        const UiMsgGameSelect select{GM_SELECT_DUE_TO_CLICK | ((mouse.flag & 1) ? GM_SELECT_DBL_CLICK : 0), agent};
        FrameBroadcastMsg(GM_UI_MSG_SELECT_AGENT, &select, nullptr);
        return;
    }
    const GmViewState *view = GmViewGetState();
    // A click that hit no agent only walks when the player controls someone and neither the view
    // flags nor the mission forbid it.
    if (GmViewIsObserving() || (view->flags & (GM_VIEW_SUPPRESSED | GM_VIEW_NO_CLICK_WALK)) ||
        view->missionId == MISSION_NO_CLICK_WALK)
        return;
    GmCamNoteClick();
    const float point[2] = {mouse.x, mouse.y};
    GmWalkClickGround(point);
}

}  // namespace

void GmViewMouseDown(FrameId frame, const FrameMsgMouse &mouse) {
    if (GmViewWorldMapIsOpen() || GmViewCinematicRuns())
        return;
    const uint32_t held = mouse.buttonState;
    switch (mouse.button) {
    case 1:
        // With the other look button already down, the look is running and that button may hold
        // the capture, so nothing is started again.
        if (!(held & FRAME_MOUSE_BUTTON2))
            StartMouseLook(1);
        break;
    case 2:
        if (!(held & FRAME_MOUSE_BUTTON1))
            StartMouseLook(2);
        break;
    case 0:
        // Equality, not a bit test: a left press counts as a click only when no other button is
        // held. With another one down it starts the two-button walk instead.
        if (held == FRAME_MOUSE_BUTTON0) {
            if (std::isfinite(mouse.x) && std::isfinite(mouse.y))
                LeftClick(frame, mouse);
        } else if (!GmViewIsObserving()) {
            DialogCloseNpcInteract(frame);
            GmWalkBothButtons();
        }
        break;
    default:
        break;
    }
    if (!GmViewIsObserving())
        GmWalkButtons(uint8_t(held), true);
}

// Unlike the press, the release does not ask about the world map or a cinematic, so a look begun
// before either of them opened still ends.
void GmViewMouseUp(FrameId, const FrameMsgMouse &mouse) {
    if (mouse.button == 0) {
        if (!GmViewIsObserving())
            GmWalkLeftUp();
    } else if (mouse.button == 1 || mouse.button == 2) {
        GmCamSetMode(CAMERA_MODE_MOUSE_LOOK, 0);
    }
    if (!GmViewIsObserving())
        GmWalkButtons(uint8_t(mouse.buttonState), false);
}
