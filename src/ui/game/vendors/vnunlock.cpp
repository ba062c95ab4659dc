/*
 * Lays out the frame that the item and skill unlock pages share and decides when their unlock
 * button is enabled. Placement works inwards from both ends, pickers and help from the top, then
 * buttons, points and cost from the foot, and returns how much each end used so that the page can
 * fit its lists between.
 */
#include "ui/game/vendors/vnunlock.h"

#include <algorithm>

#include "engine/frame/frapi.h"
#include "ui/game/vendors/vnreward.h"

namespace {

constexpr float BUTTON_MIN_W = 100;
constexpr float GAP = 4;

}  // namespace

VnUnlockRoom VnUnlockPlaceFrame(FrameId page, const VnUnlockFrame &frame, float width, float height) {
    auto child = [page](int32_t code) { return FrameGetChild(page, code); };
    const VnPagePlacer place{height};
    float x = 0;
    for (uint32_t k = 0; k < frame.pickers; ++k) {
        place(child(frame.firstPicker + int32_t(k)), x, 0, frame.pickerSide, frame.pickerSide);
        x += frame.pickerSide + GAP;
    }
    float top = frame.pickerSide + GAP;
    const FrameId help = child(frame.help);
    const float helpH = help ? FrameGetPreferredSize(help, width, 0).h : 0;
    place(help, 0, top, width, helpH);
    top += helpH + GAP;
    const FrameSize buttons =
        VnPagePlaceButtons(place, child(frame.unlock), child(frame.exit), width, BUTTON_MIN_W);
    // With 100-wide buttons, a page 300 wide leaves 300 - 2 * 104 = 92; one 200 wide would give
    // -8, hence the clamp to 0.
    place(child(frame.points), buttons.w + GAP, height - buttons.h, std::max(width - 2 * (buttons.w + GAP), 0.0f),
          buttons.h);
    return {top, VnPagePlaceAbove(place, child(frame.cost), width, buttons.h + GAP, GAP)};
}

void VnUnlockUpdateButton(FrameId page, const VnUnlockFrame &frame, bool mayUnlock) {
    // Starts at 0, so a page without a cost control keeps the button off.
    uint32_t affordable = 0;
    if (const FrameId cost = FrameGetChild(page, frame.cost))
        FrameSendMsg(cost, VN_REWARD_POINTS_MSG_AFFORDABLE, nullptr, &affordable);
    if (const FrameId button = FrameGetChild(page, frame.unlock))
        FrameEnable(button, mayUnlock && affordable ? 1 : 0);
}
