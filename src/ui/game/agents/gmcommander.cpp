/*
 * Runs three frame procedures: the commander panel, its AI mode buttons and its target-lock
 * button. The panel creates its children without an agent; a later set-agent message stores the
 * agent, passes it on to them and announces the panel as opened. The buttons keep the agent id and
 * look up the hero record each time they need it, so images, tooltips and commands follow the
 * client's current state. Presses call the character client, and registered notifications bring
 * the repaint or refresh. Each button class shares one set of image lists among its frames, from
 * class init to class shutdown.
 */
#include "ui/game/agents/gmcommander.h"

#include <algorithm>
#include <string>

#include "agentview/avapi.h"
#include "agentview/avselect.h"
#include "agentview/avview.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclicmd.h"
#include "char/cli/charclihero.h"
#include "char/cli/charcliplayer.h"
#include "engine/agent/agapi.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itcliname.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/agents/gmagentdoll.h"
#include "ui/game/agents/gmagentname.h"
#include "ui/game/agents/gmcmdparts.h"
#include "ui/game/hud/gmeffects.h"
#include "ui/game/agents/gmherocommander.h"
#include "ui/game/skills/gmskbar.h"
#include "ui/game/hud/gmstatus.h"
#include "ui/uiservices.h"

namespace {

using P = FrameMarginsParams;

constexpr uint32_t LEFT_BUTTON = 0;
// The first value past the valid modes, so a button that has not been given its mode fails the
// range checks and neither paints nor takes presses.
constexpr uint32_t UNSET_MODE = CHAR_AI_MODES;
constexpr int32_t NOTIFY_CREATED = 7;
constexpr int32_t NOTIFY_CLOSING = 6;
// Caps the icon size of the upkeep row; the effects row takes the skill bar's height uncapped.
constexpr float LOCK_ICON_MAX = 26;

// Filled in each class's FRAME_MSG_CLASS_INIT and closed in its FRAME_MSG_CLASS_SHUTDOWN, so no
// single button may close them.
GmCmdImageLists s_modeLists;
GmCmdImageLists s_lockLists;

// The image centred in the button, and the highlight while the mouse is
// over it.
void PaintButton(FrameId id, const GmCmdImageLists &lists, uint32_t image, bool over, const FrameMsgPaint *paint) {
    // A frame 40 wide puts the image at x = 4; one 24 wide gives x = -4, so the image keeps its
    // size and overhangs both sides equally.
    const float x = (paint->width - GM_COMMANDER_BUTTON_SIDE) / 2, y = (paint->height - GM_COMMANDER_BUTTON_SIDE) / 2;
    const FrameRect rect{x, y, x + GM_COMMANDER_BUTTON_SIDE, y + GM_COMMANDER_BUTTON_SIDE};
    GmCmdPaintButton(id, lists, rect, image, over, paint->layers);
}

// Does not return null, so the encoders treat the hero's name as known and do not put text 704 in
// its place.
const char16_t *NameOf(uint32_t agent) {
    const char16_t *name = CharCliAgentGetName(agent);
    return name ? name : u"";
}

// Encodes text `id` with the hero's name first and the target's name (or
// text 704 when it is no known character) second.
const char16_t *WithTarget(uint32_t id, const char16_t *hero, uint32_t target) {
    return GmCmdEncodeNames(id, hero, AvAgentExists(target) ? CharCliAgentGetName(target) : nullptr);
}

// ------------------------------------------------------------ AI mode button

struct ModeButton {
    FrameId frame;
    uint32_t agent;
    uint32_t mode;
    bool over;
};

// Images come in pairs, plain then active: mode 1 gives 2, or 3 while it is the hero's mode.
// Without a hero record the plain image is used.
uint32_t ModeImage(const ModeButton &b) {
    const CharCliHeroActive *hero = CharCliHeroGetByAgent(b.agent);
    return b.mode * 2 + (hero && hero->aiMode == b.mode ? 1 : 0);
}

// The message value is signed, so -1 arrives as a huge unsigned number and is rejected by the same
// check. A rejected mode leaves the previous mode and tooltip in place.
void ModeSet(ModeButton *b, uint32_t mode) {
    if (mode >= CHAR_AI_MODES) {
        LogMsgA(2, "Commander mode button: mode %u out of range", mode);
        return;
    }
    b->mode = mode;
    GmCmdSetTip(b->frame, TextEncodeId(GM_COMMANDER_TEXT_MODE_FIRST + mode));
    FrameInvalidate(b->frame);
}

// ------------------------------------------------------------ target-lock button

struct LockButton {
    FrameId frame;
    uint32_t agent;
    bool over;
};

// Needs the game map and a hero record, and then something to act on: a bundle to drop, a lock to
// release or a lockable selection. The existing lock counts by itself, so it can be released with
// nothing selected.
bool LockEnabled(uint32_t agent) {
    const CharCliHeroActive *hero = CharCliHeroGetByAgent(agent);
    if (MissionCliGetMap() != MISSION_MAP_GAME || !hero)
        return false;
    if (CharCliAgentGetBundle(agent) || hero->commandTarget)
        return true;
    const uint32_t target = AvSelectGetTarget();
    return GmCmdLockable(target);
}

// The first match wins: disabled, then bundle, then locked. It reads the frame's enabled state, so
// that state must be current before the image means anything.
uint32_t LockImage(const LockButton &b) {
    if (!FrameIsEnabled(b.frame))
        return GM_COMMANDER_LOCK_IMAGE_DISABLED;
    if (CharCliAgentGetBundle(b.agent))
        return GM_COMMANDER_LOCK_IMAGE_BUNDLE;
    const CharCliHeroActive *hero = CharCliHeroGetByAgent(b.agent);
    return hero && hero->commandTarget ? GM_COMMANDER_LOCK_IMAGE_LOCKED : GM_COMMANDER_LOCK_IMAGE_NONE;
}

// The bundle is tested before the outpost, so a hero carrying one in an outpost shows the bundle
// text although the button is disabled there. The remaining cases run from an existing lock,
// through a selection that could be locked, to no usable target.
void LockTip(const LockButton &b) {
    const CharCliHeroActive *hero = CharCliHeroGetByAgent(b.agent);
    if (!hero) {
        FrameClearTooltip(b.frame);
        return;
    }
    const char16_t *name = NameOf(b.agent);
    const char16_t *coded;
    if (const uint32_t bundle = CharCliAgentGetBundle(b.agent)) {
        // The item's name needs its details; until they come it is unknown.
        const bool known = ItemCliItemIsDetailHigh(bundle);
        const std::u16string item = known ? ItemCliItemGetName(bundle, 0, 0) : std::u16string();
        coded = GmCmdEncodeNames(GM_COMMANDER_TEXT_BUNDLE, name, known ? item.c_str() : nullptr);
    } else if (MissionCliGetMap() == MISSION_MAP_OUTPOST) {
        coded = GmCmdEncodeName(GM_COMMANDER_TEXT_OUTPOST, name);
    } else if (hero->commandTarget) {
        coded = WithTarget(GM_COMMANDER_TEXT_LOCKED, name, hero->commandTarget);
    } else if (const uint32_t target = AvSelectGetTarget(); GmCmdLockable(target)) {
        coded = WithTarget(GM_COMMANDER_TEXT_LOCK_TARGET, name, target);
    } else {
        coded = GmCmdEncodeName(GM_COMMANDER_TEXT_NO_TARGET, name);
    }
    GmCmdSetTip(b.frame, coded);
}

// Must run whenever the agent, bundle, lock or selection changes, because the enabled state and
// the tooltip are stored in the frame; the image is worked out afresh at each paint.
void LockRefresh(const LockButton &b) {
    FrameEnable(b.frame, LockEnabled(b.agent) ? 1 : 0);
    LockTip(b);
    FrameInvalidate(b.frame);
}

// A bundle takes precedence over the lock. Otherwise the press toggles: with a target locked it
// sends 0 to release it, without one it sends the current selection. The caller has checked that
// the button is enabled, but that state dates from the last refresh, so the hero record may have
// gone since and is looked up again.
void LockPress(const LockButton &b) {
    const uint32_t agent = b.agent;
    if (CharCliAgentGetBundle(agent)) {
        // The controlled character drops its own bundle directly; for another agent the commander
        // request is used.
        if (agent == CharCliAgentGetControlled())
            CharCliBundleDrop();
        else
            CharCliCommanderClear(agent);
    } else if (const CharCliHeroActive *hero = CharCliHeroGetByAgent(agent)) {
        CharCliCommanderTarget(agent, hero->commandTarget ? 0 : AvSelectGetTarget());
    } else {
        LogMsgA(2, "Commander lock pressed for agent %u without a hero record", agent);
        return;
    }
    FrameInvalidate(b.frame);
}

// ------------------------------------------------------------ panel

struct Panel {
    FrameId frame;
    uint32_t agent;
};

// The panel registers for these at creation. A notice added here also needs a case in
// GmAgentCommanderProc and in PanelNotice, or it falls through to the default procedure.
constexpr uint32_t PANEL_NOTICES[] = {GM_COMMANDER_MSG_VIEW_VALUE, GM_COMMANDER_MSG_PROFESSIONS, GM_COMMANDER_MSG_NAME,
                                      GM_COMMANDER_MSG_IS_OPEN, GM_COMMANDER_MSG_RENUMBER};

// The children get no agent here; PanelSetAgent supplies it. The skill bar's style is picked from
// the map type at this moment and is not picked again when the agent changes.
void PanelCreate(const FrameMsgHdr *hdr) {
    const FrameId id = hdr->frameId;
    CtlInstanceCreate<Panel>(hdr, Panel{id, 0});
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode) {
        const FrameId button = FrameCreate(id, GM_COMMANDER_BUTTON_STYLE, GM_COMMANDER_CHILD_MODE_FIRST + int32_t(mode),
                                           GmCommanderModeButtonProc, 0, nullptr);
        // Sent at once, because the mode is fixed by the button's place in the panel and not by
        // the agent.
        FrameSendMsg(button, GM_COMMANDER_BUTTON_MSG_SET_MODE, FrameMsgFromValue(int32_t(mode)), nullptr);
    }
    GmCmdDollCreate(id, GM_COMMANDER_DOLL_STYLE, GM_COMMANDER_CHILD_DOLL);
    FrameCreate(id, GM_EFFECT_STYLE_PANEL_EFFECTS, GM_COMMANDER_CHILD_EFFECTS, GmEffectProc, 0, nullptr);
    const uint32_t barStyle = MissionCliGetMap() == MISSION_MAP_OUTPOST ? GM_COMMANDER_SKILL_BAR_STYLE_OUTPOST
                                                                        : GM_COMMANDER_SKILL_BAR_STYLE;
    FrameCreate(id, barStyle, GM_COMMANDER_CHILD_SKILL_BAR, GmSkillBarProc, 0, nullptr);
    FrameCreate(id, GM_COMMANDER_ENERGY_STYLE, GM_COMMANDER_CHILD_ENERGY, GmAgentStatusProc, 0, nullptr);
    FrameCreate(id, GM_COMMANDER_HEALTH_STYLE, GM_COMMANDER_CHILD_HEALTH, GmAgentStatusProc, 0, nullptr);
    FrameCreate(id, GM_COMMANDER_BUTTON_STYLE, GM_COMMANDER_CHILD_LOCK, GmCommanderLockButtonProc, 0, nullptr);
    FrameCreate(id, GM_EFFECT_STYLE_PANEL_UPKEEP, GM_COMMANDER_CHILD_UPKEEP, GmEffectProc, 0, nullptr);
    for (uint32_t notice : PANEL_NOTICES)
        FrameRegisterMsg(id, notice);
    // Comes last, so the parent hears of the panel when its children exist and its notices are
    // registered.
    FrameNotifyParent(id, NOTIFY_CREATED, 0, 0);
}

