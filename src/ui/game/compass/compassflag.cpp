/*
 * Lets the player plant and clear the party's and the heroes' flags from the compass, through a
 * ring of buttons, keys, or a click on the dial, on a marker or on the ground. Input first sets
 * flagMode, the flag being placed; a later click turns it into a world point, which
 * CompassSendFlag passes to the commander, and the mode ends. A key waits in pendingFlag until the
 * timer fires or the same key comes again. Flag 0 is the whole party and flag n the nth hero, and
 * an infinite point stands for no flag.
 */
#include "ui/game/compass/compassflag.h"

#include <cmath>

#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclihero.h"
#include "char/cli/charclimarker.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "party/cli/pycliparty.h"
#include "ui/game/compass/compass.h"
#include "ui/game/compass/compassdraw.h"
#include "ui/game/compass/compassmarker.h"
#include "ui/game/camera/gmpick.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t LAYER_CLEAR = 2;
constexpr uint32_t LAYER_BUTTONS = 5;
// Squared radii as fractions of the control's size, which spares ButtonAt a square root for points
// off the ring. At size 256 the ring reaches from 92 to 124 units from the centre.
constexpr float RING_INNER_SQ = 0.129150390625f;
constexpr float RING_OUTER_SQ = 0.234619140625f;
// Upper bounds of the cosines of buttons 0-3 and the clear button.
constexpr float BUTTON_COS[6] = {-0.520667f, -0.251113f, 0.052823f, 0.337979f, 0.619561f, 0.887481f};
// Each value is the first image of a group of four, to which the button's index is added; the
// plain images start at 0.
constexpr uint32_t IMAGE_CANNOT = 20, IMAGE_HOVER_SET = 12, IMAGE_HOVER = 4, IMAGE_MODE = 16, IMAGE_PLACED = 8;
constexpr uint32_t IMAGE_CLEAR = 24, IMAGE_CLEAR_HOVER = 25, IMAGE_CLEAR_NONE = 26;
// These share one number range with the button indices in tooltipState, so they must stay above
// the last button.
constexpr uint32_t TIP_NONE = 7, TIP_CLEAR = 5;

// Counts heroes from 1 in the order of the enumeration, so index 0 matches none. Returns agent 0
// if there are fewer heroes than asked for.
uint32_t HeroAt(uint32_t index) {
    uint32_t cursor = 0, i = 0;
    while (const CharCliHeroActive *hero = CharCliHeroEnum(&cursor)) {
        if (++i == index)
            return hero->agent;
    }
    return 0;
}

uint32_t HeroCount() {
    uint32_t cursor = 0, n = 0;
    while (CharCliHeroEnum(&cursor))
        ++n;
    return n;
}

void Invalidate(const CCompass *compass) {
    if (compass->frame)
        FrameInvalidate(compass->frame);
}

// Sends the marker's own position and plane, not the point that was clicked. Nothing is sent if
// the marker can't be read.
void SendToMarker(CCompass *compass, uint32_t marker) {
    CharMarker m;
    if (CharCliMarkerGet(marker, &m))
        CompassSendFlag(compass->flagMode, m.markerPos.x, m.markerPos.y, m.markerPos.plane);
}

}  // namespace

// Returns 0 for no marker, also when the compass has no marker list; outPoint is then left
// unwritten.
uint32_t CompassFlagMarkerAt(const CCompassMarkers *markers, const float point[2], float outPoint[2]) {
    return markers ? markers->FindAt(point, outPoint) : 0;
}

uint32_t CompassFlagMarkerNear(const CCompassMarkers *markers, const float world[2]) {
    return markers ? markers->FindNearWorldPoint(world) : 0;
}

// ------------------------------------------------------------ flags

uint32_t CompassGetHeroAgent(uint32_t commandFlag) {
    // Flag 0 belongs to the party and has no single agent, so it gives 0 like a number out of
    // range.
    if (commandFlag >= AI_COMMAND_FLAGS || !commandFlag)
        return 0;
    return HeroAt(commandFlag);
}