void PanelRetitle(const Panel &panel) {
    FrameSetTitle(panel.frame, GmAgentCommanderTitle(panel.agent));
}

// Setting the same agent again does nothing, so the opened broadcast is not repeated. A new panel
// holds agent 0, which makes a first call with 0 a no-op as well.
void PanelSetAgent(Panel *panel, uint32_t agent) {
    if (panel->agent == agent)
        return;
    const FrameId id = panel->frame;
    // Stored before the title is made, since PanelRetitle reads it from the panel.
    panel->agent = agent;
    PanelRetitle(*panel);
    const void *value = FrameMsgFromValue(int32_t(agent));
    // These children take the agent as message 70, the number the buttons use; the trailing 0, 1,
    // 2 are the mode buttons. The skill bar and the portrait have messages of their own.
    for (int32_t code : {GM_COMMANDER_CHILD_EFFECTS, GM_COMMANDER_CHILD_ENERGY, GM_COMMANDER_CHILD_HEALTH,
                         GM_COMMANDER_CHILD_UPKEEP, GM_COMMANDER_CHILD_LOCK, 0, 1, 2})
        FrameSendMsg(FrameGetChild(id, code), 70, value, nullptr);
    FrameSendMsg(FrameGetChild(id, GM_COMMANDER_CHILD_SKILL_BAR), SKILL_BAR_MSG_AGENT, value, nullptr);
    GmCmdDollShow(FrameGetChild(id, GM_COMMANDER_CHILD_DOLL), value);
    // Sent after the children have the agent, so listeners find a panel that is fully set.
    FrameBroadcastMsg(GM_COMMANDER_MSG_OPENED, &agent, nullptr);
}