bool CompassGetFlagPoint(uint32_t flag, float point[2]) {
    // Starts from the value for no flag, so a hero that can't be found counts as one without a
    // flag.
    point[0] = point[1] = INFINITY;
    if (flag == 0) {
        AgentPoint party;
        CharCliMapIndicatorGet(&party);
        point[0] = party.x;
        point[1] = party.y;
    } else if (const uint32_t agent = CompassGetHeroAgent(flag)) {
        if (const CharCliHeroActive *hero = CharCliHeroGetByAgent(agent)) {
            point[0] = hero->movePoint.x;
            point[1] = hero->movePoint.y;
        }
    }
    return std::isfinite(point[0]) || std::isfinite(point[1]);
}

bool CompassIsFlagPlaced(uint32_t flag) {
    float point[2];
    // The range is checked first, so the point is looked up only for a valid flag.
    return flag < AI_COMMAND_FLAGS && CompassGetFlagPoint(flag, point);
}

bool CompassAnyFlagPlaced(uint32_t lastFlag) {
    // Includes lastFlag itself but stops at the last command flag, so a larger argument does no
    // harm.
    for (uint32_t f = 0; f <= lastFlag && f < AI_COMMAND_FLAGS; ++f)
        if (CompassIsFlagPlaced(f))
            return true;
    return false;
}

// Serves for clearing too: CompassClearFlags calls it with infinite coordinates. A flag out of
// range is dropped silently, a hero that doesn't exist with a log line.
void CompassSendFlag(uint32_t flag, float x, float y, uint32_t plane) {
    if (flag >= AI_COMMAND_FLAGS)
        return;
    const CharCmdFlag point = {x, y, plane};
    if (flag == 0) {
        CharCliCommanderPlaceFlagAll(point);
        return;
    }
    if (const uint32_t agent = CompassGetHeroAgent(flag))
        CharCliCommanderPlaceFlag(agent, point);
    else
        LogMsgA(1, "Compass flag %u not sent: no such hero", flag);
}

void CompassClearFlags(uint32_t flag) {
    // COMPASS_FLAG_NONE selects all flags here. Those that aren't placed are skipped, so no
    // command goes out for them.
    for (uint32_t f = 0; f < AI_COMMAND_FLAGS; ++f)
        if ((flag == COMPASS_FLAG_NONE || f == flag) && CompassIsFlagPlaced(f))
            CompassSendFlag(f, INFINITY, INFINITY, 0);
}

// ------------------------------------------------------------ controls