// Works with y growing upwards from the bottom-left corner, carving pieces off the margins m. For
// 300 x 90 with a bottom row 32 high, the portrait is 90 - 35 = 55 square at x 3 to 58, and the
// strip beside it spans y 37 to 88. Mode buttons of side 47 fill x 159 to 300, leaving x 62 to 157
// for the bars, each 25.5 high.
void PanelLayout(const Panel &panel, const FrameMsgSize *size) {
    const FrameId id = panel.frame;
    const float w = size->width, h = size->height;
    const FrameRect whole{0, 0, w, h};
    FrameRect m = whole;
    float bottom = FrameMarginsPlaceSized(FrameGetChild(id, GM_COMMANDER_CHILD_LOCK), P::LEFT | P::BOTTOM | P::CONSUME_H, &m,
                         GM_COMMANDER_BUTTON_SIDE, GM_COMMANDER_BUTTON_SIDE);
    FrameMarginsShrink(2, P::LEFT, &m);
    const float bar = FrameMarginsPlaceSized(FrameGetChild(id, GM_COMMANDER_CHILD_SKILL_BAR), P::BOTTOM | P::FILL_H, &m);
    // The parts above must clear the taller of the lock button and the skill bar.
    bottom = std::max(bottom, bar);

    // The lock button used up width from m, so the upper area starts again from the whole panel.
    m = whole;
    FrameMarginsShrink(bottom + 3, P::BOTTOM, &m);
    FrameMarginsShrink(3, P::LEFT, &m);
    // The max with 0 keeps a panel shorter than its bottom row from giving negative sizes; the
    // sizes below are held the same way.
    const float side = std::max(0.0f, m.y1 - m.y0);
    FrameMarginsPlaceSized(FrameGetChild(id, GM_COMMANDER_CHILD_DOLL), P::LEFT | P::TOP | P::CONSUME_H, &m, side, side);
    FrameMarginsShrink(2, P::BOTTOM, &m);
    FrameMarginsShrink(2, P::TOP, &m);
    // Each button takes the rightmost free space, so placing mode 2 first leaves mode 0 leftmost.
    // Only width is consumed, so all three get the same side.
    for (int32_t code = GM_COMMANDER_CHILD_MODE_FIRST + 2; code >= GM_COMMANDER_CHILD_MODE_FIRST; --code) {
        const float button = std::max(0.0f, m.y1 - m.y0 - 4);
        FrameMarginsPlaceSized(FrameGetChild(id, code), P::RIGHT | P::CENTER | P::CONSUME_H, &m, button, button);
    }
    FrameMarginsShrink(4, P::LEFT, &m);
    FrameMarginsShrink(2, P::RIGHT, &m);
    const float half = std::max(0.0f, (m.y1 - m.y0) / 2), width = std::max(0.0f, m.x1 - m.x0);
    if (const FrameId health = FrameGetChild(id, GM_COMMANDER_CHILD_HEALTH))
        FrameSetRect(health, {m.x0, m.y0 + half}, {width, half});
    if (const FrameId energy = FrameGetChild(id, GM_COMMANDER_CHILD_ENERGY))
        FrameSetRect(energy, {m.x0, m.y0}, {width, half});

    // Upkeep comes first and so lies nearest the panel. A bar 40 high gives it icons of 26 and the
    // effects icons of 40.
    GmCmdPlaceEffects(id, {{GM_COMMANDER_CHILD_UPKEEP, std::min(bar, LOCK_ICON_MAX)}, {GM_COMMANDER_CHILD_EFFECTS, bar}},
                      w, h);
}