CCompassAiControl *CCompassAiControl::Create(float size, HFrameImageList buttons) {
    auto *control = new CCompassAiControl;
    control->buttonList = buttons;  // the compass's, which outlives the controls
    char16_t path[3];
    BuildArchiveFilePath(COMPASS_ART_RING, path);
    if (HGrTexture texture = GrTextureCreateFromFile(path, 0x10)) {
        const uint32_t op = 7, param = 2432;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &param, nullptr, nullptr, 0x3E0, 15);
        // The texture handle is closed whether or not the material was made, so neither path leaks
        // it.
        HandleClose(HandleToRec(texture));
        if (material) {
            // The quad has side 1 and SetSize scales it, so a new size needs only a new transform
            // and no new model.
            control->ringModel = FrameModelQuad({0, 0, 1, 1}, {0, 0}, {1, 1}, material);
            GrMaterialClose(material);
        }
    }
    if (control->ringModel) {
        // The art holds the ring's upper half: mirror it below the middle.
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const float r0[4] = {1, 0, 0, 0.5f}, r1[4] = {0, -1, 0, 0.5f}, r2[4] = {0, 0, 1, 0};
        GrTransformMultiply(GR_TRANSFORM_TEXTURE, r0, r1, r2);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
        // The model takes the matrix now on the stack, so this has to come before the pop, which
        // restores the stack for other users.
        GrModelSetTextureTransform(control->ringModel, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    // Called even without a ring model, because the hit test and the button layout need the size
    // as well.
    control->SetSize(size);
    return control;
}

void CCompassAiControl::Destroy(CCompassAiControl *control) {
    if (!control)
        return;
    if (control->ringModel)
        HandleClose(HandleToRec(control->ringModel));
    // The button list is not closed here, as it belongs to the compass.
    delete control;
}

void CCompassAiControl::SetSize(float a) {
    // Stored before the check for the ring, so the buttons still work when its art didn't load.
    size[0] = size[1] = a;
    if (!ringModel)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float scale[3] = {a, a, 1};
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(ringModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Hero flag n needs at least n heroes: with two heroes, flags 1 and 2 are available and 3 is not.
// The party flag needs one hero or, failing that, PartyCliHasFlag80 and a party with heroes or
// henchmen. Outside a game map no flag is available.
bool CCompassAiControl::IsAvailable(uint32_t flag) {
    if (MissionCliGetMap() != MISSION_MAP_GAME || flag >= AI_COMMAND_FLAGS)
        return false;
    const uint32_t heroes = HeroCount();
    if (flag)
        return heroes >= flag;
    if (heroes)
        return true;
    const uint32_t party = PartyCliGetPlayerPartyId();
    return PartyCliHasFlag80() &&
           (PartyCliPartyGetHeroCount(party) || PartyCliPartyGetHenchmanCount(party));
}

// Finds the button from the distance to the centre and the cosine of the angle. At size 256, point
// (117, 31) gives c = -0.043 and d = -0.379; the squared distance 0.145 is on the ring, and the
// cosine -0.113 falls in zone 1. Whether the button is available is left to the caller.
uint32_t CCompassAiControl::ButtonAt(const float point[2]) const {
    const float a = size[0];
    // Written as a negation so that NaN is refused along with zero and negative sizes, before the
    // divisions.
    if (!(a > 0))
        return COMPASS_FLAG_NONE;
    const float c = point[0] / a - 0.5f, d = point[1] / a - 0.5f;
    const float sq = c * c + d * d;
    // Only the half with the smaller y has buttons, which is where Paint places them.
    if (!(sq > RING_INNER_SQ && sq < RING_OUTER_SQ && d < 0))
        return COMPASS_FLAG_NONE;
    const float cosine = c / std::sqrt(sq);
    for (uint32_t b = 0; b <= COMPASS_BUTTON_CLEAR; ++b) {
        if (cosine > BUTTON_COS[b] && cosine < BUTTON_COS[b + 1]) {
            // With no flag placed there is nothing to clear, so the clear button doesn't react and
            // the point counts as off the buttons.
            if (b == COMPASS_BUTTON_CLEAR && !CompassAnyFlagPlaced())
                return COMPASS_FLAG_NONE;
            return b;
        }
    }
    return COMPASS_FLAG_NONE;
}

bool CCompassAiControl::HitTest(const float point[2]) const {
    return ButtonAt(point) != COMPASS_FLAG_NONE;
}

// The first state that applies wins: unavailable, hovered, being placed, placed, plain. Button 2
// under the mouse with its flag placed gets image 12 + 2 = 14.
uint32_t CCompassAiControl::ButtonImage(uint32_t b, uint32_t flagMode) const {
    if (!IsAvailable(b))
        return IMAGE_CANNOT + b;
    const bool placed = CompassIsFlagPlaced(b), mode = flagMode == b;
    if (hoveredButton == b)
        return (placed || mode ? IMAGE_HOVER_SET : IMAGE_HOVER) + b;
    if (mode)
        return IMAGE_MODE + b;
    return (placed ? IMAGE_PLACED : 0) + b;
}

uint32_t CCompassAiControl::ClearImage() const {
    // Looks only at the flags that have a button of their own.
    if (!CompassAnyFlagPlaced(COMPASS_FLAG_BUTTONS - 1))
        return IMAGE_CLEAR_NONE;
    return clearHovered ? IMAGE_CLEAR_HOVER : IMAGE_CLEAR;
}

void CCompassAiControl::Paint(FrameId frame, uint32_t flagMode) {
    if (ringModel)
        FrameContentAddModels(frame, 1, &ringModel, LAYER_BUTTONS);
    if (!buttonList)
        return;
    // The layout is given for a size of 256 and scaled from there.
    const float s = size[0] / 256.0f;
    auto add = [&](uint32_t image, const FrameRect &rect, uint32_t layer) {
        FrameTexPoint dims{}, pos{};
        // The lookup hands over a material that must be closed once it is added; an image without
        // a material is left out.
        if (HGrMaterial material = FrameImageListGetMaterial(buttonList, image, &dims, &pos)) {
            FrameContentAddMaterial(frame, &rect, material, dims, pos, layer, nullptr);
            GrMaterialClose(material);
        }
    };
    for (uint32_t b = 0; b < COMPASS_FLAG_BUTTONS; ++b) {
        // Buttons are 64 wide but only 32 apart, so their images overlap by half. At size 256
        // button 1 covers x from 85 to 149.
        const float x = 53 * s + 32 * s * float(b);
        add(ButtonImage(b, flagMode), {x, -s, x + 64 * s, 63 * s}, LAYER_BUTTONS);
    }
    add(ClearImage(), {165 * s, 14 * s, 229 * s, 78 * s}, LAYER_CLEAR);
}

void CCompassAiControl::UpdateTooltip(FrameId frame) {
    uint32_t state = TIP_NONE;
    if (clearHovered)
        state = TIP_CLEAR;
    else if (hoveredButton < COMPASS_FLAG_BUTTONS)
        state = hoveredButton;
    // The mouse handler calls this on every move, so the text is built again only when the state
    // changes.
    if (state == tooltipState)
        return;
    tooltipState = state;
    if (state == TIP_NONE) {
        FrameClearTooltip(frame);
        return;
    }
    const char16_t *coded;
    if (state == TIP_CLEAR)
        coded = TextEncodeId(COMPASS_TEXT_CLEAR);
    else if (CompassIsFlagPlaced(state))
        coded = TextEncodeId(COMPASS_TEXT_PLACED);
    else if (state == 0)
        coded = TextEncodeId(PartyCliHasFlag80() ? COMPASS_TEXT_PARTY_80 : COMPASS_TEXT_PARTY);
    else {
        // The name is already coded text and is inserted as such; without one the hero text is
        // shown by itself.
        const char16_t *name = CharCliAgentGetName(CompassGetHeroAgent(state));
        coded = name ? TextEncode(COMPASS_TEXT_HERO, TEXT_PARAM_CODED1, name, TEXT_PARAM_NONE)
                     : TextEncodeId(COMPASS_TEXT_HERO);
    }
    // The tooltip data is given in bytes, so the length is counted here and includes the closing
    // zero.
    uint32_t chars = 0;
    while (coded[chars])
        ++chars;
    FrameSetTooltip(frame, 0, UiTipProc, coded, (chars + 1) * sizeof(char16_t));
    // Towards the screen's middle from the compass's lower-left corner.
    const FrameRect rect = FrameGetFrameRect(frame);
    const float screenW = FrameGetRootSize().w;
    const float a = size[0];
    // The side depends on where the compass stands: with a root 1600 wide, one starting beyond x =
    // 400 gets the offset a / 4, any other the same offset to the opposite side.
    if (rect.x0 > screenW / 4)
        FrameSetTooltipPlacement(frame, 3, 12, {a / 4, 0.1f * a});
    else
        FrameSetTooltipPlacement(frame, 5, 10, {-a / 4, 0.1f * a});
}

// ------------------------------------------------------------ flows

void CompassFlagLeaveMode(CCompass *compass) {
    // Resets flagMode, so callers must send the flag before calling this. The repaint removes the
    // button's mode image, and a running drag is cancelled with the mode.
    compass->flagMode = COMPASS_FLAG_NONE;
    Invalidate(compass);
    FrameDragCancel();
}

// The first press only starts the timer and notes the flag. The same key again before it fires
// clears that flag if it is placed; otherwise CompassFlagOnTimer turns the press into placing
// mode. Another flag's key takes over and starts the wait anew, and COMPASS_FLAG_NONE cancels both
// the wait and the mode.
void CompassFlagOnKey(CCompass *compass, uint32_t aiFlag) {
    if (!compass->aiControl)
        return;
    if (aiFlag == COMPASS_FLAG_NONE) {
        FrameKillTimer(compass->frame, COMPASS_FLAG_TIMER);
        if (compass->flagMode != COMPASS_FLAG_NONE)
            CompassFlagLeaveMode(compass);
        compass->pendingFlag = COMPASS_FLAG_NONE;
        return;
    }
    if (aiFlag >= AI_COMMAND_FLAGS) {
        LogMsgA(1, "Compass flag key %u ignored", aiFlag);
        return;
    }
    if (!CCompassAiControl::IsAvailable(aiFlag))
        return;
    // Stopped for both cases below: a second press must not fire later, and a new key gets the
    // full time.
    FrameKillTimer(compass->frame, COMPASS_FLAG_TIMER);
    if (aiFlag == compass->pendingFlag) {
        if (CompassIsFlagPlaced(aiFlag)) {
            CompassClearFlags(aiFlag);
            CompassFlagLeaveMode(compass);
        }
        compass->pendingFlag = COMPASS_FLAG_NONE;
        return;
    }
    FrameSetTimer(compass->frame, COMPASS_FLAG_TIMER, COMPASS_FLAG_KEY_SECONDS);
    compass->pendingFlag = aiFlag;
}

void CompassFlagOnTimer(CCompass *compass, int32_t code) {
    if (code != COMPASS_FLAG_TIMER)
        return;
    // Stopped at its first firing, so one key press acts once.
    FrameKillTimer(compass->frame, COMPASS_FLAG_TIMER);
    if (compass->pendingFlag == COMPASS_FLAG_NONE)
        return;
    // The key works as a switch: it ends the mode of its own flag, or starts it if no mode is on.
    // The mode of another flag is left as it is.
    if (compass->flagMode == compass->pendingFlag) {
        CompassFlagLeaveMode(compass);
    } else if (compass->flagMode == COMPASS_FLAG_NONE) {
        compass->dragStart = 1;
        compass->flagMode = compass->pendingFlag;
        Invalidate(compass);
    }
    compass->pendingFlag = COMPASS_FLAG_NONE;
}

void CompassFlagClearAll(CCompass *compass) {
    CompassClearFlags(COMPASS_FLAG_NONE);
    CompassFlagLeaveMode(compass);
}

// Returns true whenever a mode was on, even if the pick hit no ground, so the caller knows the
// click was used. The mode ends in both cases.
bool CompassPlaceFlagAtScreenPoint(CCompass *compass, float x, float y) {
    const uint32_t flag = compass->flagMode;
    if (flag == COMPASS_FLAG_NONE)
        return false;
    AgentPoint hit;
    if (GmPickGround(x, y, &hit))
        CompassSendFlag(flag, hit.x, hit.y, hit.plane);
    CompassFlagLeaveMode(compass);
    return true;
}

void CompassPlaceFlagAtPoint(CCompass *compass, float x, float y) {
    if (compass->flagMode == COMPASS_FLAG_NONE)
        return;
    // A point given as x and y has no plane, so plane 0 is sent.
    CompassSendFlag(compass->flagMode, x, y, 0);
    CompassFlagLeaveMode(compass);
}

void CompassFlagOnMouseMove(CCompass *compass, const float point[2]) {
    CCompassAiControl *control = compass->aiControl;
    if (!control)
        return;
    const uint32_t b = control->ButtonAt(point);
    if (b < COMPASS_FLAG_BUTTONS && !CCompassAiControl::IsAvailable(b))
        return;
    // ButtonAt gives one number for both kinds of button; it is split here because the flag
    // buttons and the clear button keep their hover state in separate fields.
    const uint32_t hovered = b < COMPASS_FLAG_BUTTONS ? b : COMPASS_FLAG_NONE;
    const uint32_t clear = b == COMPASS_BUTTON_CLEAR ? 1 : 0;
    if (hovered != control->hoveredButton || clear != control->clearHovered) {
        control->hoveredButton = hovered;
        control->clearHovered = clear;
        Invalidate(compass);
    }
    control->UpdateTooltip(compass->frame);
}

void CompassFlagOnMouseLeave(CCompass *compass) {
    CCompassAiControl *control = compass->aiControl;
    if (!control || (control->hoveredButton == COMPASS_FLAG_NONE && !control->clearHovered))
        return;
    // Both fields are reset before UpdateTooltip, which reads them and then removes the tooltip.
    control->hoveredButton = COMPASS_FLAG_NONE;
    control->clearHovered = 0;
    control->UpdateTooltip(compass->frame);
    Invalidate(compass);
}

void CompassFlagOnMouseUp(CCompass *compass, const float point[2]) {
    // A click overrides a key that is still waiting, so its timer can't change the mode
    // afterwards.
    compass->pendingFlag = COMPASS_FLAG_NONE;
    FrameKillTimer(compass->frame, COMPASS_FLAG_TIMER);
    const uint32_t b = compass->aiControl ? compass->aiControl->ButtonAt(point) : COMPASS_FLAG_NONE;
    if (b < COMPASS_FLAG_BUTTONS && !CCompassAiControl::IsAvailable(b)) {
        CompassFlagLeaveMode(compass);
        return;
    }
    // Doesn't return: the last assignment below also ends the mode after a clear.
    if (b == COMPASS_BUTTON_CLEAR)
        CompassClearFlags(COMPASS_FLAG_NONE);
    if (b == COMPASS_FLAG_NONE)
        FrameDragCancel();
    else if (b < COMPASS_FLAG_BUTTONS && compass->flagMode == COMPASS_FLAG_NONE)
        compass->dragStart = 1;
    // Choosing a button while another flag's mode is on simply switches to it; a point off the
    // flag buttons ends the mode.
    compass->flagMode = b < COMPASS_FLAG_BUTTONS ? b : COMPASS_FLAG_NONE;
    Invalidate(compass);
}

// Handles a click or drop while a flag may be in hand. The ring is tested first, then the markers,
// then the dial, and the first that fits decides.
void CompassFlagOnDrop(CCompass *compass, const float point[2], bool doubleClick) {
    const uint32_t b = compass->aiControl ? compass->aiControl->ButtonAt(point) : COMPASS_FLAG_NONE;
    if (b < COMPASS_FLAG_BUTTONS && !CCompassAiControl::IsAvailable(b)) {
        CompassFlagLeaveMode(compass);
        return;
    }
    if (doubleClick) {
        // A double click on a flag button clears that flag; anywhere else it clears all of them.
        CompassClearFlags(b < COMPASS_FLAG_BUTTONS ? b : COMPASS_FLAG_NONE);
        CompassFlagLeaveMode(compass);
        return;
    }
    if (b == COMPASS_BUTTON_CLEAR) {
        CompassClearFlags(COMPASS_FLAG_NONE);
        CompassFlagLeaveMode(compass);
        return;
    }
    if (b < COMPASS_FLAG_BUTTONS) {
        // The button of the flag in hand puts it back, while another button switches to its own
        // flag.
        if (b == compass->flagMode) {
            CompassFlagLeaveMode(compass);
        } else {
            compass->flagMode = b;
            compass->dragStart = 1;
            Invalidate(compass);
        }
        return;
    }
    if (compass->flagMode == COMPASS_FLAG_NONE)
        return;
    float drawn[2];
    // Markers come before the dial they are drawn on, so a click on one uses the marker's exact
    // position and plane. The drawn point is required by the call but not used.
    if (const uint32_t marker = CompassFlagMarkerAt(compass->markers, point, drawn)) {
        SendToMarker(compass, marker);
        CompassFlagLeaveMode(compass);
        return;
    }
    // Outside the dial nothing is sent and the mode stays on.
    if (compass->canvas && compass->canvas->HitTest(point)) {
        float world[2];
        compass->canvas->DialToWorld(point, world);
        CompassSendFlag(compass->flagMode, world[0], world[1], 0);
        CompassFlagLeaveMode(compass);
    }
}