// Each of these notices starts with the agent id, so the first word is read whatever follows it.
// Agent 0 is ignored, which keeps a panel that has no agent yet from matching.
void PanelNotice(Panel *panel, uint32_t msgId, const void *msg, void *out) {
    const uint32_t agent = msg ? *static_cast<const uint32_t *>(msg) : 0;
    switch (msgId) {
    case GM_COMMANDER_MSG_VIEW_VALUE:
    case GM_COMMANDER_MSG_PROFESSIONS:
    case GM_COMMANDER_MSG_NAME:
    case GM_COMMANDER_MSG_RENUMBER:
        if (agent && agent == panel->agent)
            PanelRetitle(*panel);
        return;
    // Several panels may hear the question and only a match writes, so the asker must set the flag
    // to 0 beforehand.
    case GM_COMMANDER_MSG_IS_OPEN:
        if (agent && agent == panel->agent && out)
            *static_cast<uint32_t *>(out) = 1;
        return;
    default:
        return;
    }
}

}  // namespace

// heroOrder counts from 0, so the third hero, with order 2, is titled 3. An agent without a hero
// record gets the title without a number, and so does a hero without a commander slot, which is
// also logged.
const char16_t *GmAgentCommanderTitle(uint32_t agent) {
    const CodedString *professions = GmAgentGetLevelProfessionText(agent, true);
    const char16_t *name = NameOf(agent);
    if (const CharCliHeroActive *hero = CharCliHeroGetByAgent(agent)) {
        if (const GmHeroCommander *record = GmHeroCommanderFind(hero->hero))
            return TextEncode(GM_COMMANDER_TEXT_TITLE_HERO, TEXT_PARAM_NUM1, uint32_t(record->heroOrder + 1),
                              TEXT_PARAM_CODED1, professions, TEXT_PARAM_STR1 + 1, name, TEXT_PARAM_NONE);
        LogMsgA(2, "Hero %u on agent %u has no commander slot", hero->hero, agent);
    }
    return TextEncode(GM_COMMANDER_TEXT_TITLE_AGENT, TEXT_PARAM_CODED1, professions, TEXT_PARAM_STR1 + 1, name,
                      TEXT_PARAM_NONE);
}

uint32_t GmCommanderButtonGetImage(FrameId button) {
    // Stays 0 if the frame does not answer the message.
    uint32_t image = 0;
    FrameSendMsg(button, GM_COMMANDER_BUTTON_MSG_GET_IMAGE, nullptr, &image);
    return image;
}

// Creation and destruction are handled before the instance lookup, because the instance does not
// exist before the one and is released in the other. Messages that find no instance go to the
// default procedure.
int32_t GmAgentCommanderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        PanelCreate(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<Panel>(hdr);
        break;
    default:
        break;
    }
    Panel *panel = CtlInstanceFind<Panel>(hdr);
    if (!panel)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    // Listeners are told first, with the agent id, then the parent; the default procedure still
    // handles the message afterwards.
    case FRAME_MSG_QUERY_CLOSE: {
        const uint32_t agent = panel->agent;
        FrameBroadcastMsg(GM_COMMANDER_MSG_CLOSED, &agent, nullptr);
        FrameNotifyParent(panel->frame, NOTIFY_CLOSING, 0, 0);
        break;
    }
    case FRAME_MSG_SIZE:
        if (msg)
            PanelLayout(*panel, static_cast<const FrameMsgSize *>(msg));
        break;
    case GM_COMMANDER_MSG_SET_AGENT:
        PanelSetAgent(panel, uint32_t(FrameMsgValue(msg)));
        return 0;
    case GM_COMMANDER_MSG_VIEW_VALUE:
    case GM_COMMANDER_MSG_PROFESSIONS:
    case GM_COMMANDER_MSG_NAME:
    case GM_COMMANDER_MSG_RENUMBER:
    case GM_COMMANDER_MSG_IS_OPEN:
        PanelNotice(panel, hdr->msgId, msg, out);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// The class messages come first because they concern the shared image lists and need no button
// instance.
int32_t GmCommanderModeButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        GmCmdListsOpen(&s_modeLists, GM_COMMANDER_ART_MODES, {128, 64}, CHAR_AI_MODES * 2, GM_COMMANDER_ART_HIGHLIGHT);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        GmCmdListsClose(&s_modeLists);
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<ModeButton>(hdr, ModeButton{id, 0, UNSET_MODE, false});
        FrameRegisterMsg(id, UI_MSG_HERO_MODE);
        return 0;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<ModeButton>(hdr);
        break;
    default:
        break;
    }
    ModeButton *b = CtlInstanceFind<ModeButton>(hdr);
    if (!b)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (b->mode < CHAR_AI_MODES && msg)
            PaintButton(id, s_modeLists, ModeImage(*b), b->over, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *press = static_cast<const FrameMsgMouse *>(msg);
        // Takes the left button alone, and needs a hero record. No image is changed here:
        // UI_MSG_HERO_MODE brings the repaint when the hero's mode changes.
        if (press && press->button == LEFT_BUTTON && b->mode < CHAR_AI_MODES && CharCliHeroGetByAgent(b->agent))
            CharCliAgentSetAiMode(b->agent, b->mode);
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        b->over = FrameMsgValue(msg) != 0;
        FrameInvalidate(id);
        break;
    case GM_COMMANDER_BUTTON_MSG_SET_AGENT:
        b->agent = uint32_t(FrameMsgValue(msg));
        FrameInvalidate(id);
        return 0;
    case GM_COMMANDER_BUTTON_MSG_SET_MODE:
        ModeSet(b, uint32_t(FrameMsgValue(msg)));
        return 0;
    case GM_COMMANDER_BUTTON_MSG_GET_IMAGE:
        if (out)
            *static_cast<uint32_t *>(out) = ModeImage(*b);
        return 0;
    case UI_MSG_HERO_MODE:
        // The notice reaches the mode buttons of every panel, so each compares the agent. All
        // three buttons of the hero repaint, since one loses the active image as another gains it.
        if (msg && static_cast<const CharCliHeroActive *>(msg)->agent == b->agent)
            FrameInvalidate(id);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Follows the same order as the mode button's procedure, but most notices lead to a full
// LockRefresh, because they can change the enabled state and the tooltip as well as the image.
int32_t GmCommanderLockButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        GmCmdListsOpen(&s_lockLists, GM_COMMANDER_ART_LOCK, {128, 32}, 4, GM_COMMANDER_ART_HIGHLIGHT);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        GmCmdListsClose(&s_lockLists);
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<LockButton>(hdr, LockButton{id, 0, false});
        for (uint32_t notice : {GM_COMMANDER_MSG_SELECTION, UI_MSG_BUNDLE_PICKED_UP, UI_MSG_BUNDLE_DROPPED,
                                UI_MSG_HERO_TARGET, AV_MSG_CHAR_CREATED})
            FrameRegisterMsg(id, notice);
        // Nothing can be commanded until an agent is set; LockRefresh then decides.
        FrameEnable(id, 0);
        return 0;
    case FRAME_MSG_DESTROY:
        CtlInstanceRelease<LockButton>(hdr);
        break;
    default:
        break;
    }
    LockButton *b = CtlInstanceFind<LockButton>(hdr);
    if (!b)
        return FrameDefProc(hdr, msg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        if (msg)
            PaintButton(id, s_lockLists, LockImage(*b), b->over, static_cast<const FrameMsgPaint *>(msg));
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto *press = static_cast<const FrameMsgMouse *>(msg);
        if (press && press->button == LEFT_BUTTON && FrameIsEnabled(id))
            LockPress(*b);
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        b->over = FrameMsgValue(msg) != 0;
        FrameInvalidate(id);
        break;
    case GM_COMMANDER_BUTTON_MSG_SET_AGENT:
        b->agent = uint32_t(FrameMsgValue(msg));
        LockRefresh(*b);
        return 0;
    case GM_COMMANDER_BUTTON_MSG_GET_IMAGE:
        if (out)
            *static_cast<uint32_t *>(out) = LockImage(*b);
        return 0;
    // The selection is shared by all panels, so there is no agent to compare and each lock button
    // refreshes.
    case GM_COMMANDER_MSG_SELECTION:
        LockRefresh(*b);
        return 0;
    case UI_MSG_BUNDLE_PICKED_UP:
    case UI_MSG_BUNDLE_DROPPED:
        if (msg && *static_cast<const uint32_t *>(msg) == b->agent)
            LockRefresh(*b);
        return 0;
    case UI_MSG_HERO_TARGET:
        if (msg && static_cast<const CharCliHeroActive *>(msg)->agent == b->agent)
            LockRefresh(*b);
        return 0;
    // A locked target can come into view after the lock was made, and until then its name shows as
    // text 704. Only the tooltip is redone, since the enabled state and image depend on there
    // being a lock and not on the target being in view.
    case AV_MSG_CHAR_CREATED:
        if (msg) {
            const CharCliHeroActive *hero = CharCliHeroGetByAgent(b->agent);
            if (hero && hero->commandTarget && hero->commandTarget == *static_cast<const uint32_t *>(msg))
                LockTip(*b);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}
